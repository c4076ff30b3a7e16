/*
 * Rewrites complex data in place, as magnitude with phase in degrees or as sorted real parts with
 * zeroed ends.
 */
#include "core/magphasehelpers.h"

#include <algorithm>
#include <cmath>

#include "core/utils.h"

void ConvertToMagUnwrappedPhase(std::complex<float>* points, int n)
{
    if (!points || n <= 0)
        return;
    // Work arrays sized from the data: the grid comes from the instrument.
    std::vector<double> phases(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const std::complex<double> z(points[i].real(), points[i].imag());
        phases[size_t(i)] = std::arg(z) * 180.0 / M_PI;
        points[i].real(float(std::abs(z)));
    }
    ComplexList unwrapped;
    CUtils::UnwrapPhase(phases.data(), unwrapped, n);
    // If fewer phases come back than points, the remaining points keep their original imaginary
    // part.
    for (int i = 0; i < n && i < int(unwrapped.size()); ++i)
        points[i].imag(float(unwrapped[size_t(i)].real()));
}

void SortMagnitudesTrimmed(std::vector<std::complex<double>>& values)
{
    // Shorter lists stay unsorted and keep their imaginary parts.
    if (values.size() < 51)
        return;
    std::vector<double> re(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        re[i] = values[i].real();
    std::sort(re.begin(), re.end());
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = {re[i], 0.0};
    // With 51 values, slots 0-9 and 41-50 become zero, leaving 31 sorted ones in 10-40.
    for (size_t i = 0; i < 10; ++i)
    {
        values[i] = {0.0, 0.0};
        values[values.size() - 1 - i] = {0.0, 0.0};
    }
}
