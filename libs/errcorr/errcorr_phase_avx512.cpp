// Built with -mavx512f -mavx512dq (never with FMA: every lane must round as
// the scalar form does); the phases call it only once they have seen that
// the processor has both. Of the shared headers only the templates are used,
// instantiated for this file's own vector type, and the internal-linkage arc
// tangent: the linker can never hand a plain caller a copy built for AVX-512.

#include "errcorr_phase_avx512.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "errcorr_acos.h"
#include "errcorr_atan.h"

namespace errcorr
{
namespace
{

typedef double Oct __attribute__((vector_size(64)));

// Single-precision pi widened to double, as in the rest of the library.
constexpr double kPiF = 3.1415927410125732;

// (The masked form with every lane set: the plain one starts from an
// undefined register, which the compiler reports as uninitialised.)
inline Oct Sqrt(Oct x)
{
    return Oct(_mm512_mask_sqrt_pd(__m512d(x), 0xFF, __m512d(x)));
}

// One bit per lane of a comparison result (all ones or zero).
template <typename Mask> inline unsigned Lanes(Mask c)
{
    return unsigned(_mm512_movepi64_mask(__m512i(c)));
}

// The Phase format's phases eight at a time (PhaseFormatDegrees of each),
// stored as doubles or as complex values with a zero imaginary part.
template <bool kComplexOut> std::size_t PhaseFormatAvx512(const std::complex<double>* z, std::size_t count, double* out)
{
    const __m512i reIndex = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    const __m512i imIndex = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    // Lane 8 is the zero vector's first.
    const __m512i firstHalf = _mm512_setr_epi64(0, 8, 1, 8, 2, 8, 3, 8);
    const __m512i secondHalf = _mm512_setr_epi64(4, 8, 5, 8, 6, 8, 7, 8);
    const Oct zero = Broadcast(Oct{}, 0.0);
    const Oct one = zero + 1.0;
    std::size_t j = 0;
    for (; j + 8 <= count; j += 8)
    {
        // Four points per register as they lie in memory, then real and
        // imaginary parts apart, in point order.
        const __m512d lo = _mm512_loadu_pd(reinterpret_cast<const double*>(z + j));
        const __m512d hi = _mm512_loadu_pd(reinterpret_cast<const double*>(z + j + 4));
        const Oct re = Oct(_mm512_permutex2var_pd(lo, reIndex, hi));
        const Oct im = Oct(_mm512_permutex2var_pd(lo, imIndex, hi));
        const Oct n = re * re + im * im;
        const auto far = (n >= zero + kAtanLeast) & (n <= zero + kAtanMost) & (Abs(im) >= Abs(re) * kAxisRatio);
        Oct p = Negated(im < zero, AngleOfParts(re, im)) * kDegreesPerRadian;
        if (Lanes(far) != 0xFF) [[unlikely]]
        {
            // Lanes near the real axis (or with a magnitude the arc tangent
            // does not take) as the readout takes them.
            const Oct m = Sqrt(n);
            const Oct c = re / (m == zero ? zero + 1e-10 : m);
            // A point that is not finite: the caller takes the rest one by one.
            if (Lanes(far | ((c >= -one) & (c <= one))) != 0xFF)
                break;
            const Oct sign = im < zero ? -one : one;
            const Oct readout = AcosLanes(c, [](Oct v) { return Sqrt(v); }) * sign * 180.0 / kPiF;
            p = far ? p : readout;
        }
        if constexpr (kComplexOut)
        {
            const __m512d none = _mm512_setzero_pd();
            _mm512_storeu_pd(out + 2 * j, _mm512_permutex2var_pd(__m512d(p), firstHalf, none));
            _mm512_storeu_pd(out + 2 * j + 8, _mm512_permutex2var_pd(__m512d(p), secondHalf, none));
        }
        else
            _mm512_storeu_pd(out + j, __m512d(p));
    }
    return j;
}

} // namespace

std::size_t PhaseFormatDegreesAvx512(const std::complex<double>* z, std::size_t count, double* phase)
{
    return PhaseFormatAvx512<false>(z, count, phase);
}

std::size_t PhaseFormatDegreesAvx512(const std::complex<double>* z, std::size_t count, std::complex<double>* out)
{
    return PhaseFormatAvx512<true>(z, count, reinterpret_cast<double*>(out));
}

} // namespace errcorr
#endif
