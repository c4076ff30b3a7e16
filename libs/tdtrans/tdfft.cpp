#include "tdfft.h"
#include "tdfft_kernels.h"
#include "tdfft_mixed.h"

#include <algorithm>
#include <atomic>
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

template <bool Plus>
void Stages(double* scratch, double* out, std::size_t length, const Tables& tables, int stages)
{
    kernels::RunBlocked(scratch, out, length, stages,
                        [&tables](const double* in, double* o, std::size_t begin, std::size_t end, int first,
                                  int last) { StageRange<Plus>(in, o, begin, end, tables, first, last); });
}

// The widest registers the stages may use, in bits; the processor check
// still has the last word.
std::atomic<int> g_widthLimit{512};

#if defined(TDFFT_HAS_AVX_PATH)
// The same stages in 256- and 512-bit registers (tdfft_avx2.cpp,
// tdfft_avx512.cpp), for processors that have them.
bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has && g_widthLimit.load(std::memory_order_relaxed) >= 256;
}

bool HasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f");
    return has && g_widthLimit.load(std::memory_order_relaxed) >= 512;
}
#endif

// All stages of a transform from the bit-reversed scratch array into out.
void RunStages(double* in, double* out, std::size_t length, const Tables& tables, int stages, int flag)
{
#if defined(TDFFT_HAS_AVX_PATH)
    // Two elements, a single stage of half-size 1, do not fill a register;
    // they take the plain path.
    if (stages >= 2 && HasAvx512())
    {
        kernels::StagesAvx512(in, out, length, tables.twr.data(), tables.twi.data(), stages, flag == 1);
        return;
    }
    if (stages >= 2 && HasAvx2())
    {
        kernels::StagesAvx2(in, out, length, tables.twr.data(), tables.twi.data(), stages, flag == 1);
        return;
    }
#endif
    if (flag == 1)
        Stages<true>(in, out, length, tables, stages);
    else
        Stages<false>(in, out, length, tables, stages);
}

int StageCount(std::size_t length)
{
    int stages = 0;
    for (std::size_t v = length > 0 ? length - 1 : 0; v > 0; v >>= 1)
        ++stages;
    return stages;
}

// Copies x into out in bit-reversed order. The index splits into high, middle
// and low parts of q bits, q bits and the rest; a tile of 2^q x 2^q elements
// with one middle part is read and written row by row, so both sides stay in
// cache instead of jumping across the whole array for every element. The rows
// of a tile lie a power of two apart and so share cache sets: eight rows on
// each side still fit the ways of a set, sixteen thrash it.
//
// With a stride, element i is read from x[i·stride]: the copy then also takes
// one interleaved subsequence out of a longer array.
template <bool Strided>
void BitReverseCopy(const std::complex<double>* x, std::complex<double>* out, const Tables& tables,
                    int stages, std::size_t stride = 1)
{
    const auto at = [x, stride](std::size_t i) -> const std::complex<double>&
    { return Strided ? x[i * stride] : x[i]; };
    const std::size_t length = std::size_t{1} << stages;
    constexpr int q = 3;
    if (stages < 2 * q + 1)
    {
        for (std::size_t i = 0; i < length; ++i)
            out[tables.reversed[i]] = at(i);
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
            const std::size_t row = (a << highShift) | (b << q);
            for (std::size_t c = 0; c < tile; ++c)
                out[tables.reversed[c] | (rb << q) | ra] = at(row + c);
        }
    }
}

// The tables of a power-of-two length and this thread's scratch array of at
// least that length; null when memory runs out.
std::complex<double>* TablesAndScratch(std::size_t length, int stages, std::shared_ptr<const Tables>& tables)
{
    thread_local std::vector<std::complex<double>> scratch;
    try
    {
        tables = GetTables(length, stages);
        if (scratch.size() < length)
            scratch.resize(length);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    return scratch.data();
}
} // namespace

int Radix2(std::complex<double>* x, std::size_t length, int flag)
{
    if (length < 2)
        return 0;
    const int stages = StageCount(length);
    std::shared_ptr<const Tables> tables;
    std::complex<double>* const scratch = TablesAndScratch(length, stages, tables);
    if (!scratch)
        return -5;
    BitReverseCopy<false>(x, scratch, *tables, stages);
    RunStages(reinterpret_cast<double*>(scratch), reinterpret_cast<double*>(x), length, *tables, stages,
              flag);
    return 0;
}

int Radix2Strided(const std::complex<double>* x, std::size_t stride, std::complex<double>* out,
                  std::size_t length, int flag)
{
    if (length < 2)
    {
        for (std::size_t i = 0; i < length; ++i)
            out[i] = x[i * stride];
        return 0;
    }
    const int stages = StageCount(length);
    std::shared_ptr<const Tables> tables;
    std::complex<double>* const scratch = TablesAndScratch(length, stages, tables);
    if (!scratch)
        return -5;
    BitReverseCopy<true>(x, scratch, *tables, stages, stride);
    RunStages(reinterpret_cast<double*>(scratch), reinterpret_cast<double*>(out), length, *tables, stages,
              flag);
    return 0;
}

int Radix2Reversed(std::complex<double>* x, std::complex<double>* out, std::size_t length, int flag)
{
    if (length < 2)
    {
        std::copy(x, x + length, out);
        return 0;
    }
    const int stages = StageCount(length);
    std::shared_ptr<const Tables> tables;
    try
    {
        tables = GetTables(length, stages);
    }
    catch (const std::bad_alloc&)
    {
        return -5;
    }
    RunStages(reinterpret_cast<double*>(x), reinterpret_cast<double*>(out), length, *tables, stages, flag);
    return 0;
}

std::shared_ptr<const std::vector<uint32_t>> Reversal(std::size_t length)
{
    try
    {
        std::shared_ptr<const Tables> tables = GetTables(length, StageCount(length));
        return {tables, &tables->reversed};
    }
    catch (const std::bad_alloc&)
    {
        return {};
    }
}

int VectorWidth()
{
#if defined(TDFFT_HAS_AVX_PATH)
    if (HasAvx512())
        return 512;
    if (HasAvx2())
        return 256;
#endif
    return 0;
}

void LimitVectorWidth(int bits)
{
    g_widthLimit.store(bits, std::memory_order_relaxed);
}

int Transform(std::complex<double>* x, std::size_t length, int flag)
{
    if (length < 2)
        return 0;
    if ((length & (length - 1)) == 0)
        return Radix2(x, length, flag);
    return Mixed(x, length, flag);
}
} // namespace tdfft
