#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "calibration/thrudelay.h"
#include "calibration/thrulevel.h"
#include "core/globals.h"
#include "errcorr.h"
#include "model/channel.h"
#include "model/systemcorrection.h"
#include "model/traceformatconverter.h"

namespace
{
using CD = std::complex<double>;

// Points of a phase curved enough that every group delay differs.
std::vector<CD> CurvedPhase(int n, std::vector<double>& stimulus)
{
    stimulus.resize(size_t(n));
    std::vector<CD> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        stimulus[size_t(i)] = 1e9 + 1e7 * i;
        const double x = i / double(n);
        v[size_t(i)] = std::polar(0.5, -2 * std::numbers::pi * (0.3 * i + 4.0 * x * x * x));
    }
    return v;
}
} // namespace

TEST(TrimmedMeanGroupDelay, FiftyPointsAreAllCountedFiftyOneLoseTheTenAtEachEnd)
{
    for (int n : {50, 51, 201})
    {
        std::vector<double> stimulus;
        const std::vector<CD> v = CurvedPhase(n, stimulus);
        CTraceFormatConverter converter;
        std::vector<CD> delays(v.size());
        converter.ConvertToFormat(g_pErrCorr, v.data(), v.size(), delays.data(), TraceFormat::GroupDelay,
                                  stimulus[1] - stimulus[0]);
        std::vector<double> sorted;
        for (int i = 0; i < n; ++i)
            sorted.push_back(delays[size_t(i)].real());
        std::sort(sorted.begin(), sorted.end());
        double want = 0;
        if (n > 50)
        {
            for (int i = 10; i < n - 10; ++i)
                want += sorted[size_t(i)];
            want /= n - 20;
        }
        else
        {
            for (double d : sorted)
                want += d;
            want /= n;
        }
        ASSERT_GT(sorted.back() - sorted.front(), 1e-11) << n; // the delays do differ
        EXPECT_NEAR(TrimmedMeanGroupDelay(v, stimulus.data()), want, 1e-18) << n;
    }
}

// A pure delay on unevenly stepped points (a log sweep, two segments that
// share an end point) is that delay: each pair takes its own step (all took
// the first step, which a log sweep's later steps are several times).
TEST(TrimmedMeanGroupDelay, UnevenStepsGiveThePureDelay)
{
    constexpr double kDelay = 0.5e-9; // below half a turn over the largest step
    constexpr int kPoints = 101;
    std::vector<double> logSweep, segments;
    for (int i = 0; i < kPoints; ++i)
        logSweep.push_back(1e8 * std::pow(80.0, i / double(kPoints - 1)));
    for (int i = 0; i <= 50; ++i)
        segments.push_back(1e9 + 2e6 * i);
    for (int i = 0; i <= 50; ++i)
        segments.push_back(1.1e9 + 2e7 * i);
    for (const std::vector<double>* stimulus : {&logSweep, &segments})
    {
        std::vector<CD> v;
        for (double f : *stimulus)
            v.push_back(std::polar(0.8, -2 * std::numbers::pi * f * kDelay));
        EXPECT_NEAR(TrimmedMeanGroupDelay(v, stimulus->data()), kDelay, 1e-15) << stimulus->size();
    }
}

TEST(ComputeCorrectedLevel, FactoryCorrectedMeanInWholeDecibels)
{
    CChannel channel(0);
    channel.SetStimulusAll(1e9, 2e9, 1.5e9, 1e9);
    channel.SetSweepPoints(11, true);
    const std::vector<std::complex<float>> thru(11, {0.25f, 0.0f});
    const int saved = g_FactoryValid;
    // No factory data: no level.
    g_FactoryValid = 0;
    channel.SetPathLevelOffset(3, 5);
    ComputeCorrectedLevel(channel, thru.data(), 11, 3);
    EXPECT_EQ(channel.GetPathLevelOffset(3), -100);
    // The factory thru of the path reads 0.5: the thru is 0.5 of it, -6.02 dB.
    g_FactoryValid = 1;
    for (int i = 0; i < 11; ++i)
        channel.SetFactoryPathPoint(3, i, {0.5, 0.0});
    ComputeCorrectedLevel(channel, thru.data(), 11, 3);
    EXPECT_EQ(channel.GetPathLevelOffset(3), -6);
    // A power sweep has no level.
    channel.GetSweepParameters()->SetSweepType(4);
    ComputeCorrectedLevel(channel, thru.data(), 11, 3);
    EXPECT_EQ(channel.GetPathLevelOffset(3), -100);
    g_FactoryValid = saved;
}

TEST(EstimateThruDelay, WithoutASetOrItsStandardsThereIsNoEstimate)
{
    CChannel channel(0);
    EXPECT_EQ(EstimateThruDelay(channel, 1, 2, 1, false), 0.0);
    EXPECT_EQ(EstimateThruDelay(channel, 2, 1, 1, false), 0.0);
}

TEST(StoreMeanThruLevel, NothingWithoutThePairsSetAndStandards)
{
    // Pair 2-4: path 8 is S42, path 9 is S24. The level is the thru's own,
    // worked out with the pair's set from all its standards (the simulated
    // calibrations check its values).
    CChannel channel(0);
    channel.SetStimulusAll(1e9, 2e9, 1.5e9, 1e9);
    channel.SetSweepPoints(11, true);
    StoreMeanThruLevel(channel, 4);
    EXPECT_EQ(channel.GetTrlData(4), nullptr); // no thru measured: no level
    for (int i = 0; i < 11; ++i)
    {
        channel.SetCollectedThruTransmissionPoint(8, i, std::polar(0.5f, 0.3f * i));
        channel.SetCollectedThruTransmissionPoint(9, i, std::polar(0.25f, -0.2f * i));
    }
    StoreMeanThruLevel(channel, 4);
    EXPECT_EQ(channel.GetTrlData(4), nullptr); // no set, no reflections
    StoreMeanThruLevel(channel, 6);
    StoreMeanThruLevel(channel, -1);
    EXPECT_EQ(channel.GetTrlData(0), nullptr);
}
