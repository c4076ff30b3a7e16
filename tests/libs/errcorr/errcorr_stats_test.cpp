// Delay phase, smoothing, averaging, statistics and distance-to-fault.

#include <climits>
#include <cmath>
#include <vector>

#include "errcorr_test_util.h"

using namespace errcorr_test;

namespace
{

TEST(ErrCorrStats, DelayPhase)
{
    // The calculator is const in this and the following tests, so these functions must remain
    // const members.
    const CErrCorr ec;
    // Delay in ns times frequency gives turns: 0.1 ns at 1 GHz is 0.1 turn, or 36 degrees.
    EXPECT_NEAR(ec.TEDelayDegrees(0.1, 1e9, 1.0), 36.0, 1e-5);
    EXPECT_NEAR(ec.TEDelayDegrees(0.25, 1e9, 1.0), 90.0, 1e-5);
    // pi_f lies just above pi: the sine is negative.
    const double half = ec.TEDelayDegrees(0.5, 1e9, 1.0);
    EXPECT_LT(half, 0.0);
    EXPECT_NEAR(half, -179.99999, 1e-5);
    // A full turn wraps to almost zero. Twice the single-precision pi exceeds 2 pi by 1.75e-7 rad,
    // which is 1.0e-5 degrees, so the result is small but positive.
    const double full = ec.TEDelayDegrees(1.0, 1e9, 1.0);
    EXPECT_GT(full, 0.0);
    EXPECT_NEAR(full, 1e-5, 5e-6);
    // Port extension counts the path out and back, so it is twice the one-way delay phase.
    EXPECT_NEAR(ec.TPortExtDegrees(0.1, 1e9, 1.0), 72.0, 1e-5);
    EXPECT_DOUBLE_EQ(ec.TPortExtDegrees(0.1, 1e9, 1.0), ec.TEDelayDegrees(0.2, 1e9, 1.0));
    // The third argument scales the delay: 0.1 ns with factor 2 equals 0.2 ns with factor 1.
    EXPECT_DOUBLE_EQ(ec.TEDelayDegrees(0.1, 1e9, 2.0), ec.TEDelayDegrees(0.2, 1e9, 1.0));
}

TEST(ErrCorrStats, SmoothingWindowSize)
{
    struct Case
    {
        double aperture;
        int points;
        int want;
    };
    // The percentage applies to the intervals, points - 1: 1.5% of 200 is 3. The results are all
    // odd, so a window can centre on its point: 2% of 200 is 4 and becomes 5. Apertures of 25 and
    // 40 give the same window, and zero, negative and NaN apertures give 3. The -1e300 row matters
    // because converting such a double to int is undefined, so it must be caught before the
    // conversion.
    const Case cases[] = {
        {1.5, 201, 3},
        {2.0, 201, 5},
        {0.5, 201, 1},
        {0.0, 201, 3},
        {1.0, 50, 3},
        {25.0, 1601, 411},
        {40.0, 1601, 411},
        {10.0, 20001, 2005},
        {-5.0, 201, 3},
        {3.0, 1, 1},
        {std::nan(""), 201, 3},
        {-1e300, 201, 3},
        // The smallest point count must not overflow (points - 1).
        {10.0, INT_MIN, -214748355},
        {10.0, 0, 5},
    };
    const CErrCorr ec;
    for (const Case& c : cases)
        EXPECT_EQ(ec.TGetSmoothPointNum(c.aperture, c.points), c.want) << c.aperture << "% of " << c.points;
}

// The window reaches aperture / 2 points to either side, in integer division, and is cut at the
// array ends; the mean divides by the points actually used. Index 0 with aperture 3 averages
// points 0 and 1, giving (0 + 1) / 2 = 0.5, and an even aperture of 4 covers five points.
TEST(ErrCorrStats, SmoothedValueShrinksAtTheEnds)
{
    std::vector<double> d(10);
    std::vector<Complex> z(10);
    for (int i = 0; i < 10; ++i)
    {
        // Squares make the mean differ from the centre value, so returning the point unsmoothed
        // would fail: around index 5 with aperture 4 the mean is 27, not 25.
        d[i] = i * i;
        z[i] = Complex(i, -2.0 * i);
    }
    struct Case
    {
        int index;
        int aperture;
        int lo;
        int hi;
    };
    const Case cases[] = {{0, 3, 0, 1}, {4, 1, 4, 4}, {5, 4, 3, 7}, {9, 5, 7, 9}, {5, 40, 0, 9}};
    const CErrCorr ec;
    for (const Case& c : cases)
    {
        double sum = 0.0;
        Complex zsum = 0.0;
        for (int i = c.lo; i <= c.hi; ++i)
        {
            sum += d[i];
            zsum += z[i];
        }
        const double n = c.hi - c.lo + 1;
        EXPECT_DOUBLE_EQ(ec.TGetSmoothData(d.data(), c.index, c.aperture, 10), sum / n) << c.index;
        EXPECT_EQ(ec.TGetSmoothData(z.data(), c.index, c.aperture, 10), zsum / n) << c.index;
    }
    // A window of zero or negative size gives 0, not the unsmoothed value.
    for (int aperture : {0, -3})
    {
        EXPECT_EQ(ec.TGetSmoothData(d.data(), 4, aperture, 10), 0.0);
        EXPECT_EQ(ec.TGetSmoothData(z.data(), 4, aperture, 10), Complex(0.0, 0.0));
    }
}

// The double and complex forms agree; a restart starts from the new value.
TEST(ErrCorrStats, SweepAverage)
{
    const CErrCorr ec;
    // The new value enters with weight 1/n: 1 + (2 - 1) / 4 = 1.25. A count of zero or less
    // returns the new value, which also avoids the division by zero.
    EXPECT_EQ(ec.TSwpAvg(1.0, 2.0, false, 4), 1.25);
    EXPECT_EQ(ec.TSwpAvg(1.0, 2.0, false, 0), 2.0);
    EXPECT_EQ(ec.TSwpAvg(1.0, 2.0, true, 4), 2.0);
    const Complex oldZ(1.0, -1.0);
    const Complex newZ(2.0, 4.0);
    EXPECT_EQ(ec.TSwpAvg(oldZ, newZ, false, 4), Complex(1.25, 0.25));
    EXPECT_EQ(ec.TSwpAvg(oldZ, newZ, false, 0), newZ);
    EXPECT_EQ(ec.TSwpAvg(oldZ, newZ, true, 4), newZ);
    EXPECT_EQ(ec.TSwpAvg(oldZ, newZ, false, -1), newZ);
}

// The spread is the sample standard deviation, sqrt(sum / (n - 1)).
TEST(ErrCorrStats, MarkerStatistics)
{
    const CErrCorr ec;
    const double v[] = {1.0, 2.0, 3.0, 4.0};
    EXPECT_EQ(ec.TMarkerStsMean(v, 4), 2.5);
    // The squared deviations from 2.5 are 2.25, 0.25, 0.25 and 2.25; their sum, 5, is divided by
    // 3.
    EXPECT_DOUBLE_EQ(ec.TMarkerStsSdev(v, 4), std::sqrt(5.0 / 3.0));
    EXPECT_EQ(ec.TMarkerStsPeaktoPeak(v, 4), 3.0);
    const double w[] = {-2.0, 7.5, 3.0, -4.5, 0.0};
    EXPECT_EQ(ec.TMarkerStsPeaktoPeak(w, 5), 12.0);
    EXPECT_EQ(ec.TMarkerStsPeaktoPeak(w, 1), 0.0);
    // One value leaves 0 / 0 under the root, so the spread is NaN rather than 0.
    EXPECT_TRUE(std::isnan(ec.TMarkerStsSdev(w, 1)));
    // No values: nothing is read.
    EXPECT_EQ(ec.TMarkerStsPeaktoPeak(nullptr, 0), 0.0);
}

TEST(ErrCorrStats, DistanceToFault)
{
    const CErrCorr ec;
    // Intervals times velocity over twice the span: 200 * 0.66 * 299792458 / (2 * 2e9) = 9.893 m.
    // An empty or reversed span gives 0 in the two checks that follow.
    EXPECT_NEAR(ec.TMaxDTFValue(1e9, 3e9, 201, 0.66), 9.893151114, 1e-9);
    EXPECT_EQ(ec.TMaxDTFValue(3e9, 3e9, 201, 0.66), 0.0);
    EXPECT_EQ(ec.TMaxDTFValue(3e9, 1e9, 201, 0.66), 0.0);
    // The time is the round trip in ns and the distance is one way in metres, hence half of the
    // 2.998 m that light covers in 10 ns.
    EXPECT_DOUBLE_EQ(ec.TDTFTime2Distance(10.0, 1.0), 1.49896229);
    EXPECT_DOUBLE_EQ(ec.TDTFDistance2Time(1.49896229, 1.0), 10.0);
    // The two conversions must be inverses for the same velocity factor.
    EXPECT_DOUBLE_EQ(ec.TDTFDistance2Time(ec.TDTFTime2Distance(3.7, 0.7), 0.7), 3.7);
    // No propagation, no time.
    EXPECT_EQ(ec.TDTFDistance2Time(1.0, 0.0), 0.0);
    EXPECT_EQ(ec.TDTFDistance2Time(1.0, -0.5), 0.0);
}

// The one-way transmission of a reciprocal adapter from the corrected
// readings of an ideal open, short and load behind it.
TEST(ErrCorrStats, MixerTransmission)
{
    const CErrCorr ec;
    EXPECT_TRUE(Near(ec.MixerCalValue(1.0, -1.0, 0.0), 1.0, 1e-15));
    Rng rng(99);
    for (int i = 0; i < 100; ++i)
    {
        const Complex s11 = rng.Polar(0.0, 0.3);
        const Complex s22 = rng.Polar(0.0, 0.3);
        Complex s21 = rng.Polar(0.3, 1.0);
        // The readings depend on s21 squared, so its sign cannot be recovered. The result is the
        // root with a non-negative real part, and the reference is flipped to match.
        if (s21.real() < 0.0)
            s21 = -s21; // the principal root
        // Reflection seen through the adapter when it is terminated in g. The ideal load gives s11
        // directly; the open and short then separate s22 from s21 squared.
        const auto seen = [&](Complex g) { return s11 + s21 * s21 * g / (1.0 - s22 * g); };
        EXPECT_TRUE(Near(ec.MixerCalValue(seen(1.0), seen(-1.0), seen(0.0)), s21));
    }
}

} // namespace

// Every call passes a single null array with the rest valid, so each pointer has to be checked on
// its own. Functions with a status return -1; functions that return a value give the result they
// have for no data.
TEST(ErrCorrNullArrays, StatusFunctionsRefuseAndValueFunctionsGiveNoData)
{
    CErrCorr ec;
    // Zeroed records are type 0 standards, which both models accept, so the null pointer is left
    // as the reason for a refusal.
    CalParaStd standards[12] = {};
    for (CalParaStd& s : standards)
        s.offsetZ0 = 50;
    // The value (5, 5) marks the output as unwritten; the check after the loop confirms that no
    // refused correction stored into it.
    std::complex<double> v[48] = {}, out(5, 5);
    EXPECT_EQ(ec.TGetResponseCalError(standards[0], 1e9, nullptr, v, 1), -1);
    EXPECT_EQ(ec.TGetResponseCalError(standards[0], 1e9, v, nullptr, 1), -1);
    EXPECT_EQ(ec.TResponseCorrect(v[0], nullptr, out), -1);
    EXPECT_EQ(ec.TGetRespIsolCalError(nullptr, 1e9, v, v, 1), -1);
    EXPECT_EQ(ec.TGetRespIsolCalError(standards, 1e9, nullptr, v, 1), -1);
    EXPECT_EQ(ec.TGetRespIsolCalError(standards, 1e9, v, nullptr, 1), -1);
    EXPECT_EQ(ec.TResponseIsolCorrect(v[0], nullptr, out), -1);
    EXPECT_EQ(ec.TGetOnePortCalError(nullptr, 1e9, v, v, 1), -1);
    EXPECT_EQ(ec.TGetOnePortCalError(standards, 1e9, nullptr, v, 1), -1);
    EXPECT_EQ(ec.TGetOnePortCalError(standards, 1e9, v, nullptr, 1), -1);
    EXPECT_EQ(ec.TOnePortCorrect(v[0], nullptr, out), -1);
    EXPECT_EQ(ec.TGetFullTwoPortCalError(nullptr, 1e9, v, v, false, 1), -1);
    EXPECT_EQ(ec.TGetFullTwoPortCalError(standards, 1e9, nullptr, v, false, 1), -1);
    EXPECT_EQ(ec.TGetFullTwoPortCalError(standards, 1e9, v, nullptr, false, 1), -1);
    EXPECT_EQ(ec.TFullTwoPortCorrect(0, nullptr, v, out), -1);
    EXPECT_EQ(ec.TFullTwoPortCorrect(0, v, nullptr, out), -1);
    for (int n = 1; n <= 4; ++n)
    {
        EXPECT_EQ(ec.TCorFourPort(n, nullptr, v, v), -1);
        EXPECT_EQ(ec.TCorFourPort(n, v, nullptr, v), -1);
        EXPECT_EQ(ec.TCorFourPort(n, v, v, nullptr), -1);
    }
    EXPECT_EQ(out, std::complex<double>(5, 5));
    // The casts select the overload: a bare nullptr converts equally well to either pointer type
    // and would not compile.
    EXPECT_EQ(ec.TGetSmoothData(static_cast<const std::complex<double>*>(nullptr), 3, 5, 10),
              std::complex<double>(0, 0));
    EXPECT_EQ(ec.TGetSmoothData(static_cast<const double*>(nullptr), 3, 5, 10), 0.0);
    // As for no values at all.
    const double one = 1.0;
    // A null array with a count of 5 must act like a count of zero, and the mean of no values is
    // NaN.
    EXPECT_TRUE(std::isnan(ec.TMarkerStsMean(nullptr, 5)));
    // Compared with the result for zero values rather than a literal, through a valid pointer so
    // that the count alone makes it empty. NaN does not equal itself, so this check also requires
    // an ordinary number.
    EXPECT_EQ(ec.TMarkerStsSdev(nullptr, 5), ec.TMarkerStsSdev(&one, 0));
    EXPECT_EQ(ec.TMarkerStsPeaktoPeak(nullptr, 5), 0.0);
}
