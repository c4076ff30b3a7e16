#pragma once

// Magnitude/phase forms of points, many at a time (not exported): the stored
// form of calibration standards, (linear magnitude, phase in degrees on the
// scale of 180 / pi), taken from rectangular points and turned back.
//
// Angles come from the arc tangent of the parts (errcorr_atan.h) and carry
// the imaginary part's sign as atan2 gives it (-0 below the negative real
// axis gives -pi). Sine and cosine: the angle reduced by k pi/2 (k the
// nearest whole number to 2 angle / pi, pi/2 in three parts of which the
// first two times k are exact for |k| < 2^20), then the Taylor series of
// sin r and cos r on |r| <= pi/4 to r^17 and r^16 (the first terms left out
// below 3e-18), and the quadrant of k. Both within about one unit in the
// last place. Templates for a double and a vector of doubles alike, with
// internal linkage, as the arc tangent.

#include <cmath>

#include "errcorr_atan.h"

namespace errcorr
{
namespace
{

// The value of a with the sign of b.
inline double CopySign(double a, double b)
{
    return std::copysign(a, b);
}
template <typename V> inline V CopySign(V a, V b)
{
    typedef long long Bits __attribute__((vector_size(sizeof(V))));
    const Bits sign = Bits(Broadcast(a, -0.0));
    return V((Bits(a) & ~sign) | (Bits(b) & sign));
}

// Either of two comparison results.
inline bool Or(bool a, bool b)
{
    return a || b;
}
template <typename M> inline M Or(M a, M b)
{
    return a | b;
}

// Whether |x| <= most in every lane (false for NaN).
inline bool AllWithin(double x, double most)
{
    return std::fabs(x) <= most;
}
template <typename V> inline bool AllWithin(V x, double most)
{
    const auto in = Abs(x) <= Broadcast(x, most);
    for (unsigned i = 0; i < sizeof(V) / sizeof(double); ++i)
        if (!in[i])
            return false;
    return true;
}

// x rounded to the nearest whole number (ties to even) for |x| < 2^51: the
// same two operations in every lane.
template <typename T> inline T Nearest(T x)
{
    constexpr double kShift = 6755399441055744.0; // 1.5 * 2^52
    return (x + kShift) - kShift;
}

// (sin r - r) / r^3 and (cos r - 1 + r^2 / 2) / r^4 in z = r^2, |r| <= pi/4.
template <typename T> inline T SinTail(T z)
{
    constexpr double s3 = -0.16666666666666666;
    constexpr double s5 = 0.008333333333333333;
    constexpr double s7 = -0.0001984126984126984;
    constexpr double s9 = 2.7557319223985893e-06;
    constexpr double s11 = -2.505210838544172e-08;
    constexpr double s13 = 1.6059043836821613e-10;
    constexpr double s15 = -7.647163731819816e-13;
    constexpr double s17 = 2.8114572543455206e-15;
    const T z2 = z * z;
    const T z4 = z2 * z2;
    return ((s3 + s5 * z) + (s7 + s9 * z) * z2) + ((s11 + s13 * z) + (s15 + s17 * z) * z2) * z4;
}
template <typename T> inline T CosTail(T z)
{
    constexpr double c4 = 0.041666666666666664;
    constexpr double c6 = -0.001388888888888889;
    constexpr double c8 = 2.48015873015873e-05;
    constexpr double c10 = -2.755731922398589e-07;
    constexpr double c12 = 2.08767569878681e-09;
    constexpr double c14 = -1.1470745597729725e-11;
    constexpr double c16 = 4.779477332387385e-14;
    const T z2 = z * z;
    const T z4 = z2 * z2;
    return ((c4 + c6 * z) + (c8 + c10 * z) * z2) + ((c12 + c14 * z) + c16 * z2) * z4;
}

// cos x and sin x for |x| <= kSinCosMost.
constexpr double kSinCosMost = 16.0;
template <typename T> inline void SinCos(T x, T& c, T& s)
{
    constexpr double kTwoOverPi = 0.6366197723675814;
    constexpr double kHalfPi1 = 1.5707963267341256;
    constexpr double kHalfPi2 = 6.077100506303966e-11;
    constexpr double kHalfPi3 = 2.0222662487959506e-21;
    const T k = Nearest(x * kTwoOverPi);
    const T r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
    const T z = r * r;
    const T sine = r + r * z * SinTail(z);
    const T cosine = (1.0 - 0.5 * z) + z * z * CosTail(z);
    // The quadrant: k mod 4 from k - 4 floor(k / 4), exact for these k.
    const T q = k - 4.0 * Nearest(k * 0.25 - 0.375);
    const auto odd = Or(q == 1.0, q == 3.0);
    const T cosQ = Either(odd, sine, cosine);
    const T sinQ = Either(odd, cosine, sine);
    // cos: +, -, -, + for q = 0..3; sin: +, +, -, -.
    c = Negated(Or(q == 1.0, q == 2.0), cosQ);
    s = Negated(q >= 2.0, sinQ);
}

constexpr double kStoredPi = 3.141592653589793;

// The stored magnitude and phase of re + j im (parts of a float point) in
// double, before the float rounding: sqrt(re^2 + im^2) and atan2(im, re) *
// 180 / pi. The phase of a zero or of a point with an infinite part is NaN
// or wrong (the arc tangent takes neither): the caller takes those as the
// runtime does. `sqrt` is the caller's square root.
template <typename T, typename Sqrt> inline void StoredPolar(T re, T im, T& magnitude, T& degrees, Sqrt sqrt)
{
    magnitude = sqrt(re * re + im * im);
    degrees = CopySign(AngleOfParts(re, im), im) * 180.0 / kStoredPi;
}

// A stored (magnitude, degrees) pair back as magnitude (cos, sin) of the
// phase reduced by whole turns toward zero; `trunc` rounds toward zero in
// the caller's instruction set. False (nothing written) unless every lane's
// reduced phase is within the sine's range (a phase that is not finite).
template <typename T, typename Trunc>
inline bool ComplexOfStored(T magnitude, T degrees, T& re, T& im, Trunc trunc)
{
    const T phase = degrees - 360.0 * trunc(degrees / 360.0);
    const T radians = phase * kStoredPi / 180.0;
    if (!AllWithin(radians, kSinCosMost))
        return false;
    T c, s;
    SinCos(radians, c, s);
    re = magnitude * c;
    im = magnitude * s;
    return true;
}

} // namespace
} // namespace errcorr
