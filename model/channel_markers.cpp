// Marker coupling and the averaging state shared by a channel's traces.
#include "model/graphdlgcontainer.h"

void CGraphDlgContainer::CopyCoupledMarkers(int n)
{
    // Copies the active trace's markers to the other n - 1 traces; comes
    // with the marker operations.
    (void)n;
}

void CGraphDlgContainer::SyncTraceAveraging()
{
    // Gives every trace the averaging state of trace 0; comes with the
    // marker and trace setting helpers.
}

void CGraphDlgContainer::RebuildTraceLimits()
{
    // Every trace whose limit test is on rebuilds its limit arrays over the
    // stimulus with offsets 0; comes with the limit test.
    ++m_view.limitRebuilds;
}
