#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "errcorr.h"
#include "model/traceformatconverter.h"

namespace
{
using C = std::complex<double>;

TEST(TraceFormatConverter, CodeTableUsesEachFormatsFormula)
{
    CErrCorr math;
    CTraceFormatConverter conv;
    const std::vector<C> in{C(0.3, -0.4), C(-0.1, 0.2)};
    struct Case
    {
        unsigned code;
        std::function<double(const C&)> value;
    };
    const Case cases[] = {
        {0, [&](const C& p) { return math.TGetMagnRL(p); }},
        {1, [&](const C& p) { return math.TGetMagnSWR(p); }},
        {2, [&](const C& p) { return math.TGetPhaseDegrees(p); }},
        {3, [&](const C& p) { return math.TGetPhaseDegrees(p); }},
        {5, [&](const C& p) { return math.TGetMagnLinear(p); }},
        {6, [](const C& p) { return p.real(); }},
        {7, [](const C& p) { return p.imag(); }},
        {8, [](const C& p) { return std::abs(50.0 * (1.0 + p) / (1.0 - p)); }},
        // Code 9 and codes beyond the table fall back to SWR.
        {9, [&](const C& p) { return math.TGetMagnSWR(p); }},
        {18, [&](const C& p) { return math.TGetMagnSWR(p); }},
        {42, [&](const C& p) { return math.TGetMagnSWR(p); }},
    };
    for (const Case& c : cases)
    {
        std::vector<C> out{C(9, 9), C(9, 9), C(9, 9)};
        ASSERT_EQ(conv.ConvertToFormat(&math, in, out, c.code, 1e6), 2) << c.code;
        ASSERT_EQ(out.size(), 2u) << c.code;
        for (size_t i = 0; i < in.size(); ++i)
        {
            EXPECT_NEAR(out[i].real(), c.value(in[i]), 1e-9) << c.code;
            EXPECT_EQ(out[i].imag(), 0.0) << c.code;
        }
    }
    // The SWR of these points differs from every other formula above.
    EXPECT_GT(math.TGetMagnSWR(in[0]), 1.0);
}

TEST(TraceFormatConverter, SmithAndPolarPassPointsThrough)
{
    CErrCorr math;
    CTraceFormatConverter conv;
    const std::vector<C> in{C(0.3, -0.4), C(-0.1, 0.2), C(1, 0)};
    for (unsigned code = 10; code <= 17; ++code)
    {
        std::vector<C> out;
        EXPECT_EQ(conv.ConvertToFormat(&math, in, out, code, 1e6), 3);
        EXPECT_EQ(out, in) << code;
    }
}

TEST(TraceFormatConverter, EmptyInputLeavesOutput)
{
    CErrCorr math;
    CTraceFormatConverter conv;
    std::vector<C> out{C(1, 2)};
    EXPECT_EQ(conv.ConvertToFormat(&math, {}, out, 0, 1e6), 0);
    EXPECT_EQ(out, std::vector<C>{C(1, 2)});
}

TEST(TraceFormatConverter, ImpedanceAtTheChartEdges)
{
    EXPECT_EQ(CTraceFormatConverter::ImpedanceMagnitude(C(1, 0)), 9999999999.0);
    EXPECT_DOUBLE_EQ(CTraceFormatConverter::ImpedanceMagnitude(C(0, 0)), 50.0);
    EXPECT_DOUBLE_EQ(CTraceFormatConverter::ImpedanceMagnitude(C(-1, 0)), 0.0);
    EXPECT_DOUBLE_EQ(CTraceFormatConverter::ImpedanceMagnitude(C(0, 1)), 50.0); // j50 ohm
}

TEST(TraceFormatConverter, GroupDelayOfAPureDelayAndItsBlockSeeding)
{
    CErrCorr math;
    const double tau = 2.5e-9, df = 1e6;
    std::vector<C> in;
    for (int i = 0; i < 3; ++i)
        in.push_back(std::polar(1.0, -2 * std::numbers::pi * (1e9 + i * df) * tau));
    auto d = [&](const C& a, const C& b) { return math.TGetGroupDelay(a, b, df) * 1e-9; };

    CTraceFormatConverter conv;
    std::vector<C> out;
    conv.SetValue(C(0, 0));
    ASSERT_EQ(conv.ConvertToFormat(&math, in, out, 4, df), 3);
    EXPECT_DOUBLE_EQ(out[0].real(), d(in[0], in[1]));
    EXPECT_DOUBLE_EQ(out[1].real(), d(in[0], in[1]));
    EXPECT_DOUBLE_EQ(out[2].real(), d(in[1], in[2]));
    for (const C& v : out)
        EXPECT_NEAR(v.real(), tau, 1e-12); // single-precision pi in the phase

    const C q = std::polar(1.0, -2 * std::numbers::pi * (1e9 - df) * tau);
    conv.SetValue(q);
    ASSERT_EQ(conv.ConvertToFormat(&math, in, out, 4, df), 3);
    EXPECT_DOUBLE_EQ(out[0].real(), d(q, in[0]));
    EXPECT_DOUBLE_EQ(out[1].real(), d(in[0], in[1]));
    EXPECT_DOUBLE_EQ(out[2].real(), d(in[1], in[2]));

    // One point and nothing before it: no pair, no value.
    conv.SetValue(C(0, 0));
    EXPECT_EQ(conv.ConvertToFormat(&math, {in[0]}, out, 4, df), 0);
    EXPECT_TRUE(out.empty());
}

} // namespace
