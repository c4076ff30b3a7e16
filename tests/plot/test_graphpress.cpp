// Presses on a real graph window (offscreen) that pick a trace, and drags of
// the search-range lines and of the reference position, with what they tell
// the pages.
#include <QApplication>
#include <QMouseEvent>

#include "app/globals.h"
#include "channel_fixture.h"
#include "plot/channelwnd.h"
#include "plot/graphdlg.h"
#include "plot/graphdrag.h"
#include "plotfixture.h"
#include "ui/tracechangenotifier.h"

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

// One graph of 610 x 484 (plot 80..600 x 30..459) showing two traces over 1
// to 3 GHz in five points; trace 0 has its largest value at 3 GHz, outside
// the search range the tests set.
class GraphPressTest : public ChannelWindowTest
{
  protected:
    void SetUp() override
    {
        ChannelWindowTest::SetUp();
        ch = MakeChannel();
        ch->SetStimulusAll(1e9, 3e9, 2e9, 2e9);
        ch->SetSweepPoints(5, true);
        ch->SetTraceCount(2);
        ch->SetActive(1);
        {
            std::lock_guard lock(TraceDataCritSect);
            const double values[5] = {0, -30, -10, -25, 5};
            for (int t = 0; t < 2; ++t)
                for (int i = 0; i < 5; ++i)
                    ch->GetTrace(t)->GetFormattedData()[i] = values[i];
        }
        wnd = std::make_unique<CChannelWnd>(ch.get());
        wnd->resize(618, 530);
        wnd->show();
        Pump();
        ASSERT_EQ(wnd->Graphs().size(), 1u);
        graph = wnd->Graphs()[0];
        graph->grab();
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

TEST_F(GraphPressTest, SearchRangeLineDragMovesTheRangeTheSearchKeepsTo)
{
    DragNotifier notices;
    CTraceInfo& t = *ch->GetTrace(0);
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

TEST_F(GraphPressTest, StopLineWithMultipleRangesMovesTheMarkersStoredRange)
{
    CTraceInfo& t = *ch->GetTrace(0);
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
