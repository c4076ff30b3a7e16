// Display-format conversions.

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "errcorr_test_util.h"

using namespace errcorr_test;

namespace
{

constexpr double kPiF = 3.1415927410125732;
constexpr double kTwoPiF = 6.2831854820251465;

struct ComplexToDouble
{
    const char* name;
    double (CErrCorr::*op)(const Complex&) const;
    Complex in;
    double want;
};

// Bit-exact values: each is what the formula gives in double precision.
TEST(ErrCorrFormat, ExactValuesOfOneComplexArgument)
{
    const ComplexToDouble cases[] = {
        {"RL 0", &CErrCorr::TGetMagnRL, 0.0, -200.0},
        {"RL 0.1", &CErrCorr::TGetMagnRL, 0.1, -20.0},
        {"RL 1", &CErrCorr::TGetMagnRL, 1.0, 0.0},
        {"RLla 0", &CErrCorr::TGetMagnRLla, Complex(0.0, 1.0), -200.0},
        {"RLla -1", &CErrCorr::TGetMagnRLla, Complex(-1.0, 1.0), -200.0},
        {"RLla 0.1", &CErrCorr::TGetMagnRLla, Complex(0.1, 2.0), -20.0},
        {"linear 3+4j", &CErrCorr::TGetMagnLinear, Complex(3.0, 4.0), 5.0},
        {"SWR 0", &CErrCorr::TGetMagnSWR, 0.0, 1.0},
        {"SWR 0.1", &CErrCorr::TGetMagnSWR, 0.1, 1.2222222222222223},
        {"SWR 0.5", &CErrCorr::TGetMagnSWR, 0.5, 3.0},
        {"SWR |z| = 1", &CErrCorr::TGetMagnSWR, Complex(0.6, 0.8), 199999.0000009102},
        {"SWR |z| = 2", &CErrCorr::TGetMagnSWR, 2.0, 3.0},
        {"SWRla 1", &CErrCorr::TGetMagnSWRla, Complex(1.0, 0.3), 199999.0000009102},
        {"SWRla -0.5", &CErrCorr::TGetMagnSWRla, Complex(-0.5, 0.0), 1.0},
        {"phase 1", &CErrCorr::TGetPhaseDegrees, 1.0, 0.0},
        {"phase 0", &CErrCorr::TGetPhaseDegrees, 0.0, 89.99999749552191},
        {"phase -1", &CErrCorr::TGetPhaseDegrees, -1.0, 179.99999499104382},
        {"phase -1-0j", &CErrCorr::TGetPhaseDegrees, Complex(-1.0, -0.0), 179.99999499104382},
        {"phase -j", &CErrCorr::TGetPhaseDegrees, Complex(0.0, -1.0), -89.99999749552191},
        {"phase 1+j", &CErrCorr::TGetPhaseDegrees, Complex(1.0, 1.0), 44.99999874776096},
        {"phasela", &CErrCorr::TGetPhaseDegreesla, Complex(0.3, 3.141592653589793), 179.99999499104382},
        {"radians -j", &CErrCorr::TGetPhaseRadians, Complex(0.0, -1.0), 4.71238915523025},
        {"radians -1", &CErrCorr::TGetPhaseRadians, -1.0, 3.141592653589793},
        {"radians 1", &CErrCorr::TGetPhaseRadians, 1.0, 0.0},
        {"radians -1-0j", &CErrCorr::TGetPhaseRadians, Complex(-1.0, -0.0), -3.141592653589793 + kTwoPiF},
        {"Smith R open", &CErrCorr::GetSmithR, 1.0, 9999999999.0},
        {"Smith X open", &CErrCorr::GetSmithX, 1.0, 9999999999.0},
        {"Smith R match", &CErrCorr::GetSmithR, 0.0, 50.0},
        {"Smith R short", &CErrCorr::GetSmithR, -1.0, 0.0},
        {"Smith R 0.5", &CErrCorr::GetSmithR, 0.5, 150.0},
        {"Smith X j", &CErrCorr::GetSmithX, Complex(0.0, 1.0), 50.0},
        {"Smith G short", &CErrCorr::GetSmithG, -1.0, 9999999999.0},
        {"Smith B short", &CErrCorr::GetSmithB, -1.0, 9999999999.0},
        {"Smith G match", &CErrCorr::GetSmithG, 0.0, 0.02},
        {"Smith G open", &CErrCorr::GetSmithG, 1.0, 0.0},
        {"Smith B -j", &CErrCorr::GetSmithB, Complex(0.0, -1.0), 0.02},
        {"series R thru", &CErrCorr::GetSeriesR, 1.0, 9999999999.0},
        {"series R 0.5", &CErrCorr::GetSeriesR, 0.5, 100.0},
        {"series X", &CErrCorr::GetSeriesX, Complex(0.5, -0.5), 100.0},
        {"shunt R thru", &CErrCorr::GetShuntR, 1.0, 9999999999.0},
        {"shunt R 0.5", &CErrCorr::GetShuntR, 0.5, 25.0},
        {"shunt X", &CErrCorr::GetShuntX, Complex(0.5, 0.5), 25.0},
    };
    const CErrCorr ec = Calculator();
    for (const ComplexToDouble& c : cases)
        EXPECT_EQ((ec.*c.op)(c.in), c.want) << c.name;
}

struct DoubleToDouble
{
    const char* name;
    double (CErrCorr::*op)(double) const;
    double in;
    double want;
};

TEST(ErrCorrFormat, ExactValuesOfOneNumber)
{
    const DoubleToDouble cases[] = {
        {"expand -170", &CErrCorr::TExPhase2Deg, -170.0, -170.0},
        {"expand 190", &CErrCorr::TExPhase2Deg, 190.0, 550.0},
        {"expand -190", &CErrCorr::TExPhase2Deg, -190.0, 170.0},
        {"expand 540", &CErrCorr::TExPhase2Deg, 540.0, 1260.0},
        {"deg to rad 180", &CErrCorr::TDeg2Radians, 180.0, 3.1415927410125732},
        {"rad to deg pi", &CErrCorr::TRadians2Deg, 3.141592653589793, 179.99999499104382},
        {"rad to deg pi_f", &CErrCorr::TRadians2Deg, kPiF, 180.0},
        {"dB to linear -20", &CErrCorr::TGetMagnRLtoLinear, -20.0, 0.1},
        {"dB to linear 0", &CErrCorr::TGetMagnRLtoLinear, 0.0, 1.0},
        {"cable -10", &CErrCorr::TGetCableRL, -10.0, -5.0},
        {"RL to SWR 0 dB", &CErrCorr::RLtoSWR, 0.0, 199999.0000009102},
        {"RL to SWR 20 dB", &CErrCorr::RLtoSWR, 20.0, 1.2222222222222223},
    };
    const CErrCorr ec = Calculator();
    for (const DoubleToDouble& c : cases)
        EXPECT_EQ((ec.*c.op)(c.in), c.want) << c.name;
}

TEST(ErrCorrFormat, SystemImpedanceIsUsedByTheReadouts)
{
    CErrCorr ec;
    EXPECT_EQ(ec.TSetSystemZ0(75.0), 75.0);
    EXPECT_EQ(ec.GetSmithR(0.0), 75.0);
    EXPECT_DOUBLE_EQ(ec.GetSmithG(0.0), 1.0 / 75.0);
    CErrCorr copy;
    copy.TSetSystemZ0(50.0);
    copy = ec;
    EXPECT_EQ(copy.GetSmithR(0.0), 75.0);
    copy.TSetCalStd(KitOpen());
    EXPECT_EQ(copy.GetSmithR(0.0), 75.0);
}

// Impedance readouts against Z = Z0 (1 + G) / (1 - G), and the element values
// against the reactance they come from.
TEST(ErrCorrFormat, ImpedanceAndElementReadoutsMatchTheirDefinitions)
{
    Rng rng(55);
    const CErrCorr ec = Calculator();
    for (int i = 0; i < 200; ++i)
    {
        const Complex g = rng.Polar(0.0, 0.99);
        const double hz = rng.Uniform(1e6, 20e9);
        const Complex z = 50.0 * (1.0 + g) / (1.0 - g);
        const Complex y = 1.0 / z;
        EXPECT_TRUE(Near(Complex(ec.GetSmithR(g), ec.GetSmithX(g)), z));
        EXPECT_TRUE(Near(Complex(ec.GetSmithG(g), ec.GetSmithB(g)), y));
        const double x = ec.GetSmithX(g);
        EXPECT_TRUE(Near(ec.GetSmithC(g, hz), -1e12 / (hz * kTwoPiF * x)));
        EXPECT_TRUE(Near(ec.GetSmithL(g, hz), x * 1e9 / (hz * kTwoPiF)));

        const Complex s21 = rng.Polar(0.05, 0.99);
        const Complex series = 2.0 * 50.0 * (1.0 - s21) / s21;
        const Complex shunt = 50.0 * s21 / (2.0 * (1.0 - s21));
        EXPECT_TRUE(Near(Complex(ec.GetSeriesR(s21), ec.GetSeriesX(s21)), series));
        EXPECT_TRUE(Near(Complex(ec.GetShuntR(s21), ec.GetShuntX(s21)), shunt));
        EXPECT_TRUE(Near(ec.GetSeriesC(s21, hz), -1e12 / (hz * kTwoPiF * series.imag())));
        EXPECT_TRUE(Near(ec.GetSeriesL(s21, hz), series.imag() * 1e9 / (hz * kTwoPiF)));
        EXPECT_TRUE(Near(ec.GetShuntC(s21, hz), -1e12 / (hz * kTwoPiF * shunt.imag())));
        EXPECT_TRUE(Near(ec.GetShuntL(s21, hz), shunt.imag() * 1e9 / (hz * kTwoPiF)));
    }
}

TEST(ErrCorrFormat, ElementGuards)
{
    const CErrCorr ec = Calculator();
    // Purely resistive: X = 0 is replaced by 1e-16.
    EXPECT_DOUBLE_EQ(ec.GetSmithC(1.0 / 3.0, 1e9), -1.591549386630057e18);
    // f = 0 is replaced by 1e-16 Hz.
    const double x = ec.GetSmithX(Complex(0.0, 1.0));
    EXPECT_DOUBLE_EQ(ec.GetSmithL(Complex(0.0, 1.0), 0.0), x * 1e9 / (1e-16 * kTwoPiF));
    EXPECT_DOUBLE_EQ(ec.GetSmithC(Complex(0.0, 1.0), 0.0), -1e12 / (1e-16 * kTwoPiF * x));
    // Only the exact value is guarded.
    EXPECT_NE(ec.GetSmithX(Complex(1.0, -1e-20)), 9999999999.0);
    EXPECT_TRUE(std::isfinite(ec.GetSmithX(Complex(1.0, -1e-20))));
}

TEST(ErrCorrFormat, PolarToRectangular)
{
    const CErrCorr ec = Calculator();
    const Complex a = ec.TPolar2Rec(2.0, 0.5);
    EXPECT_EQ(a, Complex(2.0 * std::cos(0.5), 2.0 * std::sin(0.5)));
    EXPECT_EQ(ec.TPolar2Rec(Complex(2.0, 0.5)), a);
}

TEST(ErrCorrFormat, GroupDelay)
{
    const CErrCorr ec = Calculator();
    const double rad10 = 10.0 * 3.141592653589793 / 180.0;
    const Complex z2(std::cos(rad10), -std::sin(rad10));
    // Relative 1e-12: recomputations of this value differ in the last digits
    // with the way the 10 degrees are turned into radians.
    EXPECT_NEAR(ec.TGetGroupDelay(1.0, z2, 1e6), 27.777777004790646, 27.8 * 1e-12);
    EXPECT_EQ(ec.TGetGroupDelay(1.0, z2, 0.9e-9), 0.0);
    EXPECT_EQ(ec.TGetGroupDelay(1.0, z2, -1.0), 0.0);
    // Across the -180/180 seam: from 170 degrees to -170 is a 20 degree rise.
    const Complex p170 = std::polar(1.0, 170.0 * kPiF / 180.0);
    const Complex m170 = std::polar(1.0, -170.0 * kPiF / 180.0);
    EXPECT_NEAR(ec.TGetGroupDelay(p170, m170, 1e6), -20.0 / 360.0 * 1e3, 1e-6);
    EXPECT_NEAR(ec.TGetGroupDelay(m170, p170, 1e6), 20.0 / 360.0 * 1e3, 1e-6);
    // The polar form reads the angles directly.
    EXPECT_NEAR(ec.TGetGroupDelayla(Complex(1.0, 0.0), Complex(0.5, -rad10), 1e6), 27.777777004790646, 1e-9);
}

TEST(ErrCorrFormat, GroupDelaysAlongAnArrayAreThePairsOneByOne)
{
    const CErrCorr ec = Calculator();
    // Phases that step across the seam both ways, pass through zero, sit on
    // the negative real axis (-0 and +0 imaginary parts) and a zero point.
    std::vector<Complex> z;
    for (int i = 0; i < 600; ++i) // across the chunks the phases are taken in
        z.push_back(std::polar(0.2 + 0.001 * i, 2.9 * i - 40.0));
    z.insert(z.end(), {Complex(-1, 0.0), Complex(-1, -0.0), Complex(0, 0), Complex(1, 0), Complex(-1, 1e-300),
                       Complex(INFINITY, 1), Complex(0.5, 0.5), Complex(NAN, 0), Complex(0.3, -0.2)});
    for (double df : {1e6, 1e-10})
    {
        std::vector<double> out(z.size(), -1.0);
        ec.TGetGroupDelays(z.data(), z.size(), df, out.data());
        for (std::size_t k = 0; k + 1 < z.size(); ++k)
        {
            const double pair = ec.TGetGroupDelay(z[k], z[k + 1], df);
            EXPECT_TRUE(out[k] == pair || (std::isnan(out[k]) && std::isnan(pair))) << k;
        }
        EXPECT_EQ(out.back(), -1.0); // count - 1 values only
    }
    double untouched = -1.0;
    ec.TGetGroupDelays(z.data(), 1, 1e6, &untouched);
    EXPECT_EQ(untouched, -1.0);
}

// The array form takes its phases several points at a time: a point that
// needs the one-by-one path, at every place within such a group and near
// the ends of the chunks, leaves every delay equal to the pair's.
TEST(ErrCorrFormat, GroupDelaysWithOddPointsAtEveryPlace)
{
    const CErrCorr ec = Calculator();
    const Complex odd[] = {Complex(NAN, 0),
                           Complex(INFINITY, 1),
                           Complex(0, -INFINITY),
                           Complex(0, 0),
                           Complex(-1, -0.0),
                           Complex(1e-170, 1e-170),
                           Complex(-0.5, std::sqrt(0.75)),
                           Complex(0.5, -std::sqrt(0.75)),
                           Complex(-1e300, 1e300)};
    const std::size_t count = 1031; // four chunks and a short one
    for (const Complex& v : odd)
        for (std::size_t at : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(4),
                               std::size_t(255), std::size_t(256), std::size_t(257), std::size_t(258),
                               std::size_t(514), std::size_t(1027), std::size_t(1030)})
        {
            std::vector<Complex> z;
            for (std::size_t i = 0; i < count; ++i)
                z.push_back(std::polar(0.05 + 0.9 * double(i % 17) / 17.0, 1.7 * double(i) - 3.0));
            z[at] = v;
            std::vector<double> out(count - 1);
            ec.TGetGroupDelays(z.data(), z.size(), 2.5e5, out.data());
            for (std::size_t k = 0; k + 1 < count; ++k)
            {
                const double pair = ec.TGetGroupDelay(z[k], z[k + 1], 2.5e5);
                ASSERT_TRUE(std::bit_cast<std::uint64_t>(out[k]) == std::bit_cast<std::uint64_t>(pair) ||
                            (std::isnan(out[k]) && std::isnan(pair)))
                    << "point " << at << " value " << v << " delay " << k;
            }
        }
}

TEST(ErrCorrFormat, InterpolationOfMagnitudeAndPhase)
{
    const CErrCorr ec = Calculator();
    const Complex z1 = std::polar(0.5, 20.0 * kPiF / 180.0);
    const Complex z2 = std::polar(1.0, 60.0 * kPiF / 180.0);
    EXPECT_TRUE(Near(ec.RealImagInter(z1, z2, 1.0, 1.0, 1.0), z1, 1e-14));
    EXPECT_TRUE(Near(ec.RealImagInter(z1, z2, 1.0, 1.5, 2.0), std::polar(0.75, 40.0 * kPiF / 180.0), 1e-14));
    // Through the seam: 170 and -170 degrees meet at 180.
    const Complex a = std::polar(1.0, 170.0 * kPiF / 180.0);
    const Complex b = std::polar(1.0, -170.0 * kPiF / 180.0);
    EXPECT_TRUE(Near(ec.RealImagInter(a, b, 0.0, 0.5, 1.0), std::polar(1.0, 180.0 * kPiF / 180.0), 1e-12));
    EXPECT_TRUE(Near(ec.RealImagInter(b, a, 0.0, 0.5, 1.0), std::polar(1.0, -180.0 * kPiF / 180.0), 1e-12));
}

} // namespace

namespace
{
// The next number in [0, 1) of a linear congruential sequence: the same
// points on every run.
double NextUniform(unsigned& state)
{
    state = state * 1664525u + 1013904223u;
    return double(state >> 8) / double(1u << 24);
}

bool SameBits(double a, double b)
{
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

// Runs `body` once on each vector path the processor has, and on the plain
// one; the widest path is allowed again afterwards.
template <typename Body> void OnEveryPath(Body body)
{
    using errcorr::VectorPath;
    for (VectorPath path : {VectorPath::Plain, VectorPath::Avx2, VectorPath::Avx512})
    {
        errcorr::SetWidestVectorPath(path);
        body(path);
    }
    errcorr::SetWidestVectorPath(VectorPath::Avx512);
}

// The Phase format's phases of z on the path in force, as doubles and as
// complex values; both must be the one-by-one PhaseFormatDegrees bit for bit.
void ExpectPhasesOneByOne(const CErrCorr& ec, const std::vector<Complex>& z, const std::string& what)
{
    std::vector<double> out(z.size() + 1, -1.0);
    ec.TGetPhasesDegrees(z.data(), z.size(), out.data());
    std::vector<Complex> pairs(z.size(), Complex(-7, -7));
    ec.TGetPhasesDegrees(z.data(), z.size(), pairs.data());
    for (std::size_t k = 0; k < z.size(); ++k)
    {
        const double one = errcorr::PhaseFormatDegrees(z[k].real(), z[k].imag());
        ASSERT_TRUE(SameBits(out[k], one)) << what << " phase " << k << " of " << z[k];
        ASSERT_TRUE(SameBits(pairs[k].real(), one)) << what << " phase " << k << " of " << z[k];
        ASSERT_EQ(pairs[k].imag(), 0.0);
    }
    EXPECT_EQ(out[z.size()], -1.0);
    // With a phase offset: each phase plus the offset, wrapped once.
    for (double offset : {0.0, -0.0, 90.5, -135.25, 180.0, 400.0})
    {
        std::vector<double> offsetOut(z.size() + 1, -1.0);
        ec.TGetPhasesDegrees(z.data(), z.size(), offsetOut.data(), offset);
        for (std::size_t k = 0; k < z.size(); ++k)
        {
            const double one = errcorr::PhaseFormatDegrees(z[k].real(), z[k].imag()) + offset;
            const double want = one > 180.0 ? one - 360.0 : (one < -180.0 ? one + 360.0 : one);
            ASSERT_TRUE(SameBits(offsetOut[k], want))
                << what << " offset " << offset << " phase " << k << " of " << z[k] << ": " << offsetOut[k];
        }
        EXPECT_EQ(offsetOut[z.size()], -1.0);
    }
}
} // namespace

// The phases of an array equal the one-by-one phases bit for bit on every
// path, with a point that needs the one-by-one form (not finite), the
// readout's arc cosine (zero, near the real axis, a magnitude too small or
// large to square) at every place within a group of the wide passes and
// near the ends of its chunks.
TEST(ErrCorrFormat, PhasesAlongAnArrayAreThePointsOneByOne)
{
    const CErrCorr ec = Calculator();
    const Complex odd[] = {Complex(NAN, 0),         Complex(INFINITY, 1),   Complex(0, -INFINITY),
                           Complex(0, 0),           Complex(-1, -0.0),      Complex(-1, 0.0),
                           Complex(1e-170, 1e-170), Complex(-1e300, 1e300), Complex(1, 1e-3),
                           Complex(-1, -0.05)};
    const std::size_t count = 1031;
    OnEveryPath(
        [&](errcorr::VectorPath path)
        {
            for (const Complex& v : odd)
                for (std::size_t at : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(4),
                                       std::size_t(7), std::size_t(8), std::size_t(255), std::size_t(256),
                                       std::size_t(257), std::size_t(1023), std::size_t(1027), std::size_t(1030)})
                {
                    std::vector<Complex> z;
                    for (std::size_t i = 0; i < count; ++i)
                        z.push_back(std::polar(0.05 + 0.9 * double(i % 17) / 17.0, 1.7 * double(i) - 3.0));
                    z[at] = v;
                    std::ostringstream what;
                    what << "path " << int(path) << " point " << at << " value " << v;
                    ExpectPhasesOneByOne(ec, z, what.str());
                }
        });
}

// The phases of points on the edges where the arc tangent chooses its
// reduction, octant and sign equal the one-by-one phases bit for bit on every
// path: both parts equal, one part a signed zero, the parts at tan(pi/8) and
// at 1/16 of each other to the last unit, the larger part at the ends of the
// range the arc tangent takes, and points spread over every angle and
// magnitude, each in all four quadrants.
TEST(ErrCorrFormat, PhasesOnTheEdgesOfTheArcTangentAreThePointsOneByOne)
{
    const CErrCorr ec = Calculator();
    std::vector<std::pair<double, double>> parts; // (larger, smaller) magnitudes
    for (double high :
         {1.0, 0.3, 7.5, 1e-150, 1e150, std::nextafter(1e-150, 0.0), std::nextafter(1e150, 1e300)})
    {
        for (double ratio : {1.0, 0.41421356237309503, 0.0625, 0.5, 0.0})
        {
            const double low = high * ratio;
            for (double v : {low, std::nextafter(low, 0.0), std::nextafter(low, high)})
                parts.emplace_back(high, v);
        }
    }
    unsigned state = 2024u;
    auto uniform = [&state] { return NextUniform(state); };
    for (int i = 0; i < 4000; ++i)
    {
        const double high = std::pow(10.0, -160.0 + 320.0 * uniform());
        parts.emplace_back(high, high * uniform());
    }
    std::vector<Complex> z;
    for (const auto& [high, low] : parts)
        for (bool swapped : {false, true})
            for (double re : {1.0, -1.0})
                for (double im : {1.0, -1.0})
                {
                    const double x = swapped ? low : high, y = swapped ? high : low;
                    z.emplace_back(re * x, im * y);
                }
    OnEveryPath([&](errcorr::VectorPath path)
                { ExpectPhasesOneByOne(ec, z, "path " + std::to_string(int(path))); });
}

namespace
{
// Points on which the Phase format's array form is held to the readout's
// TGetPhaseDegrees (the arc cosine of re / |z|, one point at a time, as the
// Phase format took it before it had an array form).
std::vector<Complex> AwkwardPhasePoints()
{
    std::vector<Complex> z;
    const long double pi = 3.141592653589793238462643383279502884L;
    // Angles in degrees from the positive real axis, mirrored to the
    // negative one and below the axis; magnitudes across the whole range.
    std::vector<double> angles{0.0, 1e-300, 1e-12, 1e-9, 3e-9, 1e-7, 1e-5, 1e-3, 0.01, 0.1, 0.33, 0.5,
                               1.0, 1.5, 2.0, 3.0, 3.5, 3.57, 3.58, 3.6, 4.0, 10.0, 26.56, 26.57, 34.5,
                               45.0, 55.5, 63.43, 89.99, 90.0};
    for (int i = 0; i < 40; ++i)
        angles.push_back(0.01 * std::pow(2.0, 0.25 * i)); // 0.01 .. 8 degrees
    const double magnitudes[] = {1e-160, 1e-150, 1.0000000000000002e-150, 1e-140, 1e-7, 0.3,
                                 1.0,    7.5,    1e140,                   1e150,  1e151};
    for (double degrees : angles)
        for (bool left : {false, true})
            for (double side : {1.0, -1.0})
                for (double magnitude : magnitudes)
                {
                    const long double a = (left ? 180.0L - degrees : degrees) * pi / 180.0L;
                    z.emplace_back(double(magnitude * std::cos(a)), double(side * magnitude * std::sin(a)));
                }
    // The threshold between the arc tangent and the arc cosine from both
    // sides, on both half planes.
    for (double re : {1.0, -1.0, 0.7, -3.3e-5, 12345.678})
    {
        const double edge = std::fabs(re) / 16.0;
        for (double im : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1.0)})
            for (double side : {1.0, -1.0})
                z.emplace_back(re, side * im);
    }
    // The real axis with both zeros, zeros, denormals, the ends of the range.
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double huge = std::numeric_limits<double>::max();
    for (double re : {1.0, -1.0, 0.0, -0.0, tiny, -tiny, 1e-310, huge, -huge})
        for (double im : {0.0, -0.0, tiny, -tiny, 1e-310, 1e-200, -1e-200, 1.0, -1.0, huge})
            z.emplace_back(re, im);
    for (double v : {NAN, INFINITY, -INFINITY})
    {
        z.emplace_back(v, 1.0);
        z.emplace_back(1.0, v);
        z.emplace_back(v, v);
    }
    // Points near the axis with angles spread over many orders of magnitude.
    unsigned state = 12345u;
    auto uniform = [&state] { return NextUniform(state); };
    for (int i = 0; i < 20000; ++i)
    {
        const double angle = std::pow(10.0, -12.0 + 12.5 * uniform()) * (uniform() < 0.5 ? -1.0 : 1.0);
        const double turn = uniform() < 0.5 ? 0.0 : 3.141592653589793;
        z.push_back(std::polar(std::pow(10.0, -6.0 + 8.0 * uniform()), turn + angle));
    }
    // A transmission trace of 20001 points: a band-pass resonance behind a
    // delay line, whose phase sweeps through 0 and 180 degrees many times.
    for (int i = 0; i < 20001; ++i)
    {
        const double f = 1e9 + 1e5 * i;
        const Complex resonance = 1.0 / Complex(1.0, 40.0 * (f / 2e9 - 2e9 / f));
        z.push_back(0.8 * resonance * std::polar(1.0, -2.0 * 3.141592653589793 * f * 23.7e-9));
    }
    return z;
}
} // namespace

// The Phase format's array form against the readout's phase on every path:
// within 1e-12 relative everywhere, the very values where the readout gives
// 0 or +-180 degrees, and the readout's NaN where it gives NaN.
TEST(ErrCorrFormat, PhaseFormatKeepsTheReadoutsValues)
{
    const CErrCorr ec = Calculator();
    const std::vector<Complex> z = AwkwardPhasePoints();
    OnEveryPath(
        [&](errcorr::VectorPath path)
        {
            std::vector<double> out(z.size());
            ec.TGetPhasesDegrees(z.data(), z.size(), out.data());
            double worst = 0.0;
            for (std::size_t k = 0; k < z.size(); ++k)
            {
                const double want = ec.TGetPhaseDegrees(z[k]);
                if (std::isnan(want) || want == 0.0 || std::fabs(want) == 180.0)
                {
                    ASSERT_TRUE(SameBits(out[k], want)) << "path " << int(path) << " " << z[k];
                    continue;
                }
                const double relative = std::fabs(out[k] - want) / std::fabs(want);
                worst = std::max(worst, relative);
                ASSERT_LE(relative, 1e-12) << "path " << int(path) << " " << z[k] << " " << out[k] << " " << want;
            }
            RecordProperty("worst_relative_" + std::to_string(int(path)), std::to_string(worst));
            std::printf("path %d: %zu points, worst relative difference %.3g\n", int(path), z.size(), worst);
        });
}
