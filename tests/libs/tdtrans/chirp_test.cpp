#include "tdfft.h"
#include "tdfft_mixed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using cd = std::complex<double>;

// The convolution one step after the other, written out from its definition
// with the library's transform: the fused run must give these very bits.
std::vector<cd> Reference(const std::vector<cd>& in, const std::vector<double>* weights,
                          const std::vector<cd>& pre, const std::vector<cd>& filter,
                          const std::vector<cd>& post, std::size_t count, std::size_t outCount)
{
    const std::size_t length = filter.size();
    std::vector<cd> x(length, cd(0, 0));
    for (std::size_t i = 0; i < count; ++i)
        x[i] = weights ? tdfft::Product((*weights)[i] * in[i], pre[i]) : tdfft::Product(in[i], pre[i]);
    EXPECT_EQ(tdfft::Transform(x.data(), length, 1), 0);
    for (std::size_t k = 0; k < length; ++k)
        x[k] = tdfft::Product(x[k], filter[k]);
    EXPECT_EQ(tdfft::Transform(x.data(), length, 0), 0);
    std::vector<cd> out(outCount);
    for (std::size_t k = 0; k < outCount; ++k)
        out[k] = tdfft::Product(x[k], post[k]);
    return out;
}

bool SameBits(const std::vector<cd>& a, const std::vector<cd>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(cd)) == 0;
}

// Restores the full vector width when a test ends, however it ends.
struct WidthLimit
{
    explicit WidthLimit(int bits) { tdfft::LimitVectorWidth(bits); }
    ~WidthLimit() { tdfft::LimitVectorWidth(512); }
};

struct Case
{
    std::size_t length;
    std::size_t count;
    std::size_t outCount;
};

// Powers of two (short ones fused, long ones step by step), 3·2^k and 5·2^k
// (fused), and lengths that always go step by step: a sub-transform too
// short, an odd factor of 7, two odd factors. The counts are those of
// band-pass (N inputs, N outputs) and low-pass (N + 1) runs of 201, 1601 and
// 20001 points, and the ends of the range.
const Case kCases[] = {
    {512, 201, 201},
    {512, 202, 202},
    {4096, 1601, 1601},
    {4096, 1602, 1602},
    {40960, 20001, 20001},
    {40960, 20002, 20002},
    {128, 1, 128},
    {128, 128, 1},
    {8192, 4000, 8192},
    {16384, 5000, 5001},
    {12, 5, 7},
    {96, 40, 41},
    {1536, 700, 700},
    {20, 9, 10},
    {80, 33, 33},
    {2560, 1200, 1200},
    {5120, 2001, 2000},
    {40960, 40960, 3},
    {10, 4, 4},
    {448, 200, 200},
    {240, 100, 100},
    {3, 2, 2},
};
} // namespace

TEST(TdChirpConvolve, FusedRunEqualsTheStepsBitForBit)
{
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int width : {512, 256, 0})
    {
        WidthLimit limit(width);
        for (const Case& c : kCases)
        {
            std::vector<cd> in(c.count), pre(c.count), filter(c.length), post(c.outCount);
            std::vector<double> weights(c.count);
            for (auto* v : {&in, &pre, &filter, &post})
                for (cd& z : *v)
                    z = cd(u(gen), u(gen));
            for (double& w : weights)
                w = u(gen);
            for (bool weighted : {false, true})
            {
                const auto* w = weighted ? &weights : nullptr;
                const auto expected = Reference(in, w, pre, filter, post, c.count, c.outCount);
                std::vector<cd> out(c.outCount, cd(7, 7));
                const tdfft::ChirpSteps steps{in.data(),     w ? w->data() : nullptr,
                                              pre.data(),    c.count,
                                              filter.data(), c.length,
                                              post.data(),   out.data(),
                                              c.outCount};
                ASSERT_EQ(tdfft::ChirpConvolve(steps), 0);
                EXPECT_TRUE(SameBits(out, expected))
                    << "width " << width << " length " << c.length << " count " << c.count << " out "
                    << c.outCount << " weighted " << weighted;
                std::vector<cd> stepwise(c.outCount);
                tdfft::ChirpSteps again = steps;
                again.out = stepwise.data();
                ASSERT_EQ(tdfft::ChirpConvolveStepByStep(again), 0);
                EXPECT_TRUE(SameBits(stepwise, expected)) << "step by step, length " << c.length;
            }
        }
    }
}

// A run writes its results over its own input, as the transform's low-pass
// and gated runs use it.
TEST(TdChirpConvolve, OutputMayBeTheInput)
{
    std::mt19937 gen(8);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const Case& c : {Case{512, 202, 202}, Case{40960, 20002, 20002}, Case{1536, 700, 700}})
    {
        std::vector<cd> pre(c.count), filter(c.length), post(c.outCount);
        std::vector<cd> buffer(c.length);
        for (auto* v : {&pre, &filter, &post, &buffer})
            for (cd& z : *v)
                z = cd(u(gen), u(gen));
        const std::vector<cd> in(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(c.count));
        const auto expected = Reference(in, nullptr, pre, filter, post, c.count, c.outCount);
        const tdfft::ChirpSteps steps{buffer.data(), nullptr,     pre.data(),    c.count,   filter.data(),
                                      c.length,      post.data(), buffer.data(), c.outCount};
        ASSERT_EQ(tdfft::ChirpConvolve(steps), 0);
        buffer.resize(c.outCount);
        EXPECT_TRUE(SameBits(buffer, expected)) << c.length;
    }
}

TEST(TdChirpConvolve, CountsPastTheLengthAreRefusedAndTouchNothing)
{
    std::vector<cd> in(9, cd(1, 0)), pre(9, cd(1, 0)), filter(8, cd(1, 0)), post(9, cd(1, 0));
    for (const Case& c : {Case{8, 9, 8}, Case{8, 8, 9}})
    {
        std::vector<cd> out(9, cd(3, 4));
        const tdfft::ChirpSteps steps{in.data(), nullptr,     pre.data(), c.count,   filter.data(),
                                      c.length,  post.data(), out.data(), c.outCount};
        EXPECT_EQ(tdfft::ChirpConvolve(steps), -3);
        EXPECT_EQ(tdfft::ChirpConvolveStepByStep(steps), -3);
        EXPECT_EQ(out, std::vector<cd>(9, cd(3, 4)));
    }
}
