// Built with -mavx2 (never with FMA: every lane must round as the scalar
// form does); the phases and group delays call it only once they have seen
// that the processor has it. Everything here is static or in an unnamed
// namespace, and of the shared headers only the templates are used,
// instantiated for this file's own vector type, and the internal-linkage arc
// tangent: the linker can never hand a plain caller a copy built for AVX.

#include "errcorr_phase_avx2.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "errcorr_acos.h"
#include "errcorr_atan.h"
#include "errcorr_polar.h"

namespace errcorr
{
namespace
{

typedef double Quad __attribute__((vector_size(32)));

// Single-precision pi widened to double, as in the rest of the library.
constexpr double kPiF = 3.1415927410125732;
constexpr double kTwoPiF = 6.2831854820251465;

inline Quad Splat(double v)
{
    return Quad{v, v, v, v};
}

inline Quad Sqrt(Quad x)
{
    return Quad(_mm256_sqrt_pd(__m256d(x)));
}

// c ? a : b lane by lane; c is a comparison result (all ones or zero).
template <typename Mask> inline Quad Choose(Mask c, Quad a, Quad b)
{
    return Quad(_mm256_blendv_pd(__m256d(b), __m256d(a), __m256d(c)));
}

// The four-lane form of the pair arc cosine.
inline Quad AcosQuad(Quad x)
{
    return AcosLanes(x, [](Quad v) { return Sqrt(v); });
}

// The real and imaginary parts of z[0 .. 4), in point order: two points per
// register as they lie in memory, then the parts apart.
inline void LoadParts(const std::complex<double>* z, Quad& re, Quad& im)
{
    const __m256d lo = _mm256_loadu_pd(reinterpret_cast<const double*>(z));
    const __m256d hi = _mm256_loadu_pd(reinterpret_cast<const double*>(z + 2));
    re = Quad(_mm256_permute4x64_pd(_mm256_unpacklo_pd(lo, hi), 0xD8));
    im = Quad(_mm256_permute4x64_pd(_mm256_unpackhi_pd(lo, hi), 0xD8));
}

// re / |z| as the readout takes it from the parts and the squared magnitude
// n: a zero magnitude counts as 1e-10. In [-1, 1] for a finite point.
inline Quad ReadoutCosine(Quad re, Quad n)
{
    const Quad m = Sqrt(n);
    return re / Choose(m == Splat(0.0), Splat(1e-10), m);
}

// The readout's phase in degrees from that cosine, signed by the imaginary
// part (-0 counts as positive).
inline Quad ReadoutDegrees(Quad c, Quad im)
{
    const Quad sign = Choose(im < Splat(0.0), Splat(-1.0), Splat(1.0));
    return AcosQuad(c) * sign * 180.0 / kPiF;
}

} // namespace

std::size_t PhaseDegreesAvx2(const std::complex<double>* z, std::size_t count, double* phase)
{
    const Quad one = Splat(1.0);
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4)
    {
        Quad re, im;
        LoadParts(z + j, re, im);
        const Quad c = ReadoutCosine(re, re * re + im * im);
        // Out of range (a point that is not finite): the caller takes the
        // rest one by one.
        if (_mm256_movemask_pd(__m256d((c >= -one) & (c <= one))) != 0xF) [[unlikely]]
            break;
        _mm256_storeu_pd(phase + j, __m256d(ReadoutDegrees(c, im)));
    }
    return j;
}

namespace
{
// The Phase format's phases four at a time (PhaseFormatDegrees of each),
// stored as doubles or as complex values with a zero imaginary part.
template <bool kComplexOut> std::size_t PhaseFormatAvx2(const std::complex<double>* z, std::size_t count, double* out)
{
    const Quad one = Splat(1.0);
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4)
    {
        Quad re, im;
        LoadParts(z + j, re, im);
        const auto far = PhaseFormatTakesParts(re, im);
        Quad p = PhaseFormatFromParts(re, im);
        if (_mm256_movemask_pd(__m256d(far)) != 0xF) [[unlikely]]
        {
            // Lanes near the real axis (or with a magnitude the arc tangent
            // does not take) as the readout takes them.
            const Quad c = ReadoutCosine(re, re * re + im * im);
            // A point that is not finite: the caller takes the rest one by one.
            if (_mm256_movemask_pd(__m256d(far | ((c >= -one) & (c <= one)))) != 0xF)
                break;
            p = Choose(far, p, ReadoutDegrees(c, im));
        }
        if constexpr (kComplexOut)
        {
            // (p0, 0, p1, 0) and (p2, 0, p3, 0).
            const __m256d spread = _mm256_permute4x64_pd(__m256d(p), 0xD8); // p0 p2 p1 p3
            const __m256d none = _mm256_setzero_pd();
            _mm256_storeu_pd(out + 2 * j, _mm256_unpacklo_pd(spread, none));
            _mm256_storeu_pd(out + 2 * j + 4, _mm256_unpackhi_pd(spread, none));
        }
        else
            _mm256_storeu_pd(out + j, __m256d(p));
    }
    return j;
}
} // namespace

std::size_t PhaseFormatDegreesAvx2(const std::complex<double>* z, std::size_t count, double* phase)
{
    return PhaseFormatAvx2<false>(z, count, phase);
}

std::size_t PhaseFormatDegreesAvx2(const std::complex<double>* z, std::size_t count, std::complex<double>* out)
{
    return PhaseFormatAvx2<true>(z, count, reinterpret_cast<double*>(out));
}

namespace
{
// The parts of four float points, widened, in point order.
inline void LoadFloatParts(const std::complex<float>* z, Quad& re, Quad& im)
{
    const __m256 v = _mm256_loadu_ps(reinterpret_cast<const float*>(z));
    const __m256 apart = _mm256_permutevar8x32_ps(v, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    re = Quad(_mm256_cvtps_pd(_mm256_castps256_ps128(apart)));
    im = Quad(_mm256_cvtps_pd(_mm256_extractf128_ps(apart, 1)));
}
} // namespace

std::size_t StoredPolarPartsAvx2(const std::complex<float>* z, std::size_t count, double* magnitude,
                                 double* degrees)
{
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4)
    {
        Quad re, im, m, d;
        LoadFloatParts(z + j, re, im);
        StoredPolar(re, im, m, d, [](Quad v) { return Sqrt(v); });
        _mm256_storeu_pd(magnitude + j, __m256d(m));
        _mm256_storeu_pd(degrees + j, __m256d(d));
    }
    return j;
}

std::size_t ComplexFromStoredPolarAvx2(const std::complex<float>* stored, std::size_t count,
                                       std::complex<double>* out)
{
    const auto trunc = [](Quad v) { return Quad(_mm256_round_pd(__m256d(v), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)); };
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4)
    {
        Quad magnitude, degrees, re, im;
        LoadFloatParts(stored + j, magnitude, degrees);
        if (!ComplexOfStored(magnitude, degrees, re, im, trunc)) [[unlikely]]
            break;
        // (re0, im0, re1, im1) and (re2, im2, re3, im3).
        const __m256d low = _mm256_unpacklo_pd(__m256d(re), __m256d(im));  // re0 im0 re2 im2
        const __m256d high = _mm256_unpackhi_pd(__m256d(re), __m256d(im)); // re1 im1 re3 im3
        double* o = reinterpret_cast<double*>(out + j);
        _mm256_storeu_pd(o, _mm256_permute2f128_pd(low, high, 0x20));
        _mm256_storeu_pd(o + 4, _mm256_permute2f128_pd(low, high, 0x31));
    }
    return j;
}

void DelaysFromPhasesAvx2(const double* phase, std::size_t count, double df, double* out)
{
    const Quad zero = Splat(0.0);
    const Quad pi = Splat(kPiF);
    const Quad twoPi = Splat(kTwoPiF);
    const Quad denominator = Splat(df * 2.0 * kPiF);
    std::size_t k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const Quad phi1 = Quad(_mm256_loadu_pd(phase + k));
        Quad phi2 = Quad(_mm256_loadu_pd(phase + k + 1));
        phi2 = Choose((phi1 > zero) & (phi2 < zero), phi2 + 360.0, phi2);
        Quad delta = (phi2 - phi1) * kPiF / 180.0;
        delta = Choose(delta > pi, delta - twoPi, Choose(delta < -pi, delta + twoPi, delta));
        _mm256_storeu_pd(out + k, __m256d(delta * (-1e9) / denominator));
    }
    for (; k < count; ++k)
    {
        // The scalar tail with the same operations.
        const double phi1 = phase[k];
        double phi2 = phase[k + 1];
        if (phi1 > 0.0 && phi2 < 0.0)
            phi2 = phi2 + 360.0;
        double delta = (phi2 - phi1) * kPiF / 180.0;
        if (delta > kPiF)
            delta = delta - kTwoPiF;
        else if (delta < -kPiF)
            delta = delta + kTwoPiF;
        out[k] = delta * (-1e9) / (df * 2.0 * kPiF);
    }
}

} // namespace errcorr
#endif
