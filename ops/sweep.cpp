/*
 * Changes a channel's point count, sweep type and fixed frequency, and brings its traces in line
 * with the result. The setters for points and type first turn down a request the channel cannot
 * use, then let the channel make the change, and only after that touch the traces. For a type
 * change, FollowSweepType ends the trace functions that do not go with the new axis, moves the
 * search ranges between frequency and power, and clears math and memory before the axes are
 * recalculated.
 */
#include "ops/sweep.h"

#include <algorithm>

#include "core/globals.h"
#include "core/settings.h"
#include "core/threadutils.h"
#include "model/channel.h"

namespace ops
{
namespace
{
constexpr int kMinPoints = 2;
constexpr int kLinear = CodeOf(SweepType::LinearFrequency);
constexpr int kSegment = CodeOf(SweepType::Segment);
constexpr int kPower = CodeOf(SweepType::PowerSweep);
constexpr int kMathOff = 4;
constexpr unsigned kCalibratedType = 5;
constexpr unsigned kOutsideCalibration = 4;

bool AnySegmentOn(const CChannel& c)
{
    for (const SweepSegment& s : c.GetSegmentTable().segments)
        if (s.nState)
            return true;
    return false;
}

void ClearMathAndMemory(CTrace& t)
{
    t.SetDisplay(TraceDisplay::Data);
    t.SetMathOperation(kMathOff);
    t.SetMemoryStored(0);
    t.SetDisplay(TraceDisplay::Data);
}

// Every trace's search range and the channel's stored ranges through map.
template <class Map> void MapSearchRanges(CChannel& c, Map map)
{
    for (int i = 0; i < c.GetTraceCount(); ++i)
        if (CTrace* t = c.GetTrace(i))
        {
            CTraceMarker& m = t->Markers();
            m.SetSingleSearchRange(map(m.GetSingleSearchStart()), map(m.GetSingleSearchStop()));
        }
    for (int i = 0; i < CChannel::kSearchRanges; ++i)
    {
        const SearchRange r = c.GetSearchRange(i);
        c.SetSearchRange(i, {map(r.start), map(r.stop)});
    }
}

// The traces after the channel went from sweep type `from` to `type`.
void FollowSweepType(CChannel& c, int from, int type)
{
    if (type != kLinear)
        for (int i = 0; i < c.GetTraceCount(); ++i)
        {
            CTrace* t = c.GetTrace(i);
            if (!t)
                continue;
            if (t->IsTimeDomainOn())
            {
                // The markers stood on the time axis: bring them back onto the sweep.
                t->SetTimeDomainOn(false);
                c.RemapMarkersForTimeDomain(i);
            }
            // The gate works on points evenly spaced in frequency, as the
            // transform does; its switch takes no change outside a linear sweep.
            t->SetGatingOn(false);
        }
    // Both ranges feed the linear maps between the axes. With 1 to 3 GHz and -10 to 0 dBm, 2 GHz
    // becomes -5 dBm, and -5 dBm becomes 2 GHz on the way back. A range of zero width would mean a
    // division by zero, so the maps then return a fixed end: the power start going over, the stop
    // frequency coming back.
    const double fs = c.GetStartStimulus(), fe = c.GetStopStimulus();
    const double ps = c.GetPowerSweepStart(), pe = c.GetPowerSweepStop();
    if (type == kPower)
    {
        // Held over the tests and the search ranges together, and released before math and memory
        // are cleared.
        ThreadUtils::CSyncMutex lock(g_hMutex);
        for (int i = 0; i < c.GetTraceCount(); ++i)
            if (CTrace* t = c.GetTrace(i))
            {
                if (t->IsLimitTestOn())
                {
                    t->SetLimitTestOn(0);
                    t->SetLimitLineOn(0);
                }
                if (t->IsRippleTestOn())
                    t->SetRippleTestOn(0);
            }
        // Ranges already on the power axis stay where they are.
        if (from != kPower)
            MapSearchRanges(c, [&](double f)
                            { return fe == fs ? ps : ps + (pe - ps) * (f - fs) / (fe - fs); });
    }
    else if (from == kPower)
    {
        // Back on a frequency axis, as the markers are.
        ThreadUtils::CSyncMutex lock(g_hMutex);
        MapSearchRanges(c, [&](double p) { return pe == ps ? fe : fs + (fe - fs) * (p - ps) / (pe - ps); });
    }
    for (int i = 0; i < c.GetTraceCount(); ++i)
        if (CTrace* t = c.GetTrace(i))
            ClearMathAndMemory(*t);
    c.RecalcTraceAxes();
}
} // namespace

int MaxSweepPoints()
{
    // The upper bound is the size of the point arrays, which holds whatever g_MaxPoints says.
    return std::clamp(g_MaxPoints, kMinPoints, CChannel::kPoints);
}

SweepStatus SetSweepPoints(CChannel& c, int points)
{
    // Capping comes before the comparison: with a maximum of 1000 and 1000 points set, a request
    // for 5000 is Unchanged and the traces keep their memory. Small counts are not raised here;
    // the channel accepts or refuses them.
    points = std::min(points, MaxSweepPoints());
    if (points == c.GetPoints())
        return SweepStatus::Unchanged;
    if (!c.SetSweepPoints(points, true))
        return SweepStatus::Refused;
    c.UpdateStatusLine();
    for (int i = 0; i < c.GetTraceCount(); ++i)
        if (CTrace* t = c.GetTrace(i))
        {
            if (t->IsTimeDomainOn())
                t->RebuildTimeDomainAxis(points);
            if (t->GetMathOperation() != kMathOff)
            {
                t->SetDisplay(TraceDisplay::Data);
                t->SetMathOperation(kMathOff);
            }
            t->SetMemoryStored(0);
            t->SetDisplay(TraceDisplay::Data);
        }
    c.RecalcTraceAxes();
    return SweepStatus::Changed;
}

SweepStatus SetSweepType(CChannel& c, int type)
{
    if (type == kSegment && !AnySegmentOn(c))
        return SweepStatus::Refused;
    // Read before the change, because FollowSweepType needs the old type to tell whether the
    // search ranges switch axis.
    const int from = c.GetSweepType();
    if (type < kLinear || type > kPower || !c.SetSweepType(type))
        return SweepStatus::Unchanged;
    c.UpdateStatusLine();
    FollowSweepType(c, from, c.GetSweepType());
    return SweepStatus::Changed;
}

unsigned SweepTypeCorrectionCode(const CChannel& c)
{
    return c.GetSweepType() == c.GetCalSweepType() ? kCalibratedType : kOutsideCalibration;
}

void SetCwFrequency(CChannel& c, double hz)
{
    c.SetCwFrequency(hz);
    // The channel and its sweep parameters each hold the frequency, so both are written.
    c.GetSweepParameters()->SetCWFrequency(hz);
    c.UpdateStatusLine();
}

bool ApplySegmentSweep(CChannel& c)
{
    if (c.SweepTypeSetting() != SweepType::Segment)
        return false;
    // This calls the channel directly and not ops::SetSweepType: the type stays the same, so
    // FollowSweepType, which would clear every trace's math and memory, does not run.
    c.SetSweepType(kSegment);
    c.UpdateStatusLine();
    return true;
}
} // namespace ops
