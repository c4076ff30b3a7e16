// The LAN packet path, against a socket pair standing in for the
// instrument, and the link without any instrument.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "device/devicecommands.h"
#include "device/deviceconnect.h"
#include "device/devicelink.h"
#include "device/lanlink.h"
#include "sim/simulated_instrument.h"

namespace
{

using Bytes = std::vector<uint8_t>;

// Lays out the 13-byte header: kind at byte 0, then three 4-byte fields at offsets 1, 5 and 9. The
// caller decides what length counts: the write tests include the header (16 + 13 = 29), the read
// test gives the data bytes alone (20000).
Bytes PacketHeader(uint8_t kind, int32_t command, int32_t value, uint32_t length)
{
    Bytes b(13);
    b[0] = kind;
    sim::PutI32(b.data() + 1, command);
    sim::PutI32(b.data() + 5, value);
    sim::PutU32(b.data() + 9, length);
    return b;
}

// The link under test holds one end of the socket pair and the test plays the instrument on the
// other, all on one thread. Replies must therefore be queued with Answer before the call that
// waits for them, and the request is read back with Sent afterwards.
class LanLink : public simtest::ProgramFolderFixture
{
  protected:
    void SetUp() override
    {
        ProgramFolderFixture::SetUp();
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        m_peer = pair[1];
        LanAttachSocket(pair[0]);
        // Shortens the wait so that a missing reply fails soon; TearDown puts 30000 back because
        // the setting outlives the fixture.
        SetLanReceiveWaitMs(2000);
    }
    void TearDown() override
    {
        LanClose();
        if (m_peer >= 0)
            ::close(m_peer);
        SetLanReceiveWaitMs(30000);
        ProgramFolderFixture::TearDown();
    }

    // What the instrument will answer, queued before the request.
    void Answer(const Bytes& reply)
    {
        // The socket buffers the reply until the link reads it. A failed ASSERT here leaves only
        // this helper, not the test that called it.
        ASSERT_EQ(::write(m_peer, reply.data(), reply.size()), ssize_t(reply.size()));
    }

    // Loops because a stream may deliver the bytes in pieces. On end of stream or an error the
    // result is shorter than n, so comparing it with the expected packet fails.
    Bytes Sent(size_t n)
    {
        Bytes b(n);
        size_t got = 0;
        while (got < n)
        {
            const ssize_t r = ::read(m_peer, b.data() + got, n - got);
            if (r <= 0)
                break;
            got += size_t(r);
        }
        b.resize(got);
        return b;
    }

    int m_peer = -1;
};

} // namespace

TEST_F(LanLink, WritePacketIsEchoedBack)
{
    Bytes packet = PacketHeader(1, 48, 2, 16 + 13);
    for (int i = 0; i < 16; ++i)
        packet.push_back(uint8_t(i));
    Answer(packet);
    // Only the 16 data bytes are passed, so the comparison below also checks the header the link
    // builds itself.
    EXPECT_EQ(LanSendPacket(2, 16, packet.data() + 13, 48), 0);
    EXPECT_EQ(Sent(packet.size()), packet);
}

TEST_F(LanLink, ShortEchoIsAFailure)
{
    Answer(PacketHeader(1, 47, 0, 14)); // 13 of the 14 bytes, then the instrument hangs up
    ::shutdown(m_peer, SHUT_WR);
    const uint8_t off = 1;
    // Shutting down just the peer's write side gives the link an end of stream after 13 bytes,
    // while its own request can still be sent.
    EXPECT_EQ(LanSendPacket(0, 1, &off, 47), kLanWriteFailed);
}

TEST_F(LanLink, ReadPacketCutsToTwentyThousandBytes)
{
    // One status byte plus the 20000 data bytes that the link will ask for.
    Bytes reply(20001, 0x5a);
    reply[0] = 0;
    Answer(reply);
    // The filler differs from the reply's 0x5a, so index 20000 shows that nothing was written past
    // the cut.
    std::vector<uint8_t> buffer(30000, 0x11);
    EXPECT_EQ(LanReadPacket(7, 30000, buffer.data(), 29), 0);
    EXPECT_EQ(Sent(13), PacketHeader(2, 29, 7, 20000));
    EXPECT_EQ(buffer[19999], 0x5a);
    EXPECT_EQ(buffer[20000], 0x11);
}

TEST_F(LanLink, ErrorBitOrShortReplyFailsAndClearsTheBuffer)
{
    // A full-length reply, 1 + 32 bytes, so only the top bit of the status byte can cause the
    // failure.
    Bytes reply(33, 0x77);
    reply[0] = 0x80;
    Answer(reply);
    uint8_t buffer[32];
    std::memset(buffer, 0x11, sizeof buffer);
    EXPECT_EQ(LanReadPacket(0, 32, buffer, 56), kLanReadFailed);
    EXPECT_EQ(Bytes(buffer, buffer + 32), Bytes(32, 0));

    Answer(Bytes(10, 0));
    ::shutdown(m_peer, SHUT_WR);
    EXPECT_EQ(LanReadPacket(0, 32, buffer, 56), kLanReadFailed);
}

TEST_F(LanLink, CommandsInLanModeWithoutAConnectionFailAndLog)
{
    LanClose();
    g_LinkMode = 0;
    SweepSetupRecord setup;
    setup.sweepType = 1;
    setup.segmentCount = 1;
    uint8_t buffer[kSweepRecordBufferPoints * 64];
    struct Case
    {
        std::function<int()> call;
        int result;
    };
    // Return values differ by command and need not match the logged status: ReadESN returns 1 but
    // logs 4.
    const Case cases[] = {
        {[] { return ReadVersionInfo(); }, 4},
        {[&] { return ReadFrequencyLimits(buffer); }, 4},
        {[&] { return ReadESN(buffer); }, 1},
        {[&] { return ReadFatInfo(buffer); }, 1},
        {[&] { return SetSweepParameters(setup, 0); }, 5},
        {[&] { return ReadSweepData(buffer, 0, 10); }, 4},
        {[] { return WriteCalRecoupFlag(0); }, 4},
        {[] { return SetRfOutputOn(); }, 5},
        {[] { return SendExitNotice(); }, 5},
        {[] { return SetReferenceOscillator(0); }, 5},
        {[] { return SetReferenceOscillatorHeld(0).get(); }, 5},
        {[] { return WriteIdentityRecord(IdentityRecord{}); }, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.call(), c.result);
    // Seven of the twelve calls log, in call order; the last five fail without a line.
    EXPECT_EQ(UsbLogLines(), (std::vector<std::string>{
                                 "GetVersionInfo Fail!,IoState = 4",
                                 "ReadFreq Fail!,IoStatus=4",
                                 "ReadESN Fail!,IoStatus=4",
                                 "ReadFatInfo Fail!,IoStatus=4",
                                 "Set Sweep Parameter Fail!,IoStatus=5",
                                 "Read Sweep Data Fail!,IoStatus=4",
                                 "WriteCalRecoupFlag Fail!,IoStatus=4",
                             }));
    EXPECT_TRUE(m_sleeps.empty()); // no 400 ms pause before the LAN request
}

using NoInstrument = simtest::ProgramFolderFixture;

TEST_F(NoInstrument, ConnectFindsNoDeviceAndFallsBackToLanMode)
{
    // Starts at 99 so that the 0 below proves the call wrote it.
    unsigned count = 99;
    UsbDeviceHandle read[kUsbMaxDevices], write[kUsbMaxDevices];
    EXPECT_EQ(ConnectToDevice(1, &count, read, write), 1);
    EXPECT_EQ(count, 0u);
    CloseOpenDevice();

    EXPECT_EQ(ConnectAndBootCheck(), 1);
    EXPECT_FALSE(IsUsbLinkMode());
    EXPECT_FALSE(IsDeviceOpen(0));
    EXPECT_EQ(m_sleeps, std::vector<int>{1000});
    // One line in total, although both connection attempts above found nothing.
    EXPECT_EQ(UsbLogLines(), std::vector<std::string>{"USB device not found"});
    // Requests now take the LAN path, which has no connection.
    EXPECT_EQ(SetRfOutputOff(), kLanWriteFailed);
}
