/*
 * Keeps the view state of one graph (active trace, divisions, scale and reference) and works out
 * its plot rectangle and the height of the band above it. The setters only store a value and
 * return the graph for chaining, so a change shows at the next repaint. InvalidateGraph may be
 * called from any thread: other threads queue RepaintNow, with m_repaintPending holding them to
 * one request at a time.
 */
#include "plot/graphdlg.h"

#include <QMetaObject>
#include <QResizeEvent>
#include <QThread>

#include "core/uihandover.h"
#include "model/traceinfo.h"
#include "ui/fontfaces.h"

CGraphDlg::CGraphDlg(int channel, int activeTrace, QWidget* parent)
    : QWidget(parent), m_points(kMaxTracePoints), m_scratch(kMaxTracePoints), m_channel(channel),
      m_activeTrace(activeTrace)
{
    // The paint covers the whole client area; nothing is erased before it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFont(FontForFace("Kelta Lucida", 14, 400));
    // Hover cursors and the readout underline follow the pointer without a
    // button held.
    setMouseTracking(true);
}

CGraphDlg::~CGraphDlg() = default;

void CGraphDlg::InvalidateGraph()
{
    if (QThread::currentThread() == thread())
    {
        update();
        return;
    }
    // One queued request at a time; later ones are merged into it. The call
    // is dropped when the graph goes away first.
    if (m_repaintPending.exchange(true))
        return;
    PostToThreadOf(this, [this] { RepaintNow(); });
}

void CGraphDlg::RepaintNow()
{
    // Cleared before update(), so a request arriving from now on is queued again instead of being
    // lost.
    m_repaintPending.store(false);
    update();
}

CGraphDlg* CGraphDlg::SetActiveTrace(int trace)
{
    m_activeTrace = trace;
    return this;
}

CGraphDlg* CGraphDlg::SetScalePerDivision(double scale)
{
    m_scalePerDiv = scale;
    return this;
}

CGraphDlg* CGraphDlg::SetDivisions(int divisions)
{
    m_divisions = unsigned(divisions);
    return this;
}

CGraphDlg* CGraphDlg::SetReferencePosition(int position)
{
    m_refPosition = position;
    return this;
}

CGraphDlg* CGraphDlg::SetReferenceValue(double value)
{
    m_refValue = value;
    return this;
}

void CGraphDlg::LoadScaleFromTrace(const PlotTrace& trace)
{
    m_divisions = trace.divisions;
    m_refPosition = trace.refPosition;
    m_scalePerDiv = trace.scalePerDiv;
    m_refValue = trace.refValue;
}

void CGraphDlg::LoadScaleFromTrace(const CTraceInfo& trace)
{
    m_divisions = unsigned(trace.GetDivisions());
    m_refPosition = trace.GetRefPosition();
    m_scalePerDiv = trace.GetScalePerDiv();
    m_refValue = trace.GetRefValue();
}

PlotRect CGraphDlg::GetPlotRect() const
{
    // A valid m_client replaces the widget's own size. For 800 by 600 at the origin and a band of
    // 30, the plot runs from (80, 30) to (790, 575).
    const QRect c = m_client.isValid() ? m_client : rect();
    return PlotRect{80, m_bandHeight, c.left() + c.width() - 10, c.top() + c.height() - 25};
}

void CGraphDlg::GetPlotRect(int& left, int& top, int& right, int& bottom) const
{
    const PlotRect r = GetPlotRect();
    left = r.left;
    top = r.top;
    right = r.right;
    bottom = r.bottom;
}

int CGraphDlg::BandHeightFor(int traceCount, int maximizeTrace)
{
    if (maximizeTrace)
        return 30;
    // Traces share the band in pairs, each further pair adding 24 pixels: 1 or 2 traces give 30, 3
    // or 4 give 54, 5 give 78.
    return ((traceCount - 1) / 2) * 24 + 30;
}

void CGraphDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}
