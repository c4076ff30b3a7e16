#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "core/utils.h"
#include "errcorr.h"

namespace
{
constexpr double kHalfTurnDegrees = 180.0;
} // namespace

int NextPhaseWrap(int m, double previous, double current)
{
    if (previous > 0 && current < 0 && current - previous <= -kHalfTurnDegrees)
        return m + 1;
    if (previous < 0 && current > 0 && current - previous >= kHalfTurnDegrees)
        return m - 1;
    return m;
}

namespace
{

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
        m = NextPhaseWrap(m, phases[j - 1], phases[j]);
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
            m = NextPhaseWrap(m, phases[j - 1], phases[j]);
        out.emplace_back(phases[j] + 360.0 * m, 0.0);
    }
    *count = flag == 1 ? m : -m;
}

namespace
{
// The stored phase of a point exactly as the runtime gives it.
double RuntimeDegrees(std::complex<float> point)
{
    return std::arg(std::complex<double>(point)) * 180.0 / std::numbers::pi;
}

// Whether every value within 2^-46 scale of x rounds to the float x rounds
// to: then x, a few units in the last place off the runtime's value, gives
// the same float (false for NaN and infinity).
bool RoundsSurely(double x, double scale)
{
    const double margin = scale * 0x1p-46;
    return float(x - margin) == float(x + margin);
}

// Whether the step from previous to current is surely on one side of both
// half-turn edges NextPhaseWrap looks at, for values a few units in the
// last place off the runtime's (false for NaN).
bool StepSurelyClear(double previous, double current)
{
    const double margin = (std::fabs(previous) + std::fabs(current)) * 0x1p-46;
    const double step = current - previous;
    return std::fabs(step + kHalfTurnDegrees) > margin && std::fabs(step - kHalfTurnDegrees) > margin;
}
} // namespace

void ConvertToMagnitudePhase(std::complex<float>* points, int n)
{
    if (!points)
        return;
    // The magnitudes and phases of a block come from the library's vector
    // pass; a value too close to a float rounding edge or to a wrap edge
    // for its few units in the last place to be sure, a zero and a point
    // that is not finite are taken from the runtime instead, so that the
    // stored floats are the runtime's to the bit.
    constexpr int kBlock = 256;
    double magnitude[kBlock], degrees[kBlock];
    int wraps = 0;
    double previous = 0;
    bool previousExact = true;
    std::complex<float> previousPoint;
    for (int first = 0; first < n; first += kBlock)
    {
        const int count = std::min(kBlock, n - first);
        errcorr::StoredPolarParts(points + first, std::size_t(count), magnitude, degrees);
        for (int j = 0; j < count; ++j)
        {
            const int i = first + j;
            const std::complex<float> point = points[i];
            double phase = degrees[j];
            bool exact = false;
            if (i > 0)
            {
                if (!StepSurelyClear(previous, phase))
                {
                    if (!previousExact)
                        previous = RuntimeDegrees(previousPoint);
                    phase = RuntimeDegrees(point);
                    exact = true;
                }
                wraps = NextPhaseWrap(wraps, previous, phase);
            }
            double unwrapped = phase + 360.0 * wraps;
            if (!exact && !RoundsSurely(unwrapped, std::fabs(phase) + std::fabs(unwrapped)))
            {
                // The step's wrap stands: it was sure for this phase.
                phase = RuntimeDegrees(point);
                exact = true;
                unwrapped = phase + 360.0 * wraps;
            }
            double m = magnitude[j];
            if (!RoundsSurely(m, m))
                m = std::abs(std::complex<double>(point));
            previous = phase;
            previousExact = exact;
            previousPoint = point;
            points[i] = std::complex<float>(float(m), float(unwrapped));
        }
    }
}
