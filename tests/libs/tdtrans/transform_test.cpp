/*
 * Checks TStartTransform against the plain sums in td_oracle.h, against known peaks and levels,
 * and against its refusal codes. A test builds a spectrum, takes the expected result from the
 * untouched samples, sets up a CTimeDomainTrans and runs it; the run writes its output over the
 * input, so this order matters. In the set-up calls the last argument picks low-pass (0) or
 * band-pass (1), and the one before it the step (0) or impulse (1) response. Refused runs must
 * hand the data back unchanged.
 */
#include "td_oracle.h"
#include "timedomaintrans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

using tdoracle::cd;
using tdoracle::kTwoPi;

namespace
{
// An odd count puts a sample in the middle: a window from -10 ns to +10 ns has 200 steps of 100
// ps, and index 100 falls on t = 0.
constexpr int kPoints = 201;

// Samples of a pure delay tau. The phase falls by 2π f tau, so the transform's opposite phasors
// cancel it at t = tau and the weighted mean there is the amplitude.
std::vector<cd> DelayLine(int points, double f0, double df, double tau, double amplitude = 1)
{
    std::vector<cd> y(points);
    for (int i = 0; i < points; ++i)
        y[i] = amplitude * tdoracle::Phasor(-kTwoPi * (f0 + i * df) * tau);
    return y;
}

std::size_t PeakIndex(const std::vector<cd>& r)
{
    std::size_t best = 0;
    // Strictly greater keeps the first of equal peaks, and an empty vector gives 0.
    for (std::size_t i = 1; i < r.size(); ++i)
        if (std::abs(r[i]) > std::abs(r[best]))
            best = i;
    return best;
}

// Harmonic grid ending at stop: start = stop / N, span = (N - 1) start.
void HarmonicGrid(double stop, int points, double& start, double& span)
{
    // The step span / (N - 1) then equals start, so the samples sit at 1, 2, ... N times start and
    // only DC is missing.
    start = stop / points;
    span = (points - 1) * start;
}
} // namespace

TEST(TdTransform, BandPassDelayLineMatchesDirectSum)
{
    // Beta 0 is a flat window but for its halved end samples; 6 and 13 taper it more and more.
    for (double beta : {0.0, 6.0, 13.0})
    {
        const double f0 = 1e9, span = 1e9, df = span / (kPoints - 1), tau = 3e-9;
        const double t0 = -1e-8, tspan = 2e-8;
        auto data = DelayLine(kPoints, f0, df, tau);
        const auto expected = tdoracle::BandPass(data, f0, df, t0, tspan / (kPoints - 1), kPoints, beta);
        CTimeDomainTrans td;
        td.TSetDTFParam(f0, span, t0, tspan, kPoints, beta, 1, 1);
        ASSERT_EQ(td.TStartTransform(data.data(), kPoints), 0);
        for (int m = 0; m < kPoints; ++m)
            ASSERT_LT(std::abs(data[m] - expected[m]), 1e-9) << "beta " << beta << " m " << m;
        // (3 ns + 10 ns) / 100 ps = 130. The terms are in phase there, so dividing by the window
        // sum gives the amplitude 1 whatever the beta.
        EXPECT_EQ(PeakIndex(data), 130u);
        EXPECT_NEAR(std::abs(data[130]), 1.0, 1e-9);
    }
}

TEST(TdTransform, BandPassFlatSpectrumPeaksAtOneAtZero)
{
    std::vector<cd> data(kPoints, cd(1, 0));
    CTimeDomainTrans td;
    td.TSetDTFParam(1e9, 1e9, -1e-8, 2e-8, kPoints, 6.0, 1, 1);
    // An output count of 0 stands for as many points as the input has, here 201.
    ASSERT_EQ(td.TStartTransform(data.data(), 0), 0);
    EXPECT_NEAR(std::abs(data[100]), 1.0, 1e-12);
    EXPECT_EQ(PeakIndex(data), 100u);
}

TEST(TdTransform, LongerOutputThanInputMatchesDirectSum)
{
    const int outPoints = 1001;
    const double f0 = 2e9, span = 4e9, df = span / (kPoints - 1);
    auto input = DelayLine(kPoints, f0, df, 1.3e-9);
    const auto expected = tdoracle::BandPass(input, f0, df, -2e-9, 8e-9 / (outPoints - 1), outPoints, 6.0);
    std::vector<cd> data(outPoints);
    std::copy(input.begin(), input.end(), data.begin());
    CTimeDomainTrans td;
    td.TSetDTFParam(f0, span, -2e-9, 8e-9, kPoints, 6.0, 1, 1);
    ASSERT_EQ(td.TStartTransform(data.data(), outPoints), 0);
    for (int m = 0; m < outPoints; ++m)
        ASSERT_LT(std::abs(data[m] - expected[m]), 1e-9) << m;
}

// The places past the input are output only: whatever they hold before the
// run, band-pass and low-pass, gated or not, the results are the same.
TEST(TdTransform, PlacesPastTheInputDoNotReachTheResult)
{
    const int outPoints = 1001;
    for (int type : {0, 1})
        for (bool gated : {false, true})
        {
            double f0 = 2e9, span = 4e9;
            if (type == 0)
                HarmonicGrid(6e9, kPoints, f0, span);
            const auto input = DelayLine(kPoints, f0, span / (kPoints - 1), 1.3e-9);
            std::vector<cd> results[2];
            for (int k = 0; k < 2; ++k)
            {
                // NaN spreads through sums and products, so a single filler value that is read
                // would spoil the result, where zeros could go unnoticed.
                const double filler = k == 0 ? 0.0 : std::nan("");
                std::vector<cd> data(outPoints, cd(filler, filler));
                std::copy(input.begin(), input.end(), data.begin());
                CTimeDomainTrans td;
                if (gated)
                    td.TSetTimeGateParam(1e-9, 3e-9, 1, 2, 0, f0, span, -2e-9, 8e-9, kPoints, 6.0, 1, type);
                else
                    td.TSetDTFParam(f0, span, -2e-9, 8e-9, kPoints, 6.0, 1, type);
                ASSERT_EQ(td.TStartTransform(data.data(), outPoints), 0);
                results[k] = data;
            }
            for (int m = 0; m < outPoints; ++m)
            {
                ASSERT_TRUE(std::isfinite(results[1][m].real()) && std::isfinite(results[1][m].imag()))
                    << "type " << type << " gated " << gated << " m " << m;
                ASSERT_EQ(results[0][m], results[1][m])
                    << "type " << type << " gated " << gated << " m " << m;
            }
        }
}

TEST(TdTransform, LowPassImpulseMatchesDirectSum)
{
    double start, span;
    HarmonicGrid(3e9, kPoints, start, span);
    const double t0 = -2e-9, tspan = 1e-8, tau = 2.5e-9;
    for (bool dcEnabled : {true, false})
    {
        auto data = DelayLine(kPoints, start, start, tau, 0.8);
        const double y1Mag = std::abs(data[0]);
        // DC is not among the samples, so it is estimated from the first one: its magnitude, made
        // negative when the imaginary part is positive. Here the phase is about -0.23 rad, which
        // gives +0.8.
        const double dc = !dcEnabled ? 0 : (data[0].imag() > 0 ? -y1Mag : y1Mag);
        const auto expected = tdoracle::LowPass(data, dc, start, t0, tspan / (kPoints - 1), kPoints, 6.0);
        CTimeDomainTrans td;
        td.SetEnableDcValue(dcEnabled ? 1 : 0);
        td.TSetDTFParam(start, span, t0, tspan, kPoints, 6.0, 1, 0);
        ASSERT_EQ(td.TStartTransform(data.data(), kPoints), 0);
        for (int m = 0; m < kPoints; ++m)
        {
            ASSERT_LT(std::abs(data[m].real() - expected[m]), 1e-9) << m;
            ASSERT_EQ(data[m].imag(), 0.0);
        }
        EXPECT_EQ(PeakIndex(data), 90u); // t0 + 90 x 50 ps = 2.5 ns
    }
}

// At these point counts the run transforms at 3·2^k (700 points: 1536,
// 1500 points: 3072) rather than the power of two.
TEST(TdTransform, RunsAtOtherLengthsMatchDirectSums)
{
    // One object runs band-pass and then low-pass at the same point count, so anything wrongly
    // carried over from the first run would show in the second.
    for (int points : {700, 1500})
    {
        const double f0 = 1e9, span = 2e9, df = span / (points - 1);
        auto data = DelayLine(points, f0, df, 4e-9);
        const auto expected = tdoracle::BandPass(data, f0, df, -1e-8, 3e-8 / (points - 1), points, 6.0);
        CTimeDomainTrans td;
        td.TSetDTFParam(f0, span, -1e-8, 3e-8, points, 6.0, 1, 1);
        ASSERT_EQ(td.TStartTransform(data.data(), points), 0);
        for (int m = 0; m < points; ++m)
            ASSERT_LT(std::abs(data[m] - expected[m]), 1e-9) << points << " band-pass m " << m;

        double start, lowSpan;
        HarmonicGrid(3e9, points, start, lowSpan);
        data = DelayLine(points, start, start, 2.5e-9, 0.8);
        const double dc = data[0].imag() > 0 ? -std::abs(data[0]) : std::abs(data[0]);
        const auto low = tdoracle::LowPass(data, dc, start, -2e-9, 1e-8 / (points - 1), points, 6.0);
        td.TSetDTFParam(start, lowSpan, -2e-9, 1e-8, points, 6.0, 1, 0);
        ASSERT_EQ(td.TStartTransform(data.data(), points), 0);
        for (int m = 0; m < points; ++m)
            ASSERT_LT(std::abs(data[m].real() - low[m]), 1e-9) << points << " low-pass m " << m;
    }
}

TEST(TdTransform, DcValueSignFollowsFirstSample)
{
    double start, span;
    HarmonicGrid(1e9, kPoints, start, span);
    for (const cd first : {cd(0.5, 0.2), cd(0.5, -0.2)})
    {
        // With zeros after the first sample, the output is DC plus one harmonic, and a wrong DC
        // sign can't hide among other terms.
        std::vector<cd> data(kPoints, cd(0, 0));
        data[0] = first;
        const double dc = first.imag() > 0 ? -std::sqrt(0.29) : std::sqrt(0.29);
        const std::vector<cd> input = data;
        const auto expected = tdoracle::LowPass(input, dc, start, -1e-8, 2e-8 / (kPoints - 1), kPoints, 6.0);
        // DC has window weight 1 and the weights sum to at most 402, so at the first point the two
        // signs lie at least 2·0.538 / 402, about 0.0027, apart, far more than the 1e-6 asked for
        // below.
        const auto wrongSign =
            tdoracle::LowPass(input, -dc, start, -1e-8, 2e-8 / (kPoints - 1), kPoints, 6.0);
        CTimeDomainTrans td;
        td.TSetDTFParam(start, span, -1e-8, 2e-8, kPoints, 6.0, 1, 0);
        ASSERT_EQ(td.TStartTransform(data.data(), kPoints), 0);
        EXPECT_NEAR(data[0].real(), expected[0], 1e-12);
        EXPECT_GT(std::fabs(data[0].real() - wrongSign[0]), 1e-6);
    }
}

TEST(TdTransform, LowPassStepOfThruRisesToOne)
{
    double start, span;
    HarmonicGrid(6e9, kPoints, start, span); // Δf ≈ 29.9 MHz, alias range ≈ 33 ns
    // A spectrum of ones has no delay, and its DC estimate is +1 because the imaginary part is not
    // positive. The step therefore rises at t = 0, which is index 100 at 50 ps a step.
    std::vector<cd> data(kPoints, cd(1, 0));
    CTimeDomainTrans td;
    td.TSetDTFParam(start, span, -5e-9, 1e-8, kPoints, 6.0, 0, 0);
    ASSERT_EQ(td.TStartTransform(data.data(), kPoints), 0);
    EXPECT_NEAR(data[0].real(), 0.0, 1e-3);   // -5 ns
    EXPECT_NEAR(data[50].real(), 0.0, 1e-3);  // -2.5 ns
    EXPECT_NEAR(data[150].real(), 1.0, 1e-3); // +2.5 ns
    EXPECT_NEAR(data[200].real(), 1.0, 1e-3); // +5 ns
    EXPECT_NEAR(data[100].real(), 0.5, 0.05); // the edge at 0
    for (const cd& v : data)
        EXPECT_EQ(v.imag(), 0.0);
}

TEST(TdTransform, NonHarmonicLowPassIsRefused)
{
    auto data = DelayLine(kPoints, 1e9, 5e6, 1e-9);
    const auto before = data;
    CTimeDomainTrans td;
    // The grid starts at 1 GHz with a step of 5 MHz. Low-pass needs the two to be equal, and a
    // mismatch has its own code, -4, apart from the -3 for bad arguments.
    td.TSetDTFParam(1e9, 1e9, -1e-8, 2e-8, kPoints, 6.0, 1, 0);
    EXPECT_EQ(td.TStartTransform(data.data(), kPoints), -4);
    EXPECT_EQ(data, before);
}

TEST(TdTransform, BadRunArgumentsAreRefused)
{
    auto data = DelayLine(kPoints, 1e9, 5e6, 1e-9);
    const auto before = data;
    CTimeDomainTrans td;
    td.TSetDTFParam(1e9, 1e9, -1e-8, 2e-8, kPoints, 6.0, 1, 1);
    // A count of 200 is below the 201 input points and is refused, though 0 is accepted elsewhere
    // as "same as the input".
    EXPECT_EQ(td.TStartTransform(data.data(), kPoints - 1), -3);
    EXPECT_EQ(td.TStartTransform(data.data(), -5), -3);
    EXPECT_EQ(td.TStartTransform(nullptr, kPoints), -3);
    td.TSetTimeGateParam(0, 1e-9, 1, 4, 0, 1e9, 1e9, -1e-8, 2e-8, kPoints, 6.0, 1, 1);
    EXPECT_EQ(td.TStartTransform(data.data(), kPoints), -3);
    td.SetPoints(0);
    EXPECT_EQ(td.TStartTransform(data.data(), kPoints), -3);
    // One comparison at the end covers the calls above, since a change made by any of them would
    // still be there.
    EXPECT_EQ(data, before);
}

// Parameters that are not numbers, or a negative span, would hand out NaNs
// as a success or take the zero-span path: each is refused with -3.
TEST(TdTransform, ParametersThatAreNotNumbersAreRefused)
{
    const double nan = std::nan("");
    struct Case
    {
        const char* what;
        void (*spoil)(TIMEDOMAINTRANSPARAM&);
    };
    const Case cases[] = {
        {"NaN span", [](TIMEDOMAINTRANSPARAM& p) { p.SpanStimu = std::nan(""); }},
        {"negative span", [](TIMEDOMAINTRANSPARAM& p) { p.SpanStimu = -1e9; }},
        {"NaN start", [](TIMEDOMAINTRANSPARAM& p) { p.StartStimu = std::nan(""); }},
        {"infinite span", [](TIMEDOMAINTRANSPARAM& p) { p.SpanStimu = INFINITY; }},
        {"NaN gate span", [](TIMEDOMAINTRANSPARAM& p) { p.GateSpanTime = std::nan(""); }},
        {"NaN gate start", [](TIMEDOMAINTRANSPARAM& p) { p.GateStartTime = std::nan(""); }},
        {"NaN window beta", [](TIMEDOMAINTRANSPARAM& p) { p.KbesPara = std::nan(""); }},
        {"NaN transform span", [](TIMEDOMAINTRANSPARAM& p) { p.TransTimeSpan = std::nan(""); }},
    };
    (void)nan;
    for (const Case& c : cases)
    {
        auto data = DelayLine(kPoints, 1e9, 5e6, 1e-9);
        const auto before = data;
        CTimeDomainTrans td;
        td.TSetTimeGateParam(0, 2e-9, 1, 2, 0, 1e9, 1e9, -1e-8, 2e-8, kPoints, 6.0, 1, 1);
        TIMEDOMAINTRANSPARAM p;
        td.GetTimeDomainTransParam(p);
        // The good run comes first, so the later -3 can be put down to the spoiled field. It also
        // overwrites the data, which is why the input is put back.
        ASSERT_EQ(td.TStartTransform(data.data(), kPoints), 0) << c.what;
        data = before;
        c.spoil(p);
        td.TSetTimeDomainParam(p);
        EXPECT_EQ(td.TStartTransform(data.data(), kPoints), -3) << c.what;
        EXPECT_EQ(data, before) << c.what;
    }
}

TEST(TdTransform, NothingOnCopiesTheData)
{
    auto data = DelayLine(kPoints, 1e9, 5e6, 1e-9);
    const auto before = data;
    CTimeDomainTrans td;
    // A fresh object has gate and transform off. Its default grid, 1 GHz start and 5 MHz step, is
    // not harmonic, so a result of 0 and not -4 shows that the low-pass check does not apply when
    // nothing runs.
    td.SetTransTimeType(0);
    EXPECT_EQ(td.TStartTransform(data.data(), 0), 0);
    EXPECT_EQ(data, before);
}

TEST(TdTransform, TwoObjectsAtOnceDoNotDisturbEachOther)
{
    double start, span;
    HarmonicGrid(3e9, 1601, start, span);
    const auto lowInput = DelayLine(1601, start, start, 2e-9);
    const auto bandInput = DelayLine(1601, 1e9, 1e9 / 1600, 4e-9);
    // Each run has its own object and buffer; start and span are shared but only read. The two
    // runs differ in mode and grid, so working storage shared between threads would mix unlike
    // values.
    auto runLow = [&](std::vector<cd>& d)
    {
        CTimeDomainTrans td;
        td.TSetDTFParam(start, span, -1e-8, 3e-8, 1601, 6.0, 1, 0);
        return td.TStartTransform(d.data(), 0);
    };
    auto runBand = [&](std::vector<cd>& d)
    {
        CTimeDomainTrans td;
        td.TSetTimeGateParam(3e-9, 2e-9, 1, 1, 0, 1e9, 1e9, -1e-8, 3e-8, 1601, 6.0, 1, 1);
        return td.TStartTransform(d.data(), 0);
    };
    auto lowAlone = lowInput, bandAlone = bandInput;
    ASSERT_EQ(runLow(lowAlone), 0);
    ASSERT_EQ(runBand(bandAlone), 0);
    for (int round = 0; round < 8; ++round)
    {
        auto low = lowInput, band = bandInput;
        int lowResult = 1, bandResult = 1;
        std::thread a([&] { lowResult = runLow(low); });
        std::thread b([&] { bandResult = runBand(band); });
        a.join();
        b.join();
        ASSERT_EQ(lowResult, 0);
        ASSERT_EQ(bandResult, 0);
        // Equality is exact: the result must not depend on the thread it was computed on or on
        // what ran beside it.
        ASSERT_EQ(low, lowAlone);
        ASSERT_EQ(band, bandAlone);
    }
}
