#include "tdbessel.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace tdbessel
{
double I0(double x)
{
    const double half = x / 2;
    double term = 1;
    double sum = 1;
    for (int k = 1; k <= 100; ++k)
    {
        term *= half / k;
        const double next = sum + term * term;
        // Once the terms shrink below the last place of the sum none of the
        // remaining ones can change it.
        if (next == sum && k > half)
            break;
        sum = next;
    }
    return sum;
}

#if defined(__x86_64__)
namespace
{
// The series of I0 on several arguments side by side, every lane with the
// scalar operations of its own argument. A lane that has converged keeps
// adding terms until the whole group has: past k > x/2 the terms only shrink,
// and a term too small to change the sum leaves every smaller one without
// effect too, so each lane ends with the very sum the series above stops at.
__attribute__((target("avx512f"))) void I0Group512(const double* x, double* out)
{
    const __m512d half = _mm512_div_pd(_mm512_loadu_pd(x), _mm512_set1_pd(2));
    __m512d term = _mm512_set1_pd(1);
    __m512d sum = term;
    for (int k = 1; k <= 100; ++k)
    {
        const __m512d dk = _mm512_set1_pd(k);
        term = _mm512_mul_pd(term, _mm512_div_pd(half, dk));
        const __m512d next = _mm512_add_pd(sum, _mm512_mul_pd(term, term));
        const __mmask8 done =
            _mm512_cmp_pd_mask(next, sum, _CMP_EQ_OQ) & _mm512_cmp_pd_mask(dk, half, _CMP_GT_OQ);
        sum = next;
        if (done == 0xFF)
            break;
    }
    _mm512_storeu_pd(out, sum);
}

__attribute__((target("avx2"))) void I0Group256(const double* x, double* out)
{
    const __m256d two = _mm256_set1_pd(2);
    const __m256d half0 = _mm256_div_pd(_mm256_loadu_pd(x), two);
    const __m256d half1 = _mm256_div_pd(_mm256_loadu_pd(x + 4), two);
    __m256d term0 = _mm256_set1_pd(1);
    __m256d term1 = term0;
    __m256d sum0 = term0;
    __m256d sum1 = term0;
    for (int k = 1; k <= 100; ++k)
    {
        const __m256d dk = _mm256_set1_pd(k);
        term0 = _mm256_mul_pd(term0, _mm256_div_pd(half0, dk));
        term1 = _mm256_mul_pd(term1, _mm256_div_pd(half1, dk));
        const __m256d next0 = _mm256_add_pd(sum0, _mm256_mul_pd(term0, term0));
        const __m256d next1 = _mm256_add_pd(sum1, _mm256_mul_pd(term1, term1));
        const __m256d done0 =
            _mm256_and_pd(_mm256_cmp_pd(next0, sum0, _CMP_EQ_OQ), _mm256_cmp_pd(dk, half0, _CMP_GT_OQ));
        const __m256d done1 =
            _mm256_and_pd(_mm256_cmp_pd(next1, sum1, _CMP_EQ_OQ), _mm256_cmp_pd(dk, half1, _CMP_GT_OQ));
        sum0 = next0;
        sum1 = next1;
        if (_mm256_movemask_pd(_mm256_and_pd(done0, done1)) == 0xF)
            break;
    }
    _mm256_storeu_pd(out, sum0);
    _mm256_storeu_pd(out + 4, sum1);
}

void I0GroupScalar(const double* x, double* out)
{
    for (int l = 0; l < 8; ++l)
        out[l] = I0(x[l]);
}

using GroupFunction = void (*)(const double*, double*);

GroupFunction PickGroup()
{
    if (__builtin_cpu_supports("avx512f"))
        return &I0Group512;
    if (__builtin_cpu_supports("avx2"))
        return &I0Group256;
    return &I0GroupScalar;
}
} // namespace

void I0Many(const double* x, double* out, std::size_t count)
{
    constexpr std::size_t kLanes = 8;
    static const GroupFunction group = PickGroup();
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        group(x + i, out + i);
    for (; i < count; ++i)
        out[i] = I0(x[i]);
}
#else
void I0Many(const double* x, double* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = I0(x[i]);
}
#endif
} // namespace tdbessel
