// Pointer handling of a graph: a press on a marker glyph or its stimulus
// indicator selects that marker and drags it along the stimulus axis.
#include <QMouseEvent>

#include "model/graphdlgcontainer.h"
#include "plot/graphdlg.h"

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
    if (marker < 0 || marker >= CTraceMarker::kSlots || t->Markers().GetTracking(marker))
        return;
    const bool chart = m_paintedDisplayType == 1 || m_paintedDisplayType == 2;
    const bool logAxis = m_pChannel->GetSweepType() == 2 && !t->IsTimeDomainOn();
    const double stimulus =
        MarkerDragStimulus(p.x(), width(), chart, logAxis, m_pChannel->GetDisplayStartX(m_activeTrace),
                           m_pChannel->GetDisplayStopX(m_activeTrace));
    m_pChannel->SetMarkerStimulus(m_activeTrace, marker, stimulus);
    InvalidateGraph();
}

void CGraphDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        HitTestMarkerSymbols(event->position().toPoint());
    QWidget::mousePressEvent(event);
}

void CGraphDlg::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (m_dragging && m_dragMode == 4)
        DragMarker(p);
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
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}
