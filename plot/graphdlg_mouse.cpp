// Pointer handling of a graph: a press on a marker glyph or its stimulus
// indicator selects that marker and drags it along the stimulus axis.
#include <QMouseEvent>
#include <cstdlib>

#include "model/graphdlgcontainer.h"
#include "plot/graphdlg.h"
#include "plot/graphdrag.h"

// Markers are tried from the highest number down and the reference last, so where glyphs overlap
// the higher-numbered marker is taken. A hit makes it the active marker, which is how DragMarker
// later knows what to move.
bool CGraphDlg::HitTestMarkerSymbols(const QPoint& p)
{
    CTraceInfo* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    if (!t || (t->GetMarkerCount() == 0 && !t->IsReferenceMarkerOn()))
        return false;
    auto take = [&](int number)
    {
        m_dragging = true;
        m_dragMode = 4;
        SetActiveMarker(number);
        setCursor(Qt::SizeHorCursor);
        return true;
    };
    // Marker numbers start at 1 and slots at 0, so slot 0 is marker 1 and slot 15 the reference,
    // marker 16. The cap leaves out the last slot, so the loop can't run past the rectangles of
    // the ordinary markers.
    const int count = std::min<int>(int(t->Markers().Markers().size()), CTraceMarker::kSlots - 1);
    for (int i = count - 1; i >= 0; --i)
        if (HitsMarker(m_markerRects[size_t(i)], p.x(), p.y()))
            return take(i + 1);
    if (t->IsReferenceMarkerOn() && HitsMarker(m_markerRects[15], p.x(), p.y()))
        return take(16);
    return false;
}

void CGraphDlg::DragMarker(const QPoint& p)
{
    CTraceInfo* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    if (!t)
        return;
    const int marker = t->Markers().GetActiveMarker() - 1;
    // No active marker gives -1 here. A marker that is tracking isn't moved by the pointer.
    if (marker < 0 || marker >= CTraceMarker::kSlots || t->Markers().GetTracking(marker))
        return;
    const bool chart = m_paintedDisplayType == 1 || m_paintedDisplayType == 2;
    // A time-domain trace is drawn over time, so the sweep's type 2 doesn't make its axis
    // logarithmic.
    const bool logAxis = m_pChannel->GetSweepType() == 2 && !t->IsTimeDomainOn();
    const double stimulus =
        MarkerDragStimulus(p.x(), width(), chart, logAxis, m_pChannel->GetDisplayStartX(m_activeTrace),
                           m_pChannel->GetDisplayStopX(m_activeTrace));
    m_pChannel->SetMarkerStimulus(m_activeTrace, marker, stimulus);
    InvalidateGraph();
}

bool CGraphDlg::HitTestAxisStrips(const QPoint& p)
{
    if (!InAxisStrip(p.x(), p.y(), width(), height(), m_bandHeight))
        return false;
    m_dragging = true;
    m_dragMode = 1;
    return true;
}

void CGraphDlg::DragReferencePosition(const QPoint& p)
{
    const int position = ::DragReferencePosition(p.y(), m_bandHeight, height(), int(m_divisions));
    // Many pointer moves end on the same division; only a real change is stored and repainted.
    if (position == m_refPosition)
        return;
    m_refPosition = position;
    // The trace gets the position too; otherwise the next LoadScaleFromTrace would bring back the
    // old one.
    if (CTraceInfo* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr)
        t->SetRefPosition(position);
    InvalidateGraph();
}

// Each marker has five readout rectangles, of which index 1 is the stimulus text. A press there
// opens the entry for the value, a press on the others only highlights the readout until the
// button is released. The reference marker is tried first.
bool CGraphDlg::HitTestMarkerReadouts(const QPoint& p)
{
    CTraceInfo* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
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
        SetActiveMarker(number);
        if (!inside(slot, 1))
        {
            m_annotSelected = true; // outside the stimulus text: select only
            InvalidateGraph();
            return true;
        }
        const double ref = m.ReferenceMarker().stimulus;
        // While the reference is on, an ordinary marker's entry starts from its distance to it: a
        // marker at 1500 with the reference at 1000 gives 500. The reference itself gives its own
        // stimulus.
        const double x =
            number == 16 ? ref : m.GetMarkerStimulus(slot) - (t->IsReferenceMarkerOn() ? ref : 0);
        m_pChannel->SetActiveTrace(m_activeTrace);
        m_pChannel->ShowMarkerEntry(x);
        return true;
    };
    if (t->IsReferenceMarkerOn() && press(CTraceMarker::kReferenceIndex, 16))
        return true;
    const int count = std::min<int>(int(m.Markers().size()), CTraceMarker::kSlots - 1);
    for (int i = count - 1; i >= 0; --i)
        if (press(i, i + 1))
            return true;
    return false;
}

bool CGraphDlg::HitTestTargetLines(const QPoint& p)
{
    CTraceInfo* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    if (!t)
        return false;
    const CTraceMarker& m = t->Markers();
    auto take = [&](int number)
    {
        m_dragging = true;
        m_dragMode = 5;
        SetActiveMarker(number);
        setCursor(Qt::SizeVerCursor);
        return true;
    };
    const int count = std::min<int>(int(m.Markers().size()), CTraceMarker::kSlots - 1);
    // A line can be grabbed up to two pixels above or below, a strip five pixels high. Where
    // strips overlap, the lowest marker number wins.
    for (int i = 0; i < count; ++i)
        if (t->IsTargetLineShown(i) && std::abs(p.y() - m.GetTargetLineY(i)) <= 2)
            return take(i + 1);
    if (t->IsReferenceMarkerOn() && t->IsTargetLineShown(CTraceMarker::kReferenceIndex) &&
        std::abs(p.y() - m.GetTargetLineY(CTraceMarker::kReferenceIndex)) <= 2)
        return take(16);
    return false;
}

void CGraphDlg::DragTargetLine(const QPoint& p)
{
    CTraceInfo* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
    if (!t)
        return;
    int y = p.y();
    const double value =
        DragTargetValue(y, m_bandHeight, height(), GetGraticuleTopValue(), int(m_divisions), m_scalePerDiv);
    // The marker is the one HitTestTargetLines made active at the press.
    const int marker = t->Markers().GetActiveMarker() - 1;
    if (marker < 0 || marker >= CTraceMarker::kSlots)
        return;
    t->Markers().SetTargetLineY(marker, y);
    t->Markers().SetTargetValueChecked(marker, value);
    InvalidateGraph();
}

// The first test that takes the press wins: axis strips, target lines, marker glyphs, then
// readouts. A target line crossing a glyph is therefore dragged vertically instead of moving the
// marker.
void CGraphDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        const QPoint p = event->position().toPoint();
        if (!HitTestAxisStrips(p))
        {
            CTraceInfo* t = m_pChannel ? m_pChannel->GetTrace(m_activeTrace) : nullptr;
            if (t && (t->GetMarkerCount() > 0 || t->IsReferenceMarkerOn()))
                if (!HitTestTargetLines(p) && !HitTestMarkerSymbols(p))
                    HitTestMarkerReadouts(p);
        }
    }
    QWidget::mousePressEvent(event);
}

void CGraphDlg::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    // The press chose the mode: 4 moves a marker, 1 the reference position, 5 a target line.
    // m_dragging has to be checked as well, because the release clears only that and leaves the
    // old mode behind.
    if (m_dragging && m_dragMode == 4)
        DragMarker(p);
    else if (m_dragging && m_dragMode == 1)
        DragReferencePosition(p);
    else if (m_dragging && m_dragMode == 5)
        DragTargetLine(p);
    else if (event->buttons() == Qt::NoButton && m_pChannel)
    {
        bool over = false;
        for (const MarkerHitRects& r : m_markerRects)
            over = over || HitsMarker(r, p.x(), p.y());
        if (over)
            setCursor(Qt::SizeHorCursor);
        else
            unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void CGraphDlg::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing any button ends the drag, not just the left one.
    m_dragging = false;
    if (m_annotSelected)
    {
        m_annotSelected = false;
        InvalidateGraph();
    }
    QWidget::mouseReleaseEvent(event);
}
