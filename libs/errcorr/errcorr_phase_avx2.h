#pragma once

// The phase and group delay passes built for AVX2 (not
// exported). Callers check the processor first; on every lane they give
// bit for bit what the scalar forms give.

#include <complex>
#include <cstddef>

namespace errcorr
{
#if defined(__x86_64__)
// The phases in degrees of z[0 .. count), four at a time, as PhaseDegrees
// takes each. Stops before the first four that hold a point whose phase the
// scalar form must take; returns how many were written (a multiple of four).
std::size_t PhaseDegreesAvx2(const std::complex<double>* z, std::size_t count, double* phase);

// The Phase format's phases in degrees of z[0 .. count), four at a time, as
// PhaseFormatDegrees takes each. Stops before the first four that hold a
// point that is not finite; returns how many were written (a multiple of
// four).
std::size_t PhaseFormatDegreesAvx2(const std::complex<double>* z, std::size_t count, double* phase);
// The same phases as complex values with a zero imaginary part.
std::size_t PhaseFormatDegreesAvx2(const std::complex<double>* z, std::size_t count, std::complex<double>* out);

// The stored magnitude/phase form of z[0 .. count) in double, four at a
// time, as StoredPolarParts takes each; returns how many were written (a
// multiple of four).
std::size_t StoredPolarPartsAvx2(const std::complex<float>* z, std::size_t count, double* magnitude,
                                 double* degrees);
// The points of stored magnitude/phase pairs, four at a time, as
// ComplexFromStoredPolar takes each. Stops before the first four that hold
// a phase that is not finite; returns how many were written (a multiple of
// four).
std::size_t ComplexFromStoredPolarAvx2(const std::complex<float>* stored, std::size_t count,
                                       std::complex<double>* out);

// out[k] = the delay between phase[k] and phase[k + 1] over df Hz, for
// k < count, as DelayFromPhases gives it for df of at least 1e-9.
void DelaysFromPhasesAvx2(const double* phase, std::size_t count, double df, double* out);
#endif
} // namespace errcorr
