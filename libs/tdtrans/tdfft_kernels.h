#pragma once

#include <cstddef>

// Internal to the FFT: the stage passes compiled for wider vector units live
// in files built with those instruction sets, and Transform calls them only
// after checking at run time that the processor has them. This header is read
// by those files too, so what it defines is static: the linker must never
// hand a plain caller a copy built for AVX-512.
namespace tdfft::kernels
{
// The butterflies of a stage are independent of each other, so the early
// stages run block by block while a block stays in the first-level cache, and
// the later ones over the whole array; the arithmetic of every element is
// unchanged. The last pass writes the caller's array.
constexpr int kBlockStages = 10;

// range(in, out, begin, end, first, last) runs stages first..last over the
// elements [begin, end). Static, so every file keeps its own copy.
template <class Range>
static void RunBlocked(double* scratch, double* out, std::size_t length, int stages, Range range)
{
    if (stages <= kBlockStages)
    {
        range(scratch, out, 0, length, 1, stages);
        return;
    }
    const std::size_t block = std::size_t{1} << kBlockStages;
    for (std::size_t begin = 0; begin < length; begin += block)
        range(scratch, scratch, begin, begin + block, 1, kBlockStages);
    range(scratch, out, 0, length, kBlockStages + 1, stages);
}

// The pass of radix 5 that ends a transform of length 5m whose five
// sub-transforms of m interleaved elements lie one after the other in y:
//   result[k + m·t] = Σ_r w^(r(k + m·t)) y[r·m + k],  w = e^(±j2π/5m),
// and out[e] = result[e]·factor[e] for e < outCount, each product rounded as
// tdfft::Product rounds it. twiddles holds e^(+j2πrk/5m) at (r - 1)·m + k
// for r = 1..4, k < m; the other sign takes their conjugates. c1, c2, s1 and
// s2 are cos 2π/5, cos 4π/5 and ±sin 2π/5, ±sin 4π/5 with the sign of the
// exponent. m is a multiple of four. factor is read below outCount only.
struct Radix5Pass
{
    const double* y;
    std::size_t m;
    const double* twiddles;
    bool plus;
    double c1, c2, s1, s2;
    const double* factor;
    double* out;
    std::size_t outCount;
};

#if defined(__x86_64__)
// Radix5Pass in 256- and 512-bit registers; the caller checks the processor.
void Radix5Avx2(const Radix5Pass& pass);
void Radix5Avx512(const Radix5Pass& pass);

// All stages of a transform of 2^stages elements, stages >= 2, from the
// bit-reversed scratch array into out; twr and twi are the tabulated twiddles.
// plus selects the sign of the exponent. The caller checks the processor.
void StagesAvx2(double* scratch, double* out, std::size_t length, const double* twr, const double* twi,
                int stages, bool plus);
void StagesAvx512(double* scratch, double* out, std::size_t length, const double* twr, const double* twi,
                  int stages, bool plus);
#endif
} // namespace tdfft::kernels
