// Markers on a real graph window (offscreen): the glyph where the marker
// pass puts it, a mouse drag that moves the active marker, presses that
// pick a trace, and drags of the search-range lines and of the reference
// position with what they tell the pages.
#include <QApplication>
#include <QMouseEvent>

#include <QPainter>
#include <cmath>
#include <utility>

#include "channel_fixture.h"
#include "core/globals.h"
#include "core/utils.h"
#include "model/tracechangenotifier.h"
#include "mouseevents.h"
#include "plot/channelwnd.h"
#include "plot/graphview.h"
#include "plot/graphdrag.h"
#include "plot/markerentrybar.h"
#include "plot/markerreadout.h"
#include "plot/plotpen.h"
#include "plot/readouttexts.h"
#include "plotfixture.h"
#include "softkeypress.h"
#include "ui/autogdiobj.h"
#include "ui/dlginput.h"
#include "ui/softkeyhost.h"
#include "ui/valuekinds.h"

namespace
{
// The entry bar and the marker entry installed for a test and taken away at
// its end, the value kind the bar was given with them.
struct MarkerEntryScope
{
    MarkerEntryScope()
    {
        SoftKeyHost().SetInputBar(&bar);
        CChannel::SetMarkerEntryBar(&CMarkerEntryBar::Instance());
    }
    ~MarkerEntryScope()
    {
        CChannel::SetMarkerEntryBar(nullptr);
        SoftKeyHost().SetInputBar(nullptr);
        SetValueKindSetter(43, nullptr);
        g_ValueKind = 0;
    }
    MarkerEntryScope(const MarkerEntryScope&) = delete;
    MarkerEntryScope& operator=(const MarkerEntryScope&) = delete;

    CDlgInput bar;
};

class MarkerWindowTest : public ChannelWindowTest
{
  protected:
    void SetUp() override
    {
        ChannelWindowTest::SetUp();
        ch = MakeChannel();
        ch->SetStimulusAll(1e9, 3e9, 2e9, 2e9);
        ch->SetSweepPoints(5, true);
        ch->SetActive(1);
        {
            std::lock_guard lock(TraceDataCritSect);
            double* d = ch->GetTrace(0)->GetFormattedData();
            for (int i = 0; i < 5; ++i)
                d[i] = -20;
        }
        wnd = std::make_unique<CChannelWnd>(ch.get());
        wnd->resize(618, 530); // one graph of 610 x 484: plot 80..600 x 30..459
        wnd->show();
        Pump();
        graph = wnd->Graphs()[0];
    }
    void TearDown() override
    {
        wnd.reset();
        ch.reset();
        ChannelWindowTest::TearDown();
    }

    std::unique_ptr<CChannel> ch;
    std::unique_ptr<CChannelWnd> wnd;
    CGraphView* graph = nullptr;
};

TEST_F(MarkerWindowTest, ActiveMarkerGlyphStandsAboveItsPoint)
{
    const COLORREF color = ch->GetTrace(0)->GetColor();
    EXPECT_FALSE(IsColor(graph->grab().toImage(), 339, 316, color));
    ch->AddMarkers(1); // at 2 GHz, sample 2
    ch->UpdateMarkerValues(0);
    const QImage image = graph->grab().toImage();
    // Sample 2 at 2 x 130 + 80 - 0.5; -20 dB at 30 + 70 / 100 x 429.
    const MarkerHitRects& r = graph->GetMarkerHitRects(0);
    EXPECT_EQ(r.glyph, (MarkerRect{334, 318, 344, 330}));
    EXPECT_EQ(r.indicator, (MarkerRect{332, 459, 346, 466}));
    EXPECT_TRUE(IsColor(image, 339, 316, color));  // the triangle's base, 14 px above
    EXPECT_TRUE(IsColor(image, 339, 465, color));  // the filled arrow below the plot
    EXPECT_FALSE(IsColor(image, 339, 344, color)); // nothing below the point
}

TEST_F(MarkerWindowTest, DragMovesTheActiveMarkerToTheStimulusUnderThePointer)
{
    ch->AddMarkers(2);
    ch->GetTrace(0)->Markers().SetMarkerStimulus(0, 1.5e9);
    ch->UpdateMarkerValues(0);
    graph->grab();
    const MarkerHitRects first = graph->GetMarkerHitRects(0);
    ASSERT_EQ(first.glyph.left, 204); // 1.5 GHz: sample 1 at 209
    ASSERT_EQ(ch->GetTrace(0)->Markers().GetActiveMarker(), 2);

    // Press on marker 1's glyph (below its point: not active): it becomes
    // active and follows the pointer.
    EXPECT_EQ(first.glyph, (MarkerRect{204, 330, 214, 342}));
    Mouse(graph, QEvent::MouseButtonPress, QPoint(209, 335), Qt::LeftButton);
    EXPECT_TRUE(graph->IsDragging());
    EXPECT_EQ(graph->GetDragMode(), 4);
    EXPECT_EQ(ch->GetTrace(0)->Markers().GetActiveMarker(), 1);
    Mouse(graph, QEvent::MouseMove, QPoint(470, 325), Qt::LeftButton);
    const double expected = 1e9 + 389 * 2e9 / 520;
    EXPECT_DOUBLE_EQ(ch->GetTrace(0)->Markers().GetMarkerStimulus(0), expected);
    EXPECT_DOUBLE_EQ(ch->GetTrace(0)->Markers().GetMarkerStimulus(1), 2e9); // the other stays
    EXPECT_DOUBLE_EQ(ch->GetTrace(0)->Markers().Markers()[0].value1, -20);  // readout follows
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(470, 325), Qt::NoButton);
    EXPECT_FALSE(graph->IsDragging());

    // The glyph is drawn where the marker now is.
    const QImage image = graph->grab().toImage();
    const int x = graph->GetMarkerHitRects(0).glyph.left + 5;
    EXPECT_NEAR(x, 339 + 130 * (expected - 2e9) / 0.5e9, 1);
    EXPECT_TRUE(IsColor(image, x, 316, ch->GetTrace(0)->GetColor()));
    image.save(QString::fromStdString(ArtifactFolder() + "/markers_after_drag.png"));

    // A moving pointer without a button moves nothing; a tracking marker
    // stays under a drag.
    Mouse(graph, QEvent::MouseMove, QPoint(100, 325), Qt::NoButton);
    EXPECT_DOUBLE_EQ(ch->GetTrace(0)->Markers().GetMarkerStimulus(0), expected);
    ch->GetTrace(0)->Markers().SetTracking(0, 1);
    Mouse(graph, QEvent::MouseButtonPress, QPoint(x, 325), Qt::LeftButton);
    Mouse(graph, QEvent::MouseMove, QPoint(100, 325), Qt::LeftButton);
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(100, 325), Qt::NoButton);
    EXPECT_DOUBLE_EQ(ch->GetTrace(0)->Markers().GetMarkerStimulus(0), expected);
}

TEST_F(MarkerWindowTest, SmithChartMarkerAtItsChartPoint)
{
    CTrace& t = *ch->GetTrace(0);
    t.SetFormat("Smith(Re/Im)");
    {
        std::lock_guard lock(TraceDataCritSect);
        for (int i = 0; i < 5; ++i)
        {
            t.GetFormattedData()[i] = 0.5;
            t.GetFormattedData2()[i] = 0;
        }
    }
    ch->AddMarkers(1); // 2 GHz
    ch->UpdateMarkerValues(0);
    const QImage image = graph->grab().toImage();
    image.save(QString::fromStdString(ArtifactFolder() + "/marker_smith.png"));
    // Chart square 30..600 x 30..459: centre (315, 244), radius 214 for a
    // scale of 1; the point 0.5 + j0 lies 107 px right of the centre.
    const MarkerHitRects& r = graph->GetMarkerHitRects(0);
    EXPECT_EQ(r.glyph, (MarkerRect{417, 232, 427, 244}));
    // The indicator halfway along the bottom: (590 / 2 + 8, 484 - 12).
    EXPECT_EQ(r.indicator, (MarkerRect{296, 472, 310, 479}));
    EXPECT_TRUE(IsColor(image, 422, 230, t.GetColor())); // the triangle's base above the point
}

// Presses on a marker's stimulus indicator, drags it to column x and lets
// go; the column the indicator stands at after the next paint.
int DragIndicatorTo(CGraphView* graph, int slot, int x)
{
    graph->grab();
    const MarkerRect r = graph->GetMarkerHitRects(slot).indicator;
    const QPoint from((r.left + r.right) / 2, r.top + 3);
    Mouse(graph, QEvent::MouseButtonPress, from, Qt::LeftButton);
    EXPECT_EQ(graph->GetDragMode(), 4);
    Mouse(graph, QEvent::MouseMove, QPoint(x, from.y()), Qt::LeftButton);
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(x, from.y()), Qt::NoButton);
    graph->grab();
    const MarkerRect after = graph->GetMarkerHitRects(slot).indicator;
    return (after.left + after.right) / 2;
}

// A marker dragged on a Smith chart follows the pointer: its indicator
// lands under it, in a logarithmic sweep too (the chart's indicators stand
// at their stimulus' linear place).
TEST_F(MarkerWindowTest, ChartMarkerDraggedLandsUnderThePointer)
{
    CTrace& t = *ch->GetTrace(0);
    t.SetFormat("Smith(Re/Im)");
    {
        std::lock_guard lock(TraceDataCritSect);
        for (int i = 0; i < 5; ++i)
        {
            t.GetFormattedData()[i] = 0.5;
            t.GetFormattedData2()[i] = 0;
        }
    }
    ch->AddMarkers(1);
    ch->UpdateMarkerValues(0);
    for (SweepType sweep : {SweepType::LinearFrequency, SweepType::LogFrequency})
    {
        ch->SetSweepType(sweep);
        for (int x : {100, 303, 550})
            EXPECT_NEAR(DragIndicatorTo(graph, 0, x), x, 1) << "sweep " << int(sweep) << " x " << x;
    }
}

class FakeEntryBar : public CChannel::MarkerEntryBar
{
  public:
    void Show(const CChannel::MarkerEntryRequest& r) override
    {
        shown = r;
        ++shows;
    }
    void ShowMarkerStimulus(double) override {}
    CChannel::MarkerEntryRequest shown;
    int shows = 0;
};

TEST_F(MarkerWindowTest, ReadoutPressSelectsOrOpensTheStimulusEntry)
{
    FakeEntryBar bar;
    CChannel::SetMarkerEntryBar(&bar);
    ch->AddMarkers(2);
    ch->AddReferenceMarker();
    CTrace& t = *ch->GetTrace(0);
    t.Markers().ReferenceMarker().stimulus = 1.5e9;
    t.Markers().SetActiveMarker(2);
    ch->UpdateMarkerValues(0);
    graph->grab();

    // The number of marker 1: selected, no entry.
    const ScreenRect number = t.Markers().GetReadoutRect(0, 0);
    Mouse(graph, QEvent::MouseButtonPress, QPoint(number.left + 3, number.top + 5), Qt::LeftButton);
    EXPECT_EQ(t.Markers().GetActiveMarker(), 1);
    EXPECT_TRUE(graph->IsAnnotationSelected());
    EXPECT_EQ(bar.shows, 0);
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(number.left + 3, number.top + 5), Qt::NoButton);
    EXPECT_FALSE(graph->IsAnnotationSelected());

    // The stimulus of marker 2: the entry, relative to the reference.
    const ScreenRect s = t.Markers().GetReadoutRect(1, 1);
    Mouse(graph, QEvent::MouseButtonPress, QPoint(s.left + 3, s.top + 5), Qt::LeftButton);
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(s.left + 3, s.top + 5), Qt::NoButton);
    EXPECT_EQ(t.Markers().GetActiveMarker(), 2);
    ASSERT_EQ(bar.shows, 1);
    EXPECT_EQ(bar.shown.title, "Marker 2");
    EXPECT_DOUBLE_EQ(bar.shown.value, 0.5e9);
    EXPECT_DOUBLE_EQ(bar.shown.minimum, 1e9 - 1.5e9);
    CChannel::SetMarkerEntryBar(nullptr);
}

// Target lines, glyphs and readouts are each tested on a press: a later
// one under the pointer has the last word.
TEST_F(MarkerWindowTest, PressOnATargetLineAlsoReachesTheGlyphAndTheReadoutUnderIt)
{
    FakeEntryBar bar;
    CChannel::SetMarkerEntryBar(&bar);
    ch->AddMarkers(2);
    CTrace& t = *ch->GetTrace(0);
    t.Markers().SetMarkerStimulus(0, 1.5e9);
    t.Markers().SetActiveMarker(2);
    t.SetTargetLineShown(1, true);
    ch->UpdateMarkerValues(0);
    graph->grab();

    // Marker 1's glyph with marker 2's target line through it: the glyph's
    // marker drag.
    const MarkerHitRects r = graph->GetMarkerHitRects(0);
    const QPoint glyph((r.glyph.left + r.glyph.right) / 2, (r.glyph.top + r.glyph.bottom) / 2);
    t.Markers().SetTargetLineY(1, glyph.y() + 1);
    Mouse(graph, QEvent::MouseButtonPress, glyph, Qt::LeftButton);
    EXPECT_EQ(graph->GetDragMode(), 4);
    EXPECT_EQ(t.Markers().GetActiveMarker(), 1);
    Mouse(graph, QEvent::MouseMove, QPoint(80 + 390, glyph.y()), Qt::LeftButton); // 2.5 GHz
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(80 + 390, glyph.y()), Qt::NoButton);
    EXPECT_NEAR(t.Markers().GetMarkerStimulus(0), 2.5e9, 2e9 / 520);
    EXPECT_EQ(t.Markers().GetTargetLineY(1), glyph.y() + 1) << "the line stays";

    // Marker 1's stimulus text with the line through it: the entry opens
    // for marker 1.
    t.Markers().SetActiveMarker(2);
    const ScreenRect s = t.Markers().GetReadoutRect(0, 1);
    t.Markers().SetTargetLineY(1, s.top + 5);
    Mouse(graph, QEvent::MouseButtonPress, QPoint(s.left + 3, s.top + 5), Qt::LeftButton);
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(s.left + 3, s.top + 5), Qt::NoButton);
    EXPECT_EQ(t.Markers().GetActiveMarker(), 1);
    ASSERT_EQ(bar.shows, 1);
    EXPECT_EQ(bar.shown.title, "Marker 1");
    CChannel::SetMarkerEntryBar(nullptr);
}

TEST_F(MarkerWindowTest, AxisStripDragSetsTheReferencePosition)
{
    CTrace& t = *ch->GetTrace(0);
    ASSERT_EQ(t.GetRefPosition(), 5);
    Mouse(graph, QEvent::MouseButtonPress, QPoint(40, 200), Qt::LeftButton);
    EXPECT_EQ(graph->GetDragMode(), 1);
    Mouse(graph, QEvent::MouseMove, QPoint(40, 0), Qt::LeftButton); // above the top row
    EXPECT_EQ(t.GetRefPosition(), 10);
    // Rows of 42.9 px from y = 30: on the third line from the top.
    Mouse(graph, QEvent::MouseMove, QPoint(40, 159), Qt::LeftButton);
    EXPECT_EQ(t.GetRefPosition(), 7);
    Mouse(graph, QEvent::MouseMove, QPoint(40, 478), Qt::LeftButton); // the bottom row
    EXPECT_EQ(t.GetRefPosition(), 0);
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(40, 478), Qt::NoButton);
    Mouse(graph, QEvent::MouseMove, QPoint(40, 43), Qt::NoButton); // no drag without the button
    EXPECT_EQ(t.GetRefPosition(), 0);
}

TEST_F(MarkerWindowTest, TargetLineDrawnAtItsValueAndDragged)
{
    ch->AddMarkers(1);
    CTrace& t = *ch->GetTrace(0);
    t.Markers().SetTargetValue(0, -30);
    t.SetTargetLineShown(0, true);
    ch->UpdateMarkerValues(0);
    const QImage image = graph->grab().toImage();
    image.save(QString::fromStdString(ArtifactFolder() + "/marker_target_line.png"));
    const int y = 30 + int(80.0 / 100 * 429); // -30 dB below a top of 50 dB
    EXPECT_EQ(t.Markers().GetTargetLineY(0), y);

    Mouse(graph, QEvent::MouseButtonPress, QPoint(150, y + 2), Qt::LeftButton);
    EXPECT_EQ(graph->GetDragMode(), 5);
    Mouse(graph, QEvent::MouseMove, QPoint(150, 245), Qt::LeftButton);
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(150, 245), Qt::NoButton);
    EXPECT_NEAR(t.Markers().GetTargetValue(0), 50 - (245.0 - 30) / 429 * 100, 1e-9);
    EXPECT_EQ(t.Markers().GetTargetLineY(0), 245);

    // Off the plot: not drawn, the row kept.
    t.Markers().SetTargetValue(0, 80);
    graph->grab();
    EXPECT_EQ(t.Markers().GetTargetLineY(0), 245);
}

// Width of a text in the readout font.
int ReadoutWidth(const std::string& text)
{
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter painter(&image);
    AutoGdiObj::CAutoFont font(&painter, CGraphView::GetMarkerFontSize(), "Kelta Lucida", 400);
    return CGraphView::TextWidth(&painter, text);
}

TEST_F(MarkerWindowTest, ReadoutRowsAtTheirPositions)
{
    ch->AddMarkers(1); // 2 GHz
    ch->AddReferenceMarker();
    CTrace& t = *ch->GetTrace(0);
    t.Markers().ReferenceMarker().stimulus = 1.5e9;
    t.Markers().SetActiveMarker(1);
    ch->UpdateMarkerValues(0);
    const QImage image = graph->grab().toImage();
    image.save(QString::fromStdString(ArtifactFolder() + "/marker_readouts.png"));

    // Area from (85, 35): the rectangular graph's annotation corner; rows
    // M + 1 = 25 px apart, each 24 px tall.
    const int M = CGraphView::GetMarkerFontSize();
    const ScreenRect number = t.Markers().GetReadoutRect(0, 0);
    EXPECT_EQ(number.left, 85);
    EXPECT_EQ(number.top, 35);
    EXPECT_EQ(number.bottom, 59);
    EXPECT_EQ(number.right, 85 + 15 + ReadoutWidth(" 1"));
    // The stimulus relative to the reference marker: 500 MHz.
    const std::string stimulus = FormatStimulusText(0.5e9);
    const ScreenRect s = t.Markers().GetReadoutRect(0, 1);
    EXPECT_EQ(s.left, number.right + M / 2);
    EXPECT_EQ(s.right, s.left + 20 + ReadoutWidth(stimulus));
    const ScreenRect v = t.Markers().GetReadoutRect(0, 2);
    EXPECT_EQ(v.left, s.right + M / 3);
    // The reference row below, its number a delta.
    const ScreenRect r = t.Markers().GetReadoutRect(15, 0);
    EXPECT_EQ(r.top, 35 + M + 1);
    EXPECT_EQ(r.right, 85 + 15 + ReadoutWidth(ReferenceRowNumberText()));
    // The active marker's number is drawn on the trace colour.
    EXPECT_TRUE(IsColor(image, number.left + 2, number.top + 2, t.GetColor()));
    EXPECT_FALSE(IsColor(image, r.left + 2, r.top + 2, t.GetColor()));
}

// Pixels within a rectangle whose colour lies within tol of c in each channel.
int CountNear(const QImage& image, const QRect& r, COLORREF c, int tol = 24)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
        {
            const QColor q = image.pixelColor(x, y);
            if (std::abs(q.red() - int(GetRValue(c))) <= tol &&
                std::abs(q.green() - int(GetGValue(c))) <= tol &&
                std::abs(q.blue() - int(GetBValue(c))) <= tol)
                ++n;
        }
    return n;
}

TEST(MemoryInterpolation, AtStimulusOverTheChannelPoints)
{
    const double xs[5] = {1e9, 1.5e9, 2e9, 2.5e9, 3e9};
    const double v[5] = {0, 10, 20, 40, 80};
    const double logX[3] = {1e6, 1e7, 1e8};
    const double logV[3] = {1, 2, 3};
    struct Case
    {
        int sweepType;
        double start, stop, x;
        const double *values, *grid;
        int n;
        double expected;
    } cases[] = {
        {1, 1e9, 3e9, 1e9, v, xs, 5, 0},          // the first point
        {1, 1e9, 3e9, 1.75e9, v, xs, 5, 15},      // halfway between two points
        {1, 1e9, 3e9, 2.5e9, v, xs, 5, 40},       // an exact point
        {1, 1e9, 3e9, 2.9e9, v, xs, 5, 72},       // the last interval
        {1, 1e9, 3e9, 3e9, v, xs, 5, 80},         // at the stop: the lower sample
        {1, 1e9, 3e9, 4e9, v, xs, 5, 80},         // beyond the stop
        {1, 2e9, 2e9, 2.5e9, v, xs, 5, 0},        // zero span: the first sample
        {4, 1e9, 3e9, 1.25e9, v, xs, 5, 5},       // power and segment sweeps alike
        {2, 1e6, 1e8, 5.5e7, logV, logX, 3, 2.5}, // log grid: linear in stimulus between points
        {2, 1e6, 1e8, 1e7, logV, logX, 3, 2},
    };
    for (const Case& c : cases)
    {
        double out[2] = {-1, -1};
        EXPECT_EQ(
            CGraphView::InterpolateAtStimulus(c.sweepType, c.start, c.stop, c.x, c.values, c.grid, c.n, out),
            0);
        EXPECT_NEAR(out[0], c.expected, 1e-9) << c.sweepType << " at " << c.x;
        EXPECT_EQ(out[0], out[1]);
    }
    double out[2] = {-1, -1};
    CGraphView::InterpolateAtStimulus(1, 1e9, 3e9, 2e9, nullptr, xs, 5, out); // no memory
    EXPECT_EQ(out[0], 0);
}

TEST_F(MarkerWindowTest, MemoryValueFollowsTheRowInHalfIntensity)
{
    CTrace& t = *ch->GetTrace(0);
    {
        std::lock_guard lock(TraceDataCritSect);
        double* m = t.GetFormattedMemory();
        for (int i = 0; i < 5; ++i)
            m[i] = -30;
    }
    t.SetMemoryStored(1);
    t.SetDisplay(TraceDisplay::DataAndMemory);
    ch->AddMarkers(1);
    ch->UpdateMarkerValues(0);
    const QImage before = graph->grab().toImage();
    const ScreenRect value = t.Markers().GetReadoutRect(0, 2);
    const QRect after(value.right + 1, value.top, 200, 20);
    const COLORREF half = COLORREF(CUtils::ShiftByteLanes(int(t.GetColor())));
    EXPECT_EQ(CountNear(before, after, half, 10), 0);

    t.SetMarkerMemoryValueShown(1);
    const QImage image = graph->grab().toImage();
    image.save(QString::fromStdString(ArtifactFolder() + "/marker_memory_value.png"));
    // The memory text starts M / 3 after the value text, no readout
    // rectangle of its own.
    EXPECT_GT(CountNear(image, after, half, 10), 20);
    EXPECT_EQ(t.Markers().GetReadoutRect(0, 2).right, value.right);
    // Display mode 0 shows no memory value.
    t.SetDisplay(TraceDisplay::Data);
    EXPECT_EQ(CountNear(graph->grab().toImage(), after, half, 10), 0);
}

TEST_F(MarkerWindowTest, PressedAnnotationIsFramedUntilRelease)
{
    ch->AddMarkers(1);
    ch->UpdateMarkerValues(0);
    graph->grab();
    CTrace& t = *ch->GetTrace(0);
    const ScreenRect number = t.Markers().GetReadoutRect(0, 0);
    Mouse(graph, QEvent::MouseButtonPress, QPoint(number.left + 3, number.top + 5), Qt::LeftButton);
    ASSERT_TRUE(graph->IsAnnotationSelected());
    const QImage image = graph->grab().toImage();
    image.save(QString::fromStdString(ArtifactFolder() + "/marker_annotation_frame.png"));
    const QRect block = graph->GetAnnotationBlock();
    // 3 px outside the block, every other pixel inverted (black to white).
    const int top = block.top() - 3, left = block.left() - 3;
    const int x0 = left + ((left + top) & 1); // a pixel of the dotted pattern
    EXPECT_TRUE(IsColor(image, x0 + 20, top, RGB(255, 255, 255)));
    EXPECT_TRUE(IsColor(image, x0 + 21, top, RGB(0, 0, 0)));
    const int y = top + 10 + ((left + top + 10) & 1);
    EXPECT_TRUE(IsColor(image, left, y, RGB(255, 255, 255))); // the left side
    EXPECT_TRUE(IsColor(image, left, y + 1, RGB(0, 0, 0)));
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(number.left + 3, number.top + 5), Qt::NoButton);
    EXPECT_FALSE(IsColor(graph->grab().toImage(), x0 + 20, top, RGB(255, 255, 255)));
}

TEST_F(MarkerWindowTest, HoverOverTheStimulusTextUnderlinesIt)
{
    ch->AddMarkers(1);
    ch->UpdateMarkerValues(0);
    graph->grab();
    CTrace& t = *ch->GetTrace(0);
    const ScreenRect s = t.Markers().GetReadoutRect(0, 1);
    const QRect row(s.left, s.top, s.right - s.left - 12, s.bottom - s.top);
    const int plain = CountNear(graph->grab().toImage(), row, t.GetColor());

    const QPoint over(s.left + 4, s.top + 6);
    Mouse(graph, QEvent::MouseMove, over, Qt::NoButton);
    EXPECT_TRUE(graph->IsHover());
    graph->SetCursorOverride(&over);
    const QImage image = graph->grab().toImage();
    image.save(QString::fromStdString(ArtifactFolder() + "/marker_readout_hover.png"));
    // An underline the text's width adds a row of the trace colour.
    EXPECT_GE(CountNear(image, row, t.GetColor()), plain + ReadoutWidth(FormatStimulusText(2e9)) - 4);

    // Over the number text: no hover.
    Mouse(graph, QEvent::MouseMove, QPoint(t.Markers().GetReadoutRect(0, 0).left + 3, s.top + 6),
          Qt::NoButton);
    EXPECT_FALSE(graph->IsHover());
    graph->SetCursorOverride(nullptr);
}

// Records the gates a graph's drags moved.
class GateNotifier : public CTraceChangeNotifier
{
  public:
    GateNotifier() { SetTraceChangeNotifier(this); }
    ~GateNotifier() override { SetTraceChangeNotifier(nullptr); }
    void GateDragged(int channel, int trace) override { gates.emplace_back(channel, trace); }

    std::vector<std::pair<int, int>> gates;
};

TEST_F(MarkerWindowTest, GateHandlesOnTheTraceAndDraggedToTheTimeUnderThePointer)
{
    GateNotifier notifier;
    CTrace& t = *ch->GetTrace(0);
    t.SetTimeDomainOn(true);
    t.SetTimeDomainRange(-10e-9, 10e-9, 0, 20e-9);
    t.RebuildTimeDomainAxis(5);
    t.SetGatingOn(true);
    t.SetGateRange(-5e-9, 10e-9, 2.5e-9, 15e-9);
    {
        std::lock_guard lock(TraceDataCritSect);
        double* d = t.GetFormattedData();
        for (int i = 0; i < 5; ++i)
            d[i] = -20;
    }
    const QImage image = graph->grab().toImage();
    image.save(QString::fromStdString(ArtifactFolder() + "/gate_handles.png"));
    const QPoint* pts = graph->GetPointBuffer();
    // Start -5 ns: point trunc(5 x 5 / 20) = 1; centre 2.5 ns: point 3; stop
    // at the time-domain stop: the last point.
    const QPoint handles[3] = {pts[1], pts[3], pts[4]};
    ASSERT_EQ(pts[1].x(), 210); // -5 ns: 80 + 520 / 4
    ASSERT_EQ(pts[3].x(), 470);
    for (int h = 0; h < 3; ++h)
    {
        const QPoint p = handles[h];
        EXPECT_EQ(graph->GetGateHandleRect(0, h), GdiRect(p.x() - 5, p.y() - 10, p.x() + 5, p.y())) << h;
        EXPECT_TRUE(IsColor(image, p.x(), p.y() - 8, t.GetColor())) << h; // the staff above the point
    }
    EXPECT_TRUE(IsColor(image, pts[1].x() + 3, pts[1].y() - 10, t.GetColor())); // start pennant to the right
    EXPECT_TRUE(IsColor(image, pts[4].x() - 3, pts[4].y() - 10, t.GetColor())); // stop pennant to the left

    // Drag the start handle to column 470: (470 - 80) / 520 of the 20 ns.
    Mouse(graph, QEvent::MouseButtonPress, QPoint(pts[1].x(), pts[1].y() - 4), Qt::LeftButton);
    EXPECT_EQ(graph->GetDragMode(), 7);
    EXPECT_EQ(graph->GetGateHandle(), 0);
    Mouse(graph, QEvent::MouseMove, QPoint(470, 200), Qt::LeftButton);
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(470, 200), Qt::NoButton);
    // The gate moved is told, so that a held trace is gated anew.
    const std::vector<std::pair<int, int>> moved{{graph->GetChannelIndex(), 0}};
    EXPECT_EQ(notifier.gates, moved);
    double start = 0, stop = 0, center = 0, span = 0;
    t.GetGateRange(start, stop, center, span);
    EXPECT_NEAR(start, 5e-9, 1e-21);
    EXPECT_DOUBLE_EQ(stop, 10e-9);
    EXPECT_NEAR(center, 7.5e-9, 1e-21);
    EXPECT_NEAR(span, 5e-9, 1e-21);
    // The handle is drawn where the start now is: point trunc(5 x 15 / 20) = 3.
    graph->grab();
    EXPECT_EQ(graph->GetGateHandleRect(0, 0).left(), pts[3].x() - 5);

    // The start dragged past the stop closes the gate there.
    const QRect startRect = graph->GetGateHandleRect(0, 0);
    Mouse(graph, QEvent::MouseButtonPress, startRect.center(), Qt::LeftButton);
    EXPECT_EQ(graph->GetGateHandle(), 0);
    Mouse(graph, QEvent::MouseMove, QPoint(606, 200), Qt::LeftButton); // past the plot's right edge
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(606, 200), Qt::NoButton);
    t.GetGateRange(start, stop, center, span);
    EXPECT_NEAR(start, -10e-9 + 526.0 / 520 * 20e-9, 1e-21);
    EXPECT_EQ(stop, start);
    EXPECT_EQ(center, start);
    EXPECT_EQ(span, 0);

    // Gating off: no handles to press.
    t.SetGatingOn(false);
    graph->grab();
    Mouse(graph, QEvent::MouseButtonPress, graph->GetGateHandleRect(0, 1).center(), Qt::LeftButton);
    EXPECT_FALSE(graph->IsDragging());
    Mouse(graph, QEvent::MouseButtonRelease, startRect.center(), Qt::NoButton);
}

TEST(GateDrag, CentreKeepsTheGateWithinTheLimit)
{
    GateRange g{-10e-9, 10e-9, 0, 20e-9};
    EXPECT_FALSE(ApplyGateDrag(1, 0, g));
    ASSERT_TRUE(ApplyGateDrag(1, 60e-9, g)); // 60 + 10 ns would pass 66.73 ns
    EXPECT_NEAR(g.span, 2 * (kGateLimit - 60e-9), 1e-21);
    EXPECT_NEAR(g.stop, kGateLimit, 1e-21);
    EXPECT_DOUBLE_EQ(g.center, 60e-9);
    ASSERT_TRUE(ApplyGateDrag(1, 1e-6, g)); // far beyond: an empty gate, never a negative span
    EXPECT_EQ(g.span, 0);
    EXPECT_FALSE(ApplyGateDrag(3, 0, g));
}

TEST_F(MarkerWindowTest, KnobStepsTheOpenMarkerEntryBySmallSteps)
{
    CDlgInput bar;
    SoftKeyHost().SetInputBar(&bar);
    ch->AddMarkers(1); // 2 GHz
    CTrace& t = *ch->GetTrace(0);
    bar.show();
    bar.SetTargetKey(nullptr, 43);
    // The entry's range: the sweep, small step span / 1000.
    bar.SetRange(1e9, 3e9, 2e6, 4e6);
    bar.SetValue(2e9);
    graph->StepMarkerEntry(1, 3);
    EXPECT_NEAR(t.Markers().GetMarkerStimulus(0), 2e9 + 3 * 2e6, 1);
    graph->StepMarkerEntry(-1, 0x101); // only the count's low byte
    EXPECT_NEAR(t.Markers().GetMarkerStimulus(0), 2e9 + 2 * 2e6, 1);

    // Another value kind, or the bar hidden: the knob leaves the marker.
    bar.SetTargetKey(nullptr, 4);
    graph->StepMarkerEntry(1, 5);
    bar.SetTargetKey(nullptr, 43);
    bar.hide();
    graph->StepMarkerEntry(1, 5);
    EXPECT_NEAR(t.Markers().GetMarkerStimulus(0), 2e9 + 2 * 2e6, 1);
    SoftKeyHost().SetInputBar(nullptr);
    SetValueKindSetter(43, nullptr);
    g_ValueKind = 0;
}

// A discrete marker stepped by less than half its points' spacing moves a
// point each step (points 0.5 GHz apart, steps of 2 MHz).
TEST_F(MarkerWindowTest, KnobStepsADiscreteMarkerFromPointToPoint)
{
    MarkerEntryScope entry;
    CDlgInput& bar = entry.bar;
    ch->AddMarkers(1); // 2 GHz
    CTrace& t = *ch->GetTrace(0);
    t.Markers().SetMarkerDiscrete(0, 1);
    bar.show();
    bar.SetTargetKey(nullptr, 43);
    bar.SetRange(1e9, 3e9, 2e6, 4e6);
    bar.SetValue(2e9);
    for (const auto& [direction, expected] : {std::pair{1, 2.5e9}, {1, 3e9}, {-1, 2.5e9}, {-1, 2e9}})
    {
        graph->StepMarkerEntry(direction, 1);
        EXPECT_EQ(t.Markers().GetMarkerStimulus(0), expected);
    }
}

// Where two segments share 2 GHz the knob steps a discrete marker through
// both points there, one a step, and the marker reads each one's value.
TEST_F(MarkerWindowTest, KnobStepsADiscreteMarkerThroughTwoPointsOfOneFrequency)
{
    SegmentTable& table = ch->GetSegmentTable();
    table.segments.clear();
    for (const auto& [start, stop] : {std::pair{1e9, 2e9}, {2e9, 3e9}})
    {
        SweepSegment s = SweepSegment::Default();
        s.nState = 1;
        s.dStart = start;
        s.dStop = stop;
        s.dPoints = 3;
        table.segments.push_back(s);
    }
    ASSERT_EQ(ch->SetSweepType(SweepType::Segment), 1);
    const std::vector<double> y{-1, -2, -5, -12, -3, -4}; // at 1, 1.5, 2, 2, 2.5, 3 GHz
    CTrace& t = *ch->GetTrace(0);
    for (size_t i = 0; i < y.size(); ++i)
        t.SetFormattedPoint(int(i), y[i]);
    MarkerEntryScope entry;
    CDlgInput& bar = entry.bar;
    ch->AddMarkers(1);
    t.Markers().SetMarkerDiscrete(0, 1);
    ch->SetMarkerStimulus(0, 0, 1.5e9);
    bar.show();
    bar.SetTargetKey(nullptr, 43);
    bar.SetRange(1e9, 3e9, 2e6, 4e6);
    bar.SetValue(1.5e9);
    struct Step
    {
        int direction;
        double stimulus, value;
    };
    for (const Step& s :
         {Step{1, 2e9, -5}, {1, 2e9, -12}, {1, 2.5e9, -3}, {-1, 2e9, -12}, {-1, 2e9, -5}, {-1, 1.5e9, -2}})
    {
        graph->StepMarkerEntry(s.direction, 1);
        EXPECT_EQ(t.Markers().GetMarkerStimulus(0), s.stimulus) << s.value;
        EXPECT_EQ(t.Markers().Markers()[0].value1, s.value);
    }
}

// The entry that the Markers page opens (Add Marker, Edit Stimulus) moves
// the marker when a value is entered, also before any graph was pressed.
TEST_F(MarkerWindowTest, EntryOpenedFromTheMarkerKeysMovesTheActiveMarker)
{
    MarkerEntryScope entry;
    CDlgInput& bar = entry.bar;
    struct Case
    {
        const char* typed;
        double stimulus;
    };
    for (const Case& c : {Case{"1.5G", 1.5e9}, Case{"1250000000\n", 1.25e9}, Case{"9G", 3e9}})
    {
        SCOPED_TRACE(c.typed);
        SetValueKindSetter(43, nullptr); // no graph has taken the entry
        ch->RemoveAllMarkers();
        ch->AddMarkers(1); // at 2 GHz, the middle of the sweep
        ch->GetTrace(0)->Markers().SetActiveMarker(1);
        ch->EditActiveMarker();
        ASSERT_TRUE(bar.isVisible());
        ASSERT_EQ(g_ValueKind, 43);
        TypeIntoEntryBar(bar, c.typed);
        EXPECT_FALSE(bar.isVisible());
        EXPECT_NEAR(ch->GetTrace(0)->Markers().GetMarkerStimulus(0), c.stimulus, 1);
    }
}

TEST_F(MarkerWindowTest, HoverCursorsShowWhatAPressWouldDo)
{
    ch->AddMarkers(1); // 2 GHz, glyph over (339, 330)
    CTrace& t = *ch->GetTrace(0);
    t.Markers().SetTargetValue(0, -30);
    t.SetTargetLineShown(0, true);
    ch->UpdateMarkerValues(0);
    graph->grab();
    const int lineY = t.Markers().GetTargetLineY(0);
    struct Case
    {
        QPoint p;
        Qt::CursorShape shape;
    } cases[] = {
        {{339, 325}, Qt::SizeHorCursor},       // a marker glyph
        {{150, lineY + 2}, Qt::SizeVerCursor}, // the target line, 2 px off
        {{150, lineY + 3}, Qt::ArrowCursor},   // 3 px off
        {{40, 200}, Qt::SizeVerCursor},        // the left axis strip
        {{300, 150}, Qt::ArrowCursor},         // nothing under the pointer
    };
    for (const Case& c : cases)
    {
        Mouse(graph, QEvent::MouseMove, c.p, Qt::NoButton);
        EXPECT_EQ(graph->cursor().shape(), c.shape) << c.p.x() << "," << c.p.y();
    }
}

} // namespace

namespace
{
// Records what a graph tells the pages.
class RecordingNotifier : public CTraceChangeNotifier
{
  public:
    RecordingNotifier() { SetTraceChangeNotifier(this); }
    ~RecordingNotifier() override { SetTraceChangeNotifier(nullptr); }
    void ShowMarkerMenu() override { ++markerMenus; }
    void UpdateMarkersPage(int channel, int trace) override { markersPages.push_back({channel, trace}); }
    void ShowMarkerSearchFor(int marker) override { searchMarkers.push_back(marker); }
    void RefreshTargetSearchPage() override { ++targetRefreshes; }
    void ToggleMaximizeOnDoubleClick(int channel) override { doubleClicks.push_back(channel); }

    int markerMenus = 0;
    std::vector<std::pair<int, int>> markersPages;
    std::vector<int> searchMarkers;
    int targetRefreshes = 0;
    std::vector<int> doubleClicks;
};
} // namespace

TEST_F(MarkerWindowTest, PressesTellTheMarkerPagesAndADoubleClickAsksForMaximise)
{
    RecordingNotifier notices;
    ch->AddMarkers(2); // both at 2 GHz
    CTrace& t = *ch->GetTrace(0);
    ch->UpdateMarkerValues(0);
    graph->grab();

    // A glyph: the Markers page before and after the marker becomes active.
    const MarkerHitRects& r = graph->GetMarkerHitRects(0);
    const QPoint glyph((r.glyph.left + r.glyph.right) / 2, (r.glyph.top + r.glyph.bottom) / 2);
    notices.markersPages.clear();
    Mouse(graph, QEvent::MouseButtonPress, glyph, Qt::LeftButton);
    Mouse(graph, QEvent::MouseButtonRelease, glyph, Qt::NoButton);
    EXPECT_EQ(t.Markers().GetActiveMarker(), 1);
    EXPECT_EQ(notices.markersPages, (std::vector<std::pair<int, int>>{{0, 0}, {0, 0}}));
    EXPECT_TRUE(notices.searchMarkers.empty());
    EXPECT_EQ(notices.markerMenus, 0) << "the channel clicked before";

    // A target line: marker 2 becomes active and the search page shows it;
    // dragging the line refreshes the target page.
    t.SetTargetLineShown(1, true);
    t.Markers().SetTargetLineY(1, 100);
    notices.markersPages.clear();
    Mouse(graph, QEvent::MouseButtonPress, QPoint(300, 102), Qt::LeftButton);
    EXPECT_EQ(t.Markers().GetActiveMarker(), 2);
    EXPECT_EQ(notices.searchMarkers, std::vector<int>{2});
    EXPECT_FALSE(notices.markersPages.empty());
    Mouse(graph, QEvent::MouseMove, QPoint(300, 150), Qt::LeftButton);
    EXPECT_EQ(notices.targetRefreshes, 1);
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(300, 150), Qt::NoButton);

    // A graph of another channel: the marker pages follow that channel once.
    auto other = MakeChannel(1);
    CChannelWnd otherWnd(other.get());
    otherWnd.resize(618, 530);
    otherWnd.show();
    Pump();
    CGraphView* otherGraph = otherWnd.Graphs()[0];
    Mouse(otherGraph, QEvent::MouseButtonPress, QPoint(300, 200), Qt::LeftButton);
    Mouse(otherGraph, QEvent::MouseButtonRelease, QPoint(300, 200), Qt::NoButton);
    Mouse(otherGraph, QEvent::MouseButtonPress, QPoint(300, 200), Qt::LeftButton);
    Mouse(otherGraph, QEvent::MouseButtonRelease, QPoint(300, 200), Qt::NoButton);
    EXPECT_EQ(notices.markerMenus, 1);

    // A double click names the graph's channel and is no second press.
    const int marker = t.Markers().GetActiveMarker();
    Mouse(graph, QEvent::MouseButtonDblClick, glyph, Qt::LeftButton);
    Mouse(otherGraph, QEvent::MouseButtonDblClick, QPoint(300, 200), Qt::LeftButton);
    EXPECT_EQ(notices.doubleClicks, (std::vector<int>{0, 1}));
    EXPECT_FALSE(graph->IsDragging());
    EXPECT_EQ(t.Markers().GetActiveMarker(), marker);
    // Back to channel 0 for the tests that follow.
    Mouse(graph, QEvent::MouseButtonPress, QPoint(300, 200), Qt::LeftButton);
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(300, 200), Qt::NoButton);
}

TEST_F(MarkerWindowTest, FrequencyFlagOffLeavesTheStimulusTextOut)
{
    ch->AddMarkers(1);
    ch->UpdateMarkerValues(0);
    CTraceMarker& m = ch->GetTrace(0)->Markers();
    const int gap = CGraphView::GetMarkerFontSize() / 3;
    ASSERT_EQ(ch->IsAnnotStimulusShown(), 1) << "on by default";

    ch->SetAnnotStimulusShown(0);
    graph->grab();
    const ScreenRect number = m.GetReadoutRect(0, 0), stimulus = m.GetReadoutRect(0, 1),
                     value = m.GetReadoutRect(0, 2);
    EXPECT_EQ(stimulus.right - stimulus.left, 0) << "rectangle 1 is not written";
    EXPECT_EQ(value.left, number.right + gap);

    ch->SetAnnotStimulusShown(1);
    graph->grab();
    const ScreenRect shown = m.GetReadoutRect(0, 1);
    EXPECT_EQ(shown.left, number.right + CGraphView::GetMarkerFontSize() / 2);
    EXPECT_EQ(m.GetReadoutRect(0, 2).left, shown.right + gap);
}

namespace
{
QPoint Centre(const ScreenRect& r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Records the drags a graph reports.
class DragNotifier : public CTraceChangeNotifier
{
  public:
    DragNotifier() { SetTraceChangeNotifier(this); }
    ~DragNotifier() override { SetTraceChangeNotifier(nullptr); }
    void RefPositionDragged(int position) override { positions.push_back(position); }
    void SearchRangeDragged(int code) override { codes.push_back(code); }

    std::vector<int> positions;
    std::vector<int> codes;
};

// Two traces in the one graph; trace 0 has its largest values at 1 and
// 3 GHz, outside the search ranges the tests set.
class GraphPressTest : public MarkerWindowTest
{
  protected:
    void SetUp() override
    {
        MarkerWindowTest::SetUp();
        ch->SetTraceCount(2);
        {
            std::lock_guard lock(TraceDataCritSect);
            const double values[5] = {0, -30, -10, -25, 5};
            for (int t = 0; t < 2; ++t)
                for (int i = 0; i < 5; ++i)
                    ch->GetTrace(t)->GetFormattedData()[i] = values[i];
        }
        Pump();
        ASSERT_EQ(wnd->Graphs().size(), 1u);
        graph = wnd->Graphs()[0];
        graph->grab();
    }
};

TEST_F(GraphPressTest, LegendPressMakesItsTraceActiveWithoutADrag)
{
    std::vector<std::pair<int, int>> activated;
    wnd->SetActivateHandler([&](int c, int t) { activated.push_back({c, t}); });
    ch->GetTrace(1)->SetScale(2, -7, 3, 8);
    graph->grab();
    ASSERT_EQ(graph->GetActiveTrace(), 0);
    const ScreenRect entry = ch->GetTrace(1)->GetTitleRect();
    ASSERT_GE(entry.left, 305) << "the second entry of the first row";

    Mouse(graph, QEvent::MouseButtonPress, Centre(entry), Qt::LeftButton);
    EXPECT_FALSE(graph->IsDragging());
    EXPECT_EQ(graph->GetActiveTrace(), 1);
    EXPECT_EQ(activated, (std::vector<std::pair<int, int>>{{0, 1}}));
    // The graph's grid is that of the trace picked.
    EXPECT_EQ(graph->GetDivisions(), 8u);
    EXPECT_EQ(graph->GetReferencePosition(), 3);
    EXPECT_DOUBLE_EQ(graph->GetScalePerDivision(), 2);
    EXPECT_DOUBLE_EQ(graph->GetReferenceValue(), -7);
    Mouse(graph, QEvent::MouseButtonRelease, Centre(entry), Qt::NoButton);

    // A press in the plot makes the graph's trace active again, through the
    // channel window.
    Mouse(graph, QEvent::MouseButtonPress, QPoint(300, 200), Qt::LeftButton);
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(300, 200), Qt::NoButton);
    EXPECT_EQ(activated.back(), (std::pair<int, int>{0, 1}));
    // Without a handler the channel alone learns the trace.
    wnd->SetActivateHandler({});
    Mouse(graph, QEvent::MouseButtonPress, Centre(ch->GetTrace(0)->GetTitleRect()), Qt::LeftButton);
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::NoButton);
    EXPECT_EQ(graph->GetActiveTrace(), 0);
    EXPECT_EQ(ch->GetActiveTrace(), 0);
}

// A chart in a graph with a rectangular trace stands its indicators on the
// rectangular plot's columns; a marker dragged there lands under the pointer.
TEST_F(GraphPressTest, ChartBesideARectangularTraceDragsAlongThePlotColumns)
{
    CTrace& smith = *ch->GetTrace(1);
    smith.SetFormat("Smith(Re/Im)");
    ch->AddMarkers(1);
    ch->UpdateMarkerValues(1);
    graph->grab();
    Click(graph, Centre(smith.GetTitleRect()));
    ASSERT_EQ(graph->GetActiveTrace(), 1);
    for (int x : {120, 340, 590})
        EXPECT_NEAR(DragIndicatorTo(graph, 0, x), x, 1) << x;
    EXPECT_NEAR(smith.Markers().GetMarkerStimulus(0), 1e9 + 2e9 * (590 - 80) / 520, 2e9 / 520);
}

// With "Active Only" off and the rows aligned the graph shows every trace's
// readouts: a press on another trace's stimulus text makes that trace the
// active one and opens the entry of the marker pressed; a press on its
// value text only selects the marker. Each row answers for itself.
TEST_F(GraphPressTest, ReadoutOfAnotherTraceActivatesItAndOpensItsEntry)
{
    FakeEntryBar bar;
    CChannel::SetMarkerEntryBar(&bar);
    ch->SetAnnotActiveOnly(0);
    ch->SetMarkerAnnotationAlign(1);
    ch->AddMarkers(2); // coupled: on both traces
    CTrace& second = *ch->GetTrace(1);
    ASSERT_EQ(second.Markers().Markers().size(), 2u);
    second.Markers().SetMarkerStimulus(0, 1.5e9);
    second.Markers().SetMarkerStimulus(1, 2.5e9);
    ch->UpdateMarkerValues(1);
    graph->grab();
    ASSERT_EQ(graph->GetActiveTrace(), 0);
    const ScreenRect first = ch->GetTrace(0)->Markers().GetReadoutRect(1, 1);
    const ScreenRect stimulus = second.Markers().GetReadoutRect(0, 1);
    ASSERT_GT(stimulus.top, first.top) << "the second trace's rows below the first's";

    // The value text of the second trace's marker 1: selected, no entry.
    const ScreenRect value = second.Markers().GetReadoutRect(0, 2);
    Click(graph, QPoint(value.left + 3, value.bottom - 3));
    EXPECT_EQ(bar.shows, 0);
    EXPECT_EQ(graph->GetActiveTrace(), 0);
    EXPECT_EQ(second.Markers().GetActiveMarker(), 1);

    // Its stimulus text, low in the row where the row above reaches too.
    ch->GetTrace(0)->Markers().SetActiveMarker(2);
    Click(graph, QPoint(stimulus.left + 3, stimulus.bottom - 3));
    EXPECT_EQ(graph->GetActiveTrace(), 1);
    EXPECT_EQ(ch->GetActiveTrace(), 1);
    EXPECT_EQ(second.Markers().GetActiveMarker(), 1);
    ASSERT_EQ(bar.shows, 1);
    EXPECT_EQ(bar.shown.title, "Marker 1");
    EXPECT_DOUBLE_EQ(bar.shown.value, 1.5e9);
    CChannel::SetMarkerEntryBar(nullptr);
}

// Every press on a graph leaves the keys with an open entry bar, its whole
// text selected so that the next digit starts a new value: a press on a
// trace's title or in an axis strip too, which end the press early.
TEST_F(GraphPressTest, EveryPressLeavesTheOpenEntryBarReadyForANewValue)
{
    CDlgInput bar;
    SoftKeyHost().SetInputBar(&bar);
    bar.show();
    bar.activateWindow();
    for (int i = 0; i < 50 && QApplication::activeWindow() != &bar; ++i)
        Pump();
    ASSERT_EQ(QApplication::activeWindow(), &bar);
    bar.SetTargetKey(nullptr, 0);
    bar.SetRange(1e6, 8.5e9, 1, 5);
    bar.SetValue(1.5e9);
    auto readyForANewValue = [&]
    { return bar.Edit().hasFocus() && bar.Edit().selectedText() == bar.Edit().text(); };
    ASSERT_TRUE(readyForANewValue());
    const QPoint title = Centre(ch->GetTrace(1)->GetTitleRect());
    for (QPoint at : {title, QPoint(40, 200), QPoint(300, 200)})
    {
        bar.Edit().deselect(); // as a page that takes the focus leaves it
        Click(graph, at);
        EXPECT_TRUE(readyForANewValue()) << at.x() << "," << at.y();
    }
    SoftKeyHost().SetInputBar(nullptr);
    g_ValueKind = 0;
}

// Two gated traces in one graph: a press on the second trace's gate handle
// makes it the active trace, and the drag moves its gate, not the first's.
TEST_F(GraphPressTest, GateHandleOfAnotherTraceDragsThatTracesGate)
{
    const double gates[2][4] = {{-5e-9, 0, -2.5e-9, 5e-9}, {5e-9, 10e-9, 7.5e-9, 5e-9}};
    for (int i = 0; i < 2; ++i)
    {
        CTrace& t = *ch->GetTrace(i);
        t.SetTimeDomainOn(true);
        t.SetTimeDomainRange(-10e-9, 10e-9, 0, 20e-9);
        t.RebuildTimeDomainAxis(5);
        t.SetGatingOn(true);
        t.SetGateRange(gates[i][0], gates[i][1], gates[i][2], gates[i][3]);
    }
    graph->grab();
    ASSERT_EQ(graph->GetActiveTrace(), 0);
    const QRect start = graph->GetGateHandleRect(1, 0);
    ASSERT_EQ(start.left() + 5, 470); // 5 ns: point 3
    Mouse(graph, QEvent::MouseButtonPress, start.center(), Qt::LeftButton);
    EXPECT_EQ(graph->GetDragMode(), 7);
    EXPECT_EQ(graph->GetActiveTrace(), 1);
    EXPECT_EQ(ch->GetActiveTrace(), 1);
    Mouse(graph, QEvent::MouseMove, QPoint(340, 200), Qt::LeftButton); // 0 ns
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(340, 200), Qt::NoButton);
    double gate[2][4] = {};
    for (int i = 0; i < 2; ++i)
        ch->GetTrace(i)->GetGateRange(gate[i][0], gate[i][1], gate[i][2], gate[i][3]);
    EXPECT_NEAR(gate[1][0], 0, 1e-21);
    EXPECT_DOUBLE_EQ(gate[1][1], 10e-9);
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(gate[0][k], gates[0][k]) << "the first trace's gate stays, " << k;
}

// The grid is read from the scale trace, so a change of that trace's scale
// from anywhere reaches the graph, its labels and its saved view state, and
// another trace's change does not.
TEST_F(GraphPressTest, GridScaleIsTheScaleTracesOwn)
{
    ASSERT_EQ(graph->GetActiveTrace(), 0);
    ch->GetTrace(0)->SetScale(4, -12, 6, 12);
    ch->GetTrace(1)->SetScale(2, -7, 3, 8);
    struct Case
    {
        const char* what;
        int trace; // the trace whose scale the grid shows
        double scalePerDiv, refValue;
        int refPosition, divisions;
    };
    const auto expect = [&](const Case& c)
    {
        const CGraphView::GridScale s = graph->GetGridScale();
        EXPECT_DOUBLE_EQ(s.scalePerDiv, c.scalePerDiv) << c.what;
        EXPECT_DOUBLE_EQ(s.refValue, c.refValue) << c.what;
        EXPECT_EQ(s.refPosition, c.refPosition) << c.what;
        EXPECT_EQ(s.divisions, unsigned(c.divisions)) << c.what;
        const CTrace& t = *ch->GetTrace(c.trace);
        EXPECT_DOUBLE_EQ(graph->GetGraticuleTopValue(),
                         t.GetRefValue() + (t.GetDivisions() - t.GetRefPosition()) * t.GetScalePerDiv())
            << c.what;
    };
    graph->grab();
    expect({"painted: the active trace", 0, 4, -12, 6, 12});
    const GraphStateRecord& state = ch->GetGraph(0)->state;
    EXPECT_DOUBLE_EQ(state.scalePerDiv, 4);
    EXPECT_EQ(state.divisions, 12u);
    ch->GetTrace(0)->SetRefValue(-30);
    ch->GetTrace(1)->SetRefValue(-40);
    expect({"the scale trace's change, no paint", 0, 4, -30, 6, 12});
    Mouse(graph, QEvent::MouseButtonPress, Centre(ch->GetTrace(1)->GetTitleRect()), Qt::LeftButton);
    Mouse(graph, QEvent::MouseButtonRelease, Centre(ch->GetTrace(1)->GetTitleRect()), Qt::NoButton);
    expect({"the legend entry pressed", 1, 2, -40, 3, 8});
    graph->grab();
    expect({"painted: the new active trace", 1, 2, -40, 3, 8});
    EXPECT_DOUBLE_EQ(state.refValue, -40);
}

TEST_F(GraphPressTest, SearchRangeLineDragMovesTheRangeTheSearchKeepsTo)
{
    DragNotifier notices;
    CTrace& t = *ch->GetTrace(0);
    CTraceMarker& m = t.Markers();
    ch->AddMarkers(1);
    t.SetSearchRangeState(1);
    m.SetSingleSearchRange(1e9, 2.5e9);
    graph->grab();
    // Lines at trunc(520 x fraction + 80 + 0.5).
    ASSERT_EQ(m.GetSearchLineStartX(), 80);
    ASSERT_EQ(m.GetSearchLineStopX(), 470);
    int index = -1;
    double stimulus = 0, value = 0;
    ch->SearchMaximum(index, stimulus, value, 0, 0);
    ASSERT_DOUBLE_EQ(stimulus, 1e9);

    // 3 px off a line is no hit, 2 px is.
    Mouse(graph, QEvent::MouseButtonPress, QPoint(83, 200), Qt::LeftButton);
    EXPECT_FALSE(graph->IsDragging());
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(83, 200), Qt::NoButton);
    Mouse(graph, QEvent::MouseMove, QPoint(472, 200), Qt::NoButton);
    EXPECT_EQ(graph->cursor().shape(), Qt::SizeHorCursor);
    Mouse(graph, QEvent::MouseButtonPress, QPoint(82, 200), Qt::LeftButton);
    EXPECT_TRUE(graph->IsDragging());
    EXPECT_EQ(graph->GetDragMode(), 6);
    EXPECT_EQ(graph->GetRangeLine(), 0);

    // The start goes to the stimulus under the pointer; the coupled trace
    // takes it too; the stop stays.
    Mouse(graph, QEvent::MouseMove, QPoint(240, 200), Qt::LeftButton);
    const double start = 1e9 + 2e9 * 160 / 520;
    EXPECT_DOUBLE_EQ(m.GetSingleSearchStart(), start);
    EXPECT_DOUBLE_EQ(m.GetSingleSearchStop(), 2.5e9);
    EXPECT_DOUBLE_EQ(ch->GetTrace(1)->Markers().GetSingleSearchStart(), start);
    EXPECT_EQ(notices.codes, std::vector<int>{100});
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(240, 200), Qt::NoButton);
    EXPECT_FALSE(graph->IsDragging());

    // The largest value inside 1.615..2.5 GHz is at 2 GHz, not the larger
    // ones at 1 and 3 GHz.
    ch->SearchMaximum(index, stimulus, value, 0, 0);
    EXPECT_DOUBLE_EQ(stimulus, 2e9);
    EXPECT_DOUBLE_EQ(value, -10);

    // The start dragged past the stop: once the start is no longer below
    // the stop, both ends move.
    graph->grab();
    ASSERT_EQ(m.GetSearchLineStartX(), 240);
    Mouse(graph, QEvent::MouseButtonPress, QPoint(241, 200), Qt::LeftButton);
    Mouse(graph, QEvent::MouseMove, QPoint(500, 200), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(m.GetSingleSearchStart(), 1e9 + 2e9 * 420 / 520) << "no ordering on this path";
    EXPECT_DOUBLE_EQ(m.GetSingleSearchStop(), 2.5e9);
    graph->grab();
    Mouse(graph, QEvent::MouseMove, QPoint(520, 200), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(m.GetSingleSearchStart(), 1e9 + 2e9 * 440 / 520);
    EXPECT_DOUBLE_EQ(m.GetSingleSearchStop(), 1e9 + 2e9 * 440 / 520);
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(520, 200), Qt::NoButton);
    EXPECT_EQ(notices.codes, (std::vector<int>{100, 100, 102}));
}

// In a log sweep the range lines stand at their frequencies on the log
// axis the trace and the markers are drawn on, and a drag gives the
// frequency of the column it reaches.
TEST_F(GraphPressTest, SearchRangeLinesOfALogSweepStandAtTheirFrequencies)
{
    ASSERT_EQ(ch->SetSweepType(SweepType::LogFrequency), 1);
    ch->SetStimulusAll(1e8, 1e10, 5.05e9, 9.9e9);
    ch->RecalcTraceAxes();
    CTrace& t = *ch->GetTrace(0);
    CTraceMarker& m = t.Markers();
    ch->AddMarkers(1);
    t.SetSearchRangeState(1);
    m.SetSingleSearchRange(1e9, 1e10);
    graph->grab();
    // 1 GHz is the middle of 0.1..10 GHz on the log axis: trunc(520 / 2 + 80 + 0.5).
    EXPECT_EQ(m.GetSearchLineStartX(), 340);
    EXPECT_EQ(m.GetSearchLineStopX(), 600);

    Mouse(graph, QEvent::MouseButtonPress, QPoint(340, 200), Qt::LeftButton);
    ASSERT_EQ(graph->GetDragMode(), 6);
    Mouse(graph, QEvent::MouseMove, QPoint(210, 200), Qt::LeftButton);
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(210, 200), Qt::NoButton);
    EXPECT_NEAR(m.GetSingleSearchStart(), std::pow(10.0, 8 + 2.0 * 130 / 520), 1e-3);
    graph->grab();
    EXPECT_EQ(m.GetSearchLineStartX(), 210) << "the line stays where it was let go";
}

TEST_F(GraphPressTest, StopLineWithMultipleRangesMovesTheMarkersStoredRange)
{
    CTrace& t = *ch->GetTrace(0);
    CTraceMarker& m = t.Markers();
    ch->AddMarkers(1);
    t.SetSearchRangeState(1);
    m.SetMultipleRangesOn(1);
    m.SetMarkerState(0, 5);
    ch->SetSearchRange(5, {1.5e9, 2.5e9});
    ch->GetTrace(1)->Markers().SetSingleSearchRange(1e9, 2e9);
    const SearchRange other = ch->GetSearchRange(0);
    const double single = m.GetSingleSearchStop();
    graph->grab();
    ASSERT_EQ(m.GetSearchLineStopX(), 470);
    Mouse(graph, QEvent::MouseButtonPress, QPoint(468, 200), Qt::LeftButton);
    EXPECT_EQ(graph->GetRangeLine(), 1);
    Mouse(graph, QEvent::MouseMove, QPoint(2000, 200), Qt::LeftButton); // clamped to the plot
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(2000, 200), Qt::NoButton);
    EXPECT_DOUBLE_EQ(ch->GetSearchRange(5).stop, 3e9);
    EXPECT_DOUBLE_EQ(ch->GetSearchRange(5).start, 1.5e9);
    EXPECT_DOUBLE_EQ(ch->GetSearchRange(0).stop, other.stop) << "another stored range";
    EXPECT_DOUBLE_EQ(ch->GetTrace(1)->Markers().GetSingleSearchStop(), 2e9) << "not coupled";
    EXPECT_DOUBLE_EQ(m.GetSingleSearchStop(), single);
}

TEST_F(GraphPressTest, ReferencePositionDragTellsTheScalePage)
{
    DragNotifier notices;
    Mouse(graph, QEvent::MouseButtonPress, QPoint(40, 200), Qt::LeftButton);
    Mouse(graph, QEvent::MouseMove, QPoint(40, 0), Qt::LeftButton);
    Mouse(graph, QEvent::MouseMove, QPoint(40, 5), Qt::LeftButton); // the same row: no news
    Mouse(graph, QEvent::MouseMove, QPoint(40, 478), Qt::LeftButton);
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(40, 478), Qt::NoButton);
    EXPECT_EQ(notices.positions, (std::vector<int>{10, 0}));
    EXPECT_EQ(ch->GetTrace(0)->GetRefPosition(), 0);
}

} // namespace
