// Pointer handling of a graph: a press makes the graph's trace (or the
// trace whose legend entry it hits) the active one; a press on a marker
// glyph or its stimulus indicator selects that marker and drags it along
// the stimulus axis; axis strips, gate handles, search-range and target
// lines are dragged too; the pages that follow are told (the trace-change
// notifier); a double click maximises the channel or the trace.
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <cstdlib>

#include "core/globals.h"
#include "core/threadutils.h"
#include "core/utils.h"
#include "model/channel.h"
#include "model/tracechangenotifier.h"
#include "plot/channelwnd.h"
#include "plot/graphdrag.h"
#include "plot/graphview.h"
#include "plot/plotpen.h"
#include "ui/dlginput.h"
#include "ui/numspinctrl.h"
#include "ui/softkeyhost.h"
#include "ui/softkeynav.h"
#include "ui/valuekinds.h"

namespace
{
// The channel of the graph clicked last.
int g_lastClickedChannel = 0;
} // namespace

void CGraphView::DrawGateHandles(QPainter* dc, int traceNumber, int n)
{
    CTrace* t = m_pChannel ? m_pChannel->GetTrace(traceNumber) : nullptr;
    if (!t || !t->IsGatingOn() || !t->IsTimeDomainOn() || n <= 0 || size_t(n) > m_points.size())
        return;
    double start = 0, stop = 0, center = 0, span = 0;
    t->GetGateRange(start, stop, center, span);
    double tStart = 0, tStop = 0, tCenter = 0, tSpan = 0;
    t->GetTimeDomainRange(tStart, tStop, tCenter, tSpan);
    const double lo = std::min(tStart, tStop), hi = std::max(tStart, tStop);
    auto pointOf = [&](double value)
    {
        value = std::clamp(value, lo, hi);
        const double f = tStop != tStart ? n * (value - tStart) / (tStop - tStart) : 0;
        return m_points[size_t(std::clamp(int(f), 0, n - 1))];
    };
    const COLORREF color = t->GetColor();
    std::array<QRect, 3>& rects = m_gateRects[traceNumber];
    const QPoint ps = pointOf(start), pc = pointOf(center), pe = pointOf(stop);
    DrawGateFlag(dc, color, ps.x(), ps.y(), 0);
    DrawGateBar(dc, pc.x(), pc.y(), color);
    DrawGateFlag(dc, color, pe.x(), pe.y(), 1);
    rects = {GetGateGlyphRect(ps), GetGateGlyphRect(pc), GetGateGlyphRect(pe)};
}

QRect CGraphView::GetGateHandleRect(int traceNumber, int handle) const
{
    const auto it = m_gateRects.find(traceNumber);
    if (it == m_gateRects.end() || handle < 0 || handle > 2)
        return QRect();
    return it->second[size_t(handle)];
}

bool CGraphView::HitTestGateHandles(const QPoint& p)
{
    for (int number : m_traceList)
    {
        const CTrace* t = m_pChannel ? m_pChannel->GetTrace(number) : nullptr;
        if (!t || !t->IsGatingOn() || !t->IsTimeDomainOn())
            continue; // handles are drawn only then
        for (int h = 0; h < 3; ++h)
        {
            const QRect r = GetGateHandleRect(number, h);
            if (r.isValid() && r.contains(p))
            {
                // The drag moves the active trace's gate: the trace whose
                // handle is pressed becomes the active one.
                if (number != m_activeTrace)
                    ActivateTraceAndScale(number);
                setCursor(Qt::SizeHorCursor);
                m_dragging = true;
                m_dragMode = 7;
                m_gateHandle = h;
                return true;
            }
        }
    }
    return false;
}

void CGraphView::DragGateHandle(const QPoint& p)
{
    const int trace = m_pChannel ? m_pChannel->GetActiveTrace() : -1;
    CTrace* t = m_pChannel ? m_pChannel->GetTrace(trace) : nullptr;
    if (!t)
        return;
    int left = 0, top = 0, right = 0, bottom = 0;
    GetPlotRect(left, top, right, bottom);
    double tStart = 0, tStop = 0, tCenter = 0, tSpan = 0;
    t->GetTimeDomainRange(tStart, tStop, tCenter, tSpan);
    const double time = DragGateTime(p.x(), left, right, tStart, tStop - tStart);
    {
        ThreadUtils::CSyncMutex lock(g_hTraceMutex);
        GateRange g;
        t->GetGateRange(g.start, g.stop, g.center, g.span);
        if (!ApplyGateDrag(m_gateHandle, time, g))
            return;
        t->SetGateRange(g.start, g.stop, g.center, g.span);
    }
    GetTraceChangeNotifier().GateDragged(m_channel, trace);
    InvalidateGraph();
}

// The marker entry goes to the graph that opened or stepped it last.
void CGraphView::TakeMarkerEntry()
{
    SetValueKindSetter(ValueKind::MarkerStimulus,
                       [g = QPointer<CGraphView>(this)](double stimulus)
                       {
                           if (g)
                               g->MoveMarkerToStimulus(g->GetActiveMarker() - 1, stimulus);
                       });
}

void CGraphView::StepMarkerEntry(int direction, int count)
{
    CDlgInput* bar = SoftKeyHost().InputBar();
    const CTrace* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    if (!bar || !bar->isVisible() || !t || (t->GetMarkerCount() == 0 && !t->IsReferenceMarkerOn()) ||
        t->Markers().GetActiveMarker() == 0 || g_ValueKind != int(ValueKind::MarkerStimulus))
        return;
    TakeMarkerEntry();
    bar->SmallSpin().StepValue(direction, count & 0xFF);
}

void CGraphView::UpdateReadoutHover(const QPoint& p)
{
    if (!m_pChannel || m_dragging)
        return;
    for (int i = 0; i < m_pChannel->GetTraceCount(); ++i)
    {
        const CTrace* t = m_pChannel->GetTrace(i);
        if (!t || (t->GetMarkerCount() == 0 && !t->IsReferenceMarkerOn()))
            continue;
        for (const MarkerHitRects& r : m_markerRects)
            if (HitsMarker(r, p.x(), p.y()))
            {
                setCursor(Qt::SizeHorCursor);
                return;
            }
        const CTraceMarker& m = t->Markers();
        auto overStimulus = [&](int slot)
        {
            const ScreenRect r = m.GetReadoutRect(slot, 1);
            return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
        };
        const int count = m.ListedCount();
        for (int k = 0; k < count; ++k)
            if (overStimulus(k))
                m_hover = 1;
        if (t->IsReferenceMarkerOn() && overStimulus(CTraceMarker::kReferenceIndex))
            m_hover = 1;
    }
}

bool CGraphView::HitTestMarkerSymbols(const QPoint& p)
{
    CTrace* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    if (!t || (t->GetMarkerCount() == 0 && !t->IsReferenceMarkerOn()))
        return false;
    auto take = [&](int number)
    {
        m_dragging = true;
        m_dragMode = 4;
        if (number != CTraceMarker::kReferenceNumber)
            GetTraceChangeNotifier().UpdateMarkersPage(m_channel, m_activeTrace);
        SetActiveMarker(number);
        setCursor(Qt::SizeHorCursor);
        return true;
    };
    const int count = t->Markers().ListedCount();
    for (int i = count - 1; i >= 0; --i)
        if (HitsMarker(m_markerRects[size_t(i)], p.x(), p.y()))
            return take(i + 1);
    if (t->IsReferenceMarkerOn() && HitsMarker(m_markerRects[CTraceMarker::kReferenceIndex], p.x(), p.y()))
        return take(CTraceMarker::kReferenceNumber);
    return false;
}

void CGraphView::DragMarker(const QPoint& p)
{
    CTrace* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    if (!t)
        return;
    const int marker = t->Markers().GetActiveMarker() - 1;
    if (marker < 0 || marker >= CTraceMarker::kSlots || t->Markers().GetTracking(marker))
        return;
    // Along the axis the graph's active trace stands its indicators on.
    const MarkerAxis axis =
        IsChartDisplay(m_paintedDisplayType) ? m_chartMarkerAxis : MarkerAxis::Rectangular;
    const bool logAxis = OnLogFrequencyAxis(*m_pChannel, *t);
    const double stimulus =
        MarkerDragStimulus(p.x(), width(), axis, logAxis, m_pChannel->GetDisplayStartX(m_activeTrace),
                           m_pChannel->GetDisplayStopX(m_activeTrace));
    m_pChannel->SetMarkerStimulus(m_activeTrace, marker, stimulus);
    InvalidateGraph();
}

bool CGraphView::HitTestAxisStrips(const QPoint& p)
{
    if (!InAxisStrip(p.x(), p.y(), width(), height(), m_bandHeight))
        return false;
    m_dragging = true;
    m_dragMode = 1;
    return true;
}

void CGraphView::DragReferencePosition(const QPoint& p)
{
    const GridScale s = GetGridScale();
    const int position = ::DragReferencePosition(p.y(), m_bandHeight, height(), int(s.divisions));
    if (position == s.refPosition)
        return;
    // The press made the active trace the scale trace.
    if (CTrace* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr)
        t->SetRefPosition(position);
    GetTraceChangeNotifier().RefPositionDragged(position);
    InvalidateGraph();
}

ChannelGraph* CGraphView::OwnGraph() const
{
    if (!m_pChannel)
        return nullptr;
    for (int g = 0; g < m_pChannel->GetGraphCount(); ++g)
        if (ChannelGraph* graph = m_pChannel->GetGraph(g); graph && graph->widget == this)
            return graph;
    return nullptr;
}

void CGraphView::ActivateTrace(int trace)
{
    m_activeTrace = trace;
    // The channel keeps it so that a new layout does not take it back.
    if (ChannelGraph* own = OwnGraph())
        own->activeTrace = trace;
    if (auto* window = qobject_cast<CChannelWnd*>(parentWidget()))
        window->ActivateTrace(trace);
    else if (m_pChannel)
        m_pChannel->SetActiveTrace(trace);
}

void CGraphView::ActivateTraceAndScale(int trace)
{
    const CTrace* t = m_pChannel ? m_pChannel->GetTrace(trace) : nullptr;
    if (t && !IsChartFormat(t->GetFormatCode()))
        ShowScaleOf(trace);
    ActivateTrace(trace);
}

bool CGraphView::HitTestLegend(const QPoint& p)
{
    if (!m_pChannel)
        return false;
    for (int number : m_traceList)
    {
        CTrace* t = m_pChannel->GetTrace(number);
        // With the trace maximised only the active trace has an entry; the
        // others keep the rectangles of an older paint.
        if (!t || (m_pChannel->IsMaximizeTrace() && number != m_pChannel->GetActiveTrace()))
            continue;
        const ScreenRect r = t->GetTitleRect();
        if (p.x() < r.left || p.x() >= r.right || p.y() < r.top || p.y() >= r.bottom)
            continue;
        ActivateTraceAndScale(number);
        if (QWidget* window = parentWidget())
            window->update();
        InvalidateGraph();
        return true;
    }
    return false;
}

bool CGraphView::HitTestSearchRangeLines(const QPoint& p)
{
    const CTrace* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    if (!t)
        return false;
    int on = 0, lines = 0;
    t->GetSearchRangeState(on, lines);
    if (!on)
        return false;
    const CTraceMarker& m = t->Markers();
    if (NearRangeLine(p.x(), m.GetSearchLineStartX()))
        m_rangeLine = 0;
    else if (NearRangeLine(p.x(), m.GetSearchLineStopX()))
        m_rangeLine = 1;
    else
        return false;
    m_dragging = true;
    m_dragMode = 6;
    setCursor(Qt::SizeHorCursor);
    return true;
}

void CGraphView::UpdateRangeLineCursor(const QPoint& p)
{
    const CTrace* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    if (!t)
        return;
    int on = 0, lines = 0;
    t->GetSearchRangeState(on, lines);
    const CTraceMarker& m = t->Markers();
    if (on && (NearRangeLine(p.x(), m.GetSearchLineStartX()) || NearRangeLine(p.x(), m.GetSearchLineStopX())))
        setCursor(Qt::SizeHorCursor);
}

void CGraphView::DragSearchRangeLine(const QPoint& p)
{
    CTrace* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    if (!t)
        return;
    const bool logAxis = OnLogFrequencyAxis(*m_pChannel, *t);
    const double value = SearchRangeDragValue(p.x(), width(), m_pChannel->GetDisplayStartX(m_activeTrace),
                                              m_pChannel->GetDisplayStopX(m_activeTrace), logAxis);
    const CTraceMarker& m = t->Markers();
    const int slot = m.GetActiveMarker() - 1;
    const int code =
        SearchRangeDragCode(m_rangeLine, p.x(), m.GetSearchLineStartX(), m.GetSearchLineStopX(),
                            m.GetSearchStart(slot, *m_pChannel), m.GetSearchStop(slot, *m_pChannel));
    m_pChannel->SetSearchRangeLimit(m_activeTrace, code, value);
    GetTraceChangeNotifier().SearchRangeDragged(code);
    // Coupled traces may be drawn in the other graphs.
    m_pChannel->InvalidateGraphs();
}

bool CGraphView::HitTestMarkerReadouts(const QPoint& p)
{
    if (!m_pChannel)
        return false;
    // The readouts this graph draws: its traces', only the active one's
    // while "Active Only" is on or the trace is maximised.
    const bool onlyActive =
        (m_pChannel->IsAnnotActiveOnly() && m_traceList.size() > 1) || m_pChannel->IsMaximizeTrace();
    std::vector<int> shown;
    for (int number : m_traceList)
        if (!onlyActive || number == m_activeTrace)
            shown.push_back(number);
    // Rows lower on the screen first: a row's rectangle reaches into the row
    // below it, and the later traces' rows stand below the earlier ones'.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it)
        if (HitTestTraceReadouts(p, *it))
            return true;
    return false;
}

bool CGraphView::HitTestTraceReadouts(const QPoint& p, int traceNumber)
{
    CTrace* t = m_pChannel->GetTrace(traceNumber);
    if (!t)
        return false;
    CTraceMarker& m = t->Markers();
    auto inside = [&](int slot, int k)
    {
        const ScreenRect r = m.GetReadoutRect(slot, k);
        return p.x() >= r.left && p.x() < r.right && p.y() >= r.top && p.y() < r.bottom;
    };
    auto press = [&](int slot, int number)
    {
        bool any = false;
        for (int k = 0; k < 5; ++k)
            any = any || inside(slot, k);
        if (!any)
            return false;
        const bool stimulusText = inside(slot, 1);
        // A press on another trace's stimulus text makes that trace the
        // active one where the traces' rows stand apart.
        if (stimulusText && traceNumber != m_activeTrace && !m_pChannel->IsAnnotActiveOnly() &&
            m_pChannel->GetMarkerAnnotationAlign() != 0 && !m_pChannel->IsMaximizeTrace())
            ActivateTraceAndScale(traceNumber);
        if (traceNumber == m_activeTrace)
            SetActiveMarker(number);
        else
        {
            m.SetActiveMarker(number);
            GetTraceChangeNotifier().UpdateMarkersPage(m_channel, m_activeTrace);
        }
        if (number == CTraceMarker::kReferenceNumber)
        {
            CTraceChangeNotifier& notifier = GetTraceChangeNotifier();
            notifier.ShowMarkerSearchFor(CTraceMarker::kReferenceNumber);
            notifier.UpdateMarkersPage(m_channel, m_activeTrace);
        }
        if (!stimulusText)
        {
            m_annotSelected = true; // outside the stimulus text: select only
            InvalidateGraph();
            return true;
        }
        if (QWidget* window = parentWidget())
            window->update();
        InvalidateGraph();
        if (traceNumber != m_activeTrace)
            return true;
        const double ref = m.ReferenceMarker().stimulus;
        const double x = number == CTraceMarker::kReferenceNumber
                             ? ref
                             : m.GetMarkerStimulus(slot) - (t->IsReferenceMarkerOn() ? ref : 0);
        m_pChannel->SetActiveTrace(m_activeTrace);
        TakeMarkerEntry();
        m_pChannel->ShowMarkerEntry(x);
        return true;
    };
    if (t->IsReferenceMarkerOn() && press(CTraceMarker::kReferenceIndex, CTraceMarker::kReferenceNumber))
        return true;
    const int count = m.ListedCount();
    for (int i = count - 1; i >= 0; --i)
        if (press(i, i + 1))
            return true;
    return false;
}

bool CGraphView::HitTestTargetLines(const QPoint& p)
{
    CTrace* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    if (!t)
        return false;
    const CTraceMarker& m = t->Markers();
    auto take = [&](int number)
    {
        m_dragging = true;
        m_dragMode = 5;
        SetActiveMarker(number);
        CTraceChangeNotifier& notifier = GetTraceChangeNotifier();
        notifier.ShowMarkerSearchFor(number);
        notifier.UpdateMarkersPage(m_channel, m_activeTrace);
        setCursor(Qt::SizeVerCursor);
        return true;
    };
    const int count = m.ListedCount();
    for (int i = 0; i < count; ++i)
        if (t->IsTargetLineShown(i) && std::abs(p.y() - m.GetTargetLineY(i)) <= 2)
            return take(i + 1);
    if (t->IsReferenceMarkerOn() && t->IsTargetLineShown(CTraceMarker::kReferenceIndex) &&
        std::abs(p.y() - m.GetTargetLineY(CTraceMarker::kReferenceIndex)) <= 2)
        return take(CTraceMarker::kReferenceNumber);
    return false;
}

void CGraphView::UpdateTargetLineCursor(const QPoint& p)
{
    const CTrace* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    if (!t)
        return;
    const CTraceMarker& m = t->Markers();
    const int count = m.ListedCount();
    bool near = false;
    for (int i = 0; i < count && !near; ++i)
        near = t->IsTargetLineShown(i) && std::abs(p.y() - m.GetTargetLineY(i)) <= 2;
    near = near || (t->IsReferenceMarkerOn() && t->IsTargetLineShown(CTraceMarker::kReferenceIndex) &&
                    std::abs(p.y() - m.GetTargetLineY(CTraceMarker::kReferenceIndex)) <= 2);
    if (near)
        setCursor(Qt::SizeVerCursor);
}

void CGraphView::DragTargetLine(const QPoint& p)
{
    CTrace* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    if (!t)
        return;
    int y = p.y();
    const GridScale s = GetGridScale();
    const double value =
        DragTargetValue(y, m_bandHeight, height(), GetGraticuleTopValue(), int(s.divisions), s.scalePerDiv);
    const int marker = t->Markers().GetActiveMarker() - 1;
    if (marker < 0 || marker >= CTraceMarker::kSlots)
        return;
    t->Markers().SetTargetLineY(marker, y);
    t->Markers().SetTargetValueChecked(marker, value);
    GetTraceChangeNotifier().RefreshTargetSearchPage();
    InvalidateGraph();
}

void CGraphView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Press(event->position().toPoint());
    // The press was the graph's: the channel window does not take it again
    // with the channel's old active trace.
    event->accept();
}

void CGraphView::Press(const QPoint& p)
{
    // A press that ends early still leaves the keys with an open entry bar:
    // the trace activation may have moved the focus, and with it the bar's
    // selection, so that the next digit would be appended to the old text.
    if (HitTestLegend(p))
        return FocusOpenEntryBar();
    CTrace* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    if (t)
    {
        ActivateTrace(m_activeTrace);
        ShowScaleOf(m_activeTrace);
    }
    if (HitTestAxisStrips(p) || HitTestGateHandles(p))
        return FocusOpenEntryBar();
    HitTestSearchRangeLines(p);
    // All three run: a glyph standing on a target line takes the drag from
    // the line, and a readout row on one still opens its entry.
    if (t && (t->GetMarkerCount() > 0 || t->IsReferenceMarkerOn()))
    {
        HitTestTargetLines(p);
        HitTestMarkerSymbols(p);
        HitTestMarkerReadouts(p);
    }
    FollowPress();
}

void CGraphView::FollowPress()
{
    // Another channel's graph: the marker pages follow its active trace.
    if (m_channel != g_lastClickedChannel)
    {
        g_lastClickedChannel = m_channel;
        GetTraceChangeNotifier().ShowMarkerMenu();
        if (m_pChannel)
            m_pChannel->InvalidateGraphs();
    }
    CSoftKeyNav::Instance().RefreshActivePanel();
    FocusOpenEntryBar();
}

void CGraphView::FocusOpenEntryBar()
{
    // The bar selects its whole text as it takes the focus.
    if (CDlgInput* bar = SoftKeyHost().InputBar(); bar && bar->isVisible())
        bar->setFocus();
}

void CGraphView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        GetTraceChangeNotifier().ToggleMaximizeOnDoubleClick(m_channel);
    // No second press: the first one of the double click did its work.
    event->accept();
}

void CGraphView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->buttons() == Qt::NoButton && event->modifiers() == Qt::NoModifier)
    {
        // The readout under the pointer is underlined while it is there.
        const int before = m_hover;
        m_hover = 0;
        unsetCursor();
        UpdateReadoutHover(p);
        if (m_hover != before)
            InvalidateGraph();
    }
    if (event->buttons() != Qt::LeftButton)
    {
        UpdateTargetLineCursor(p);
        UpdateRangeLineCursor(p);
    }
    if (!m_dragging && InAxisStrip(p.x(), p.y(), width(), height(), m_bandHeight))
        setCursor(Qt::SizeVerCursor); // the reference-position strips
    if (m_dragging)
        switch (m_dragMode)
        {
        case 1:
            DragReferencePosition(p);
            break;
        case 4:
            DragMarker(p);
            break;
        case 5:
            DragTargetLine(p);
            break;
        case 6:
            DragSearchRangeLine(p);
            break;
        case 7:
            DragGateHandle(p);
            break;
        default:
            break;
        }
    QWidget::mouseMoveEvent(event);
}

void CGraphView::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    if (m_annotSelected)
    {
        m_annotSelected = false;
        InvalidateGraph();
    }
    QWidget::mouseReleaseEvent(event);
}
