// Built with -mavx2; runs only once Transform has seen the processor has it.
#include "tdfft_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace tdfft::kernels
{
namespace
{
// Its 256-bit traits and passes are those of the shared file.
#include "tdfft_kernels.inc"
} // namespace

void Radix5Avx2(const Radix5Pass& pass)
{
    Radix5Run<Avx2>(pass);
}

void StagesAvx2(double* scratch, double* out, std::size_t length, const double* twr, const double* twi,
                int stages, bool plus)
{
    RunStages<Avx2>(scratch, out, length, twr, twi, stages, plus);
}
} // namespace tdfft::kernels
#endif
