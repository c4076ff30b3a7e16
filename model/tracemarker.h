#pragma once

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "core/markerpoint.h"
#include "core/relaxedatomic.h"
#include "model/searchfunction.h"

class CCrcFile;
class CChannel;

struct ScreenRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The delta-marker pair of a trace (markers numbered 1..16, 16 = reference)
// with the statistics over the range they bound.
struct MarkerDeltaStats
{
    RelaxedAtomic<int> nFirst = 1; // the pair the page or a link sets, read by the paint
    RelaxedAtomic<int> nSecond = 1;
    double dMean = 0;
    double dStdDev = 0;
    double dPeakToPeak = 0;
    double dSpare = 0;
    std::string strText;
};

// Markers 1..15 of a trace (stored 0-based) and the reference marker (index
// 15 in the per-marker settings), with their search settings. Plain values:
// the marker pages, remote commands and the measurement thread read and
// write them without a lock.
class CTraceMarker
{
  public:
    static constexpr int kSlots = 16;
    static constexpr int kReferenceIndex = 15;
    // The reference marker's number where markers are numbered from 1 (the
    // marker pages, the remote commands, the delta table).
    static constexpr int kReferenceNumber = kReferenceIndex + 1;

    CTraceMarker();
    virtual ~CTraceMarker() = default;

    std::vector<MarkerPoint>& Markers() { return m_markers; }
    const std::vector<MarkerPoint>& Markers() const { return m_markers; }
    // The markers the list holds, at most the readout slots: read under the
    // trace-data lock the list changes under, for a reader that holds no
    // lock (the mouse over a graph while a link adds or removes markers).
    int ListedCount() const;
    MarkerPoint& ReferenceMarker() { return m_reference; }
    const MarkerPoint& ReferenceMarker() const { return m_reference; }

    // Index outside the list: reads marker 0 (0 for an empty list), writes nothing.
    double GetMarkerStimulus(int i) const;
    void SetMarkerStimulus(int i, double x);
    // The range index of marker i; 15 is the reference marker.
    int GetMarkerState(int i) const;
    void SetMarkerState(int i, int v);

    // Set by the keys and the remote marker commands while the graphs read it
    // to paint: an atomic access (the list's copies copy it plainly).
    int GetActiveMarker() const
    {
        return std::atomic_ref<int>(const_cast<int&>(m_nActiveMarker)).load(std::memory_order_relaxed);
    }
    void SetActiveMarker(int n) { std::atomic_ref<int>(m_nActiveMarker).store(n, std::memory_order_relaxed); }
    SearchFunction GetSearchFunction(int i) const { return m_searchFunction[size_t(i)]; }
    void SetSearchFunction(int i, SearchFunction f) { m_searchFunction[size_t(i)] = f; }
    int GetPeakPolarity(int i) const { return m_nPeakPolarity[size_t(i)]; }
    void SetPeakPolarity(int i, int v) { m_nPeakPolarity[size_t(i)] = v; }
    int GetTargetTransition(int i) const { return m_nTargetTransition[size_t(i)]; }
    void SetTargetTransition(int i, int v) { m_nTargetTransition[size_t(i)] = v; }
    int GetMultipleRangesOn() const { return m_bMultipleRanges; }
    void SetMultipleRangesOn(int on) { m_bMultipleRanges = on; }
    double GetSingleSearchStart() const { return m_dSearchStart; }
    double GetSingleSearchStop() const { return m_dSearchStop; }
    void SetSingleSearchRange(double start, double stop)
    {
        m_dSearchStart = start;
        m_dSearchStop = stop;
    }
    const MarkerDeltaStats& GetDeltaStats() const { return m_delta; }
    void SetDeltaPair(int first, int second)
    {
        m_delta.nFirst = first;
        m_delta.nSecond = second;
    }
    int GetAnnotationXPos() const { return m_nAnnotX; }
    int GetAnnotationYPos() const { return m_nAnnotY; }
    void SetAnnotationXPos(int x) { m_nAnnotX = x; }
    void SetAnnotationYPos(int y) { m_nAnnotY = y; }
    double GetPeakExcursion(int i) const { return m_dPeakExcursion[size_t(i)]; }
    void SetPeakExcursion(int i, double v) { m_dPeakExcursion[size_t(i)] = v; }
    double GetTargetValue(int i) const { return m_dTargetValue[size_t(i)]; }
    void SetTargetValue(int i, double v) { m_dTargetValue[size_t(i)] = v; }
    int GetTracking(int i) const { return m_bTracking[size_t(i)]; }
    void SetTracking(int i, int on) { m_bTracking[size_t(i)] = on; }
    int IsMarkerDiscrete(int i) const { return m_bDiscrete[size_t(i)]; }
    void SetMarkerDiscrete(int i, int on) { m_bDiscrete[size_t(i)] = on; }
    void SetSearchLineX(int start, int stop)
    {
        m_nSearchLineStartX = start;
        m_nSearchLineStopX = stop;
    }
    int GetSearchLineStartX() const { return m_nSearchLineStartX; }
    int GetSearchLineStopX() const { return m_nSearchLineStopX; }

    // The marker record of the channel state file. Load takes the record
    // only when it is whole (at most 15 markers, nothing missing) and reports
    // whether it did; otherwise the markers stay as they were.
    void Save(CCrcFile& file) const;
    bool Load(CCrcFile& file);
    // Takes the fields the record carries from another marker set.
    void AssignRecord(const CTraceMarker& other);
    // Bytes of a record with m markers.
    static constexpr size_t RecordSize(size_t m)
    {
        return 8 + kSlots * 40 + 4 + 4 + m * 32 + 32 + 16 + 8 + 8;
    }
    static constexpr int kMaxMarkers = 15;

    // --- search ranges, readouts and statistics (tracemarker_stats.cpp)
    // Writes only for 0 <= i <= 15.
    void SetTargetValueChecked(int i, double v);
    // The single range, or with multiple ranges on the channel's stored
    // range that marker i (15: reference) selects; a selection outside
    // 0..15 uses stored range 0.
    double GetSearchStart(int i, const CChannel& channel) const;
    double GetSearchStop(int i, const CChannel& channel) const;
    void SetSearchStart(int i, double x, CChannel& channel);
    void SetSearchStop(int i, double x, CChannel& channel);
    // Over values[first..last], both included (first <= last).
    static double StatsMean(const double* values, int first, int last);
    // Population deviation; 0 for a single point.
    static double StatsStdDev(const double* values, int first, int last, double mean);
    static double StatsPeakToPeak(const double* values, int first, int last, double& max, double& min);
    void ComputeStatistics(const double* values, int first, int last);
    // The delta pair's text from the stimuli of its two markers.
    void FormatDeltaTable(const CChannel& channel, int trace);
    // Bandwidth, center, low, high, Q, loss of the last bandwidth search.
    using BandwidthResult = std::array<double, 6>;
    const BandwidthResult& GetBandwidthResult() const { return m_bandwidthResult; }
    void SetBandwidthResult(const BandwidthResult& r) { m_bandwidthResult = r; }
    // Measured points around marker i (15: reference), as the readout
    // update left them: the index of the lower point (-1 outside the x
    // range) and the two points.
    int GetBracketIndex(int i) const { return m_nBracketIndex[size_t(i)]; }
    const MarkerPoint& GetBracketPoint(int i, int upper) const;
    void SetBracket(int i, int index, const MarkerPoint& lower, const MarkerPoint& upper);
    // Pixel row of marker i's target line as the plot last drew it.
    int GetTargetLineY(int i) const { return m_nTargetLineY[size_t(i & 15)]; }
    void SetTargetLineY(int i, int y) { m_nTargetLineY[size_t(i & 15)] = y; }
    // Screen rectangles of marker i's readout texts (15: reference row):
    // 0 number, 1 stimulus, 2..4 the values; the plot writes them.
    ScreenRect GetReadoutRect(int i, int k) const
    {
        return i == kReferenceIndex ? m_referenceAnnotRects[size_t(k % 5)]
                                    : m_annotRects[size_t(i % 15)][size_t(k % 5)];
    }
    void SetReadoutRect(int i, int k, const ScreenRect& r)
    {
        if (i == kReferenceIndex)
            m_referenceAnnotRects[size_t(k % 5)] = r;
        else if (i >= 0 && i < 15)
            m_annotRects[size_t(i)][size_t(k % 5)] = r;
    }

  private:
    RelaxedAtomic<int> m_nAnnotX = 0; // set by a page or a link, read by the paint
    RelaxedAtomic<int> m_nAnnotY = 0;
    std::array<int, kSlots> m_nPeakPolarity{};
    std::array<int, kSlots> m_nTargetTransition{};
    std::array<double, kSlots> m_dPeakExcursion{};
    std::array<double, kSlots> m_dTargetValue{};
    std::array<SearchFunction, kSlots> m_searchFunction{};
    std::array<int, kSlots> m_bTracking{};
    std::array<int, kSlots> m_bDiscrete{};
    int m_nActiveMarker = 0;
    std::vector<MarkerPoint> m_markers;
    MarkerPoint m_reference;
    std::array<int, kSlots> m_nBracketIndex{};
    std::array<MarkerPoint, 2 * kSlots> m_bracketPoints{};
    std::array<MarkerPoint, 2> m_referenceBracket{};
    // The search-range switch and the single range: set by a page or a link,
    // read by the searches and the paint.
    RelaxedAtomic<int> m_bMultipleRanges = 0;
    RelaxedAtomic<double> m_dSearchStart = 0;
    RelaxedAtomic<double> m_dSearchStop = 0;
    int m_nSearchLineStartX = 0;
    int m_nSearchLineStopX = 0;
    MarkerDeltaStats m_delta;
    std::array<double, 6> m_bandwidthResult{};
    std::array<std::array<ScreenRect, 5>, 15> m_annotRects{};
    std::array<ScreenRect, 5> m_referenceAnnotRects{};
    std::array<int, kSlots> m_nTargetLineY{};
};
