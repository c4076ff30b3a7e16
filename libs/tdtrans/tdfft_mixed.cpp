#include "tdfft_mixed.h"
#include "tdfft.h"
#include "tdfft_kernels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tdfft
{
namespace
{
using cd = std::complex<double>;

// Odd primes up to this get a pass of their own; a larger one would cost its
// square per point, so its length goes through the chirp convolution.
constexpr std::size_t kLargestRadix = 13;
// Plans of lengths that are not powers of two, most recent last. A chirp plan
// of a long length holds several times its length in memory, so only a few
// are kept.
constexpr std::size_t kPlansKept = 8;

inline cd Mul(cd a, cd b)
{
    return Product(a, b);
}

// e^(+j2πk/n), with the angle reduced exactly before the sine and cosine.
cd Root(std::uint64_t k, std::uint64_t n)
{
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(k % n) / static_cast<double>(n);
    return {std::cos(angle), std::sin(angle)};
}

struct Plan
{
    std::size_t length = 0;
    // Mixed passes: the odd factors in the order the passes take them, and
    // e^(+j2πk/length) for every k < length.
    std::vector<std::size_t> factors;
    std::vector<cd> roots;
    // With a single odd factor p: roots[r·k] at (r - 1)·m + k for r = 1..p-1
    // and k < m = length/p, the twiddles of the pass of radix p side by side.
    std::vector<cd> spread;
    // Chirp convolution: e^(+jπk²/length) for k < length, and the transform
    // (flag 0) of the conjugate chirp, spread over the convolution length and
    // divided by it, for each sign of the exponent ([0] for flag 0).
    std::size_t chirpLength = 0;
    std::vector<cd> chirp;
    std::vector<cd> filter[2];
};

std::vector<std::size_t> OddFactors(std::size_t length)
{
    std::vector<std::size_t> factors;
    while (length % 2 == 0)
        length /= 2;
    for (std::size_t p = 3; p * p <= length; p += 2)
        while (length % p == 0)
        {
            factors.push_back(p);
            length /= p;
        }
    if (length > 1)
        factors.push_back(length);
    return factors;
}

bool NeedsChirp(const std::vector<std::size_t>& factors)
{
    for (std::size_t p : factors)
        if (p > kLargestRadix)
            return true;
    return false;
}

std::size_t PowerOfTwoAtLeast(std::size_t n)
{
    std::size_t m = 1;
    while (m < n)
        m *= 2;
    return m;
}

std::shared_ptr<const Plan> BuildPlan(std::size_t length)
{
    auto plan = std::make_shared<Plan>();
    plan->length = length;
    const std::vector<std::size_t> factors = OddFactors(length);
    if (!NeedsChirp(factors))
    {
        plan->factors = factors;
        plan->roots.resize(length);
        for (std::size_t k = 0; k < length; ++k)
            plan->roots[k] = Root(k, length);
        if (factors.size() == 1)
        {
            const std::size_t p = factors[0];
            const std::size_t m = length / p;
            plan->spread.resize((p - 1) * m);
            for (std::size_t r = 1; r < p; ++r)
                for (std::size_t k = 0; k < m; ++k)
                    plan->spread[(r - 1) * m + k] = plan->roots[r * k];
        }
        return plan;
    }
    const std::size_t m = PowerOfTwoAtLeast(2 * length - 1);
    plan->chirpLength = m;
    plan->chirp.resize(length);
    // k² mod 2·length keeps the angle exact for long lengths.
    const std::uint64_t twice = 2 * static_cast<std::uint64_t>(length);
    for (std::size_t k = 0; k < length; ++k)
    {
        const std::uint64_t kk = (static_cast<std::uint64_t>(k) * k) % twice;
        plan->chirp[k] = Root(kk, twice);
    }
    // Dividing by a power of two is exact, so the scale of the inverse
    // transform rides on the filter.
    const double scale = 1.0 / static_cast<double>(m);
    for (int sign = 0; sign < 2; ++sign)
    {
        std::vector<cd>& h = plan->filter[sign];
        h.assign(m, cd(0, 0));
        for (std::size_t k = 0; k < length; ++k)
        {
            // The filter is the chirp of the opposite sign.
            const cd c = sign == 1 ? std::conj(plan->chirp[k]) : plan->chirp[k];
            h[k] = c;
            if (k > 0)
                h[m - k] = c;
        }
        if (Radix2(h.data(), m, 0) != 0)
            throw std::bad_alloc();
        for (cd& v : h)
            v *= scale;
    }
    return plan;
}

std::shared_ptr<const Plan> GetPlan(std::size_t length)
{
    static std::mutex lock;
    static std::deque<std::shared_ptr<const Plan>> plans;
    {
        std::lock_guard guard(lock);
        for (const auto& p : plans)
            if (p->length == length)
                return p;
    }
    // Built outside the lock: a chirp plan runs transforms of its own.
    auto plan = BuildPlan(length);
    std::lock_guard guard(lock);
    if (plans.size() >= kPlansKept)
        plans.pop_front();
    plans.push_back(plan);
    return plan;
}

// One complex value in a register where the processor has them, with the
// few operations the passes use.
#if defined(__SSE2__)
struct V
{
    __m128d v;
};
inline V Load(const cd* p)
{
    return {_mm_loadu_pd(reinterpret_cast<const double*>(p))};
}
inline void Store(cd* p, V a)
{
    _mm_storeu_pd(reinterpret_cast<double*>(p), a.v);
}
inline V operator+(V a, V b)
{
    return {_mm_add_pd(a.v, b.v)};
}
inline V operator-(V a, V b)
{
    return {_mm_sub_pd(a.v, b.v)};
}
inline V operator*(double s, V a)
{
    return {_mm_mul_pd(_mm_set1_pd(s), a.v)};
}
inline V TimesJ(V a)
{
    const __m128d swapped = _mm_shuffle_pd(a.v, a.v, 1);
    return {_mm_xor_pd(swapped, _mm_set_pd(0.0, -0.0))};
}
inline V Conj(V a)
{
    return {_mm_xor_pd(a.v, _mm_set_pd(-0.0, 0.0))};
}
inline V Mul(V a, V b)
{
    const __m128d p = _mm_mul_pd(_mm_unpacklo_pd(a.v, a.v), b.v);
    const __m128d q = _mm_mul_pd(_mm_unpackhi_pd(a.v, a.v), _mm_shuffle_pd(b.v, b.v, 1));
    return {_mm_add_pd(p, _mm_xor_pd(q, _mm_set_pd(0.0, -0.0)))};
}
#else
struct V
{
    cd v;
};
inline V Load(const cd* p)
{
    return {*p};
}
inline void Store(cd* p, V a)
{
    *p = a.v;
}
inline V operator+(V a, V b)
{
    return {a.v + b.v};
}
inline V operator-(V a, V b)
{
    return {a.v - b.v};
}
inline V operator*(double s, V a)
{
    return {s * a.v};
}
inline V TimesJ(V a)
{
    return {TimesJ(a.v)};
}
inline V Conj(V a)
{
    return {std::conj(a.v)};
}
inline V Mul(V a, V b)
{
    return {Mul(a.v, b.v)};
}
#endif

// One pass of radix p over p transforms of length m lying one after the
// other in y: out[k + m·t] = Σ_r e^(±j2π r(k + m·t)/(p·m)) y[r·m + k].
// w(e) gives e^(±j2πe/(p·m)) for e < p·m; put(e, v) stores out[e] = v.
template <class Twiddle, class Put> void Radix3(const cd* y, Put put, std::size_t m, bool plus, Twiddle w)
{
    const double s = (plus ? 1.0 : -1.0) * std::sqrt(3.0) / 2;
    for (std::size_t k = 0; k < m; ++k)
    {
        const V a0 = Load(y + k);
        const V a1 = Mul(Load(y + m + k), w(k));
        const V a2 = Mul(Load(y + 2 * m + k), w(2 * k));
        const V t1 = a1 + a2;
        const V t2 = a0 - 0.5 * t1;
        const V t3 = TimesJ(s * (a1 - a2));
        put(k, a0 + t1);
        put(m + k, t2 + t3);
        put(2 * m + k, t2 - t3);
    }
}

template <class Twiddle, class Put> void Radix5(const cd* y, Put put, std::size_t m, bool plus, Twiddle w)
{
    const double sign = plus ? 1.0 : -1.0;
    const double c1 = std::cos(2 * std::numbers::pi / 5);
    const double c2 = std::cos(4 * std::numbers::pi / 5);
    const double s1 = sign * std::sin(2 * std::numbers::pi / 5);
    const double s2 = sign * std::sin(4 * std::numbers::pi / 5);
    for (std::size_t k = 0; k < m; ++k)
    {
        const V a0 = Load(y + k);
        const V a1 = Mul(Load(y + m + k), w(k));
        const V a2 = Mul(Load(y + 2 * m + k), w(2 * k));
        const V a3 = Mul(Load(y + 3 * m + k), w(3 * k));
        const V a4 = Mul(Load(y + 4 * m + k), w(4 * k));
        const V b1 = a1 + a4;
        const V b2 = a2 + a3;
        const V d1 = a1 - a4;
        const V d2 = a2 - a3;
        const V e1 = a0 + c1 * b1 + c2 * b2;
        const V e2 = a0 + c2 * b1 + c1 * b2;
        const V f1 = TimesJ(s1 * d1 + s2 * d2);
        const V f2 = TimesJ(s2 * d1 - s1 * d2);
        put(k, a0 + b1 + b2);
        put(m + k, e1 + f1);
        put(4 * m + k, e1 - f1);
        put(2 * m + k, e2 + f2);
        put(3 * m + k, e2 - f2);
    }
}

template <class Twiddle>
void RadixAny(const cd* y, cd* out, std::size_t m, std::size_t p, bool plus, Twiddle w)
{
    cd omega[kLargestRadix];
    for (std::size_t t = 0; t < p; ++t)
    {
        omega[t] = Root(t, p);
        if (!plus)
            omega[t] = std::conj(omega[t]);
    }
    V a[kLargestRadix];
    for (std::size_t k = 0; k < m; ++k)
    {
        a[0] = Load(y + k);
        for (std::size_t r = 1; r < p; ++r)
            a[r] = Mul(Load(y + r * m + k), w(r * k));
        for (std::size_t t = 0; t < p; ++t)
        {
            V sum = a[0];
            std::size_t e = 0;
            for (std::size_t r = 1; r < p; ++r)
            {
                e += t;
                if (e >= p)
                    e -= p;
                sum = sum + Mul(a[r], Load(omega + e));
            }
            Store(out + t * m + k, sum);
        }
    }
}

// Decimation in time: the p interleaved subsequences of x are transformed
// each on its own (the power-of-two rest by Radix2), then one pass combines
// them. scratch holds at least length + length/3 + ... elements; the roots
// of the whole transform serve every depth, stride apart.
int Passes(cd* x, std::size_t length, int flag, const Plan& plan, const std::size_t* factor,
           const std::size_t* end, std::size_t stride, cd* scratch)
{
    if (factor == end)
        return Radix2(x, length, flag);
    const std::size_t p = *factor;
    const std::size_t m = length / p;
    cd* y = scratch;
    for (std::size_t r = 0; r < p; ++r)
        for (std::size_t j = 0; j < m; ++j)
            y[r * m + j] = x[j * p + r];
    for (std::size_t r = 0; r < p; ++r)
        if (const int rc = Passes(y + r * m, m, flag, plan, factor + 1, end, stride * p, scratch + length);
            rc != 0)
            return rc;
    const bool plus = flag == 1;
    const cd* roots = plan.roots.data();
    auto w = [roots, stride, plus](std::size_t e)
    {
        const V v = Load(roots + e * stride);
        return plus ? v : Conj(v);
    };
    const auto put = [x](std::size_t e, V v) { Store(x + e, v); };
    if (p == 3)
        Radix3(y, put, m, plus, w);
    else if (p == 5)
        Radix5(y, put, m, plus, w);
    else
        RadixAny(y, x, m, p, plus, w);
    return 0;
}

// X_k = c_k Σ_j (x_j c_j) c*_(k-j) with c_k = e^(±jπk²/n): a convolution
// of power-of-two length.
int Chirp(cd* x, int flag, const Plan& plan, cd* buffer)
{
    const std::size_t n = plan.length;
    const std::size_t m = plan.chirpLength;
    const bool plus = flag == 1;
    for (std::size_t k = 0; k < n; ++k)
        buffer[k] = Mul(x[k], plus ? plan.chirp[k] : std::conj(plan.chirp[k]));
    for (std::size_t k = n; k < m; ++k)
        buffer[k] = 0;
    if (const int rc = Radix2(buffer, m, 0); rc != 0)
        return rc;
    const cd* h = plan.filter[plus ? 1 : 0].data();
    for (std::size_t k = 0; k < m; ++k)
        buffer[k] = Mul(buffer[k], h[k]);
    if (const int rc = Radix2(buffer, m, 1); rc != 0)
        return rc;
    for (std::size_t k = 0; k < n; ++k)
        x[k] = Mul(buffer[k], plus ? plan.chirp[k] : std::conj(plan.chirp[k]));
    return 0;
}
} // namespace

int Mixed(cd* x, std::size_t length, int flag)
{
    if (length < 2)
        return 0;
    std::shared_ptr<const Plan> plan;
    thread_local std::vector<cd> scratch;
    try
    {
        plan = GetPlan(length);
        const std::size_t need = plan->chirpLength != 0 ? plan->chirpLength : 2 * length;
        if (scratch.size() < need)
            scratch.resize(need);
    }
    catch (const std::bad_alloc&)
    {
        return -5;
    }
    if (plan->chirpLength != 0)
        return Chirp(x, flag, *plan, scratch.data());
    const std::size_t* first = plan->factors.data();
    return Passes(x, length, flag, *plan, first, first + plan->factors.size(), 1, scratch.data());
}

namespace
{
// Sample i of the convolution's input.
template <bool Weighted> inline cd ChirpInput(const ChirpSteps& s, std::size_t i)
{
    if constexpr (Weighted)
        return Product(s.weights[i] * s.in[i], s.pre[i]);
    else
        return Product(s.in[i], s.pre[i]);
}

// Sample i of the input goes to place rev[i] of `a`, where the first pass of
// a power-of-two transform reads it; the places past the input get zeros.
template <bool Weighted> void PlaceReversed(const ChirpSteps& s, cd* a, const std::uint32_t* rev)
{
    for (std::size_t i = 0; i < s.count; ++i)
        a[rev[i]] = ChirpInput<Weighted>(s, i);
    for (std::size_t i = s.count; i < s.length; ++i)
        a[rev[i]] = cd(0, 0);
}

// The pass of radix 5 with the products by factor in wide registers, when
// the processor has them: out[e] = result[e]·factor[e] for e < outCount.
// The arithmetic is Radix5's, element by element. Returns false when the
// processor has none.
bool WideRadix5(const cd* y, std::size_t m, const Plan& plan, bool plus, const cd* factor, cd* out,
                std::size_t outCount)
{
#if defined(__x86_64__)
    const int width = VectorWidth();
    if (width < 256 || m % 4 != 0 || plan.spread.size() != 4 * m)
        return false;
    const double sign = plus ? 1.0 : -1.0;
    const kernels::Radix5Pass pass{reinterpret_cast<const double*>(y),
                                   m,
                                   reinterpret_cast<const double*>(plan.spread.data()),
                                   plus,
                                   std::cos(2 * std::numbers::pi / 5),
                                   std::cos(4 * std::numbers::pi / 5),
                                   sign * std::sin(2 * std::numbers::pi / 5),
                                   sign * std::sin(4 * std::numbers::pi / 5),
                                   reinterpret_cast<const double*>(factor),
                                   reinterpret_cast<double*>(out),
                                   outCount};
    if (width >= 512)
        kernels::Radix5Avx512(pass);
    else
        kernels::Radix5Avx2(pass);
    return true;
#else
    (void)y, (void)m, (void)plan, (void)plus, (void)factor, (void)out, (void)outCount;
    return false;
#endif
}

// Sample j·P + r of the input is element j of sub-transform r, which its
// first stage pass reads from place rev[j] of block r; block r starts at
// r·stride. The samples past the input are zeros. The places are visited a
// tile at a time as Radix2's bit reversal visits them, reading the input in
// order: a tile of 8 x 8 elements reads eight runs of 8·P samples and writes
// eight rows of every block. Those rows lie a power of two apart; the blocks
// are padded apart so that the rows of different blocks do not share cache
// sets.
constexpr std::size_t kBlockPad = 8;

template <std::size_t P, bool Weighted>
void PlaceReversed(const ChirpSteps& s, cd* a, std::size_t stride, std::size_t m, const std::uint32_t* rev)
{
    const std::size_t count = s.count;
    const auto place = [&s, a, stride, count](std::size_t j, std::size_t at)
    {
        const std::size_t i = j * P;
        if (i + P <= count)
        {
            for (std::size_t r = 0; r < P; ++r)
                a[r * stride + at] = ChirpInput<Weighted>(s, i + r);
            return;
        }
        for (std::size_t r = 0; r < P; ++r)
            a[r * stride + at] = i + r < count ? ChirpInput<Weighted>(s, i + r) : cd(0, 0);
    };
    const int stages = std::countr_zero(m);
    constexpr int q = 3;
    if (stages < 2 * q + 1)
    {
        for (std::size_t j = 0; j < m; ++j)
            place(j, rev[j]);
        return;
    }
    const int midBits = stages - 2 * q;
    const std::size_t tile = std::size_t{1} << q;
    const int highShift = stages - q;
    for (std::size_t b = 0; b < (std::size_t{1} << midBits); ++b)
    {
        const std::size_t rb = rev[b << q] >> q;
        for (std::size_t t = 0; t < tile; ++t)
        {
            const std::size_t rt = rev[t << highShift];
            const std::size_t row = (t << highShift) | (b << q);
            for (std::size_t c = 0; c < tile; ++c)
                place(row + c, rev[c] | (rb << q) | rt);
        }
    }
}

// One set of buffers per thread for every length the convolution runs at.
std::vector<cd>& FusedBuffers()
{
    thread_local std::vector<cd> buffers;
    return buffers;
}

// Both transforms of a power-of-two length, with the input products and the
// filter products stored straight into the bit-reversed order the first
// stage pass of each transform reads, and the post products taken only for
// the outputs asked for. The stores jump across the whole array, which is
// cheap only while the array stays in the second-level cache; longer lengths
// run the steps one by one.
constexpr std::size_t kLongestScattered = 8192;

int FusedPowerOfTwo(const ChirpSteps& s)
{
    const std::size_t length = s.length;
    const std::shared_ptr<const std::vector<std::uint32_t>> reversal = Reversal(length);
    if (!reversal)
        return -5;
    std::vector<cd>& buffers = FusedBuffers();
    try
    {
        if (buffers.size() < 2 * length)
            buffers.resize(2 * length);
    }
    catch (const std::bad_alloc&)
    {
        return -5;
    }
    cd* a = buffers.data();
    cd* b = a + length;
    const std::uint32_t* rev = reversal->data();
    if (s.weights != nullptr)
        PlaceReversed<true>(s, a, rev);
    else
        PlaceReversed<false>(s, a, rev);
    if (const int rc = Radix2Reversed(a, b, length, 1); rc != 0)
        return rc;
    for (std::size_t e = 0; e < length; ++e)
        Store(a + rev[e], Mul(Load(b + e), Load(s.filter + e)));
    if (const int rc = Radix2Reversed(a, b, length, 0); rc != 0)
        return rc;
    for (std::size_t e = 0; e < s.outCount; ++e)
        Store(s.out + e, Mul(Load(b + e), Load(s.post + e)));
    return 0;
}

// Both transforms of a length P·m, P = 3 or 5 and m a power of two, as
// Transform runs them (P sub-transforms of m interleaved elements and a pass
// of radix P), with the steps between them folded into their passes: the
// input products are placed straight into the sub-transforms' blocks, the
// forward pass of radix P multiplies by the filter as it stores, the inverse
// sub-transforms pick their interleaved elements out of that while they put
// them in bit-reversed order, and the inverse pass of radix P multiplies by
// the post phasors and stores only the outputs asked for. The passes of
// radix 5 run in wide registers where the processor has them.
template <std::size_t P> int FusedMixed(const ChirpSteps& s, std::size_t m)
{
    const std::size_t length = s.length;
    const std::size_t stride = m + kBlockPad;
    std::shared_ptr<const Plan> plan;
    std::vector<cd>& buffers = FusedBuffers();
    const std::shared_ptr<const std::vector<std::uint32_t>> reversal = Reversal(m);
    if (!reversal)
        return -5;
    try
    {
        plan = GetPlan(length);
        if (buffers.size() < P * stride + length)
            buffers.resize(P * stride + length);
    }
    catch (const std::bad_alloc&)
    {
        return -5;
    }
    // The placed inputs in `a`, the sub-transforms' results in `b`; then the
    // filtered spectrum in `a` and the inverse sub-transforms' results in `b`.
    cd* a = buffers.data();
    cd* b = a + P * stride;
    const cd* roots = plan->roots.data();

    if (s.weights != nullptr)
        PlaceReversed<P, true>(s, a, stride, m, reversal->data());
    else
        PlaceReversed<P, false>(s, a, stride, m, reversal->data());
    for (std::size_t r = 0; r < P; ++r)
        if (const int rc = Radix2Reversed(a + r * stride, b + r * m, m, 1); rc != 0)
            return rc;

    const cd* filter = s.filter;
    const auto toInverse = [a, filter](std::size_t e, V v) { Store(a + e, Mul(v, Load(filter + e))); };
    const auto plus = [roots](std::size_t e) { return Load(roots + e); };
    if constexpr (P == 3)
        Radix3(b, toInverse, m, true, plus);
    else if (!WideRadix5(b, m, *plan, true, filter, a, length))
        Radix5(b, toInverse, m, true, plus);
    for (std::size_t r = 0; r < P; ++r)
        if (const int rc = Radix2Strided(a + r, P, b + r * m, m, 0); rc != 0)
            return rc;

    cd* out = s.out;
    const cd* post = s.post;
    const std::size_t outCount = s.outCount;
    const auto toOut = [out, post, outCount](std::size_t e, V v)
    {
        if (e < outCount)
            Store(out + e, Mul(v, Load(post + e)));
    };
    const auto minus = [roots](std::size_t e) { return Conj(Load(roots + e)); };
    if constexpr (P == 3)
        Radix3(b, toOut, m, false, minus);
    else if (!WideRadix5(b, m, *plan, false, post, out, outCount))
        Radix5(b, toOut, m, false, minus);
    return 0;
}
} // namespace

int ChirpConvolveStepByStep(const ChirpSteps& s)
{
    if (s.count > s.length || s.outCount > s.length)
        return -3;
    thread_local std::vector<cd> x;
    try
    {
        if (x.size() < s.length)
            x.resize(s.length);
    }
    catch (const std::bad_alloc&)
    {
        return -5;
    }
    for (std::size_t i = 0; i < s.count; ++i)
        x[i] = s.weights != nullptr ? ChirpInput<true>(s, i) : ChirpInput<false>(s, i);
    for (std::size_t i = s.count; i < s.length; ++i)
        x[i] = 0;
    if (const int rc = Transform(x.data(), s.length, 1); rc != 0)
        return rc;
    for (std::size_t k = 0; k < s.length; ++k)
        x[k] = Product(x[k], s.filter[k]);
    if (const int rc = Transform(x.data(), s.length, 0); rc != 0)
        return rc;
    for (std::size_t k = 0; k < s.outCount; ++k)
        s.out[k] = Product(x[k], s.post[k]);
    return 0;
}

int ChirpConvolve(const ChirpSteps& s)
{
    std::size_t p = s.length;
    while (p > 0 && p % 2 == 0)
        p /= 2;
    const std::size_t m = p > 0 ? s.length / p : 0;
    if (s.count > s.length || s.outCount > s.length)
        return -3;
    if (m >= 4)
    {
        if (p == 1 && s.length <= kLongestScattered)
            return FusedPowerOfTwo(s);
        if (p == 3)
            return FusedMixed<3>(s, m);
        if (p == 5)
            return FusedMixed<5>(s, m);
    }
    return ChirpConvolveStepByStep(s);
}
} // namespace tdfft
