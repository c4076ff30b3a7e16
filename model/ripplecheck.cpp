/*
 * Measures how far a trace's data swing within each stimulus band and fails the bands whose swing
 * exceeds their limit. RunRippleTest holds the trace data lock while RippleTestValues reduces the
 * formatted data to one value per point and EvaluateRipple judges them. It stores the outcome in
 * the trace once that lock is released.
 */
#include "model/ripplecheck.h"

#include <algorithm>
#include <mutex>

#include "core/chartreadout.h"
#include "core/globals.h"
#include "errcorr.h"
#include "model/trace.h"

int EvaluateRipple(const double* stimulus, const double* data, int points, double sweepStart,
                   double sweepStop, const std::vector<RippleSegment>& segments,
                   std::vector<RippleCheck>& checks, double& value, double& margin, int selectedBand,
                   int* selectedTested)
{
    // One untested entry per segment, set before the early return, so checks matches segments by
    // index even when there is no data, which counts as a pass.
    checks.assign(segments.size(), RippleCheck());
    if (selectedTested)
        *selectedTested = 0;
    const int n = std::clamp(points, 0, CTrace::kPoints);
    if (!stimulus || !data || n == 0)
        return 1;
    int passed = 1;
    for (size_t k = 0; k < segments.size(); ++k)
    {
        const RippleSegment& seg = segments[k];
        RippleCheck& c = checks[k];
        if (!seg.nType)
            continue;
        // A band that only touches the sweep's edge is skipped: a sweep from 1 to 2 doesn't test a
        // band from 2 to 3.
        if (seg.dStimulusStart >= sweepStop || sweepStart >= seg.dStimulusStop)
            continue;
        c.tested = 1;
        c.start = std::clamp(seg.dStimulusStart, sweepStart, sweepStop);
        c.stop = std::clamp(seg.dStimulusStop, sweepStart, sweepStop);
        // The first point at or above the start and the last at or below
        // the stop, also where several points share a stimulus: every point
        // of a CW time sweep, both points of a segment sweep's join.
        c.first = std::clamp(int(std::lower_bound(stimulus, stimulus + n, c.start) - stimulus), 0, n - 1);
        // With points at 1, 2, 3, 4 and a band from 1.5 to 3, first is 1 and last is 2. A band
        // lying between two neighbouring points gets last below first, so neither loop runs and
        // its ripple is 0.
        c.last = std::clamp(int(std::upper_bound(stimulus, stimulus + n, c.stop) - stimulus) - 1, 0, n - 1);
        // The last point inside the segment is tested too.
        double hi = data[c.first], lo = data[c.first];
        for (int i = c.first; i <= c.last; ++i)
        {
            hi = std::max(hi, data[i]);
            lo = std::min(lo, data[i]);
        }
        c.value = hi - lo;
        // Each tested band overwrites the readout, so the last one stands.
        if (selectedBand == 0)
        {
            value = c.value;
            margin = value - seg.dRippleLimit;
            if (selectedTested)
                *selectedTested = 1;
        }
        const double centre = (hi + lo) / 2;
        // Data from 1 to 3 with a limit of 1.5 have a ripple of 2 and a centre of 2, so the band
        // is 1.25 to 2.75 and both extremes fail. A limit of 2 gives 1 to 3, and points exactly on
        // an edge pass.
        c.upper = centre + seg.dRippleLimit / 2;
        c.lower = centre - seg.dRippleLimit / 2;
        for (int i = c.first; i <= c.last; ++i)
            if (data[i] > c.upper || data[i] < c.lower)
                c.failed = 1;
        if (c.failed)
            passed = 0;
    }
    // The readout names a band: it shows that band's value, and none when
    // that band was not computed.
    if (selectedBand >= 1 && size_t(selectedBand) <= checks.size() && checks[size_t(selectedBand - 1)].tested)
    {
        value = checks[size_t(selectedBand - 1)].value;
        margin = value - segments[size_t(selectedBand - 1)].dRippleLimit;
        if (selectedTested)
            *selectedTested = 1;
    }
    return passed;
}

std::vector<double> RippleTestValues(TraceFormat format, const double* first, const double* second, int n)
{
    n = std::clamp(n, 0, CTrace::kPoints);
    if (!first)
        return {};
    // A chart readout needs both components, so without the second the first array is tested as it
    // stands.
    if (!IsChartFormat(format) || !second)
        return std::vector<double>(first, first + n);
    // Resistance and conductance at the system impedance.
    const CErrCorr math = g_pErrCorr ? *g_pErrCorr : CErrCorr();
    std::vector<double> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        values[size_t(i)] = ChartReadout(math, format, first[i], second[i]).first;
    return values;
}

void RunRippleTest(CTrace& trace, int n, const double* stimulus)
{
    n = std::clamp(n, 0, CTrace::kPoints);
    if (!stimulus || n == 0)
        return;
    const std::vector<RippleSegment> bands = trace.GetRippleSegments();
    std::vector<RippleCheck> checks;
    double value = 0, margin = 0;
    int tested = 0;
    int passed = 1;
    {
        std::lock_guard lock(TraceDataCritSect);
        const std::vector<double> values =
            RippleTestValues(trace.GetFormatCode(), trace.GetFormattedData(), trace.GetFormattedData2(), n);
        passed = EvaluateRipple(stimulus, values.data(), n, stimulus[0], stimulus[n - 1], bands, checks, value,
                                margin, trace.GetRippleBand(), &tested);
    }
    std::vector<int> flags;
    for (const RippleCheck& c : checks)
        flags.push_back(c.failed);
    trace.SetRipplePassed(passed);
    // When the selected band wasn't tested, value and margin are still the initial 0 and tested is
    // 0.
    trace.SetRippleResult(value, margin, tested);
    trace.SetRippleFailFlags(flags);
}
