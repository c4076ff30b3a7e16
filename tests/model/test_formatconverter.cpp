#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "errcorr.h"
#include "model/traceformatconverter.h"

namespace
{
using C = std::complex<double>;

// The converter's pairs for in, as a list as long as the count it wrote
// (the places after it hold a mark the converter must not have written).
std::vector<C> Convert(CTraceFormatConverter& conv, const CErrCorr& math, const std::vector<C>& in, TraceFormat f,
                       double df)
{
    std::vector<C> out(in.size() + 1, C(9, 9));
    const int written = conv.ConvertToFormat(&math, in.data(), in.size(), out.data(), f, df);
    EXPECT_EQ(out.back(), C(9, 9));
    out.resize(size_t(written));
    return out;
}

TEST(TraceFormatConverter, CodeTableUsesEachFormatsFormula)
{
    CErrCorr math;
    CTraceFormatConverter conv;
    const std::vector<C> in{C(0.3, -0.4), C(-0.1, 0.2)};
    struct Case
    {
        int code;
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
        const std::vector<C> out = Convert(conv, math, in, TraceFormat(c.code), 1e6);
        ASSERT_EQ(out.size(), 2u) << c.code;
        // The values alone are the pairs' first parts, to the bit.
        double values[3] = {9, 9, 9};
        ASSERT_EQ(conv.ConvertToValues(&math, in.data(), in.size(), values, TraceFormat(c.code), 1e6), 2);
        EXPECT_EQ(values[2], 9.0);
        for (size_t i = 0; i < in.size(); ++i)
        {
            EXPECT_NEAR(out[i].real(), c.value(in[i]), 1e-9) << c.code;
            EXPECT_EQ(out[i].imag(), 0.0) << c.code;
            EXPECT_EQ(values[i], out[i].real()) << c.code;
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
    for (int code = 10; code <= 17; ++code)
    {
        EXPECT_EQ(Convert(conv, math, in, TraceFormat(code), 1e6), in) << code;
        // No values alone: the chart formats draw the points.
        double values[3] = {9, 9, 9};
        EXPECT_EQ(conv.ConvertToValues(&math, in.data(), in.size(), values, TraceFormat(code), 1e6), 0);
        EXPECT_EQ(values[0], 9.0);
    }
}

TEST(TraceFormatConverter, EmptyInputLeavesOutput)
{
    CErrCorr math;
    CTraceFormatConverter conv;
    for (TraceFormat f : {TraceFormat::LogMag, TraceFormat::Phase, TraceFormat::GroupDelay, TraceFormat::SmithLin})
    {
        C out(1, 2);
        double value = 3;
        EXPECT_EQ(conv.ConvertToFormat(&math, nullptr, 0, &out, f, 1e6), 0);
        EXPECT_EQ(conv.ConvertToValues(&math, nullptr, 0, &value, f, 1e6), 0);
        EXPECT_EQ(out, C(1, 2));
        EXPECT_EQ(value, 3.0);
    }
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
    conv.SetValue(C(0, 0));
    std::vector<C> out = Convert(conv, math, in, TraceFormat::GroupDelay, df);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_DOUBLE_EQ(out[0].real(), d(in[0], in[1]));
    EXPECT_DOUBLE_EQ(out[1].real(), d(in[0], in[1]));
    EXPECT_DOUBLE_EQ(out[2].real(), d(in[1], in[2]));
    for (const C& v : out)
        EXPECT_NEAR(v.real(), tau, 1e-12); // single-precision pi in the phase

    const C q = std::polar(1.0, -2 * std::numbers::pi * (1e9 - df) * tau);
    conv.SetValue(q);
    out = Convert(conv, math, in, TraceFormat::GroupDelay, df);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_DOUBLE_EQ(out[0].real(), d(q, in[0]));
    EXPECT_DOUBLE_EQ(out[1].real(), d(in[0], in[1]));
    EXPECT_DOUBLE_EQ(out[2].real(), d(in[1], in[2]));

    // One point and nothing before it: no pair, no value.
    // The values alone: the same numbers.
    double values[3];
    ASSERT_EQ(conv.ConvertToValues(&math, in.data(), 3, values, TraceFormat::GroupDelay, df), 3);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(values[i], out[i].real());

    // One point and nothing before it: no pair, no value; with a point
    // before it, one.
    conv.SetValue(C(0, 0));
    EXPECT_TRUE(Convert(conv, math, {in[0]}, TraceFormat::GroupDelay, df).empty());
    conv.SetValue(q);
    out = Convert(conv, math, {in[0]}, TraceFormat::GroupDelay, df);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].real(), d(q, in[0]));
}

} // namespace
