/*
 * Holds the vectorised kernels to exact results: the transform must match a scalar radix-2
 * version, and the Bessel function of many values must match the one of a single value, bit for
 * bit. Only the check of the series against the standard library allows a tolerance, since that is
 * a different algorithm. Changing the order of operations in a kernel or in the reference here can
 * break the equality even if the result is equally accurate.
 */
#include "tdbessel.h"
#include "tdfft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using cd = std::complex<double>;

// The textbook radix-2 transform, one butterfly at a time, with the twiddles
// the library tabulates: whatever vector width the machine runs the library
// with, every result must be these very bits.
std::vector<cd> TextbookFft(const std::vector<cd>& x, int flag)
{
    // The length must be a power of two; stages becomes its base-2 logarithm.
    const std::size_t n = x.size();
    int stages = 0;
    while ((std::size_t{1} << stages) < n)
        ++stages;
    std::vector<cd> a(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        // The input is placed in bit-reversed order, which the butterflies below rely on. For n =
        // 8, index 3 is 011 in binary and goes to 110, which is 6.
        std::size_t r = 0;
        for (int b = 0; b < stages; ++b)
            r |= ((i >> b) & 1u) << (stages - 1 - b);
        a[r] = x[i];
    }
    // Each pass joins pairs of finished transforms of length h into one of length 2h.
    for (std::size_t h = 1; h < n; h *= 2)
    {
        for (std::size_t m = 0; m < h; ++m)
        {
            // The angle is that of entry m·n/(2h) in a table of n roots: for n = 8, h = 2 and m =
            // 1 this is entry 2, a quarter turn. The direction changes only the sign of the sine,
            // so both use the same rounded values.
            const double angle =
                2.0 * std::numbers::pi * static_cast<double>(m * (n / (2 * h))) / static_cast<double>(n);
            const double wr = std::cos(angle);
            const double wi = flag == 1 ? std::sin(angle) : -std::sin(angle);
            for (std::size_t i = m; i < n; i += 2 * h)
            {
                // Both inputs are read before either output is stored, as the results go to the
                // same two places. The products are written out because complex multiplication or
                // another grouping could round differently.
                const double br = a[i + h].real(), bi = a[i + h].imag();
                const double tr = wr * br - wi * bi;
                const double ti = wr * bi + wi * br;
                const double ar = a[i].real(), ai = a[i].imag();
                a[i + h] = cd(ar - tr, ai - ti);
                a[i] = cd(ar + tr, ai + ti);
            }
        }
    }
    return a;
}

bool SameBits(const double* a, const double* b, std::size_t count)
{
    // Comparing bytes tells 0.0 from -0.0 and accepts identical NaNs, while == would do the
    // opposite in both cases. The count is in doubles, two per complex value.
    return std::memcmp(a, b, count * sizeof(double)) == 0;
}
} // namespace

TEST(TdKernels, FftEqualsTextbookRadix2BitForBit)
{
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> u(-1, 1);
    for (std::size_t n = 2; n <= 65536; n *= 2)
    {
        for (int flag : {0, 1})
        {
            // Zero padding as the transform uses it, and a full array.
            for (bool padded : {false, true})
            {
                std::vector<cd> x(n);
                // The last two thirds are zero in the padded case. For n = 2, n / 3 is 0 and the
                // whole input is zero.
                for (std::size_t i = 0; i < n; ++i)
                    x[i] = padded && i >= n / 3 ? cd(0, 0) : cd(u(gen), u(gen));
                const auto expected = TextbookFft(x, flag);
                ASSERT_EQ(tdfft::Transform(x.data(), n, flag), 0);
                ASSERT_TRUE(SameBits(reinterpret_cast<const double*>(x.data()),
                                     reinterpret_cast<const double*>(expected.data()), 2 * n))
                    << "n=" << n << " flag=" << flag << " padded=" << padded;
            }
        }
    }
}

TEST(TdKernels, BesselOfManyEqualsBesselOfEach)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The fixed values cover zero, a subnormal, both sides of 6, a negative number, both
    // infinities, NaN and arguments large enough to overflow. They stand among ordinary ones, so
    // that a special value must not disturb its neighbours in a group.
    std::vector<double> x = {0,  1e-300, 4.9e-324, 0.5, 1,    2,   5.999,        6,     8,  13, 30,
                             60, 199.5,  700,      -3,  -inf, inf, std::nan(""), 1e308, 2.5};
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(0, 40);
    for (int i = 0; i < 61; ++i)
        x.push_back(u(gen));
    // Every count, so that groups and the remainder both meet each kind.
    for (std::size_t count = 0; count <= x.size(); ++count)
    {
        std::vector<double> many(count);
        tdbessel::I0Many(x.data(), many.data(), count);
        for (std::size_t i = 0; i < count; ++i)
        {
            const double one = tdbessel::I0(x[i]);
            ASSERT_TRUE(SameBits(&one, &many[i], 1)) << "x=" << x[i] << " count=" << count;
        }
    }
}

TEST(TdKernels, BesselSeriesMatchesTheStandardLibrary)
{
    // The ratio makes the bound relative: the function is about 4·10^7 at 20, where an absolute
    // error of 1e-14 is below the resolution of a double.
    for (double x : {0.0, 0.1, 1.0, 2.0, 4.0, 6.0, 8.0, 13.0, 20.0})
        EXPECT_NEAR(tdbessel::I0(x) / std::cyl_bessel_i(0.0, x), 1.0, 1e-14) << x;
}
