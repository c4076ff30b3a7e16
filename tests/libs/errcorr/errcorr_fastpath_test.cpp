// The fast forms of the phase readout and the two-port correction against
// the straightforward forms they replace, over millions of fixed-seed inputs
// with extremes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "errcorr.h"
#include "errcorr_acos.h"

namespace
{

using Complex = std::complex<double>;

constexpr double kPiF = 3.1415927410125732;

// Distance in representable doubles (same sign assumed or across zero).
int64_t UlpDistance(double a, double b)
{
    auto key = [](double d)
    {
        int64_t i;
        std::memcpy(&i, &d, sizeof i);
        return i < 0 ? std::numeric_limits<int64_t>::min() - i : i;
    };
    const int64_t ka = key(a);
    const int64_t kb = key(b);
    return ka > kb ? ka - kb : kb - ka;
}

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Records the largest distance to the runtime's acos and where it occurred.
struct AcosCheck
{
    int64_t worst = 0;
    double worstAt = 0.0;
    long differ = 0;
    long count = 0;

    void operator()(double x)
    {
        const double want = std::acos(x);
        const double got = errcorr::Acos(x);
        ++count;
        if (std::isnan(want) || std::isnan(got))
        {
            EXPECT_TRUE(std::isnan(want) && std::isnan(got)) << "x " << x;
            return;
        }
        const int64_t d = UlpDistance(got, want);
        if (d != 0)
            ++differ;
        if (d > worst)
        {
            worst = d;
            worstAt = x;
        }
    }
};

TEST(ErrCorrFastPath, ArcCosineWithinOneUlpOfRuntime)
{
    AcosCheck check;
    std::mt19937_64 gen(20240611);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    for (int i = 0; i < 3000000; ++i)
        check(uniform(gen));
    // Both ends, both sides of the range switch at 0.5 and near zero.
    for (int k = 0; k < 100000; ++k)
    {
        const double step = k * 0x1p-53;
        check(1.0 - step);
        check(-1.0 + step);
        check(0.5 + step - 50000 * 0x1p-53);
        check(-0.5 - step + 50000 * 0x1p-53);
        check(k * 1e-300);
        check(-k * 1e-17);
    }
    // Cosines of every angle, as the phase readout produces them.
    std::uniform_real_distribution<double> angle(-3.14159265, 3.14159265);
    for (int i = 0; i < 1000000; ++i)
    {
        const double t = angle(gen);
        const double re = std::cos(t);
        const double im = std::sin(t);
        check(re / std::sqrt(re * re + im * im));
    }
    EXPECT_LE(check.worst, 1) << "at x = " << check.worstAt;
    // Nearly always the same value: under 2 % of the inputs differ.
    EXPECT_LT(check.differ, check.count / 50);

    const double exact[] = {0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 0.7071067811865475, -0.7071067811865475};
    for (double x : exact)
        EXPECT_TRUE(SameBits(errcorr::Acos(x), std::acos(x))) << "x " << x;
    const double outside[] = {1.0000000000000002,
                              -1.0000000000000002,
                              2.0,
                              -HUGE_VAL,
                              HUGE_VAL,
                              std::numeric_limits<double>::quiet_NaN()};
    for (double x : outside)
        EXPECT_TRUE(std::isnan(errcorr::Acos(x))) << "x " << x;
}

TEST(ErrCorrFastPath, PhaseReadoutWithinThreeUlpOfStraightForm)
{
    CErrCorr ec;
    auto straight = [](const Complex& z)
    {
        double m = std::sqrt(z.real() * z.real() + z.imag() * z.imag());
        if (m == 0.0)
            m = 1e-10;
        const double s = z.imag() < 0.0 ? -1.0 : 1.0;
        return std::acos(z.real() / m) * s * 180.0 / kPiF;
    };
    std::mt19937_64 gen(77);
    std::uniform_real_distribution<double> angle(-3.14159265, 3.14159265);
    std::uniform_real_distribution<double> decade(-160.0, 150.0);
    int64_t worst = 0;
    for (int i = 0; i < 2000000; ++i)
    {
        // Magnitudes from 1e-160 to 1e150, including squares that underflow.
        const Complex z = std::polar(std::pow(10.0, decade(gen)), angle(gen));
        const double want = straight(z);
        const double got = ec.TGetPhaseDegrees(z);
        if (std::isnan(want))
        {
            EXPECT_TRUE(std::isnan(got));
            continue;
        }
        worst = std::max(worst, UlpDistance(got, want));
    }
    // acos is at most one unit off; scaled by 180/pi (about 57.3) into a
    // result whose unit is at least 32 times larger, that stays under two
    // units, and the roundings of the two sides add at most one more.
    EXPECT_LE(worst, 3);
    const Complex axes[] = {{1.0, 0.0}, {0.0, 0.0}, {-1.0, 0.0},  {-1.0, -0.0}, {0.0, -1.0},
                            {0.0, 1.0}, {1.0, 1.0}, {-1.0, -1.0}, {3.0, 4.0}};
    for (const Complex& z : axes)
        EXPECT_TRUE(SameBits(ec.TGetPhaseDegrees(z), straight(z))) << z;
}

// The twelve-term correction written out one value at a time: products
// ac - bd, ad + bc (as the library is built), divisions by the conjugate over
// the squared magnitude, by Smith's scaled form where that square leaves the
// normal range, and with the 1e-100 divisor floor.
Complex Mul(const Complex& x, const Complex& y)
{
    return {x.real() * y.real() - x.imag() * y.imag(), x.real() * y.imag() + x.imag() * y.real()};
}

Complex Divide(const Complex& a, const Complex& d)
{
    const double dr = d.real();
    const double di = d.imag();
    const double n = dr * dr + di * di;
    if (std::sqrt(n) < 1e-100)
        return {a.real() / 1e-100, a.imag() / 1e-100};
    if (n > 1e-290 && n < 1e290)
    {
        const double inv = 1.0 / n;
        return {(a.real() * dr + a.imag() * di) * inv, (a.imag() * dr - a.real() * di) * inv};
    }
    if (std::fabs(dr) >= std::fabs(di))
    {
        const double r = di / dr;
        const double den = dr + di * r;
        return {(a.real() + a.imag() * r) / den, (a.imag() - a.real() * r) / den};
    }
    const double r = dr / di;
    const double den = dr * r + di;
    return {(a.real() * r + a.imag()) / den, (a.imag() * r - a.real()) / den};
}

Complex OnePlus(const Complex& x)
{
    return {1.0 + x.real(), x.imag()};
}

Complex StraightTwoPort(int which, const Complex* m, const Complex* e)
{
    const Complex a = Divide(m[0] - e[0], e[2]);
    const Complex b = Divide(m[1] - e[3], e[5]);
    const Complex c = Divide(m[2] - e[9], e[11]);
    const Complex d = Divide(m[3] - e[6], e[8]);
    const Complex bc = Mul(b, c);
    const Complex fa = OnePlus(Mul(a, e[1]));
    const Complex rd = OnePlus(Mul(d, e[7]));
    const Complex den = Mul(fa, rd) - Mul(Mul(bc, e[4]), e[10]);
    const Complex num[4] = {Mul(a, rd) - Mul(e[4], bc), Mul(b, OnePlus(Mul(d, e[7] - e[4]))),
                            Mul(c, OnePlus(Mul(a, e[1] - e[10]))), Mul(d, fa) - Mul(e[10], bc)};
    return Divide(num[which], den);
}

bool SameValue(const Complex& got, const Complex& want)
{
    auto same = [](double g, double w) { return std::isnan(w) ? std::isnan(g) : SameBits(g, w); };
    return same(got.real(), want.real()) && same(got.imag(), want.imag());
}

// Two-port points of a fixed seed: mostly realistic sizes; now and then a
// value from the extremes (zero, below the floor, squares that underflow or
// overflow).
class RandomTwoPortPoints
{
  public:
    explicit RandomTwoPortPoints(unsigned seed) : m_gen(seed) {}

    // Twelve terms (tracking 0.3 to 1.2, the others below 0.3) and four readings.
    void Next(Complex (&e)[12], Complex (&m)[4])
    {
        for (int k = 0; k < 12; ++k)
            e[k] = k % 3 == 2 ? Value(0.3, 1.2) : Value(0.0, 0.3);
        for (Complex& v : m)
            v = Value(0.0, 1.0);
    }

  private:
    Complex Value(double lo, double hi)
    {
        static constexpr double kExtremes[] = {0.0,    1e-101, 3e-100, 1e-120, 1e-160,
                                               1e-200, 1e140,  1e150,  1e160,  1e200};
        double mag = lo + (hi - lo) * m_unit(m_gen);
        if (m_unit(m_gen) < 0.02)
            mag = kExtremes[static_cast<int>(m_unit(m_gen) * std::size(kExtremes)) % std::size(kExtremes)];
        return std::polar(mag, m_angle(m_gen));
    }

    std::mt19937_64 m_gen;
    std::uniform_real_distribution<double> m_unit{0.0, 1.0};
    std::uniform_real_distribution<double> m_angle{-3.14159265, 3.14159265};
};

TEST(ErrCorrFastPath, TwoPortCorrectionBitExactToStraightForm)
{
    CErrCorr ec;
    RandomTwoPortPoints points(4242);
    long mismatches = 0;
    for (int p = 0; p < 500000; ++p)
    {
        Complex e[12], m[4];
        points.Next(e, m);
        for (int which = 0; which < 4; ++which)
        {
            Complex out;
            ASSERT_EQ(ec.TFullTwoPortCorrect(which, m, e, out), 0);
            const Complex want = StraightTwoPort(which, m, e);
            if (!SameValue(out, want) && ++mismatches <= 5)
                ADD_FAILURE() << "point " << p << " which " << which << ": got " << out << " want " << want;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(ErrCorrFastPath, FourAtOnceSameAsOneByOne)
{
    CErrCorr ec;
    RandomTwoPortPoints points(777);
    long mismatches = 0;
    for (int p = 0; p < 300000; ++p)
    {
        Complex e[12], m[4];
        points.Next(e, m);
        Complex all[4];
        ASSERT_EQ(ec.TFullTwoPortCorrectAll(m, e, all), 0);
        for (int which = 0; which < 4; ++which)
        {
            Complex one;
            ASSERT_EQ(ec.TFullTwoPortCorrect(which, m, e, one), 0);
            if (!SameValue(all[which], one) && ++mismatches <= 5)
                ADD_FAILURE() << "point " << p << " which " << which << ": got " << all[which] << " want "
                              << one;
        }
    }
    EXPECT_EQ(mismatches, 0);
    Complex m[4], e[12], all[4];
    EXPECT_EQ(ec.TFullTwoPortCorrectAll(nullptr, e, all), -1);
    EXPECT_EQ(ec.TFullTwoPortCorrectAll(m, nullptr, all), -1);
    EXPECT_EQ(ec.TFullTwoPortCorrectAll(m, e, nullptr), -1);
}

} // namespace
