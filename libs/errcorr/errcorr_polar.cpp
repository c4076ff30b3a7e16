// Magnitude/phase forms of float points many at a time: the vector passes
// where the processor has them, the same operations one point at a time
// for the rest.

#include "errcorr_polar.h"

#include <cmath>

#include "errcorr.h"
#include "errcorr_cpu.h"
#include "errcorr_phase_avx2.h"

void errcorr::StoredPolarParts(const std::complex<float>* z, std::size_t count, double* magnitude,
                               double* degrees)
{
    if (!z || !magnitude || !degrees)
        return;
    std::size_t j = 0;
#if defined(__x86_64__)
    if (HasAvx2())
        j = StoredPolarPartsAvx2(z, count, magnitude, degrees);
#endif
    for (; j < count; ++j)
        StoredPolar(double(z[j].real()), double(z[j].imag()), magnitude[j], degrees[j],
                    [](double v) { return std::sqrt(v); });
}

void errcorr::ComplexFromStoredPolar(const std::complex<float>* stored, std::size_t count,
                                     std::complex<double>* out)
{
    if (!stored || !out)
        return;
    // In chunks, so that a phase the vector pass leaves to the one-by-one
    // form sends only the rest of its chunk there.
    constexpr std::size_t kChunk = 256;
    const bool wide = HasAvx2();
    for (std::size_t start = 0; start < count; start += kChunk)
    {
        const std::size_t n = std::min(kChunk, count - start);
        std::size_t j = 0;
#if defined(__x86_64__)
        if (wide)
            j = ComplexFromStoredPolarAvx2(stored + start, n, out + start);
#endif
        for (; j < n; ++j)
        {
            const double magnitude = stored[start + j].real();
            const double degrees = stored[start + j].imag();
            double re, im;
            if (ComplexOfStored(magnitude, degrees, re, im, [](double v) { return std::trunc(v); }))
                out[start + j] = {re, im};
            else
            {
                // A phase that is not finite, as the runtime's sine takes it.
                const double phase = degrees - 360.0 * std::trunc(degrees / 360.0);
                out[start + j] = std::polar(magnitude, phase * kStoredPi / 180.0);
            }
        }
    }
}
