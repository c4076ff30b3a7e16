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

// Points z[0 .. 8): real and imaginary parts apart, in point order (four
// points per register as they lie in memory, then the parts apart).
inline void LoadParts(const std::complex<double>* z, Oct& re, Oct& im)
{
    const __m512i reIndex = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    const __m512i imIndex = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    const __m512d lo = _mm512_loadu_pd(reinterpret_cast<const double*>(z));
    const __m512d hi = _mm512_loadu_pd(reinterpret_cast<const double*>(z + 4));
    re = Oct(_mm512_permutex2var_pd(lo, reIndex, hi));
    im = Oct(_mm512_permutex2var_pd(lo, imIndex, hi));
}

// The lanes the arc tangent does not take (near the real axis, or with a
// magnitude it does not take) as the readout takes them; false for a point
// that is not finite (the caller takes the rest one by one).
inline bool TakeReadoutLanes(Oct re, Oct im, unsigned far, Oct& p)
{
    const Oct zero = Broadcast(Oct{}, 0.0);
    const Oct one = zero + 1.0;
    const Oct m = Sqrt(re * re + im * im);
    const Oct c = re / (m == zero ? zero + 1e-10 : m);
    const unsigned inRange = Lanes((c >= -one) & (c <= one));
    if ((far | inRange) != 0xFF)
        return false;
    const Oct sign = im < zero ? -one : one;
    const Oct readout = AcosLanes(c, [](Oct v) { return Sqrt(v); }) * sign * 180.0 / kPiF;
    p = Oct(_mm512_mask_blend_pd(__mmask8(far), __m512d(readout), __m512d(p)));
    return true;
}

// PhaseFormatFromParts of eight points with its choices made in mask
// registers: the same roundings in the same order, so that every lane is the
// scalar form's value to the bit, with a fifth fewer instructions than the
// template's all-ones lanes take. far gets the lanes PhaseFormatTakesParts
// takes.
inline Oct PhaseFormatLanes(Oct re, Oct im, unsigned& far)
{
    const __m512d zero = _mm512_setzero_pd();
    const __m512d sign = _mm512_set1_pd(-0.0);
    const __m512d a = _mm512_abs_pd(__m512d(im));
    const __m512d b = _mm512_abs_pd(__m512d(re));
    // min: a < b ? a : b; max: b > a ? b : a, as Min and Max choose (the
    // masked forms, as in Sqrt).
    const __m512d low = _mm512_mask_min_pd(a, 0xFF, a, b);
    const __m512d high = _mm512_mask_max_pd(a, 0xFF, b, a);
    __mmask8 takes = _mm512_cmp_pd_mask(high, _mm512_set1_pd(kAtanLeast), _CMP_GE_OQ);
    takes = _mm512_mask_cmp_pd_mask(takes, high, _mm512_set1_pd(kAtanMost), _CMP_LE_OQ);
    takes = _mm512_mask_cmp_pd_mask(takes, a, _mm512_mul_pd(b, _mm512_set1_pd(kAxisRatio)), _CMP_GE_OQ);
    far = takes;
    const __mmask8 swapped = _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ);
    const __mmask8 beyond =
        _mm512_cmp_pd_mask(low, _mm512_mul_pd(high, _mm512_set1_pd(kTanEighthPi)), _CMP_GT_OQ);
    const __m512d num = _mm512_mask_sub_pd(low, beyond, low, high);
    const __m512d den = _mm512_mask_add_pd(high, beyond, low, high);
    const __m512d w = __m512d(AtanDegreesSmall(Oct(_mm512_div_pd(num, den))));
    // inner = beyond ? 45 : (swapped ? 90 : 0); base = left ? 180 - inner : inner.
    const __mmask8 left = _mm512_cmp_pd_mask(__m512d(re), zero, _CMP_LT_OQ);
    __m512d base = _mm512_maskz_mov_pd(swapped, _mm512_set1_pd(kQuarterTurn));
    base = _mm512_mask_mov_pd(base, beyond, _mm512_set1_pd(kEighthTurn));
    base = _mm512_mask_sub_pd(base, left, _mm512_set1_pd(kHalfTurn), base);
    const __m512d turned = _mm512_mask_xor_pd(w, _kxor_mask8(swapped, left), w, sign);
    const __m512d angle = _mm512_add_pd(base, turned);
    const __mmask8 below = _mm512_cmp_pd_mask(__m512d(im), zero, _CMP_LT_OQ);
    return Oct(_mm512_mask_xor_pd(angle, below, angle, sign));
}

// A phase offset added to the phases of a group, each sum wrapped once into
// -180..180 as the trace's offset wraps it.
struct PhaseTurn
{
    bool on = false;
    __m512d add = _mm512_setzero_pd();
};

// Eight phases into out at point j: doubles (the offset added where it is
// on), or complex values with a zero imaginary part.
template <bool kComplexOut> inline void Store(double* out, std::size_t j, Oct p, const PhaseTurn& turn)
{
    if constexpr (kComplexOut)
    {
        // Lane 8 is the zero vector's first.
        const __m512i firstHalf = _mm512_setr_epi64(0, 8, 1, 8, 2, 8, 3, 8);
        const __m512i secondHalf = _mm512_setr_epi64(4, 8, 5, 8, 6, 8, 7, 8);
        const __m512d none = _mm512_setzero_pd();
        _mm512_storeu_pd(out + 2 * j, _mm512_permutex2var_pd(__m512d(p), firstHalf, none));
        _mm512_storeu_pd(out + 2 * j + 8, _mm512_permutex2var_pd(__m512d(p), secondHalf, none));
    }
    else if (turn.on)
    {
        const __m512d whole = _mm512_set1_pd(kWholeTurnDegrees);
        const __m512d x = _mm512_add_pd(__m512d(p), turn.add);
        const __mmask8 above = _mm512_cmp_pd_mask(x, _mm512_set1_pd(kHalfTurnDegrees), _CMP_GT_OQ);
        const __mmask8 below = _mm512_cmp_pd_mask(x, _mm512_set1_pd(-kHalfTurnDegrees), _CMP_LT_OQ);
        const __m512d wrapped = _mm512_mask_add_pd(_mm512_mask_sub_pd(x, above, x, whole), below, x, whole);
        _mm512_storeu_pd(out + j, wrapped);
    }
    else
        _mm512_storeu_pd(out + j, __m512d(p));
}

// The Phase format's phases eight at a time (PhaseFormatDegrees of each),
// stored as doubles or as complex values with a zero imaginary part; two
// groups a round, so that one group's division and polynomial overlap the
// other's.
template <bool kComplexOut>
std::size_t PhaseFormatAvx512(const std::complex<double>* z, std::size_t count, double* out,
                              const PhaseTurn& turn = {})
{
    std::size_t j = 0;
    for (; j + 16 <= count; j += 16)
    {
        Oct re0, im0, re1, im1;
        LoadParts(z + j, re0, im0);
        LoadParts(z + j + 8, re1, im1);
        unsigned far0, far1;
        Oct p0 = PhaseFormatLanes(re0, im0, far0);
        Oct p1 = PhaseFormatLanes(re1, im1, far1);
        if ((far0 & far1) != 0xFF) [[unlikely]]
        {
            // The group with a point that is not finite is taken again
            // below, and stops there.
            if (far0 != 0xFF && !TakeReadoutLanes(re0, im0, far0, p0))
                break;
            Store<kComplexOut>(out, j, p0, turn);
            if (far1 != 0xFF && !TakeReadoutLanes(re1, im1, far1, p1))
            {
                j += 8;
                break;
            }
            Store<kComplexOut>(out, j + 8, p1, turn);
            continue;
        }
        Store<kComplexOut>(out, j, p0, turn);
        Store<kComplexOut>(out, j + 8, p1, turn);
    }
    for (; j + 8 <= count; j += 8)
    {
        Oct re, im;
        LoadParts(z + j, re, im);
        unsigned far;
        Oct p = PhaseFormatLanes(re, im, far);
        if (far != 0xFF && !TakeReadoutLanes(re, im, far, p)) [[unlikely]]
            break;
        Store<kComplexOut>(out, j, p, turn);
    }
    return j;
}

} // namespace

std::size_t PhaseFormatDegreesAvx512(const std::complex<double>* z, std::size_t count, double* phase)
{
    return PhaseFormatAvx512<false>(z, count, phase);
}

std::size_t PhaseFormatDegreesAvx512(const std::complex<double>* z, std::size_t count, double* phase,
                                     double offset)
{
    PhaseTurn turn;
    turn.on = true;
    turn.add = _mm512_set1_pd(offset);
    return PhaseFormatAvx512<false>(z, count, phase, turn);
}

std::size_t PhaseFormatDegreesAvx512(const std::complex<double>* z, std::size_t count, std::complex<double>* out)
{
    return PhaseFormatAvx512<true>(z, count, reinterpret_cast<double*>(out));
}

} // namespace errcorr
#endif
