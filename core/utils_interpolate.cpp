// Interpolation of complex values in magnitude and phase.

#include <cmath>
#include <complex>
#include <numbers>

#include "core/utils.h"

// Magnitude and phase interpolated linearly between two rectangular values,
// the phase taken the short way round and reduced by whole turns.
std::complex<double> InterpolateMagPhase(std::complex<double> a, std::complex<double> b, double x0, double x,
                                         double x1)
{
    if (x1 == x0)
        return b;
    const double t = (x - x0) / (x1 - x0);
    const double ma = std::abs(a), mb = std::abs(b);
    const double pa = std::arg(a) * 180.0 / std::numbers::pi;
    double pb = std::arg(b) * 180.0 / std::numbers::pi;
    if (pb - pa > 180)
        pb -= 360;
    else if (pb - pa < -180)
        pb += 360;
    const double phase = std::fmod(pa + (pb - pa) * t, 360.0);
    return std::polar(ma + (mb - ma) * t, phase * std::numbers::pi / 180.0);
}

// The factory arrays keep (magnitude, unwrapped phase) pairs, so the phase is
// interpolated as it stands; the result is reduced by whole turns toward zero
// and turned into a rectangular value.
std::complex<double> InterpolateStoredMagPhase(std::complex<double> p0, std::complex<double> p1, double x0,
                                               double x, double x1)
{
    double magnitude = p1.real();
    double phase = p1.imag();
    if (x1 != x0)
    {
        const double t = (x - x0) / (x1 - x0);
        magnitude = p0.real() + (p1.real() - p0.real()) * t;
        phase = p0.imag() + (p1.imag() - p0.imag()) * t;
    }
    phase -= 360.0 * std::trunc(phase / 360.0);
    return std::polar(magnitude, phase * std::numbers::pi / 180.0);
}
