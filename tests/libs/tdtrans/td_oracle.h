#pragma once

#include <cmath>
#include <complex>
#include <vector>

// Independent reference sums for the time-domain transform.
namespace tdoracle
{
using cd = std::complex<double>;
constexpr double kTwoPi = 6.2831854820251465;

// Kaiser taper with its end samples halved, from the library of the C++
// standard rather than the transform's own series.
inline std::vector<double> Kaiser(int count, double beta, bool oneSided)
{
    std::vector<double> w(count);
    const int first = oneSided ? 0 : (1 - count) / 2;
    const int half = oneSided ? count - 1 : (count - 1) / 2;
    for (int j = 0; j < count; ++j)
    {
        const int k = first + j;
        double v = 1;
        if (k != 0 && beta != 0)
        {
            const double r = static_cast<double>(k) / half;
            v = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1 - r * r))) /
                std::cyl_bessel_i(0.0, beta);
        }
        if (std::abs(k) == half)
            v /= 2;
        w[j] = v;
    }
    return w;
}

inline cd Phasor(double angle)
{
    return {std::cos(angle), std::sin(angle)};
}

// Σ w_i y_i e^(j2π f_i t) / Σ w_i over a band-pass grid.
inline std::vector<cd> BandPass(const std::vector<cd>& y, double f0, double df, double t0, double dt,
                                int outPoints, double beta)
{
    const auto w = Kaiser(static_cast<int>(y.size()), beta, false);
    double sum = 0;
    for (double v : w)
        sum += v;
    std::vector<cd> r(outPoints);
    for (int m = 0; m < outPoints; ++m)
    {
        const double t = t0 + m * dt;
        cd acc = 0;
        for (std::size_t i = 0; i < y.size(); ++i)
            acc += w[i] * y[i] * Phasor(kTwoPi * (f0 + i * df) * t);
        r[m] = acc / sum;
    }
    return r;
}

// The real part of the same sum over the harmonics 0, Δf, 2Δf, ... with the
// DC value in front and the one-sided window counted twice beyond DC.
inline std::vector<double> LowPass(const std::vector<cd>& y, double dc, double df, double t0, double dt,
                                   int outPoints, double beta)
{
    const int n = static_cast<int>(y.size()) + 1;
    auto w = Kaiser(n, beta, true);
    double sum = 0;
    for (int i = 1; i < n; ++i)
        w[i] *= 2;
    for (double v : w)
        sum += v;
    std::vector<double> r(outPoints);
    for (int m = 0; m < outPoints; ++m)
    {
        const double t = t0 + m * dt;
        cd acc = w[0] * dc;
        for (int i = 1; i < n; ++i)
            acc += w[i] * y[i - 1] * Phasor(kTwoPi * i * df * t);
        r[m] = acc.real() / sum;
    }
    return r;
}
} // namespace tdoracle
