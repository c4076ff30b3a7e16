#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Internal to the FFT: the two paths Transform chooses between, and the
// pieces of the power-of-two path that the fused convolution runs itself.
namespace tdfft
{
// Power-of-two lengths, the arithmetic the transform has always had.
int Radix2(std::complex<double>* x, std::size_t length, int flag);
// Every other length: odd factors up to 13 by their own passes over
// power-of-two sub-transforms, a larger prime factor by a chirp convolution
// of power-of-two transforms.
int Mixed(std::complex<double>* x, std::size_t length, int flag);

// Radix2 of x[0], x[stride], ..., x[(length - 1)·stride] into out.
int Radix2Strided(const std::complex<double>* x, std::size_t stride, std::complex<double>* out,
                  std::size_t length, int flag);
// Radix2 without its first step: x holds the input already in bit-reversed
// order and serves as scratch; the results go to out. Returns 0 or -5.
int Radix2Reversed(std::complex<double>* x, std::complex<double>* out, std::size_t length, int flag);
// Where Radix2 of a power-of-two length puts element i in bit-reversed
// order, kept for the life of the process; empty when out of memory.
std::shared_ptr<const std::vector<uint32_t>> Reversal(std::size_t length);

// The widest vector registers the stages may use from now on: 512, 256 or 0
// bits, never more than the processor has. The results are the same bits at
// every width; the tests use it to run the narrower paths on any machine.
void LimitVectorWidth(int bits);
// The widest registers the transform uses now: 512, 256 or 0 bits.
int VectorWidth();
} // namespace tdfft
