#include "model/markersearch.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

int LevelCrossingSearch::operator()(double start, double stop, const double* y, const double* x, int count,
                                    std::vector<double>& out, double level, std::vector<int>* points) const
{
    using enum CrossingDirection;
    out.clear();
    if (points)
        points->clear();
    // The point that completes a crossing at stimulus v: i where v is its
    // stimulus (a point at the level, or a step between two points of one
    // stimulus), else none.
    auto add = [&](int i, double v)
    {
        // A step without a stimulus change crosses at that stimulus, not
        // at what rounding of the straight-line formula leaves of it.
        if (x[i - 1] == x[i])
            v = x[i];
        out.push_back(v);
        if (points)
            points->push_back(v == x[i] ? i : -1);
    };
    if (!y)
        return -1;
    if (count < 2 || !x)
        return -2;
    for (int i = 1; i < count; ++i)
    {
        if (x[i] < start || x[i] > stop)
            continue;
        const double a = y[i - 1], b = y[i];
        const bool rising = a < level && level < b;
        const bool falling = b < level && level < a;
        if (b == level)
        {
            if (direction == Both || (direction == Rising && b > a) || (direction == Falling && a > b))
                add(i, x[i]);
        }
        else if ((direction != Falling && rising) || (direction != Rising && falling))
            add(i, ((level - a) * x[i] + (b - level) * x[i - 1]) / (b - a));
    }
    return int(out.size());
}

namespace
{
using Word = std::uint64_t;
constexpr int kWordBits = 64;

#if defined(__SSE2__)
struct SixteenSteps
{
    unsigned rising, falling;
};

// Four steps a[k] -> a[k + 1], k < 4, as the low halves of all-ones or
// zero lanes: rising in `g`, falling in `l`.
inline void CompareFour(const double* a, __m128i& g, __m128i& l)
{
    const __m128d h0 = _mm_loadu_pd(a), n0 = _mm_loadu_pd(a + 1);
    const __m128d h1 = _mm_loadu_pd(a + 2), n1 = _mm_loadu_pd(a + 3);
    g = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(_mm_cmpgt_pd(n0, h0)), _mm_castpd_ps(_mm_cmpgt_pd(n1, h1)),
                                        _MM_SHUFFLE(2, 0, 2, 0)));
    l = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(_mm_cmplt_pd(n0, h0)), _mm_castpd_ps(_mm_cmplt_pd(n1, h1)),
                                        _MM_SHUFFLE(2, 0, 2, 0)));
}

// The 16 steps a[k] -> a[k + 1], k < 16, as two masks of 16 bits.
inline SixteenSteps CompareSixteen(const double* a)
{
    __m128i g0, g1, g2, g3, l0, l1, l2, l3;
    CompareFour(a, g0, l0);
    CompareFour(a + 4, g1, l1);
    CompareFour(a + 8, g2, l2);
    CompareFour(a + 12, g3, l3);
    const __m128i g = _mm_packs_epi16(_mm_packs_epi32(g0, g1), _mm_packs_epi32(g2, g3));
    const __m128i l = _mm_packs_epi16(_mm_packs_epi32(l0, l1), _mm_packs_epi32(l2, l3));
    return {unsigned(_mm_movemask_epi8(g)), unsigned(_mm_movemask_epi8(l))};
}

// The largest and smallest of y[lo .. hi], NaN left out (infinities when
// all are NaN).
inline void SpanOf(const double* y, int lo, int hi, double& top, double& bottom)
{
    __m128d t = _mm_set1_pd(-std::numeric_limits<double>::infinity());
    __m128d b = _mm_set1_pd(std::numeric_limits<double>::infinity());
    __m128d t2 = t, b2 = b;
    int i = lo;
    for (; i + 3 <= hi; i += 4)
    {
        const __m128d v = _mm_loadu_pd(y + i), w = _mm_loadu_pd(y + i + 2);
        t = _mm_max_pd(v, t); // the second operand where v is NaN
        b = _mm_min_pd(v, b);
        t2 = _mm_max_pd(w, t2);
        b2 = _mm_min_pd(w, b2);
    }
    for (; i <= hi; ++i)
    {
        const __m128d v = _mm_set1_pd(y[i]);
        t = _mm_max_pd(v, t);
        b = _mm_min_pd(v, b);
    }
    t = _mm_max_pd(t, t2);
    b = _mm_min_pd(b, b2);
    t = _mm_max_pd(t, _mm_unpackhi_pd(t, t));
    b = _mm_min_pd(b, _mm_unpackhi_pd(b, b));
    top = _mm_cvtsd_f64(t);
    bottom = _mm_cvtsd_f64(b);
}
#else
inline void SpanOf(const double* y, int lo, int hi, double& top, double& bottom)
{
    top = -std::numeric_limits<double>::infinity();
    bottom = std::numeric_limits<double>::infinity();
    for (int i = lo; i <= hi; ++i)
    {
        top = y[i] > top ? y[i] : top;
        bottom = y[i] < bottom ? y[i] : bottom;
    }
}
#endif

// The steps y[j] -> y[j + 1] of a trace as bit sets, bit j % 64 of word
// j / 64: rising, falling, and rising once each flat (or not comparable)
// step takes the slope of the step to its right (rising at the end), so that
// a plateau counts at its first point. Kept per thread between calls.
struct StepBits
{
    std::vector<Word> up, down, rising;
    int steps = 0;
    int words = 0;

    // False without working memory.
    bool Take(const double* y, int count)
    {
        steps = count - 1;
        words = (steps + kWordBits - 1) / kWordBits;
        try
        {
            if (up.size() < std::size_t(words))
            {
                up.resize(std::size_t(words));
                down.resize(std::size_t(words));
                rising.resize(std::size_t(words));
            }
        }
        catch (const std::bad_alloc&)
        {
            return false;
        }
        for (int w = 0; w < words; ++w)
        {
            const double* a = y + w * kWordBits;
            const int n = std::min(kWordBits, steps - w * kWordBits);
            Word u = 0, d = 0;
            int k = 0;
#if defined(__SSE2__)
            for (; k + 16 <= n; k += 16)
            {
                const SixteenSteps b = CompareSixteen(a + k);
                u |= Word(b.rising) << k;
                d |= Word(b.falling) << k;
            }
#endif
            for (; k < n; ++k)
            {
                u |= Word(a[k + 1] > a[k]) << k;
                d |= Word(a[k + 1] < a[k]) << k;
            }
            up[std::size_t(w)] = u;
            down[std::size_t(w)] = d;
        }
        Word carry = 1; // the slope a flat step at the end takes
        for (int w = words - 1; w >= 0; --w)
        {
            const int n = std::min(kWordBits, steps - w * kWordBits);
            const Word valid = n == kWordBits ? ~Word(0) : (Word(1) << n) - 1;
            Word r = up[std::size_t(w)];
            const Word flat = ~(r | down[std::size_t(w)]) & valid;
            if (flat)
                for (int k = n - 1; k >= 0; --k)
                {
                    if ((flat >> k) & 1)
                        r |= carry << k;
                    carry = (r >> k) & 1;
                }
            else
                carry = r & 1;
            rising[std::size_t(w)] = r;
        }
        return true;
    }

    // One past the last step at or before p - 1 that is not in `walk`
    // (0 without one): where a walk to the left over `walk` steps from p ends.
    static int LeftEnd(const std::vector<Word>& walk, int p)
    {
        const int k = p - 1;
        int w = k / kWordBits;
        Word stops = ~walk[std::size_t(w)] & ((Word(2) << (k % kWordBits)) - 1);
        while (!stops)
        {
            if (--w < 0)
                return 0;
            stops = ~walk[std::size_t(w)];
        }
        return w * kWordBits + (kWordBits - 1 - std::countl_zero(stops)) + 1;
    }

    // The first step at or after p that is not in `walk` (the last point
    // without one): where a walk to the right over `walk` steps from p ends.
    int RightEnd(const std::vector<Word>& walk, int p) const
    {
        int w = p / kWordBits;
        Word stops = ~walk[std::size_t(w)] & (~Word(0) << (p % kWordBits));
        while (!stops)
        {
            if (++w >= words)
                return steps;
            stops = ~walk[std::size_t(w)];
        }
        return std::min(w * kWordBits + std::countr_zero(stops), steps);
    }
};
} // namespace

int PeakListSearch::operator()(const double* y, int count, double* values, int* indexes, double excursion,
                               int capacity) const
{
    if (!y || !values || !indexes)
        return -1;
    if (count < 3)
        return -2;
    thread_local StepBits bits;
    if (!bits.Take(y, count))
        return -1;
    const bool maxima = polarity == PeakPolarity::Maxima;
    // A maximum turns the slope from rising to falling, a minimum the other
    // way. The excursion test walks "downhill" (lower for a maximum, higher
    // for a minimum) from the candidate while each step goes on that way:
    // to the left over rising (falling) steps, to the right over falling
    // (rising) ones; an unequal or not comparable step ends the walk. The
    // neighbouring candidates lie beyond both ends, so no walk reaches them.
    const std::vector<Word>& walkLeft = maxima ? bits.up : bits.down;
    const std::vector<Word>& walkRight = maxima ? bits.down : bits.up;
    const double sign = maxima ? 1.0 : -1.0;
    const bool keepAll = excursion <= 0;
    const int steps = bits.steps;
    int listed = 0, kept = 0;
    Word risingBefore = 0; // the rising bit of the step before each point
    for (int w = 0; w < bits.words && listed < capacity; ++w)
    {
        const Word r = bits.rising[std::size_t(w)];
        const Word shifted = (r << 1) | risingBefore;
        risingBefore = r >> (kWordBits - 1);
        // Point p of the word has the step p - 1 before it and p after it;
        // the end points are never candidates.
        const int n = std::min(kWordBits, steps - w * kWordBits);
        const Word inside = (n == kWordBits ? ~Word(0) : (Word(1) << n) - 1) & (w == 0 ? ~Word(1) : ~Word(0));
        Word candidates = (maxima ? shifted & ~r : ~shifted & r) & inside;
        if (!candidates)
            continue;
        // Only the leftmost `capacity` candidates are examined.
        for (int extra = std::popcount(candidates) - (capacity - listed); extra > 0; --extra)
            candidates &= ~(Word(1) << (kWordBits - 1 - std::countl_zero(candidates)));
        listed += std::popcount(candidates);
        const int base = w * kWordBits;
        if (!keepAll)
        {
            // No candidate of the word rises further than the span of the
            // values its walks can touch (NaN left out: a NaN rise never
            // passes); a word whose span is below the excursion is passed
            // over whole.
            const int lo = StepBits::LeftEnd(walkLeft, base + std::countr_zero(candidates));
            const int hi = bits.RightEnd(walkRight, base + kWordBits - 1 - std::countl_zero(candidates));
            double top = 0, bottom = 0;
            SpanOf(y, lo, hi, top, bottom);
            if (top - bottom < excursion)
                continue;
        }
        for (; candidates; candidates &= candidates - 1)
        {
            const int p = base + std::countr_zero(candidates);
            if (keepAll || sign * (y[p] - y[StepBits::LeftEnd(walkLeft, p)]) >= excursion ||
                sign * (y[p] - y[bits.RightEnd(walkRight, p)]) >= excursion)
            {
                values[kept] = y[p];
                indexes[kept] = p;
                ++kept;
            }
        }
    }
    return kept;
}
