#include "plot/graphview.h"

#include <QMetaObject>
#include <QResizeEvent>
#include <QThread>

#include "core/uihandover.h"
#include "model/channel.h"
#include "model/trace.h"
#include "ui/fontfaces.h"

CGraphView::CGraphView(int channel, int activeTrace, QWidget* parent)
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

CGraphView::~CGraphView() = default;

void CGraphView::InvalidateGraph()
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

void CGraphView::RepaintNow()
{
    m_repaintPending.store(false);
    update();
}

CGraphView* CGraphView::SetActiveTrace(int trace)
{
    m_activeTrace = trace;
    return this;
}

CGraphView::GridScale CGraphView::GetGridScale() const
{
    if (const PlotTrace* t = m_graticuleTrace)
        return GridScale{t->divisions, t->refValue, t->scalePerDiv, t->refPosition};
    if (const CTrace* t = m_pChannel && m_scaleTrace >= 0 ? m_pChannel->GetTrace(m_scaleTrace) : nullptr)
        return GridScale{unsigned(t->GetDivisions()), t->GetRefValue(), t->GetScalePerDiv(), t->GetRefPosition()};
    return m_restoredScale;
}

PlotRect CGraphView::GetPlotRect() const
{
    const QRect c = m_client.isValid() ? m_client : rect();
    return PlotRect{80, m_bandHeight, c.left() + c.width() - 10, c.top() + c.height() - 25};
}

void CGraphView::GetPlotRect(int& left, int& top, int& right, int& bottom) const
{
    const PlotRect r = GetPlotRect();
    left = r.left;
    top = r.top;
    right = r.right;
    bottom = r.bottom;
}

int CGraphView::BandHeightFor(int traceCount, int maximizeTrace)
{
    if (maximizeTrace)
        return 30;
    return ((traceCount - 1) / 2) * 24 + 30;
}

void CGraphView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}
