/*
 * Pins down the stored form of CTimeDomainTrans and what loading it does. One Serialize method
 * works both ways: an archive from ForStoring collects bytes, and one from ForLoading supplies
 * them. A hand-written 104-byte record is the yardstick for storing, and damaged copies of it
 * check that a failed or skipped load leaves the object as it was.
 */
#include "timedomaintrans.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
void Le(std::vector<uint8_t>& out, std::initializer_list<int> bytes)
{
    for (int b : bytes)
        out.push_back(static_cast<uint8_t>(b));
}

// The defaults of a fresh instance, field by field, written out by hand.
std::vector<uint8_t> DefaultRecordBytes()
{
    // 12 tag bytes, seven 4-byte integers and eight 8-byte doubles make 104 bytes. Numbers go low
    // byte first: 6.0 is 0x4018000000000000, so its bytes end in 0x18, 0x40. The order is part of
    // the format, and swapping two fields changes what stored records mean.
    std::vector<uint8_t> b;
    Le(b, {11, 'C', 'T', 'i', 'm', 'e', 'D', 'o', 'm', 'a', 'i', 'n'});
    Le(b, {0, 0, 0, 0});                                     // GateState 0
    Le(b, {0, 0, 0, 0});                                     // TransTimeState 0
    Le(b, {0x3A, 0x8C, 0x30, 0xE2, 0x8E, 0x79, 0x55, 0x3E}); // GateSpanTime 2e-8
    // -1e-8 is half of 2e-8 with the sign turned, so only the exponent and sign bits differ from
    // the bytes above.
    Le(b, {0x3A, 0x8C, 0x30, 0xE2, 0x8E, 0x79, 0x45, 0xBE}); // GateStartTime -1e-8
    Le(b, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x18, 0x40}); // KbesPara 6.0
    Le(b, {0x00, 0x00, 0x00, 0x00, 0x65, 0xCD, 0xCD, 0x41}); // SpanStimu 1e9
    Le(b, {0x00, 0x00, 0x00, 0x00, 0x65, 0xCD, 0xCD, 0x41}); // StartStimu 1e9
    Le(b, {0x54, 0xE4, 0x10, 0x71, 0x73, 0x2A, 0xF9, 0x3E}); // SweepTime 2.4e-5
    Le(b, {1, 0, 0, 0});                                     // TransStimulus 1
    Le(b, {0x3A, 0x8C, 0x30, 0xE2, 0x8E, 0x79, 0x45, 0xBE}); // TransTimeStart -1e-8
    Le(b, {0x3A, 0x8C, 0x30, 0xE2, 0x8E, 0x79, 0x55, 0x3E}); // TransTimeSpan 2e-8
    Le(b, {2, 0, 0, 0});                                     // GateShape 2
    Le(b, {1, 0, 0, 0});                                     // GateType 1
    Le(b, {0xC9, 0, 0, 0});                                  // Points 201
    Le(b, {1, 0, 0, 0});                                     // TransTimeType 1
    return b;
}

void SetOddValues(CTimeDomainTrans& td)
{
    // Each value differs from the one in the default record, so a field that a load loses shows up
    // as its default.
    td.TSetTimeGateParam(1.25e-9, 3.5e-9, 0, 3, 7e-4, 3e5, 6e9, -2e-9, 1.5e-8, 1601, 9.5, 0, 0);
}
} // namespace

TEST(TdSerialize, StoresTheRecordByteForByte)
{
    CTimeDomainTrans td;
    auto ar = CTdArchive::ForStoring();
    ASSERT_TRUE(td.Serialize(ar));
    const auto expected = DefaultRecordBytes();
    ASSERT_EQ(expected.size(), 104u);
    EXPECT_EQ(ar.Bytes(), expected);
}

TEST(TdSerialize, RoundTripRestoresAllFifteen)
{
    CTimeDomainTrans source;
    SetOddValues(source);
    auto out = CTdArchive::ForStoring();
    source.Serialize(out);

    CTimeDomainTrans target;
    // The DC switch has no place in the record; the load must succeed with it off too.
    target.SetEnableDcValue(0);
    auto in = CTdArchive::ForLoading(out.Bytes());
    ASSERT_TRUE(target.Serialize(in));
    TIMEDOMAINTRANSPARAM a, b;
    source.GetTimeDomainTransParam(a);
    target.GetTimeDomainTransParam(b);
    EXPECT_EQ(a.Points, b.Points);
    EXPECT_EQ(a.StartStimu, b.StartStimu);
    EXPECT_EQ(a.SpanStimu, b.SpanStimu);
    EXPECT_EQ(a.SweepTime, b.SweepTime);
    EXPECT_EQ(a.GateStartTime, b.GateStartTime);
    EXPECT_EQ(a.GateSpanTime, b.GateSpanTime);
    EXPECT_EQ(a.GateType, b.GateType);
    EXPECT_EQ(a.GateShape, b.GateShape);
    EXPECT_EQ(a.GateState, b.GateState);
    EXPECT_EQ(a.TransTimeStart, b.TransTimeStart);
    EXPECT_EQ(a.TransTimeSpan, b.TransTimeSpan);
    EXPECT_EQ(a.TransTimeState, b.TransTimeState);
    EXPECT_EQ(a.TransStimulus, b.TransStimulus);
    EXPECT_EQ(a.TransTimeType, b.TransTimeType);
    EXPECT_EQ(a.KbesPara, b.KbesPara);
}

TEST(TdSerialize, WrongTagOrShortArchiveChangesNothing)
{
    auto bytes = DefaultRecordBytes();
    // Byte 0 is the tag length, so this alters the first letter and leaves the length right.
    bytes[1] = 'X';
    auto shortRecord = DefaultRecordBytes();
    // Four bytes short, the record lacks only its last field, TransTimeType. Points and the others
    // could still be read, so unchanged values show that no field is taken over from an incomplete
    // record.
    shortRecord.resize(100);
    for (const auto& record : {bytes, shortRecord, std::vector<uint8_t>{}})
    {
        CTimeDomainTrans td;
        SetOddValues(td);
        TIMEDOMAINTRANSPARAM before, after;
        td.GetTimeDomainTransParam(before);
        auto in = CTdArchive::ForLoading(record);
        td.Serialize(in);
        td.GetTimeDomainTransParam(after);
        EXPECT_EQ(before.Points, after.Points);
        EXPECT_EQ(before.StartStimu, after.StartStimu);
        EXPECT_EQ(before.KbesPara, after.KbesPara);
        EXPECT_EQ(before.TransTimeType, after.TransTimeType);
        EXPECT_EQ(before.GateSpanTime, after.GateSpanTime);
    }
    CTimeDomainTrans td;
    auto in = CTdArchive::ForLoading(bytes);
    EXPECT_TRUE(td.Serialize(in)); // another tag is skipped without error
    auto truncated = CTdArchive::ForLoading(shortRecord);
    EXPECT_FALSE(td.Serialize(truncated));
}
