// Markers: peak and crossing lists, searches on fixture traces, tracking,
// bandwidth, readouts, statistics, coupling and the marker list.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <limits>
#include <mutex>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "channelfixture.h"
#include "core/crcfile.h"
#include "core/globals.h"
#include "errcorr.h"
#include "model/markersearch.h"
#include "testfolder.h"

namespace
{

// ---------------------------------------------------------------- lists

struct PeakCase
{
    const char* name;
    std::vector<double> y;
    double excursion;
    std::vector<int> maxima;
    std::vector<int> minima;
};

TEST(MarkerLists, PeaksOfFixtureRuns)
{
    const std::vector<PeakCase> cases{
        {"constant", {2, 2, 2, 2, 2}, 0, {}, {}},
        {"plateau counts at its first point", {0, 1, 1, 1, 0}, 0, {1}, {}},
        {"valley plateau", {1, 0, 0, 1}, 0, {}, {1}},
        {"two equal maxima", {0, 5, 0, 5, 0}, 0, {1, 3}, {2}},
        {"end points are never candidates", {9, 0, 1, 0, 9}, 0, {2}, {1, 3}},
        {"negative excursion keeps all", {0, 1, 0, 2, 0}, -1, {1, 3}, {2}},
        // Ripple of 1 dB around one 10 dB peak: excursion 0 keeps every
        // ripple, 3 dB only the peak; the minima between them drop too.
        {"noisy, excursion 0", {0, 1, 0, 1, 0, 10, 0, 1, 0}, 0, {1, 3, 5, 7}, {2, 4, 6}},
        {"noisy, excursion 3", {0, 1, 0, 1, 0, 10, 0, 1, 0}, 3, {5}, {4, 6}},
    };
    for (const PeakCase& c : cases)
    {
        std::vector<double> values(c.y.size());
        std::vector<int> indexes(c.y.size());
        const int nMax = FindPeaksPositive(c.y.data(), int(c.y.size()), values.data(), indexes.data(),
                                           c.excursion, int(c.y.size()));
        ASSERT_EQ(nMax, int(c.maxima.size())) << c.name;
        for (int k = 0; k < nMax; ++k)
        {
            EXPECT_EQ(indexes[size_t(k)], c.maxima[size_t(k)]) << c.name;
            EXPECT_EQ(values[size_t(k)], c.y[size_t(c.maxima[size_t(k)])]) << c.name;
        }
        const int nMin = FindPeaksNegative(c.y.data(), int(c.y.size()), values.data(), indexes.data(),
                                           c.excursion, int(c.y.size()));
        ASSERT_EQ(nMin, int(c.minima.size())) << c.name;
        for (int k = 0; k < nMin; ++k)
            EXPECT_EQ(indexes[size_t(k)], c.minima[size_t(k)]) << c.name;
    }
}

TEST(MarkerLists, PeakListRefusalsAndCapacity)
{
    double v[4];
    int idx[4];
    const double two[2] = {0, 1};
    EXPECT_EQ(FindPeaksPositive(two, 2, v, idx, 0, 4), -2);
    EXPECT_EQ(FindPeaksNegative(nullptr, 5, v, idx, 0, 4), -1);
    EXPECT_EQ(FindPeaksPositive(two, 2, nullptr, idx, 0, 4), -1);

    // 20001 alternating points hold 10000 maxima; a list of 4 takes the
    // four leftmost and nothing is written past it (the sanitizer build
    // sees any overrun of these exact-size arrays).
    std::vector<double> saw(20001);
    for (size_t i = 0; i < saw.size(); ++i)
        saw[i] = i % 2 ? 1.0 : 0.0;
    auto values = std::make_unique<double[]>(4);
    auto indexes = std::make_unique<int[]>(4);
    EXPECT_EQ(FindPeaksPositive(saw.data(), int(saw.size()), values.get(), indexes.get(), 0, 4), 4);
    EXPECT_EQ(indexes[3], 7);
    std::vector<double> all(10000);
    std::vector<int> allIdx(10000);
    EXPECT_EQ(FindPeaksPositive(saw.data(), int(saw.size()), all.data(), allIdx.data(), 0, 10000), 10000);
    EXPECT_EQ(allIdx.back(), 19999);
}

// The peak list as a plain reading of its rules: the slope of each step
// (flat steps taking the slope to their right), the candidates where it
// turns, then for each candidate the walks to its left and right shoulders,
// point by point, bounded by the last kept and the next candidate.
int PeakListByWalks(const std::vector<double>& y, bool maxima, double excursion, int capacity,
                    std::vector<double>& values, std::vector<int>& indexes)
{
    const int count = int(y.size());
    std::vector<int> s(size_t(count - 1));
    for (int j = 0; j < count - 1; ++j)
        s[size_t(j)] = (y[size_t(j + 1)] > y[size_t(j)]) - (y[size_t(j + 1)] < y[size_t(j)]);
    for (int j = count - 2; j >= 0; --j)
        if (s[size_t(j)] == 0)
            s[size_t(j)] = j == count - 2 ? 1 : (s[size_t(j + 1)] >= 0 ? 1 : -1);
    const int before = maxima ? 1 : -1;
    std::vector<int> candidates;
    for (int j = 0; j + 1 < count - 1 && int(candidates.size()) < capacity; ++j)
        if (s[size_t(j)] == before && s[size_t(j + 1)] == -before)
            candidates.push_back(j + 1);
    values.clear();
    indexes.clear();
    auto lower = [maxima](double a, double b) { return maxima ? a < b : a > b; };
    auto rise = [maxima](double peak, double q)
    { return maxima ? peak - q : (peak > q ? peak - q : q - peak); };
    int leftBound = 0;
    for (size_t c = 0; c < candidates.size(); ++c)
    {
        const int p = candidates[c];
        bool keep = excursion <= 0;
        int q = p;
        while (q - 1 >= leftBound && lower(y[size_t(q - 1)], y[size_t(q)]))
            --q;
        keep = keep || rise(y[size_t(p)], y[size_t(q)]) >= excursion;
        const int rightBound = c + 1 < candidates.size() ? candidates[c + 1] : count - 1;
        q = p;
        while (q + 1 <= rightBound && lower(y[size_t(q + 1)], y[size_t(q)]))
            ++q;
        keep = keep || rise(y[size_t(p)], y[size_t(q)]) >= excursion;
        if (keep)
        {
            values.push_back(y[size_t(p)]);
            indexes.push_back(p);
        }
        leftBound = keep ? p : 0;
    }
    return int(indexes.size());
}

TEST(MarkerLists, PeakListAgreesWithWalkingTheRules)
{
    std::mt19937 rng(57);
    std::uniform_real_distribution<double> uniform(-1, 1);
    std::uniform_int_distribution<int> level(0, 3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Kinds of trace: noise, coarse levels (plateaus everywhere), levels
    // with NaN and infinities, a band-pass with noise, a staircase.
    auto trace = [&](int kind, int n)
    {
        std::vector<double> y(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            const double u = (i - n / 2.0) / (n / 8.0 + 1);
            switch (kind)
            {
            case 0:
                y[size_t(i)] = uniform(rng);
                break;
            case 1:
                y[size_t(i)] = level(rng);
                break;
            case 2:
            {
                const int l = level(rng);
                y[size_t(i)] = l == 0 ? nan : (l == 3 && uniform(rng) > 0.6 ? -inf : l);
                break;
            }
            case 3:
                y[size_t(i)] = -10 * std::log10(1 + u * u) + 0.1 * uniform(rng);
                break;
            default:
                y[size_t(i)] = double(i / 3 % 4);
                break;
            }
        }
        return y;
    };
    for (int kind = 0; kind < 5; ++kind)
        for (int n : {3, 4, 5, 7, 16, 64, 65, 66, 129, 1000})
            for (int round = 0; round < 12; ++round)
            {
                const std::vector<double> y = trace(kind, n);
                for (double excursion : {-1.0, 0.0, 0.05, 0.5, 1.0, 3.0})
                    for (int capacity : {0, 1, 3, n})
                        for (bool maxima : {true, false})
                        {
                            std::vector<double> wantValues;
                            std::vector<int> wantIndexes;
                            const int want =
                                PeakListByWalks(y, maxima, excursion, capacity, wantValues, wantIndexes);
                            std::vector<double> values(size_t(std::max(capacity, 1)));
                            std::vector<int> indexes(size_t(std::max(capacity, 1)));
                            const PeakListSearch& search = maxima ? FindPeaksPositive : FindPeaksNegative;
                            const int got =
                                search(y.data(), n, values.data(), indexes.data(), excursion, capacity);
                            ASSERT_EQ(got, want) << kind << " " << n << " " << excursion << " " << capacity;
                            for (int k = 0; k < got; ++k)
                            {
                                ASSERT_EQ(indexes[size_t(k)], wantIndexes[size_t(k)]) << kind << " " << n;
                                ASSERT_EQ(
                                    std::memcmp(&values[size_t(k)], &wantValues[size_t(k)], sizeof(double)),
                                    0);
                            }
                        }
            }
}

TEST(MarkerLists, LevelCrossingsAtEqualPointsAndDirections)
{
    const std::vector<double> x{0, 1, 2, 3, 4};
    const std::vector<double> y{0, 1, 1, 0, 2};
    std::vector<double> out{99};
    EXPECT_EQ(FindLevelCrossingsBoth(0, 4, y.data(), x.data(), 5, out, 1), 3);
    EXPECT_EQ(out, (std::vector<double>{1, 2, 3.5}));
    EXPECT_EQ(FindLevelCrossingsPositive(0, 4, y.data(), x.data(), 5, out, 1), 2);
    EXPECT_EQ(out, (std::vector<double>{1, 3.5}));
    EXPECT_EQ(FindLevelCrossingsNegative(0, 4, y.data(), x.data(), 5, out, 1), 0);
    // Only points inside the range are examined.
    EXPECT_EQ(FindLevelCrossingsBoth(1.5, 3, y.data(), x.data(), 5, out, 1), 1);
    EXPECT_EQ(out, (std::vector<double>{2}));
    // Point 0 never counts by equality.
    EXPECT_EQ(FindLevelCrossingsBoth(0, 4, y.data(), x.data(), 5, out, 0), 1);
    EXPECT_EQ(out, (std::vector<double>{3}));
    EXPECT_EQ(FindLevelCrossingsBoth(0, 4, nullptr, x.data(), 5, out, 1), -1);
    EXPECT_EQ(FindLevelCrossingsBoth(0, 4, y.data(), x.data(), 1, out, 1), -2);
}

TEST(MarkerLists, SineCrossingsWhereTheSineSaysSo)
{
    // Two periods over [0, 1]: sin = 0.5 rising at (1/12 + k) / 2, falling
    // at (5/12 + k) / 2.
    const int n = 2001;
    std::vector<double> x(n), y(n);
    for (int i = 0; i < n; ++i)
    {
        x[size_t(i)] = double(i) / (n - 1);
        y[size_t(i)] = std::sin(2 * std::numbers::pi * 2 * x[size_t(i)]);
    }
    std::vector<double> up, down, both;
    ASSERT_EQ(FindLevelCrossingsPositive(0, 1, y.data(), x.data(), n, up, 0.5), 2);
    ASSERT_EQ(FindLevelCrossingsNegative(0, 1, y.data(), x.data(), n, down, 0.5), 2);
    ASSERT_EQ(FindLevelCrossingsBoth(0, 1, y.data(), x.data(), n, both, 0.5), 4);
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_NEAR(up[size_t(k)], (1.0 / 12 + k) / 2, 2e-6);
        EXPECT_NEAR(down[size_t(k)], (5.0 / 12 + k) / 2, 2e-6);
    }
    EXPECT_EQ(both[1], down[0]);
}

// ------------------------------------------------------------ channel

class MarkerTest : public ChannelTest
{
  protected:
    void SetUp() override
    {
        ChannelTest::SetUp();
        ch = MakeChannel();
        CChannel::SetDisplayUpdateQuery(nullptr);
    }
    void TearDown() override
    {
        CChannel::SetDisplayUpdateQuery(nullptr);
        CChannel::SetMarkerEntryBar(nullptr);
        ch.reset();
        ChannelTest::TearDown();
    }

    // Trace `trace` shows y over a linear sweep f0..f1 of y.size() points.
    CTrace& Load(const std::vector<double>& y, double f0 = 1e9, double f1 = 2e9, int trace = 0)
    {
        ch->SetStartStimulus(f0, false);
        ch->SetStopStimulus(f1, false);
        EXPECT_EQ(ch->SetSweepPoints(int(y.size()), true), 1);
        CTrace& t = *ch->GetTrace(trace);
        for (size_t i = 0; i < y.size(); ++i)
            t.SetFormattedPoint(int(i), y[i]);
        return t;
    }
    double X(int i) const { return ch->GetStimulusArray()[i]; }
    // 2001 points of a Lorentzian band-pass in dB from x0 in steps.
    static std::vector<double> Lorentzian(double x0, double step, double centre, double halfWidth)
    {
        std::vector<double> y(2001);
        for (size_t i = 0; i < y.size(); ++i)
        {
            const double u = (x0 + double(i) * step - centre) / halfWidth;
            y[i] = -10 * std::log10(1 + u * u);
        }
        return y;
    }
    // The band-pass search 3 dB below the maximum.
    void SearchBandPass3dB(CTrace& t)
    {
        t.SetBandwidthSearchState(1);
        t.SetBandwidthSearchType(0);
        t.SetBandwidthSearchRef(0);
        t.SetBandwidthValue(-3);
        ch->BandwidthSearch(t.GetTraceIndex());
    }
    // Adds one marker to the active trace at x.
    void AddMarkerAt(double x)
    {
        ch->AddMarkers(1);
        CTrace& t = *ch->GetTrace(ch->GetActiveTrace());
        t.Markers().SetMarkerStimulus(t.GetMarkerCount() - 1, x);
    }
    double Stimulus(int marker, int trace = 0)
    {
        return ch->GetTrace(trace)->Markers().GetMarkerStimulus(marker);
    }

    std::unique_ptr<CChannel> ch;
};

TEST_F(MarkerTest, MaximumAndMinimumTakeTheFirstOfEqualExtremes)
{
    Load({0, 5, 1, 5, -2, -2, 3});
    AddMarkerAt(X(6));
    int index = -1;
    double x = 0, v = 0;
    ch->SearchMaximum(index, x, v, 0, -1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(x, X(1));
    EXPECT_EQ(v, 5);
    ch->SearchMinimum(index, x, v, 0, 0);
    EXPECT_EQ(index, 4);

    ch->MarkerSearchByMode(0, 0, SearchFunction::Maximum);
    EXPECT_EQ(Stimulus(0), X(1));
    EXPECT_EQ(ch->GetTrace(0)->Markers().Markers()[0].value1, 5); // readout follows the move
}

TEST_F(MarkerTest, ExtremesMatchAScanThatMovesOnlyToABetterValue)
{
    // Every length across the lane width, with repeated values, signed
    // zeros and NaNs in the middle and at the start.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> pool{3, -1, 3, 0.0, -0.0, nan, 7, 7, -4, -4, 2};
    for (size_t length = 2; length <= 21; ++length)
        for (size_t shift = 0; shift < pool.size(); ++shift)
        {
            std::vector<double> y(length);
            for (size_t i = 0; i < length; ++i)
                y[i] = pool[(i * 5 + shift) % pool.size()];
            Load(y);
            if (ch->GetTrace(0)->GetMarkerCount() == 0)
                AddMarkerAt(X(0));
            for (bool maximum : {true, false})
            {
                size_t expected = 0;
                for (size_t i = 1; i < length; ++i)
                    if (maximum ? y[i] > y[expected] : y[i] < y[expected])
                        expected = i;
                int index = -1;
                double x = 0, v = 0;
                if (maximum)
                    ch->SearchMaximum(index, x, v, 0, 0);
                else
                    ch->SearchMinimum(index, x, v, 0, 0);
                ASSERT_EQ(index, int(expected))
                    << (maximum ? "maximum" : "minimum") << ", length " << length << ", shift " << shift;
            }
        }
}

TEST_F(MarkerTest, SearchRangeEndBeatsThePointsInside)
{
    // Range from between points 1 and 2 (value 9 there) to point 4; the
    // best point inside is 6 at point 4.
    CTrace& t = Load({0, 10, 8, 2, 6, 0});
    t.SetSearchRangeState(1);
    t.Markers().SetSingleSearchRange((X(1) + X(2)) / 2, X(4));
    AddMarkerAt(X(3));
    int index = -1;
    double x = 0, v = 0;
    ch->SearchMaximum(index, x, v, 0, -1);
    EXPECT_EQ(index, 2);
    EXPECT_DOUBLE_EQ(x, (X(1) + X(2)) / 2);
    EXPECT_DOUBLE_EQ(v, 9);
}

TEST_F(MarkerTest, SearchRangeEndsBetweenPointsReadTheLineThroughTheirNeighbours)
{
    // A falling run whose sweep ends far above and below it: each range end
    // lies halfway between two points, so its value is the mean of theirs,
    // whatever the sweep's first and last points hold.
    struct Case
    {
        std::vector<double> y;
        bool maximum;
        int expectedBetween; // the range end that wins: the point before it
        double expectedValue;
    };
    const std::vector<Case> cases{
        {{-50, 10, 8, 6, 4, 2, 90}, true, 1, 9},     // falling: the start wins the maximum
        {{-50, 10, 8, 6, 4, 2, 90}, false, 4, 3},    // and the stop the minimum
        {{90, 2, 4, 6, 8, 10, -50}, true, 4, 9},     // rising: the stop wins the maximum
        {{90, 2, 4, 6, 8, 10, -50}, false, 1, 3},    // and the start the minimum
    };
    for (const Case& c : cases)
    {
        CTrace& t = Load(c.y);
        t.SetSearchRangeState(1);
        t.Markers().SetSingleSearchRange((X(1) + X(2)) / 2, (X(4) + X(5)) / 2);
        if (t.GetMarkerCount() == 0)
            AddMarkerAt(X(3));
        int index = -1;
        double x = 0, v = 0;
        if (c.maximum)
            ch->SearchMaximum(index, x, v, 0, -1);
        else
            ch->SearchMinimum(index, x, v, 0, -1);
        const double end = (X(c.expectedBetween) + X(c.expectedBetween + 1)) / 2;
        EXPECT_DOUBLE_EQ(x, end) << (c.maximum ? "maximum" : "minimum") << " of " << c.y[0];
        EXPECT_DOUBLE_EQ(v, c.expectedValue) << (c.maximum ? "maximum" : "minimum") << " of " << c.y[0];
    }
}

TEST_F(MarkerTest, PeakSearchesOnFixtureTraces)
{
    // Maxima at 2 (4), 5 (7) and 8 (4); minima at 3 (1) and 7 (0).
    const std::vector<double> y{0, 2, 4, 1, 3, 7, 3, 0, 4, 2, 1};
    struct Case
    {
        const char* name;
        SearchFunction function;
        int polarity;
        int markerPoint;
        int tracking;
        int expected; // point the marker lands on
    };
    const std::vector<Case> cases{
        {"peak: highest maximum", SearchFunction::Peak, 0, 0, 0, 5},
        {"peak: lowest minimum", SearchFunction::Peak, 1, 0, 0, 7},
        {"peak, both polarities: maxima", SearchFunction::Peak, 2, 0, 0, 5},
        {"right: next maximum", SearchFunction::PeakRight, 0, 5, 0, 8},
        {"right: next minimum", SearchFunction::PeakRight, 1, 3, 0, 7},
        {"right: either, lower index", SearchFunction::PeakRight, 2, 5, 0, 7},
        {"left: previous maximum", SearchFunction::PeakLeft, 0, 8, 0, 5},
        {"left: previous minimum, next to the marker", SearchFunction::PeakLeft, 1, 8, 0, 7},
        {"right: next maximum, next to the marker", SearchFunction::PeakRight, 0, 1, 0, 2},
        {"left: either, higher index", SearchFunction::PeakLeft, 2, 5, 0, 3},
        {"left from the first point: nothing", SearchFunction::PeakLeft, 0, 0, 0, 0},
        {"right from the last point: nothing", SearchFunction::PeakRight, 0, 10, 0, 10},
        {"nearest (coupled tracking)", SearchFunction::Peak, 0, 7, 1, 8},
        {"nearest minimum", SearchFunction::Peak, 1, 4, 1, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ch->RemoveAllMarkers();
        Load(y);
        AddMarkerAt(X(c.markerPoint));
        ch->GetTrace(0)->Markers().SetPeakPolarity(0, c.polarity);
        ch->MarkerSearchPeak(0, 0, c.function, c.tracking);
        EXPECT_EQ(Stimulus(0), X(c.expected));
    }
}

// A marker between two points: the nearest peak on either side, also the
// point right next to it; a marker on a peak moves on to the next one.
TEST_F(MarkerTest, SidePeakSearchesFromBetweenPoints)
{
    // Maxima at 2 (5), 4 (6) and 7 (8).
    const std::vector<double> y{0, 1, 5, 2, 6, 1, 0, 8, 1};
    struct Case
    {
        const char* name;
        SearchFunction function;
        double marker; // in points, between two of them or on one
        int expected;
    };
    const std::vector<Case> cases{
        {"right, from between the point before a peak and the peak", SearchFunction::PeakRight, 3.5, 4},
        {"left, from between a peak and the point after it", SearchFunction::PeakLeft, 2.5, 2},
        {"right, from just short of a peak", SearchFunction::PeakRight, 1.9, 2},
        {"left, from just past a peak", SearchFunction::PeakLeft, 4.1, 4},
        {"right, from a peak", SearchFunction::PeakRight, 4, 7},
        {"left, from a peak", SearchFunction::PeakLeft, 4, 2},
        {"right, from between the last two peaks", SearchFunction::PeakRight, 6.5, 7},
        {"left, from past the last peak", SearchFunction::PeakLeft, 7.5, 7},
        {"right, from past the last peak: none", SearchFunction::PeakRight, 7.5, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ch->RemoveAllMarkers();
        Load(y);
        const int below = int(c.marker);
        const double at = X(below) + (c.marker - below) * (X(below + 1) - X(below));
        AddMarkerAt(at);
        ch->GetTrace(0)->Markers().SetPeakPolarity(0, 0);
        ch->MarkerSearchPeak(0, 0, c.function, 0);
        EXPECT_DOUBLE_EQ(Stimulus(0), c.expected < 0 ? at : X(c.expected));
    }
}

TEST_F(MarkerTest, PeakSearchLeavesTheMarkerWithoutPeaks)
{
    for (const std::vector<double>& y : {std::vector<double>(11, 3.0), std::vector<double>{0, 1}})
    {
        ch->RemoveAllMarkers();
        Load(y);
        AddMarkerAt(X(1));
        ch->MarkerSearchPeak(0, 0, SearchFunction::Peak, 0);
        EXPECT_EQ(Stimulus(0), X(1));
    }
}

TEST_F(MarkerTest, PeakExcursionFiltersRipple)
{
    CTrace& t = Load({0, 1, 0, 1, 0, 10, 0, 1, 0, 1, 0});
    AddMarkerAt(X(0));
    t.Markers().SetPeakPolarity(0, 0);
    t.Markers().SetPeakExcursion(0, 0);
    ch->MarkerSearchPeak(0, 0, SearchFunction::PeakRight, 0); // the peak next to the marker
    EXPECT_EQ(Stimulus(0), X(1));
    ch->GetTrace(0)->Markers().SetMarkerStimulus(0, X(0));
    t.Markers().SetPeakExcursion(0, 3);
    ch->MarkerSearchPeak(0, 0, SearchFunction::PeakRight, 0);
    EXPECT_EQ(Stimulus(0), X(5));
}

TEST_F(MarkerTest, TargetSearchesOnASine)
{
    // One period of sine over 1..2 GHz; level 0.5 is crossed rising at
    // 1/12 and falling at 5/12 of the span.
    const int n = 1201;
    std::vector<double> y(n);
    for (int i = 0; i < n; ++i)
        y[size_t(i)] = std::sin(2 * std::numbers::pi * i / (n - 1));
    CTrace& t = Load(y);
    const double rise = 1e9 + 1e9 / 12, fall = 1e9 + 5e9 / 12;
    const double tol = 2e3;
    struct Case
    {
        const char* name;
        SearchFunction function;
        int transition;
        double from;
        double expected;
    };
    const std::vector<Case> cases{
        {"target, left of every crossing", SearchFunction::Target, 2, 1.0e9, rise},
        {"target, beyond every crossing", SearchFunction::Target, 2, 1.9e9, fall},
        {"target, nearer of the two", SearchFunction::Target, 2, 1.3e9, fall},
        {"target, rising only", SearchFunction::Target, 0, 1.3e9, rise},
        {"right", SearchFunction::TargetRight, 2, 1.1e9, fall},
        {"left", SearchFunction::TargetLeft, 2, 1.3e9, rise},
        {"left with none to the left stays", SearchFunction::TargetLeft, 2, 1.05e9, 1.05e9},
        {"right, single falling crossing to the left", SearchFunction::TargetRight, 1, 1.9e9, fall},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ch->RemoveAllMarkers();
        AddMarkerAt(c.from);
        t.Markers().SetTargetValue(0, 0.5);
        t.Markers().SetTargetTransition(0, c.transition);
        ch->MarkerSearchTarget(0, 0, c.function, 0);
        EXPECT_NEAR(Stimulus(0), c.expected, tol);
    }
    // Nearest (coupled tracking) from between the crossings.
    ch->RemoveAllMarkers();
    AddMarkerAt(1.2e9);
    t.Markers().SetTargetValue(0, 0.5);
    t.Markers().SetTargetTransition(0, 2);
    ch->MarkerSearchTarget(0, 0, SearchFunction::Target, 1);
    EXPECT_NEAR(Stimulus(0), rise, tol);
}

// In a power sweep the x axis is the power range: a target search finds the
// input level where an amplifier's gain has dropped to the target, from the
// marker anywhere on that axis.
TEST_F(MarkerTest, TargetSearchOfAPowerSweepRunsOnThePowerAxis)
{
    ASSERT_EQ(ch->SetSweepType(SweepType::PowerSweep), 1);
    ch->SetPowerSweepStart(-30);
    ch->SetPowerSweepStop(5);
    ASSERT_EQ(ch->SetSweepPoints(8, true), 1);
    ASSERT_EQ(X(0), -30);
    ASSERT_EQ(X(7), 5);
    // Gain in dB over -30, -25, ..., 5 dBm: 1 dB below 15 dB lies halfway
    // between -10 dBm (14.5) and -5 dBm (13.5).
    const std::vector<double> gain{15, 15, 14.9, 14.8, 14.5, 13.5, 11, 8};
    CTrace& t = *ch->GetTrace(0);
    for (size_t i = 0; i < gain.size(); ++i)
        t.SetFormattedPoint(int(i), gain[i]);
    struct Case
    {
        const char* name;
        SearchFunction function;
        int transition;
        double from;
    };
    const Case cases[] = {
        {"target, both transitions, from the start", SearchFunction::Target, 2, -30},
        {"target, falling, from the start", SearchFunction::Target, 1, -30},
        {"target, from the stop", SearchFunction::Target, 2, 5},
        {"right of the start", SearchFunction::TargetRight, 2, -30},
        {"left of the stop", SearchFunction::TargetLeft, 2, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ch->RemoveAllMarkers();
        AddMarkerAt(c.from);
        t.Markers().SetTargetValue(0, 14);
        t.Markers().SetTargetTransition(0, c.transition);
        ch->MarkerSearchTarget(0, 0, c.function, 0);
        EXPECT_NEAR(Stimulus(0), -7.5, 1e-9);
    }
    // A rising crossing there is none: the marker stays.
    ch->RemoveAllMarkers();
    AddMarkerAt(-30);
    t.Markers().SetTargetValue(0, 14);
    t.Markers().SetTargetTransition(0, 0);
    ch->MarkerSearchTarget(0, 0, SearchFunction::Target, 0);
    EXPECT_EQ(Stimulus(0), -30);
}

TEST_F(MarkerTest, MarkerOnACrossingStaysForTargetAndMovesForLeftRight)
{
    CTrace& t = Load({0, 1, 0, 1, 0});
    auto from = [&](double x, SearchFunction function)
    {
        ch->RemoveAllMarkers();
        AddMarkerAt(x);
        t.Markers().SetTargetValue(0, 0.5);
        ch->MarkerSearchTarget(0, 0, function, 0);
        return Stimulus(0);
    };
    const double c1 = (X(1) + X(2)) / 2; // crossings at 0.5, 1.5, 2.5, 3.5 points
    EXPECT_DOUBLE_EQ(from(c1, SearchFunction::Target), c1);
    EXPECT_DOUBLE_EQ(from(c1, SearchFunction::TargetRight), (X(2) + X(3)) / 2);
    EXPECT_DOUBLE_EQ(from(c1, SearchFunction::TargetLeft), (X(0) + X(1)) / 2);
    // Exactly between two crossings the left one wins.
    EXPECT_DOUBLE_EQ(from(X(2), SearchFunction::Target), c1);
}

TEST_F(MarkerTest, DisplayModeOffMovesNoMarker)
{
    CTrace& t = Load({0, 1, 5, 1, 0});
    t.SetDisplay(TraceDisplay::Off);
    AddMarkerAt(X(0));
    ch->MarkerSearchByMode(0, 0, SearchFunction::Maximum);
    ch->MarkerSearchPeak(0, 0, SearchFunction::Peak, 0);
    t.Markers().SetTargetValue(0, 3);
    ch->MarkerSearchTarget(0, 0, SearchFunction::Target, 0);
    EXPECT_EQ(Stimulus(0), X(0));
}

TEST_F(MarkerTest, TrackedMaximumFollowsEverySweepWhileUpdatesAreOn)
{
    CTrace& t = Load({0, 1, 5, 1, 0});
    AddMarkerAt(X(0));
    t.Markers().SetTracking(0, 1);
    ch->UpdateTraceMarkers(0);
    EXPECT_EQ(Stimulus(0), X(2));
    t.SetFormattedPoint(4, 9);
    ch->UpdateTraceMarkers(0);
    EXPECT_EQ(Stimulus(0), X(4));

    CChannel::SetDisplayUpdateQuery([] { return false; });
    t.SetFormattedPoint(1, 20);
    t.SetBandwidthSearchState(1);
    ch->UpdateTraceMarkers(0);
    EXPECT_EQ(Stimulus(0), X(4));
    EXPECT_EQ(t.Markers().GetBandwidthResult(), CTraceMarker::BandwidthResult{});
}

// -3 dB points of a Lorentzian band-pass: 10 log10(1 + u^2) = 3 at
// u = sqrt(10^0.3 - 1) half-widths from the centre.
TEST_F(MarkerTest, BandPassBandwidthOfALorentzian)
{
    const double f0 = 1.5e9, hw = 10e6;
    CTrace& t = Load(Lorentzian(1e9, 0.5e6, f0, hw));
    SearchBandPass3dB(t);
    const auto r = t.Markers().GetBandwidthResult();
    const double edge = hw * std::sqrt(std::pow(10, 0.3) - 1);
    EXPECT_NEAR(r[2], f0 - edge, 5e3);
    EXPECT_NEAR(r[3], f0 + edge, 5e3);
    EXPECT_NEAR(r[0], 2 * edge, 1e4);
    EXPECT_NEAR(r[1], f0, 1);
    EXPECT_NEAR(r[4], f0 / (2 * edge), 0.1);
    EXPECT_EQ(r[5], 0);
    EXPECT_EQ(r[0], r[3] - r[2]);
    EXPECT_EQ(r[4], r[1] / r[0]);

    // Reference = a marker one half-width off centre: level = its value - 3.
    AddMarkerAt(f0);
    ch->UpdateMarkerValues(0);
    t.SetBandwidthSearchRef(1);
    ch->BandwidthSearch(0);
    EXPECT_NEAR(t.Markers().GetBandwidthResult()[1], f0, 1);

    // No crossing on the left: zeros but the loss.
    for (int i = 0; i < 1000; ++i)
        t.SetFormattedPoint(i, 0);
    t.SetBandwidthSearchRef(0);
    ch->BandwidthSearch(0);
    EXPECT_EQ(t.Markers().GetBandwidthResult(), (CTraceMarker::BandwidthResult{0, 0, 0, 0, 0, 0}));
}

// A band-pass on a Smith or polar chart: the magnitude is the Lorentzian,
// the phase turns a little at every point, so that the real part the chart
// keeps as its first component crosses no level the magnitude does.
TEST_F(MarkerTest, BandPassBandwidthOnAChartFollowsTheMagnitude)
{
    const double f0 = 1.5e9, hw = 10e6;
    const std::vector<double> db = Lorentzian(1e9, 0.5e6, f0, hw);
    struct Case
    {
        const char* format;
        double threshold;
        double edge; // half-widths from the centre
    };
    const Case cases[] = {
        {"Polar(Log)", -3, std::sqrt(std::pow(10, 0.3) - 1)},
        {"Smith(Log)", -3, std::sqrt(std::pow(10, 0.3) - 1)},
        {"Smith(Lin)", 1 / std::sqrt(2.0) - 1, 1},
        {"Polar(Lin)", 1 / std::sqrt(2.0) - 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        std::vector<double> re(db.size()), im(db.size());
        for (size_t i = 0; i < db.size(); ++i)
        {
            const std::complex<double> z = std::polar(std::pow(10, db[i] / 20), 0.7 * double(i));
            re[i] = z.real();
            im[i] = z.imag();
        }
        CTrace& t = Load(re);
        t.SetFormat(c.format);
        for (size_t i = 0; i < im.size(); ++i)
            t.GetFormattedData2()[i] = im[i];
        t.SetBandwidthSearchState(1);
        t.SetBandwidthSearchType(0);
        t.SetBandwidthSearchRef(0);
        t.SetBandwidthValue(c.threshold);
        ch->BandwidthSearch(t.GetTraceIndex());
        const auto r = t.Markers().GetBandwidthResult();
        EXPECT_NEAR(r[2], f0 - c.edge * hw, 5e3);
        EXPECT_NEAR(r[3], f0 + c.edge * hw, 5e3);
        EXPECT_NEAR(r[1], f0, 1e3);
        EXPECT_NEAR(r[5], std::string(c.format).find("Log") != std::string::npos ? 0 : 1, 1e-9);
    }
}

TEST_F(MarkerTest, NotchBandwidthInAscendingOrder)
{
    // A dip of 20 dB: the maximum is the left end, both crossings lie to
    // its right.
    const int n = 2001;
    const double f0 = 1.5e9, hw = 10e6;
    auto dip = [&](double f)
    {
        const double u = (f - f0) / hw;
        return -20 / (1 + u * u);
    };
    std::vector<double> y(n);
    for (int i = 0; i < n; ++i)
        y[size_t(i)] = dip(1e9 + i * 0.5e6);
    CTrace& t = Load(y);
    t.SetBandwidthSearchState(1);
    t.SetBandwidthSearchType(1);
    t.SetBandwidthValue(-3);
    ch->BandwidthSearch(0);
    const auto r = t.Markers().GetBandwidthResult();
    const double v0 = dip(1e9);
    const double edge = hw * std::sqrt(20 / (3 - v0) - 1);
    EXPECT_EQ(r[5], v0);
    EXPECT_NEAR(r[2], f0 - edge, 5e3);
    EXPECT_NEAR(r[3], f0 + edge, 5e3);
    EXPECT_LT(r[2], r[3]);

    // The maximum on the right: both crossings on its left, still ascending.
    // (A level met exactly by a point is not crossed there, so 1.1 dB keeps
    // the level off the grid.)
    t.SetFormattedPoint(n - 1, 1.1);
    ch->BandwidthSearch(0);
    const auto l = t.Markers().GetBandwidthResult();
    EXPECT_LT(l[2], l[3]);
    EXPECT_EQ(l[5], 1.1);
    EXPECT_NEAR(l[1], f0, 1);
}

TEST_F(MarkerTest, NotchWithOneCrossingEachSideIsNotOneCrossingTwice)
{
    // Low, high around the reference, low again: the second edge is the
    // falling one right of the reference, not the rising one again.
    CTrace& t = Load({-10, -10, 0, 0, -10, -10});
    t.SetBandwidthSearchState(1);
    t.SetBandwidthSearchType(1);
    t.SetBandwidthValue(-3);
    ch->BandwidthSearch(0);
    const auto r = t.Markers().GetBandwidthResult();
    EXPECT_DOUBLE_EQ(r[2], X(1) + 0.7 * (X(2) - X(1)));
    EXPECT_DOUBLE_EQ(r[3], X(3) + 0.3 * (X(4) - X(3)));
    EXPECT_GT(r[0], 0);
}

// With the marker as reference, the edges are the crossings next to the
// marker on either side of it, also where the marker stands between two
// points and the level is crossed between it and the next point.
TEST_F(MarkerTest, BandwidthFromAMarkerTakesTheCrossingsOnEitherSideOfIt)
{
    struct Case
    {
        const char* name;
        int type;
        double value, marker;
        std::vector<double> y;
        double low, high; // in GHz
    };
    const std::vector<Case> cases = {
        // Marker at 4.8 GHz reads -16 dB; the -19 dB level lies 0.15 GHz to
        // its right and left of 3 GHz, 0.1 GHz above 2 GHz.
        {"band-pass, steep right of the marker", 0, -3, 4.8e9, {-30, -20, -10, 0, -20, -25, -30}, 2.1, 4.95},
        // The mirror image: the marker at 3.2 GHz.
        {"band-pass, steep left of the marker", 0, -3, 3.2e9, {-30, -25, -20, 0, -10, -20, -30}, 3.05, 5.9},
        // On a point: the point's neighbours.
        {"band-pass, marker on a point", 0, -3, 4e9, {-30, -20, -10, 0, -10, -20, -30}, 3.7, 4.3},
        // A notch, marker at 4.1 GHz reading -27.2 dB, level -24.2 dB.
        {"notch", 1, 3, 4.1e9, {0, 0, -10, -30, -2, 0, 0}, 4 - 5.8 / 20, 4.1 + 0.9 * 3 / 25.2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ch->RemoveAllMarkers();
        CTrace& t = Load(c.y, 1e9, 7e9);
        AddMarkerAt(c.marker);
        ch->UpdateMarkerValues(0);
        t.SetBandwidthSearchState(1);
        t.SetBandwidthSearchType(c.type);
        t.SetBandwidthSearchRef(1);
        t.SetBandwidthValue(c.value);
        ch->BandwidthSearch(0);
        const auto r = t.Markers().GetBandwidthResult();
        EXPECT_NEAR(r[2], c.low * 1e9, 1);
        EXPECT_NEAR(r[3], c.high * 1e9, 1);
        EXPECT_NEAR(r[0], (c.high - c.low) * 1e9, 1);
        EXPECT_EQ(r[5], t.Markers().Markers()[0].value1);
    }
}

TEST_F(MarkerTest, ZeroSpanBandwidthKeepsOnlyTheLoss)
{
    CTrace& t = Load({0, 1, 0});
    ch->SetStopStimulus(ch->GetStartStimulus(), true);
    t.SetBandwidthSearchState(1);
    ch->BandwidthSearch(0);
    EXPECT_EQ(t.Markers().GetBandwidthResult(), (CTraceMarker::BandwidthResult{0, 0, 0, 0, 0, 0}));
}

// ------------------------------------------------------- readouts, stats

TEST_F(MarkerTest, ReadoutBetweenPointsOnLogMag)
{
    CTrace& t = Load({-10, -20, -30}, 1e9, 3e9);
    AddMarkerAt(1.5e9);
    ch->UpdateMarkerValues(0);
    const MarkerPoint& m = t.Markers().Markers()[0];
    EXPECT_DOUBLE_EQ(m.value1, -15);
    EXPECT_EQ(m.value2, 0);
    EXPECT_EQ(t.Markers().GetBracketIndex(0), 0);
    EXPECT_EQ(t.Markers().GetBracketPoint(0, 0).stimulus, 1e9);
    EXPECT_EQ(t.Markers().GetBracketPoint(0, 1).value1, -20);
}

TEST_F(MarkerTest, ReadoutOnASmithChartConvertsTheBracketPoints)
{
    CTrace& t = Load({0.5, 0.1, 0.2}, 1e9, 3e9);
    t.SetFormat("Smith(Log)");
    double* second = t.GetFormattedData2();
    second[0] = 0.5;
    second[1] = 0.1;
    second[2] = 0.0;
    AddMarkerAt(1.25e9);
    ch->UpdateMarkerValues(0);
    const double m0 = g_pErrCorr->TGetMagnRL({0.5, 0.5}), m1 = g_pErrCorr->TGetMagnRL({0.1, 0.1});
    EXPECT_NEAR(t.Markers().Markers()[0].value1, m0 + 0.25 * (m1 - m0), 1e-9);
    EXPECT_NEAR(t.Markers().Markers()[0].value2, 45, 1e-5); // both points at 45 degrees
}

TEST(MarkerStats, ClosedForms)
{
    const double v[3] = {1, 2, 3};
    CTraceMarker m;
    m.ComputeStatistics(v, 0, 2);
    EXPECT_DOUBLE_EQ(m.GetDeltaStats().dMean, 2);
    EXPECT_DOUBLE_EQ(m.GetDeltaStats().dStdDev, std::sqrt(2.0 / 3));
    EXPECT_DOUBLE_EQ(m.GetDeltaStats().dPeakToPeak, 2);
    m.ComputeStatistics(v, 1, 1);
    EXPECT_EQ(m.GetDeltaStats().dStdDev, 0);
    EXPECT_EQ(m.GetDeltaStats().dMean, 2);
    EXPECT_EQ(m.GetDeltaStats().dPeakToPeak, 0);
}

TEST_F(MarkerTest, StatisticsOverTheTraceAndBetweenTwoMarkers)
{
    CTrace& t = Load({1, 2, 3}, 1e9, 3e9);
    t.SetStatisticsOn(1);
    ch->UpdateMarkerValues(0);
    EXPECT_DOUBLE_EQ(t.Markers().GetDeltaStats().dMean, 2);
    EXPECT_DOUBLE_EQ(t.Markers().GetDeltaStats().dStdDev, std::sqrt(2.0 / 3));

    // Markers at 1.5 and 2.5 GHz bound the range; the end points take the
    // values at the markers: {1.5, 2, 2.5}.
    AddMarkerAt(1.5e9);
    AddMarkerAt(2.5e9);
    t.SetStatisticsRangeOn(1);
    t.Markers().SetDeltaPair(2, 1);
    ch->UpdateMarkerValues(0);
    EXPECT_DOUBLE_EQ(t.Markers().GetDeltaStats().dMean, 2);
    EXPECT_DOUBLE_EQ(t.Markers().GetDeltaStats().dPeakToPeak, 1);
    EXPECT_DOUBLE_EQ(t.Markers().GetDeltaStats().dStdDev, std::sqrt(0.5 / 3));

    // The same range whichever marker comes first.
    t.Markers().SetDeltaPair(1, 2);
    ch->UpdateMarkerValues(0);
    EXPECT_DOUBLE_EQ(t.Markers().GetDeltaStats().dStdDev, std::sqrt(0.5 / 3));

    // A pair naming a marker that does not exist keeps the last statistics.
    t.Markers().SetDeltaPair(1, 5);
    t.SetFormattedPoint(1, 100);
    ch->UpdateMarkerValues(0);
    EXPECT_DOUBLE_EQ(t.Markers().GetDeltaStats().dPeakToPeak, 1);
}

// The reference marker as a bound: the range runs to it while it is on;
// switched off, the statistics keep their last values, as for a marker
// that was removed.
TEST_F(MarkerTest, StatisticsBoundByTheReferenceMarkerOnlyWhileItIsOn)
{
    CTrace& t = Load({1, 2, 3, 4, 5}, 1e9, 5e9);
    t.SetStatisticsOn(1);
    t.SetStatisticsRangeOn(1);
    AddMarkerAt(2e9);
    ch->AddReferenceMarker();
    ch->SetMarkerStimulus(0, CTraceMarker::kReferenceIndex, 4e9);
    t.Markers().SetDeltaPair(1, 16);
    ch->UpdateMarkerValues(0);
    EXPECT_DOUBLE_EQ(t.Markers().GetDeltaStats().dMean, 3);
    EXPECT_DOUBLE_EQ(t.Markers().GetDeltaStats().dPeakToPeak, 2);

    ch->RemoveReferenceMarker();
    ASSERT_FALSE(t.IsReferenceMarkerOn());
    ch->UpdateMarkerValues(0);
    EXPECT_DOUBLE_EQ(t.Markers().GetDeltaStats().dMean, 3);
    EXPECT_DOUBLE_EQ(t.Markers().GetDeltaStats().dPeakToPeak, 2);
}

// A link moves a marker while the graph paints it under the list lock: the
// graph reads one move's stimulus, never a half-written one.
TEST_F(MarkerTest, AMoveFromALinkTakesTheListLockThePaintReads)
{
    CTrace& t = Load({1, 2, 3, 4, 5}, 1e9, 5e9);
    AddMarkerAt(2e9);
    constexpr int kMoves = 2000;
    std::atomic<bool> done{false};
    std::thread link(
        [&]
        {
            for (int i = 0; i < kMoves; ++i)
                ch->SetMarkerStimulus(0, 0, i % 2 ? 4e9 : 2e9);
            done = true;
        });
    int other = 0;
    while (!done)
    {
        std::lock_guard paint(TraceDataCritSect);
        const double x = t.Markers().Markers()[0].stimulus;
        other += x != 2e9 && x != 4e9;
    }
    link.join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(t.Markers().GetMarkerStimulus(0), 4e9);
}

// A marker move from a link reads the channel's traces and the trace lists
// of its graphs (to repaint those that show the trace) only while no recall
// or preset replaces them: they do so under the channel's data lock, which
// the move waits for.
TEST_F(MarkerTest, AMoveFromALinkWaitsWhileARecallReplacesTheGraphs)
{
    CTrace& t = Load({1, 2, 3, 4, 5}, 1e9, 5e9);
    AddMarkerAt(2e9);
    std::mutex lock;
    std::condition_variable moved;
    bool done = false, early = false;
    std::thread link;
    {
        std::lock_guard recall(ch->GetDataCritSect());
        link = std::thread(
            [&]
            {
                ch->SetMarkerStimulus(0, 0, 4e9);
                std::lock_guard hold(lock);
                done = true;
                moved.notify_all();
            });
        // The bound only sets how long a move that ignores the lock is given.
        std::unique_lock hold(lock);
        early = moved.wait_for(hold, std::chrono::milliseconds(300), [&] { return done; });
    }
    link.join();
    EXPECT_FALSE(early) << "the marker moved while a recall replaced the graphs";
    EXPECT_EQ(t.Markers().GetMarkerStimulus(0), 4e9);
}

// The markers brought onto a trace's new x axis (the transform switched, a
// power sweep chosen) move only while no graph paints them: the paint reads
// the positions under the trace-data lock, and the remap waits for it.
TEST_F(MarkerTest, MarkersRemappedToANewAxisMoveOnlyWhileNoGraphPaintsThem)
{
    struct Case
    {
        const char* change;
        std::function<void(CChannel&)> apply;
    };
    const Case cases[] = {
        {"transform on",
         [](CChannel& c)
         {
             c.GetTrace(0)->SetTimeDomainOn(1);
             c.RemapMarkersForTimeDomain(0);
         }},
        {"power sweep", [](CChannel& c) { c.SetSweepType(SweepType::PowerSweep); }},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.change);
        ch = MakeChannel();
        CTrace& t = Load({1, 2, 3, 4, 5}, 1e9, 5e9);
        AddMarkerAt(2e9);
        ch->AddReferenceMarker();
        ch->SetMarkerStimulus(0, CTraceMarker::kReferenceIndex, 4e9);
        std::mutex lock;
        std::condition_variable remapped;
        bool done = false;
        double during = 0, referenceDuring = 0;
        std::thread link;
        {
            std::lock_guard paint(TraceDataCritSect);
            link = std::thread(
                [&]
                {
                    k.apply(*ch);
                    std::lock_guard hold(lock);
                    done = true;
                    remapped.notify_all();
                });
            // The bound only sets how long a remap that ignores the lock is given.
            std::unique_lock hold(lock);
            remapped.wait_for(hold, std::chrono::milliseconds(300), [&] { return done; });
            during = t.Markers().Markers()[0].stimulus;
            referenceDuring = t.Markers().ReferenceMarker().stimulus;
        }
        link.join();
        EXPECT_EQ(during, 2e9) << "a marker moved while a graph painted it";
        EXPECT_EQ(referenceDuring, 4e9) << "the reference marker moved while a graph painted it";
        EXPECT_NE(t.Markers().GetMarkerStimulus(0), 2e9) << "the marker stayed on the old axis";
        EXPECT_NE(t.Markers().ReferenceMarker().stimulus, 4e9) << "the reference stayed on the old axis";
    }
}

// A link adds and removes markers while the mouse moves over a graph, which
// holds no lock: the count it reads is taken under the list lock the edits
// hold, so it is one edit's count, never a list being grown or cleared.
TEST_F(MarkerTest, TheListedCountIsReadUnderTheListLockTheEditsHold)
{
    CTrace& t = Load({1, 2, 3, 4, 5}, 1e9, 5e9);
    AddMarkerAt(2e9);
    constexpr int kEdits = 1000;
    std::atomic<bool> done{false};
    std::thread link(
        [&]
        {
            for (int i = 0; i < kEdits; ++i)
                if (i % 2)
                    ch->RemoveMarkers(2);
                else
                    ch->AddMarkers(2);
            done = true;
        });
    int outside = 0;
    while (!done)
    {
        const int n = t.Markers().ListedCount();
        outside += n != 1 && n != 3;
    }
    link.join();
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(t.Markers().ListedCount(), 1);
}

// A graph's paint snaps markers to the reference under the list lock while
// a link reads a marker's stimulus to move or search from it: the read waits
// for the paint.
TEST_F(MarkerTest, AMarkersStimulusIsReadOnlyWhileNoGraphPaintsIt)
{
    Load({1, 2, 3, 4, 5}, 1e9, 5e9);
    AddMarkerAt(2e9);
    CTraceMarker& m = ch->GetTrace(0)->Markers();
    std::mutex lock;
    std::condition_variable read;
    bool done = false, doneWhilePainting = false;
    double seen = 0;
    std::thread link;
    {
        std::lock_guard paint(TraceDataCritSect);
        link = std::thread(
            [&]
            {
                const double x = m.GetMarkerStimulus(0);
                std::lock_guard hold(lock);
                seen = x;
                done = true;
                read.notify_all();
            });
        // A read that does not wait for the painter ends at once; one that
        // waits cannot end within any bound. The bound only sets how long a
        // racing read is given.
        std::unique_lock hold(lock);
        doneWhilePainting = read.wait_for(hold, std::chrono::milliseconds(500), [&] { return done; });
        m.Markers()[0].stimulus = 3e9; // the snap
    }
    link.join();
    EXPECT_FALSE(doneWhilePainting);
    EXPECT_EQ(seen, 3e9);
}

TEST_F(MarkerTest, StatisticsOfASmithTraceUseTheMagnitude)
{
    CTrace& t = Load({0.1, 0.1}, 1e9, 2e9);
    t.SetFormat("Smith(Lin)");
    t.GetFormattedData2()[0] = 0;
    t.GetFormattedData2()[1] = 0.3;
    t.SetStatisticsOn(1);
    ch->UpdateMarkerValues(0);
    EXPECT_NEAR(t.Markers().GetDeltaStats().dPeakToPeak, std::abs(std::complex<double>(0.1, 0.3)) - 0.1,
                1e-12);
}

// The maximum of a chart trace is that of the value its format reads: the
// magnitude, the resistance, the conductance, or else the real part.
TEST_F(MarkerTest, MaximumOfAChartTraceGoesByTheFormatsValue)
{
    // |z| highest at 1, resistance at 0, conductance at 2, real part at 3.
    const std::complex<double> z[] = {{0.5, 0}, {0, 0.9}, {-0.6, 0}, {0.55, 0.6}};
    const std::pair<const char*, int> cases[] = {
        {"Smith(Log)", 1},  {"Smith(Lin)", 1},  {"Polar(Log)", 1},   {"Polar(Lin)", 1},
        {"Smith(R+jX)", 0}, {"Smith(G+jB)", 2}, {"Smith(Re/Im)", 3}, {"Polar(Re/Im)", 3},
    };
    for (const auto& [format, expected] : cases)
    {
        SCOPED_TRACE(format);
        ch->RemoveAllMarkers();
        CTrace& t = Load({z[0].real(), z[1].real(), z[2].real(), z[3].real()});
        t.SetFormat(format);
        for (int i = 0; i < 4; ++i)
            t.GetFormattedData2()[i] = z[i].imag();
        AddMarkerAt(X(0));
        ch->MarkerSearchByMode(0, 0, SearchFunction::Maximum);
        EXPECT_EQ(Stimulus(0), X(expected));
    }
}

TEST_F(MarkerTest, StatisticsOnlyWhenShownAndTheReadoutsWithout)
{
    CTrace& t = Load({1, 2, 3}, 1e9, 3e9);
    AddMarkerAt(1.5e9);
    ch->UpdateMarkerValues(0);
    EXPECT_NEAR(t.Markers().Markers()[0].value1, 1.5, 1e-12);
    EXPECT_EQ(t.Markers().GetDeltaStats().dMean, 0);

    // The readouts alone leave the statistics as they were.
    t.SetStatisticsOn(1);
    t.UpdateMarkerReadouts(*ch);
    EXPECT_EQ(t.Markers().GetDeltaStats().dMean, 0);
    t.UpdateStatistics(*ch);
    EXPECT_DOUBLE_EQ(t.Markers().GetDeltaStats().dMean, 2);

    // Switched off they keep the values last computed.
    t.SetStatisticsOn(0);
    t.SetFormattedPoint(1, 100);
    ch->UpdateMarkerValues(0);
    EXPECT_DOUBLE_EQ(t.Markers().GetDeltaStats().dMean, 2);
}

TEST_F(MarkerTest, DeltaTableTexts)
{
    CTrace& t = Load({0, 0, 0}, 1e9, 3e9);
    AddMarkerAt(1e9);
    AddMarkerAt(2.5e9);
    t.Markers().ReferenceMarker().stimulus = 2e9;
    struct Case
    {
        int first, second;
        const char* text;
    };
    const std::vector<Case> cases{
        {16, 16, " R-R  : 0.0000Hz"}, {1, 16, " 1-R  : 1.0000GHz"}, {16, 2, "R- 2 : 500.00MHz"},
        {1, 2, " 1- 2 : 1.5000GHz"},  {1, 3, " 1- 3 : 0.0Hz"},
    };
    for (const Case& c : cases)
    {
        t.Markers().SetDeltaPair(c.first, c.second);
        t.Markers().FormatDeltaTable(*ch, 0);
        EXPECT_EQ(t.Markers().GetDeltaStats().strText, c.text) << c.first << "-" << c.second;
    }
}

// A transformed trace is searched along its time axis: the edges are times.
TEST_F(MarkerTest, BandwidthOfATransformedTraceIsInTime)
{
    const double t0 = 2e-9, hw = 0.1e-9;
    CTrace& t = Load(Lorentzian(-10e-9, 10e-12, t0, hw)); // -10 ns .. +10 ns in 10 ps
    t.SetTimeDomainOn(true);
    t.RebuildTimeDomainAxis(2001);
    SearchBandPass3dB(t);
    const auto r = t.Markers().GetBandwidthResult();
    const double edge = hw * std::sqrt(std::pow(10, 0.3) - 1);
    EXPECT_NEAR(r[2], t0 - edge, 1e-13);
    EXPECT_NEAR(r[3], t0 + edge, 1e-13);
    EXPECT_NEAR(r[1], t0, 1e-14);
}

TEST_F(MarkerTest, DeltaTableTextsOfATransformedTraceAreTimes)
{
    CTrace& t = Load({0, 0, 0}, 1e9, 3e9);
    AddMarkerAt(1e9);
    AddMarkerAt(2e9);
    t.SetTimeDomainOn(true);
    t.Markers().SetMarkerStimulus(0, 1e-9);
    t.Markers().SetMarkerStimulus(1, 2.5e-9);
    t.Markers().SetDeltaPair(1, 2);
    t.Markers().FormatDeltaTable(*ch, 0);
    EXPECT_EQ(t.Markers().GetDeltaStats().strText, " 1- 2 : 1.5000ns");
}

TEST_F(MarkerTest, SearchRangesSingleAndStored)
{
    CTraceMarker& m = ch->GetTrace(0)->Markers();
    AddMarkerAt(1.5e9);
    ch->SetSearchRange(0, {1e9, 2e9});
    ch->SetSearchRange(3, {3e9, 4e9});
    EXPECT_EQ(m.GetSearchStart(0, *ch), 1e6); // single range: the instrument's range
    m.SetMultipleRangesOn(1);
    m.SetMarkerState(0, 3);
    EXPECT_EQ(m.GetSearchStart(0, *ch), 3e9);
    m.SetSearchStop(0, 5e9, *ch);
    EXPECT_EQ(ch->GetSearchRange(3).stop, 5e9);
    m.SetMarkerState(0, 20);
    EXPECT_EQ(m.GetSearchStart(0, *ch), 1e9);
    EXPECT_EQ(m.GetSearchStop(7, *ch), 2e9); // outside the list: range index 0
    m.SetTargetValueChecked(16, 1);
    m.SetTargetValueChecked(15, 2);
    EXPECT_EQ(m.GetTargetValue(15), 2);
}

// --------------------------------------------- marker list and coupling

TEST_F(MarkerTest, MarkerListOperations)
{
    Load(std::vector<double>(11, 0.0), 1e9, 2e9);
    CTrace& t = *ch->GetTrace(0);
    ch->AddMarkers(3);
    EXPECT_EQ(t.GetMarkerCount(), 3);
    EXPECT_EQ(t.Markers().GetActiveMarker(), 3);
    EXPECT_EQ(Stimulus(2), 1.5e9);
    t.Markers().SetMarkerStimulus(0, 1.1e9);
    t.Markers().SetMarkerStimulus(1, 1.2e9);
    t.Markers().SetActiveMarker(1);
    ch->RemoveMarkers(1); // the active one; the rest move down
    EXPECT_EQ(t.GetMarkerCount(), 2);
    EXPECT_EQ(Stimulus(0), 1.2e9);
    EXPECT_EQ(t.Markers().GetActiveMarker(), 2);
    ch->AddMarkers(20); // the list holds 15
    EXPECT_EQ(t.GetMarkerCount(), 15);
    t.Markers().SetActiveMarker(1);
    ch->RemoveMarkers(2); // the last two, whichever is active
    EXPECT_EQ(t.GetMarkerCount(), 13);
    EXPECT_EQ(Stimulus(0), 1.2e9);
    ch->RemoveAllMarkers();
    EXPECT_EQ(t.GetMarkerCount(), 0);
    EXPECT_EQ(t.Markers().GetActiveMarker(), 0);
}

TEST_F(MarkerTest, RemovingTheLastMarkerWithTheReferenceOnLeavesTheReferenceActive)
{
    Load(std::vector<double>(11, 0.0));
    CTrace& t = *ch->GetTrace(0);
    ch->AddReferenceMarker();
    EXPECT_EQ(t.Markers().GetActiveMarker(), 16);
    EXPECT_EQ(t.Markers().ReferenceMarker().stimulus, 1.5e9);
    ch->AddMarkers(1);
    ch->RemoveMarkers(1);
    EXPECT_EQ(t.GetMarkerCount(), 0);
    EXPECT_EQ(t.Markers().GetActiveMarker(), 16);
    ch->AddMarkers(2);
    t.Markers().SetActiveMarker(16);
    ch->RemoveMarkers(1); // reference active: the last list marker goes
    EXPECT_EQ(t.GetMarkerCount(), 1);
    EXPECT_EQ(t.Markers().GetActiveMarker(), 1);
    ch->RemoveReferenceMarker();
    EXPECT_EQ(t.IsReferenceMarkerOn(), 0);
    EXPECT_EQ(t.Markers().ReferenceMarker().stimulus, 0);
    EXPECT_EQ(t.Markers().GetActiveMarker(), 1);
}

// Every sweep keeps a marker on its x axis: a log sweep's readout beyond
// the measured points would be a value drawn on past them.
TEST_F(MarkerTest, LinearAndLogSweepsKeepAMarkerOnTheirAxis)
{
    Load(std::vector<double>(11, 0.0));
    ch->SetMarkerCouple(0);
    AddMarkerAt(1.5e9);
    ch->SetMarkerStimulus(0, 0, 5e9);
    EXPECT_EQ(Stimulus(0), 2e9);
    ASSERT_EQ(ch->SetSweepType(2), 1);
    ch->SetMarkerStimulus(0, 0, -1e9);
    EXPECT_EQ(Stimulus(0), 1e9);
    ch->SetMarkerStimulus(0, 0, 5e9);
    EXPECT_EQ(Stimulus(0), 2e9);
    // A target search that runs nothing still re-clamps and refreshes.
    ASSERT_EQ(ch->SetSweepType(1), 1);
    ch->MarkerSearchTarget(0, 0, SearchFunction::Maximum, 0);
    EXPECT_EQ(Stimulus(0), 2e9);
}

class CoupledMarkerTest : public MarkerTest
{
  protected:
    void SetUp() override
    {
        MarkerTest::SetUp();
        Load(std::vector<double>(11, 0.0), 1e9, 2e9);
        ch->SetTraceCount(3);
        CTrace& td = *ch->GetTrace(2);
        td.SetTimeDomainRange(0, 10e-9, 5e-9, 10e-9);
        td.SetTimeDomainOn(true);
    }
};

TEST_F(CoupledMarkerTest, MovesFollowAcrossFrequencyAndTimeTraces)
{
    ASSERT_EQ(ch->IsMarkerCouple(), 1);
    ch->AddMarkers(3);
    for (int t = 0; t < 3; ++t)
        ASSERT_EQ(ch->GetTrace(t)->GetMarkerCount(), 3) << t;
    const int before = ch->ViewRequests().graphRepaints;
    ch->SetMarkerStimulus(0, 2, 1.5e9);
    EXPECT_EQ(Stimulus(2, 1), 1.5e9);
    EXPECT_DOUBLE_EQ(Stimulus(2, 2), 5e-9); // middle of the time span
    EXPECT_GT(ch->ViewRequests().graphRepaints, before);

    // From the time-domain trace back to frequency.
    ch->SetMarkerStimulus(2, 0, 2.5e-9);
    EXPECT_DOUBLE_EQ(Stimulus(0, 0), 1.25e9);
    EXPECT_DOUBLE_EQ(Stimulus(0, 2), 2.5e-9);
}

TEST_F(CoupledMarkerTest, CopyFromATimeTraceLandsOnTheFrequencyAxis)
{
    ch->SetActiveTrace(2);
    CTrace& td = *ch->GetTrace(2);
    td.Markers().Markers() = {MarkerPoint(0, 1, 2, 3), MarkerPoint(10e-9, 4, 5, 6)};
    td.Markers().Markers()[1].state = 7;
    td.SetMarkerCount(2);
    ch->CopyMarkersToOtherTraces(2);
    for (int t : {0, 1})
    {
        const auto& list = ch->GetTrace(t)->Markers().Markers();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].stimulus, 1e9);
        EXPECT_EQ(list[1].stimulus, 2e9);
        EXPECT_EQ(list[1].state, 0);
        EXPECT_EQ(list[1].value1, 0);
        EXPECT_EQ(ch->GetTrace(t)->Markers().GetActiveMarker(), 2);
    }

    // A source without markers clears the others, reference included.
    ch->GetTrace(0)->SetReferenceMarkerOn(1);
    td.Markers().Markers().clear();
    td.SetMarkerCount(0);
    td.SetReferenceMarkerOn(1);
    ch->CopyMarkersToOtherTraces(2);
    EXPECT_EQ(ch->GetTrace(0)->IsReferenceMarkerOn(), 0);
    EXPECT_TRUE(ch->GetTrace(1)->Markers().Markers().empty());
}

// Copied markers land on each trace's own axis, as a coupled move puts them:
// a frequency trace's markers on a time trace's time axis and back, a time
// trace's unchanged on another time axis.
TEST_F(CoupledMarkerTest, CopiedMarkersLandOnEachTracesOwnAxis)
{
    CTrace& tf = *ch->GetTrace(1); // 1 to 2 GHz
    CTrace& td = *ch->GetTrace(2); // 0 to 10 ns
    ch->SetActiveTrace(0);
    ch->AddMarkers(2); // both at 1.5 GHz
    ch->SetMarkerStimulus(0, 0, 1.2e9);
    ch->AddReferenceMarker(); // a list edit copies every marker again
    EXPECT_DOUBLE_EQ(Stimulus(0, 1), 1.2e9);
    EXPECT_DOUBLE_EQ(Stimulus(0, 2), 2e-9);
    EXPECT_DOUBLE_EQ(Stimulus(1, 2), 5e-9);
    EXPECT_DOUBLE_EQ(td.Markers().ReferenceMarker().stimulus, 5e-9);
    EXPECT_DOUBLE_EQ(tf.Markers().ReferenceMarker().stimulus, 1.5e9);

    // From a time trace to a time trace of another span: the same times.
    tf.SetTimeDomainRange(-20e-9, 20e-9, 0, 40e-9);
    tf.SetTimeDomainOn(true);
    ch->SetActiveTrace(2);
    ch->SetMarkerStimulus(2, 1, 7e-9);
    ch->AddMarkers(1); // at the middle of trace 2's axis, 5 ns
    ASSERT_EQ(tf.GetMarkerCount(), 3);
    EXPECT_DOUBLE_EQ(Stimulus(1, 1), 7e-9);
    EXPECT_DOUBLE_EQ(Stimulus(2, 1), 5e-9);
    EXPECT_DOUBLE_EQ(Stimulus(1, 0), 1.7e9); // and 7 ns of 0 to 10 ns on the frequency axis

    // The copy after a trace count change maps the same way.
    ch->SetActiveTrace(0);
    ch->CopyCoupledMarkers(3);
    EXPECT_DOUBLE_EQ(Stimulus(1, 2), 7e-9);
    EXPECT_NEAR(Stimulus(0, 1), -12e-9, 1e-21); // 1.2 GHz on -20 to 20 ns
    EXPECT_NEAR(Stimulus(1, 1), 8e-9, 1e-21);
}

TEST_F(CoupledMarkerTest, CoupledCopyAfterATraceCountChange)
{
    CTrace& a = *ch->GetTrace(0);
    a.Markers().Markers() = {MarkerPoint(1.2e9, 0, 0, 0)};
    a.SetMarkerCount(1);
    a.SetReferenceMarkerOn(1);
    a.Markers().ReferenceMarker() = MarkerPoint(1.7e9, 1, 1, 1);
    a.Markers().SetActiveMarker(16);

    ch->SetMarkerCouple(0);
    ch->CopyCoupledMarkers(3);
    EXPECT_TRUE(ch->GetTrace(1)->Markers().Markers().empty());

    ch->SetMarkerCouple(1);
    ch->CopyCoupledMarkers(3);
    for (int t : {1, 2})
    {
        CTrace& o = *ch->GetTrace(t);
        EXPECT_EQ(o.GetMarkerCount(), 1);
        EXPECT_EQ(o.IsReferenceMarkerOn(), 1);
        // Trace 2's axis is its time axis, 0 to 10 ns.
        EXPECT_DOUBLE_EQ(o.Markers().ReferenceMarker().stimulus, t == 2 ? 7e-9 : 1.7e9);
        EXPECT_EQ(o.Markers().ReferenceMarker().value1, 0);
        EXPECT_EQ(o.Markers().GetActiveMarker(), 16);
    }
    // An emptied source empties the others' lists too.
    a.Markers().Markers().clear();
    ch->CopyCoupledMarkers(3);
    EXPECT_EQ(ch->GetTrace(1)->GetMarkerCount(), 0);
    EXPECT_TRUE(ch->GetTrace(1)->Markers().Markers().empty());
    EXPECT_EQ(ch->GetTrace(2)->IsReferenceMarkerOn(), 0);
}

// The markers copied to the other traces read those traces' own data at
// once, in a held channel too, and stand between their own points.
TEST_F(CoupledMarkerTest, CopiedMarkersReadTheirOwnTracesAtOnce)
{
    // Trace 0 flat at -1, trace 1 a ramp of 10 per point over 1 to 2 GHz.
    for (int i = 0; i < 11; ++i)
    {
        ch->GetTrace(0)->SetFormattedPoint(i, -1.0);
        ch->GetTrace(1)->SetFormattedPoint(i, 10.0 * i);
    }
    ch->SetMarkerCouple(0);
    CTrace& a = *ch->GetTrace(0);
    ch->AddMarkers(2); // at 1.5 GHz
    ch->SetMarkerStimulus(0, 0, 1.23e9);
    ch->SetMarkerStimulus(0, 1, 1.95e9);
    ch->AddReferenceMarker(); // at 1.5 GHz
    ASSERT_TRUE(ch->GetTrace(1)->Markers().Markers().empty());
    ASSERT_DOUBLE_EQ(a.Markers().Markers()[0].value1, -1.0);

    for (const bool keys : {true, false})
    {
        SCOPED_TRACE(keys ? "Couple switched on" : "trace count change");
        if (keys)
        {
            ch->SetMarkerCouple(1);
            ch->ApplyMarkerCoupling(1);
        }
        else
            ch->CopyCoupledMarkers(3);
        const CTraceMarker& m = ch->GetTrace(1)->Markers();
        ASSERT_EQ(m.Markers().size(), 2u);
        EXPECT_NEAR(m.Markers()[0].value1, 23.0, 1e-9);
        EXPECT_NEAR(m.Markers()[1].value1, 95.0, 1e-9);
        EXPECT_NEAR(m.ReferenceMarker().value1, 50.0, 1e-9);
        EXPECT_EQ(m.GetBracketIndex(0), 2);
        EXPECT_EQ(m.GetBracketIndex(1), 9);
        ch->SetMarkerCouple(0);
        ch->RemoveAllMarkers();
        ch->RemoveReferenceMarker();
        for (CTrace* t : {ch->GetTrace(1), ch->GetTrace(2)})
        {
            t->Markers().Markers().clear();
            t->SetMarkerCount(0);
            t->SetReferenceMarkerOn(0);
        }
        ch->AddMarkers(2);
        ch->SetMarkerStimulus(0, 0, 1.23e9);
        ch->SetMarkerStimulus(0, 1, 1.95e9);
        ch->AddReferenceMarker();
        ch->SetMarkerCouple(1);
    }
}

TEST_F(CoupledMarkerTest, TrackedPeakOfACoupledMarkerTakesTheNearestPeak)
{
    CTrace& t = Load({0, 3, 0, 0, 0, 0, 0, 0, 5, 0, 0});
    ch->AddMarkers(1);
    t.Markers().SetMarkerStimulus(0, X(2));
    t.Markers().SetSearchFunction(0, SearchFunction::Peak);
    t.Markers().SetTracking(0, 1);
    t.Markers().SetPeakPolarity(0, 0);
    ch->TrackMarkers(0);
    EXPECT_EQ(Stimulus(0), X(1)); // nearest, not highest
    ch->SetMarkerCouple(0);
    ch->TrackMarkers(0);
    EXPECT_EQ(Stimulus(0), X(8));
}

// ------------------------------------------------------------ entry bar

class FakeEntryBar : public CChannel::MarkerEntryBar
{
  public:
    void Show(const CChannel::MarkerEntryRequest& r) override
    {
        shown = r;
        ++shows;
    }
    void ShowMarkerStimulus(double v) override
    {
        if (editing)
            values.push_back(v);
    }
    CChannel::MarkerEntryRequest shown;
    int shows = 0;
    bool editing = false;
    std::vector<double> values;
};

// With the reference marker off the entry offers the marker's own stimulus,
// as its range and its confirmation take it, also after a power sweep has
// brought the markers (the reference record too) onto the power axis.
TEST_F(MarkerTest, MarkerEntryWithoutReferenceOffersTheMarkersOwnStimulus)
{
    Load(std::vector<double>(11, 0.0));
    ch->SetPowerSweepStart(-30);
    ch->SetPowerSweepStop(5);
    FakeEntryBar bar;
    CChannel::SetMarkerEntryBar(&bar);
    ch->AddMarkers(1);
    ASSERT_EQ(ch->SetSweepType(SweepType::PowerSweep), 1);
    CTrace& t = *ch->GetTrace(0);
    ASSERT_FALSE(t.IsReferenceMarkerOn());
    ch->SetMarkerStimulus(0, 0, -12.5);
    ch->EditActiveMarker();
    EXPECT_EQ(bar.shown.title, "Marker 1");
    EXPECT_DOUBLE_EQ(bar.shown.minimum, -30);
    EXPECT_DOUBLE_EQ(bar.shown.maximum, 5);
    EXPECT_DOUBLE_EQ(bar.shown.value, -12.5);
}

TEST_F(MarkerTest, MarkerEntryRangeAndTitle)
{
    Load(std::vector<double>(11, 0.0));
    FakeEntryBar bar;
    CChannel::SetMarkerEntryBar(&bar);
    ch->EditActiveMarker();
    EXPECT_EQ(bar.shows, 0); // no marker

    ch->AddMarkers(3);
    ch->AddReferenceMarker();
    CTrace& t = *ch->GetTrace(0);
    t.Markers().ReferenceMarker().stimulus = 1.2e9;
    t.Markers().SetMarkerStimulus(2, 1.7e9);
    t.Markers().SetActiveMarker(3);
    ch->EditActiveMarker();
    EXPECT_EQ(bar.shown.title, "Marker 3");
    EXPECT_DOUBLE_EQ(bar.shown.minimum, 1e9 - 1.2e9);
    EXPECT_DOUBLE_EQ(bar.shown.maximum, 2e9 - 1.2e9);
    EXPECT_DOUBLE_EQ(bar.shown.value, 0.5e9);
    EXPECT_DOUBLE_EQ(bar.shown.smallStep, 1e6);
    EXPECT_DOUBLE_EQ(bar.shown.largeStep, 2e6);
    EXPECT_EQ(bar.shown.valueKind, 43);

    t.Markers().SetActiveMarker(16);
    ch->EditActiveMarker();
    EXPECT_EQ(bar.shown.title, "Reference Marker");
    EXPECT_EQ(bar.shown.minimum, 1e9);
    EXPECT_EQ(bar.shown.value, 1.2e9);

    // A move of the active marker shows in the bar while it edits a marker,
    // relative to the reference.
    bar.editing = true;
    t.Markers().SetActiveMarker(3);
    ch->SetMarkerStimulus(0, 2, 1.9e9);
    ASSERT_EQ(bar.values.size(), 1u);
    EXPECT_DOUBLE_EQ(bar.values[0], 0.7e9);
}

TEST_F(MarkerTest, ValueAtStimulus)
{
    CTrace& t = Load({3, -1, 7, 2});
    EXPECT_EQ(ch->HasBalancedTrace(), 0);

    const double* x = ch->GetStimulusArray();
    const double* y = t.GetFormattedData();
    double v = 0, lo[2], hi[2];
    EXPECT_EQ(ch->ValueAtStimulus(1e9, 2e9, x, 3e9, y, v, lo, hi), 1);
    EXPECT_EQ(v, 2);
    EXPECT_EQ(hi[0], 2e9);
    EXPECT_EQ(ch->ValueAtStimulus(1e9, 1e9, x, 1.5e9, y, v, lo, hi), 0);
    EXPECT_EQ(v, 3);
}

TEST_F(MarkerTest, RecomputeMarkerValuesLeavesTheReference)
{
    CTrace& t = Load({0, 10}, 1e9, 2e9);
    t.Markers().Markers() = {MarkerPoint(1.25e9, 0, 9, 9)};
    t.SetMarkerCount(1);
    t.SetReferenceMarkerOn(1);
    t.Markers().ReferenceMarker() = MarkerPoint(1.5e9, 42, 0, 0);
    ch->RecomputeMarkerValues(0);
    EXPECT_DOUBLE_EQ(t.Markers().Markers()[0].value1, 2.5);
    EXPECT_EQ(t.Markers().Markers()[0].value2, 0);
    EXPECT_EQ(t.Markers().ReferenceMarker().value1, 42);
}

// ------------------------------------ a stimulus that two points share

// Segment sweeps whose rows meet at 2 GHz, the pair at several places (so
// that a bisection meets either point of the pair first), each point with a
// value of its own.
class SharedPointMarkerTest : public MarkerTest
{
  protected:
    static constexpr double kShared = 2e9;
    struct Row
    {
        double start, stop;
        int points;
    };
    // The rows' sweep with y on it; the index of the first point at 2 GHz.
    int LoadRows(const std::vector<Row>& rows, const std::vector<double>& y)
    {
        SegmentTable& table = ch->GetSegmentTable();
        table.segments.clear();
        for (const Row& r : rows)
        {
            SweepSegment s = SweepSegment::Default();
            s.nState = 1;
            s.dStart = r.start;
            s.dStop = r.stop;
            s.dPoints = r.points;
            table.segments.push_back(s);
        }
        EXPECT_EQ(ch->SetSweepType(SweepType::Segment), 1);
        EXPECT_EQ(ch->GetPoints(), int(y.size()));
        CTrace& t = *ch->GetTrace(0);
        for (size_t i = 0; i < y.size(); ++i)
            t.SetFormattedPoint(int(i), y[i]);
        const double* x = ch->GetStimulusArray();
        for (int i = 0; i + 1 < int(y.size()); ++i)
            if (x[i] == kShared && x[i + 1] == kShared)
                return i;
        ADD_FAILURE() << "no shared point";
        return 0;
    }
    const MarkerPoint& M0() { return ch->GetTrace(0)->Markers().Markers()[0]; }
    // The values the sweeps below carry: distinct, the second point at
    // 2 GHz the lowest of all and a local minimum between its neighbours.
    static std::vector<double> Values(int n, int first)
    {
        std::vector<double> y(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            y[size_t(i)] = -1.0 - 0.25 * std::abs(i - first);
        y[size_t(first)] = -5;
        y[size_t(first + 1)] = -12;
        return y;
    }
    struct Sweep
    {
        const char* name;
        std::vector<Row> rows;
    };
    static std::vector<Sweep> Sweeps()
    {
        return {
            {"pair at 2, 3 of 6", {{1e9, 2e9, 3}, {2e9, 3e9, 3}}},
            {"pair at 2, 3 of 7", {{1e9, 2e9, 3}, {2e9, 3e9, 4}}},
            {"pair at 1, 2 of 8", {{1e9, 2e9, 2}, {2e9, 3e9, 6}}},
            {"pair at 5, 6 of 8", {{1e9, 2e9, 6}, {2e9, 3e9, 2}}},
        };
    }
    // A sweep of Sweeps() with Values on it, no markers.
    struct Loaded
    {
        int n = 0;     // its points
        int first = 0; // the first point at 2 GHz
        std::vector<double> y;
    };
    Loaded LoadSweep(const Sweep& sweep)
    {
        Loaded l;
        for (const Row& r : sweep.rows)
            l.n += r.points;
        ch->RemoveAllMarkers();
        l.first = LoadRows(sweep.rows, Values(l.n, 0));
        l.y = Values(l.n, l.first);
        LoadRows(sweep.rows, l.y);
        return l;
    }
};

// Where the searches land on the second point at 2 GHz the marker reads
// that point, as FDAT holds it; a marker set to 2 GHz by its stimulus reads
// the first point, wherever the pair lies in the sweep.
TEST_F(SharedPointMarkerTest, SearchesReadThePointTheyFound)
{
    for (const Sweep& sweep : Sweeps())
    {
        SCOPED_TRACE(sweep.name);
        const auto [n, first, y] = LoadSweep(sweep);
        CTrace& t = *ch->GetTrace(0);
        ch->AddMarkers(1);
        t.Markers().SetPeakExcursion(0, 0);

        // By stimulus: the first point.
        ch->SetMarkerStimulus(0, 0, kShared);
        EXPECT_EQ(M0().value1, -5);

        // The minimum is the second point.
        ch->MarkerSearchByMode(0, 0, SearchFunction::Minimum);
        EXPECT_EQ(M0().stimulus, kShared);
        EXPECT_EQ(M0().value1, -12);
        EXPECT_EQ(t.Markers().GetBracketIndex(0), first + 1);
        ch->RecomputeMarkerValues(0);
        EXPECT_EQ(M0().value1, -12);
        // A new sweep's readouts keep it there.
        t.SetFormattedPoint(first + 1, -13);
        ch->UpdateMarkerValues(0);
        EXPECT_EQ(M0().value1, -13);
        t.SetFormattedPoint(first + 1, -12);
        // Set to its own stimulus it stays; moved there from elsewhere it
        // takes the first point.
        ch->SetMarkerStimulus(0, 0, kShared);
        EXPECT_EQ(M0().value1, -12);
        ch->SetMarkerStimulus(0, 0, 1e9);
        ch->SetMarkerStimulus(0, 0, kShared);
        EXPECT_EQ(M0().value1, -5);

        // The negative peak: the second point.
        ch->SetMarkerStimulus(0, 0, 1e9);
        t.Markers().SetPeakPolarity(0, 1);
        ch->MarkerSearchPeak(0, 0, SearchFunction::Peak, 0);
        EXPECT_EQ(M0().value1, -12);
        // Peak right from 1 GHz and peak left from 3 GHz find it too, where
        // it is not an end of their run.
        if (first >= 2)
        {
            ch->SetMarkerStimulus(0, 0, 1e9);
            ch->MarkerSearchPeak(0, 0, SearchFunction::PeakRight, 0);
            EXPECT_EQ(M0().value1, -12);
        }
        if (first + 3 < n)
        {
            ch->SetMarkerStimulus(0, 0, 3e9);
            ch->MarkerSearchPeak(0, 0, SearchFunction::PeakLeft, 0);
            EXPECT_EQ(M0().value1, -12);
        }

        // Targets: the level of the second point, and a level that only the
        // step between the two points crosses; the marker stands on the
        // point that completes the crossing.
        for (const double level : {-12.0, -8.0})
        {
            t.Markers().SetTargetValue(0, level);
            ch->SetMarkerStimulus(0, 0, 1e9);
            ch->MarkerSearchTarget(0, 0, SearchFunction::TargetRight, 0);
            EXPECT_EQ(M0().stimulus, kShared) << level;
            EXPECT_EQ(M0().value1, -12) << level;
        }
    }
}

// A statistics range bounded at 2 GHz: a marker set there by its stimulus
// takes both points at 2 GHz into the range, as the lower and as the upper
// bound, wherever the bisection meets the pair; a marker standing on one of
// them bounds the range at that point.
TEST_F(SharedPointMarkerTest, StatisticsRangeAtTheJoinTakesThePointsAtItsBounds)
{
    // Mean, population deviation and spread of y[a..b].
    auto expect = [](const std::vector<double>& y, int a, int b, const MarkerDeltaStats& got)
    {
        double sum = 0, lo = y[size_t(a)], hi = y[size_t(a)];
        for (int i = a; i <= b; ++i)
        {
            sum += y[size_t(i)];
            lo = std::min(lo, y[size_t(i)]);
            hi = std::max(hi, y[size_t(i)]);
        }
        const double mean = sum / (b - a + 1);
        double squares = 0;
        for (int i = a; i <= b; ++i)
            squares += (y[size_t(i)] - mean) * (y[size_t(i)] - mean);
        EXPECT_NEAR(got.dMean, mean, 1e-12) << a << ".." << b;
        EXPECT_NEAR(got.dStdDev, std::sqrt(squares / (b - a + 1)), 1e-12) << a << ".." << b;
        EXPECT_NEAR(got.dPeakToPeak, hi - lo, 1e-12) << a << ".." << b;
    };
    for (const Sweep& sweep : Sweeps())
    {
        SCOPED_TRACE(sweep.name);
        const auto [n, first, y] = LoadSweep(sweep);
        CTrace& t = *ch->GetTrace(0);
        t.SetStatisticsOn(1);
        t.SetStatisticsRangeOn(1);
        ch->AddMarkers(2);
        const MarkerDeltaStats& stats = t.Markers().GetDeltaStats();

        // 1 GHz to 2 GHz, in either order: up to the second point.
        ch->SetMarkerStimulus(0, 0, 1e9);
        ch->SetMarkerStimulus(0, 1, kShared);
        for (const auto& [a, b] : {std::pair{1, 2}, std::pair{2, 1}})
        {
            t.Markers().SetDeltaPair(a, b);
            ch->UpdateMarkerValues(0);
            expect(y, 0, first + 1, stats);
        }
        // 2 GHz to 3 GHz: from the first point.
        ch->SetMarkerStimulus(0, 0, 3e9);
        t.Markers().SetDeltaPair(2, 1);
        ch->UpdateMarkerValues(0);
        expect(y, first, n - 1, stats);

        // Marker 2 on the second point (the minimum) bounds the range there.
        ch->MarkerSearchByMode(0, 1, SearchFunction::Minimum);
        ASSERT_EQ(t.Markers().GetBracketIndex(1), first + 1);
        ch->UpdateMarkerValues(0);
        expect(y, first + 1, n - 1, stats);
        ch->SetMarkerStimulus(0, 0, 1e9);
        ch->UpdateMarkerValues(0);
        expect(y, 0, first + 1, stats);
    }
}

// A band-pass search from a marker that stands on the second point at
// 2 GHz (the peak, where the first point lies 20 dB lower) starts from
// that point: the lower edge is the step between the two points.
TEST_F(SharedPointMarkerTest, BandwidthFromAMarkerStartsFromItsPoint)
{
    for (const Sweep& sweep : Sweeps())
    {
        SCOPED_TRACE(sweep.name);
        auto [n, first, y] = LoadSweep(sweep);
        if (first + 2 >= n)
            continue;
        y[size_t(first)] = -20;
        y[size_t(first + 1)] = 0;
        y[size_t(first + 2)] = -10;
        LoadRows(sweep.rows, y);
        CTrace& t = *ch->GetTrace(0);
        ch->AddMarkers(1);
        ch->MarkerSearchByMode(0, 0, SearchFunction::Maximum);
        ASSERT_EQ(M0().value1, 0);
        t.SetBandwidthSearchState(1);
        t.SetBandwidthSearchType(0);
        t.SetBandwidthSearchRef(1);
        t.SetBandwidthValue(-3);
        ch->BandwidthSearch(0);
        const auto r = t.Markers().GetBandwidthResult();
        EXPECT_EQ(r[2], kShared);
        EXPECT_NEAR(r[3], kShared + 0.3 * (X(first + 2) - kShared), 1);
    }
}

// A marker and the reference marker that stand on the second point at
// 2 GHz read it again after the channel's state is saved and recalled; one
// set to 2 GHz by its stimulus still reads the first point.
TEST_F(SharedPointMarkerTest, RecalledStateKeepsThePointAMarkerStandsOn)
{
    const Sweep sweep = Sweeps()[1];
    const int first = LoadRows(sweep.rows, Values(7, 2));
    const std::vector<double> y = Values(7, first);
    LoadRows(sweep.rows, y);
    CTrace& t = *ch->GetTrace(0);
    ch->AddMarkers(2);
    ch->AddReferenceMarker();
    ch->MarkerSearchByMode(0, 0, SearchFunction::Minimum);
    ch->MarkerSearchByMode(0, CTraceMarker::kReferenceIndex, SearchFunction::Minimum);
    ch->SetMarkerStimulus(0, 1, kShared);
    ASSERT_EQ(M0().value1, y[size_t(first + 1)]);

    TestFolder folder;
    {
        CCrcFile f(true, folder.File("channel.sta"));
        ASSERT_TRUE(f.Open());
        ch->SaveChannelState(f, 0);
        ASSERT_TRUE(f.Flush());
        f.Close();
    }
    std::unique_ptr<CChannel> recalled = MakeChannel();
    {
        CCrcFile f(false, folder.File("channel.sta"));
        ASSERT_TRUE(f.Open());
        ASSERT_EQ(f.Load(), 0);
        ASSERT_EQ(recalled->LoadChannelState(f, 0), 1);
    }
    ASSERT_EQ(recalled->GetPoints(), 7);
    CTrace& r = *recalled->GetTrace(0);
    for (size_t i = 0; i < y.size(); ++i)
        r.SetFormattedPoint(int(i), y[i]);
    recalled->UpdateMarkerValues(0);
    ASSERT_EQ(r.Markers().Markers().size(), 2u);
    EXPECT_EQ(r.Markers().Markers()[0].value1, y[size_t(first + 1)]);
    EXPECT_EQ(r.Markers().GetBracketIndex(0), first + 1);
    EXPECT_EQ(r.Markers().Markers()[1].value1, y[size_t(first)]);
    EXPECT_EQ(r.Markers().ReferenceMarker().value1, y[size_t(first + 1)]);
    EXPECT_EQ(t.Markers().ReferenceMarker().value1, y[size_t(first + 1)]);
}

TEST_F(SharedPointMarkerTest, ChartReadoutTakesThePoint)
{
    const Sweep sweep = Sweeps()[1];
    const int first = LoadRows(sweep.rows, Values(7, 2));
    CTrace& t = *ch->GetTrace(0);
    t.SetFormat("Smith(Lin)");
    double* second = t.GetFormattedData2();
    second[first] = 0.0;
    second[first + 1] = 0.0;
    t.SetFormattedPoint(first, 0.5);
    t.SetFormattedPoint(first + 1, 0.25);
    ch->AddMarkers(1);
    // The smallest magnitude is the second point.
    ch->MarkerSearchByMode(0, 0, SearchFunction::Minimum);
    EXPECT_EQ(M0().stimulus, kShared);
    EXPECT_DOUBLE_EQ(M0().value1, 0.25);
    EXPECT_EQ(t.Markers().GetBracketIndex(0), first + 1);
    ch->SetMarkerStimulus(0, 0, 1e9);
    ch->SetMarkerStimulus(0, 0, kShared);
    EXPECT_DOUBLE_EQ(M0().value1, 0.5);
}

TEST_F(MarkerTest, SyncTraceAveragingFollowsTraceZero)
{
    ch->SetTraceCount(3);
    ch->GetTrace(0)->SetAveraging(true);
    ch->GetTrace(2)->SetAveraging(false);
    ch->SyncTraceAveraging();
    EXPECT_EQ(ch->GetTrace(2)->IsAveragingOn(), 1);
}

} // namespace
