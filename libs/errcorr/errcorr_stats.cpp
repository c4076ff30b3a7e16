// Delay phase, smoothing, sweep averaging, marker statistics, distance-to-fault
// scales and the mixer transmission.

#include <algorithm>
#include <climits>
#include <cstdint>

#include "errcorr.h"
#include "errcorr_complex.h"

using errcorr::Complex;
using errcorr::kSpeedOfLight;
using errcorr::kTwoPi;

namespace
{

double WrapDegrees(double theta)
{
    return errcorr::PhaseDegrees(std::cos(theta), std::sin(theta));
}

// Window [lo, hi] of a smoothing aperture around index, kept inside the data.
void SmoothWindow(int index, int aperture, int points, int64_t& lo, int64_t& hi)
{
    const int64_t h = aperture / 2;
    lo = std::max<int64_t>(0, int64_t{index} - h);
    hi = std::min<int64_t>(int64_t{points} - 1, int64_t{index} + h);
}

} // namespace

double CErrCorr::TEDelayDegrees(double ns, double hz, double factor) const
{
    return WrapDegrees((hz / 1e9) * ns * factor * kTwoPi);
}

double CErrCorr::TPortExtDegrees(double ns, double hz, double factor) const
{
    return WrapDegrees((hz / 1e9) * ns * 2.0 * factor * kTwoPi);
}

int CErrCorr::TGetSmoothPointNum(double aperturePercent, int points) const
{
    const double p = aperturePercent > 25.0 ? 25.0 : aperturePercent;
    // In 64 bits: points - 1 must not overflow for the smallest int.
    const int64_t q = (int64_t(points) - 1) / 100;
    const double v = (q + 0.5) * p;
    // An aperture that is not a number or out of range gives the smallest window.
    int k = (v > INT_MIN && v < INT_MAX) ? static_cast<int>(v) : 0;
    if (k % 2 == 0)
        k = std::max(k - 1, 3);
    return k;
}

Complex CErrCorr::TGetSmoothData(const Complex* data, int index, int aperture, int points) const
{
    if (aperture <= 0 || !data)
        return 0.0;
    int64_t lo;
    int64_t hi;
    SmoothWindow(index, aperture, points, lo, hi);
    double re = 0.0;
    double im = 0.0;
    for (int64_t i = lo; i <= hi; ++i)
    {
        re += data[i].real();
        im += data[i].imag();
    }
    const double count = static_cast<double>(hi - lo + 1);
    return {re / count, im / count};
}

double CErrCorr::TGetSmoothData(const double* data, int index, int aperture, int points) const
{
    if (aperture <= 0 || !data)
        return 0.0;
    int64_t lo;
    int64_t hi;
    SmoothWindow(index, aperture, points, lo, hi);
    double sum = 0.0;
    for (int64_t i = lo; i <= hi; ++i)
        sum += data[i];
    return sum / static_cast<double>(hi - lo + 1);
}

double CErrCorr::TSwpAvg(double oldValue, double newValue, bool restart, int count) const
{
    if (count <= 0 || restart)
        return newValue;
    return oldValue - oldValue / count + newValue / count;
}

// A restart starts from the new value, as the double form does.
Complex CErrCorr::TSwpAvg(Complex oldValue, Complex newValue, bool restart, int count) const
{
    if (count <= 0 || restart)
        return newValue;
    return {oldValue.real() - oldValue.real() / count + newValue.real() / count,
            oldValue.imag() - oldValue.imag() / count + newValue.imag() / count};
}

double CErrCorr::TMarkerStsMean(const double* values, int count) const
{
    // No array is no values: the mean of nothing.
    if (!values)
        count = 0;
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += values[i];
    return sum / count;
}

// Sample standard deviation (n - 1 in the denominator).
double CErrCorr::TMarkerStsSdev(const double* values, int count) const
{
    if (!values)
        count = 0;
    const double mean = TMarkerStsMean(values, count);
    double s = 0.0;
    for (int i = 0; i < count; ++i)
    {
        const double d = values[i] - mean;
        s += d * d;
    }
    return std::sqrt(s / (count - 1));
}

double CErrCorr::TMarkerStsPeaktoPeak(const double* values, int count) const
{
    // No values, no spread; never read past the caller's array.
    if (count <= 0 || !values)
        return 0.0;
    double hi = values[0];
    double lo = values[0];
    for (int i = 1; i < count; ++i)
    {
        hi = std::max(hi, values[i]);
        lo = std::min(lo, values[i]);
    }
    return hi - lo;
}

double CErrCorr::TMaxDTFValue(double startHz, double stopHz, int points, double velocityFactor) const
{
    if (startHz >= stopHz)
        return 0.0;
    return (points - 1) * (velocityFactor * kSpeedOfLight) / ((stopHz - startHz) * 2.0);
}

double CErrCorr::TDTFTime2Distance(double ns, double velocityFactor) const
{
    return velocityFactor * kSpeedOfLight * ns / 2e9;
}

double CErrCorr::TDTFDistance2Time(double metres, double velocityFactor) const
{
    // Without propagation there is no time to report.
    if (!(velocityFactor > 0.0))
        return 0.0;
    return metres * 2e9 / (velocityFactor * kSpeedOfLight);
}

Complex CErrCorr::MixerCalValue(Complex a, Complex b, Complex c) const
{
    return std::sqrt(errcorr::Div(-2.0 * (a - c) * (b - c), a - b));
}
