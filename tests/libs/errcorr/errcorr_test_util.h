#pragma once

// Shared helpers of the errcorr tests: random error networks and standards,
// and a relative comparison of complex values.

#include <gtest/gtest.h>

#include <complex>
#include <random>

#include "errcorr.h"

namespace errcorr_test
{

using Complex = std::complex<double>;

inline constexpr double kRelTol = 1e-12;

// |got - want| <= tol * |want|, relative; values below 1e-3 are judged
// against 1e-3 so that an exact zero can be met.
inline ::testing::AssertionResult Near(const Complex& got, const Complex& want, double tol = kRelTol)
{
    const double scale = std::max(1e-3, std::abs(want));
    if (std::abs(got - want) <= tol * scale)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.real() << ", " << got.imag() << ") want (" << want.real() << ", " << want.imag()
           << "), |diff| " << std::abs(got - want);
}

// A calculator of the system impedance z0.
inline CErrCorr Calculator(double z0 = 50.0)
{
    CErrCorr ec;
    ec.TSetSystemZ0(z0);
    return ec;
}

class Rng
{
  public:
    explicit Rng(unsigned seed) : m_gen(seed) {}

    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_gen); }

    // Random complex value of magnitude in [lo, hi] and any phase.
    Complex Polar(double lo, double hi) { return std::polar(Uniform(lo, hi), Uniform(-3.14159, 3.14159)); }

  private:
    std::mt19937_64 m_gen;
};

inline CalParaStd Standard(uint8_t type, double offsetZ0 = 50.0, double delay = 0.0, double loss = 0.0)
{
    CalParaStd s;
    s.type = type;
    s.offsetZ0 = offsetZ0;
    s.offsetDelay = delay;
    s.offsetLoss = loss;
    return s;
}

// Typical kit standards with offsets and parasitics.
inline CalParaStd KitOpen()
{
    CalParaStd s = Standard(0, 50.0, 29.243e-12, 2.2e9);
    s.coef[0] = 49.43;
    s.coef[1] = -310.13;
    s.coef[2] = 23.17;
    s.coef[3] = -0.16;
    return s;
}

inline CalParaStd KitShort()
{
    CalParaStd s = Standard(1, 50.0, 31.785e-12, 2.36e9);
    s.coef[0] = 2.077;
    s.coef[1] = -108.54;
    s.coef[2] = 2.1705;
    s.coef[3] = -0.01;
    return s;
}

inline CalParaStd KitLoad()
{
    return Standard(2, 50.0, 0.0, 0.0);
}

inline CalParaStd KitThru()
{
    return Standard(3, 50.0, 85e-12, 1.3e9);
}

// The model value of a standard, read back through the response term
// (T = reading / G with a reading of 1).
inline Complex ModelValue(CErrCorr& ec, const CalParaStd& s, double hz, int model, int* rc = nullptr)
{
    const Complex one(1.0, 0.0);
    Complex t(0.0, 0.0);
    const int r = ec.TGetResponseCalError(s, hz, &one, &t, model);
    if (rc != nullptr)
        *rc = r;
    return 1.0 / t;
}

// Reading of reflection g through one-port terms [Ed, Es, Er].
inline Complex OnePortReading(const Complex* t, const Complex& g)
{
    return t[0] + t[2] * g / (1.0 - t[1] * g);
}

} // namespace errcorr_test
