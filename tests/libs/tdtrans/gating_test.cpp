/*
 * Builds sweeps of ideal reflections, runs them through a gate and compares the result with the
 * reflection that should remain. The data is replaced in place, so the wanted curve is kept in a
 * separate vector. TSetTimeGateParam switches both the gate and the transform on. A test that
 * wants gated frequency data back therefore calls SetTransTimeState(0) after it, never before; the
 * others read a time response.
 */
#include "td_oracle.h"
#include "timedomaintrans.h"

#include <gtest/gtest.h>

#include <cmath>

using tdoracle::cd;
using tdoracle::kTwoPi;

namespace
{
// With 401 points the frequency step is 2 GHz / 400 = 5 MHz, so responses repeat only every 200
// ns, far beyond the 9 ns reflection.
constexpr int kPoints = 401;
constexpr double kStart = 1e9, kSpan = 2e9, kDf = kSpan / (kPoints - 1);

// Two reflections, 2 ns and 9 ns: a gate round the first must leave it alone.
std::vector<cd> Reflection(double tau, double amplitude, double f0 = kStart, double df = kDf)
{
    // A delay shows as a phase that falls linearly with frequency: 2 ns at a 5 MHz step turns the
    // phase by 0.01 of a turn per point.
    std::vector<cd> y(kPoints);
    for (int i = 0; i < kPoints; ++i)
        y[i] = amplitude * tdoracle::Phasor(-kTwoPi * (f0 + i * df) * tau);
    return y;
}

// Reflections add linearly, so the parts can be built apart and one of them reused as the wanted
// result. The second vector must be at least as long as the first.
std::vector<cd> Sum(const std::vector<cd>& a, const std::vector<cd>& b)
{
    std::vector<cd> s(a.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        s[i] = a[i] + b[i];
    return s;
}

// Gating in time is a convolution in frequency, so points near the band ends mix with data that
// does not exist beyond them. A fifth is left out at either end: of 401 points, indices 80 to 320
// count.
double WorstMidBandError(const std::vector<cd>& got, const std::vector<cd>& want)
{
    double worst = 0;
    for (int i = kPoints / 5; i < kPoints - kPoints / 5; ++i)
        worst = std::max(worst, std::abs(got[i] - want[i]));
    return worst;
}
} // namespace

TEST(TdGating, ZeroSpanLeavesDataUnchanged)
{
    for (int type : {0, 1})
    {
        for (int lowPass : {0, 1})
        {
            // The low-pass grid must be harmonic, with the first point one step above zero. Here
            // start equals the step, and point i lies at (i + 1)·start, up to 3 GHz at the last
            // one.
            const double start = lowPass ? 3e9 / kPoints : kStart;
            const double span = lowPass ? (kPoints - 1) * start : kSpan;
            auto data = Sum(Reflection(2e-9, 0.5, start, span / (kPoints - 1)),
                            Reflection(9e-9, 0.3, start, span / (kPoints - 1)));
            const auto before = data;
            CTimeDomainTrans td;
            td.TSetTimeGateParam(1e-9, 0, type, 2, 0, start, span, -1e-8, 2e-8, kPoints, 6.0, 1,
                                 lowPass ? 0 : 1);
            td.SetTransTimeState(0);
            ASSERT_EQ(td.TStartTransform(data.data(), 0), 0);
            // The comparison is exact on purpose: a trip through the transform and back would
            // leave rounding errors, so a zero span has to leave the samples as they were for both
            // gate types.
            EXPECT_EQ(data, before) << "type " << type << " low-pass " << lowPass;
        }
    }
}

TEST(TdGating, BandpassGateKeepsTheReflectionInside)
{
    const auto near = Reflection(2e-9, 0.5);
    const auto far = Reflection(9e-9, 0.3);
    for (int shape = 0; shape < 4; ++shape)
    {
        auto data = Sum(near, far);
        CTimeDomainTrans td;
        // The gate runs from 0.5 ns to 3.5 ns, with 2 ns inside and 9 ns outside. One bound has to
        // hold for all four shapes, although their edges differ.
        td.TSetTimeGateParam(0.5e-9, 3e-9, 1, shape, 0, kStart, kSpan, -1e-8, 2e-8, kPoints, 6.0, 1, 1);
        td.SetTransTimeState(0);
        ASSERT_EQ(td.TStartTransform(data.data(), 0), 0);
        EXPECT_LT(WorstMidBandError(data, near), 0.02) << "shape " << shape;
    }
}

TEST(TdGating, NotchRemovesTheReflectionInside)
{
    const auto near = Reflection(2e-9, 0.5);
    const auto far = Reflection(9e-9, 0.3);
    auto data = Sum(near, far);
    CTimeDomainTrans td;
    // Type 0 removes what lies inside the gate, here 6 ns to 12 ns, so the 9 ns reflection goes
    // and the 2 ns one stays.
    td.TSetTimeGateParam(6e-9, 6e-9, 0, 3, 0, kStart, kSpan, -1e-8, 2e-8, kPoints, 6.0, 1, 1);
    td.SetTransTimeState(0);
    ASSERT_EQ(td.TStartTransform(data.data(), 0), 0);
    EXPECT_LT(WorstMidBandError(data, near), 0.02);
}

TEST(TdGating, GatedTransformShowsOnlyTheGatedPeak)
{
    auto data = Sum(Reflection(2e-9, 0.5), Reflection(9e-9, 0.3));
    CTimeDomainTrans td;
    // The transform stays on here, so the array holds the time response over 0 to 12 ns
    // afterwards.
    td.TSetTimeGateParam(0.5e-9, 3e-9, 1, 2, 0, kStart, kSpan, 0, 1.2e-8, kPoints, 6.0, 1, 1);
    ASSERT_EQ(td.TStartTransform(data.data(), 0), 0);
    // Output step 30 ps: 2 ns is sample 66.67, 9 ns sample 300.
    EXPECT_NEAR(std::abs(data[67]), 0.5, 0.02);
    EXPECT_LT(std::abs(data[300]), 0.01);
}

TEST(TdGating, LowPassGateWithoutTransformDropsTheDcPoint)
{
    const double start = 4e9 / kPoints, span = (kPoints - 1) * start;
    const auto near = Reflection(2e-9, 0.5, start, start);
    auto data = Sum(near, Reflection(9e-9, 0.3, start, start));
    CTimeDomainTrans td;
    td.TSetTimeGateParam(0.5e-9, 3e-9, 1, 2, 0, start, span, 0, 1e-8, kPoints, 6.0, 1, 0);
    td.SetTransTimeState(0);
    ASSERT_EQ(td.TStartTransform(data.data(), 0), 0);
    // The comparison is point by point, so a DC point left in front would show as a shift by one.
    // At a step of about 10 MHz and 2 ns that is 0.125 rad, an error of about 0.06 at amplitude
    // 0.5, three times the bound.
    EXPECT_LT(WorstMidBandError(data, near), 0.02);
}

// The step of a gated low-pass response rises at the gated reflection alone:
// flat at 0 before the gate and at the reflection's height after it, without
// a ramp left by the DC value of the ungated data.
TEST(TdGating, GatedLowPassStepIsFlatOutsideTheGate)
{
    const double start = 4e9 / kPoints, span = (kPoints - 1) * start; // alias range 100 ns
    auto data = Sum(Reflection(2e-9, 0.5, start, start), Reflection(9e-9, 0.3, start, start));
    CTimeDomainTrans td;
    // Gate 1 ns to 4 ns; output -5 ns to 15 ns, one sample every 50 ps.
    td.TSetTimeGateParam(1e-9, 3e-9, 1, 2, 0, start, span, -5e-9, 2e-8, kPoints, 6.0, 0, 0);
    ASSERT_EQ(td.TStartTransform(data.data(), kPoints), 0);
    const struct
    {
        // The times keep clear of the gate from 1 ns to 4 ns, where the step is still rising and
        // has no flat value to compare with.
        double time, step;
    } cases[] = {{-5e-9, 0.0}, {-1e-9, 0.0}, {0.0, 0.0}, {6e-9, 0.5}, {10e-9, 0.5}, {15e-9, 0.5}};
    for (const auto& c : cases)
    {
        // The index is counted from the window start at -5 ns: 6 ns gives 11 ns / 50 ps = 220, and
        // 15 ns gives the last sample, 400. Rounding matters because the quotient may fall just
        // short of the integer, and truncation would then pick the sample before.
        const int i = static_cast<int>(std::lround((c.time + 5e-9) / 5e-11));
        EXPECT_NEAR(data[i].real(), c.step, 0.01) << "at " << c.time * 1e9 << " ns";
    }
}
