#pragma once

// The Phase format's phase pass built for AVX-512 (not exported). Callers
// check the processor first; on every lane it gives bit for bit what the
// scalar form gives.

#include <complex>
#include <cstddef>

namespace errcorr
{
#if defined(__x86_64__)
// The phases in degrees of z[0 .. count), eight at a time, as the AVX2 pass
// takes them four at a time. Stops before the first eight that hold a point
// that is not finite; returns how many were written (a multiple of eight).
std::size_t PhaseFormatDegreesAvx512(const std::complex<double>* z, std::size_t count, double* phase);
// The same phases with offset added, each sum wrapped once into -180..180
// (PhaseWithOffset of each).
std::size_t PhaseFormatDegreesAvx512(const std::complex<double>* z, std::size_t count, double* phase,
                                     double offset);
// The same phases as complex values with a zero imaginary part.
std::size_t PhaseFormatDegreesAvx512(const std::complex<double>* z, std::size_t count, std::complex<double>* out);
#endif
} // namespace errcorr
