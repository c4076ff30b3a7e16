#pragma once

#include <complex>
#include <cstddef>

namespace tdfft
{
// Unnormalised radix-2 transform of a power-of-two length in place:
// flag 1 uses e^(+j2πkm/M), flag 0 e^(-j2πkm/M). Returns 0, or -5 when the
// tables cannot be allocated.
int Transform(std::complex<double>* x, std::size_t length, int flag);

// The convolution of a chirp-z transform in one go:
//   x[i] = Product(weights[i] * in[i], pre[i]) for i < count (Product(in[i],
//   pre[i]) without weights), 0 up to length; Transform(x, length, 1);
//   x[k] = Product(x[k], filter[k]); Transform(x, length, 0);
//   out[k] = Product(x[k], post[k]) for k < outCount.
// The results are those of these steps bit for bit. At 3·2^k and 5·2^k (and
// at powers of two up to 8192) the products are taken where the transforms'
// own passes store or place their elements, instead of in passes of their
// own over the whole array; other lengths run the steps one by one (see
// tdfft_mixed.cpp). count and outCount are at most length;
// out may be in, and nothing else may overlap. Returns 0; -3 when count or
// outCount exceeds length; -5 when memory runs out. Out is untouched unless
// it returns 0.
struct ChirpSteps
{
    const std::complex<double>* in;
    const double* weights; // may be null
    const std::complex<double>* pre;
    std::size_t count;
    const std::complex<double>* filter;
    std::size_t length;
    const std::complex<double>* post;
    std::complex<double>* out;
    std::size_t outCount;
};
int ChirpConvolve(const ChirpSteps& steps);
// The same, always one step after the other.
int ChirpConvolveStepByStep(const ChirpSteps& steps);

// The product of finite values as std::complex's operator* gives it, without
// its check for infinities through a library call on every product.
inline std::complex<double> Product(std::complex<double> a, std::complex<double> b)
{
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}
} // namespace tdfft
