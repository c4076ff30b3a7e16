// Small channel accessors and the marker moves that follow a change of a
// trace's x axis between frequency and time.
#include <algorithm>
#include <mutex>

#include "core/globals.h"
#include "model/channel.h"

// The accessors from here to SetMeasDelay pass straight through to m_pSweepParam and keep no copy
// in the channel. They don't test the pointer, so it must be set before they are called.
int CChannel::GetPoints() const
{
    return m_pSweepParam->GetPoints();
}
int CChannel::GetAveragingFactor() const
{
    return m_pSweepParam->GetAveragingFactor();
}
double CChannel::GetIfBandwidth() const
{
    return m_pSweepParam->GetIfBandwidth();
}
void CChannel::SetIfBandwidth(double hz)
{
    m_pSweepParam->SetIfBandwidth(hz);
}
double CChannel::GetMeasDelay() const
{
    return m_pSweepParam->GetMeasDelay();
}
void CChannel::SetMeasDelay(double s)
{
    m_pSweepParam->SetMeasDelay(s);
}

void CChannel::SetTriggerModeFlags(int continuous, int single, int hold)
{
    m_bTrigContinuous = continuous;
    m_bTrigSingle = single;
    m_bTrigHold = hold;
}

// The comparisons give 0 or 1, so a matching mode sets one flag and clears the other two. A value
// equal to none of the three would clear them all.
void CChannel::SetTriggerModeFlags(RunMode mode)
{
    SetTriggerModeFlags(mode == RunMode::Continuous, mode == RunMode::Single, mode == RunMode::Hold);
}

void CChannel::SetRunMode(RunMode mode)
{
    if (!m_pSweepParam)
        return;
    // Marked first: a sweep that sees the new mode also sees that it came
    // after the sweep began.
    m_pSweepParam->SetRunModeChanged(1);
    // Single leaves one sweep owed and Hold cancels it; Continuous keeps the flag as it was.
    if (mode == RunMode::Single)
        m_bSweepOwed = true;
    else if (mode == RunMode::Hold)
        m_bSweepOwed = false;
    m_pSweepParam->SetRunMode(mode);
}

void CChannel::SetRunMode(int mode)
{
    SetRunMode(ToRunMode(mode));
}

// A sweep type other than the four tested here leaves start and stop untouched, so the caller must
// initialise both.
void CChannel::GetSweepRange(double& start, double& stop) const
{
    const SweepType type = m_pSweepParam->SweepTypeSetting();
    if (type == SweepType::LinearFrequency || type == SweepType::LogFrequency || type == SweepType::Segment)
    {
        start = GetStartStimulus();
        stop = GetStopStimulus();
    }
    else if (type == SweepType::PowerSweep)
    {
        start = m_dPowerSweepStart;
        stop = m_dPowerSweepStop;
    }
}

double CChannel::MapFrequencyTime(int trace, double x, int direction) const
{
    const CTrace* t = GetTrace(trace);
    if (!t)
        return x;
    double tdStart = 0, tdStop = 0, tdCenter = 0, tdSpan = 0;
    t->GetTimeDomainRange(tdStart, tdStop, tdCenter, tdSpan);
    const double start = GetStartStimulus();
    const double span = GetSpanStimulus();
    // Maps by proportion: with start 1e9, span 2e9, tdStart 0 and tdSpan 1e-8, x = 2e9 gives 1e-8
    // * (1e9 / 2) / 1e9 = 5e-9, the middle of both axes. A zero source span would divide by zero,
    // so it yields the start of the target axis.
    if (direction == 1)
        return span == 0 ? tdStart : tdSpan * ((x - start) / (span / 1e9)) / 1e9 + tdStart;
    if (direction == 0)
        return tdSpan == 0 ? start : span * ((x - tdStart) / (tdSpan / 1e9)) / 1e9 + start;
    return x;
}

// Call this once, after the trace has been switched: the direction comes from the trace's new
// state, while the markers still hold positions on the old axis. A second call would convert
// positions already converted. A negative trace means the active one.
void CChannel::RemapMarkersForTimeDomain(int trace)
{
    if (trace < 0)
        trace = m_nActiveTrace;
    CTrace* t = GetTrace(trace);
    if (!t)
        return;
    const bool toTime = t->IsTimeDomainOn() != 0;
    const double lo = toTime ? t->GetTimeDomainStart() : GetStartStimulus();
    const double hi = toTime ? t->GetTimeDomainStop() : GetStopStimulus();
    const int direction = toTime ? 1 : 0;
    // A discrete marker lands on a point of the new axis too.
    auto remap = [&](int slot, double x)
    {
        // std::clamp needs its lower bound first, hence the min and max for an axis that runs
        // backwards. Snapping comes after the clamp, so the search starts from a position on the
        // axis.
        x = std::clamp(MapFrequencyTime(trace, x, direction), std::min(lo, hi), std::max(lo, hi));
        return IsMarkerDiscreteOn(trace, slot) ? MeasuredPointNear(trace, x, PointSnap::Nearest) : x;
    };
    CTraceMarker& m = t->Markers();
    // The graphs and the links read the positions under the trace-data lock.
    std::lock_guard lock(TraceDataCritSect);
    if (t->IsReferenceMarkerOn())
        m.ReferenceMarker().stimulus = remap(CTraceMarker::kReferenceIndex, m.ReferenceMarker().stimulus);
    // The marker count is held to the slots that exist, so the loop can't index past them.
    const int count = std::min<int>(t->GetMarkerCount(), int(m.Markers().size()));
    for (int i = 0; i < count; ++i)
        m.SetMarkerStimulus(i, remap(i, m.GetMarkerStimulus(i)));
    // The old search range was in the units of the old axis, so it is widened to the whole new
    // one.
    if (count >= 1 && count <= 15)
        m.SetSingleSearchRange(lo, hi); // the active marker's search range (single range)
}

// A missing trace, or one still showing frequency, keeps its markers where they are.
void CChannel::FitMarkersToTimeRange(int trace)
{
    CTrace* t = GetTrace(trace);
    if (!t || !t->IsTimeDomainOn())
        return;
    ClampToSpan(*t, t->GetTimeDomainStart(), t->GetTimeDomainStop());
}

void CChannel::SetSegmentOptionCopy(int i, int value)
{
    // The four copies are separate members, so a table of their addresses lets the index choose
    // one. An index outside 0 to 3 is ignored here and reads as 0 in GetSegmentOptionCopy.
    int* copies[] = {&m_nSegOpt0, &m_nSegOpt1, &m_nSegOpt2, &m_nSegOpt3};
    if (i >= 0 && i < 4)
        *copies[i] = value;
}

int CChannel::GetSegmentOptionCopy(int i) const
{
    switch (i)
    {
    case 0:
        return m_nSegOpt0;
    case 1:
        return m_nSegOpt1;
    case 2:
        return m_nSegOpt2;
    case 3:
        return m_nSegOpt3;
    default:
        return 0;
    }
}

void CChannel::SetPortStimulus(double start1, double stop1, double start2, double stop2)
{
    m_dPort1Start = start1;
    m_dPort1Stop = stop1;
    m_dPort2Start = start2;
    m_dPort2Stop = stop2;
}

void CChannel::GetPortStimulus(double& start1, double& stop1, double& start2, double& stop2) const
{
    start1 = m_dPort1Start;
    stop1 = m_dPort1Stop;
    start2 = m_dPort2Start;
    stop2 = m_dPort2Stop;
}
