#pragma once

// Arithmetic shared by the sources of the library (not exported).

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>

#include "errcorr_acos.h"

namespace errcorr
{

using Complex = std::complex<double>;

// Single-precision pi widened to double: the value every angle conversion uses.
inline constexpr double kPi = 3.1415927410125732;
inline constexpr double kTwoPi = 6.2831854820251465;
inline constexpr double kFloor = 1e-100;
inline constexpr double kUnbounded = 9999999999.0;
inline constexpr double kSpeedOfLight = 299792458.0;

// Smith's scaled division, for divisors whose squared magnitude would leave
// the normal range.
Complex ScaledDiv(const Complex& a, const Complex& d);

// a / d by the conjugate over |d|^2 (the general runtime routine is several
// times slower); falls back to the scaled form near the ends of the range.
inline Complex Div(const Complex& a, const Complex& d)
{
    const double dr = d.real();
    const double di = d.imag();
    const double n = dr * dr + di * di;
    if (n > 1e-290 && n < 1e290) [[likely]]
    {
        const double inv = 1.0 / n;
        return {(a.real() * dr + a.imag() * di) * inv, (a.imag() * dr - a.real() * di) * inv};
    }
    return ScaledDiv(a, d);
}

// True when |d| is below the floor. The squared magnitude settles almost every
// case without the square root.
inline bool BelowFloor(const Complex& d)
{
    const double n = d.real() * d.real() + d.imag() * d.imag();
    if (n >= 2e-200) [[likely]]
        return false;
    return std::sqrt(n) < kFloor;
}

inline Complex Floored(const Complex& d)
{
    return BelowFloor(d) ? Complex(kFloor, 0.0) : d;
}

inline double Floored(double d)
{
    return std::fabs(d) < kFloor ? kFloor : d;
}

// a / d with the divisor floor applied to d first.
inline Complex FlooredDiv(const Complex& a, const Complex& d)
{
    if (BelowFloor(d)) [[unlikely]]
        return {a.real() / kFloor, a.imag() / kFloor};
    return Div(a, d);
}

typedef double Pair __attribute__((vector_size(16)));

// q = a / d for two values at once, lane by lane exactly as Div computes one.
// False when either squared magnitude is outside [lo, 1e290): the caller then
// takes the scalar path.
inline bool PackedDiv2(const Complex& a1, const Complex& d1, const Complex& a2, const Complex& d2, double lo,
                       Complex& q1, Complex& q2)
{
    const Pair ar = {a1.real(), a2.real()};
    const Pair ai = {a1.imag(), a2.imag()};
    const Pair dr = {d1.real(), d2.real()};
    const Pair di = {d1.imag(), d2.imag()};
    const Pair n = dr * dr + di * di;
    if (!(n[0] >= lo && n[0] < 1e290 && n[1] >= lo && n[1] < 1e290)) [[unlikely]]
        return false;
    const Pair one = {1.0, 1.0};
    const Pair inv = one / n;
    const Pair qr = (ar * dr + ai * di) * inv;
    const Pair qi = (ai * dr - ar * di) * inv;
    q1 = {qr[0], qi[0]};
    q2 = {qr[1], qi[1]};
    return true;
}

// Two plain divisions sharing one packed divide.
inline void Div2(const Complex& a1, const Complex& d1, const Complex& a2, const Complex& d2, Complex& q1,
                 Complex& q2)
{
    if (PackedDiv2(a1, d1, a2, d2, 1.000001e-290, q1, q2)) [[likely]]
        return;
    q1 = Div(a1, d1);
    q2 = Div(a2, d2);
}

inline double Magnitude(const Complex& z)
{
    return std::sqrt(z.real() * z.real() + z.imag() * z.imag());
}

// c ? a : b by bit masks: for a sign taken from data a branch mispredicts on
// every other point.
inline double Select(bool c, double a, double b)
{
    const std::uint64_t mask = -static_cast<std::uint64_t>(c);
    return std::bit_cast<double>((std::bit_cast<std::uint64_t>(a) & mask) |
                                 (std::bit_cast<std::uint64_t>(b) & ~mask));
}

// acos(re/|z|) in degrees with the sign of the imaginary part (-0 counts as
// positive); shared by the phase readout and the delay wrap.
inline double PhaseDegrees(double re, double im)
{
    double m = std::sqrt(re * re + im * im);
    if (m == 0.0)
        m = 1e-10;
    const double s = Select(im < 0.0, -1.0, 1.0);
    return Acos(re / m) * s * 180.0 / kPi;
}

typedef long long PairMask __attribute__((vector_size(16)));

// Acos of two values in [-1, 1] at once, lane by lane with the very
// operations Acos takes for each: both ranges are computed and one kept,
// so that a phase that wanders costs no mispredicted branch.
inline Pair AcosPair(Pair x)
{
    return AcosLanes(x, [](Pair v) { return Pair{std::sqrt(v[0]), std::sqrt(v[1])}; });
}

// PhaseDegrees of two points at once; false (nothing written) when either
// is not finite, for the caller to take them one by one.
inline bool PhaseDegreesPair(const Complex& a, const Complex& b, double& pa, double& pb)
{
    const Pair re = {a.real(), b.real()};
    const Pair im = {a.imag(), b.imag()};
    const Pair n = re * re + im * im;
    Pair m = {std::sqrt(n[0]), std::sqrt(n[1])};
    const Pair zero = {0.0, 0.0};
    const Pair tiny = {1e-10, 1e-10};
    m = m == zero ? tiny : m;
    const Pair c = re / m;
    const Pair one = {1.0, 1.0};
    if (!((c[0] >= -1.0 && c[0] <= 1.0) && (c[1] >= -1.0 && c[1] <= 1.0))) [[unlikely]]
        return false;
    const Pair sign = im < zero ? -one : one;
    const Pair p = AcosPair(c) * sign * 180.0 / kPi;
    pa = p[0];
    pb = p[1];
    return true;
}

} // namespace errcorr
