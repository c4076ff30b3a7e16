#include <gtest/gtest.h>

#include "model/ripplecheck.h"
#include "model/trace.h"

TEST(Ripple, ValueMarginBandAndFailures)
{
    // 11 points 1..11 GHz; the segment 3..8 GHz holds points 2..7 with
    // values between -1.0 and 0.6.
    std::vector<double> stim, data = {5, 5, 0.2, -1.0, 0.1, 0.6, 0.0, -0.3, 5, 5, 5};
    for (int i = 0; i < 11; ++i)
        stim.push_back((i + 1) * 1e9);
    std::vector<RippleCheck> checks;
    double value = 0, margin = 0;
    const std::vector<RippleSegment> segs = {{1, 3e9, 8e9, 2.0}};
    EXPECT_EQ(EvaluateRipple(stim.data(), data.data(), 11, 1e9, 11e9, segs, checks, value, margin), 1);
    EXPECT_DOUBLE_EQ(value, 1.6);
    EXPECT_DOUBLE_EQ(margin, -0.4);
    EXPECT_EQ(checks[0].first, 2);
    EXPECT_EQ(checks[0].last, 7); // the last point inside the segment counts
    EXPECT_DOUBLE_EQ(checks[0].upper, -0.2 + 1.0);
    EXPECT_DOUBLE_EQ(checks[0].lower, -0.2 - 1.0);

    // A tighter limit fails; a segment above the sweep passes untested; a
    // segment that is off is not tested either.
    const std::vector<RippleSegment> tight = {
        {1, 3e9, 8e9, 1.0}, {1, 12e9, 13e9, 0.1}, {0, 1e9, 11e9, 0.1}};
    EXPECT_EQ(EvaluateRipple(stim.data(), data.data(), 11, 1e9, 11e9, tight, checks, value, margin), 0);
    EXPECT_EQ(checks[0].failed, 1);
    EXPECT_EQ(checks[1].tested, 0);
    EXPECT_EQ(checks[2].tested, 0);
    EXPECT_DOUBLE_EQ(margin, 0.6);

    // A segment of no width between two points: no point inside, value 0.
    const std::vector<RippleSegment> narrow = {{1, 4.5e9, 4.5e9, 0.1}};
    EXPECT_EQ(EvaluateRipple(stim.data(), data.data(), 11, 1e9, 11e9, narrow, checks, value, margin), 1);
    EXPECT_DOUBLE_EQ(value, 0);
}

// Points that share a stimulus all lie in a band that reaches it: every
// point of a CW time sweep, and both points of a segment sweep's join.
TEST(Ripple, ABandHoldsEveryPointAtAStimulusTheyShare)
{
    struct Case
    {
        const char* what;
        std::vector<double> stim, data;
        double sweepStart, sweepStop;
        RippleSegment band;
        int first, last;
        double value;
    } const cases[] = {
        {"CW time sweep", {1.45e9, 1.45e9, 1.45e9, 1.45e9, 1.45e9}, {0, 1, 0, 3, 0}, 1.45e9, 1.45e9,
         {1, 1.4e9, 1.5e9, 2}, 0, 4, 3},
        {"band ending on a join", {1e9, 2e9, 2e9, 3e9}, {0, 0, 5, 5}, 1e9, 3e9, {1, 1e9, 2e9, 2}, 0, 2, 5},
        {"band starting on a join", {1e9, 2e9, 2e9, 3e9}, {5, 5, 0, 0}, 1e9, 3e9, {1, 2e9, 3e9, 2}, 1, 3, 5},
    };
    for (const Case& c : cases)
    {
        std::vector<RippleCheck> checks;
        double value = 0, margin = 0;
        EXPECT_EQ(EvaluateRipple(c.stim.data(), c.data.data(), int(c.stim.size()), c.sweepStart, c.sweepStop,
                                 {c.band}, checks, value, margin),
                  0)
            << c.what;
        EXPECT_EQ(checks[0].first, c.first) << c.what;
        EXPECT_EQ(checks[0].last, c.last) << c.what;
        EXPECT_DOUBLE_EQ(value, c.value) << c.what;
    }
}

TEST(Ripple, TheReadoutShowsTheSelectedBand)
{
    // Band 1 over points 0..2 (peak to peak 3), band 2 over points 3..5 (1).
    std::vector<double> stim, data = {0, 3, 1, 10, 10.5, 11};
    for (int i = 0; i < 6; ++i)
        stim.push_back((i + 1) * 1e9);
    const std::vector<RippleSegment> bands = {{1, 1e9, 3e9, 4}, {1, 4e9, 6e9, 0.5}};
    std::vector<RippleCheck> checks;
    double value = 0, margin = 0;
    EXPECT_EQ(EvaluateRipple(stim.data(), data.data(), 6, 1e9, 6e9, bands, checks, value, margin, 1), 0);
    EXPECT_DOUBLE_EQ(value, 3);
    EXPECT_DOUBLE_EQ(margin, -1);
    EXPECT_EQ(checks[0].failed, 0);
    EXPECT_EQ(checks[1].failed, 1);
    EXPECT_EQ(EvaluateRipple(stim.data(), data.data(), 6, 1e9, 6e9, bands, checks, value, margin, 2), 0);
    EXPECT_DOUBLE_EQ(value, 1);
    EXPECT_DOUBLE_EQ(margin, 0.5);
    int tested = -1;
    EXPECT_EQ(EvaluateRipple(stim.data(), data.data(), 6, 1e9, 6e9, bands, checks, value, margin, 1, &tested),
              0);
    EXPECT_EQ(tested, 1);
    EXPECT_DOUBLE_EQ(value, 3);
    // A band that is not there, one that is off and one outside the sweep
    // have no value: the readout of that band shows none, and the value
    // of another band is not passed off as its own.
    std::vector<RippleSegment> more = bands;
    more.push_back({0, 1e9, 6e9, 1}); // band 3 off
    more.push_back({1, 7e9, 8e9, 1}); // band 4 above the sweep
    for (int band : {3, 4, 12})
    {
        value = -7;
        margin = -7;
        tested = -1;
        EXPECT_EQ(
            EvaluateRipple(stim.data(), data.data(), 6, 1e9, 6e9, more, checks, value, margin, band, &tested),
            0)
            << band;
        EXPECT_EQ(tested, 0) << band;
        EXPECT_DOUBLE_EQ(value, -7) << band;
        EXPECT_DOUBLE_EQ(margin, -7) << band;
    }
}

TEST(Ripple, TheSweepEndStoresOnlyTheNamedBandsValue)
{
    CTrace t(0, 0);
    t.SetPointCount(6);
    const std::vector<double> stim = {1e9, 2e9, 3e9, 4e9, 5e9, 6e9};
    const std::vector<double> data = {0, 3, 1, 10, 10.5, 11};
    for (int i = 0; i < 6; ++i)
        t.GetFormattedData()[i] = data[size_t(i)];
    t.ReplaceRippleSegments({{1, 1e9, 3e9, 4}, {1, 4e9, 6e9, 0.5}, {1, 7e9, 8e9, 1}});
    t.SetRippleTestOn(1);
    struct Case
    {
        int band, tested;
        double value;
    };
    for (const Case& c : {Case{2, 1, 1}, Case{3, 0, 0}, Case{12, 0, 0}, Case{1, 1, 3}})
    {
        t.SetRippleBand(c.band);
        RunRippleTest(t, 6, stim.data());
        double value = 0, margin = 0;
        t.GetRippleResult(value, margin);
        EXPECT_EQ(t.IsRippleBandTested(), c.tested) << c.band;
        if (c.tested)
        {
            EXPECT_DOUBLE_EQ(value, c.value) << c.band;
        }
        EXPECT_EQ(t.IsRipplePassed(), 0) << c.band; // band 2 fails whichever is named
    }
}

// On a Smith or polar chart the formatted data are the two components of
// each point; the ripple is that of the value the chart reads out, as the
// limit test takes it, in the unit its limit is given in.
TEST(Ripple, OnAChartTheRippleIsThatOfTheReadOutValue)
{
    // Six points on the imaginary axis: real part 0 throughout, magnitudes
    // 0.1 .. 1 (-20 .. 0 dB), over the band 1..6 GHz.
    const std::vector<double> stim = {1e9, 2e9, 3e9, 4e9, 5e9, 6e9};
    const std::vector<double> im = {0.1, 0.2, 0.4, 0.6, 0.8, 1.0};
    struct Case
    {
        const char* format;
        double ripple;
    };
    for (const Case& c : {Case{"Smith(Log)", 20.0}, Case{"Polar(Lin)", 0.9}, Case{"Smith(Re/Im)", 0.0},
                          Case{"Polar(Re/Im)", 0.0}})
    {
        CTrace t(0, 0);
        t.SetPointCount(6);
        t.SetFormat(c.format);
        for (int i = 0; i < 6; ++i)
        {
            t.GetFormattedData()[i] = 0;
            t.GetFormattedData2()[i] = im[size_t(i)];
        }
        t.ReplaceRippleSegments({{1, 1e9, 6e9, 1.0}});
        t.SetRippleTestOn(1);
        t.SetRippleBand(1);
        RunRippleTest(t, 6, stim.data());
        double value = 0, margin = 0;
        t.GetRippleResult(value, margin);
        EXPECT_NEAR(value, c.ripple, 1e-9) << c.format;
        EXPECT_EQ(t.IsRipplePassed(), c.ripple <= 1.0 ? 1 : 0) << c.format;
    }
    // Resistance at 50 ohm: the points 0 and 1/3 on the real axis are 50 and
    // 100 ohm.
    CTrace t(0, 0);
    t.SetPointCount(2);
    t.SetFormat("Smith(R+jX)");
    t.GetFormattedData()[0] = 0;
    t.GetFormattedData()[1] = 1.0 / 3;
    t.GetFormattedData2()[0] = t.GetFormattedData2()[1] = 0;
    t.ReplaceRippleSegments({{1, 1e9, 2e9, 60.0}});
    t.SetRippleTestOn(1);
    RunRippleTest(t, 2, stim.data());
    double value = 0, margin = 0;
    t.GetRippleResult(value, margin);
    EXPECT_NEAR(value, 50, 1e-9);
    EXPECT_EQ(t.IsRipplePassed(), 1);
}
