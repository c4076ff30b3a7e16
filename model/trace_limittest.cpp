// The limit test: per-point limits from the segment table, and the
// comparison of the formatted data with them after a complete sweep.

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

#include "core/chartreadout.h"
#include "core/globals.h"
#include "core/valueatstimulus.h"
#include "errcorr.h"
#include "model/trace.h"

namespace
{

constexpr double kNoUpper = std::numeric_limits<double>::max();
constexpr double kNoLower = -1.021e23;

// The bounds a point is tested against, as the per-point limit types hold
// them.
constexpr int32_t kNoBound = 0;
constexpr int32_t kUpperBound = 1;
constexpr int32_t kLowerBound = 2;
constexpr int32_t kBothBounds = 3;

int AfterMax(int type)
{
    return type == kLowerBound || type == kBothBounds ? kBothBounds : kUpperBound;
}

int AfterMin(int type)
{
    return type == kUpperBound || type == kBothBounds ? kBothBounds : kLowerBound;
}

// The last point at or below x (lower) and the first point at or above it
// (upper) in the ascending stimulus of n points; both 0 below the first
// point and both n - 1 above the last. Where several points share x (the
// join of two segments of a segment sweep) each bound is the outermost of
// them, so that a limit reaching x covers every point measured there.
void Brackets(const double* stimulus, int n, double x, int& lower, int& upper)
{
    const double* const end = stimulus + n;
    lower = std::clamp(int(std::upper_bound(stimulus, end, x) - stimulus) - 1, 0, n - 1);
    upper = std::clamp(int(std::lower_bound(stimulus, end, x) - stimulus), 0, n - 1);
}

} // namespace

void CTrace::BuildLimitArrays(const double* stimulus, int n)
{
    if (!stimulus)
        return;
    std::vector<LimitSegment> table;
    double stimulusOffset = 0;
    double responseOffset = 0;
    {
        // An edit after this copy marks the arrays stale again.
        std::lock_guard lock(m_segmentMutex);
        for (const auto& s : m_limitSegments)
            table.push_back(*s);
        stimulusOffset = m_dLimitStimulusOffset;
        responseOffset = m_dLimitResponseOffset;
        m_bLimitArraysStale = false;
    }
    if (table.empty())
        return;
    n = std::clamp(n, 0, kPoints);
    if (n == 0)
        return;
    // Built apart and put in place at once, so a test running meanwhile sees
    // either the old limits or the new ones.
    std::vector<double> upper(size_t(n), kNoUpper);
    std::vector<double> lower(size_t(n), kNoLower);
    std::vector<int32_t> types(size_t(n), kNoBound);
    const double first = stimulus[0];
    const double last = stimulus[n - 1];
    for (const LimitSegment& seg : table)
    {
        if (ToLimitType(seg.nType) == LimitType::Off)
            continue;
        const double f1 = seg.dStimulusStart + stimulusOffset;
        const double f2 = seg.dStimulusStop + stimulusOffset;
        const double r1 = seg.dResponseStart + responseOffset;
        const double r2 = seg.dResponseStop + responseOffset;
        int lo = 0;
        int hi = 0;
        if (f1 != f2)
        {
            // A segment wholly outside the sweep covers no point.
            if (std::max(f1, f2) < first || std::min(f1, f2) > last)
                continue;
            int below = 0;
            int above = 0;
            Brackets(stimulus, n, std::max(f1, first), below, above);
            const int left = above;
            Brackets(stimulus, n, std::min(f2, last), below, above);
            const int right = below;
            lo = std::min(left, right);
            hi = std::max(left, right);
        }
        else
        {
            if (f1 < first || f1 > last)
                continue;
            // The one or two points around f1, or all of those on it.
            int below = 0;
            int above = 0;
            Brackets(stimulus, n, f1, below, above);
            lo = std::min(below, above);
            hi = std::max(below, above);
        }
        for (int k = lo; k <= hi; ++k)
        {
            double v = r1;
            if (r1 != r2)
            {
                // A segment of no width has no slope: between its two values
                // it gives no limit at all, where the line through them
                // would stand at plus or minus infinity beside it.
                if (f1 == f2 && ToLimitType(seg.nType) != LimitType::Single)
                    continue;
                // The segment's own ends, also where it reaches past the sweep.
                const double x = stimulus[k];
                v = (x - f1) * r2 / (f2 - f1) + (f2 - x) * r1 / (f2 - f1);
            }
            switch (ToLimitType(seg.nType))
            {
            case LimitType::Max:
                upper[size_t(k)] = std::min(upper[size_t(k)], v);
                types[size_t(k)] = AfterMax(types[size_t(k)]);
                break;
            case LimitType::Min:
                lower[size_t(k)] = std::max(lower[size_t(k)], v);
                types[size_t(k)] = AfterMin(types[size_t(k)]);
                break;
            case LimitType::Single:
                if (r1 == r2)
                    types[size_t(k)] = kNoBound;
                else
                {
                    lower[size_t(k)] = std::min(r1, r2);
                    upper[size_t(k)] = std::max(r1, r2);
                    types[size_t(k)] = kBothBounds;
                }
                break;
            default:
                break;
            }
        }
    }
    std::lock_guard lock(m_segmentMutex);
    std::copy(upper.begin(), upper.end(), m_upperLimit.data());
    std::copy(lower.begin(), lower.end(), m_lowerLimit.data());
    std::copy(types.begin(), types.end(), m_limitTypes.data());
}

void CTrace::RunLimitTest(int n, const double* stimulus)
{
    n = std::clamp(n, 0, kPoints);
    const bool complexFormat =
        m_strFormat.find("Smith") != std::string::npos || m_strFormat.find("Polar") != std::string::npos;
    const TraceFormat code = GetFormatCode();
    // Resistance and conductance at the system impedance.
    const CErrCorr math = g_pErrCorr ? *g_pErrCorr : CErrCorr();
    int count = 0;
    // The values tested, for the single-stimulus segments too.
    std::vector<double> values(static_cast<size_t>(n), 0.0);
    // The flags are written under the trace-data lock the graphs and the
    // links read them under.
    std::lock_guard flags(TraceDataCritSect);
    std::lock_guard lock(m_segmentMutex);
    for (int i = 0; i < n; ++i)
    {
        double value = m_formatted[size_t(i)];
        if (complexFormat)
        {
            value = ChartReadout(math, code, m_formatted[size_t(i)], m_formatted2[size_t(i)]).first;
        }
        values[size_t(i)] = value;
        const double up = m_upperLimit[size_t(i)];
        const double low = m_lowerLimit[size_t(i)];
        bool fail = false;
        switch (m_limitTypes[size_t(i)])
        {
        case kUpperBound:
            fail = value >= up;
            break;
        case kLowerBound:
            fail = low >= value;
            break;
        case kBothBounds:
            fail = low >= value || value >= up;
            break;
        default:
            break;
        }
        m_failFlags[size_t(i)] = fail ? 1 : 0;
        count += fail ? 1 : 0;
    }
    m_nLimitFailCount = count;
    m_bLimitPassed = count < 1 ? 1 : 0;
    m_bDrawnLimitPassed = SingleStimulusLimitsPass(n, stimulus, values.data());
}

int CTrace::SingleStimulusLimitsPass(int n, const double* stimulus, const double* values) const
{
    // As the graph checks them when it draws their brackets: the tested
    // value interpolated at the segment's stimulus must lie between its two
    // response values. Checked here after every sweep too, so that the
    // verdict follows the sweep on traces no graph draws.
    if (!stimulus || !values || n <= 0)
        return 1;
    const double first = stimulus[0], last = stimulus[n - 1];
    int passed = 1;
    for (const auto& seg : m_limitSegments)
    {
        if (ToLimitType(seg->nType) != LimitType::Single || seg->dStimulusStart != seg->dStimulusStop)
            continue;
        const double x = seg->dStimulusStart + m_dLimitStimulusOffset;
        if (x < first || x > last)
            continue;
        const double r1 = seg->dResponseStart + m_dLimitResponseOffset;
        const double r2 = seg->dResponseStop + m_dLimitResponseOffset;
        const double v = ValueAtStimulus(stimulus, values, n, x);
        if ((v > r1 && v > r2) || (v < r1 && v < r2))
            passed = 0;
    }
    return passed;
}

void CTrace::ResetLimitResult()
{
    // A link or a page resets the flags while a graph may paint them.
    std::lock_guard flags(TraceDataCritSect);
    std::lock_guard lock(m_segmentMutex);
    std::fill(m_failFlags.data(), m_failFlags.data() + kPoints, 0);
    m_nLimitFailCount = 0;
    m_bLimitPassed = 1;
}
