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

#if defined(__x86_64__)
// All stages of a transform of 2^stages elements, stages >= 2, from the
// bit-reversed scratch array into out; twr and twi are the tabulated twiddles.
// plus selects the sign of the exponent. The caller checks the processor.
void StagesAvx2(double* scratch, double* out, std::size_t length, const double* twr, const double* twi,
                int stages, bool plus);
void StagesAvx512(double* scratch, double* out, std::size_t length, const double* twr, const double* twi,
                  int stages, bool plus);
#endif
} // namespace tdfft::kernels
