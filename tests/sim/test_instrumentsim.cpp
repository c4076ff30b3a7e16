// The simulator's device side: parsing the request stream, the replies of
// the device commands, the blocks it serves and its misbehaviour options.

#include <gtest/gtest.h>

#include "core/md5.h"
#include "device/devicecommandtable.h"
#include "sim/instrumentsim.h"
#include "sim/simrequests.h"

using namespace sim;

namespace
{

// Hashes the first covered bytes and compares the result with the 16 bytes stored at offset at.
// The block must hold both ranges; callers check or know its size, as nothing is checked here.
bool DigestMatches(const Bytes& block, size_t covered, size_t at)
{
    uint8_t digest[16];
    MD5Context c;
    MD5Init(&c);
    MD5Update(&c, block.data(), covered);
    MD5Final(digest, &c);
    return std::equal(digest, digest + 16, block.begin() + at);
}

// Builds the payload of command 24 for one segment. The frequencies are in MHz, the point count is
// stored at both byte 68 and byte 72, and fields not set here stay zero.
Bytes OneSegmentRecord(uint16_t portValue, double startMhz, double stopMhz, uint32_t points)
{
    Bytes r(devicecmd::kLongSweepRecordSize, 0);
    PutU16(r.data(), 1);
    PutU16(r.data() + 2, portValue);
    PutU16(r.data() + 4, 1);
    PutF64(r.data() + 16, startMhz);
    PutF64(r.data() + 24, stopMhz);
    PutU32(r.data() + 16 + 52, points);
    PutU32(r.data() + 16 + 56, points);
    return r;
}

// A reading is eight bytes: a signed 32-bit real part, then the imaginary part.
Complex Reading(const uint8_t* p)
{
    return {double(GetI32(p)), double(GetI32(p + 4))};
}

} // namespace

TEST(InstrumentSim, ServesVersionIdentityAndLimits)
{
    CInstrumentSim s;
    s.SetFirmwareVersion("V2.04.70");
    const Bytes version = Read(s, 1, 0, 160);
    // Must stop the test on a short reply, because the text is then read through a raw pointer at
    // byte 96.
    ASSERT_EQ(version.size(), 160u);
    EXPECT_STREQ(reinterpret_cast<const char*>(version.data() + 96), "V2.04.70");
    // The text becomes 2 * 10000 + 4 * 100 + 70 = 20470.
    EXPECT_EQ(devicecmd::FirmwareVersionFromText(reinterpret_cast<const char*>(version.data() + 96)), 20470);

    const Bytes identity = Read(s, 31, 0, 56);
    EXPECT_EQ(GetI32(identity.data()), 8004);
    EXPECT_TRUE(DigestMatches(identity, 36, 36));

    s.SetLimits(1e6, 6e9, -40, 5);
    const Bytes limits = Read(s, 56, 0, 32);
    // The limits are read as doubles in the order they were set, eight bytes each: offset 8 is the
    // second argument and 16 the third.
    EXPECT_EQ(GetF64(limits.data() + 8), 6e9);
    EXPECT_EQ(GetF64(limits.data() + 16), -40.0);
}

TEST(InstrumentSim, FlashBlocksCarryValidDigestsUntilAByteIsFlipped)
{
    CInstrumentSim s;
    // For command 29 the value is a byte offset, so two reads of 4096 bytes at 0 and 4096 join
    // into one block.
    Bytes info = Read(s, 29, 0, 4096);
    const Bytes page2 = Read(s, 29, 4096, 4096);
    info.insert(info.end(), page2.begin(), page2.end());
    // The table is 440 covered bytes plus a 16-byte digest, 456 in all.
    const Bytes table(info.begin() + 4096, info.begin() + 4096 + 456);
    EXPECT_TRUE(DigestMatches(table, 440, 440));
    EXPECT_TRUE(DigestMatches(info, 36, 36));
    EXPECT_EQ(GetF64(table.data()), 2.0); // segment count

    // Asked for 408 bytes at the same offset, the reply ends with its digest: 392 covered bytes
    // and 16 more.
    const Bytes fat = Read(s, 29, 4096, 408);
    EXPECT_TRUE(DigestMatches(fat, 392, 392));

    // Byte 200 of the table lies inside the 440 covered bytes, so the stored digest no longer fits
    // them.
    s.FlipDeviceInfoByte(4096 + 200);
    const Bytes flipped = Read(s, 29, 4096, 4096);
    EXPECT_FALSE(DigestMatches(Bytes(flipped.begin(), flipped.begin() + 456), 440, 440));
    // The flip survives a later rebuild of the block.
    s.SetIdentity(SimIdentity{});
    const Bytes again = Read(s, 29, 4096, 4096);
    EXPECT_EQ(again, flipped);
}

TEST(InstrumentSim, WritesAreAssembledAcrossTransfersAndLoggedOnce)
{
    CInstrumentSim s;
    Bytes trigger = Header(48, 2, 16);
    Send(s, trigger);
    Bytes record(16);
    for (int i = 0; i < 16; ++i)
        record[i] = static_cast<uint8_t>(i + 1);
    // The header announced 16 bytes, so the write is complete only after both pieces, 5 + 11. The
    // sizes are uneven so that no piece is a whole record.
    s.BulkOut(record.data(), 5);
    s.BulkOut(record.data() + 5, 11);
    Send(s, Header(47, 0, 1));
    // A payload of 1 switches the output off, as the check of RfOutputOn below shows.
    const uint8_t off = 1;
    s.BulkOut(&off, 1);

    const auto log = s.Requests();
    // Five transfers make two log entries, since a header and its data are logged together. The
    // assertion also guards the indexing below.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(Bytes(log[0].headerBytes.begin(), log[0].headerBytes.end()), trigger);
    EXPECT_EQ(log[0].data, record);
    EXPECT_EQ(s.TriggerSource(), 2);
    EXPECT_EQ(s.TriggerRecord(), record);
    EXPECT_FALSE(s.RfOutputOn());
    // Header fields print in byte order, lowest byte first: 47 is 2f000000, followed by value 0
    // and length 1.
    EXPECT_EQ(CInstrumentSim::FormatLogLine(log[1]),
              "header=2f0000000000000001000000 command=47 value=0 length=1 data=01");
}

TEST(InstrumentSim, RepliesCanBeSplitAndPrecededByEmptyTransfers)
{
    CInstrumentSim s;
    // Taken before splitting is switched on, as the reference for the joined pieces.
    const Bytes whole = Read(s, 1, 0, 160);
    s.SetReplySplit(7, true);
    Send(s, Header(1, 0, 160));
    Bytes joined;
    int empty = 0;
    while (joined.size() < 160)
    {
        const auto part = s.BulkIn(160);
        // An empty transfer still holds a value; a missing one means no answer, and without this
        // assertion the loop would not end.
        ASSERT_TRUE(part);
        EXPECT_LE(part->size(), 7u);
        empty += part->empty();
        joined.insert(joined.end(), part->begin(), part->end());
    }
    EXPECT_EQ(joined, whole);
    // 160 bytes in pieces of up to 7 take 22 full transfers and a last one of 6 bytes.
    EXPECT_EQ(empty, 23); // one before each of the 23 data transfers
}

TEST(InstrumentSim, StopsAnsweringOnRequest)
{
    CInstrumentSim s;
    s.SetAnswering(false);
    Send(s, Header(1, 0, 160));
    // Silence is an absent value, which differs from a transfer of zero bytes.
    EXPECT_FALSE(s.BulkIn(160).has_value());
    s.SetAnswering(true);
    EXPECT_EQ(Read(s, 34, 0, 1), Bytes{0});
}

TEST(InstrumentSim, BootCheckReportsBootingTheGivenNumberOfTimes)
{
    CInstrumentSim s;
    s.SetBootingReplies(2);
    EXPECT_EQ(Read(s, 34, 0, 1), Bytes{1});
    EXPECT_EQ(Read(s, 34, 0, 1), Bytes{1});
    EXPECT_EQ(Read(s, 34, 0, 1), Bytes{0});
}

TEST(InstrumentSim, SweepDataAreTheModelsWavesForTheRecordsPoints)
{
    struct Case
    {
        const char* firmware;
        uint32_t recordSize;
    };
    // The firmware version selects the size and layout of a point's record, 40 or 64 bytes, so
    // both are run.
    for (const Case c : {Case{"1.04.45", 40u}, Case{"2.04.70", 64u}})
    {
        CInstrumentSim s;
        s.SetFirmwareVersion(c.firmware);
        const Bytes record = OneSegmentRecord(1, 1000.0, 2000.0, 3); // source port 2
        Send(s, Header(24, 1, static_cast<uint32_t>(record.size())));
        Send(s, record);
        // 1000 to 2000 MHz in three points gives steps of 500 MHz. The sweep must be sent before
        // its data are requested.
        ASSERT_EQ(s.SweepSetup().frequencies, (std::vector<double>{1e9, 1.5e9, 2e9}));

        const Bytes data = Read(s, 25, 1, 3 * c.recordSize);
        CDeviceModel reference;
        // The simulator's own model is left as constructed, so this comparison relies on it
        // starting with the demonstration setup.
        reference.SetDemonstrationSetup();
        for (int i = 0; i < 3; ++i)
        {
            const ReceiverWaves w = reference.Measure(1e9 + 0.5e9 * i, 2);
            const uint8_t* p = data.data() + i * c.recordSize;
            // The reference reading sits at byte 0 of the 40-byte record but at 16 of the 64-byte
            // one. The b1 reading is at 8 in both, and b2 moves from 16 to 24.
            const Complex ref = Reading(p + (c.recordSize == 64 ? 16 : 0));
            const Complex b1 = Reading(p + 8);
            const Complex b2 = Reading(p + (c.recordSize == 64 ? 24 : 16));
            // Readings are integers, so the reference is compared to within one count. The ratios
            // below cancel the scale and can be held to 1e-7.
            EXPECT_NEAR(std::abs(ref - w.a[1] * CInstrumentSim::kReadingScale), 0.0, 1.0);
            EXPECT_NEAR(std::abs(b2 / ref - w.b[1] / w.a[1]), 0.0, 1e-7);
            EXPECT_NEAR(std::abs(b1 / ref - w.b[0] / w.a[1]), 0.0, 1e-7);
        }
    }
}

TEST(InstrumentSim, RfOffAndNoSourceGiveZeroReadings)
{
    CInstrumentSim s;
    const Bytes record = OneSegmentRecord(0x80, 1000.0, 1000.0, 2);
    Send(s, Header(24, 1, 1040));
    Send(s, record);
    // Two points of 40 bytes; the port value 0x80 selects no source, so the whole reply is zero.
    const Bytes data = Read(s, 25, 1, 80);
    EXPECT_EQ(data, Bytes(80, 0));
}

TEST(InstrumentSim, KeepsWhatTheWriteCommandsSent)
{
    CInstrumentSim s;
    const uint8_t one = 1, ext = 1;
    Send(s, Header(43, 0, 1));
    s.BulkOut(&one, 1);
    Send(s, Header(52, 0, 1));
    s.BulkOut(&ext, 1);
    Send(s, Header(60, 16, 1));
    s.BulkOut(&one, 1);
    // The reply is dropped: the read itself is what the capture counter below registers.
    Read(s, 45, 1, 8);
    // Starts with 8002 where the default identity has 8004, so reading it back shows that the
    // write replaced the record.
    Bytes id = EncodeIdentity(SimIdentity{8002, 1, 2, 1085, 0, 3, 3, 16, 0});
    Send(s, Header(35, 0, 56));
    Send(s, id);
    EXPECT_TRUE(s.ExitNoticeReceived());
    EXPECT_EQ(s.ReferenceSource(), 1);
    EXPECT_EQ(s.IqCapturesStarted(), 1);
    EXPECT_EQ(s.CalRecoupFlag(), 1);
    EXPECT_EQ(Read(s, 31, 0, 56), id);
}
