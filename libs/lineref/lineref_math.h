#pragma once

#include <complex>

namespace lineref_math
{
using complex = std::complex<double>;

constexpr double kFloor = 1e-100;
// Twice the single-precision value of π, as every angular frequency here uses.
constexpr double kTwoPi = 6.2831854820251465;

inline double Floored(double x)
{
    return (x < kFloor && x > -kFloor) ? kFloor : x;
}

complex Floored(complex z);

// |Re| + |Im|, the magnitude the root selection compares.
inline double Manhattan(complex z)
{
    return std::fabs(z.real()) + std::fabs(z.imag());
}
} // namespace lineref_math
