#pragma once

// Angle of a point from the arc tangent of its parts (not exported): the
// phase of the stored magnitude/phase form of calibration standards
// (AngleOfParts, within two units in the last place everywhere) and the
// array form of the Phase format (PhaseFormatFromParts, below).
//
// AngleOfParts: with a = |im|, b = |re|: atan(min / max) on [0, 1] from one division,
// reduced by atan t = atan c + atan((t - c) / (1 + c t)) for c = 0.5 from
// t = 7/16 and c = 1 from t = 11/16 (the reduced argument then comes from
// the parts directly), then turned into the quadrant: atan t, pi/2 - atan t,
// pi - atan t or pi/2 + atan t; pi/2, pi, atan 0.5 and atan 1 carry a low
// part. The templates serve a double and a vector of doubles alike with the
// very same operations, so that every lane rounds as the scalar form does;
// they have internal linkage, so that a file built for wider vectors never
// lends its copy to another.
//
// The Phase readout takes acos(re / |z|) instead, whose argument is rounded
// three times (the squared magnitude, its root, the quotient): within 3u
// (u = 2^-53) of the exact cosine. The arc cosine turns a relative error e
// of its argument x = cos t into about e x / (sqrt(1 - x^2) acos x) =
// e cos t / (t sin t) of the angle: 3u / t^2 near 0, 3u / (pi (pi - t)) near
// 180 degrees. Where |im| >= |re| / 16 (t at least atan(1/16) = 0.0624 from
// the real axis) that is at most 3u * 256.3 = 8.5e-14 near 0 and 1.7e-15
// near 180 degrees; with the few units of the arc cosine, the arc tangent
// and the degree scale the two forms agree within 1e-13 there, a tenth of
// 1e-12. Closer to the real axis the Phase format takes the readout's own
// arc cosine.

#include <cmath>

namespace errcorr
{
namespace
{

// (u - atan u) / u^3 for z = u^2 <= (7/16)^2: interpolant of degree 11 at
// Chebyshev nodes, error below 2e-17; Estrin's scheme.
template <typename T> inline T AtanTail(T z)
{
    constexpr double c0 = 0.3333333333333333;
    constexpr double c1 = -0.1999999999999941;
    constexpr double c2 = 0.14285714285566806;
    constexpr double c3 = -0.11111111096645038;
    constexpr double c4 = 0.09090908355602592;
    constexpr double c5 = -0.07692285554889286;
    constexpr double c6 = 0.06666241923359964;
    constexpr double c7 = -0.05876946456755061;
    constexpr double c8 = 0.05216679739313656;
    constexpr double c9 = -0.04492259293193656;
    constexpr double c10 = 0.033128134256069586;
    constexpr double c11 = -0.014773184616983804;
    const T z2 = z * z;
    const T z4 = z2 * z2;
    const T z8 = z4 * z4;
    const T q0 = (c0 + c1 * z) + (c2 + c3 * z) * z2;
    const T q1 = (c4 + c5 * z) + (c6 + c7 * z) * z2;
    const T q2 = (c8 + c9 * z) + (c10 + c11 * z) * z2;
    return (q0 + q1 * z4) + q2 * z8;
}

// Lane helpers for a double and for a vector of doubles (GCC's vector
// extension, whose comparisons give all-ones or zero lanes).
inline double Abs(double x)
{
    return std::fabs(x);
}
inline double Min(double a, double b)
{
    return a < b ? a : b;
}
inline double Max(double a, double b)
{
    return a < b ? b : a;
}
inline double Either(bool c, double a, double b)
{
    return c ? a : b;
}
inline double Only(bool c, double a)
{
    return c ? a : 0.0;
}
inline double Negated(bool c, double a)
{
    return c ? -a : a;
}

template <typename V> inline V Broadcast(V, double v)
{
    V r{};
    for (unsigned i = 0; i < sizeof(V) / sizeof(double); ++i)
        r[i] = v;
    return r;
}
template <typename V> inline V Abs(V x)
{
    typedef long long Bits __attribute__((vector_size(sizeof(V))));
    return V(Bits(x) & ~Bits(Broadcast(x, -0.0)));
}
template <typename V> inline V Min(V a, V b)
{
    return a < b ? a : b;
}
template <typename V> inline V Max(V a, V b)
{
    return a < b ? b : a;
}
template <typename V, typename M> inline V Either(M c, V a, V b)
{
    return c ? a : b;
}
template <typename V, typename M> inline V Only(M c, V a)
{
    typedef long long Bits __attribute__((vector_size(sizeof(V))));
    return V(Bits(a) & Bits(c));
}
template <typename V, typename M> inline V Negated(M c, V a)
{
    typedef long long Bits __attribute__((vector_size(sizeof(V))));
    return V(Bits(a) ^ (Bits(c) & Bits(Broadcast(a, -0.0))));
}

// The angle of (re, im) in radians, 0..pi, taking im as |im| (the caller
// gives the sign); re and im finite, not both zero.
template <typename T> inline T AngleOfParts(T re, T im)
{
    constexpr double kAtanHalfHi = 0.4636476090008061;
    constexpr double kAtanHalfLo = 2.2698777452961687e-17;
    constexpr double kQuarterPiHi = 0.7853981633974483;
    constexpr double kQuarterPiLo = 3.061616997868383e-17;
    constexpr double kHalfPiHi = 1.5707963267948966;
    constexpr double kHalfPiLo = 6.123233995736766e-17;
    constexpr double kPiHi = 3.141592653589793;
    constexpr double kPiLo = 1.2246467991473532e-16;
    const T zero = re * 0.0;
    const T a = Abs(im);
    const T b = Abs(re);
    const auto swapped = a > b;
    const T low = Min(a, b);
    const T high = Max(a, b);
    const auto half = low >= high * 0.4375;
    const auto whole = low >= high * 0.6875;
    // c = 0, 0.5 or 1: u = (t - c) / (1 + c t) from the parts; the
    // numerator is exact, low being within a factor of two of c high.
    const T c = Only(half, zero + 0.5) + Only(whole, zero + 0.5);
    const T u = (low - c * high) / (high + c * low);
    const T z = u * u;
    const T baseHi = Either(whole, zero + kQuarterPiHi, Only(half, zero + kAtanHalfHi));
    const T baseLo = Either(whole, zero + kQuarterPiLo, Only(half, zero + kAtanHalfLo));
    const T t = baseHi - ((u * z * AtanTail(z) - baseLo) - u); // atan(low / high)
    // The quadrant: atan t, pi/2 - atan t, pi - atan t or pi/2 + atan t.
    const auto left = re < zero;
    const T turnHi = Either(swapped, zero + kHalfPiHi, Only(left, zero + kPiHi));
    const T turnLo = Either(swapped, zero + kHalfPiLo, Only(left, zero + kPiLo));
    return turnHi + (Negated(swapped != left, t) + turnLo);
}

// The Phase format's degrees scale: 180 over the library's pi.
constexpr double kDegreesPerRadian = 57.29577791868205;

// atan(u) in degrees on that scale for |u| <= tan(pi/8), z = u^2: u (D + z
// P(z)) with P fitted to (atan u - u) / u^3 times D (weighted least squares,
// reweighted towards the largest error, on Chebyshev nodes over z <= 0.1716):
// within 2.3e-16 radians of the arc tangent, before rounding. The even and
// odd halves of P apart, so that the two chains run side by side.
template <typename T> inline T AtanDegreesSmall(T u)
{
    constexpr double d0 = -19.098592639460875;
    constexpr double d1 = 11.459155565214818;
    constexpr double d2 = -8.185109849470857;
    constexpr double d3 = 6.366151958526421;
    constexpr double d4 = -5.207759054673443;
    constexpr double d5 = 4.395126353213568;
    constexpr double d6 = -3.7194537022933103;
    constexpr double d7 = 2.8544312123208693;
    constexpr double d8 = -1.4197688435787599;
    const T z = u * u;
    const T z2 = z * z;
    const T even = (((d8 * z2 + d6) * z2 + d4) * z2 + d2) * z2 + d0;
    const T odd = ((d7 * z2 + d5) * z2 + d3) * z2 + d1;
    return (u * z) * (odd * z + even) + u * kDegreesPerRadian;
}

// The Phase format's reduction edge and its turns on the degrees scale.
constexpr double kTanEighthPi = 0.41421356237309503;
constexpr double kEighthTurn = 44.999998747760955; // pi / 4 on the scale
constexpr double kQuarterTurn = 89.99999749552191; // pi / 2
constexpr double kHalfTurn = 179.99999499104382;   // pi

// The Phase format's angle in degrees of (re, im) from the arc tangent of its
// parts, signed by the imaginary part: with a = |im|, b = |re|, t = min/max
// in [0, 1]; above tan(pi/8) atan t = 45 + atan((t - 1) / (t + 1)), the
// quotient taken from the parts (one division either way); then turned into
// the quadrant: 90 - angle where a > b, 180 - angle where re < 0. For finite
// parts with max(a, b) in [kAtanLeast, kAtanMost]: within 5e-16 radians of
// the angle there.
template <typename T> inline T PhaseFormatFromParts(T re, T im)
{
    const T zero = re * 0.0;
    const T a = Abs(im);
    const T b = Abs(re);
    const auto swapped = a > b;
    const T low = Min(a, b);
    const T high = Max(a, b);
    const auto beyond = low > high * kTanEighthPi;
    const T w = AtanDegreesSmall(Either(beyond, low - high, low) / Either(beyond, low + high, high));
    const T inner = Either(beyond, zero + kEighthTurn, Only(swapped, zero + kQuarterTurn));
    const auto left = re < zero;
    const T base = Either(left, kHalfTurn - inner, inner);
    return Negated(im < zero, base + Negated(swapped != left, w));
}

// A trace's phase offset on a Phase format value: the sum wrapped once into
// -180..180 (above half a turn less a turn, below minus half a turn plus one).
constexpr double kHalfTurnDegrees = 180.0;
constexpr double kWholeTurnDegrees = 360.0;
inline double PhaseWithOffset(double phase, double offset)
{
    const double x = phase + offset;
    return x > kHalfTurnDegrees ? x - kWholeTurnDegrees : (x < -kHalfTurnDegrees ? x + kWholeTurnDegrees : x);
}

// The Phase format takes the arc tangent where |im| >= kAxisRatio |re| (a
// power of two: the product is exact) and the larger part lies in
// [kAtanLeast, kAtanMost] (its square and the readout's squared magnitude
// stay normal and finite); elsewhere the readout's arc cosine.
constexpr double kAxisRatio = 0.0625;
constexpr double kAtanLeast = 1e-150;
constexpr double kAtanMost = 1e150;

// Whether the Phase format takes the arc tangent at (re, im).
template <typename T> inline auto PhaseFormatTakesParts(T re, T im)
{
    const T a = Abs(im);
    const T b = Abs(re);
    const T high = Max(a, b);
    return (high >= kAtanLeast) & (high <= kAtanMost) & (a >= b * kAxisRatio);
}

} // namespace
} // namespace errcorr
