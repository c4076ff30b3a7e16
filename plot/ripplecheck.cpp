/*
 * Measures the peak-to-peak spread of a trace within each stimulus band and tests its points
 * against limits centred between the extremes. Each band's result goes to the entry of checks with
 * the same index. The value and margin arguments follow the last band tested unless the selected
 * band was tested, and keep the caller's values when none was.
 */
#include "plot/ripplecheck.h"

#include <algorithm>

#include "app/services/utils.h"
#include "plot/graphdlg.h"

int EvaluateRipple(const double* stimulus, const double* data, int points, double sweepStart,
                   double sweepStop, const std::vector<PlotRippleSegment>& segments,
                   std::vector<RippleCheck>& checks, double& value, double& margin, int selectedBand)
{
    checks.assign(segments.size(), RippleCheck());
    const int n = std::clamp(points, 0, kMaxTracePoints);
    if (!stimulus || !data || n == 0)
        return 1;
    int passed = 1;
    for (size_t k = 0; k < segments.size(); ++k)
    {
        const PlotRippleSegment& seg = segments[k];
        RippleCheck& c = checks[k];
        if (!seg.on)
            continue;
        // A band that only touches an end of the sweep is left untested and cannot fail.
        if (seg.stimulusStart >= sweepStop || sweepStart >= seg.stimulusStop)
            continue;
        c.tested = 1;
        c.start = std::clamp(seg.stimulusStart, sweepStart, sweepStop);
        c.stop = std::clamp(seg.stimulusStop, sweepStart, sweepStop);
        int below = 0, above = 0;
        CUtils::FindBracket(stimulus, c.start, n, &below, &above);
        c.first = above;
        CUtils::FindBracket(stimulus, c.stop, n, &below, &above);
        c.last = below;
        // The last point inside the segment is tested too.
        double hi = data[c.first], lo = data[c.first];
        for (int i = c.first; i <= c.last; ++i)
        {
            hi = std::max(hi, data[i]);
            lo = std::min(lo, data[i]);
        }
        c.value = hi - lo;
        value = c.value;
        margin = value - seg.limit;
        // With extremes 3 and 1 and a limit of 1, the margin is +1 and the bounds are 2.5 and 1.5,
        // so the band fails; a limit of 2 puts the bounds on the extremes, which pass.
        const double centre = (hi + lo) / 2;
        c.upper = centre + seg.limit / 2;
        c.lower = centre - seg.limit / 2;
        for (int i = c.first; i <= c.last; ++i)
            if (data[i] > c.upper || data[i] < c.lower)
                c.failed = 1;
        if (c.failed)
            passed = 0;
    }
    // The readout names a band: it shows that band's value.
    if (selectedBand >= 1 && size_t(selectedBand) <= checks.size() && checks[size_t(selectedBand - 1)].tested)
    {
        value = checks[size_t(selectedBand - 1)].value;
        margin = value - segments[size_t(selectedBand - 1)].limit;
    }
    return passed;
}
