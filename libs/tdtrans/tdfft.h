#pragma once

#include <complex>
#include <cstddef>

namespace tdfft
{
// Unnormalised radix-2 transform of a power-of-two length in place:
// flag 1 uses e^(+j2πkm/M), flag 0 e^(-j2πkm/M). Returns 0, or -5 when the
// tables cannot be allocated.
int Transform(std::complex<double>* x, std::size_t length, int flag);

// The product of finite values as std::complex's operator* gives it, without
// its check for infinities through a library call on every product.
inline std::complex<double> Product(std::complex<double> a, std::complex<double> b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
} // namespace tdfft
