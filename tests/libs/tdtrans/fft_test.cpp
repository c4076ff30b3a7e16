/*
 * Checks the in-place transform against directly summed DFTs, against its own inverse, and pins
 * the two functions that choose a transform length. Flag 1 goes with a positive exponent and flag
 * 0 with a negative one. Neither direction scales, so running both multiplies the data by n. As
 * the transform overwrites its argument, the tests work out the expected values or copy the input
 * before they call it.
 */
#include "tdfft.h"
#include "tdlength.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace
{
using cd = std::complex<double>;

// Sums every bin straight from the definition, at a cost of n² sine and cosine pairs, so it suits
// only the short lengths. The sign is that of the exponent, +1 matching flag 1 of the library.
std::vector<cd> NaiveDft(const std::vector<cd>& x, int sign)
{
    const std::size_t n = x.size();
    std::vector<cd> out(n);
    for (std::size_t k = 0; k < n; ++k)
    {
        cd sum = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            // The product i·k is reduced modulo n while still an integer, which keeps the angle
            // within one turn and its rounding error small. For n = 8 and i = k = 7, 49 % 8 = 1
            // gives an eighth of a turn instead of 49 eighths.
            const double angle = sign * 2 * std::numbers::pi * static_cast<double>((i * k) % n) / n;
            sum += x[i] * cd(std::cos(angle), std::sin(angle));
        }
        out[k] = sum;
    }
    return out;
}

std::vector<cd> RandomVector(std::size_t n, unsigned seed)
{
    // The fixed seed makes a failing case repeatable.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<cd> x(n);
    for (auto& v : x)
        v = cd(u(gen), u(gen));
    return x;
}
} // namespace

TEST(TdFft, MatchesNaiveDftBothSigns)
{
    for (std::size_t n : {1u, 2u, 4u, 8u, 64u, 512u, 2048u})
    {
        for (int flag : {0, 1})
        {
            // The seed n·2 + flag differs for each pair of length and direction: n = 4 uses 8 and
            // 9.
            auto x = RandomVector(n, static_cast<unsigned>(n * 2 + flag));
            const auto expected = NaiveDft(x, flag == 1 ? +1 : -1);
            ASSERT_EQ(tdfft::Transform(x.data(), n, flag), 0);
            for (std::size_t k = 0; k < n; ++k)
                ASSERT_LT(std::abs(x[k] - expected[k]), 1e-11) << "n=" << n << " flag=" << flag << " k=" << k;
        }
    }
}

// Every length, not only powers of two: small primes, the odd radices, a
// power of two times 3 or 5 (the lengths the transform picks), products of
// the odd radices, primes above the largest radix (the chirp convolution),
// the sweep point counts 1601 (prime) and 20001 (3·59·113) and a large prime.
TEST(TdFft, AnyLengthMatchesDirectDftBothSigns)
{
    for (std::size_t n : {1u, 2u, 3u, 5u, 7u, 9u, 11u, 13u, 17u, 45u, 96u, 100u, 169u, 1001u, 1601u, 3072u,
                          5120u, 20001u, 40960u, 65521u})
    {
        for (int flag : {0, 1})
        {
            auto x = RandomVector(n, static_cast<unsigned>(n * 2 + flag));
            // The direct sum with a table of the n roots, exact angle per root.
            std::vector<cd> roots(n);
            for (std::size_t k = 0; k < n; ++k)
            {
                const double angle = (flag == 1 ? 2 : -2) * std::numbers::pi * static_cast<double>(k) / n;
                roots[k] = cd(std::cos(angle), std::sin(angle));
            }
            // A large n is checked at a spread of bins: the direct sum costs n per bin.
            const std::size_t step = n > 30000 ? 97 : 1;
            // Each checked bin is stored with its index, because with a step of 97 the position in
            // this list is no longer the bin number.
            std::vector<std::pair<std::size_t, cd>> expected;
            double largest = 0;
            for (std::size_t k = 0; k < n; k += step)
            {
                cd sum = 0;
                // The exponent i·k mod n is kept by addition. Since k < n, one subtraction is
                // enough to bring it back into range: for n = 5 and k = 3 it runs 0, 3, 1, 4, 2.
                std::size_t e = 0;
                for (std::size_t i = 0; i < n; ++i)
                {
                    sum += x[i] * roots[e];
                    e += k;
                    if (e >= n)
                        e -= n;
                }
                expected.emplace_back(k, sum);
                // The sums grow with n, so the error bound is taken relative to the largest
                // expected bin; one absolute bound could not fit both n = 1 and n = 65521.
                largest = std::max(largest, std::abs(sum));
            }
            ASSERT_EQ(tdfft::Transform(x.data(), n, flag), 0);
            for (const auto& [k, value] : expected)
                ASSERT_LE(std::abs(x[k] - value), 1e-9 * largest) << "n=" << n << " flag=" << flag << " k=" << k;
        }
    }
}

TEST(TdFft, AnyLengthBackwardOfForwardScalesByLength)
{
    for (std::size_t n : {3u, 1601u, 20001u, 40960u, 49152u})
    {
        const auto original = RandomVector(n, static_cast<unsigned>(n));
        auto x = original;
        ASSERT_EQ(tdfft::Transform(x.data(), n, 1), 0);
        // Flag 0 undoes flag 1 except for the factor n, which the comparison divides out.
        ASSERT_EQ(tdfft::Transform(x.data(), n, 0), 0);
        double worst = 0;
        for (std::size_t i = 0; i < n; ++i)
            worst = std::max(worst, std::abs(x[i] / static_cast<double>(n) - original[i]));
        EXPECT_LT(worst, 1e-12) << n;
    }
}

TEST(TdFft, BackwardOfForwardScalesByLength)
{
    // A pure power of two is held to a bound ten times tighter than the mixed list above.
    const std::size_t n = 65536;
    const auto original = RandomVector(n, 7);
    auto x = original;
    ASSERT_EQ(tdfft::Transform(x.data(), n, 1), 0);
    ASSERT_EQ(tdfft::Transform(x.data(), n, 0), 0);
    double worst = 0;
    for (std::size_t i = 0; i < n; ++i)
        worst = std::max(worst, std::abs(x[i] / static_cast<double>(n) - original[i]));
    EXPECT_LT(worst, 1e-13);
}

// The expected lengths are the smallest power of two strictly above twice the points, and at least
// 128. The edge is between 63 and 64 points: 126 fits into 128, but 64 points need more than 128
// and so get 256.
TEST(TdFft, TransformLengthTable)
{
    struct Case
    {
        int points;
        std::size_t length;
    };
    for (const Case c : {Case{201, 512}, Case{1601, 4096}, Case{20001, 65536}, Case{64, 256}, Case{51, 128},
                         Case{1, 128}, Case{52, 128}, Case{63, 128}, Case{128, 512}, Case{255, 512}})
        EXPECT_EQ(TdTransformLength(c.points), c.length) << c.points;
}

TEST(TdFft, FastLengthTable)
{
    // The candidates are 2^k, 3·2^k and 5·2^k, and the shortest that covers the need wins: for
    // 305, 256 is too short and 320 = 5·2^6 beats 384 = 3·2^7. With a need of 5000 and a longest
    // of 4096 the result is 4096, shorter than the need, so a caller must pass a longest length
    // that suffices.
    struct Case
    {
        std::size_t need, longest, length;
    };
    // 20001 band-pass points need 40002: 5·2^13; 1500 need 3000: 3·2^10;
    // 1601 and 201 keep their powers of two; never above the longest.
    for (const Case c : {Case{40002, 65536, 40960}, Case{3000, 4096, 3072}, Case{3202, 4096, 4096},
                         Case{402, 512, 512}, Case{305, 512, 320}, Case{5000, 4096, 4096}, Case{1, 128, 1}})
        EXPECT_EQ(TdFastLength(c.need, c.longest), c.length) << c.need;
}
