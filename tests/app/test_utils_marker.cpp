/*
 * Checks how CUtils::InterpolateMarkerPoint fills a target marker from a left and a right one.
 * Each test builds the two ends as complex reflections or plain numbers, sets the target's
 * stimulus, makes the call and compares the target's values with ones worked out independently.
 * The format number selects the readout. Because a call can rewrite its end records, the loops
 * build new ones for each case.
 */
#include "core/globals.h"
#include "core/markerpoint.h"
#include "core/utils.h"
#include "errcorr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{

using Complex = std::complex<double>;

constexpr double kTwoPi = 2 * M_PI;

// A marker sample holding the reflection of impedance z in a 50 ohm system.
MarkerPoint ReflectionOf(double hz, Complex z)
{
    // Inverse of z = 50(1 + gamma)/(1 - gamma); 25+j50 gives about 0.077+j0.615. An impedance of
    // -50 would divide by zero.
    const Complex gamma = (z - 50.0) / (z + 50.0);
    return MarkerPoint(hz, gamma.real(), gamma.imag(), 0);
}

MarkerPoint Polar(double hz, double magnitude, double degrees)
{
    const Complex g = std::polar(magnitude, degrees * M_PI / 180);
    return MarkerPoint(hz, g.real(), g.imag(), 0);
}

void ExpectNearRel(double actual, double expected, double rel, const char* what)
{
    // The added 1e-12 keeps the tolerance above zero when the expected value is 0.
    EXPECT_NEAR(actual, expected, std::fabs(expected) * rel + 1e-12) << what;
}

class InterpolateMarkerPoint : public ::testing::Test
{
  protected:
    // The system impedance lives in a global object, so it is set before each test to the 50 ohm
    // that ReflectionOf assumes.
    void SetUp() override { g_pErrCorr->TSetSystemZ0(50); }
};

// Impedance readouts interpolate R, X and the equivalent element linearly;
// nH for a positive reactance, pF for a negative one.
TEST_F(InterpolateMarkerPoint, ImpedanceAndAdmittanceReadouts)
{
    struct Case
    {
        int format;
        Complex zLeft, zRight;
        double v1, v2; // expected at the middle stimulus
        double v3Left, v3Right;
    };
    const double f1 = 1e9, f2 = 2e9;
    const Complex zl(25, 50), zr(75, 100), zc(30, -40), zd(40, -20);
    // L = X/(2 pi f), so 50 ohm at 1 GHz and 100 ohm at 2 GHz both give 7.96 nH; C = 1/(2 pi f
    // |X|) gives 3.98 pF at both ends of the other pair. Recomputing C from the middle reactance,
    // -30 ohm at 1.5 GHz, would give 3.54 pF and fail. Format 14 expects the mean of the two
    // admittances, not the inverse of the mean impedance.
    const Case cases[] = {
        {13, zl, zr, 50, 75, 50e9 / (kTwoPi * f1), 100e9 / (kTwoPi * f2)},
        {13, zc, zd, 35, -30, 1e12 / (kTwoPi * f1 * 40), 1e12 / (kTwoPi * f2 * 20)},
        {14, zl, zr, ((1.0 / zl).real() + (1.0 / zr).real()) / 2, ((1.0 / zl).imag() + (1.0 / zr).imag()) / 2,
         50e9 / (kTwoPi * f1), 100e9 / (kTwoPi * f2)},
        {14, zc, zd, ((1.0 / zc).real() + (1.0 / zd).real()) / 2, ((1.0 / zc).imag() + (1.0 / zd).imag()) / 2,
         1e12 / (kTwoPi * f1 * 40), 1e12 / (kTwoPi * f2 * 20)},
    };
    for (const auto& c : cases)
    {
        MarkerPoint left = ReflectionOf(f1, c.zLeft);
        MarkerPoint right = ReflectionOf(f2, c.zRight);
        MarkerPoint target(1.5e9, 0, 0, 0);
        target.state = 3;
        CUtils::InterpolateMarkerPoint(left, right, target, c.format);
        SCOPED_TRACE(c.format);
        ExpectNearRel(target.value1, c.v1, 1e-9, "value1");
        ExpectNearRel(target.value2, c.v2, 1e-9, "value2");
        // The element values go through the single-precision pi.
        ExpectNearRel(target.value3, (c.v3Left + c.v3Right) / 2, 1e-6, "value3");
        ExpectNearRel(left.value3, c.v3Left, 1e-6, "left converted in place");
        EXPECT_EQ(target.state, 3);
        EXPECT_EQ(target.stimulus, 1.5e9);
    }
    MarkerPoint left = ReflectionOf(f1, zl);
    MarkerPoint right = ReflectionOf(f2, zr);
    MarkerPoint target(1.5e9, 0, 0, 0);
    CUtils::InterpolateMarkerPoint(left, right, target, 13);
    ExpectNearRel(left.value1, 25, 1e-9, "left R");
    ExpectNearRel(right.value2, 100, 1e-9, "right X");
}

TEST_F(InterpolateMarkerPoint, MagnitudeAndPhaseReadouts)
{
    struct Case
    {
        int format;
        double magLeft, degLeft, magRight, degRight;
        double at; // target stimulus between 0 and 1
        double v1, v2;
    };
    // About -6.02 and -12.04 dB. Their mean, -9.03 dB, differs from the linear mean 0.375 (-8.52
    // dB), which separates formats 10 and 15 from 11 and 16.
    const double db1 = 20 * std::log10(0.5), db2 = 20 * std::log10(0.25);
    // From 170 to -170 the short way is +20 degrees: a quarter gives 175, three quarters gives
    // 185, which wraps to -175.
    const Case cases[] = {
        {10, 0.5, 30, 0.25, 60, 0.5, (db1 + db2) / 2, 45},
        {15, 0.5, 30, 0.25, 60, 0.25, db1 + (db2 - db1) / 4, 37.5},
        {11, 0.5, 30, 0.25, 60, 0.5, 0.375, 45},
        {16, 0.5, -30, 0.25, -60, 0.75, 0.3125, -52.5},
        // across the -180/180 seam the short way round
        {16, 1, 170, 1, -170, 0.25, 1, 175},
        {10, 1, 170, 1, -170, 0.75, 0, -175},
        {11, 1, -170, 1, 170, 0.75, 1, 175},
    };
    for (const auto& c : cases)
    {
        MarkerPoint left = Polar(0, c.magLeft, c.degLeft);
        MarkerPoint right = Polar(1, c.magRight, c.degRight);
        // The ends sit at stimulus 0 and 1, so c.at is the interpolation fraction itself; the 7
        // must survive, as these formats have no third value.
        MarkerPoint target(c.at, 0, 0, 7);
        CUtils::InterpolateMarkerPoint(left, right, target, c.format);
        SCOPED_TRACE(c.format);
        EXPECT_NEAR(target.value1, c.v1, 1e-9);
        EXPECT_NEAR(target.value2, c.v2, 1e-4); // single-precision pi in the angle
        EXPECT_EQ(target.value3, 7);
    }

    // Halfway across the seam the phase is +-180, not 0.
    MarkerPoint left = Polar(0, 1, 170), right = Polar(1, 1, -170), target(0.5, 0, 0, 0);
    CUtils::InterpolateMarkerPoint(left, right, target, 15);
    // Either sign names the same angle, so the magnitude is compared.
    EXPECT_NEAR(std::fabs(target.value2), 180, 1e-4);
}

TEST_F(InterpolateMarkerPoint, OtherFormatsInterpolateTheStoredValues)
{
    for (int format : {0, 2, 6, 12, 17, 9, -1, 99})
    {
        MarkerPoint left(1e9, -3, 0.2, 11), right(3e9, 5, 0.2, 13);
        // A quarter of the way from 1 to 3 GHz: -3 + 8 * 0.25 = -1.
        MarkerPoint target(1.5e9, 0, 0, 42);
        CUtils::InterpolateMarkerPoint(left, right, target, format);
        SCOPED_TRACE(format);
        EXPECT_DOUBLE_EQ(target.value1, -1);
        EXPECT_EQ(target.value2, 0.2); // an equal pair gives exactly that value
        EXPECT_EQ(target.value3, 42);
        EXPECT_EQ(left.value1, -3);
        EXPECT_EQ(right.value3, 13);
    }
}

// With no span between the ends there is no fraction to compute, so the target takes the left
// record whole, including the state and stimulus it otherwise keeps.
TEST_F(InterpolateMarkerPoint, EqualStimuliCopyTheLeftRecord)
{
    for (int format : {0, 13, 14, 10})
    {
        MarkerPoint left = ReflectionOf(2e9, Complex(25, 50));
        left.value3 = 9;
        left.state = 5;
        MarkerPoint right = ReflectionOf(2e9, Complex(75, -100));
        MarkerPoint target(7e9, 1, 2, 3);
        target.state = 1;
        CUtils::InterpolateMarkerPoint(left, right, target, format);
        SCOPED_TRACE(format);
        EXPECT_EQ(target.state, 5);
        EXPECT_EQ(target.stimulus, 2e9);
        // Compared with left as it stands after the call, since formats such as 13 convert it in
        // place.
        EXPECT_EQ(target.value1, left.value1);
        EXPECT_EQ(target.value2, left.value2);
        EXPECT_EQ(target.value3, left.value3);
    }
    MarkerPoint left = ReflectionOf(2e9, Complex(25, 50)), right = left, target;
    CUtils::InterpolateMarkerPoint(left, right, target, 13);
    // 50 ohm at 2 GHz is 3.98 nH, so the conversion has to come before the copy.
    ExpectNearRel(target.value3, 50e9 / (kTwoPi * 2e9), 1e-6, "third value of the converted copy");
}

} // namespace
