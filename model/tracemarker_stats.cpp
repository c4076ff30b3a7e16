// Marker search ranges, readouts, the trace statistics and the delta-marker
// text.
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <mutex>

#include "core/chartreadout.h"
#include "core/globals.h"
#include "core/siformat.h"
#include "core/utils.h"
#include "errcorr.h"
#include "model/channel.h"
#include "model/stimulusspan.h"
#include "model/trace.h"
#include "model/tracemarker.h"

namespace
{
constexpr int kReferenceNumber = CTraceMarker::kReferenceNumber;

// The stored range that marker i selects (range index outside 0..15: 0).
int RangeSlot(const CTraceMarker& m, int i)
{
    const int k = m.GetMarkerState(i);
    return k >= 0 && k < CChannel::kSearchRanges ? k : 0;
}
} // namespace

// The same cap bounds the loop in UpdateMarkerReadouts, so a marker beyond it gets no readout. The
// lock is released on return, so the count is a snapshot that another thread may outdate.
int CTraceMarker::ListedCount() const
{
    std::lock_guard lock(TraceDataCritSect);
    return std::min<int>(int(m_markers.size()), kSlots - 1);
}

void CTraceMarker::SetTargetValueChecked(int i, double v)
{
    if (i >= 0 && i < kSlots)
        m_dTargetValue[size_t(i)] = v;
}

// With one common range the marker index plays no part. Otherwise the marker's state picks one of
// the channel's stored ranges, and markers with equal states share that range.
double CTraceMarker::GetSearchStart(int i, const CChannel& channel) const
{
    if (!m_bMultipleRanges)
        return m_dSearchStart;
    return channel.GetSearchRange(RangeSlot(*this, i)).start;
}

double CTraceMarker::GetSearchStop(int i, const CChannel& channel) const
{
    if (!m_bMultipleRanges)
        return m_dSearchStop;
    return channel.GetSearchRange(RangeSlot(*this, i)).stop;
}

void CTraceMarker::SetSearchStart(int i, double x, CChannel& channel)
{
    if (!m_bMultipleRanges)
    {
        m_dSearchStart = x;
        return;
    }
    // The stored range is read, changed in one bound and written back, which keeps its stop.
    // Another marker that selects the same slot sees the new start too.
    const int k = RangeSlot(*this, i);
    SearchRange r = channel.GetSearchRange(k);
    r.start = x;
    channel.SetSearchRange(k, r);
}

void CTraceMarker::SetSearchStop(int i, double x, CChannel& channel)
{
    if (!m_bMultipleRanges)
    {
        m_dSearchStop = x;
        return;
    }
    const int k = RangeSlot(*this, i);
    SearchRange r = channel.GetSearchRange(k);
    r.stop = x;
    channel.SetSearchRange(k, r);
}

// Lower and upper points lie side by side, so marker index 3 uses entries 6 and 7, while the
// reference marker has a pair of its own. The index is not checked here: callers pass a valid
// slot.
const MarkerPoint& CTraceMarker::GetBracketPoint(int i, int upper) const
{
    if (i == kReferenceIndex)
        return m_referenceBracket[upper ? 1 : 0];
    return m_bracketPoints[size_t(2 * i + (upper ? 1 : 0))];
}

void CTraceMarker::SetBracket(int i, int index, const MarkerPoint& lower, const MarkerPoint& upper)
{
    if (i < 0 || i >= kSlots)
        return;
    // The index is kept for the reference marker as well; only its two points are stored apart
    // from the list's.
    m_nBracketIndex[size_t(i)] = index;
    if (i == kReferenceIndex)
    {
        m_referenceBracket[0] = lower;
        m_referenceBracket[1] = upper;
        return;
    }
    m_bracketPoints[size_t(2 * i)] = lower;
    m_bracketPoints[size_t(2 * i + 1)] = upper;
}

// Both ends are included, so the divisor is last - first + 1: values 2, 4, 6 give 12 / 3 = 4. The
// caller must pass last >= first, as ComputeStatistics ensures.
double CTraceMarker::StatsMean(const double* values, int first, int last)
{
    double sum = 0;
    for (int i = first; i <= last; ++i)
        sum += values[i];
    return sum / (last - first + 1);
}

// The squared deviations are divided by the number of points, not by one less: 2, 4, 6 with mean 4
// give sqrt(8 / 3), about 1.63. The mean must be that of the same range.
double CTraceMarker::StatsStdDev(const double* values, int first, int last, double mean)
{
    if (first == last)
        return 0;
    double sum = 0;
    for (int i = first; i <= last; ++i)
        sum += (values[i] - mean) * (values[i] - mean);
    return std::sqrt(sum / (last - first + 1));
}

double CTraceMarker::StatsPeakToPeak(const double* values, int first, int last, double& max, double& min)
{
    // Seeding both extremes from the first value keeps ranges of one sign right: -3, -1, -7 give a
    // maximum of -1, a minimum of -7 and a result of 6.
    double hi = values[first], lo = values[first];
    for (int i = first + 1; i <= last; ++i)
    {
        hi = std::max(hi, values[i]);
        lo = std::min(lo, values[i]);
    }
    max = hi;
    min = lo;
    return max - min;
}

void CTraceMarker::ComputeStatistics(const double* values, int first, int last)
{
    // A null array or an empty or negative range leaves the previous results standing instead of
    // clearing them.
    if (!values || first < 0 || last < first)
        return;
    m_delta.dMean = StatsMean(values, first, last);
    // The deviation is taken about the mean just stored, so the mean has to be computed first.
    m_delta.dStdDev = StatsStdDev(values, first, last, m_delta.dMean);
    double max = 0, min = 0;
    m_delta.dPeakToPeak = StatsPeakToPeak(values, first, last, max, min);
}

void CTraceMarker::FormatDeltaTable(const CChannel& channel, int trace)
{
    const CTrace* t = channel.GetTrace(trace);
    const int count = t ? t->GetMarkerCount() : 0;
    const int a = m_delta.nFirst, b = m_delta.nSecond;
    // This text stays when either marker of the pair does not exist; the row then still names both
    // numbers.
    std::string distance = "0.0";
    // Marker numbers start at 1 while the list starts at 0, hence the number - 1 below. The
    // reference counts as present here whether or not it is switched on, and without a trace no
    // numbered marker exists.
    auto exists = [&](int number) { return number == kReferenceNumber || (number >= 1 && count >= number); };
    auto stimulus = [&](int number)
    { return number == kReferenceNumber ? m_reference.stimulus : GetMarkerStimulus(number - 1); };
    // The distance in the unit of the trace's axis: a transformed trace's
    // markers stand at times.
    const bool timeDomain = t && t->IsTimeDomainOn();
    StimulusSpan d = StimulusSpanOf(exists(a) && exists(b) ? std::fabs(stimulus(a) - stimulus(b)) : 0,
                                    channel.SweepTypeSetting() == SweepType::PowerSweep, timeDomain,
                                    t ? t->GetTimeDomainUnit() : 0, t ? t->GetVelocityFactor() : 1);
    // A distance below the span's zeroBelow threshold prints as zero. The absolute difference
    // above makes the pair 1-2 read the same as 2-1.
    if (exists(a) && exists(b))
        distance = FormatSIValueDigits(d.value < d.zeroBelow ? 0 : d.value, 5);
    // The two-column numbers keep the rows aligned: markers 1 and 12 give " 1-12 : " before the
    // distance. snprintf cuts a text that would overrun the buffer.
    char text[96];
    if (a == kReferenceNumber && b == kReferenceNumber)
        std::snprintf(text, sizeof text, " R-R  : %s%s", distance.c_str(), d.unit);
    else if (a == kReferenceNumber)
        std::snprintf(text, sizeof text, "R-%2d : %s%s", b, distance.c_str(), d.unit);
    else if (b == kReferenceNumber)
        std::snprintf(text, sizeof text, "%2d-R  : %s%s", a, distance.c_str(), d.unit);
    else
        std::snprintf(text, sizeof text, "%2d-%2d : %s%s", a, b, distance.c_str(), d.unit);
    m_delta.strText = text;
}

bool CTrace::HasChartScalar(TraceFormat format)
{
    // This is a range test on the enumeration's order, so a format inserted between SmithLog and
    // PolarLin is counted in unless it is excluded like SmithReIm.
    return format >= TraceFormat::SmithLog && format <= TraceFormat::PolarLin && format != TraceFormat::SmithReIm;
}

double CTrace::ChartScalar(TraceFormat format, double first, double second)
{
    // Without the error correction object the first formatted value stands in for the chart
    // readout.
    return g_pErrCorr ? ChartReadout(*g_pErrCorr, format, first, second).first : first;
}

namespace
{
// Value on the straight line through points i and i + 1 at x.
double OnLine(const double* x, const double* y, int i, double at)
{
    // Two points on one stimulus have no slope; returning the left one avoids a division by zero.
    if (x[i + 1] == x[i])
        return y[i];
    // Points (10, 1) and (20, 3) give 1 + 2 * 5 / 10 = 2 at 15.
    return y[i] + (y[i + 1] - y[i]) * (at - x[i]) / (x[i + 1] - x[i]);
}
} // namespace

void CTrace::UpdateMarkerValues(const CChannel& channel)
{
    // Each pass takes the trace data lock for itself. The statistics use the markers' positions,
    // not the values read here.
    UpdateMarkerReadouts(channel);
    UpdateStatistics(channel);
}

void CTrace::UpdateMarkerReadouts(const CChannel& channel)
{
    if (DisplaySetting() == TraceDisplay::Off)
        return;
    // The measurement thread and a marker move may both refresh readouts;
    // one at a time, and never beside a half-written block.
    std::lock_guard lock(TraceDataCritSect);
    // The memory arrays are read only when memory alone is displayed; the other visible modes read
    // the data arrays.
    const bool memory = DisplaySetting() == TraceDisplay::Memory;
    const double* v1 = memory ? GetFormattedMemory() : GetFormattedData();
    const double* v2 = memory ? GetFormattedMemory2() : GetFormattedData2();
    const bool time = m_bTimeDomainOn != 0;
    const double* x = time ? GetTimeDomainAxis() : channel.GetStimulusArray();
    const double a = channel.GetDisplayStartX(m_nTrace), b = channel.GetDisplayStopX(m_nTrace);
    const TraceFormat format = GetFormatCode();
    const bool chart = IsChartDisplay(m_displayType);
    // The order stimulus, first value, second value is also the order in which lo and hi are
    // filled and handed to MarkerPoint below.
    const double* const arrays[3] = {x, v1, v2};

    auto readout = [&](MarkerPoint& marker, int slot)
    {
        // A marker placed on one of two points that share its stimulus reads
        // that point, on both sides of its bracket.
        if (const int p = channel.PlacedPoint(*this, marker); p >= 0)
        {
            const MarkerPoint at(x[p], v1[p], v2[p], 0);
            m_markers.SetBracket(slot, p, at, at);
            if (chart)
            {
                // The interpolation works on copies and only the three values are taken back, so
                // the marker's own stimulus stays as it was set.
                MarkerPoint lower = at, upper = at, target = marker;
                CUtils::InterpolateMarkerPoint(lower, upper, target, int(format));
                marker.value1 = target.value1;
                marker.value2 = target.value2;
                marker.value3 = target.value3;
                return;
            }
            marker.value1 = v1[p];
            marker.value2 = marker.value3 = 0;
            return;
        }
        double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
        // On a rectangular time-domain display a marker outside the shown window reads at the
        // nearer edge: with a window of 0 to 10, one at 12 reads at 10 but keeps its stimulus of
        // 12. The min and max are needed because std::clamp requires ordered bounds.
        double at =
            chart || !time ? marker.stimulus : std::clamp(marker.stimulus, std::min(a, b), std::max(a, b));
        // The search receives a pointer, so it gets a copy and the position used for the value
        // below cannot change.
        double probe = at;
        const int index = channel.FindStimulusBracket(&probe, arrays, a, b, lo, hi);
        MarkerPoint lower(lo[0], lo[1], lo[2], 0), upper(hi[0], hi[1], hi[2], 0);
        m_markers.SetBracket(slot, index, lower, upper);
        if (chart)
        {
            // With no bracket the chart values of the last readout remain, although the bracket
            // recorded above is already the new one.
            if (index < 0)
                return;
            MarkerPoint target = marker;
            CUtils::InterpolateMarkerPoint(lower, upper, target, int(format));
            marker.value1 = target.value1;
            marker.value2 = target.value2;
            marker.value3 = target.value3;
            return;
        }
        // Rectangular formats need a single value. The bracket values returned in l and u are not
        // used, and the other two readouts are zeroed so that none is left from a chart format.
        double l[2], u[2];
        channel.ValueAtStimulus(a, b, x, at, v1, marker.value1, l, u);
        marker.value2 = marker.value3 = 0;
    };

    std::vector<MarkerPoint>& list = m_markers.Markers();
    const int listed = std::min<int>(int(list.size()), CTraceMarker::kSlots - 1);
    // A marker's position in the list is also its bracket slot.
    for (int i = 0; i < listed; ++i)
        readout(list[size_t(i)], i);
    if (m_bReferenceMarkerOn)
        readout(m_markers.ReferenceMarker(), CTraceMarker::kReferenceIndex);
}

void CTrace::UpdateStatistics(const CChannel& channel)
{
    // A pass over every point: only for a display that shows them.
    if (DisplaySetting() == TraceDisplay::Off || !m_bStatisticsOn)
        return;
    std::lock_guard lock(TraceDataCritSect);
    const double* x = m_bTimeDomainOn != 0 ? GetTimeDomainAxis() : channel.GetStimulusArray();
    // The point count is limited to kPoints, the size of the buffer allocated below.
    const TraceFormat format = GetFormatCode();
    // Statistics over the data (never the memory), whatever is shown.
    const int n = std::clamp(channel.GetPoints(), 0, kPoints);
    if (n == 0)
        return;
    // The buffer is allocated on the first use at full size and then kept, so a change in the
    // number of points needs no new allocation.
    if (!m_pStatistics)
        m_pStatistics = std::make_unique<double[]>(kPoints);
    // The statistics run on a copy because the end points may be overwritten below; the formatted
    // data must stay as measured.
    double* buffer = m_pStatistics.get();
    const double* d1 = GetFormattedData();
    const double* d2 = GetFormattedData2();
    if (HasChartScalar(format))
        for (int i = 0; i < n; ++i)
            buffer[i] = ChartScalar(format, d1[i], d2[i]);
    else
        std::copy(d1, d1 + n, buffer);
    int first = 0, last = n - 1;
    if (m_bStatisticsRangeOn)
    {
        const MarkerDeltaStats& pair = m_markers.GetDeltaStats();
        // The reference marker bounds the range while it is on; off, its
        // record holds no place on the axis.
        auto exists = [&](int number)
        {
            if (number == 16)
                return m_bReferenceMarkerOn != 0;
            // Both the marker count and the list's real size are checked, since the record lookup
            // below indexes the list directly.
            return number >= 1 && m_nMarkerCount >= number && size_t(number) <= m_markers.Markers().size();
        };
        // If either marker is missing, the statistics keep their last values.
        if (!exists(pair.nFirst) || !exists(pair.nSecond))
            return;
        auto record = [&](int number) -> const MarkerPoint&
        { return number == 16 ? m_markers.ReferenceMarker() : m_markers.Markers()[size_t(number - 1)]; };
        const MarkerPoint& ma = record(pair.nFirst);
        const MarkerPoint& mb = record(pair.nSecond);
        const int pa = channel.PlacedPoint(*this, ma), pb = channel.PlacedPoint(*this, mb);
        // Taken in stimulus order (on one stimulus, in point order), so a
        // pair whose first marker lies right of its second bounds the same
        // points.
        const bool swapped = mb.stimulus < ma.stimulus || (mb.stimulus == ma.stimulus && pb >= 0 && pa > pb);
        const MarkerPoint& lower = swapped ? mb : ma;
        const MarkerPoint& upper = swapped ? ma : mb;
        const int placedLower = swapped ? pb : pa, placedUpper = swapped ? pa : pb;
        const double sa = lower.stimulus, sb = upper.stimulus;
        // The range reaches outward from the markers: l is the near point on the lower side of the
        // first bound, u the one on the upper side of the second. Equal bracket indices mean that
        // the bound lies on a point.
        int l = 0, above = 0, u = 0, below = 0;
        CUtils::FindBracket(x, sa, n, &l, &above);
        CUtils::FindBracket(x, sb, n, &below, &u);
        // Where points share a bound's stimulus (the join of two segments)
        // the bisection meets any one of them: the range takes them all,
        // unless the marker stands on one of them.
        if (l == above)
            while (l > 0 && x[l - 1] == x[l])
                above = --l;
        // With stimuli 1, 2, 2, 3 and an upper bound of 2 met at index 1, u moves on to 2. The
        // loop above does the mirror step for the lower bound.
        if (below == u)
            while (u + 1 < n && x[u + 1] == x[u])
                below = ++u;
        // A placed marker overrides the widening, and equal indices make the measured value count
        // without interpolation.
        if (placedLower >= 0)
            l = above = placedLower;
        if (placedUpper >= 0)
            u = below = placedUpper;
        // Both end values from the measured points, before either is replaced.
        const double va = l != above ? OnLine(x, buffer, l, sa) : buffer[l];
        const double vb = below != u ? OnLine(x, buffer, below, sb) : buffer[u];
        // The end points take the values at the markers themselves. For stimuli 10, 20, 30, 40
        // with values 1, 3, 5, 7 and markers at 15 and 35, the range becomes 2, 3, 5, 6, whose
        // mean is 4.
        buffer[l] = va;
        buffer[u] = vb;
        first = l;
        last = u;
        // ComputeStatistics ignores a range whose end precedes its start, so the ends are put in
        // order first.
        if (last < first)
            std::swap(first, last);
    }
    m_markers.ComputeStatistics(buffer, first, last);
}
