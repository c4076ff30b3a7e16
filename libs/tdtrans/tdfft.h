#pragma once

#include <complex>
#include <cstddef>

namespace tdfft
{
// Unnormalised radix-2 transform of a power-of-two length in place:
// flag 1 uses e^(+j2πkm/M), flag 0 e^(-j2πkm/M). Returns 0, or -5 when the
// tables cannot be allocated.
int Transform(std::complex<double>* x, std::size_t length, int flag);
} // namespace tdfft
