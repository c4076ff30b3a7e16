// Markers on a real graph window (offscreen): the glyph where the marker
// pass puts it, and a mouse drag that moves the active marker.
#include <QApplication>
#include <QMouseEvent>

#include <QPainter>

#include "app/autogdiobj.h"
#include "app/globals.h"
#include "channel_fixture.h"
#include "plot/channelwnd.h"
#include "plot/graphdlg.h"
#include "plot/markerreadout.h"
#include "plot/readouttexts.h"
#include "plotfixture.h"

namespace
{
void Pump()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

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

    std::unique_ptr<CGraphDlgContainer> ch;
    std::unique_ptr<CChannelWnd> wnd;
    CGraphDlg* graph = nullptr;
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
    CTraceInfo& t = *ch->GetTrace(0);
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

class FakeEntryBar : public CGraphDlgContainer::MarkerEntryBar
{
  public:
    void Show(const CGraphDlgContainer::MarkerEntryRequest& r) override
    {
        shown = r;
        ++shows;
    }
    bool IsEditingMarkerStimulus() const override { return false; }
    void ShowValue(double) override {}
    CGraphDlgContainer::MarkerEntryRequest shown;
    int shows = 0;
};

TEST_F(MarkerWindowTest, ReadoutPressSelectsOrOpensTheStimulusEntry)
{
    FakeEntryBar bar;
    CGraphDlgContainer::SetMarkerEntryBar(&bar);
    ch->AddMarkers(2);
    ch->AddReferenceMarker();
    CTraceInfo& t = *ch->GetTrace(0);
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
    CGraphDlgContainer::SetMarkerEntryBar(nullptr);
}

TEST_F(MarkerWindowTest, AxisStripDragSetsTheReferencePosition)
{
    CTraceInfo& t = *ch->GetTrace(0);
    ASSERT_EQ(t.GetRefPosition(), 5);
    Mouse(graph, QEvent::MouseButtonPress, QPoint(40, 200), Qt::LeftButton);
    EXPECT_EQ(graph->GetDragMode(), 1);
    Mouse(graph, QEvent::MouseMove, QPoint(40, 0), Qt::LeftButton); // above the top row
    EXPECT_EQ(t.GetRefPosition(), 10);
    Mouse(graph, QEvent::MouseMove, QPoint(40, 478), Qt::LeftButton); // the bottom row
    EXPECT_EQ(t.GetRefPosition(), 0);
    Mouse(graph, QEvent::MouseButtonRelease, QPoint(40, 478), Qt::NoButton);
    Mouse(graph, QEvent::MouseMove, QPoint(40, 43), Qt::NoButton); // no drag without the button
    EXPECT_EQ(t.GetRefPosition(), 0);
}

TEST_F(MarkerWindowTest, TargetLineDrawnAtItsValueAndDragged)
{
    ch->AddMarkers(1);
    CTraceInfo& t = *ch->GetTrace(0);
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
    AutoGdiObj::CAutoFont font(&painter, CGraphDlg::GetMarkerFontSize(), "Kelta Lucida", 400);
    return CGraphDlg::TextWidth(&painter, text);
}

TEST_F(MarkerWindowTest, ReadoutRowsAtTheirPositions)
{
    ch->AddMarkers(1); // 2 GHz
    ch->AddReferenceMarker();
    CTraceInfo& t = *ch->GetTrace(0);
    t.Markers().ReferenceMarker().stimulus = 1.5e9;
    t.Markers().SetActiveMarker(1);
    ch->UpdateMarkerValues(0);
    const QImage image = graph->grab().toImage();
    image.save(QString::fromStdString(ArtifactFolder() + "/marker_readouts.png"));

    // Area from (85, 35): the rectangular graph's annotation corner; rows
    // M + 1 = 25 px apart, each 24 px tall.
    const int M = CGraphDlg::GetMarkerFontSize();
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

} // namespace
