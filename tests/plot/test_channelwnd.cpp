#include <tuple>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <atomic>
#include <thread>

#include "channel_fixture.h"
#include "core/globals.h"
#include "plot/channelwnd.h"
#include "plot/graphview.h"
#include "plot/plotpen.h"
#include "plot/plotsettings.h"
#include "plotfixture.h"
#include "ui/colorstatusbar.h"
#include "ui/myhyperlink.h"

namespace
{
void Pump()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// Fills trace t's formatted data (and second component) from arrays.
void Fill(CChannel& ch, int t, const std::vector<double>& a, const std::vector<double>* b = nullptr)
{
    std::lock_guard lock(TraceDataCritSect);
    CTrace* trace = ch.GetTrace(t);
    double* d = trace->GetFormattedData();
    double* d2 = trace->GetFormattedData2();
    for (size_t i = 0; i < a.size(); ++i)
    {
        d[i] = a[i];
        if (b)
            d2[i] = (*b)[i];
    }
}
} // namespace

TEST(ChannelLayout, StatusLabelsDropFromTheRightInANarrowBar)
{
    const std::array<int, 5> w = {150, 40, 80, 90, 150};
    auto shown = [&](int width)
    {
        std::string s;
        for (const QRect& r : StatusLabelRects(width, 80, w))
            s += r.isEmpty() ? '-' : '#';
        return s;
    };
    EXPECT_EQ(shown(1400), "#####");
    const auto wide = StatusLabelRects(1400, 80, w);
    const int slot = (1400 - 80) / 9;
    EXPECT_EQ(wide[0], GdiRect(83, 8, 235, 28));
    EXPECT_EQ(wide[4], GdiRect(1400 - 155, 8, 1395, 28));
    EXPECT_EQ(wide[1].left(), 80 + 150 + slot);
    EXPECT_EQ(wide[2].left(), 80 + 150 + slot + 40 + slot);
    EXPECT_EQ(shown(850), "###-#"); // power goes first
    EXPECT_EQ(shown(560), "##--#"); // then the bandwidth
    EXPECT_EQ(shown(400), "#---#"); // then the points
    EXPECT_EQ(shown(300), "#----"); // the start label always stays
}

TEST(ChannelLayout, StatusLabelTextsNeverOverlap)
{
    // Text widths as measured at 24 px: a linear sweep, a segment sweep with
    // its longer points text, and one whose bandwidth and power are empty.
    struct Case
    {
        const char* name;
        int margin;
        std::array<int, 5> t;
    };
    const Case cases[] = {{"linear", 80, {130, 40, 70, 100, 125}},
                          {"segment", 80, {110, 105, 70, 100, 120}},
                          {"segment, empty columns", 120, {110, 105, 0, 0, 120}},
                          {"long start", 80, {300, 40, 70, 100, 300}}};
    for (const Case& c : cases)
        for (int width = 200; width <= 1400; width += 2)
        {
            SCOPED_TRACE(std::string(c.name) + " width " + std::to_string(width));
            const auto r = StatusLabelRects(width, c.margin, c.t);
            ASSERT_FALSE(r[0].isEmpty());
            std::vector<QRect> texts;
            for (size_t i = 0; i < 5; ++i)
            {
                if (r[i].isEmpty())
                    continue;
                // The label draws its text centred in its rectangle.
                ASSERT_GE(r[i].width(), c.t[i]);
                if (i > 0) // the start label is placed however narrow the bar
                {
                    ASSERT_LE(r[i].right(), width - 1);
                }
                texts.push_back(
                    QRect(r[i].left() + (r[i].width() - c.t[i]) / 2, r[i].top(), c.t[i], r[i].height()));
                for (size_t j = 0; j < i; ++j)
                {
                    if (!r[j].isEmpty())
                    {
                        ASSERT_FALSE(r[i].intersects(r[j])) << "labels " << j << " and " << i;
                    }
                }
            }
            for (size_t i = 0; i < texts.size(); ++i)
                for (size_t j = 0; j < i; ++j)
                    ASSERT_FALSE(texts[i].intersects(texts[j]));
        }
    // A channel of the two-channel screen in a segment sweep (slot 58): the
    // bandwidth label ends where the stop label begins while its text fits
    // there, and goes, with the power label, when it does not.
    const auto fits = StatusLabelRects(604, 80, {110, 105, 60, 100, 120});
    EXPECT_EQ(fits[1], GdiRect(80 + 110 + 58, 8, 80 + 110 + 58 + 105 + 58, 28));
    EXPECT_EQ(fits[2], GdiRect(80 + 110 + 58 + 105 + 58, 8, 604 - 125, 28));
    EXPECT_EQ(fits[4], GdiRect(604 - 125, 8, 599, 28));
    EXPECT_TRUE(fits[3].isEmpty());
    const auto tooLong = StatusLabelRects(604, 80, {110, 105, 70, 100, 120});
    EXPECT_FALSE(tooLong[1].isEmpty());
    EXPECT_TRUE(tooLong[2].isEmpty());
    EXPECT_TRUE(tooLong[3].isEmpty());
    EXPECT_FALSE(tooLong[4].isEmpty());
}

TEST_F(ChannelWindowTest, StatusLineTextsBySweepType)
{
    auto ch = MakeChannel();
    ch->SetStimulusAll(1e9, 3e9, 2e9, 2e9);
    ch->SetSweepPoints(1601, true);
    auto texts = StatusLineTexts(*ch);
    EXPECT_EQ(texts[0], "Start 1GHz");
    EXPECT_EQ(texts[1], "1601");
    EXPECT_EQ(texts[2].rfind("BW ", 0), 0u);
    EXPECT_NE(texts[3].find(" dBm"), std::string::npos);
    EXPECT_EQ(texts[4], "Stop 3GHz");

    ch->GetSegmentTable().nOption[1] = 1;
    ASSERT_EQ(ch->SetSweepType(3), 1);
    texts = StatusLineTexts(*ch);
    EXPECT_NE(texts[1].find("  Segm"), std::string::npos);
    EXPECT_EQ(texts[2], "");

    ch->SetPowerSweepStart(-10);
    ch->SetPowerSweepStop(5);
    ASSERT_EQ(ch->SetSweepType(4), 1);
    texts = StatusLineTexts(*ch);
    EXPECT_EQ(texts[0], "Start -10dBm");
    EXPECT_EQ(texts[4], "Stop 5dBm");
}

// The window places its graphs by the channel's layout code, only as many
// as the channel has traces; the bottom 38 pixels hold the status bar.
TEST_F(ChannelWindowTest, GraphWindowsFollowTheLayout)
{
    auto ch = MakeChannel();
    CChannelWnd wnd(ch.get());
    wnd.resize(1000, 600);
    wnd.show();
    Pump();
    ch->SetGraphCount(15);
    ch->SetTraceCount(3);
    ASSERT_EQ(wnd.Graphs().size(), 16u);
    const auto cells = GraphLayoutCells(15, QRect(4, 4, 992, 592 - 38));
    for (int g = 0; g < 3; ++g)
    {
        EXPECT_EQ(wnd.Graphs()[size_t(g)]->geometry(), cells[size_t(g)]) << g;
        EXPECT_FALSE(wnd.Graphs()[size_t(g)]->isHidden());
    }
    for (size_t g = 3; g < 16; ++g)
        EXPECT_TRUE(wnd.Graphs()[g]->isHidden());
    EXPECT_EQ(wnd.StatusBar()->geometry(), QRect(0, 562, 1000, 38));

    // Maximize trace: the active trace's graph takes the whole area.
    ch->SetActiveTrace(2);
    ch->SetMaximizeTrace(1);
    wnd.LayoutGraphs();
    EXPECT_EQ(wnd.Graphs()[2]->geometry(), QRect(4, 4, 992, 554));
    EXPECT_TRUE(wnd.Graphs()[0]->isHidden());

    // Fewer graphs: their windows go.
    ch->SetMaximizeTrace(0);
    ch->SetGraphCount(0);
    wnd.LayoutGraphs();
    EXPECT_EQ(wnd.Graphs().size(), 1u);
    EXPECT_EQ(ch->GetGraph(0)->widget, wnd.Graphs()[0]);
}

TEST_F(ChannelWindowTest, FrameColoursActiveAndInactive)
{
    auto ch0 = MakeChannel(0);
    auto ch1 = MakeChannel(1);
    CChannelWnd w0(ch0.get()), w1(ch1.get());
    w0.resize(400, 300);
    w1.resize(400, 300);
    // Channel 0 starts as the active channel, the others inactive.
    EXPECT_EQ(ch0->IsActive(), 1);
    EXPECT_EQ(ch1->IsActive(), 0);
    for (auto* w : {&w0, &w1})
    {
        const bool active = w == &w0;
        const QImage image = w->grab().toImage();
        for (int ring = 0; ring < 4; ++ring)
        {
            EXPECT_EQ(image.pixelColor(ring, 100), ToQColor(CChannelWnd::FrameColor(ring, true, active)))
                << ring;
            EXPECT_EQ(image.pixelColor(399 - ring, 100),
                      ToQColor(CChannelWnd::FrameColor(ring, false, active)))
                << ring;
            EXPECT_EQ(image.pixelColor(100, ring), ToQColor(CChannelWnd::FrameColor(ring, true, active)))
                << ring;
        }
    }
    EXPECT_EQ(CChannelWnd::FrameColor(0, true, true), 0x00FFFFFFu);
    EXPECT_EQ(CChannelWnd::FrameColor(0, false, false), 0x00000000u);
    EXPECT_EQ(w0.StatusBar()->IsActive(), 1);
    EXPECT_EQ(w1.StatusBar()->IsActive(), 0);
    EXPECT_EQ(w0.StatusBar()->Panes().at(0).text, "CH1");
    EXPECT_EQ(w1.StatusBar()->Panes().at(0).text, "CH2");
    EXPECT_EQ(w0.StatusBar()->Panes().at(1).text, "OFF");

    // Activation moves the highlight and the active trace flag.
    w0.SetActiveChannel(0, 0);
    w1.SetActiveChannel(0, 1);
    EXPECT_EQ(ch1->IsActive(), 1);
    EXPECT_EQ(ch1->GetTrace(0)->IsActiveTrace(), 1);
    EXPECT_EQ(ch0->GetTrace(0)->IsActiveTrace(), 0);
    EXPECT_EQ(w1.grab().toImage().pixelColor(0, 100), QColor(255, 255, 255));
    EXPECT_EQ(w0.grab().toImage().pixelColor(0, 100), QColor(0xBE, 0xBB, 0xB4));
}

TEST_F(ChannelWindowTest, StatusLabelsAfterAnUpdate)
{
    auto ch = MakeChannel();
    CChannelWnd wnd(ch.get());
    wnd.resize(1280, 700);
    wnd.show();
    Pump();
    EXPECT_EQ(wnd.GetStatusLabel(0), "Start 1MHz");
    EXPECT_EQ(wnd.GetStatusLabel(4), "Stop 8.5GHz");
    ch->SetStimulusAll(1e9, 3e9, 2e9, 2e9);
    ch->SetSweepPoints(1601, true);
    ch->UpdateStatusLine(); // the channel drives its window
    EXPECT_EQ(wnd.GetStatusLabel(0), "Start 1GHz");
    EXPECT_EQ(wnd.GetStatusLabel(1), "1601");
    EXPECT_EQ(wnd.GetStatusLabel(4), "Stop 3GHz");
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(wnd.StatusLabel(i)->isHidden()) << i;
    // The stop label sits at the right end, the start label after the panes.
    EXPECT_EQ(GdiRight(wnd.StatusLabel(4)->geometry()), 1275);
    EXPECT_EQ(wnd.StatusLabel(0)->geometry().left(), 83);
}

// An update whose texts did not change leaves the labels as they were, and
// any update shows and places them as setting each label's text does, in a
// window wide enough for all of them and in one too narrow for some.
TEST_F(ChannelWindowTest, StatusLineUpdatePlacesTheLabelsAsTheirOwnTextsDo)
{
    auto ch = MakeChannel();
    CChannelWnd wnd(ch.get());
    wnd.show();
    // Text, whether hidden, and the place of a label that shows.
    using Look = std::array<std::tuple<std::string, bool, QRect>, 5>;
    auto look = [&]
    {
        Look out;
        for (int i = 0; i < 5; ++i)
        {
            const CMyHyperLink* label = wnd.StatusLabel(i);
            out[size_t(i)] = {wnd.GetStatusLabel(i), label->isHidden(),
                              label->isHidden() ? QRect() : label->geometry()};
        }
        return out;
    };
    for (int width : {1280, 420})
    {
        SCOPED_TRACE(width);
        wnd.resize(width, 700);
        Pump();
        ch->SetStimulusAll(1e9, 3e9, 2e9, 2e9);
        ch->UpdateStatusLine();
        const Look first = look();
        ch->UpdateStatusLine();
        EXPECT_EQ(look(), first);
        ch->SetStimulusAll(2e6, 8e9, 4e9, 8e9);
        ch->UpdateStatusLine();
        const Look changed = look();
        EXPECT_NE(std::get<0>(changed[0]), std::get<0>(first[0]));
        // The same texts label by label.
        ch->SetStimulusAll(1e9, 3e9, 2e9, 2e9);
        ch->UpdateStatusLine();
        for (int i = 0; i < 5; ++i)
            wnd.SetStatusLabel(i, std::get<0>(changed[size_t(i)]));
        EXPECT_EQ(look(), changed);
    }
    // The narrow window has no room for every label.
    int hidden = 0;
    for (int i = 0; i < 5; ++i)
        hidden += wnd.StatusLabel(i)->isHidden();
    EXPECT_GT(hidden, 0);
}

// A graph paints its traces from the channel: a point of trace 1's data lies
// at its mapped pixel.
TEST_F(ChannelWindowTest, GraphPaintsTheChannelsData)
{
    auto ch = MakeChannel();
    ch->SetStimulusAll(1e9, 3e9, 2e9, 2e9);
    ch->SetSweepPoints(5, true);
    CChannelWnd wnd(ch.get());
    wnd.resize(618, 530); // one graph of 610 x 484: plot 80..600 x 30..459
    wnd.show();
    Pump();
    Fill(*ch, 0, {-20, -20, 10, -35, -20});
    CGraphView* graph = wnd.Graphs()[0];
    ASSERT_EQ(graph->size(), QSize(610, 484));
    const QImage image = graph->grab().toImage();
    const COLORREF color = ch->GetTrace(0)->GetColor();
    // 10 dB at 2 GHz: top value 50, full scale 100 over 429 pixels.
    const int y = 30 + int((50.0 - 10) / 100 * 429);
    EXPECT_EQ(graph->GetPointBuffer()[2], QPoint(340, y));
    EXPECT_TRUE(IsColor(image, 340, y, color));
    EXPECT_EQ(ch->GetTrace(0)->GetTitleRect().top, 2); // the legend rectangle went back to the trace
}

// A graph lower than the plot's margins paints nothing of its markers into
// the legend band: the band reads as it does without them.
TEST_F(ChannelWindowTest, MarkersOfAGraphWithoutAPlotAreaStayOutOfTheLegend)
{
    auto ch = MakeChannel();
    ch->SetStimulusAll(1e9, 3e9, 2e9, 2e9);
    ch->SetSweepPoints(5, true);
    CChannelWnd wnd(ch.get());
    wnd.resize(618, 91); // one graph of 610 x 45: the plot's margins need 55
    wnd.show();
    Pump();
    Fill(*ch, 0, {-20, -20, 10, -35, -20});
    CGraphView* graph = wnd.Graphs()[0];
    ASSERT_EQ(graph->height(), 45);
    ASSERT_LT(graph->GetPlotRect().Height(), 0);
    const int band = graph->GetPlotRect().top;
    const QImage without = graph->grab().toImage().copy(0, 0, graph->width(), band);
    ch->SetActiveTrace(0);
    ch->AddMarkers(2);
    const QImage with = graph->grab().toImage().copy(0, 0, graph->width(), band);
    ASSERT_EQ(ch->GetTrace(0)->GetMarkerCount(), 2);
    EXPECT_EQ(with, without);
}

// Repaint requests from another thread reach the window as one queued
// request while it is pending; with screen updates off nothing is asked.
TEST_F(ChannelWindowTest, RepaintRequestsFromWorkersAreMerged)
{
    auto ch = MakeChannel();
    CChannelWnd wnd(ch.get());
    wnd.resize(400, 300);
    wnd.show();
    Pump();
    CGraphView* graph = wnd.Graphs()[0];
    const int before = graph->PaintCount();
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 200; ++i)
                ch->InvalidateGraphs();
        });
    worker.join();
    Pump();
    EXPECT_EQ(graph->PaintCount(), before + 1);

    g_DisplayUpdateOn = 0;
    std::thread quiet([&] { ch->InvalidateGraphs(); });
    quiet.join();
    ch->InvalidateGraphs();
    Pump();
    EXPECT_EQ(graph->PaintCount(), before + 1);
    g_DisplayUpdateOn = 1;
}

TEST_F(ChannelWindowTest, TitleAndPortBands)
{
    auto ch = MakeChannel();
    ch->SetTitleShown(1);
    ch->SetChannelTitle("Filter A");
    CChannelWnd wnd(ch.get());
    wnd.resize(600, 400);
    wnd.show();
    Pump();
    wnd.LayoutGraphs();
    // The graphs start below the title band.
    EXPECT_EQ(wnd.Graphs()[0]->geometry().top(), 19);
    const QImage image = wnd.grab().toImage();
    EXPECT_EQ(image.pixelColor(300, 10), QColor(0xD8, 0xD4, 0xC8)); // active title band
    int dark = 0;
    for (int x = 2; x < 80; ++x)
        for (int y = 2; y < 17; ++y)
            dark += image.pixelColor(x, y).lightness() < 100;
    EXPECT_GT(dark, 20); // the title text
}

// A new title on a window that shows its title already is painted: no
// layout change repaints the band for it.
TEST_F(ChannelWindowTest, NewTitleRepaintsTheTitleBand)
{
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    auto ch = MakeChannel();
    ch->SetTitleShown(1);
    ch->SetChannelTitle("first");
    CChannelWnd wnd(ch.get());
    wnd.resize(600, 400);
    wnd.show();
    Pump();
    wnd.installEventFilter(&counter);
    wnd.SetDisplayTitle("second");
    Pump();
    EXPECT_EQ(ch->GetChannelTitle(), "second");
    EXPECT_GE(counter.paints, 1);
}

// A trace added or removed in the one graph of a held channel is drawn at
// once: no sweep follows that would paint it.
TEST_F(ChannelWindowTest, TraceCountChangeRepaintsTheGraph)
{
    auto ch = MakeChannel();
    CChannelWnd wnd(ch.get());
    wnd.resize(400, 300);
    wnd.show();
    Pump();
    CGraphView* graph = wnd.Graphs()[0];
    for (int count : {2, 1})
    {
        const int before = graph->PaintCount();
        ch->SetTraceCount(count);
        Pump();
        EXPECT_EQ(ch->GetTraceCount(), count);
        EXPECT_GT(graph->PaintCount(), before) << count;
    }
}

TEST_F(ChannelWindowTest, ChannelWindowPictureAt1601Points)
{
    auto ch = MakeChannel();
    ch->SetStimulusAll(1e9, 3e9, 2e9, 2e9);
    ch->SetSweepPoints(1601, true);
    ch->SetTraceCount(4);
    ch->SetGraphCount(6);
    SyntheticSweep sweep(1601, 1e9, 3e9);
    const char* formats[4] = {"Log Mag", "Log Mag", "Smith(R+jX)", "Polar(Lin)"};
    const char* params[4] = {"S21", "S11", "S11", "S22"};
    for (int t = 0; t < 4; ++t)
    {
        CTrace* trace = ch->GetTrace(t);
        trace->SetFormat(formats[t]);
        trace->SetParameterName(params[t]);
        if (t >= 2)
            trace->SetScale(1, 0, 5, 10);
        else
            trace->SetScale(10, 0, 9, 10);
    }
    Fill(*ch, 0, sweep.s21Db);
    Fill(*ch, 1, sweep.s11Db);
    Fill(*ch, 2, sweep.s11Re, &sweep.s11Im);
    Fill(*ch, 3, sweep.s11Re, &sweep.s11Im);
    ch->GetTrace(0)->AddLimitSegment(LimitSegment{1, 1.9e9, 2.1e9, -1, -1});
    ch->GetTrace(0)->SetLimitLineOn(1);
    CChannelWnd wnd(ch.get());
    wnd.SetActiveChannel(0, 1);
    wnd.resize(1100, 700);
    wnd.show();
    Pump();
    ch->UpdateStatusLine();
    const QImage image = wnd.grab().toImage();
    image.save(QString::fromStdString(ArtifactFolder() + "/channel_window_1601.png"));
    EXPECT_EQ(image.size(), QSize(1100, 700));
}

TEST_F(ChannelWindowTest, ActiveMarkerCouplingAndMarkerMoves)
{
    auto ch = MakeChannel();
    ch->SetTraceCount(3);
    CChannelWnd wnd(ch.get());
    CGraphView* graph = wnd.Graphs()[0];
    graph->SetActiveTrace(1);
    ASSERT_EQ(ch->IsMarkerCouple(), 1);
    graph->SetActiveMarker(4);
    for (int t = 0; t < 3; ++t)
        EXPECT_EQ(ch->GetTrace(t)->Markers().GetActiveMarker(), 4) << t;
    EXPECT_EQ(graph->GetActiveMarker(), 4);

    // Moves: a tracking marker stays; a distance becomes a round-trip time.
    CTrace* t1 = ch->GetTrace(1);
    t1->Markers().Markers().resize(2);
    graph->MoveMarkerToStimulus(0, 1.5e9);
    EXPECT_EQ(t1->Markers().GetMarkerStimulus(0), 1.5e9);
    t1->Markers().SetTracking(0, 1);
    graph->MoveMarkerToStimulus(0, 2.5e9);
    EXPECT_EQ(t1->Markers().GetMarkerStimulus(0), 1.5e9);
    t1->SetTimeDomainOn(true);
    t1->SetTimeDomainUnit(1);
    graph->MoveMarkerToStimulus(1, 0.299792458);
    EXPECT_NEAR(t1->Markers().GetMarkerStimulus(1), 2e-9, 1e-15); // 30 cm there and back at c
}

// The graph's view state goes to the channel's record after a paint and
// comes back into a new window, so that channel state files carry it.
TEST_F(ChannelWindowTest, GraphViewStateLivesInTheChannel)
{
    auto ch = MakeChannel();
    ch->SetTraceCount(3);
    ch->GetTrace(0)->SetScale(5, -20, 8, 10);
    {
        CChannelWnd wnd(ch.get());
        wnd.resize(640, 480);
        wnd.show();
        Pump();
        wnd.Graphs()[0]->grab();
    }
    const GraphStateRecord& state = ch->GetGraph(0)->state;
    EXPECT_EQ(state.bandHeight, 54);
    EXPECT_EQ(state.scalePerDiv, 5);
    EXPECT_EQ(state.refValue, -20);
    EXPECT_EQ(state.refPosition, 8);
    EXPECT_GT(state.verticalStep, 0);
    EXPECT_EQ(ch->GetGraph(0)->widget, nullptr); // the window went with its graphs
    CChannelWnd again(ch.get());
    EXPECT_EQ(again.Graphs()[0]->GetScalePerDivision(), 5);
    EXPECT_EQ(again.Graphs()[0]->GetReferencePosition(), 8);
}

TEST_F(ChannelWindowTest, KeysGoToTheSoftKeysAndEnterOrEscCloseNothing)
{
    auto ch = MakeChannel();
    CChannelWnd wnd(ch.get());
    wnd.show();
    Pump();
    for (int key : {Qt::Key_Return, Qt::Key_Escape, Qt::Key_Down})
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&wnd, &press);
        EXPECT_TRUE(press.isAccepted()) << key;
    }
    Pump();
    EXPECT_TRUE(wnd.isVisible());
}

// The correction pane follows the channel's correction state: the codes the
// calibration, the stimulus pages and the preset raise, painted with their
// text and colours, also when a worker thread raises them.
// The pane as the screen shows it: the window's pixels as last painted, not
// a fresh rendering of the stored state.
QColor ShownPaneFill(CChannelWnd& wnd)
{
    Pump();
    CColorStatusBar* bar = wnd.StatusBar();
    const QRect pane = bar->Panes().at(1).Rect();
    const QPoint at = bar->mapTo(&wnd, QPoint(pane.left() + 4, pane.center().y()));
    const QImage shot = wnd.screen()->grabWindow(wnd.winId()).toImage();
    return shot.pixelColor(at);
}

// "Cor" for every trace corrected and "Cor" for only some differ in their
// colours alone; the pane on screen follows each change.
TEST_F(ChannelWindowTest, TheCorrectionPaneShowsANewLookThatKeepsItsText)
{
    auto ch = MakeChannel();
    CChannelWnd wnd(ch.get());
    wnd.resize(800, 400);
    wnd.show();
    for (int i = 0; i < 1000 && !(wnd.windowHandle() && wnd.windowHandle()->isExposed()); ++i)
        Pump();
    ASSERT_TRUE(wnd.windowHandle()->isExposed());
    const QColor red(176, 111, 104), grey(216, 212, 200);
    ch->SetTraceCount(2);
    ch->GetTrace(0)->SetParameterName("S11");
    ch->GetTrace(1)->SetParameterName("S11");
    ch->UpdateCalTypeMatrix(1); // a response calibration of port 1
    ch->SetCorrectionOn(1);
    ch->RefreshCorrectionState();
    ASSERT_EQ(wnd.StatusBar()->Panes().at(1).text, "Cor");
    EXPECT_EQ(ShownPaneFill(wnd), grey);

    // A trace of another path: only some traces are corrected now.
    ch->GetTrace(1)->SetParameterName("S21");
    ch->RefreshCorrectionState();
    ASSERT_EQ(wnd.StatusBar()->Panes().at(1).text, "Cor");
    EXPECT_EQ(ShownPaneFill(wnd), red) << "white on red: some traces are not corrected";

    ch->GetTrace(1)->SetParameterName("S11");
    ch->RefreshCorrectionState();
    EXPECT_EQ(ShownPaneFill(wnd), grey);
}

TEST_F(ChannelWindowTest, CorrectionPaneShowsTheCorrectionState)
{
    auto ch = MakeChannel();
    CChannelWnd wnd(ch.get());
    wnd.show();
    Pump();
    auto pane = [&] { return wnd.StatusBar()->Panes().at(1); };
    const QColor red(176, 111, 104), grey(216, 212, 200);
    ASSERT_EQ(pane().text, "OFF");

    // A response calibration of port 1 corrects S11; with S21 beside it only
    // some traces are corrected.
    ch->SetTraceCount(2);
    ch->GetTrace(0)->SetParameterName("S11");
    ch->GetTrace(1)->SetParameterName("S21");
    ch->UpdateCalTypeMatrix(1);
    ch->SetCorrectionOn(1);
    ch->RefreshCorrectionState();
    EXPECT_EQ(pane().text, "Cor");
    EXPECT_EQ(pane().textColour, QColor(255, 255, 255));
    EXPECT_EQ(pane().fillColour, red);

    ch->GetTrace(1)->SetParameterName("S11");
    ch->UpdateCorrectionStatus(5);
    EXPECT_EQ(pane().text, "Cor");
    EXPECT_EQ(pane().textColour, QColor(0, 0, 0));
    EXPECT_EQ(pane().fillColour, grey);

    // A sweep that left the calibration's range, from another thread.
    std::thread([&] { ch->UpdateCorrectionStatus(4); }).join();
    Pump();
    EXPECT_EQ(pane().text, "C?");
    EXPECT_EQ(pane().fillColour, grey);

    ch->GetTrace(0)->SetParameterName("S22");
    ch->GetTrace(1)->SetParameterName("S12");
    ch->RefreshCorrectionState();
    EXPECT_EQ(pane().text, "---");
    EXPECT_EQ(pane().fillColour, red);

    // With correction off nothing is painted; the preset paints "OFF".
    ch->SetCorrectionOn(0);
    ch->UpdateCorrectionStatus(2);
    EXPECT_EQ(pane().text, "---");
    ch->SetCorrectionOn(1);
    ch->UpdateCorrectionStatus(2);
    ch->Preset();
    EXPECT_EQ(pane().text, "OFF");
    EXPECT_EQ(pane().textColour, QColor(255, 255, 255));
    EXPECT_EQ(pane().fillColour, red);
}
