/*
 * Edits the time range and the gate of a trace and switches its transform and gating. A time
 * request passes through ApplyTime, which converts and clamps the value, lets a small function
 * adjust start, stop, center and span, stores them and updates what depends on the range. A gate
 * request passes through ApplyGate, which works the same way on a four-value array but reports
 * when nothing changed. FitHalfSpan serves both, and MaxTime supplies the limit for the time
 * range. The two switches work only on a linear sweep and hold the channel's data lock.
 */
#include "ops/timedomain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "core/globals.h"
#include "core/numbertext.h"
#include "core/threadutils.h"
#include "errcorr.h"
#include "model/channel.h"
#include "model/sweepmodes.h"

namespace ops
{
namespace
{
constexpr int kDistanceUnit = 1; // the trace's time-domain unit: metres

bool Linear(const CChannel& c)
{
    return c.GetSweepType() == CodeOf(SweepType::LinearFrequency);
}

double ToSeconds(const CTrace& t, double metres)
{
    // The conversion yields nanoseconds, which the factor turns into seconds. It depends on the
    // trace's own velocity factor.
    return CErrCorr().TDTFDistance2Time(metres, t.GetVelocityFactor()) * 1e-9;
}

// Runs a change of the range of trace `trace` with v in seconds, held within
// the channel's largest time; the range is stored in order, the time axis
// and the markers follow.
template <class F> bool ApplyTime(CChannel& c, int trace, double v, bool span, F change)
{
    CTrace* t = c.GetTrace(trace);
    if (!t || !std::isfinite(v))
        return false;
    // tmax is in seconds, so a value in metres has to be converted before the clamp. On a sweep
    // without width tmax is 0, and v becomes 0 as well.
    const double tmax = MaxTime(c);
    if (t->GetTimeDomainUnit() == kDistanceUnit)
        v = ToSeconds(*t, v);
    // A span reaches across the whole range, -tmax to tmax.
    v = ClampValue(v, span ? 0 : -tmax, span ? 2 * tmax : tmax);
    double start = 0, stop = 0, center = 0, width = 0;
    t->GetTimeDomainRange(start, stop, center, width);
    change(v, tmax, start, stop, center, width);
    // The range is stored first: the calls after it receive only the point count or the trace
    // number, not the new limits.
    t->SetTimeDomainRange(start, stop, center, width);
    t->RebuildTimeDomainAxis(c.GetPoints());
    c.FitMarkersToTimeRange(trace);
    t->InvalidateLimitArrays();
    return true;
}

// Start, stop, center, span.
using Gate = std::array<double, 4>;

// The values index a Gate and also tell ApplyGate which entry to compare with the request, so they
// must stay within 0 to 3.
enum GateField
{
    kGateStart,
    kGateStop,
    kGateCenter,
    kGateSpan,
};

// Runs a change of one field of the gate of trace `trace`: nothing when v is
// already that field's value; the gate is stored whole.
template <class F> GateChange ApplyGate(CChannel& c, int trace, double v, GateField field, F change)
{
    CTrace* t = c.GetTrace(trace);
    if (!t || !std::isfinite(v))
        return GateChange::Refused;
    Gate g{};
    t->GetGateRange(g[kGateStart], g[kGateStop], g[kGateCenter], g[kGateSpan]);
    // The comparison is exact and made in the unit the gate is stored in; unlike ApplyTime,
    // nothing here converts metres.
    if (v == g[size_t(field)])
        return GateChange::Unchanged;
    change(v, g);
    t->SetGateRange(g[kGateStart], g[kGateStop], g[kGateCenter], g[kGateSpan]);
    return GateChange::Changed;
}

// The span is written back from half, so after FitHalfSpan has narrowed the range the stored span
// can be smaller than the requested one.
void Around(double center, double half, Gate& g)
{
    g[kGateCenter] = center;
    g[kGateStart] = center - half;
    g[kGateStop] = center + half;
    g[kGateSpan] = 2 * half;
}
} // namespace

double MaxTime(const CChannel& channel)
{
    const double start = channel.GetStartStimulus();
    const double stop = channel.GetStopStimulus();
    if (!(start < stop))
        return 0;
    // This is the reciprocal of the frequency step. 201 points over 2 GHz are 200 steps of 10 MHz,
    // which gives 100 ns. The test above keeps a zero span from dividing by zero.
    return (channel.GetPoints() - 1) / (stop - start);
}

double FitHalfSpan(double center, double half, double limit)
{
    // If either edge passes the limit, the half width becomes the distance from the center to the
    // nearer one. With limit 100, center 80 and half 30, the edge would be 110, so the result is
    // min(20, 180) = 20 and the range runs from 60 to 100.
    if (center + half > limit || center - half < -limit)
        return std::min(limit - center, center + limit);
    return half;
}

bool ApplyTimeStart(CChannel& channel, int trace, double v)
{
    return ApplyTime(channel, trace, v, false,
                     [](double v, double, double& start, double& stop, double& center, double& span)
                     {
                         // A start past the stop collapses the range onto the new value: 0 to 10
                         // with a start of 15 becomes 15 to 15.
                         if (v > stop)
                         {
                             start = stop = center = v;
                             span = 0;
                             return;
                         }
                         start = v;
                         center = (start + stop) / 2;
                         span = stop - start;
                     });
}

bool ApplyTimeStop(CChannel& channel, int trace, double v)
{
    return ApplyTime(channel, trace, v, false,
                     [](double v, double, double& start, double& stop, double& center, double& span)
                     {
                         if (v < start)
                         {
                             // Here the start wins and v is dropped: 5 to 10 with a stop of 2
                             // becomes 5 to 5. ApplyTime still returns true.
                             stop = center = start;
                             span = 0;
                             return;
                         }
                         stop = v;
                         center = (start + stop) / 2;
                         span = stop - start;
                     });
}

bool ApplyTimeCenter(CChannel& channel, int trace, double v)
{
    return ApplyTime(channel, trace, v, false,
                     [](double v, double tmax, double& start, double& stop, double& center, double& span)
                     {
                         const double half = FitHalfSpan(v, span / 2, tmax);
                         center = v;
                         start = v - half;
                         stop = v + half;
                         span = 2 * half;
                     });
}

bool ApplyTimeSpan(CChannel& channel, int trace, double v)
{
    return ApplyTime(channel, trace, v, true,
                     [](double v, double tmax, double& start, double& stop, double& center, double& span)
                     {
                         // The center stays put, so the full width of 2 * tmax is reached only
                         // around 0; elsewhere the span shrinks to what fits.
                         const double half = FitHalfSpan(center, v / 2, tmax);
                         start = center - half;
                         stop = center + half;
                         span = 2 * half;
                     });
}

// The sweep runs a trace's chain (transform, gate) under the channel's data
// lock: the switches change between blocks, never inside one.
bool SetTransform(CChannel& channel, int trace, bool on)
{
    std::lock_guard data(channel.GetDataCritSect());
    CTrace* t = channel.GetTrace(trace);
    if (!t || !Linear(channel))
        return false;
    // The switch is set before the axis is rebuilt, and the markers are remapped last, in both
    // directions, because turning the transform on or off changes the axis they stand on.
    t->SetTimeDomainOn(on);
    if (on)
        t->RebuildTimeDomainAxis(channel.GetPoints());
    t->InvalidateLimitArrays();
    channel.RemapMarkersForTimeDomain(trace);
    return true;
}

GateChange ApplyGateStart(CChannel& channel, int trace, double v)
{
    ThreadUtils::CSyncMutex lock(g_hTraceMutex);
    return ApplyGate(channel, trace, v, kGateStart,
                     [](double v, Gate& g)
                     {
                         g[kGateStart] = v;
                         if (v > g[kGateStop])
                         {
                             g[kGateStop] = g[kGateCenter] = v;
                             g[kGateSpan] = 0;
                             return;
                         }
                         g[kGateCenter] = (v + g[kGateStop]) / 2;
                         g[kGateSpan] = g[kGateStop] - v;
                     });
}

GateChange ApplyGateStop(CChannel& channel, int trace, double v)
{
    return ApplyGate(channel, trace, v, kGateStop,
                     [](double v, Gate& g)
                     {
                         g[kGateStop] = v;
                         if (v < g[kGateStart])
                         {
                             // Unlike the time range, the gate takes its start along: 5 to 10 with
                             // a stop of 2 becomes 2 to 2.
                             g[kGateStart] = g[kGateCenter] = v;
                             g[kGateSpan] = 0;
                             return;
                         }
                         g[kGateCenter] = (g[kGateStart] + v) / 2;
                         g[kGateSpan] = v - g[kGateStart];
                     });
}

GateChange ApplyGateCenter(CChannel& channel, int trace, double v)
{
    return ApplyGate(channel, trace, v, kGateCenter,
                     [](double v, Gate& g) { Around(v, FitHalfSpan(v, g[kGateSpan] / 2, kGateLimit), g); });
}

GateChange ApplyGateSpan(CChannel& channel, int trace, double v)
{
    return ApplyGate(channel, trace, v, kGateSpan,
                     [](double v, Gate& g)
                     { Around(g[kGateCenter], FitHalfSpan(g[kGateCenter], v / 2, kGateLimit), g); });
}

bool SetGating(CChannel& channel, int trace, bool on)
{
    // Taken before the trace is looked up, so the lookup, the sweep type test and the switch all
    // happen under one hold of the lock.
    std::lock_guard data(channel.GetDataCritSect());
    CTrace* t = channel.GetTrace(trace);
    if (!t || !Linear(channel))
        return false;
    t->SetGatingOn(on);
    return true;
}
} // namespace ops
