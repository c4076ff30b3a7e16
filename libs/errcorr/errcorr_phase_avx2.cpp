// Built with -mavx2 (never with FMA: every lane must round as the scalar
// form does); the group delays call it only once they have seen that the
// processor has it. Everything here is static or in an unnamed namespace, and
// of the shared headers only the tail polynomial is used, instantiated for
// this file's own vector type: the linker can never hand a plain caller a
// copy built for AVX.

#include "errcorr_phase_avx2.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "errcorr_acos.h"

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

// The four-lane form of the pair arc cosine: lane by lane the same
// operations in the same order.
inline Quad AcosQuad(Quad x)
{
    constexpr double kHalfPiHi = 1.5707963267948966;
    constexpr double kHalfPiLo = 6.123233995736766e-17;
    constexpr double kPiHi = 3.141592653589793;
    constexpr double kPiLo = 1.2246467991473532e-16;
    const Quad zero = Splat(0.0);
    const Quad u = Choose(x < zero, -x, x);
    const Quad zs = x * x;
    const Quad tail = x * zs * AsinTail(zs);
    const Quad ts = kHalfPiHi - x;
    const Quad es = (kHalfPiHi - ts) - x;
    const Quad small = ts + ((es + kHalfPiLo) - tail);
    const Quad oneMinus = 1.0 - u;
    const Quad z = oneMinus * 0.5;
    const Quad w = 1.0 / (oneMinus + 1e-300);
    const Quad s = Sqrt(z);
    const Quad g = s * 134217729.0;
    const Quad sh = g - (g - s);
    const Quad sl = s - sh;
    const Quad r = ((z - sh * sh) - 2.0 * sh * sl) - sl * sl;
    const Quad low = r * s * w + s * z * AsinTail(z);
    const Quad positive = 2.0 * s + 2.0 * low;
    const Quad s2 = 2.0 * s;
    const Quad t = kPiHi - s2;
    const Quad e = (kPiHi - t) - s2;
    const Quad negative = t + ((e + kPiLo) - 2.0 * low);
    return Choose(u <= Splat(0.5), small, Choose(x > zero, positive, negative));
}

} // namespace

std::size_t PhaseDegreesAvx2(const std::complex<double>* z, std::size_t count, double* phase)
{
    const Quad zero = Splat(0.0);
    const Quad one = Splat(1.0);
    std::size_t j = 0;
    for (; j + 4 <= count; j += 4)
    {
        // Two points per register as they lie in memory, then real and
        // imaginary parts apart, in point order.
        const __m256d lo = _mm256_loadu_pd(reinterpret_cast<const double*>(z + j));
        const __m256d hi = _mm256_loadu_pd(reinterpret_cast<const double*>(z + j + 2));
        const Quad re = Quad(_mm256_permute4x64_pd(_mm256_unpacklo_pd(lo, hi), 0xD8));
        const Quad im = Quad(_mm256_permute4x64_pd(_mm256_unpackhi_pd(lo, hi), 0xD8));
        const Quad n = re * re + im * im;
        Quad m = Sqrt(n);
        m = Choose(m == zero, Splat(1e-10), m);
        const Quad c = re / m;
        // Out of range (a point that is not finite): the caller takes the
        // rest one by one.
        if (_mm256_movemask_pd(__m256d((c >= -one) & (c <= one))) != 0xF) [[unlikely]]
            break;
        const Quad sign = Choose(im < zero, -one, one);
        const Quad p = AcosQuad(c) * sign * 180.0 / kPiF;
        _mm256_storeu_pd(phase + j, __m256d(p));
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
