/*
 * Exercises CTrace by itself: defaults, formats, averaging, test verdicts, point arrays, time axis
 * and ripple flags. Averaging moves with the points fed in: AveragePoint advances the count once a
 * sweep is complete, and RestartAveraging puts it back to 1. The verdicts depend on the test
 * switches, the stored results, the fail sign and the time domain setting together, so they are
 * checked as tables of combinations. The last test is the one with two threads: one writes the
 * ripple flags while the other resets and reads them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model/trace.h"

namespace
{

TEST(Trace, NewTraceDefaults)
{
    // Two different indexes, so that a mix-up of channel and trace would show.
    CTrace t(2, 5);
    EXPECT_EQ(t.GetChannelIndex(), 2);
    EXPECT_EQ(t.GetTraceIndex(), 5);
    EXPECT_EQ(t.GetFormatName(), "Log Mag");
    EXPECT_EQ(t.GetParameterName(), "S11");
    EXPECT_EQ(t.GetBalancedParameterName(), "Sdd11");
    EXPECT_EQ(t.GetScaleLabel(), "10.00dB/");
    // Read here with no title line built before. The title line tests read 0.000dB from a
    // CTrace(0, 0) after BuildTitleLine.
    EXPECT_EQ(t.GetRefLabel(), "-200.0dB");
    EXPECT_EQ(t.GetMathOperation(), 4);
    EXPECT_EQ(t.GetMemoryMathTag(), "");
    EXPECT_EQ(t.GetAveragingFactor(), 1);
    EXPECT_EQ(t.GetAveragingCount(), 1);
    EXPECT_EQ(t.GetSmoothingAperture(), 1.0);
    EXPECT_EQ(t.GetWindowBeta(), 6.0);
    EXPECT_EQ(t.GetGateType(), 1);
    EXPECT_EQ(t.GetGateShape(), 2);
    double start, stop, center, span;
    // Fills its four arguments by reference. The span is stop minus start: 1e-8 - (-1e-8) = 2e-8.
    t.GetTimeDomainRange(start, stop, center, span);
    EXPECT_EQ(start, -1e-8);
    EXPECT_EQ(stop, 1e-8);
    EXPECT_EQ(span, 2e-8);
    EXPECT_EQ(t.GetVelocityFactor(), 1.0);
    EXPECT_EQ(t.GetColor(), 0x00FFFFu);
    EXPECT_EQ(t.GetMemoryColor(), 0x00FFFFu);
    EXPECT_EQ(t.GetBandwidthValue(), -1.0);
    EXPECT_EQ(t.GetRippleBand(), 1);
    EXPECT_EQ(t.IsLimitPassed(), 1);
    EXPECT_EQ(t.GetMarkerCount(), 0);
    EXPECT_EQ(t.GetDisplayType(), DisplayType::Rectangular);
    // Markers: empty list, polarity and transition "both", delta pair 1-1,
    // search range across the instrument.
    const CTraceMarker& m = t.Markers();
    EXPECT_TRUE(m.Markers().empty());
    EXPECT_EQ(m.ReferenceMarker().stimulus, 0.0);
    EXPECT_EQ(m.GetSearchFunction(0), SearchFunction::Maximum);
    EXPECT_EQ(m.GetPeakPolarity(15), 2);
    EXPECT_EQ(m.GetTargetTransition(3), 2);
    EXPECT_EQ(m.GetDeltaStats().nFirst, 1);
    EXPECT_EQ(m.GetDeltaStats().nSecond, 1);
    EXPECT_EQ(m.GetSingleSearchStart(), 1e6);
    EXPECT_EQ(m.GetSingleSearchStop(), 8.5e9);
    // Per-point arrays start at zero.
    EXPECT_EQ(t.GetFormattedData()[20000], 0.0);
    EXPECT_EQ(t.GetComplexData()[0], CTrace::Complex(0, 0));
}

TEST(Trace, FormatSetsDisplayTypeAndKeepsPerFormatScales)
{
    CTrace t(0, 0);
    t.SetFormat("Smith(R+jX)");
    EXPECT_EQ(t.GetDisplayType(), DisplayType::Smith);
    t.SetFormat("Polar(Re/Im)");
    EXPECT_EQ(t.GetDisplayType(), DisplayType::Polar);
    t.SetFormat("Lin Mag");
    EXPECT_EQ(t.GetDisplayType(), DisplayType::Rectangular);
    // An empty name falls back to Log Mag. For an unknown name, as in the step after it, the
    // rectangular display type is what counts.
    t.SetFormat("");
    EXPECT_EQ(t.GetFormatName(), "Log Mag");
    t.SetFormat("Nonsense");
    EXPECT_EQ(t.GetDisplayType(), DisplayType::Rectangular);

    t.SetFormat("SWR");
    EXPECT_EQ(t.GetDivisions(), 10);
    EXPECT_EQ(t.GetRefValue(), 1.0);
    EXPECT_EQ(t.GetScalePerDiv(), 1.0);
    EXPECT_EQ(t.GetRefPosition(), 0);
    // The order is scale per division, reference value, reference position, divisions. The values
    // belong to SWR: Phase shows its own 40.0, and on the return to SWR 0.5, 2.0, 3 and 8 are
    // back. With one scale shared by the formats, 40.0 would still stand there.
    t.SetScale(0.5, 2.0, 3, 8);
    t.SetFormat("Phase");
    EXPECT_EQ(t.GetScalePerDiv(), 40.0);
    t.SetFormat("SWR");
    EXPECT_EQ(t.GetScalePerDiv(), 0.5);
    EXPECT_EQ(t.GetRefValue(), 2.0);
    EXPECT_EQ(t.GetRefPosition(), 3);
    EXPECT_EQ(t.GetDivisions(), 8);
}

TEST(Trace, AveragingTagShowsCountAndFactor)
{
    CTrace t(0, 0);
    // A new trace has factor 1, so 8 is a change and takes effect although the second argument is
    // false.
    t.RestartAveraging(8, false);
    t.SetAveraging(true);
    EXPECT_EQ(t.GetAveragingTag(), "[Avg1/8]");
    t.SetAveraging(false);
    EXPECT_EQ(t.GetAveragingTag(), "");
}

// The tag counts the sweeps while the average fills, and a restart (a
// cleared average, a new factor) shows count 1 at once, before any sweep.
TEST(Trace, AveragingTagFollowsTheCountAndItsRestart)
{
    CTrace t(0, 0);
    // Two points make a sweep here, so the count moves on with every second AveragePoint call in
    // the loop.
    t.SetPointCount(2);
    t.RestartAveraging(4, false);
    t.SetAveraging(true);
    for (const char* during : {"[Avg1/4]", "[Avg2/4]", "[Avg3/4]"})
        for (int i = 0; i < 2; ++i)
        {
            CTrace::Complex v(1.0, 0.0);
            t.AveragePoint(i, v, false);
            EXPECT_EQ(t.GetAveragingTag(), during) << i;
        }
    // After the last point of the third sweep the tag still read [Avg3/4], yet the count is
    // already 4: it has moved on to the next sweep, and the tag follows with that sweep's first
    // point.
    EXPECT_EQ(t.GetAveragingCount(), 4);
    // The factor is still 4, so it takes the true to force the restart. The call with 6 below can
    // pass false because the factor differs.
    t.RestartAveraging(4, true);
    EXPECT_EQ(t.GetAveragingTag(), "[Avg1/4]");
    t.RestartAveraging(6, false);
    EXPECT_EQ(t.GetAveragingTag(), "[Avg1/6]");
    // Unchanged, nothing restarts.
    CTrace::Complex v(1.0, 0.0);
    t.AveragePoint(0, v, false);
    t.AveragePoint(1, v, false);
    t.RestartAveraging(6, false);
    // One full sweep of two points took the count from 1 to 2. A restart would have put it back to
    // 1.
    EXPECT_EQ(t.GetAveragingCount(), 2);
    // Averaging off keeps its empty tag.
    t.SetAveraging(false);
    t.RestartAveraging(5, true);
    EXPECT_EQ(t.GetAveragingTag(), "");
}

TEST(Trace, LimitAndRippleLinesAreHiddenOnSmithAndPolar)
{
    CTrace t(0, 0);
    t.SetLimitLineOn(1);
    t.SetRippleLineOn(1);
    EXPECT_EQ(t.IsLimitLineShown(), 1);
    // The switches were turned on above and nothing turns them off; the change of format alone
    // makes both lines count as not shown.
    t.SetFormat("Polar(Re/Im)");
    EXPECT_EQ(t.IsLimitLineShown(), 0);
    EXPECT_EQ(t.IsRippleLineShown(), 0);
}

TEST(Trace, RippleValueModeFromText)
{
    CTrace t(0, 0);
    t.SetRippleValueMode("ABS");
    EXPECT_EQ(t.GetRippleValueMode(), 1);
    // The words are searched for inside the text, so MAR is found between other letters. In "OFF
    // ABS" both words occur and OFF wins, giving 0.
    t.SetRippleValueMode("xMARx");
    EXPECT_EQ(t.GetRippleValueMode(), 2);
    t.SetRippleValueMode("OFF ABS");
    EXPECT_EQ(t.GetRippleValueMode(), 0);
    // Sets mode 1 first, so that the next call, whose text holds none of the words, can be seen to
    // keep the mode rather than reset it to 0.
    t.SetRippleValueMode("ABS");
    t.SetRippleValueMode("none");
    EXPECT_EQ(t.GetRippleValueMode(), 1);
}

TEST(Trace, CombinedTestResults)
{
    // LT LP DP RT RP FS -> any failed, all passed, has failure, has pass
    struct Case
    {
        int lt, lp, dp, rt, rp, fs;
        int anyFailed, allPassed, failure, pass;
    };
    // The limit test has two results, LP and DP. One of them at 0 makes a failure, while the other
    // at 1 still counts as a pass: LP 0 with DP 1 and LP 1 with DP 0 both give failure 1 and pass
    // 1. FS affects IsAnyTestFailed alone, as the first two rows show, which differ in nothing
    // else. In the last row the stored results are ignored because both tests are off.
    const Case cases[] = {
        {1, 0, 1, 0, 1, 0, 0, 0, 1, 1}, // fail sign off hides the failure
        {1, 0, 1, 0, 1, 1, 1, 0, 1, 1}, {1, 1, 1, 0, 1, 1, 0, 1, 0, 1},
        {1, 1, 0, 0, 1, 1, 1, 0, 1, 1}, {0, 0, 0, 1, 0, 1, 1, 0, 1, 0},
        {0, 0, 0, 1, 1, 1, 0, 1, 0, 1}, {0, 1, 1, 0, 1, 1, 0, 0, 0, 0}, // no test on
    };
    for (const Case& c : cases)
    {
        CTrace t(0, 0);
        t.SetLimitTestOn(c.lt);
        t.SetLimitPassed(c.lp);
        t.SetDrawnLimitPassed(c.dp);
        t.SetRippleTestOn(c.rt);
        t.SetRipplePassed(c.rp);
        t.SetFailSignOn(c.fs);
        EXPECT_EQ(t.IsAnyTestFailed(), c.anyFailed);
        EXPECT_EQ(t.IsAllTestsPassed(), c.allPassed);
        EXPECT_EQ(t.HasTestFailure(), c.failure);
        EXPECT_EQ(t.HasTestPass(), c.pass);
    }
}

TEST(Trace, TestResultsGiveNoVerdictInTheTimeDomain)
{
    // LT LP RT RP TD -> any failed, all passed, has failure, has pass, limit
    // running, ripple running; fail sign and drawn result on throughout.
    struct Case
    {
        int lt, lp, rt, rp, td;
        int anyFailed, allPassed, failure, pass, limitRunning, rippleRunning;
    };
    // With TD at 1 all six expected values are 0, whatever results are stored. On the frequency
    // axis IsAllTestsPassed can be 1 together with IsAnyTestFailed, as in the row with LT, LP and
    // RT at 1 and RP at 0, so a caller has to ask for the failure first.
    const Case cases[] = {
        {1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0}, {1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0}, // frequency axis
        {0, 1, 1, 1, 0, 0, 1, 0, 1, 0, 1}, {0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 1}, // the ripple alone
        {1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1}, // both, the ripple failed: "FAIL" wins over the pass
        {1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0}, // a pass left from before: no "Pass"
        {1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}, // a failure left from before: no "FAIL"
        {1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, // neither test runs
        {1, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0}, // a ripple failure left from before
        {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0}, // the ripple alone: no pass either
        {0, 1, 1, 0, 1, 0, 0, 0, 0, 0, 0}, // nor a failure
    };
    for (const Case& c : cases)
    {
        CTrace t(0, 0);
        t.SetLimitTestOn(c.lt);
        t.SetLimitPassed(c.lp);
        t.SetRippleTestOn(c.rt);
        t.SetRipplePassed(c.rp);
        // With the sign off, IsAnyTestFailed would be 0 for that reason already, and the time
        // domain rows would prove nothing about it.
        t.SetFailSignOn(1);
        t.SetTimeDomainOn(c.td != 0);
        // The loop variable is a reference into the array, so the pointer difference is the row's
        // index, printed when a check fails.
        const std::string what = std::to_string(&c - cases);
        EXPECT_EQ(t.IsAnyTestFailed(), c.anyFailed) << what;
        EXPECT_EQ(t.IsAllTestsPassed(), c.allPassed) << what;
        EXPECT_EQ(t.HasTestFailure(), c.failure) << what;
        EXPECT_EQ(t.HasTestPass(), c.pass) << what;
        EXPECT_EQ(t.IsLimitTestRunning(), c.limitRunning) << what;
        EXPECT_EQ(t.IsRippleTestRunning(), c.rippleRunning) << what;
        // This call tells "switched on but not running" apart from "switched off": it needs at
        // least one of the two tests on and the time domain active.
        EXPECT_EQ(t.HasTestNotRunning(), (c.lt || c.rt) && c.td) << what;
    }
}

TEST(Trace, PointSettersIgnoreIndexesOutsideTheArrays)
{
    CTrace t(0, 0);
    // The arrays hold 20001 points, 0 to 20000. The two calls on either side of that range must be
    // dropped, and the one at 20000 must still be stored.
    t.SetInputPoint(-1, {1, 1});
    t.SetInputPoint(20001, {1, 1});
    t.SetInputPoint(20000, {2, 3});
    EXPECT_EQ(t.GetComplexData()[20000], CTrace::Complex(2, 3));
    // Filled with 7 so that the 0 read from the last element must come from the copy.
    int flags[4] = {7, 7, 7, 7};
    t.CopyFailFlags(flags, 4);
    EXPECT_EQ(flags[3], 0);
    // A null target has to be tolerated; the check is that the call returns.
    t.CopyFailFlags(nullptr, 4);
}

TEST(Trace, BlockStoreKeepsToTheArraysAndItsElements)
{
    using C = CTrace::Complex;
    CTrace t(0, 0);
    // The range given to StoreBlock excludes its end, and element 0 belongs to the first point of
    // the range even when that lies outside the array. The third argument feeds the input array,
    // which GetComplexData reads.
    const std::vector<C> values{{1, 0}, {2, 0}, {3, 0}, {4, 0}};
    // Points -2 .. 1: elements 2 and 3 land at 0 and 1.
    t.StoreBlock(-2, 2, values.data(), values.data());
    EXPECT_EQ(t.GetComplexData()[0], C(3, 0));
    EXPECT_EQ(t.GetComplexData()[1], C(4, 0));
    // Points 19999 .. 20002: the last two fall outside.
    t.StoreBlock(19999, 20003, values.data(), values.data());
    EXPECT_EQ(t.GetComplexData()[19999], C(1, 0));
    EXPECT_EQ(t.GetComplexData()[20000], C(2, 0));
    // No input: the input array stays.
    t.StoreBlock(0, 2, nullptr, values.data());
    // Had the null input been replaced by the other array, values[0] = (1, 0) would stand here
    // instead of the (3, 0) from the first block.
    EXPECT_EQ(t.GetComplexData()[0], C(3, 0));
    // An empty range, then one that starts past the last point: both have nothing to store and
    // must simply return.
    t.StoreBlock(5, 5, values.data(), values.data());
    t.StoreBlock(20001, 20005, values.data(), values.data());
}

TEST(Trace, TimeDomainAxisAndRangeText)
{
    CTrace t(0, 0);
    // Spreads three points evenly over the default range, both ends included: the step is 2e-8 / 2
    // = 1e-8, which puts the middle one at 0.
    t.RebuildTimeDomainAxis(3);
    const double* axis = t.GetTimeDomainAxis();
    EXPECT_EQ(axis[0], -1e-8);
    EXPECT_EQ(axis[1], 0.0);
    EXPECT_EQ(axis[2], 1e-8);
    std::string a, b;
    t.GetTimeDomainRangeText(a, b);
    EXPECT_EQ(a, "-10ns");
    EXPECT_EQ(b, "10ns");
    // Unit 1 switches the text from time to a length in metres. Just the closing unit letter and
    // the sign are checked, not the number.
    t.SetTimeDomainUnit(1);
    t.GetTimeDomainRangeText(a, b);
    EXPECT_EQ(b.back(), 'm');
    EXPECT_EQ(a.front(), '-');
}

} // namespace

// The paint writes every band's fail flag of its evaluation while a link
// resets the result and reads the flags back.
TEST(Trace, RippleFailFlagsTakeTheirLockAgainstALinkReset)
{
    CTrace t(0, 0);
    // One entry per band, all failed. The writer thus stores nothing but 1, and the reset nothing
    // but 0.
    const std::vector<int> failed(CTrace::kRippleFlagBands, 1);
    constexpr int kEvaluations = 2000;
    std::atomic<bool> done{false};
    std::thread paint(
        [&]
        {
            for (int i = 0; i < kEvaluations; ++i)
                t.SetRippleFailFlags(failed);
            done = true;
        });
    int odd = 0;
    while (!done)
    {
        t.ResetRippleResult();
        // The flag is read twice per band without a lock held across both reads. That works
        // because this thread alone clears flags: once the first read gives 1, the other thread
        // can only write 1 again, so the second read cannot give 0.
        for (int b = 0; b < CTrace::kRippleFlagBands; ++b)
            odd += t.GetRippleFailFlag(b) != 0 && t.GetRippleFailFlag(b) != 1;
    }
    // The thread uses t, failed and done by reference, so it must end before they go out of scope,
    // and a std::thread destroyed while still joinable ends the program. After the join, the
    // remaining checks run without competition and have fixed results.
    paint.join();
    EXPECT_EQ(odd, 0);
    t.SetRippleFailFlags(failed);
    EXPECT_EQ(t.GetRippleFailFlag(CTrace::kRippleFlagBands - 1), 1);
    // Clears the flags and also sets the overall ripple result back to passed.
    t.ResetRippleResult();
    EXPECT_EQ(t.GetRippleFailFlag(0), 0);
    EXPECT_EQ(t.IsRipplePassed(), 1);
}
