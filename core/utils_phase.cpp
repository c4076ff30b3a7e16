#include <cmath>
#include <complex>
#include <numbers>

#include "core/utils.h"

namespace
{

// Wrap count after the step from `previous` to `current`: a jump of more
// than 90 degrees across the +-180 seam moves one turn.
int NextWrap(int m, double previous, double current)
{
    if (previous > 0 && current < 0 && current - previous < -90)
        return m + 1;
    if (previous < 0 && current > 0 && current - previous > 90)
        return m - 1;
    return m;
}

int UnwrapInto(const double* phases, ComplexList& out, int n)
{
    out.clear();
    if (!phases || n <= 0)
        return 0;
    out.reserve(size_t(n));
    out.emplace_back(phases[0], 0.0);
    int m = 0;
    for (int j = 1; j < n; ++j)
    {
        m = NextWrap(m, phases[j - 1], phases[j]);
        out.emplace_back(phases[j] + 360.0 * m, 0.0);
    }
    return m;
}

// Direction of the trace: 1 rising, 0 falling, judged at its first turning
// point.
int DirectionFlag(const double* p, int n)
{
    if (n <= 3)
        return n >= 2 && p[1] > p[0] ? 1 : 0;

    int k = 0, flag = 0;
    for (int i = 1; i + 1 < n; ++i)
    {
        if (p[i - 1] > p[i] && p[i] < p[i + 1])
        {
            k = i;
            flag = 0;
            break;
        }
        if (p[i - 1] < p[i] && p[i] > p[i + 1])
        {
            k = i;
            flag = 1;
            break;
        }
    }
    if (k + 2 < n && p[k + 1] > p[k + 2] && p[k + 2] < p[k])
        flag = 0;
    else if (k + 2 < n && p[k + 1] < p[k + 2] && p[k + 2] > p[k])
        flag = 1;
    else if (k == 0)
        flag = p[0] <= p[n - 1] ? 1 : 0;
    return flag;
}

} // namespace

void CUtils::UnwrapPhase(const double* phases, ComplexList& out, int n)
{
    UnwrapInto(phases, out, n);
}

int CUtils::BeginPhaseUnwrap(const double* phases, ComplexList& out, int n, int* count, int* flag)
{
    const int m = UnwrapInto(phases, out, n);
    const int f = (phases && n > 0) ? DirectionFlag(phases, n) : 0;
    *flag = f;
    *count = f == 1 ? m : -m;
    return f;
}

void CUtils::ContinuePhaseUnwrap(const double* phases, ComplexList& out, int start, int end, int* count,
                                 int flag)
{
    out.clear();
    if (!phases || start < 0 || end <= start)
        return;
    int m = flag == 1 ? *count : -*count;
    for (int j = start; j < end; ++j)
    {
        // The first point of the whole trace has no predecessor to compare.
        if (j > 0)
            m = NextWrap(m, phases[j - 1], phases[j]);
        out.emplace_back(phases[j] + 360.0 * m, 0.0);
    }
    *count = flag == 1 ? m : -m;
}

void ConvertToMagnitudePhase(std::complex<float>* points, int n)
{
    if (!points)
        return;
    int wraps = 0;
    double previous = 0;
    for (int i = 0; i < n; ++i)
    {
        const std::complex<double> v(points[i]);
        const double phase = std::arg(v) * 180.0 / std::numbers::pi;
        if (i > 0)
            wraps = NextWrap(wraps, previous, phase);
        previous = phase;
        points[i] = std::complex<float>(float(std::abs(v)), float(phase + 360.0 * wraps));
    }
}
