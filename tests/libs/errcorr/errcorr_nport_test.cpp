// Correction of whole 1- to 4-port S-matrices.

#include <Eigen/Dense>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "errcorr_test_util.h"

using namespace errcorr_test;

namespace
{

using CMatrix = Eigen::Matrix<Complex, Eigen::Dynamic, Eigen::Dynamic>;

// Start of the six terms shared by each pair of ports, the same in either order. Indices 0 to 11
// hold three terms for each of four ports, so pairs begin at 12, and six pairs of six terms end at
// 47. The zeros on the diagonal are placeholders: PairTerm is called only with i != j.
constexpr int kPairBase[4][4] = {{0, 12, 18, 24}, {12, 0, 30, 36}, {18, 30, 0, 42}, {24, 36, 42, 0}};

// First of the three terms (isolation, load match, tracking) of port i
// receiving while port j drives, 0-based.
int PairTerm(int i, int j)
{
    // The receiver with the higher index takes the first half of the block: PairTerm(1, 0) is 12
    // and PairTerm(0, 1) is 15.
    return kPairBase[i][j] + (i > j ? 0 : 3);
}

void RandomTerms(Rng& rng, int n, Complex* t)
{
    // With n = 2 only indices 0 to 5 and 12 to 17 get numbers below. The rest stay NaN, which
    // would spread through the arithmetic into the result if a correction read them.
    for (int k = 0; k < 48; ++k)
        t[k] = std::numeric_limits<double>::quiet_NaN(); // unused terms must not matter
    for (int p = 0; p < n; ++p)
    {
        // Per port the order is directivity, source match, tracking. Tracking is drawn from 0.3
        // upwards because the correction divides by it.
        t[3 * p] = rng.Polar(0.0, 0.2);
        t[3 * p + 1] = rng.Polar(0.0, 0.3);
        t[3 * p + 2] = rng.Polar(0.3, 1.2);
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (i != j)
            {
                const int b = PairTerm(i, j);
                t[b] = rng.Polar(0.0, 1e-2);
                t[b + 1] = rng.Polar(0.0, 0.3);
                t[b + 2] = rng.Polar(0.3, 1.2);
            }
}

CMatrix RandomDevice(Rng& rng, int n)
{
    CMatrix s(n, n);
    // S(i, j) and S(j, i) are drawn separately, so the device is not reciprocal and a transposed
    // index shows up as a wrong value.
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            s(i, j) = rng.Polar(0.0, 0.7);
    return s;
}

// Measured matrix of device s: with port j driving, the waves entering the
// device are a = e_j + G b with G the source match at j and the load matches
// elsewhere, so b = (I - S G)^-1 S e_j; the receivers see directivity or
// isolation plus tracking times b.
void Measure(const CMatrix& s, const Complex* t, Complex* m)
{
    const int n = static_cast<int>(s.rows());
    // m keeps a row stride of 4 for every n, so a smaller device leaves gaps between its rows;
    // these stay NaN.
    for (int k = 0; k < 16; ++k)
        m[k] = std::numeric_limits<double>::quiet_NaN();
    for (int j = 0; j < n; ++j)
    {
        // G is rebuilt for each driving port, since port j shows its source match while driving
        // and a load match, which depends on the driver, otherwise.
        CMatrix g = CMatrix::Zero(n, n);
        for (int i = 0; i < n; ++i)
            g(i, i) = i == j ? t[3 * j + 1] : t[PairTerm(i, j) + 1];
        const CMatrix lhs = CMatrix::Identity(n, n) - s * g;
        // The right-hand side S e_j is column j of S. Solving gives the waves leaving all ports at
        // once, which fill column j of m.
        const Eigen::Matrix<Complex, Eigen::Dynamic, 1> b = lhs.fullPivLu().solve(s.col(j));
        for (int i = 0; i < n; ++i)
            m[4 * i + j] =
                i == j ? t[3 * j] + t[3 * j + 2] * b(i) : t[PairTerm(i, j)] + t[PairTerm(i, j) + 2] * b(i);
    }
}

TEST(ErrCorrNPort, RemovesSyntheticErrorNetworks)
{
    Rng rng(31337);
    CErrCorr ec;
    for (int n = 2; n <= 4; ++n)
        for (int iter = 0; iter < 150; ++iter)
        {
            Complex t[48];
            RandomTerms(rng, n, t);
            const CMatrix s = RandomDevice(rng, n);
            Complex m[16];
            Measure(s, t, m);
            // The sentinel proves that entries outside the n by n block are not written. For n = 2
            // only indices 0, 1, 4 and 5 may change.
            const Complex sentinel(-7.0, 7.0);
            Complex out[16];
            for (Complex& v : out)
                v = sentinel;
            ASSERT_EQ(ec.TCorFourPort(n, m, t, out), 0);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                {
                    if (i < n && j < n)
                        EXPECT_TRUE(Near(out[4 * i + j], s(i, j))) << n << " ports, S" << i + 1 << j + 1;
                    else
                        EXPECT_EQ(out[4 * i + j], sentinel) << n << " ports, index " << 4 * i + j;
                }
        }
}

TEST(ErrCorrNPort, IdealTermsReturnTheMeasuredBlock)
{
    Complex t[48];
    for (int k = 0; k < 48; ++k)
        t[k] = 0.0;
    for (int p = 0; p < 4; ++p)
        t[3 * p + 2] = 1.0;
    // Steps through both directions of every pair, setting only the tracking term to one.
    for (int b = 12; b < 48; b += 3)
        t[b + 2] = 1.0;
    Rng rng(3);
    Complex m[16];
    for (Complex& v : m)
        v = rng.Polar(0.0, 1.0);
    CErrCorr ec;
    for (int n = 1; n <= 4; ++n)
    {
        Complex out[16];
        ASSERT_EQ(ec.TCorFourPort(n, m, t, out), 0);
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                EXPECT_TRUE(Near(out[4 * i + j], m[4 * i + j], 1e-15)) << n << " ports";
    }
}

// With all matches zero, G vanishes and b is simply S e_j, so each entry can be corrected alone by
// subtracting its offset and dividing by its tracking.
TEST(ErrCorrNPort, WithoutMatchTermsTheResultIsTheNormalisedMatrix)
{
    Rng rng(8);
    Complex t[48];
    RandomTerms(rng, 4, t);
    for (int p = 0; p < 4; ++p)
        t[3 * p + 1] = 0.0;
    for (int b = 12; b < 48; b += 3)
        t[b + 1] = 0.0;
    Complex m[16];
    for (Complex& v : m)
        v = rng.Polar(0.0, 1.0);
    CErrCorr ec;
    Complex out[16];
    ASSERT_EQ(ec.TCorFourPort(4, m, t, out), 0);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            const int k = 4 * i + j;
            const Complex want = i == j ? (m[k] - t[3 * j]) / t[3 * j + 2]
                                        : (m[k] - t[PairTerm(i, j)]) / t[PairTerm(i, j) + 2];
            EXPECT_TRUE(Near(out[k], want));
        }
}

// The two-port layout maps onto the twelve-term one.
TEST(ErrCorrNPort, AgreesWithTwoPortAndOnePortCorrection)
{
    Rng rng(77);
    CErrCorr ec;
    for (int iter = 0; iter < 100; ++iter)
    {
        Complex t[48];
        RandomTerms(rng, 2, t);
        Complex m[16];
        for (Complex& v : m)
            v = rng.Polar(0.0, 1.0);
        // Forward terms come first: port 0's own three, then those of port 1 receiving from port 0
        // (12 to 14). The reverse set follows in the same order. The readings need not come from a
        // real device, as both corrections must agree on arbitrary values.
        const Complex twelve[12] = {t[0], t[1], t[2], t[12], t[13], t[14],
                                    t[3], t[4], t[5], t[15], t[16], t[17]};
        const Complex readings[4] = {m[0], m[4], m[1], m[5]}; // S11m, S21m, S12m, S22m
        Complex out[16];
        ASSERT_EQ(ec.TCorFourPort(2, m, t, out), 0);
        const int index[4] = {0, 4, 1, 5};
        for (int which = 0; which < 4; ++which)
        {
            Complex two;
            ASSERT_EQ(ec.TFullTwoPortCorrect(which, readings, twelve, two), 0);
            EXPECT_TRUE(Near(out[index[which]], two)) << "which " << which;
        }
        Complex one;
        ec.TOnePortCorrect(m[0], t, one);
        // This call overwrites out[0], so the two-port comparison has to come before it.
        ASSERT_EQ(ec.TCorFourPort(1, m, t, out), 0);
        EXPECT_TRUE(Near(out[0], one));
    }
}

TEST(ErrCorrNPort, PortCountOutsideOneToFourIsRefused)
{
    CErrCorr ec;
    Complex t[48];
    Complex m[16];
    for (Complex& v : t)
        v = 1.0;
    for (Complex& v : m)
        v = 0.5;
    for (int n : {0, 5, -1, 16})
    {
        Complex out[16];
        for (Complex& v : out)
            v = Complex(9.0, 9.0);
        // Refusal means returning -1 and leaving the output as it was.
        EXPECT_EQ(ec.TCorFourPort(n, m, t, out), -1) << n;
        for (const Complex& v : out)
            EXPECT_EQ(v, Complex(9.0, 9.0)) << n;
    }
}

// Zero terms meet the divisor floor (1e-100): huge but finite results.
TEST(ErrCorrNPort, ZeroTermsAreFloored)
{
    Complex t[48];
    for (Complex& v : t)
        v = 0.0;
    // Only m[0] is 0.5; the other readings are zero.
    const Complex m[16] = {0.5};
    Complex out[16];
    CErrCorr ec;
    ASSERT_EQ(ec.TCorFourPort(1, m, t, out), 0);
    // Both tracking and source match count as 1e-100 here, giving 0.5 / 1.5e-100, about 3.3e99.
    EXPECT_TRUE(Near(out[0], 0.5 / (1e-100 + 1e-100 * 0.5), 1e-15));
    ASSERT_EQ(ec.TCorFourPort(2, m, t, out), 0);
    for (int k : {0, 1, 4, 5})
        EXPECT_TRUE(std::isfinite(out[k].real()) && std::isfinite(out[k].imag())) << k;
}

// The intermediate matrices belong to each call: concurrent calls agree with
// serial ones.
TEST(ErrCorrNPort, ConcurrentCallsGiveTheSerialResults)
{
    constexpr int kPoints = 2000;
    Rng rng(1234);
    std::vector<Complex> terms(48 * kPoints);
    std::vector<Complex> measured(16 * kPoints);
    for (int p = 0; p < kPoints; ++p)
    {
        RandomTerms(rng, 4, &terms[48 * p]);
        Measure(RandomDevice(rng, 4), &terms[48 * p], &measured[16 * p]);
    }
    const CErrCorr ec;
    std::vector<Complex> serial(16 * kPoints);
    for (int p = 0; p < kPoints; ++p)
        ec.TCorFourPort(4, &measured[16 * p], &terms[48 * p], &serial[16 * p]);

    constexpr int kThreads = 4;
    // Sized before any thread starts, and thread k writes only to results[k], so no locking is
    // needed.
    std::vector<std::vector<Complex>> results(kThreads, std::vector<Complex>(16 * kPoints));
    std::vector<std::thread> threads;
    // k is captured by value because the loop changes it while earlier threads are still running.
    for (int k = 0; k < kThreads; ++k)
        threads.emplace_back(
            [&, k]
            {
                // Mixes port counts 4, 3 and 2, so neighbouring threads work on different sizes at
                // the same point. Intermediates shared between calls would then be likely to
                // disturb each other.
                for (int p = 0; p < kPoints; ++p)
                    ec.TCorFourPort(4 - (k + p) % 3, &measured[16 * p], &terms[48 * p], &results[k][16 * p]);
                // The four-port pass rewrites all 16 entries of each point, replacing the mixed
                // results so that they can be compared with the serial ones.
                for (int p = 0; p < kPoints; ++p)
                    ec.TCorFourPort(4, &measured[16 * p], &terms[48 * p], &results[k][16 * p]);
            });
    for (std::thread& th : threads)
        th.join();
    // Exact equality is intended: the same inputs must give the same values, and a NaN would fail
    // because it never equals itself.
    for (int k = 0; k < kThreads; ++k)
        EXPECT_TRUE(results[k] == serial) << "thread " << k;
}

} // namespace
