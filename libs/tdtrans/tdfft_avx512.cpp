// Built with -mavx512f; runs only once Transform has seen the processor has it.
#include "tdfft_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace tdfft::kernels
{
namespace
{
#include "tdfft_kernels.inc"

// Four butterflies at a time. The first two stages keep the 256-bit form;
// from the third on a stage has at least four butterflies per twiddle block,
// which fill a register.
struct Avx512
{
    using Reg = __m512d;
    static constexpr std::size_t kDoubles = 8;
    static Reg Load(const double* p) { return _mm512_loadu_pd(p); }
    static void Store(double* p, Reg v) { _mm512_storeu_pd(p, v); }
    static Reg Add(Reg a, Reg b) { return _mm512_add_pd(a, b); }
    static Reg Sub(Reg a, Reg b) { return _mm512_sub_pd(a, b); }
    static Reg Mul(Reg a, Reg b) { return _mm512_mul_pd(a, b); }
    // The zero-masked forms with every lane selected are the plain permute
    // and duplicate; their unmasked forms trip a false uninitialised warning
    // in the compiler's header.
    static Reg Swap(Reg v) { return _mm512_maskz_permute_pd(0xFF, v, 0x55); }
    static Reg DupRe(Reg v) { return _mm512_maskz_movedup_pd(0xFF, v); }
    static Reg DupIm(Reg v) { return _mm512_maskz_permute_pd(0xFF, v, 0xFF); }
    static Reg Xor(Reg a, Reg b)
    {
        return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(a), _mm512_castpd_si512(b)));
    }
    static Reg Set2(double re, double im) { return _mm512_setr_pd(re, im, re, im, re, im, re, im); }
};

// Three stages on eight elements held in registers between them.
template <bool Plus>
void StageTriple(const double* in, double* out, std::size_t begin, std::size_t end, const double* const* wr,
                 const double* const* wi, std::size_t h)
{
    const std::size_t q = 2 * h;
    for (std::size_t base = begin; base < end; base += 8 * h)
    {
        const double* src = in + 2 * base;
        double* dst = out + 2 * base;
        for (std::size_t o = 0; o < q; o += 8)
        {
            __m512d a[8];
            for (std::size_t j = 0; j < 8; ++j)
                a[j] = _mm512_loadu_pd(src + o + j * q);
            const __m512d r1 = _mm512_loadu_pd(wr[0] + o);
            const __m512d i1 = _mm512_loadu_pd(wi[0] + o);
            for (std::size_t j = 0; j < 8; j += 2)
                Butterfly<Avx512, Plus>(a[j], a[j + 1], r1, i1);
            for (std::size_t j = 0; j < 2; ++j)
            {
                const __m512d r2 = _mm512_loadu_pd(wr[1] + o + j * q);
                const __m512d i2 = _mm512_loadu_pd(wi[1] + o + j * q);
                Butterfly<Avx512, Plus>(a[j], a[j + 2], r2, i2);
                Butterfly<Avx512, Plus>(a[j + 4], a[j + 6], r2, i2);
            }
            for (std::size_t j = 0; j < 4; ++j)
                Butterfly<Avx512, Plus>(a[j], a[j + 4], _mm512_loadu_pd(wr[2] + o + j * q),
                                        _mm512_loadu_pd(wi[2] + o + j * q));
            for (std::size_t j = 0; j < 8; ++j)
                _mm512_storeu_pd(dst + o + j * q, a[j]);
        }
    }
}

// Runs stages three at a time while three remain.
struct ThreeStagePasses
{
    template <bool Plus>
    static int Run(const double*& in, double* out, std::size_t begin, std::size_t end, const double* twr,
                   const double* twi, int s, int last)
    {
        for (; s + 2 <= last; s += 3)
        {
            const std::size_t h = std::size_t{1} << (s - 1);
            const double* wr[3];
            const double* wi[3];
            for (int j = 0; j < 3; ++j)
            {
                const std::size_t t = 2 * ((h << j) - 1);
                wr[j] = twr + t;
                wi[j] = twi + t;
            }
            StageTriple<Plus>(in, out, begin, end, wr, wi, h);
            in = out;
        }
        return s;
    }
};
} // namespace

void Radix5Avx512(const Radix5Pass& pass)
{
    Radix5Run<Avx512>(pass);
}

void StagesAvx512(double* scratch, double* out, std::size_t length, const double* twr, const double* twi,
                  int stages, bool plus)
{
    RunStages<Avx512, ThreeStagePasses>(scratch, out, length, twr, twi, stages, plus);
}
} // namespace tdfft::kernels
#endif
