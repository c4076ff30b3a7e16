// Replies: termination, joining, numbers and definite-length blocks.
#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "scpitesthost.h"

namespace
{
class ScpiReplies : public ScpiFixture
{
  protected:
    void SetUp() override
    {
        ScpiFixture::SetUp();
        ScpiCommandSource = kScpiSourceTcp;
        ScpiSetReplySink(kScpiSourceTcp, [this](const char* b, std::size_t n) { sent.append(b, n); });
    }
    std::string sent;
};

std::string Printf(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%+-.11E", v);
    return text;
}

TEST_F(ScpiReplies, NumbersPrintAsTheCLibraryDoes)
{
    std::mt19937_64 random(7);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -2.5e-1,
                                  1e-300,
                                  5e-324,
                                  1.7976931348623157e308,
                                  0.1,
                                  9.999999999995,
                                  9.9999999999949996,
                                  1e21,
                                  123456789012345678.0,
                                  INFINITY,
                                  -INFINITY,
                                  NAN};
    for (int i = 0; i < 20000; ++i)
    {
        const double v = std::bit_cast<double>(bits(random));
        values.push_back(v);
        values.push_back(
            std::ldexp(static_cast<double>(bits(random) % 100000), static_cast<int>(i % 80) - 40));
    }
    for (double v : values)
    {
        std::string mine;
        ScpiAppendReal(mine, v);
        ASSERT_EQ(mine, Printf(v)) << std::hexfloat << v;
    }
}

TEST_F(ScpiReplies, TerminationAndEmptyReplies)
{
    ScpiSendReply("1");
    ScpiSendReply("2\n");
    ScpiSendReply(std::string("3\0junk", 6));
    EXPECT_EQ(sent, "1\n2\n3\n");
    ScpiSendReply("");
    EXPECT_EQ(NextError().substr(0, 26), "-400,\"Query error;No data;");
    ScpiDataFormat = kScpiFormatReal;
    ScpiSendReply("");
    EXPECT_EQ(g_ScpiErrorQueue.Count(), 0);
}

TEST_F(ScpiReplies, QueriesOfOneMessageShareOneLine)
{
    ScpiFixture::SetUp(); // the fixture's own capture
    host.channels = 2;
    EXPECT_EQ(Run("*IDN?;SYST:ERR?"),
              "Norvane Technologies,R7402K,00000000000000,V1.1.3.15;+0,\"No error\"\n");
    EXPECT_EQ(Run("*ESR?;*STB?;SERV:CHAN:COUN?"), "0;0x00,(0);16\n");
    // A query that answers nothing still leaves a terminated line, and the
    // next message starts afresh.
    EXPECT_EQ(Run("*ESR?;SERV:CHAN5:TRAC:ACT?"), "0\n");
    // The channel that was not found is a device-dependent error.
    EXPECT_EQ(Run("*ESR?"), "8\n");
}

// A query that answers nothing (refused for its parameter, its channel, an
// undefined header's set form) leaves no empty field: the replies that came
// are joined with ';', wherever the silent one stood, and the line ends once.
TEST_F(ScpiReplies, AQueryThatAnswersNothingLeavesNoEmptyField)
{
    ScpiFixture::SetUp();
    host.channels = 2;
    const struct
    {
        const char* message;
        const char* reply;
    } cases[] = {
        {"SERV:CHAN:COUN?;SERV:CHAN5:TRAC:ACT?;SERV:PORT:COUN?", "16;4\n"},
        {"SERV:CHAN5:TRAC:ACT?;SERV:PORT:COUN?", "4\n"},
        {"SERV:PORT:COUN?;SERV:CHAN5:TRAC:ACT?", "4\n"},
        {"SERV:CHAN5:TRAC:ACT?;SERV:CHAN5:TRAC:ACT?", ""},
        {"*ESE?;MMEM:CAT?;SERV:CHAN5:TRAC:ACT?;*ESE?", "0;0\n"},
        {"SYST:CORR?;SERV:CHAN5:TRAC:ACT?", "0\n"},
        {"SYST:CORR?;SERV:CHAN5:TRAC:ACT?;SYST:CORR?", "0;0\n"},
        {"FOO?;*ESE?", "NONE;0\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.message), c.reply) << c.message;
    // The next message starts afresh.
    EXPECT_EQ(Run("*ESE?"), "0\n");
}

// A reply text that ends with its own line feed (a marker's values, the
// calibration method) is joined without it: one line for the message. A
// block (sent as it is, "#...") that ends with its own line feed ends the
// line once: the message's end adds none after it (it once added a second,
// which the client read as an empty reply to its next query).
TEST_F(ScpiReplies, RepliesWithTheirOwnLineFeedShareOneLine)
{
    const struct
    {
        std::vector<std::string> replies;
        const char* line;
    } cases[] = {
        {{"1\n", "2"}, "1;2\n"},
        {{"1\n", "2\n", "3\n"}, "1;2;3\n"},
        {{"1", "2\n"}, "1;2\n"},
        {{"a,b\n", "c"}, "a,b;c\n"},
        {{"1", "#10\n"}, "1;#10\n"},
        {{"1\n", "#10\n"}, "1;#10\n"},
        {{"#10\n", "1"}, "#10\n1\n"},
        {{"1", "#10\n", "2"}, "1;#10\n2\n"},
        {{"1", "#13abc"}, "1;#13abc\n"},
    };
    for (const auto& c : cases)
    {
        sent.clear();
        const int n = static_cast<int>(c.replies.size());
        ScpiBeginMessage(n, n);
        for (const std::string& r : c.replies)
            if (r.front() == '#')
                ScpiSendRaw(r.data(), static_cast<std::ptrdiff_t>(r.size()));
            else
                ScpiSendReply(r);
        ScpiEndMessage();
        EXPECT_EQ(sent, c.line) << c.replies.front() << ", " << c.replies.back();
    }
}

TEST_F(ScpiReplies, BinaryValuesInBothByteOrders)
{
    unsigned char b[8];
    ScpiPutReal64(1.0, b);
    EXPECT_EQ(std::memcmp(b, "\x3F\xF0\0\0\0\0\0\0", 8), 0);
    ScpiByteOrder = kScpiOrderSwapped;
    ScpiPutReal64(1.0, b);
    EXPECT_EQ(std::memcmp(b, "\0\0\0\0\0\0\xF0\x3F", 8), 0);
    ScpiPutReal32(1.0, b);
    EXPECT_EQ(std::memcmp(b, "\0\0\x80\x3F", 4), 0);
    ScpiByteOrder = kScpiOrderNormal;
    ScpiPutReal32(-2.0, b);
    EXPECT_EQ(std::memcmp(b, "\xC0\0\0\0", 4), 0);
    ScpiPutReal64(1.0, nullptr);
    ScpiPutReal32(-1e300, b); // beyond single precision: an infinity
    EXPECT_EQ(std::memcmp(b, "\xFF\x80\0\0", 4), 0);
    EXPECT_EQ(ScpiToSingle(3.4028235e38), 3.4028234663852886e38f);
}

TEST_F(ScpiReplies, BlocksOfTraceData)
{
    std::vector<std::complex<double>> trace(201);
    for (int i = 0; i < 201; ++i)
        trace[static_cast<std::size_t>(i)] = {i * 0.5, -i * 0.25};
    const std::complex<double>* arrays[] = {trace.data()};
    std::string reply = "stale";
    ScpiFormatTraceData(1, arrays, 201, reply, kScpiFormatReal32);
    EXPECT_TRUE(reply.empty());
    ASSERT_EQ(sent.size(), 1617u);
    EXPECT_EQ(sent.substr(0, 8), "#6001608");
    EXPECT_EQ(sent.back(), '\n');
    // Point 3: 1.5, -0.75 as big-endian floats.
    EXPECT_EQ(std::memcmp(sent.data() + 8 + 3 * 8, "\x3F\xC0\0\0\xBF\x40\0\0", 8), 0);

    std::vector<std::vector<std::complex<double>>> four(4, std::vector<std::complex<double>>(20001, {1, 2}));
    const std::complex<double>* all[] = {four[0].data(), four[1].data(), four[2].data(), four[3].data()};
    sent.clear();
    ScpiFormatTraceData(4, all, 20001, reply, kScpiFormatReal);
    EXPECT_EQ(sent.substr(0, 9), "#71280064");
    EXPECT_EQ(sent.size(), 9u + 1280064u + 1u);

    sent.clear();
    ScpiFormatTraceData(1, arrays, 20002, reply, kScpiFormatAscii); // more than the instrument holds
    EXPECT_TRUE(reply.empty());
    ScpiFormatTraceData(1, arrays, 0, reply, kScpiFormatReal);
    EXPECT_TRUE(sent.empty());
}

// Every value of a block, in both byte orders and both sizes, has the bytes
// of the value sent alone: long runs, the ends of the single range, NaN,
// infinities, zeros of both signs and subnormals.
TEST_F(ScpiReplies, BlockBytesEqualValuesSentOneByOne)
{
    std::mt19937_64 random(11);
    std::uniform_int_distribution<std::uint64_t> bits;
    std::uniform_real_distribution<double> unit(-2.0, 2.0);
    const double specials[] = {0.0,
                               -0.0,
                               NAN,
                               -NAN,
                               INFINITY,
                               -INFINITY,
                               3.4028234663852886e38,
                               -3.4028234663852886e38,
                               3.4028235e38,
                               -3.4028235e38,
                               3.4028235677973366e38,
                               -3.4028235677973366e38,
                               1e39,
                               -1e300,
                               1e-40,
                               5e-324,
                               1e-46,
                               1.7976931348623157e308};
    // Three arrays: the first in range throughout, the second with a
    // special value in some chunks, the third random bit patterns.
    // An odd count: every run ends in values short of a whole vector group.
    const int points = 1001;
    std::vector<std::vector<std::complex<double>>> arrays(3, std::vector<std::complex<double>>(points));
    for (int p = 0; p < points; ++p)
    {
        arrays[0][std::size_t(p)] = {unit(random), unit(random) * 1e30};
        arrays[1][std::size_t(p)] = {unit(random), unit(random)};
        if (p % 97 == 7)
            arrays[1][std::size_t(p)] = {specials[std::size_t(p / 97) % std::size(specials)], 0.5};
        arrays[2][std::size_t(p)] = {std::bit_cast<double>(bits(random)),
                                     std::bit_cast<double>(bits(random))};
    }
    for (std::size_t k = 0; k < std::size(specials); ++k)
        arrays[2][k] = {specials[k], specials[std::size(specials) - 1 - k]};
    const std::complex<double>* data[] = {arrays[0].data(), arrays[1].data(), arrays[2].data()};
    // The rounding mode is the one the single values round in, also in
    // long runs.
    struct NearestAfterwards
    {
        ~NearestAfterwards() { fesetround(FE_TONEAREST); }
    } nearestAfterwards;
    // Every conversion loop the processor can run gives the same bytes;
    // the widest is used again afterwards.
    struct WidestAfterwards
    {
        ~WidestAfterwards() { ScpiSetVectorWidth(ScpiVectorWidth::Avx2); }
    } widestAfterwards;
    for (ScpiVectorWidth width : {ScpiVectorWidth::Scalar, ScpiVectorWidth::Avx2})
        for (int rounding : {FE_TONEAREST, FE_UPWARD, FE_TOWARDZERO})
            for (int order : {kScpiOrderNormal, kScpiOrderSwapped})
                for (int format : {kScpiFormatReal, kScpiFormatReal32})
                {
                    if (!ScpiSetVectorWidth(width))
                        continue;
                    fesetround(rounding);
                    ScpiByteOrder = order;
                    const std::size_t size = format == kScpiFormatReal ? 8 : 4;
                    std::string expected = ScpiBlockHeader(3 * points * 2 * size);
                    for (const auto& a : arrays)
                        for (const std::complex<double>& z : a)
                            for (double v : {z.real(), z.imag()})
                            {
                                unsigned char b[8];
                                if (format == kScpiFormatReal)
                                {
                                    // Most significant byte first unless swapped, from the bits.
                                    const std::uint64_t u = std::bit_cast<std::uint64_t>(v);
                                    for (int i = 0; i < 8; ++i)
                                        b[order == kScpiOrderSwapped ? i : 7 - i] =
                                            static_cast<unsigned char>(u >> (8 * i));
                                }
                                else
                                    ScpiPutReal32(v, b);
                                expected.append(reinterpret_cast<const char*>(b), size);
                            }
                    expected += '\n';
                    sent.clear();
                    std::string reply;
                    ScpiFormatTraceData(3, data, points, reply, format);
                    ASSERT_EQ(sent.size(), expected.size());
                    EXPECT_TRUE(sent == expected) << "format " << format << " order " << order << " rounding "
                                                  << rounding << " width " << int(width);

                    // A list of reals: the imaginary parts of the second array.
                    std::vector<double> values;
                    std::string list = ScpiBlockHeader(points * size);
                    for (const std::complex<double>& z : arrays[2])
                    {
                        values.push_back(z.imag());
                        unsigned char b[8];
                        if (format == kScpiFormatReal)
                            ScpiPutReal64(z.imag(), b);
                        else
                            ScpiPutReal32(z.imag(), b);
                        list.append(reinterpret_cast<const char*>(b), size);
                    }
                    list += '\n';
                    sent.clear();
                    ScpiFormatRealArray(values.data(), points, reply, format);
                    EXPECT_TRUE(sent == list) << "format " << format << " order " << order << " rounding "
                                              << rounding << " width " << int(width);
                }
    ScpiByteOrder = kScpiOrderNormal;
}

TEST_F(ScpiReplies, AsciiPairsAndValues)
{
    const std::complex<double> z[] = {{1.0, -0.25}, {0.0, 2.0}};
    const std::complex<double>* arrays[] = {z};
    std::string reply;
    ScpiFormatTraceData(1, arrays, 2, reply, kScpiFormatAscii);
    EXPECT_EQ(reply, "+1.00000000000E+00,-2.50000000000E-01,+0.00000000000E+00,+2.00000000000E+00");

    const double re[] = {1.0, 0.0}, im[] = {-0.25, 1.0};
    const double* first[] = {re};
    const double* second[] = {im};
    int codes[] = {0};
    ScpiFormatTraceValues(1, first, second, 2, reply, codes, kScpiFormatAscii);
    EXPECT_EQ(reply, "+1.00000000000E+00, -2.50000000000E-01,+0.00000000000E+00, +1.00000000000E+00");
    // Smith (R+jX) at 50 ohm: 1 - 0.25j gives -50 - j400, and j gives j50.
    codes[0] = 13;
    ScpiFormatTraceValues(1, first, second, 2, reply, codes, kScpiFormatAscii);
    std::vector<double> numbers;
    for (const char* p = reply.c_str(); *p;)
    {
        char* end = nullptr;
        numbers.push_back(std::strtod(p, &end));
        p = end;
        while (*p == ',' || *p == ' ')
            ++p;
    }
    ASSERT_EQ(numbers.size(), 4u);
    EXPECT_NEAR(numbers[0], -50.0, 1e-9);
    EXPECT_NEAR(numbers[1], -400.0, 1e-9);
    EXPECT_NEAR(numbers[2], 0.0, 1e-9);
    EXPECT_NEAR(numbers[3], 50.0, 1e-9);
    // Polar (log): |1 - 0.25j| in dB and its phase.
    codes[0] = 15;
    ScpiFormatTraceValues(1, first, second, 1, reply, codes, kScpiFormatAscii);
    const double db = 20 * std::log10(std::abs(std::complex<double>(1.0, -0.25)));
    EXPECT_NEAR(std::strtod(reply.c_str(), nullptr), db, 1e-6);
    EXPECT_NEAR(std::strtod(reply.c_str() + reply.find(", ") + 2, nullptr), -14.0362434679, 1e-4);

    const double values[] = {0.1, -3.0};
    ScpiFormatRealArray(values, 2, reply, kScpiFormatAscii);
    EXPECT_EQ(reply, "+1.00000001490E-01,-3.00000000000E+00");
    sent.clear();
    ScpiFormatRealArray(values, 2, reply, kScpiFormatReal);
    EXPECT_EQ(sent.substr(0, 8), "#6000016");
    EXPECT_EQ(ScpiBlockHeader(999999), "#6999999");
    EXPECT_EQ(ScpiBlockHeader(1000000), "#71000000");
    EXPECT_EQ(ScpiBlockHeader(10000000), "#810000000");
}
} // namespace
