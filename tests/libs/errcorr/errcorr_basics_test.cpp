// Divisor floor, exported extras and the standard record's binary layout.

#include <cstring>

#include "errcorr_test_util.h"

using namespace errcorr_test;

namespace
{

// A magnitude strictly below 1e-100 becomes +1e-100 and loses its sign, as -1e-101 shows; -1e-100
// lies on the limit and is kept.
TEST(ErrCorrBasics, RealDivisorFloor)
{
    struct Case
    {
        double in;
        double want;
    };
    const Case cases[] = {{-1e-101, 1e-100}, {1e-101, 1e-100},   {0.0, 1e-100}, {-0.0, 1e-100},
                          {1e-100, 1e-100},  {-1e-100, -1e-100}, {-3.5, -3.5},  {2e-90, 2e-90}};
    for (const Case& c : cases)
    {
        double v = c.in;
        CErrCorr::DEVISOR_VALID(v);
        EXPECT_EQ(v, c.want) << c.in;
    }
}

// The magnitude decides, not the parts: (3e-101, 4e-101) has magnitude 5e-101 and is replaced by a
// real 1e-100, while (6e-101, 8e-101) stays although both parts are below the floor.
TEST(ErrCorrBasics, ComplexDivisorFloor)
{
    struct Case
    {
        Complex in;
        Complex want;
    };
    const Case cases[] = {
        {{3e-101, 4e-101}, {1e-100, 0.0}},    {{0.0, 0.0}, {1e-100, 0.0}},
        {{-9e-101, 0.0}, {1e-100, 0.0}},      {{1e-100, 1e-100}, {1e-100, 1e-100}},
        {{0.0, -1e-100}, {0.0, -1e-100}},     {{1e-300, 0.0}, {1e-100, 0.0}},
        {{6e-101, 8e-101}, {6e-101, 8e-101}}, // magnitude exactly 1e-100
        {{0.25, -7.0}, {0.25, -7.0}},
    };
    for (const Case& c : cases)
    {
        Complex v = c.in;
        CErrCorr::DEVISOR_VALID(v);
        EXPECT_EQ(v, c.want) << c.in.real() << " " << c.in.imag();
    }
}

TEST(ErrCorrBasics, ExportedExtras)
{
    EXPECT_EQ(fnerrcorr(), 42);
    EXPECT_EQ(nerrcorr, 0);
}

// The nine doubles all differ, so two fields swapped in the byte layout would show up in the
// comparison.
CalParaStd SampleRecord()
{
    CalParaStd s;
    s.fmin = 1.0;
    s.fmax = 2.0;
    s.offsetZ0 = 50.0;
    s.offsetDelay = -0.5;
    s.offsetLoss = 0.25;
    s.coef[0] = 3.0;
    s.coef[1] = -2.0;
    s.coef[2] = 0.0;
    s.coef[3] = 1e300;
    s.type = 6;
    s.waveguide = 1;
    s.reserved[0] = 0xAA; // padding is never written
    return s;
}

// Bytes by hand: IEEE 754 doubles, little-endian, then type, flag, 6 zeros.
TEST(ErrCorrBasics, StandardRecordBytes)
{
    const uint8_t want[80] = {
        0,    0,    0,    0,    0,    0,    0xF0, 0x3F, // 1.0
        0,    0,    0,    0,    0,    0,    0x00, 0x40, // 2.0
        0,    0,    0,    0,    0,    0,    0x49, 0x40, // 50.0
        0,    0,    0,    0,    0,    0,    0xE0, 0xBF, // -0.5
        0,    0,    0,    0,    0,    0,    0xD0, 0x3F, // 0.25
        0,    0,    0,    0,    0,    0,    0x08, 0x40, // 3.0
        0,    0,    0,    0,    0,    0,    0x00, 0xC0, // -2.0
        0,    0,    0,    0,    0,    0,    0x00, 0x00, // 0.0
        0x9C, 0x75, 0x00, 0x88, 0x3C, 0xE4, 0x37, 0x7E, // 1e300
        6,    1,    0,    0,    0,    0,    0,    0,
    };
    uint8_t out[80];
    // The fill makes a skipped byte visible: the last six must be written as zeros, not merely
    // left alone.
    std::memset(out, 0x55, sizeof out);
    WriteCalParaStd(SampleRecord(), out);
    EXPECT_EQ(std::memcmp(out, want, 80), 0);

    CalParaStd back;
    // Stops the test on failure, since the checks below need a filled record. Reading the bytes
    // and writing them again must reproduce all 80.
    ASSERT_TRUE(ReadCalParaStd(want, sizeof want, back));
    uint8_t again[80];
    WriteCalParaStd(back, again);
    EXPECT_EQ(std::memcmp(again, want, 80), 0);
    EXPECT_EQ(back.type, 6);
    EXPECT_EQ(back.waveguide, 1);
    EXPECT_EQ(back.coef[3], 1e300);
    EXPECT_EQ(back.reserved[0], 0);
}

TEST(ErrCorrBasics, ShortStandardRecordIsRefused)
{
    uint8_t bytes[80] = {};
    // Starts from a filled record to show that a refused read, whether one byte short or from
    // null, leaves the earlier values in place.
    CalParaStd s = SampleRecord();
    EXPECT_FALSE(ReadCalParaStd(bytes, 79, s));
    EXPECT_FALSE(ReadCalParaStd(nullptr, 80, s));
    EXPECT_EQ(s.fmax, 2.0);
    EXPECT_EQ(s.type, 6);
}

} // namespace
