// The marker search range limits as a range-line drag sets them, and the
// coupling of single ranges across the traces of a channel, and the
// page and remote setters of the range settings.
#include <algorithm>
#include <cmath>

#include "model/channel.h"
#include "model/timeaxis.h"
#include "model/trace.h"

// Writes search limits and range switches into the marker object of the named trace and, while
// m_bSearchRangeCouple is on, into those of the channel's other traces too. Single limits reach
// the others through ApplySearchLimitToCoupledTraces, which tests the switch itself; the remaining
// trace setters loop over m_traces on their own. SetStoredRangeLimitClamped stands apart: it edits
// the channel's own m_searchRanges and needs no trace.
void CChannel::SetSearchRangeLimit(int trace, int code, double value)
{
    CTrace* t = GetTrace(trace);
    if (!t || code < 100 || code > 102)
        return;
    CTraceMarker& m = t->Markers();
    const int slot = m.GetActiveMarker() - 1;
    // A bit mask: 1 is the start, 2 the stop. Code 102 gives 3, so both limits take the same
    // value.
    const int which = code == 100 ? 1 : code == 101 ? 2 : 3;
    if (which & 1)
        m.SetSearchStart(slot, value, *this);
    if (which & 2)
        m.SetSearchStop(slot, value, *this);
    if (!m.GetMultipleRangesOn())
        ApplySearchLimitToCoupledTraces(which, value);
}

void CChannel::ApplySearchLimitToCoupledTraces(int which, double value)
{
    if (!m_bSearchRangeCouple)
        return;
    for (auto& [index, trace] : m_traces)
    {
        CTraceMarker& m = trace->Markers();
        // The limit not named by the mask is written back from the same trace, so each trace keeps
        // its own.
        m.SetSingleSearchRange(which & 1 ? value : m.GetSingleSearchStart(),
                               which & 2 ? value : m.GetSingleSearchStop());
    }
}

void CChannel::SetSearchRangeFlags(int trace, int on, int lines)
{
    CTrace* t = GetTrace(trace);
    if (!t)
        return;
    t->SetSearchRangeFlags(on, lines);
    if (m_bSearchRangeCouple)
        for (auto& [index, other] : m_traces)
            other->SetSearchRangeFlags(on, lines);
}

void CChannel::SetSearchRangeCouple(int trace, int on)
{
    // Stored before the trace is looked up, so the switch changes even when there is no trace to
    // copy from.
    m_bSearchRangeCouple = on ? 1 : 0;
    const CTrace* t = GetTrace(trace);
    if (!on || !t)
        return;
    const CTraceMarker& from = t->Markers();
    int rangeOn = 0, lines = 0;
    t->GetSearchRangeState(rangeOn, lines);
    for (auto& [index, other] : m_traces)
    {
        if (other.get() == t)
            continue;
        CTraceMarker& to = other->Markers();
        other->SetSearchRangeFlags(rangeOn, lines);
        to.SetSingleSearchRange(from.GetSingleSearchStart(), from.GetSingleSearchStop());
        to.SetMultipleRangesOn(from.GetMultipleRangesOn());
        if (t->IsReferenceMarkerOn() && other->IsReferenceMarkerOn())
            to.SetMarkerState(CTraceMarker::kReferenceIndex, from.GetMarkerState(CTraceMarker::kReferenceIndex));
        // Only markers both traces have are copied: with 4 and 2 markers, slots 0 and 1.
        const int n = std::min(t->GetMarkerCount(), other->GetMarkerCount());
        for (int i = 0; i < n; ++i)
            to.SetMarkerState(i, from.GetMarkerState(i));
    }
}

void CChannel::SetMultipleRanges(int trace, int on)
{
    CTrace* t = GetTrace(trace);
    if (!t)
        return;
    t->Markers().SetMultipleRangesOn(on ? 1 : 0);
    if (m_bSearchRangeCouple)
        for (auto& [index, other] : m_traces)
            other->Markers().SetMultipleRangesOn(on ? 1 : 0);
}

void CChannel::SetMarkerTargetRange(int trace, int slot, int range)
{
    CTrace* t = GetTrace(trace);
    if (!t || range < 0 || range >= kSearchRanges)
        return;
    // SetMarkerState writes only markers a trace has.
    t->Markers().SetMarkerState(slot, range);
    // The reference slot is passed on only to traces whose reference marker is on.
    if (m_bSearchRangeCouple)
        for (auto& [index, other] : m_traces)
            if (slot != CTraceMarker::kReferenceIndex || other->IsReferenceMarkerOn())
                other->Markers().SetMarkerState(slot, range);
}

void CChannel::SetSearchLimitClamped(int trace, bool start, double value)
{
    CTrace* t = GetTrace(trace);
    if (!t || !std::isfinite(value))
        return;
    double lo = 0, hi = 0;
    SearchXRange(*this, *t, lo, hi);
    // std::clamp needs its lower bound first, and lo may exceed hi. A NaN would pass through it,
    // hence the finite test above.
    const double v = std::clamp(value, std::min(lo, hi), std::max(lo, hi));
    CTraceMarker& m = t->Markers();
    double a = m.GetSingleSearchStart(), b = m.GetSingleSearchStop();
    if (start)
    {
        a = v;
        // A start dragged past the stop takes the stop along: 2 to 5 with the start moved to 7
        // becomes 7 to 7.
        b = v > b ? v : b;
    }
    else
    {
        b = v;
        a = v < a ? v : a;
    }
    m.SetSingleSearchRange(a, b);
    // Two calls, as one call carries a single value for whichever limits its mask names.
    ApplySearchLimitToCoupledTraces(1, a);
    ApplySearchLimitToCoupledTraces(2, b);
}

void CChannel::SetStoredRangeLimitClamped(int k, bool start, double value)
{
    if (k < 0 || k >= kSearchRanges || !std::isfinite(value))
        return;
    double lo = 0, hi = 0;
    GetSweepRange(lo, hi);
    const double v = std::clamp(value, std::min(lo, hi), std::max(lo, hi));
    SearchRange& r = m_searchRanges[size_t(k)];
    // Here the moved limit halts at the other instead of pushing it: 2 to 5 with the start moved
    // to 7 becomes 5 to 5.
    if (start)
        r.start = std::min(v, r.stop.load());
    else
        r.stop = std::max(v, r.start.load());
}
