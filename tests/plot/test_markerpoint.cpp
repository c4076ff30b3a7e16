/*
 * Checks how a MarkerPoint is built, cleared and copied, and that it survives a trip through its
 * 40-byte little-endian record. Sample() and kRecordBytes describe one record, as fields and as
 * bytes, so a change to either needs the same change in the other.
 */
#include "core/markerpoint.h"

#include <gtest/gtest.h>

#include <array>

namespace
{

// state -2, stimulus 1.0, values -2.5, 0.5 and 1e9, written by hand from the
// IEEE 754 bit patterns.
constexpr std::array<uint8_t, 40> kRecordBytes = {
    0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, // state, padding
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F, // 1.0
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0, // -2.5
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F, // 0.5
    0x00, 0x00, 0x00, 0x00, 0x65, 0xCD, 0xCD, 0x41, // 1e9
};

MarkerPoint Sample()
{
    MarkerPoint p(1.0, -2.5, 0.5, 1e9);
    // The constructor takes no state and leaves it at 0, so the negative value is set afterwards.
    p.state = -2;
    return p;
}

bool SameFields(const MarkerPoint& a, const MarkerPoint& b)
{
    return a.state == b.state && a.stimulus == b.stimulus && a.value1 == b.value1 && a.value2 == b.value2 &&
           a.value3 == b.value3;
}

TEST(MarkerPoint, ConstructClearAndCopy)
{
    const MarkerPoint p(5e9, 1, 2, 3);
    EXPECT_EQ(p.state, 0);
    EXPECT_EQ(p.stimulus, 5e9);
    EXPECT_EQ(p.value3, 3);

    MarkerPoint copy;
    copy = Sample();
    EXPECT_TRUE(SameFields(copy, Sample()));

    copy.Clear();
    EXPECT_TRUE(SameFields(copy, MarkerPoint(0, 0, 0, 0)));
}

TEST(MarkerPoint, WritesExactBytesAndReadsThemBack)
{
    std::array<uint8_t, 40> bytes;
    bytes.fill(0xAA); // the padding must not keep stale bytes
    WriteMarkerPoint(Sample(), bytes.data());
    EXPECT_EQ(bytes, kRecordBytes);

    auto withPadding = kRecordBytes;
    // Bytes 4 to 7 only align the stimulus to 8 bytes; junk there must neither fail the read nor
    // reach a field.
    withPadding[4] = withPadding[7] = 0x5A;
    MarkerPoint read;
    ASSERT_TRUE(ReadMarkerPoint(withPadding.data(), withPadding.size(), read));
    EXPECT_TRUE(SameFields(read, Sample()));
}

TEST(MarkerPoint, ShortOrMissingInputLeavesTheRecord)
{
    MarkerPoint rec(7, 8, 9, 10);
    // One byte short of a record; the null case below passes the full 40, so only the pointer can
    // cause its refusal.
    EXPECT_FALSE(ReadMarkerPoint(kRecordBytes.data(), 39, rec));
    EXPECT_FALSE(ReadMarkerPoint(nullptr, 40, rec));
    EXPECT_TRUE(SameFields(rec, MarkerPoint(7, 8, 9, 10)));
}

} // namespace
