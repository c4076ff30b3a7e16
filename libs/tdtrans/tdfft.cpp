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
// starts at 2^(s-1) - 1), and the bit-reversal permutation.
struct Tables
{
    std::vector<double> twiddle; // re, im pairs
    std::vector<uint32_t> reversed;
};

std::shared_ptr<const Tables> BuildTables(std::size_t length, int stages)
{
    auto t = std::make_shared<Tables>();
    t->twiddle.resize(2 * (length > 1 ? length - 1 : 0));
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
        double* out = t->twiddle.data() + 2 * (h - 1);
        for (std::size_t m = 0; m < h; ++m)
        {
            out[2 * m] = full[2 * m * stride];
            out[2 * m + 1] = full[2 * m * stride + 1];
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

#if defined(__SSE2__)
// One butterfly on a complex pair held as (re, im) vectors. The products and
// sums are those of the scalar form; a + (-b) is exactly a - b.
template <bool Plus> inline void Butterfly(double* lo, double* hi, const double* w)
{
    const __m128d sign = Plus ? _mm_set_pd(0.0, -0.0) : _mm_set_pd(-0.0, 0.0);
    const __m128d tw = _mm_loadu_pd(w);
    const __m128d wr = _mm_unpacklo_pd(tw, tw);
    const __m128d wi = _mm_xor_pd(_mm_unpackhi_pd(tw, tw), sign);
    const __m128d b = _mm_loadu_pd(hi);
    const __m128d swapped = _mm_shuffle_pd(b, b, 1);
    const __m128d t = _mm_add_pd(_mm_mul_pd(wr, b), _mm_mul_pd(wi, swapped));
    const __m128d a = _mm_loadu_pd(lo);
    _mm_storeu_pd(hi, _mm_sub_pd(a, t));
    _mm_storeu_pd(lo, _mm_add_pd(a, t));
}
#else
template <bool Plus> inline void Butterfly(double* lo, double* hi, const double* w)
{
    const double wr = w[0];
    const double wi = w[1];
    const double br = hi[0];
    const double bi = hi[1];
    double tr, ti;
    if constexpr (Plus)
    {
        tr = wr * br - wi * bi;
        ti = wr * bi + wi * br;
    }
    else
    {
        tr = wr * br + wi * bi;
        ti = wr * bi - wi * br;
    }
    const double ar = lo[0];
    const double ai = lo[1];
    hi[0] = ar - tr;
    hi[1] = ai - ti;
    lo[0] = ar + tr;
    lo[1] = ai + ti;
}
#endif

// One radix-2 stage with half-size h over the elements [begin, end).
template <bool Plus>
void Stage(double* a, std::size_t begin, std::size_t end, const double* tw, std::size_t h)
{
    for (std::size_t base = begin; base < end; base += 2 * h)
    {
        double* lo = a + 2 * base;
        double* hi = lo + 2 * h;
        for (std::size_t m = 0; m < h; ++m)
            Butterfly<Plus>(lo + 2 * m, hi + 2 * m, tw + 2 * m);
    }
}

// Two consecutive stages (half-sizes h and 2h) in one pass: every element
// meets the same butterflies in the same order as with two separate passes.
template <bool Plus>
void StagePair(double* a, std::size_t begin, std::size_t end, const double* tw1, const double* tw2,
               std::size_t h)
{
    for (std::size_t base = begin; base < end; base += 4 * h)
    {
        double* p0 = a + 2 * base;
        double* p1 = p0 + 2 * h;
        double* p2 = p1 + 2 * h;
        double* p3 = p2 + 2 * h;
        for (std::size_t m = 0; m < h; ++m)
        {
            const std::size_t o = 2 * m;
            Butterfly<Plus>(p0 + o, p1 + o, tw1 + o);
            Butterfly<Plus>(p2 + o, p3 + o, tw1 + o);
            Butterfly<Plus>(p0 + o, p2 + o, tw2 + o);
            Butterfly<Plus>(p1 + o, p3 + o, tw2 + o + 2 * h);
        }
    }
}

template <bool Plus>
void StageRange(double* a, std::size_t begin, std::size_t end, const Tables& tables, int first, int last)
{
    const double* tw = tables.twiddle.data();
    int s = first;
    for (; s + 1 <= last; s += 2)
    {
        const std::size_t h = std::size_t{1} << (s - 1);
        StagePair<Plus>(a, begin, end, tw + 2 * (h - 1), tw + 2 * (2 * h - 1), h);
    }
    if (s == last)
    {
        const std::size_t h = std::size_t{1} << (s - 1);
        Stage<Plus>(a, begin, end, tw + 2 * (h - 1), h);
    }
}

// The butterflies of a stage are independent of each other, so the early
// stages run block by block while a block stays in cache, and the later ones
// over the whole array; the arithmetic of every element is unchanged.
template <bool Plus> void Stages(double* a, std::size_t length, const Tables& tables, int stages)
{
    constexpr int kBlockStages = 11;
    const int inBlock = stages < kBlockStages ? stages : kBlockStages;
    const std::size_t block = std::size_t{1} << inBlock;
    for (std::size_t begin = 0; begin < length; begin += block)
        StageRange<Plus>(a, begin, begin + block, tables, 1, inBlock);
    if (inBlock < stages)
        StageRange<Plus>(a, 0, length, tables, inBlock + 1, stages);
}

#if defined(TDFFT_HAS_AVX_PATH)
// The same stages two butterflies at a time in 256-bit registers, for
// processors that have them. Every lane performs the scalar operations of its
// own butterfly, so the results equal those of the path above.
#define TDFFT_AVX __attribute__((target("avx2")))

template <bool Plus> TDFFT_AVX inline void ButterflyPair(double* lo, double* hi, const double* w)
{
    const __m256d sign = Plus ? _mm256_set_pd(0.0, -0.0, 0.0, -0.0) : _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    const __m256d tw = _mm256_loadu_pd(w);
    const __m256d wr = _mm256_unpacklo_pd(tw, tw);
    const __m256d wi = _mm256_xor_pd(_mm256_unpackhi_pd(tw, tw), sign);
    const __m256d b = _mm256_loadu_pd(hi);
    const __m256d swapped = _mm256_permute_pd(b, 0x5);
    const __m256d t = _mm256_add_pd(_mm256_mul_pd(wr, b), _mm256_mul_pd(wi, swapped));
    const __m256d a = _mm256_loadu_pd(lo);
    _mm256_storeu_pd(hi, _mm256_sub_pd(a, t));
    _mm256_storeu_pd(lo, _mm256_add_pd(a, t));
}

// The butterflies of two lanes on values already in registers.
template <bool Plus> TDFFT_AVX inline void ButterflyRegisters(__m256d& lo, __m256d& hi, __m256d tw)
{
    const __m256d sign = Plus ? _mm256_set_pd(0.0, -0.0, 0.0, -0.0) : _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
    const __m256d wr = _mm256_unpacklo_pd(tw, tw);
    const __m256d wi = _mm256_xor_pd(_mm256_unpackhi_pd(tw, tw), sign);
    const __m256d swapped = _mm256_permute_pd(hi, 0x5);
    const __m256d t = _mm256_add_pd(_mm256_mul_pd(wr, hi), _mm256_mul_pd(wi, swapped));
    hi = _mm256_sub_pd(lo, t);
    lo = _mm256_add_pd(lo, t);
}

// The first two stages, four elements at a time, shuffled into lanes.
template <bool Plus>
TDFFT_AVX void FirstStagePairAvx(double* a, std::size_t begin, std::size_t end, const double* tw1,
                                 const double* tw2)
{
    const __m256d w1 = _mm256_broadcast_pd(reinterpret_cast<const __m128d*>(tw1));
    const __m256d w2 = _mm256_loadu_pd(tw2);
    for (std::size_t base = begin; base < end; base += 4)
    {
        double* p = a + 2 * base;
        const __m256d v01 = _mm256_loadu_pd(p);
        const __m256d v23 = _mm256_loadu_pd(p + 4);
        __m256d even = _mm256_permute2f128_pd(v01, v23, 0x20); // elements 0, 2
        __m256d odd = _mm256_permute2f128_pd(v01, v23, 0x31);  // elements 1, 3
        ButterflyRegisters<Plus>(even, odd, w1);
        __m256d lo = _mm256_permute2f128_pd(even, odd, 0x20); // elements 0, 1
        __m256d hi = _mm256_permute2f128_pd(even, odd, 0x31); // elements 2, 3
        ButterflyRegisters<Plus>(lo, hi, w2);
        _mm256_storeu_pd(p, lo);
        _mm256_storeu_pd(p + 4, hi);
    }
}

template <bool Plus>
TDFFT_AVX void StageAvx(double* a, std::size_t begin, std::size_t end, const double* tw, std::size_t h)
{
    if (h < 2)
    {
        Stage<Plus>(a, begin, end, tw, h);
        return;
    }
    for (std::size_t base = begin; base < end; base += 2 * h)
    {
        double* lo = a + 2 * base;
        double* hi = lo + 2 * h;
        for (std::size_t m = 0; m < h; m += 2)
            ButterflyPair<Plus>(lo + 2 * m, hi + 2 * m, tw + 2 * m);
    }
}

template <bool Plus>
TDFFT_AVX void StagePairAvx(double* a, std::size_t begin, std::size_t end, const double* tw1,
                            const double* tw2, std::size_t h)
{
    if (h < 2)
    {
        FirstStagePairAvx<Plus>(a, begin, end, tw1, tw2);
        return;
    }
    for (std::size_t base = begin; base < end; base += 4 * h)
    {
        double* p0 = a + 2 * base;
        double* p1 = p0 + 2 * h;
        double* p2 = p1 + 2 * h;
        double* p3 = p2 + 2 * h;
        for (std::size_t m = 0; m < h; m += 2)
        {
            const std::size_t o = 2 * m;
            ButterflyPair<Plus>(p0 + o, p1 + o, tw1 + o);
            ButterflyPair<Plus>(p2 + o, p3 + o, tw1 + o);
            ButterflyPair<Plus>(p0 + o, p2 + o, tw2 + o);
            ButterflyPair<Plus>(p1 + o, p3 + o, tw2 + o + 2 * h);
        }
    }
}

template <bool Plus>
TDFFT_AVX void StageRangeAvx(double* a, std::size_t begin, std::size_t end, const Tables& tables, int first,
                             int last)
{
    const double* tw = tables.twiddle.data();
    int s = first;
    for (; s + 1 <= last; s += 2)
    {
        const std::size_t h = std::size_t{1} << (s - 1);
        StagePairAvx<Plus>(a, begin, end, tw + 2 * (h - 1), tw + 2 * (2 * h - 1), h);
    }
    if (s == last)
    {
        const std::size_t h = std::size_t{1} << (s - 1);
        StageAvx<Plus>(a, begin, end, tw + 2 * (h - 1), h);
    }
}

template <bool Plus> TDFFT_AVX void StagesAvx(double* a, std::size_t length, const Tables& tables, int stages)
{
    constexpr int kBlockStages = 11;
    const int inBlock = stages < kBlockStages ? stages : kBlockStages;
    const std::size_t block = std::size_t{1} << inBlock;
    for (std::size_t begin = 0; begin < length; begin += block)
        StageRangeAvx<Plus>(a, begin, begin + block, tables, 1, inBlock);
    if (inBlock < stages)
        StageRangeAvx<Plus>(a, 0, length, tables, inBlock + 1, stages);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// Copies x into out in bit-reversed order. The index splits into high, middle
// and low parts of q bits, q bits and the rest; a tile of 2^q x 2^q elements
// with one middle part is read and written row by row, so both sides stay in
// cache instead of jumping across the whole array for every element.
void BitReverseCopy(const std::complex<double>* x, std::complex<double>* out, const Tables& tables,
                    int stages)
{
    const std::size_t length = std::size_t{1} << stages;
    constexpr int q = 4;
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
    double* a = reinterpret_cast<double*>(scratch.data());
#if defined(TDFFT_HAS_AVX_PATH)
    if (HasAvx2())
    {
        if (flag == 1)
            StagesAvx<true>(a, length, *tables, stages);
        else
            StagesAvx<false>(a, length, *tables, stages);
    }
    else
#endif
    {
        if (flag == 1)
            Stages<true>(a, length, *tables, stages);
        else
            Stages<false>(a, length, *tables, stages);
    }
    std::copy(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(length), x);
    return 0;
}
} // namespace tdfft
