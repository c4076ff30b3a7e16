#include "tdfft.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#define TDFFT_HAS_AVX_PATH 1
#endif

namespace tdfft
{
namespace
{
// Twiddles e^(+j2πm/2^s), m < 2^(s-1), of every stage s back to back (stage s
// starts at 2(2^(s-1) - 1)), held split the way a butterfly uses them: the
// real part twice, and the imaginary part once negated and once as it is. The
// transform with the other sign subtracts the imaginary products instead of
// adding them, which is exactly the same arithmetic.
struct Tables
{
    std::vector<double> twr;
    std::vector<double> twi;
    std::vector<uint32_t> reversed;
};

std::shared_ptr<const Tables> BuildTables(std::size_t length, int stages)
{
    auto t = std::make_shared<Tables>();
    const std::size_t entries = 2 * (length > 1 ? length - 1 : 0);
    t->twr.resize(entries);
    t->twi.resize(entries);
    std::vector<double> full(length); // cos, sin of 2πm/length for m < length/2
    const std::size_t half = length / 2;
    for (std::size_t m = 0; m < half; ++m)
    {
        const double angle = 2.0 * std::numbers::pi * static_cast<double>(m) / static_cast<double>(length);
        full[2 * m] = std::cos(angle);
        full[2 * m + 1] = std::sin(angle);
    }
    for (int s = 1; s <= stages; ++s)
    {
        const std::size_t h = std::size_t{1} << (s - 1);
        const std::size_t stride = half / h;
        double* wr = t->twr.data() + 2 * (h - 1);
        double* wi = t->twi.data() + 2 * (h - 1);
        for (std::size_t m = 0; m < h; ++m)
        {
            wr[2 * m] = wr[2 * m + 1] = full[2 * m * stride];
            wi[2 * m] = -full[2 * m * stride + 1];
            wi[2 * m + 1] = full[2 * m * stride + 1];
        }
    }
    t->reversed.resize(length);
    for (std::size_t i = 0; i < length; ++i)
    {
        std::size_t r = 0;
        for (int b = 0; b < stages; ++b)
            r |= ((i >> b) & 1u) << (stages - 1 - b);
        t->reversed[i] = static_cast<uint32_t>(r);
    }
    return t;
}

// Tables are kept per length for the life of the process; they never change
// once built, so readers share them without a lock.
std::shared_ptr<const Tables> GetTables(std::size_t length, int stages)
{
    static std::mutex lock;
    static std::map<std::size_t, std::shared_ptr<const Tables>> cache;
    std::lock_guard guard(lock);
    auto it = cache.find(length);
    if (it != cache.end())
        return it->second;
    auto t = BuildTables(length, stages);
    cache.emplace(length, t);
    return t;
}

// A stage pass reads its elements from `in` and writes them to `out`; the
// first pass of a transform goes from the scratch array to the caller's, the
// others work in place.
#if defined(__SSE2__)
// One butterfly on a complex pair held as (re, im) vectors.
template <bool Plus>
inline void Butterfly(const double* lo, const double* hi, double* outLo, double* outHi, const double* wr,
                      const double* wi)
{
    const __m128d b = _mm_loadu_pd(hi);
    const __m128d swapped = _mm_shuffle_pd(b, b, 1);
    const __m128d p = _mm_mul_pd(_mm_loadu_pd(wr), b);
    const __m128d q = _mm_mul_pd(_mm_loadu_pd(wi), swapped);
    const __m128d t = Plus ? _mm_add_pd(p, q) : _mm_sub_pd(p, q);
    const __m128d a = _mm_loadu_pd(lo);
    _mm_storeu_pd(outHi, _mm_sub_pd(a, t));
    _mm_storeu_pd(outLo, _mm_add_pd(a, t));
}
#else
template <bool Plus>
inline void Butterfly(const double* lo, const double* hi, double* outLo, double* outHi, const double* wr,
                      const double* wi)
{
    const double br = hi[0];
    const double bi = hi[1];
    const double pr = wr[0] * br;
    const double pi = wr[1] * bi;
    const double qr = wi[0] * bi;
    const double qi = wi[1] * br;
    const double tr = Plus ? pr + qr : pr - qr;
    const double ti = Plus ? pi + qi : pi - qi;
    const double ar = lo[0];
    const double ai = lo[1];
    outHi[0] = ar - tr;
    outHi[1] = ai - ti;
    outLo[0] = ar + tr;
    outLo[1] = ai + ti;
}
#endif

// One radix-2 stage with half-size h over the elements [begin, end).
template <bool Plus>
void Stage(const double* in, double* out, std::size_t begin, std::size_t end, const double* wr,
           const double* wi, std::size_t h)
{
    for (std::size_t base = begin; base < end; base += 2 * h)
    {
        const std::size_t lo = 2 * base;
        const std::size_t hi = lo + 2 * h;
        for (std::size_t o = 0; o < 2 * h; o += 2)
            Butterfly<Plus>(in + lo + o, in + hi + o, out + lo + o, out + hi + o, wr + o, wi + o);
    }
}

// Two consecutive stages (half-sizes h and 2h) in one pass: every element
// meets the same butterflies in the same order as with two separate passes.
template <bool Plus>
void StagePair(const double* in, double* out, std::size_t begin, std::size_t end, const double* wr1,
               const double* wi1, const double* wr2, const double* wi2, std::size_t h)
{
    for (std::size_t base = begin; base < end; base += 4 * h)
    {
        const std::size_t p0 = 2 * base;
        const std::size_t p1 = p0 + 2 * h;
        const std::size_t p2 = p1 + 2 * h;
        const std::size_t p3 = p2 + 2 * h;
        for (std::size_t o = 0; o < 2 * h; o += 2)
        {
            Butterfly<Plus>(in + p0 + o, in + p1 + o, out + p0 + o, out + p1 + o, wr1 + o, wi1 + o);
            Butterfly<Plus>(in + p2 + o, in + p3 + o, out + p2 + o, out + p3 + o, wr1 + o, wi1 + o);
            Butterfly<Plus>(out + p0 + o, out + p2 + o, out + p0 + o, out + p2 + o, wr2 + o, wi2 + o);
            Butterfly<Plus>(out + p1 + o, out + p3 + o, out + p1 + o, out + p3 + o, wr2 + o + 2 * h,
                            wi2 + o + 2 * h);
        }
    }
}

template <bool Plus>
void StageRange(const double* in, double* out, std::size_t begin, std::size_t end, const Tables& tables,
                int first, int last)
{
    if (first > last)
    {
        std::copy(in + 2 * begin, in + 2 * end, out + 2 * begin);
        return;
    }
    int s = first;
    for (; s + 1 <= last; s += 2)
    {
        const std::size_t h = std::size_t{1} << (s - 1);
        const std::size_t t1 = 2 * (h - 1);
        const std::size_t t2 = 2 * (2 * h - 1);
        StagePair<Plus>(in, out, begin, end, tables.twr.data() + t1, tables.twi.data() + t1,
                        tables.twr.data() + t2, tables.twi.data() + t2, h);
        in = out;
    }
    if (s == last)
    {
        const std::size_t h = std::size_t{1} << (s - 1);
        const std::size_t t1 = 2 * (h - 1);
        Stage<Plus>(in, out, begin, end, tables.twr.data() + t1, tables.twi.data() + t1, h);
    }
}

// The butterflies of a stage are independent of each other, so the early
// stages run block by block while a block stays in the first-level cache, and
// the later ones over the whole array; the arithmetic of every element is
// unchanged. The last pass writes the caller's array.
constexpr int kBlockStages = 10;

template <bool Plus>
void Stages(double* scratch, double* out, std::size_t length, const Tables& tables, int stages)
{
    if (stages <= kBlockStages)
    {
        StageRange<Plus>(scratch, out, 0, length, tables, 1, stages);
        return;
    }
    const std::size_t block = std::size_t{1} << kBlockStages;
    for (std::size_t begin = 0; begin < length; begin += block)
        StageRange<Plus>(scratch, scratch, begin, begin + block, tables, 1, kBlockStages);
    StageRange<Plus>(scratch, out, 0, length, tables, kBlockStages + 1, stages);
}

#if defined(TDFFT_HAS_AVX_PATH)
// The same stages two butterflies at a time in 256-bit registers, for
// processors that have them. Every lane performs the scalar operations of its
// own butterfly, so the results equal those of the path above.
#define TDFFT_AVX __attribute__((target("avx2")))

template <bool Plus>
TDFFT_AVX inline void ButterflyRegisters(__m256d& lo, __m256d& hi, __m256d wr, __m256d wi)
{
    const __m256d swapped = _mm256_permute_pd(hi, 0x5);
    const __m256d p = _mm256_mul_pd(wr, hi);
    const __m256d q = _mm256_mul_pd(wi, swapped);
    const __m256d t = Plus ? _mm256_add_pd(p, q) : _mm256_sub_pd(p, q);
    hi = _mm256_sub_pd(lo, t);
    lo = _mm256_add_pd(lo, t);
}

// The first two stages, four elements at a time, shuffled into lanes.
template <bool Plus>
TDFFT_AVX void FirstStagePairAvx(const double* in, double* out, std::size_t begin, std::size_t end,
                                 const Tables& tables)
{
    const __m256d wr1 = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(tables.twr.data()));
    const __m256d wi1 = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(tables.twi.data()));
    const __m256d wr2 = _mm256_loadu_pd(tables.twr.data() + 2);
    const __m256d wi2 = _mm256_loadu_pd(tables.twi.data() + 2);
    for (std::size_t base = begin; base < end; base += 4)
    {
        const __m256d v01 = _mm256_loadu_pd(in + 2 * base);
        const __m256d v23 = _mm256_loadu_pd(in + 2 * base + 4);
        __m256d even = _mm256_permute2f128_pd(v01, v23, 0x20); // elements 0, 2
        __m256d odd = _mm256_permute2f128_pd(v01, v23, 0x31);  // elements 1, 3
        ButterflyRegisters<Plus>(even, odd, wr1, wi1);
        __m256d lo = _mm256_permute2f128_pd(even, odd, 0x20); // elements 0, 1
        __m256d hi = _mm256_permute2f128_pd(even, odd, 0x31); // elements 2, 3
        ButterflyRegisters<Plus>(lo, hi, wr2, wi2);
        _mm256_storeu_pd(out + 2 * base, lo);
        _mm256_storeu_pd(out + 2 * base + 4, hi);
    }
}

template <bool Plus>
TDFFT_AVX void StageAvx(const double* in, double* out, std::size_t begin, std::size_t end, const double* wr,
                        const double* wi, std::size_t h)
{
    for (std::size_t base = begin; base < end; base += 2 * h)
    {
        const double* src = in + 2 * base;
        double* dst = out + 2 * base;
        for (std::size_t o = 0; o < 2 * h; o += 4)
        {
            __m256d lo = _mm256_loadu_pd(src + o);
            __m256d hi = _mm256_loadu_pd(src + o + 2 * h);
            ButterflyRegisters<Plus>(lo, hi, _mm256_loadu_pd(wr + o), _mm256_loadu_pd(wi + o));
            _mm256_storeu_pd(dst + o, lo);
            _mm256_storeu_pd(dst + o + 2 * h, hi);
        }
    }
}

// Two stages on four elements held in registers between them.
template <bool Plus>
TDFFT_AVX void StagePairAvx(const double* in, double* out, std::size_t begin, std::size_t end,
                            const double* wr1, const double* wi1, const double* wr2, const double* wi2,
                            std::size_t h)
{
    const std::size_t q = 2 * h;
    for (std::size_t base = begin; base < end; base += 4 * h)
    {
        const double* src = in + 2 * base;
        double* dst = out + 2 * base;
        for (std::size_t o = 0; o < q; o += 4)
        {
            __m256d a0 = _mm256_loadu_pd(src + o);
            __m256d a1 = _mm256_loadu_pd(src + o + q);
            __m256d a2 = _mm256_loadu_pd(src + o + 2 * q);
            __m256d a3 = _mm256_loadu_pd(src + o + 3 * q);
            const __m256d r1 = _mm256_loadu_pd(wr1 + o);
            const __m256d i1 = _mm256_loadu_pd(wi1 + o);
            ButterflyRegisters<Plus>(a0, a1, r1, i1);
            ButterflyRegisters<Plus>(a2, a3, r1, i1);
            ButterflyRegisters<Plus>(a0, a2, _mm256_loadu_pd(wr2 + o), _mm256_loadu_pd(wi2 + o));
            ButterflyRegisters<Plus>(a1, a3, _mm256_loadu_pd(wr2 + o + q), _mm256_loadu_pd(wi2 + o + q));
            _mm256_storeu_pd(dst + o, a0);
            _mm256_storeu_pd(dst + o + q, a1);
            _mm256_storeu_pd(dst + o + 2 * q, a2);
            _mm256_storeu_pd(dst + o + 3 * q, a3);
        }
    }
}

template <bool Plus>
TDFFT_AVX void StageRangeAvx(const double* in, double* out, std::size_t begin, std::size_t end,
                             const Tables& tables, int first, int last)
{
    int s = first;
    if (s == 1 && last >= 2)
    {
        FirstStagePairAvx<Plus>(in, out, begin, end, tables);
        in = out;
        s = 3;
    }
    else if (s == 1)
    {
        // A single stage of half-size 1 does not fill a register pair.
        StageRange<Plus>(in, out, begin, end, tables, s, last);
        return;
    }
    if (s > last && in != out)
        std::copy(in + 2 * begin, in + 2 * end, out + 2 * begin);
    for (; s + 1 <= last; s += 2)
    {
        const std::size_t h = std::size_t{1} << (s - 1);
        const std::size_t t1 = 2 * (h - 1);
        const std::size_t t2 = 2 * (2 * h - 1);
        StagePairAvx<Plus>(in, out, begin, end, tables.twr.data() + t1, tables.twi.data() + t1,
                           tables.twr.data() + t2, tables.twi.data() + t2, h);
        in = out;
    }
    if (s == last)
    {
        const std::size_t h = std::size_t{1} << (s - 1);
        const std::size_t t1 = 2 * (h - 1);
        StageAvx<Plus>(in, out, begin, end, tables.twr.data() + t1, tables.twi.data() + t1, h);
    }
}

template <bool Plus>
TDFFT_AVX void StagesAvx(double* scratch, double* out, std::size_t length, const Tables& tables, int stages)
{
    if (stages <= kBlockStages)
    {
        StageRangeAvx<Plus>(scratch, out, 0, length, tables, 1, stages);
        return;
    }
    const std::size_t block = std::size_t{1} << kBlockStages;
    for (std::size_t begin = 0; begin < length; begin += block)
        StageRangeAvx<Plus>(scratch, scratch, begin, begin + block, tables, 1, kBlockStages);
    StageRangeAvx<Plus>(scratch, out, 0, length, tables, kBlockStages + 1, stages);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// And four butterflies at a time in 512-bit registers. The first two stages
// keep the 256-bit form above; from the third on a stage has at least four
// butterflies per twiddle block, which fill a register.
#define TDFFT_AVX512 __attribute__((target("avx512f")))

template <bool Plus>
TDFFT_AVX512 inline void ButterflyRegisters512(__m512d& lo, __m512d& hi, __m512d wr, __m512d wi)
{
    // The zero-masked form with every lane selected is the plain permute; its
    // unmasked form trips a false uninitialised warning in the compiler's header.
    const __m512d swapped = _mm512_maskz_permute_pd(0xFF, hi, 0x55);
    const __m512d p = _mm512_mul_pd(wr, hi);
    const __m512d q = _mm512_mul_pd(wi, swapped);
    const __m512d t = Plus ? _mm512_add_pd(p, q) : _mm512_sub_pd(p, q);
    hi = _mm512_sub_pd(lo, t);
    lo = _mm512_add_pd(lo, t);
}

template <bool Plus>
TDFFT_AVX512 void Stage512(const double* in, double* out, std::size_t begin, std::size_t end,
                           const double* wr, const double* wi, std::size_t h)
{
    for (std::size_t base = begin; base < end; base += 2 * h)
    {
        const double* src = in + 2 * base;
        double* dst = out + 2 * base;
        for (std::size_t o = 0; o < 2 * h; o += 8)
        {
            __m512d lo = _mm512_loadu_pd(src + o);
            __m512d hi = _mm512_loadu_pd(src + o + 2 * h);
            ButterflyRegisters512<Plus>(lo, hi, _mm512_loadu_pd(wr + o), _mm512_loadu_pd(wi + o));
            _mm512_storeu_pd(dst + o, lo);
            _mm512_storeu_pd(dst + o + 2 * h, hi);
        }
    }
}

template <bool Plus>
TDFFT_AVX512 void StagePair512(const double* in, double* out, std::size_t begin, std::size_t end,
                               const double* wr1, const double* wi1, const double* wr2, const double* wi2,
                               std::size_t h)
{
    const std::size_t q = 2 * h;
    for (std::size_t base = begin; base < end; base += 4 * h)
    {
        const double* src = in + 2 * base;
        double* dst = out + 2 * base;
        for (std::size_t o = 0; o < q; o += 8)
        {
            __m512d a0 = _mm512_loadu_pd(src + o);
            __m512d a1 = _mm512_loadu_pd(src + o + q);
            __m512d a2 = _mm512_loadu_pd(src + o + 2 * q);
            __m512d a3 = _mm512_loadu_pd(src + o + 3 * q);
            const __m512d r1 = _mm512_loadu_pd(wr1 + o);
            const __m512d i1 = _mm512_loadu_pd(wi1 + o);
            ButterflyRegisters512<Plus>(a0, a1, r1, i1);
            ButterflyRegisters512<Plus>(a2, a3, r1, i1);
            ButterflyRegisters512<Plus>(a0, a2, _mm512_loadu_pd(wr2 + o), _mm512_loadu_pd(wi2 + o));
            ButterflyRegisters512<Plus>(a1, a3, _mm512_loadu_pd(wr2 + o + q), _mm512_loadu_pd(wi2 + o + q));
            _mm512_storeu_pd(dst + o, a0);
            _mm512_storeu_pd(dst + o + q, a1);
            _mm512_storeu_pd(dst + o + 2 * q, a2);
            _mm512_storeu_pd(dst + o + 3 * q, a3);
        }
    }
}

// Three stages on eight elements held in registers between them.
template <bool Plus>
TDFFT_AVX512 void StageTriple512(const double* in, double* out, std::size_t begin, std::size_t end,
                                 const double* const* wr, const double* const* wi, std::size_t h)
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
                ButterflyRegisters512<Plus>(a[j], a[j + 1], r1, i1);
            for (std::size_t j = 0; j < 2; ++j)
            {
                const __m512d r2 = _mm512_loadu_pd(wr[1] + o + j * q);
                const __m512d i2 = _mm512_loadu_pd(wi[1] + o + j * q);
                ButterflyRegisters512<Plus>(a[j], a[j + 2], r2, i2);
                ButterflyRegisters512<Plus>(a[j + 4], a[j + 6], r2, i2);
            }
            for (std::size_t j = 0; j < 4; ++j)
                ButterflyRegisters512<Plus>(a[j], a[j + 4], _mm512_loadu_pd(wr[2] + o + j * q),
                                            _mm512_loadu_pd(wi[2] + o + j * q));
            for (std::size_t j = 0; j < 8; ++j)
                _mm512_storeu_pd(dst + o + j * q, a[j]);
        }
    }
}

template <bool Plus>
TDFFT_AVX512 void StageRange512(const double* in, double* out, std::size_t begin, std::size_t end,
                                const Tables& tables, int first, int last)
{
    int s = first;
    if (s < 3)
    {
        const int upTo = last < 2 ? last : 2;
        StageRangeAvx<Plus>(in, out, begin, end, tables, s, upTo);
        in = out;
        s = upTo + 1;
    }
    for (; s + 2 <= last; s += 3)
    {
        const std::size_t h = std::size_t{1} << (s - 1);
        const double* wr[3];
        const double* wi[3];
        for (int j = 0; j < 3; ++j)
        {
            const std::size_t t = 2 * ((h << j) - 1);
            wr[j] = tables.twr.data() + t;
            wi[j] = tables.twi.data() + t;
        }
        StageTriple512<Plus>(in, out, begin, end, wr, wi, h);
        in = out;
    }
    for (; s + 1 <= last; s += 2)
    {
        const std::size_t h = std::size_t{1} << (s - 1);
        const std::size_t t1 = 2 * (h - 1);
        const std::size_t t2 = 2 * (2 * h - 1);
        StagePair512<Plus>(in, out, begin, end, tables.twr.data() + t1, tables.twi.data() + t1,
                           tables.twr.data() + t2, tables.twi.data() + t2, h);
        in = out;
    }
    if (s == last)
    {
        const std::size_t h = std::size_t{1} << (s - 1);
        const std::size_t t1 = 2 * (h - 1);
        Stage512<Plus>(in, out, begin, end, tables.twr.data() + t1, tables.twi.data() + t1, h);
    }
    else if (s > last && in != out)
    {
        std::copy(in + 2 * begin, in + 2 * end, out + 2 * begin);
    }
}

template <bool Plus>
TDFFT_AVX512 void Stages512(double* scratch, double* out, std::size_t length, const Tables& tables,
                            int stages)
{
    if (stages <= kBlockStages)
    {
        StageRange512<Plus>(scratch, out, 0, length, tables, 1, stages);
        return;
    }
    const std::size_t block = std::size_t{1} << kBlockStages;
    for (std::size_t begin = 0; begin < length; begin += block)
        StageRange512<Plus>(scratch, scratch, begin, begin + block, tables, 1, kBlockStages);
    StageRange512<Plus>(scratch, out, 0, length, tables, kBlockStages + 1, stages);
}

bool HasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}
#endif

// Copies x into out in bit-reversed order. The index splits into high, middle
// and low parts of q bits, q bits and the rest; a tile of 2^q x 2^q elements
// with one middle part is read and written row by row, so both sides stay in
// cache instead of jumping across the whole array for every element. The rows
// of a tile lie a power of two apart and so share cache sets: eight rows on
// each side still fit the ways of a set, sixteen thrash it.
void BitReverseCopy(const std::complex<double>* x, std::complex<double>* out, const Tables& tables,
                    int stages)
{
    const std::size_t length = std::size_t{1} << stages;
    constexpr int q = 3;
    if (stages < 2 * q + 1)
    {
        for (std::size_t i = 0; i < length; ++i)
            out[tables.reversed[i]] = x[i];
        return;
    }
    const int midBits = stages - 2 * q;
    const std::size_t tile = std::size_t{1} << q;
    const int highShift = stages - q;
    // The reversal of a middle part, read from the full table: shifting the
    // middle part into the top bits reverses it into the low bits.
    for (std::size_t b = 0; b < (std::size_t{1} << midBits); ++b)
    {
        const std::size_t rb = tables.reversed[b << q] >> q;
        for (std::size_t a = 0; a < tile; ++a)
        {
            const std::size_t ra = tables.reversed[a << highShift];
            const std::complex<double>* row = x + ((a << highShift) | (b << q));
            for (std::size_t c = 0; c < tile; ++c)
                out[tables.reversed[c] | (rb << q) | ra] = row[c];
        }
    }
}
} // namespace

int Transform(std::complex<double>* x, std::size_t length, int flag)
{
    if (length < 2)
        return 0;
    int stages = 0;
    for (std::size_t v = length > 0 ? length - 1 : 0; v > 0; v >>= 1)
        ++stages;
    std::shared_ptr<const Tables> tables;
    try
    {
        tables = GetTables(length, stages);
    }
    catch (const std::bad_alloc&)
    {
        return -5;
    }
    thread_local std::vector<std::complex<double>> scratch;
    try
    {
        if (scratch.size() < length)
            scratch.resize(length);
    }
    catch (const std::bad_alloc&)
    {
        return -5;
    }
    BitReverseCopy(x, scratch.data(), *tables, stages);
    double* in = reinterpret_cast<double*>(scratch.data());
    double* out = reinterpret_cast<double*>(x);
#if defined(TDFFT_HAS_AVX_PATH)
    if (HasAvx512())
    {
        if (flag == 1)
            Stages512<true>(in, out, length, *tables, stages);
        else
            Stages512<false>(in, out, length, *tables, stages);
        return 0;
    }
    if (HasAvx2())
    {
        if (flag == 1)
            StagesAvx<true>(in, out, length, *tables, stages);
        else
            StagesAvx<false>(in, out, length, *tables, stages);
        return 0;
    }
#endif
    if (flag == 1)
        Stages<true>(in, out, length, *tables, stages);
    else
        Stages<false>(in, out, length, *tables, stages);
    return 0;
}
} // namespace tdfft
