#include <gtest/gtest.h>

#include <array>

#include "libs/usblink/fake_instrument.h"
#include "usblink.h"

using testing_usb::Bytes;
using testing_usb::FakeInstrument;
using testing_usb::ScopedLinkEnvironment;
using testing_usb::TempFolder;

namespace
{

constexpr uint8_t kGuard = 0xA5;

// Counting devices connects once and leaves again, so after a connect the
// fake has seen one client come and go and serves the second.
constexpr int kProbesOfConnect = 1;

// A connected link to a fake instrument, closed again at the end.
struct Connected
{
    explicit Connected(int overlapped = 1, int timeoutMs = 5000)
        : fake(folder.Path() + "/sim.sock"), env(folder.Path() + "/sim.sock", timeoutMs)
    {
        rd.fill(UsbNoDevice());
        wr.fill(UsbNoDevice());
        connected = ConnectToDevice(overlapped, &count, rd.data(), wr.data());
    }
    ~Connected() { CloseOpenDevice(); }

    TempFolder folder;
    FakeInstrument fake;
    ScopedLinkEnvironment env;
    std::array<UsbDeviceHandle, kUsbMaxDevices> rd{};
    std::array<UsbDeviceHandle, kUsbMaxDevices> wr{};
    unsigned count = 99;
    int connected = -1;
};

Bytes Header(int32_t command, int32_t value, uint32_t length)
{
    const auto h = EncodeDeviceRequestHeader({command, value, length});
    return Bytes(h.begin(), h.end());
}

} // namespace

TEST(DeviceRequestHeader, EncodesFieldByFieldLittleEndian)
{
    const Bytes expected = {25, 0, 0, 0, 1, 0, 0, 0, 0x40, 0x64, 0, 0};
    EXPECT_EQ(Header(25, 1, 401 * 64), expected);
    const Bytes negative = {0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x20, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Header(-2, 0x200000, 0xFFFFFFFFu), negative);

    const DeviceRequestHeader back = DecodeDeviceRequestHeader(EncodeDeviceRequestHeader({-2, 0x200000, 7}));
    EXPECT_EQ(back.command, -2);
    EXPECT_EQ(back.value, 0x200000);
    EXPECT_EQ(back.length, 7u);
}

TEST(UsbLinkConnect, NothingListeningIsNoInstrument)
{
    TempFolder folder;
    ScopedLinkEnvironment env(folder.Path() + "/nobody.sock");
    EXPECT_EQ(QueryNumDevices(), 0);
    std::array<UsbDeviceHandle, kUsbMaxDevices> rd{}, wr{};
    rd.fill(UsbNoDevice());
    wr.fill(UsbNoDevice());
    unsigned count = 99;
    EXPECT_EQ(ConnectToDevice(1, &count, rd.data(), wr.data()), 1);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(rd[0], UsbNoDevice());
    CloseOpenDevice();
}

TEST(UsbLinkConnect, FailedEnumerationGivesMinusOne)
{
    // A socket path longer than a Unix address can hold cannot be reached at all.
    ScopedLinkEnvironment env("/tmp/" + std::string(200, 'x'));
    EXPECT_EQ(QueryNumDevices(), -1);
    std::array<UsbDeviceHandle, kUsbMaxDevices> rd{}, wr{};
    unsigned count = 99;
    EXPECT_EQ(ConnectToDevice(1, &count, rd.data(), wr.data()), 0);
    EXPECT_EQ(count, static_cast<unsigned>(-1));
}

TEST(UsbLinkConnect, OneInstrumentGivesTheSameHandleInBothArrays)
{
    Connected link;
    EXPECT_EQ(QueryNumDevices(), 1);
    EXPECT_EQ(link.connected, 1);
    EXPECT_EQ(link.count, 1u);
    EXPECT_NE(link.rd[0], UsbNoDevice());
    EXPECT_NE(link.rd[0], nullptr);
    EXPECT_EQ(link.rd[0], link.wr[0]);
    EXPECT_EQ(link.rd[1], UsbNoDevice());
    EXPECT_EQ(link.wr[1], UsbNoDevice());
}

TEST(UsbLinkRequest, WriteMemorySendsHeaderThenData)
{
    Connected link;
    const Bytes data = {1, 2, 3, 4, 5};
    EXPECT_EQ(WriteMemory(link.wr[0], 0x1234, 5, data.data(), 47), kUsbRequestOk);
    const auto writes = link.fake.Writes(2);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], (Bytes{47, 0, 0, 0, 0x34, 0x12, 0, 0, 5, 0, 0, 0}));
    EXPECT_EQ(writes[1], data);
}

TEST(UsbLinkRequest, WriteMemoryOfNoDataSendsOnlyTheHeader)
{
    Connected link;
    EXPECT_EQ(WriteMemory(link.wr[0], 0, 0, nullptr, 43), kUsbRequestOk);
    EXPECT_EQ(WritePipe(link.wr[0], "x", 1, nullptr), 1); // a marker after the request
    const auto writes = link.fake.Writes(2);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], Header(43, 0, 0));
    EXPECT_EQ(writes[1], Bytes{'x'});
}

TEST(UsbLinkRequest, ReadMemoryAssemblesChunksInOrderAndStopsAtLength)
{
    Connected link;
    link.fake.QueueReply({10, 11, 12});
    link.fake.QueueReply({});
    link.fake.QueueReply({});
    link.fake.QueueReply({13, 14, 15, 16});
    link.fake.QueueReply({17, 18, 19});

    std::array<uint8_t, 10 + 8> buffer;
    buffer.fill(kGuard);
    EXPECT_EQ(ReadMemory(link.rd[0], link.wr[0], 1, 10, buffer.data(), 25), kUsbRequestOk);

    const Bytes got(buffer.begin(), buffer.begin() + 10);
    EXPECT_EQ(got, (Bytes{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    for (size_t i = 10; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], kGuard) << "guard byte " << i;
    // Each step asks only for what is still missing.
    EXPECT_EQ(link.fake.ReadRequests(), (std::vector<uint32_t>{10, 7, 7, 7, 3}));
    EXPECT_EQ(link.fake.Writes(1)[0], Header(25, 1, 10));
}

TEST(UsbLinkRequest, ReplyLongerThanAskedIsRefusedWithoutOverrun)
{
    Connected link;
    link.fake.QueueReply(Bytes(8, 0x11));
    std::array<uint8_t, 4 + 8> buffer;
    buffer.fill(kGuard);
    EXPECT_EQ(ReadMemory(link.rd[0], link.wr[0], 0, 4, buffer.data(), 1), kUsbRequestDataNotTransferred);
    for (size_t i = 4; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], kGuard) << "guard byte " << i;
}

TEST(UsbLinkRequest, AnswerArrivingInPiecesIsAssembledInPlace)
{
    // The frame header itself split, then the data in two parts: the same
    // bytes as an answer that comes whole, and nothing past the length;
    // read at once, and asked for ahead and taken (which receives what has
    // come before it waits for the rest).
    for (const bool asked : {false, true})
    {
        Connected link;
        link.fake.QueueRawAnswer({{'D', 6}, {0, 0, 0, 21}, {22, 23}, {24, 25, 26}});
        std::array<uint8_t, 6 + 8> buffer;
        buffer.fill(kGuard);
        if (asked)
        {
            ASSERT_EQ(ReadMemoryAsk(link.rd[0], link.wr[0], 0, 6, 25), kUsbRequestOk);
            EXPECT_EQ(ReadMemoryTake(link.rd[0], buffer.data()), kUsbRequestOk);
        }
        else
            EXPECT_EQ(ReadMemory(link.rd[0], link.wr[0], 0, 6, buffer.data(), 25), kUsbRequestOk);
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 6), (Bytes{21, 22, 23, 24, 25, 26})) << asked;
        for (size_t i = 6; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], kGuard) << "guard byte " << i << " " << asked;
        EXPECT_EQ(link.fake.ReadRequests(), (std::vector<uint32_t>{6})) << asked;
    }
}

TEST(UsbLinkRequest, AnswerWithMoreBytesThanItsHeaderSaysFailsAndStaysInBounds)
{
    // Every row one answer sent in one piece: its header announces fewer
    // bytes than follow it. The link is out of step with the instrument and
    // the request fails, without a byte past the length written.
    const std::vector<std::vector<Bytes>> cases = {
        {{'D', 2, 0, 0, 0, 1, 2, 3, 4}},
        {{'D', 0, 0, 0, 0, 1}},
        {{'D', 2, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (size_t c = 0; c < cases.size(); ++c)
    {
        Connected link;
        link.fake.QueueRawAnswer(cases[c]);
        std::array<uint8_t, 6 + 8> buffer;
        buffer.fill(kGuard);
        EXPECT_EQ(ReadMemory(link.rd[0], link.wr[0], 0, 6, buffer.data(), 25), kUsbRequestDataNotTransferred)
            << "case " << c;
        for (size_t i = 6; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], kGuard) << "case " << c << " guard byte " << i;
        // Whatever the first request gave, the link no longer takes requests.
        EXPECT_NE(ReadMemory(link.rd[0], link.wr[0], 0, 6, buffer.data(), 25), kUsbRequestOk) << "case " << c;
    }
}

TEST(UsbLinkRequest, SilentInstrumentFailsTheDataWithFive)
{
    Connected link(1, 50);
    std::array<uint8_t, 16> buffer{};
    EXPECT_EQ(ReadMemory(link.rd[0], link.wr[0], 0, 16, buffer.data(), 1), kUsbRequestDataNotTransferred);
    EXPECT_EQ(link.fake.Writes(1)[0], Header(1, 0, 16));
}

TEST(UsbLinkRequest, EndlessEmptyAnswersFailTheDataWithFive)
{
    // The empty answers go on until the request's time is up; a second long enough that a
    // loaded machine still answers more than once within it.
    Connected link(1, 1000);
    link.fake.SetWhenDry(FakeInstrument::WhenDry::ZeroForever);
    std::array<uint8_t, 16> buffer{};
    EXPECT_EQ(ReadMemory(link.rd[0], link.wr[0], 0, 16, buffer.data(), 1), kUsbRequestDataNotTransferred);
    EXPECT_GT(link.fake.ReadRequests().size(), 1u);
}

TEST(UsbLinkRequest, InstrumentThatStopsReadingFailsTheDataWithFive)
{
    Connected link(1, 50);
    link.fake.StopReadingAfterWrites(1);
    // Far more than a socket buffer holds, so the data cannot all be sent.
    const Bytes data(8 * 1024 * 1024, 0x5A);
    EXPECT_EQ(WriteMemory(link.wr[0], 0, static_cast<uint32_t>(data.size()), data.data(), 24),
              kUsbRequestDataNotTransferred);
    EXPECT_EQ(link.fake.Writes(1)[0], Header(24, 0, static_cast<uint32_t>(data.size())));
}

TEST(UsbLinkRequest, VanishedInstrumentFailsTheHeaderWithTwo)
{
    Connected link;
    link.fake.DropClient(kProbesOfConnect + 1);
    ASSERT_TRUE(link.fake.WaitClientsGone(kProbesOfConnect + 1));
    const uint8_t byte = 1;
    EXPECT_EQ(WriteMemory(link.wr[0], 0, 1, &byte, 43), kUsbRequestHeaderNotSent);
    std::array<uint8_t, 4> buffer{};
    EXPECT_EQ(ReadMemory(link.rd[0], link.wr[0], 0, 4, buffer.data(), 34), kUsbRequestHeaderNotSent);
}

TEST(UsbLinkRequest, HandlesThatAreNotOpenSendNothing)
{
    Connected link;
    std::array<uint8_t, 4> buffer{};
    const UsbDeviceHandle old = link.wr[0];
    CloseOpenDevice();
    ASSERT_TRUE(link.fake.WaitClientsGone(kProbesOfConnect + 1));
    for (UsbDeviceHandle h : {old, UsbNoDevice(), static_cast<UsbDeviceHandle>(nullptr)})
    {
        EXPECT_EQ(ReadMemory(h, h, 0, 4, buffer.data(), 1), kUsbRequestHeaderNotSent);
        EXPECT_EQ(WriteMemory(h, 0, 4, buffer.data(), 1), kUsbRequestHeaderNotSent);
        uint32_t moved = 77;
        EXPECT_EQ(ReadPipe(h, buffer.data(), 4, &moved), 0);
        EXPECT_EQ(moved, 0u);
        EXPECT_EQ(WritePipe(h, buffer.data(), 4, &moved), 0);
    }
    EXPECT_TRUE(link.fake.Writes(0).empty());
}

TEST(UsbLinkPipe, OverlappedReadStepRules)
{
    Connected link;
    link.fake.QueueReply({});        // zero bytes: success with a count of 0
    link.fake.QueueReply({1, 2});    // some but not all: failure
    link.fake.QueueReply({3, 4, 5}); // all of it
    std::array<uint8_t, 3> buffer{};
    uint32_t moved = 99;
    EXPECT_EQ(ReadPipe(link.rd[0], buffer.data(), 3, &moved), 1);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(ReadPipe(link.rd[0], buffer.data(), 3, &moved), 0);
    EXPECT_EQ(moved, 2u);
    EXPECT_EQ(ReadPipe(link.rd[0], buffer.data(), 3, &moved), 1);
    EXPECT_EQ(moved, 3u);
    EXPECT_EQ(buffer, (std::array<uint8_t, 3>{3, 4, 5}));
    EXPECT_EQ(link.fake.ReadRequests(), (std::vector<uint32_t>{3, 3, 3}));
}

TEST(UsbLinkPipe, NonOverlappedReadLoopsUntilTheWholeLength)
{
    Connected link(0);
    link.fake.QueueReply({1, 2});
    link.fake.QueueReply({});
    link.fake.QueueReply({3, 4, 5});
    std::array<uint8_t, 5 + 4> buffer;
    buffer.fill(kGuard);
    uint32_t moved = 0;
    EXPECT_EQ(ReadPipe(link.rd[0], buffer.data(), 5, &moved), 1);
    EXPECT_EQ(moved, 5u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 5), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(buffer[5], kGuard);
    EXPECT_EQ(link.fake.ReadRequests(), (std::vector<uint32_t>{5, 3, 3}));

    const Bytes out = {9, 8, 7};
    EXPECT_EQ(WritePipe(link.wr[0], out.data(), 3, &moved), 1);
    EXPECT_EQ(moved, 3u);
    EXPECT_EQ(link.fake.Writes(1)[0], out);
}

TEST(UsbLinkLifecycle, CloseResetAndConnectAgain)
{
    Connected link;
    CloseOpenDevice();
    int gone = kProbesOfConnect + 1;
    ASSERT_TRUE(link.fake.WaitClientsGone(gone));
    EXPECT_EQ(ResetUsb(), 1);
    gone += 1; // the reset's check that the instrument is back

    unsigned count = 0;
    ASSERT_EQ(ConnectToDevice(1, &count, link.rd.data(), link.wr.data()), 1);
    ASSERT_EQ(count, 1u);
    gone += kProbesOfConnect;
    link.fake.QueueReply({0});
    uint8_t boot = 0xFF;
    EXPECT_EQ(ReadMemory(link.rd[0], link.wr[0], 0, 1, &boot, 34), kUsbRequestOk);
    EXPECT_EQ(boot, 0);

    // A reset drops a connection that is still open.
    EXPECT_EQ(ResetUsb(), 1);
    EXPECT_TRUE(link.fake.WaitClientsGone(gone + 2));
    EXPECT_EQ(WriteMemory(link.wr[0], 0, 1, &boot, 43), kUsbRequestHeaderNotSent);
}

TEST(UsbLinkLifecycle, ResetWithoutSimulatorFails)
{
    TempFolder folder;
    ScopedLinkEnvironment env(folder.Path() + "/nobody.sock");
    EXPECT_EQ(ResetUsb(), 0);
}

// A read made in two halves moves the same bytes as ReadMemory: the header,
// the reply's chunks in order, each step asking only for what is missing,
// in either transfer mode.
TEST(UsbLinkRequest, AReadAskedAheadTakesTheSameRepliesAsReadMemory)
{
    for (int overlapped : {1, 0})
    {
        Connected link(overlapped);
        for (const Bytes& chunk : {Bytes{10, 11, 12}, Bytes{}, Bytes{13, 14, 15, 16, 17, 18, 19}})
            link.fake.QueueReply(chunk);
        ASSERT_EQ(ReadMemoryAsk(link.rd[0], link.wr[0], 1, 10, 25), kUsbRequestOk) << overlapped;
        std::array<uint8_t, 10 + 8> buffer;
        buffer.fill(kGuard);
        EXPECT_EQ(ReadMemoryTake(link.rd[0], buffer.data()), kUsbRequestOk) << overlapped;
        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 10), (Bytes{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}))
            << overlapped;
        for (size_t i = 10; i < buffer.size(); ++i)
            EXPECT_EQ(buffer[i], kGuard) << "guard byte " << i;
        EXPECT_EQ(link.fake.ReadRequests(), (std::vector<uint32_t>{10, 7, 7})) << overlapped;
        EXPECT_EQ(link.fake.Writes(1)[0], Header(25, 1, 10)) << overlapped;
        // Taken once: a second take has nothing asked.
        EXPECT_EQ(ReadMemoryTake(link.rd[0], buffer.data()), kUsbRequestHeaderNotSent) << overlapped;
    }
}

// Any other request on the device first takes the asked reply and drops it,
// so that it cannot pass for the other request's answer; the asked read is
// then over.
TEST(UsbLinkRequest, ARequestBetweenAskAndTakeDropsTheAskedReplyFirst)
{
    Connected link;
    link.fake.QueueReply({1, 2, 3, 4});
    link.fake.QueueReply({9, 8});
    ASSERT_EQ(ReadMemoryAsk(link.rd[0], link.wr[0], 1, 4, 25), kUsbRequestOk);
    std::array<uint8_t, 2> other{};
    ASSERT_EQ(ReadMemory(link.rd[0], link.wr[0], 0, 2, other.data(), 34), kUsbRequestOk);
    EXPECT_EQ(Bytes(other.begin(), other.end()), (Bytes{9, 8}));
    std::array<uint8_t, 4> buffer{};
    EXPECT_EQ(ReadMemoryTake(link.rd[0], buffer.data()), kUsbRequestHeaderNotSent);
    const std::vector<Bytes> writes = link.fake.Writes(2);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], Header(25, 1, 4));
    EXPECT_EQ(writes[1], Header(34, 0, 2));
    EXPECT_EQ(link.fake.ReadRequests(), (std::vector<uint32_t>{4, 2}));
}

// An asked reply that never comes fails the take with 5; the stream is then
// out of step, and the next request fails rather than take a late reply.
TEST(UsbLinkRequest, AnAskedReplyThatNeverComesFailsTheTakeWithFive)
{
    Connected link(1, 50);
    ASSERT_EQ(ReadMemoryAsk(link.rd[0], link.wr[0], 0, 16, 25), kUsbRequestOk);
    std::array<uint8_t, 16> buffer{};
    EXPECT_EQ(ReadMemoryTake(link.rd[0], buffer.data()), kUsbRequestDataNotTransferred);
    link.fake.QueueReply({5, 6});
    std::array<uint8_t, 2> next{};
    EXPECT_EQ(ReadMemory(link.rd[0], link.wr[0], 0, 2, next.data(), 34), kUsbRequestHeaderNotSent);
    EXPECT_EQ(link.fake.Writes(1)[0], Header(25, 0, 16));
}
