#pragma once

// Arc cosine for the phase readouts (not exported). The runtime's acos is
// accurate but about half the cost of a whole phase conversion; this one
// stays within one unit in the last place of it (nearly always identical)
// and keeps its exact values at 0, +-0.5 and +-1 and its NaN results.
//
// Everything goes through asin on [0, 0.5]:
//   |x| <= 0.5: acos x = pi/2 - asin x
//   x > 0.5:    acos x = 2 asin s,      s = sqrt((1 - x) / 2)
//   x < -0.5:   acos x = pi - 2 asin s, s = sqrt((1 + x) / 2)
// with asin s = s + s z AsinTail(z), z = s^2. pi/2, pi and s carry a low
// part so that only the last addition rounds at the result's scale.

#include <cmath>

namespace errcorr
{

// (asin(sqrt z) - sqrt z) / (z sqrt z) for 0 <= z <= 0.25: Chebyshev
// interpolant of degree 13, relative error below 6e-17 with these rounded
// coefficients; evaluated in Estrin's scheme for a short dependency chain.
template <typename T> inline T AsinTail(T z)
{
    constexpr double c0 = 0.16666666666666666;
    constexpr double c1 = 0.075000000000001177;
    constexpr double c2 = 0.044642857142551895;
    constexpr double c3 = 0.03038194447553234;
    constexpr double c4 = 0.022372157443507221;
    constexpr double c5 = 0.017352816540325496;
    constexpr double c6 = 0.01396378001220357;
    constexpr double c7 = 0.011566459612121669;
    constexpr double c8 = 0.0096218429701002816;
    constexpr double c9 = 0.0093195607947674456;
    constexpr double c10 = 0.0030448799094556769;
    constexpr double c11 = 0.019554513336123382;
    constexpr double c12 = -0.019241671746743041;
    constexpr double c13 = 0.029612011264955121;
    const T z2 = z * z;
    const T z4 = z2 * z2;
    const T z8 = z4 * z4;
    const T q0 = (c0 + c1 * z) + (c2 + c3 * z) * z2;
    const T q1 = (c4 + c5 * z) + (c6 + c7 * z) * z2;
    const T q2 = (c8 + c9 * z) + (c10 + c11 * z) * z2;
    const T q3 = c12 + c13 * z;
    return (q0 + q1 * z4) + (q2 + q3 * z4) * z8;
}

inline double Acos(double x)
{
    constexpr double kHalfPiHi = 1.5707963267948966;
    constexpr double kHalfPiLo = 6.123233995736766e-17;
    constexpr double kPiHi = 3.141592653589793;
    constexpr double kPiLo = 1.2246467991473532e-16;
    const double u = std::fabs(x);
    if (u <= 0.5)
    {
        const double z = x * x;
        const double tail = x * z * AsinTail(z);
        // pi/2 - x with its rounding error (|x| < pi/2, so Fast2Sum holds).
        const double t = kHalfPiHi - x;
        const double e = (kHalfPiHi - t) - x;
        return t + ((e + kHalfPiLo) - tail);
    }
    if (!(u <= 1.0))
        return u > 1.0 ? __builtin_nan("") : x + x; // out of range; NaN passes through
    const double oneMinus = 1.0 - u;                // exact for u in [0.5, 1]
    const double z = oneMinus * 0.5;
    // Low part of the square root, r / (2 s) = r s / (1 - u), from the exact
    // residual r = z - s^2 (Veltkamp split of s); the reciprocal runs beside
    // the square root instead of after it. The tiny addend only keeps u = 1
    // finite: every other 1 - u is at least 2^-53, which it does not change.
    const double w = 1.0 / (oneMinus + 1e-300);
    const double s = std::sqrt(z);
    const double g = s * 134217729.0;
    const double sh = g - (g - s);
    const double sl = s - sh;
    const double r = ((z - sh * sh) - 2.0 * sh * sl) - sl * sl;
    const double low = r * s * w + s * z * AsinTail(z);
    if (x > 0.0)
        return 2.0 * s + 2.0 * low;
    const double s2 = 2.0 * s;
    const double t = kPiHi - s2;
    const double e = (kPiHi - t) - s2;
    return t + ((e + kPiLo) - 2.0 * low);
}

// The arc cosine of each lane of a vector of values in [-1, 1], lane by lane
// with the very operations Acos takes for each: both ranges are computed and
// one kept. `sqrt` is the vector square root of the caller's instruction set.
template <typename V, typename Sqrt> inline V AcosLanes(V x, Sqrt sqrt)
{
    constexpr double kHalfPiHi = 1.5707963267948966;
    constexpr double kHalfPiLo = 6.123233995736766e-17;
    constexpr double kPiHi = 3.141592653589793;
    constexpr double kPiLo = 1.2246467991473532e-16;
    const V zero = x * 0.0;
    const V u = x < zero ? -x : x;
    // |x| <= 0.5
    const V zs = x * x;
    const V tail = x * zs * AsinTail(zs);
    const V ts = kHalfPiHi - x;
    const V es = (kHalfPiHi - ts) - x;
    const V small = ts + ((es + kHalfPiLo) - tail);
    // |x| > 0.5
    const V oneMinus = 1.0 - u;
    const V z = oneMinus * 0.5;
    const V w = 1.0 / (oneMinus + 1e-300);
    const V s = sqrt(z);
    const V g = s * 134217729.0;
    const V sh = g - (g - s);
    const V sl = s - sh;
    const V r = ((z - sh * sh) - 2.0 * sh * sl) - sl * sl;
    const V low = r * s * w + s * z * AsinTail(z);
    const V positive = 2.0 * s + 2.0 * low;
    const V s2 = 2.0 * s;
    const V t = kPiHi - s2;
    const V e = (kPiHi - t) - s2;
    const V negative = t + ((e + kPiLo) - 2.0 * low);
    return u <= zero + 0.5 ? small : (x > zero ? positive : negative);
}

} // namespace errcorr
