// What a channel asks of its window: graph layout and status line. The
// window is the plot's; without one the requests are only counted.
#include "model/graphdlgcontainer.h"

void CGraphDlgContainer::LayoutGraphs()
{
    ++m_view.layoutGraphs;
}

void CGraphDlgContainer::UpdateStatusLine()
{
    ++m_view.statusLine;
}
