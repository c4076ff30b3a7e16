/*
 * Interpolates linearly between neighbouring points found by bisection, once empty input and the
 * two ends are settled.
 */
#include "core/valueatstimulus.h"

double ValueAtStimulus(const double* xs, const double* values, int n, double x)
{
    if (!xs || !values || n <= 0)
        return 0;
    if (x >= xs[n - 1] || n == 1)
        return values[n - 1];
    if (x <= xs[0])
        return values[0];
    int lo = 0, hi = n - 1;
    // Keeps xs[lo] <= x < xs[hi], so the last of equal stimuli wins.
    while (hi - lo > 1)
    {
        const int mid = (lo + hi) / 2;
        (xs[mid] <= x ? lo : hi) = mid;
    }
    const double x0 = xs[lo], x1 = xs[hi];
    if (x1 == x0)
        return values[lo];
    return values[lo] + (values[hi] - values[lo]) * (x - x0) / (x1 - x0);
}
