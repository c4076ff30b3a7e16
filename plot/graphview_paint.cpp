// The paint of a graph window: everything is read from the channel and its
// traces while the channel's data lock (and inside it the trace-data lock) is
// held, drawn off-screen, and copied to the window in one step.
#include <QPaintEvent>
#include <QPainter>

#include "core/globals.h"
#include "core/siformat.h"
#include "errcorr.h"
#include "model/channel.h"
#include "model/tracechangenotifier.h"
#include "plot/graphview.h"
#include "plot/markerstable.h"
#include "plot/plotcolor.h"
#include "plot/plotsettings.h"
#include "ui/autogdiobj.h"

namespace
{
// Copies one trace's settings, results and data views into a PlotTrace, which the drawing code can
// change without touching the trace. PaintGraph calls it with both locks held, and what the
// drawing changes reaches the trace only through WriteBack.
PlotTrace ViewOf(CTrace& t, int number, const CChannel& channel)
{
    PlotTrace v;
    v.number = number;
    v.displayType = t.GetDisplayType();
    v.displayMode = t.DisplaySetting();
    v.formatName = t.GetFormatName();
    v.color = t.GetColor();
    v.memoryColor = t.GetMemoryColor();
    v.title = t.GetTitle();
    v.legendText = t.BuildTitleLine(channel.IsCorrectionOn() != 0, false);
    v.highlighted = t.IsActiveTrace();
    v.divisions = unsigned(t.GetDivisions());
    v.scalePerDiv = t.GetScalePerDiv();
    v.refPosition = t.GetRefPosition();
    v.refValue = t.GetRefValue();
    v.data = t.GetFormattedData();
    v.data2 = t.GetFormattedData2();
    // Without a stored memory, both memory members keep their default values.
    if (t.IsMemoryStored())
    {
        v.memory = t.GetFormattedMemory();
        v.memory2 = t.GetFormattedMemory2();
    }
    v.timeDomainOn = t.IsTimeDomainOn();
    if (v.timeDomainOn)
    {
        v.timeDomainStart = t.GetTimeDomainStart();
        v.timeDomainStop = t.GetTimeDomainStop();
        v.timeDomainAxis = t.GetTimeDomainAxis();
        t.GetTimeDomainRangeText(v.timeDomainStartText, v.timeDomainStopText);
    }
    const int limits = t.GetLimitSegmentCount();
    for (int i = 0; i < limits; ++i)
    {
        const LimitSegment s = t.GetLimitSegment(i);
        v.limitSegments.push_back(
            {s.nType, s.dStimulusStart, s.dStimulusStop, s.dResponseStart, s.dResponseStop});
    }
    v.limitStimulusOffset = t.GetLimitStimulusOffset();
    v.limitResponseOffset = t.GetLimitResponseOffset();
    v.limitLineShown = t.IsLimitLineShown();
    v.limitTestOn = t.IsLimitTestOn();
    v.failSignOn = t.IsFailSignOn();
    v.limitPassed = t.IsLimitPassed();
    v.limitFailFlags = t.GetFailFlags();
    // This result makes a round trip: it is read here and handed back by WriteBack after the
    // paint, so a drawing that leaves it alone preserves the trace's value.
    v.drawnLimitPassed = t.IsDrawnLimitPassed();
    const int ripples = t.GetRippleSegmentCount();
    for (int i = 0; i < ripples; ++i)
    {
        const RippleSegment s = t.GetRippleSegment(i);
        v.rippleSegments.push_back({s.nType, s.dStimulusStart, s.dStimulusStop, s.dRippleLimit});
    }
    v.rippleTestOn = t.IsRippleTestOn();
    v.rippleLineShown = t.IsRippleLineShown();
    v.rippleValueMode = t.GetRippleValueMode();
    v.rippleBand = t.GetRippleBand();
    // Needs formatName, which is filled further up.
    v.formatUnit = GetFormatUnit(v.formatName);
    v.ripplePassed = t.IsRipplePassed();
    t.GetRippleResult(v.rippleValue, v.rippleMargin);
    v.rippleBandTested = t.IsRippleBandTested();
    return v;
}

// Hands the results that drawing left in the view back to its trace. PaintGraph calls it after
// Render, with the locks still held.
void WriteBack(CTrace& t, const PlotTrace& v)
{
    const QRect& r = v.legendRect;
    // A null rectangle has zero width and height, meaning no legend was placed, so the trace keeps
    // its earlier title rectangle. The edges passed are left + width and top + height because
    // QRect::right() and bottom() are one less: left 10 and width 50 give 60, where right() gives
    // 59.
    if (!r.isNull())
        t.SetTitleRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
    t.SetDrawnLimitPassed(v.drawnLimitPassed);
    // Only an evaluation made here replaces the trace's ripple results.
    if (v.RippleTestRunning())
    {
        t.SetRipplePassed(v.ripplePassed);
        t.SetRippleResult(v.rippleValue, v.rippleMargin, v.rippleBandTested);
        t.SetRippleFailFlags(v.rippleFailFlags);
    }
}
} // namespace

// A null channel detaches the graph, yet m_channel keeps the last index.
void CGraphView::SetChannel(CChannel* channel)
{
    m_pChannel = channel;
    if (channel)
        m_channel = channel->GetChannelIndex();
}

// Yields 0 when there is no channel or the active trace does not exist.
int CGraphView::GetActiveMarker() const
{
    const CTrace* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    return t ? t->Markers().GetActiveMarker() : 0;
}

void CGraphView::SetActiveMarker(int marker)
{
    if (!m_pChannel)
        return;
    // The marker number is kept as a 16-bit value.
    const int n = int(int16_t(marker));
    if (CTrace* t = m_pChannel->GetTrace(m_activeTrace))
        t->Markers().SetActiveMarker(n);
    // With coupled markers the other traces follow. The active trace is skipped because it was set
    // just above.
    if (m_pChannel->IsMarkerCouple())
        for (int i = 0; i < m_pChannel->GetTraceCount(); ++i)
            if (CTrace* t = m_pChannel->GetTrace(i); t && i != m_activeTrace)
                t->Markers().SetActiveMarker(n);
    GetTraceChangeNotifier().UpdateMarkersPage(m_channel, m_activeTrace);
}

// Moves a marker of the active trace. The request is first brought to the axis's unit, then, for a
// discrete marker, perhaps replaced by a neighbouring point, and finally given to the channel. A
// marker that is tracking is left where it is.
void CGraphView::MoveMarkerToStimulus(int marker, double stimulus)
{
    CTrace* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    if (!t || t->Markers().GetTracking(marker))
        return;
    // The conversion has to come before the comparisons below, which set the request against the
    // marker's stored stimulus and the axis values.
    if (t->IsTimeDomainOn() && t->TimeDomainUnitSetting() == TimeAxisUnit::Metres)
        stimulus = CErrCorr().TDTFDistance2Time(stimulus, t->GetVelocityFactor()) * 1e-9;
    // A discrete marker stepped by less than half its points' spacing (the
    // entry's spin, the knob, the arrows) would land on its own point again:
    // it takes the next point that way.
    int point = MarkerPoint::kNoPoint;
    if (m_pChannel->IsMarkerDiscreteOn(m_activeTrace, marker))
    {
        const double at = marker == CTraceMarker::kReferenceIndex ? t->Markers().ReferenceMarker().stimulus
                                                                  : t->Markers().GetMarkerStimulus(marker);
        using Snap = CChannel::PointSnap;
        // With points at 1, 2 and 3 and the marker on 2, a request for 2.3 is nearest to 2 again,
        // so the marker steps up to 3. A request for 2.7 is nearest to 3, so it skips this block
        // and goes on unchanged, without a point index.
        if (stimulus != at && m_pChannel->MeasuredPointNear(m_activeTrace, stimulus, Snap::Nearest) == at)
        {
            // The next point that way, one by one also through two points
            // that share a stimulus (the join of two sweep segments).
            const int from = m_pChannel->MarkerPointIndex(m_activeTrace, marker);
            // The smaller count keeps the index inside the stimulus array as well as the measured
            // points.
            const int n = std::min(m_pChannel->GetPoints(), m_pChannel->GetStimulusPointCount());
            const double* axis =
                t->IsTimeDomainOn() ? t->GetTimeDomainAxis() : m_pChannel->GetStimulusArray();
            const int next = from + (stimulus > at ? 1 : -1);
            // A step past either end, a negative current index or a missing axis falls to the
            // search by stimulus instead.
            if (from >= 0 && next >= 0 && next < n && axis)
            {
                stimulus = axis[next];
                // The stimulus alone cannot tell two points at a join apart. On an axis of 1, 2,
                // 2, 3, stepping up from index 1 gives stimulus 2 again, and only index 2 shows
                // that the marker moved.
                point = next;
            }
            else
                stimulus = m_pChannel->MeasuredPointNear(m_activeTrace, stimulus,
                                                         stimulus > at ? Snap::AtOrAbove : Snap::AtOrBelow);
        }
    }
    m_pChannel->SetMarkerStimulus(m_activeTrace, marker, stimulus, point);
}

// Takes back what StoreState saved, except the channel, the hover flag and the marker font size,
// which stay as they are. A band height of zero or less keeps the current one.
void CGraphView::LoadState(const GraphStateRecord& state)
{
    m_bandHeight = state.bandHeight > 0 ? state.bandHeight : m_bandHeight;
    m_paintedDisplayType = state.paintedDisplayType;
    m_scaleTrace = -1;
    m_restoredScale = GridScale{state.divisions, state.refValue, state.scalePerDiv, state.refPosition};
    m_hStep = state.horizontalStep;
    m_vStep = state.verticalStep;
    m_paintedTrace = state.paintedTrace;
}

void CGraphView::StoreState(GraphStateRecord& state) const
{
    state.bandHeight = m_bandHeight;
    state.paintedDisplayType = m_paintedDisplayType;
    state.channel = m_channel;
    const GridScale s = GetGridScale();
    state.divisions = s.divisions;
    state.refValue = s.refValue;
    state.scalePerDiv = s.scalePerDiv;
    state.refPosition = s.refPosition;
    state.horizontalStep = m_hStep;
    state.verticalStep = m_vStep;
    state.hover = m_hover != 0;
    state.paintedTrace = m_paintedTrace;
    // The font size is one value shared by all graphs, so each graph's record gets the same
    // number.
    state.markerFontSize = GetMarkerFontSize();
}

void CGraphView::PaintGraph(QPainter* dc)
{
    m_client = rect();
    if (!m_pChannel)
    {
        // Without a channel there is no lock to take, so only the background is filled and the
        // stored state stays untouched.
        dc->fillRect(rect(), ToQColor(kPlotBackgroundColor));
        return;
    }
    CChannel& ch = *m_pChannel;
    // Both locks last until the function returns, covering the write-back and StoreState too. Code
    // that takes both must keep this order, or two threads could each wait for the other.
    std::lock_guard data(ch.GetDataCritSect());
    std::lock_guard traceData(TraceDataCritSect);

    // The channel keeps which traces each graph shows.
    m_traceList.clear();
    ChannelGraph* own = nullptr;
    for (int g = 0; g < ch.GetGraphCount(); ++g)
        if (ChannelGraph* graph = ch.GetGraph(g); graph && graph->widget == this)
            own = graph;
    if (own)
        m_traceList = own->traces;

    PlotChannel view;
    view.sweepType = ch.GetSweepType();
    view.startStimulus = ch.GetStartStimulus();
    view.stopStimulus = ch.GetStopStimulus();
    view.powerSweepStart = ch.GetPowerSweepStart();
    view.powerSweepStop = ch.GetPowerSweepStop();
    view.points = std::min(ch.GetPoints(), ch.GetStimulusPointCount());
    view.stimulus = ch.GetStimulusArray();
    view.traceCount = ch.GetTraceCount();
    view.activeTrace = ch.GetActiveTrace();
    view.maximizeTrace = ch.IsMaximizeTrace();
    view.gridOn = g_GridOn.load();

    std::vector<PlotTrace> traces;
    // Runs parallel to traces: entry i is the trace that view i was made from. Numbers without a
    // trace are left out of both, so positions can differ from those in m_traceList.
    std::vector<CTrace*> sources;
    for (int number : m_traceList)
        if (CTrace* t = ch.GetTrace(number))
        {
            traces.push_back(ViewOf(*t, number, ch));
            sources.push_back(t);
        }
    const int pass = Render(dc, view, traces, g_OverallPassFlag.load());
    // The active trace is drawn even when the channel has not put it in this
    // graph's list.
    if (std::none_of(traces.begin(), traces.end(),
                     [&](const PlotTrace& t) { return t.number == m_activeTrace; }))
        if (CTrace* t = ch.GetTrace(m_activeTrace))
        {
            std::vector<PlotTrace> extra = {ViewOf(*t, m_activeTrace, ch)};
            // The pointer refers to a local vector, so it is cleared before that vector goes out
            // of scope.
            m_paintTraces = &extra;
            if (IsChartDisplay(extra[0].displayType))
                DrawChartTrace(dc, view, extra[0]);
            else
                DrawRectTrace(dc, view, extra[0]);
            m_paintTraces = nullptr;
        }
    // The result comes from Render alone; the extra trace drawn after it does not change it.
    g_OverallPassFlag.store(pass);
    for (size_t i = 0; i < traces.size(); ++i)
        WriteBack(*sources[i], traces[i]);
    // A graph the channel does not list has no record to store into.
    if (own)
        StoreState(own->state);
}

void CGraphView::paintEvent(QPaintEvent*)
{
    // A minimised graph paints nothing and takes no lock.
    if (isMinimized() || (window() && window()->isMinimized()))
        return;
    // Counts only the paints that get past the minimised check.
    ++m_paintCount;
    QPainter painter(this);
    painter.setBackground(ToQColor(kPlotBackgroundColor));
    AutoGdiObj::CMemDC mem(&painter);
    // Both locks are released when this returns, so the marker table is refreshed without this
    // paint holding them.
    PaintGraph(mem.Dc());
    // The marker table follows every redraw of a graph.
    CDlgMarkersTable::RefreshShown();
}
