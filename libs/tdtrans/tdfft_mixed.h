#pragma once

#include <complex>
#include <cstddef>

// Internal to the FFT: the two paths Transform chooses between.
namespace tdfft
{
// Power-of-two lengths, the arithmetic the transform has always had.
int Radix2(std::complex<double>* x, std::size_t length, int flag);
// Every other length: odd factors up to 13 by their own passes over
// power-of-two sub-transforms, a larger prime factor by a chirp convolution
// of power-of-two transforms.
int Mixed(std::complex<double>* x, std::size_t length, int flag);
} // namespace tdfft
