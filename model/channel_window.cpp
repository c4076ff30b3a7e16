// What a channel asks of its window: graph layout and status line. The
// window is the plot's; without one the requests are only counted.
#include "model/channel.h"

void CChannel::LayoutGraphs()
{
    ++m_view.layoutGraphs;
    if (CChannelView* view = m_pView.load())
        view->LayoutGraphs();
}

void CChannel::UpdateStatusLine()
{
    ++m_view.statusLine;
    if (CChannelView* view = m_pView.load())
        view->UpdateStatusLine();
}

void CChannel::RepaintGraphsOnce()
{
    ++m_view.forcedRepaints;
    if (CChannelView* view = m_pView.load())
        view->RepaintGraphs();
}

void CChannel::InvalidateGraphs()
{
    if (CChannelView* view = m_pView.load())
        view->InvalidateGraphs();
}
