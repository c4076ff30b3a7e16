// Marker searches over a trace's displayed data, marker tracking after each
// sweep and the bandwidth search. A search only computes the marker's new
// stimulus; the marker operations move it. Arrays are read under
// TraceDataCritSect, which is taken inside "TraceMutex" and never around a
// marker move.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <vector>

#include "core/globals.h"
#include "core/utils.h"
#include "errcorr.h"
#include "model/channel.h"
#include "model/markersearch.h"

namespace
{
// The displayed first component: the memory where only the memory is shown,
// else the data; none for a trace that shows neither.
const double* DisplayedValues(CTrace& t)
{
    switch (t.DisplaySetting())
    {
    case TraceDisplay::Data:
    case TraceDisplay::DataAndMemory:
        return t.GetFormattedData();
    case TraceDisplay::Memory:
        return t.GetFormattedMemory();
    default:
        return nullptr;
    }
}

const double* DisplayedValues2(CTrace& t)
{
    return t.DisplaySetting() == TraceDisplay::Memory ? t.GetFormattedMemory2() : t.GetFormattedData2();
}

// Vectors of two and of four values.
template <int Width> struct LanesOf;
template <> struct LanesOf<2>
{
    typedef double type __attribute__((vector_size(2 * sizeof(double))));
};
template <> struct LanesOf<4>
{
    typedef double type __attribute__((vector_size(4 * sizeof(double))));
};

// The largest (or smallest) of y[begin, end), NaNs left out: -inf (+inf)
// when there is none. Vectors of `Width` values that select without a
// branch, two of them at a time.
template <bool Maximum, int Width>
[[gnu::always_inline]] inline double LanesExtreme(const double* y, int begin, int end)
{
    using Lanes = typename LanesOf<Width>::type;
    constexpr double kNone =
        Maximum ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    Lanes a;
    for (int k = 0; k < Width; ++k)
        a[k] = kNone;
    Lanes b = a;
    int i = begin;
    for (; i + 2 * Width <= end; i += 2 * Width)
    {
        Lanes u, v;
        std::memcpy(&u, y + i, sizeof u);
        std::memcpy(&v, y + i + Width, sizeof v);
        a = Maximum ? (u > a ? u : a) : (u < a ? u : a);
        b = Maximum ? (v > b ? v : b) : (v < b ? v : b);
    }
    double best = kNone;
    for (int k = 0; k < Width; ++k)
        for (double c : {a[k], b[k]})
            best = Maximum ? (c > best ? c : best) : (c < best ? c : best);
    for (; i < end; ++i)
        best = Maximum ? (y[i] > best ? y[i] : best) : (y[i] < best ? y[i] : best);
    return best;
}

#if defined(__x86_64__)
template <bool Maximum> [[gnu::target("avx2")]] double WideBlockExtreme(const double* y, int begin, int end)
{
    return LanesExtreme<Maximum, 4>(y, begin, end);
}
#endif

template <bool Maximum> double BlockExtreme(const double* y, int begin, int end)
{
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide)
        return WideBlockExtreme<Maximum>(y, begin, end);
#endif
    return LanesExtreme<Maximum, 2>(y, begin, end);
}

// The first index of the largest (or smallest) of y[first..last], as a
// scan that moves only to a better value finds it: a value that does not
// compare, such as a NaN, never wins, unless it stands first. The blocks'
// extremes are taken without a branch per point; the first block that
// holds the best value is then searched for its first point with it.
template <bool Maximum> int ExtremeIndex(const double* y, int first, int last)
{
    constexpr int kBlock = 512;
    double best = y[first];
    if (std::isnan(best))
        return first;
    int bestBlock = first;
    for (int begin = first; begin <= last; begin += kBlock)
    {
        const double e = BlockExtreme<Maximum>(y, begin, std::min(begin + kBlock, last + 1));
        if (Maximum ? e > best : e < best)
        {
            best = e;
            bestBlock = begin;
        }
    }
    for (int i = bestBlock; i <= last; ++i)
        if (y[i] == best)
            return i;
    return first;
}

bool SearchRangeOn(const CTrace& t)
{
    int on = 0, lines = 0;
    t.GetSearchRangeState(on, lines);
    return on != 0;
}

// The x axis a trace's markers search on: its time axis while the time
// domain is on, else the channel's stimulus, whose ends in a power sweep
// are the power range (not the frequencies).
void SearchAxis(CChannel& channel, CTrace& t, const double*& x, double& start, double& stop)
{
    if (t.IsTimeDomainOn())
    {
        x = t.GetTimeDomainAxis();
        start = t.GetTimeDomainStart();
        stop = t.GetTimeDomainStop();
        return;
    }
    x = channel.GetStimulusArray();
    start = channel.GetDisplayStartX(t.GetTraceIndex());
    stop = channel.GetDisplayStopX(t.GetTraceIndex());
}

int ActiveIndex(const CTrace& t)
{
    return t.Markers().GetActiveMarker() - 1;
}

// First i with x[i] >= start (0 when none) and last i >= 1 with x[i] <= stop
// (n - 1 when none).
int FirstAtOrAbove(const double* x, int n, double start)
{
    for (int i = 0; i < n; ++i)
        if (x[i] >= start)
            return i;
    return 0;
}

int LastAtOrBelow(const double* x, int n, double stop)
{
    for (int i = n - 1; i >= 1; --i)
        if (x[i] <= stop)
            return i;
    return n - 1;
}

double MarkerStimulus(const CTrace& t, int marker)
{
    return marker == CTraceMarker::kReferenceIndex ? t.Markers().ReferenceMarker().stimulus
                                                   : t.Markers().GetMarkerStimulus(marker);
}

double MarkerValue(const CTrace& t, int marker)
{
    if (marker == CTraceMarker::kReferenceIndex)
        return t.Markers().ReferenceMarker().value1;
    const auto& list = t.Markers().Markers();
    if (list.empty())
        return 0;
    if (marker < 0 || marker >= int(list.size()))
        marker = 0;
    return list[size_t(marker)].value1;
}
} // namespace

bool CChannel::GetMarkerSearchData(int trace, int marker, double& start, double& stop, const double*& x,
                                   const double*& y, double& valueAtStart, double& valueAtStop)
{
    x = y = nullptr;
    CTrace* t = GetTrace(trace);
    if (!t)
        return false;
    const double* first = DisplayedValues(*t);
    if (!first)
        return false;
    const int n = std::clamp(GetPoints(), 0, kPoints);
    const TraceFormat format = t->GetFormatCode();
    if (CTrace::HasChartScalar(format) && g_pErrCorr)
    {
        // Recomputed on every search: the chart's magnitude, resistance or
        // conductance.
        const double* second = DisplayedValues2(*t);
        double* buffer = t->GetSearchValues();
        for (int i = 0; i < n; ++i)
            buffer[i] = CTrace::ChartScalar(format, first[i], second[i]);
        y = buffer;
    }
    else
        y = first;
    SearchAxis(*this, *t, x, start, stop);
    valueAtStart = valueAtStop = 0;
    if (SearchRangeOn(*t))
    {
        // The range ends are read off the trace over the whole axis: a range
        // end between two points takes the line through them, not the value
        // of the axis' last point.
        const double axisStart = start, axisStop = stop;
        start = t->Markers().GetSearchStart(marker, *this);
        stop = t->Markers().GetSearchStop(marker, *this);
        double lo[2], hi[2];
        CUtils::InterpolateAtStimulus(axisStart, axisStop, start, x, y, unsigned(std::max(n, 1)), &valueAtStart,
                                      lo, hi);
        CUtils::InterpolateAtStimulus(axisStart, axisStop, stop, x, y, unsigned(std::max(n, 1)), &valueAtStop,
                                      lo, hi);
    }
    return n > 0;
}

void CChannel::SearchExtreme(int& index, double& stimulus, double& value, int trace, int marker, bool maximum)
{
    CTrace* t = GetTrace(trace);
    if (!t)
        return;
    if (marker == -1)
        marker = ActiveIndex(*t);
    std::lock_guard lock(TraceDataCritSect);
    double start = 0, stop = 0, vStart = 0, vStop = 0;
    const double *x = nullptr, *y = nullptr;
    if (!GetMarkerSearchData(trace, marker, start, stop, x, y, vStart, vStop))
        return;
    const int n = std::clamp(GetPoints(), 0, kPoints);
    const int first = FirstAtOrAbove(x, n, start);
    if (start == stop)
    {
        index = first;
        stimulus = x[first];
        value = y[first];
        return;
    }
    const int last = LastAtOrBelow(x, n, stop);
    auto better = [maximum](double a, double b) { return maximum ? a > b : a < b; };
    const int best = maximum ? ExtremeIndex<true>(y, first, last) : ExtremeIndex<false>(y, first, last);
    index = best;
    stimulus = x[best];
    value = y[best];
    if (SearchRangeOn(*t))
    {
        // The range ends compete with their interpolated values.
        if (better(vStart, value) || start > stimulus)
        {
            stimulus = start;
            value = vStart;
        }
        if (better(vStop, value) || stimulus > stop)
        {
            stimulus = stop;
            value = vStop;
        }
    }
}

void CChannel::SearchMaximum(int& index, double& stimulus, double& value, int trace, int marker)
{
    SearchExtreme(index, stimulus, value, trace, marker, true);
}

void CChannel::SearchMinimum(int& index, double& stimulus, double& value, int trace, int marker)
{
    SearchExtreme(index, stimulus, value, trace, marker, false);
}

void CChannel::GetPeakSearchRange(int trace, int& first, int& last, const double*& x, const double*& y)
{
    x = y = nullptr;
    first = last = -1;
    CTrace* t = GetTrace(trace);
    if (!t)
        return;
    const int n = std::clamp(GetPoints(), 0, kPoints);
    y = DisplayedValues(*t);
    x = t->IsTimeDomainOn() ? t->GetTimeDomainAxis() : GetStimulusArray();
    if (n == 0)
        return;
    double start = x[0], stop = x[n - 1];
    if (SearchRangeOn(*t))
    {
        start = t->Markers().GetSearchStart(ActiveIndex(*t), *this);
        stop = t->Markers().GetSearchStop(ActiveIndex(*t), *this);
    }
    if (start == stop)
        return;
    first = FirstAtOrAbove(x, n, start);
    last = LastAtOrBelow(x, n, stop);
}

void CChannel::RunPeakSearch(int trace, int marker, int p, double& stimulus, int polarity, PeakSide side,
                             int* found)
{
    CTrace* t = GetTrace(trace);
    if (!t || marker < 0 || marker >= CTraceMarker::kSlots)
        return;
    std::lock_guard lock(TraceDataCritSect);
    int first = -1, last = -1;
    const double *x = nullptr, *y = nullptr;
    GetPeakSearchRange(trace, first, last, x, y);
    if (!x || !y || first == last || first < 0 || last < 0)
        return;

    // The side searches list the peaks of the whole range, so that a peak
    // next to the marker is judged by both its neighbours, and then keep
    // those on their side: right, the points from `rightFrom` on (the
    // marker's point p when the marker lies short of it, else the next);
    // left, the points before p (the first point at or above the marker).
    const int runStart = first, runEnd = last;
    const int rightFrom = p >= 0 && p <= last && x[p] > stimulus ? p : p + 1;
    if (side == PeakSide::Right && rightFrom > last)
        return;
    if (side == PeakSide::Left && first >= p)
        return;
    const int count = runEnd - runStart + 1;
    const double excursion = t->Markers().GetPeakExcursion(marker);
    const double* run = y + runStart;
    const bool wantMax = polarity == 0 || polarity == 2;
    const bool wantMin = polarity == 1 || polarity == 2;
    // The channel's lists; only the entries a search writes are read.
    int nA = 0, nB = 0;
    const int* ia = m_peakIndexA.data();
    const int* ib = m_peakIndexB.data();
    const double* va = m_peakValueA.data();
    const double* vb = m_peakValueB.data();
    // A failed list counts as an empty one.
    auto listMaxima = [&]
    {
        nA = std::max(0, FindPeaksPositive(run, count, m_peakValueA.data(), m_peakIndexA.data(), excursion,
                                           kPeakListSize));
    };
    auto listMinima = [&]
    {
        nB = std::max(0, FindPeaksNegative(run, count, m_peakValueB.data(), m_peakIndexB.data(), excursion,
                                           kPeakListSize));
    };

    int chosen = -1; // index within the run
    if (side == PeakSide::Any)
    {
        if (polarity == 1)
        {
            listMinima();
            for (int k = 0; k < nB; ++k)
                if (chosen < 0 || vb[k] < y[runStart + chosen])
                    chosen = ib[k];
        }
        else
        {
            listMaxima();
            for (int k = 0; k < nA; ++k)
                if (chosen < 0 || va[k] > y[runStart + chosen])
                    chosen = ia[k];
        }
    }
    else
    {
        if (wantMax)
            listMaxima();
        if (wantMin)
            listMinima();
        if (side == PeakSide::Right)
        {
            // The first candidate of each list on the marker's right.
            auto firstRight = [&](const int* idx, int n)
            {
                for (int k = 0; k < n; ++k)
                    if (runStart + idx[k] >= rightFrom)
                        return idx[k];
                return -1;
            };
            const int a = firstRight(ia, nA), b = firstRight(ib, nB);
            if (a >= 0 && b >= 0)
                chosen = b <= a ? b : a;
            else
                chosen = a >= 0 ? a : b;
        }
        else if (side == PeakSide::Left)
        {
            // The last candidate of each list on the marker's left.
            auto lastLeft = [&](const int* idx, int n)
            {
                for (int k = n - 1; k >= 0; --k)
                    if (runStart + idx[k] < p)
                        return idx[k];
                return -1;
            };
            const int a = lastLeft(ia, nA), b = lastLeft(ib, nB);
            if (a >= 0 && b >= 0)
                chosen = b >= a ? b : a;
            else
                chosen = a >= 0 ? a : b;
        }
        else
        {
            const double c = stimulus;
            double bestDistance = std::numeric_limits<double>::infinity();
            auto consider = [&](const int* idx, int count_)
            {
                for (int k = 0; k < count_; ++k)
                {
                    const double d = std::fabs(x[runStart + idx[k]] - c);
                    if (d < bestDistance)
                    {
                        bestDistance = d;
                        chosen = idx[k];
                    }
                }
            };
            consider(ia, nA);
            consider(ib, nB);
        }
    }
    if (chosen >= 0)
    {
        stimulus = x[runStart + chosen];
        if (found)
            *found = runStart + chosen;
    }
}

void CChannel::SearchPeak(int trace, int marker, int point, double& stimulus, int polarity)
{
    RunPeakSearch(trace, marker, point, stimulus, polarity, PeakSide::Any);
}

void CChannel::SearchPeakLeft(int trace, int marker, int point, double& stimulus, int polarity)
{
    RunPeakSearch(trace, marker, point, stimulus, polarity, PeakSide::Left);
}

void CChannel::SearchPeakRight(int trace, int marker, int point, double& stimulus, int polarity)
{
    RunPeakSearch(trace, marker, point, stimulus, polarity, PeakSide::Right);
}

void CChannel::SearchNearestPeak(int trace, int marker, int point, double& stimulus, int polarity)
{
    RunPeakSearch(trace, marker, point, stimulus, polarity, PeakSide::Nearest);
}

void CChannel::GetTargetSearchData(int trace, double& start, double& stop, const double*& x, const double*& y)
{
    x = y = nullptr;
    CTrace* t = GetTrace(trace);
    if (!t)
        return;
    y = DisplayedValues(*t);
    SearchAxis(*this, *t, x, start, stop);
    if (SearchRangeOn(*t))
    {
        start = t->Markers().GetSearchStart(ActiveIndex(*t), *this);
        stop = t->Markers().GetSearchStop(ActiveIndex(*t), *this);
    }
}

void CChannel::RunTargetSearch(int trace, int marker, double& stimulus, int transition, PeakSide side,
                               int* found)
{
    CTrace* t = GetTrace(trace);
    if (!t || marker < 0 || marker >= CTraceMarker::kSlots)
        return;
    std::vector<double> list;
    std::vector<int> points;
    {
        std::lock_guard lock(TraceDataCritSect);
        double start = 0, stop = 0;
        const double *x = nullptr, *y = nullptr;
        GetTargetSearchData(trace, start, stop, x, y);
        if (!x || !y)
            return;
        const int n = std::clamp(GetPoints(), 0, kPoints);
        const double level = t->Markers().GetTargetValue(marker);
        if (transition == 0)
            FindLevelCrossingsPositive(start, stop, y, x, n, list, level, &points);
        else if (transition == 1)
            FindLevelCrossingsNegative(start, stop, y, x, n, list, level, &points);
        else if (transition == 2)
            FindLevelCrossingsBoth(start, stop, y, x, n, list, level, &points);
    }
    if (list.empty())
        return;
    // Every move below goes to one crossing of the list: the marker stands
    // on the point that completes it where that point's stimulus is the
    // crossing's (a point at the level, or a step between two points of
    // one stimulus), else between points.
    struct Found
    {
        const std::vector<double>& list;
        const std::vector<int>& points;
        int* out;
        double& stimulus;
        void operator()(size_t k) const
        {
            stimulus = list[k];
            if (out)
                *out = points[k];
        }
    } take{list, points, found, stimulus};
    if (list.size() == 1)
    {
        take(0);
        return;
    }
    const double c = stimulus;
    if (side == PeakSide::Any || side == PeakSide::Nearest)
    {
        // Beyond either end of the list both take that end.
        if (list.front() > c)
        {
            take(0);
            return;
        }
        if (c > list.back())
        {
            take(list.size() - 1);
            return;
        }
    }
    switch (side)
    {
    case PeakSide::Right:
        for (size_t k = 0; k < list.size(); ++k)
            if (list[k] > c)
            {
                take(k);
                return;
            }
        return;
    case PeakSide::Left:
        for (size_t k = list.size(); k-- > 0;)
            if (list[k] < c)
            {
                take(k);
                return;
            }
        return;
    case PeakSide::Any:
        for (size_t s = 0; s + 1 < list.size(); ++s)
            if (list[s] < c && c < list[s + 1])
            {
                take(c - list[s] <= list[s + 1] - c ? s : s + 1);
                return;
            }
        return;
    case PeakSide::Nearest:
    {
        size_t best = 0;
        for (size_t s = 1; s < list.size(); ++s)
            if (std::fabs(list[s] - c) < std::fabs(list[best] - c))
                best = s;
        take(best);
        return;
    }
    }
}

void CChannel::SearchTarget(int trace, int marker, double& stimulus, int transition)
{
    RunTargetSearch(trace, marker, stimulus, transition, PeakSide::Any);
}

void CChannel::SearchTargetLeft(int trace, int marker, double& stimulus, int transition)
{
    RunTargetSearch(trace, marker, stimulus, transition, PeakSide::Left);
}

void CChannel::SearchTargetRight(int trace, int marker, double& stimulus, int transition)
{
    RunTargetSearch(trace, marker, stimulus, transition, PeakSide::Right);
}

void CChannel::SearchNearestTarget(int trace, int marker, double& stimulus, int transition)
{
    RunTargetSearch(trace, marker, stimulus, transition, PeakSide::Nearest);
}

void CChannel::UpdateTraceMarkers(int trace)
{
    if (!IsDisplayUpdateOn())
        return;
    TrackMarkers(trace);
    BandwidthSearch(trace);
}

void CChannel::TrackMarkers(int trace)
{
    CTrace* t = GetTrace(trace);
    if (!t)
        return;
    auto track = [&](int i, int coupled)
    {
        const SearchFunction f = t->Markers().GetSearchFunction(i);
        if (f == SearchFunction::Maximum || f == SearchFunction::Minimum)
            MarkerSearchByMode(trace, i, f);
        else if (IsPeakSearch(f))
            MarkerSearchPeak(trace, i, f, coupled);
        else if (IsTargetSearch(f))
            MarkerSearchTarget(trace, i, f, coupled);
    };
    const int count = std::min(t->GetMarkerCount(), CTraceMarker::kSlots - 1);
    for (int i = 0; i < count; ++i)
        if (t->Markers().GetTracking(i))
            track(i, m_bMarkerCouple ? 1 : 0);
    if (t->IsReferenceMarkerOn() && t->Markers().GetTracking(CTraceMarker::kReferenceIndex))
        track(CTraceMarker::kReferenceIndex, 0);
}

namespace
{
// A marker that joins the run a crossing search walks as a point of its own,
// at index `at` (the points from there on one further): none when at < 0.
struct CrossingJoin
{
    int at = -1;
    double x = 0, y = 0;
};

// The crossing of `level` next to `start` in one direction (0 right, 1
// left) on the trace's search axis and shown values, with `join` among
// them: the interpolated stimulus, and the index past (right) or before
// (left) the crossing; 0 without a crossing, -1 without data.
int CrossingFrom(CChannel& channel, CTrace& t, const CrossingJoin& join, int start, double level,
                 double& stimulus, int direction)
{
    std::lock_guard lock(TraceDataCritSect);
    const double* ys = DisplayedValues(t);
    if (!ys)
        return -1;
    const double* xs = nullptr;
    double first = 0, last = 0; // the axis ends, not needed here
    SearchAxis(channel, t, xs, first, last);
    const int n = std::clamp(channel.GetPoints(), 0, CChannel::kPoints);
    // A Smith or polar trace is crossed in the values its reference comes
    // from (the maximum search and the marker readout): the chart's
    // magnitude, resistance or conductance, not the first component.
    std::vector<double> scalars;
    const TraceFormat format = t.GetFormatCode();
    if (CTrace::HasChartScalar(format) && g_pErrCorr)
    {
        const double* second = DisplayedValues2(t);
        scalars.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            scalars[size_t(i)] = CTrace::ChartScalar(format, ys[i], second[i]);
        ys = scalars.data();
    }
    const auto at = [&join](const double* a, double joined, int i) {
        return join.at < 0 || i < join.at ? a[i] : i == join.at ? joined : a[i - 1];
    };
    const auto x = [&](int i) { return at(xs, join.x, i); };
    const auto y = [&](int i) { return at(ys, join.y, i); };
    int lo = -1, hi = -1;
    if (join.at < 0)
        CUtils::FindCrossing(ys, level, n, start, &lo, &hi, direction);
    else
        CUtils::FindCrossingOf(y, level, n + 1, start, &lo, &hi, direction);
    if (lo < 0)
        return 0;
    stimulus = x(lo) + (level - y(lo)) * (x(lo + 1) - x(lo)) / (y(lo + 1) - y(lo));
    return direction == 0 ? hi : lo;
}

// The same on the trace alone; -1 without a trace or data.
int FindCrossingToward(CChannel& channel, int trace, int start, double level, double& stimulus, int direction)
{
    CTrace* t = channel.GetTrace(trace);
    return t ? CrossingFrom(channel, *t, CrossingJoin{}, start, level, stimulus, direction) : -1;
}
} // namespace

int CChannel::FindCrossingRight(int trace, int start, double level, double& stimulus)
{
    return FindCrossingToward(*this, trace, start, level, stimulus, 0);
}

int CChannel::FindCrossingLeft(int trace, int start, double level, double& stimulus)
{
    return FindCrossingToward(*this, trace, start, level, stimulus, 1);
}

void CChannel::BandwidthSearch(int trace)
{
    CTrace* t = GetTrace(trace);
    if (!t || !t->GetBandwidthSearchState())
        return;
    CTraceMarker& markers = t->Markers();
    CTraceMarker::BandwidthResult r{};
    int p = 0;
    double v = 0;
    CrossingJoin join;
    if (t->GetBandwidthSearchRef() != 0)
    {
        const int m = markers.GetActiveMarker() - 1;
        if (m < 0 || m >= CTraceMarker::kSlots)
        {
            markers.SetBandwidthResult(r);
            return;
        }
        const double xm = MarkerStimulus(*t, m);
        v = MarkerValue(*t, m);
        p = -1;
        bool between = false; // strictly between points p - 1 and p
        {
            std::lock_guard lock(TraceDataCritSect);
            const double* x = nullptr;
            double start = 0, stop = 0;
            SearchAxis(*this, *t, x, start, stop);
            const int n = DisplayedValues(*t) ? std::clamp(GetPoints(), 0, kPoints) : 0;
            for (int i = 0; i + 1 < n; ++i)
                if (x[i] <= xm && xm <= x[i + 1])
                {
                    p = i + 1;
                    between = x[i] < xm && xm < x[i + 1];
                    break;
                }
        }
        if (p < 0)
        {
            r[5] = v;
            markers.SetBandwidthResult(r);
            return;
        }
        const MarkerPoint* record = m == CTraceMarker::kReferenceIndex  ? &markers.ReferenceMarker()
                                    : m < int(markers.Markers().size()) ? &markers.Markers()[size_t(m)]
                                                                        : nullptr;
        if (const int placed = record ? PlacedPoint(*t, *record) : -1; placed >= 0)
            p = placed;
        // The edges lie on either side of the marker itself: between two
        // points of a rectangular trace (whose readout is the straight line
        // between them) it joins the run as a point of its own, so that
        // neither search takes a crossing on the marker's far side for one
        // on its near side.
        else if (!IsChartDisplay(t->GetDisplayType()) && between)
            join = {p, xm, v};
    }
    else
    {
        double x = 0;
        SearchMaximum(p, x, v, trace, -1);
    }
    r[5] = v;
    if (GetSpanStimulus() == 0)
    {
        markers.SetBandwidthResult(r);
        return;
    }
    const double level = v + t->GetBandwidthValue();
    auto crossing = [&](int direction, int from, double at, double& stimulus)
    { return CrossingFrom(*this, *t, join, from, at, stimulus, direction); };
    double left = 0, right = 0;
    double s1 = 0, s2 = 0;
    if (t->GetBandwidthSearchType() == 0)
    {
        if (crossing(1, p, level, s1) > 0)
        {
            left = s1;
            if (crossing(0, p, level, s2) > p)
                right = s2;
            else
                left = right = 0;
        }
    }
    else
    {
        const int a = crossing(1, p, level, s1);
        if (a > 0)
        {
            right = s1;
            if (crossing(1, a, level, s2) > 0)
                left = s2;
            // The other edge lies beyond the first crossing, not on it.
            else if (crossing(0, a + 1, level, s2) > a + 1)
            {
                left = right;
                right = s2;
            }
            else
                left = right = 0;
        }
        else
        {
            const int b = crossing(0, p, level, s1);
            if (b > p)
            {
                left = s1;
                if (crossing(0, b, level, s2) > b)
                    right = s2;
                else
                    left = right = 0;
            }
        }
    }
    const double bandwidth = right - left;
    const double center = (left + right) / 2;
    r = {bandwidth, center, left, right, bandwidth == 0 ? 0 : center / bandwidth, v};
    markers.SetBandwidthResult(r);
}
