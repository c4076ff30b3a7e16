// The marker search range limits as a range-line drag sets them, and the
// coupling of single ranges across the traces of a channel.
#include "model/graphdlgcontainer.h"
#include "model/traceinfo.h"

void CGraphDlgContainer::SetSearchRangeLimit(int trace, int code, double value)
{
    CTraceInfo* t = GetTrace(trace);
    if (!t || code < 100 || code > 102)
        return;
    CTraceMarker& m = t->Markers();
    const int slot = m.GetActiveMarker() - 1;
    const int which = code == 100 ? 1 : code == 101 ? 2 : 3;
    if (which & 1)
        m.SetSearchStart(slot, value, *this);
    if (which & 2)
        m.SetSearchStop(slot, value, *this);
    if (!m.GetMultipleRangesOn())
        ApplySearchLimitToCoupledTraces(which, value);
}

void CGraphDlgContainer::ApplySearchLimitToCoupledTraces(int which, double value)
{
    if (!m_bSearchRangeCouple)
        return;
    for (auto& [index, trace] : m_traces)
    {
        CTraceMarker& m = trace->Markers();
        m.SetSingleSearchRange(which & 1 ? value : m.GetSingleSearchStart(),
                               which & 2 ? value : m.GetSingleSearchStop());
    }
}
