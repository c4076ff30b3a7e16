/*
 * Runs the pipe library against a fake instrument on a local socket, first through direct calls
 * and then through the command loop of interfacefun. The direct tests connect, queue replies in
 * the fake, and compare results, bytes and the writes the fake saw. The loop tests hand RunLoop a
 * script; the loop calls ScriptedHost, which checks the status left by the previous command and
 * places the next one in the shared block. Script, call count and block pointer are globals, so
 * one loop runs at a time.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "libs/usblink/fake_instrument.h"
#include "usbpipe.h"

using testing_usb::Bytes;
using testing_usb::FakeInstrument;
using testing_usb::ScopedLinkEnvironment;
using testing_usb::TempFolder;

namespace
{

// A connect first opens and drops one connection to count devices, so the connection that stays is
// the fake's client 2.
constexpr int kProbesOfConnect = 1;

struct Pipes
{
    std::array<UsbPipeHandle, kUsbPipeMaxDevices> rd{};
    std::array<UsbPipeHandle, kUsbPipeMaxDevices> wr{};
    // 99 and -1 are start values no test expects back, so a result that was never written shows
    // up.
    unsigned count = 99;
    int connected = -1;

    explicit Pipes(int overlapped = 1)
    {
        rd.fill(UsbPipeNoHandle());
        wr.fill(UsbPipeNoHandle());
        connected = ConnectToDevice(overlapped, &count, rd.data(), wr.data());
    }
};

// No test here lets a transfer run out of time: the transfer wait is only a
// safety net, so that a slow fake on a loaded machine still answers in time.
struct Sim
{
    explicit Sim(int timeoutMs = kWaitLimitMs)
        : fake(folder.Path() + "/sim.sock"), env(folder.Path() + "/sim.sock", timeoutMs)
    {
    }
    // The folder is declared first because the fake and the environment take their socket path
    // from it. Members are destroyed in reverse order, so it also outlives both.
    TempFolder folder;
    FakeInstrument fake;
    ScopedLinkEnvironment env;
};

Bytes Header(int32_t command, int32_t value, uint32_t length)
{
    const auto h = EncodeDeviceRequestHeader({command, value, length});
    return Bytes(h.begin(), h.end());
}

} // namespace

TEST(UsbPipeConnect, NoDeviceIsAFailureUnlikeUsblink)
{
    TempFolder folder;
    ScopedLinkEnvironment env(folder.Path() + "/nobody.sock");
    Pipes pipes;
    EXPECT_EQ(pipes.connected, 0);
    EXPECT_EQ(pipes.count, 0u);
    unsigned count = 77;
    EXPECT_EQ(FindNewDevice(&count), -1);
    // A failed count leaves the caller's variable alone, whereas the failed connect above set its
    // count to 0.
    EXPECT_EQ(count, 77u);
}

TEST(UsbPipeConnect, OneDeviceGivesSeparateReadAndWritePipes)
{
    Sim sim;
    Pipes pipes;
    EXPECT_EQ(pipes.connected, 1);
    EXPECT_EQ(pipes.count, 1u);
    EXPECT_NE(pipes.rd[0], UsbPipeNoHandle());
    EXPECT_NE(pipes.wr[0], UsbPipeNoHandle());
    EXPECT_NE(pipes.rd[0], pipes.wr[0]);
    EXPECT_EQ(pipes.rd[1], UsbPipeNoHandle());
    unsigned count = 0;
    EXPECT_EQ(FindNewDevice(&count), 0);
    EXPECT_EQ(count, 1u);
}

TEST(UsbPipeRequest, HeaderOnTheWritePipeDataFromTheReadPipe)
{
    Sim sim;
    Pipes pipes;
    sim.fake.QueueReply({1, 2});
    sim.fake.QueueReply({});
    sim.fake.QueueReply({3, 4});
    std::array<uint8_t, 4 + 4> buffer;
    buffer.fill(0xA5);
    // The four bytes come as 2, 0 and 2: an empty reply does not end the read, and the byte after
    // the fourth stays untouched.
    EXPECT_EQ(ReadMemory(pipes.rd[0], pipes.wr[0], 7, 4, buffer.data(), 29), 0);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(buffer[4], 0xA5);
    EXPECT_EQ(sim.fake.Writes(1)[0], Header(29, 7, 4));

    const Bytes data = {9, 9};
    EXPECT_EQ(WriteMemory(pipes.wr[0], 0, 2, data.data(), 47), 0);
    // Index 0 is still the header of the read above; the write adds its header and its data as 1
    // and 2.
    const auto writes = sim.fake.Writes(3);
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[1], Header(47, 0, 2));
    EXPECT_EQ(writes[2], data);

    // The pipes have a direction: swapped pipes send nothing.
    EXPECT_EQ(ReadMemory(pipes.wr[0], pipes.rd[0], 0, 4, buffer.data(), 1), 2);
    EXPECT_EQ(WriteMemory(pipes.rd[0], 0, 2, data.data(), 47), 2);
    uint32_t moved = 0;
    EXPECT_EQ(ReadPipe(pipes.wr[0], buffer.data(), 1, &moved), 0);
    EXPECT_EQ(WritePipe(pipes.rd[0], data.data(), 1, &moved), 0);
    // Still the three writes from before, so none of the four swapped calls reached the
    // instrument.
    EXPECT_EQ(sim.fake.Writes(3).size(), 3u);
}

TEST(UsbPipeRequest, NonOverlappedReadIsOnePlainTransfer)
{
    Sim sim;
    Pipes pipes(0);
    sim.fake.QueueReply({1, 2});
    std::array<uint8_t, 5> buffer{};
    uint32_t moved = 0;
    // Without overlapped mode a short reply is a success: 2 of 5 bytes arrive and no second
    // request asks for the other 3.
    EXPECT_EQ(ReadPipe(pipes.rd[0], buffer.data(), 5, &moved), 1);
    EXPECT_EQ(moved, 2u);
    EXPECT_EQ(sim.fake.ReadRequests(), (std::vector<uint32_t>{5}));
}

TEST(UsbPipeRequest, OverlappedReadOfSomeButNotAllFails)
{
    Sim sim;
    Pipes pipes;
    sim.fake.QueueReply({1, 2});
    std::array<uint8_t, 5> buffer{};
    uint32_t moved = 0;
    // The same short reply fails in overlapped mode, yet the count still tells that 2 bytes came.
    EXPECT_EQ(ReadPipe(pipes.rd[0], buffer.data(), 5, &moved), 0);
    EXPECT_EQ(moved, 2u);
}

TEST(UsbPipeRequest, ReconnectReleasesTheEarlierPipes)
{
    Sim sim;
    Pipes first;
    ASSERT_EQ(first.connected, 1);
    Pipes second;
    ASSERT_EQ(second.connected, 1);
    // Three clients have gone: the first connect's probe, its connection, and the second connect's
    // probe. The fourth stays open and serves the read below.
    EXPECT_TRUE(sim.fake.WaitClientsGone(kProbesOfConnect + 1 + kProbesOfConnect));
    sim.fake.QueueReply({5});
    uint8_t byte = 0;
    EXPECT_EQ(ReadMemory(second.rd[0], second.wr[0], 0, 1, &byte, 34), 0);
    EXPECT_EQ(byte, 5);
    EXPECT_EQ(ReadMemory(first.rd[0], first.wr[0], 0, 1, &byte, 34), 2);
}

namespace
{

// One callback of the command loop: what the host saw, then what it asks next.
struct LoopStep
{
    uint8_t expectedStatus;
    uint8_t nextCommand;
    std::function<void()> before; // run before the command is set
};

// The loop takes a plain function pointer, which cannot capture, so the script and its position
// live here.
std::vector<LoopStep> g_script;
size_t g_calls = 0;
uint8_t* g_block = nullptr;

void ScriptedHost(uint8_t* block)
{
    // Set before the step runs, because its action may call SetPoints or read the data area
    // through this pointer.
    g_block = block;
    ASSERT_LT(g_calls, g_script.size()) << "callback after the loop should have ended";
    const LoopStep& step = g_script[g_calls++];
    EXPECT_EQ(block[kPipeBlockStatus], step.expectedStatus) << "callback " << g_calls;
    if (step.before)
        step.before();
    block[kPipeBlockCommand] = step.nextCommand;
}

// Works only once a callback has set g_block, so call it from a step's action.
void SetPoints(int32_t n)
{
    const auto b = testing_usb::Le32Bytes(static_cast<uint32_t>(n));
    std::copy(b.begin(), b.end(), g_block + kPipeBlockPointCount);
}

// Starts the count over, since the globals keep their values from one test to the next, and passes
// on the loop's own result.
int RunLoop(std::vector<LoopStep> script)
{
    g_script = std::move(script);
    g_calls = 0;
    return interfacefun(&ScriptedHost);
}

} // namespace

// In the loop tests a read the fake has no reply for fails at once: the fake
// hangs up rather than letting the read wait out its time.
TEST(UsbPipeLoop, CommandsReportTheLastTransfers)
{
    Sim sim;
    sim.fake.SetWhenDry(FakeInstrument::WhenDry::HangUp);
    Bytes sweep(2 * 24);
    for (size_t i = 0; i < sweep.size(); ++i)
        sweep[i] = static_cast<uint8_t>(i);
    const int client = kProbesOfConnect + 1;

    // Each row's status answers the command of the row before. A write report sends nothing but
    // repeats how the last write went: it stays good after a sweep whose header went out and whose
    // reply failed, and turns bad only when a sweep meets the dropped connection. The reset makes
    // it good again.
    const int result = RunLoop({
        {kPipeStatusIdle, kPipeCommandWriteReport, nullptr},
        {kPipeStatusWriteGood, kPipeCommandReadSweep, [] { SetPoints(2); }}, // not connected yet
        {kPipeStatusReadFailed, kPipeCommandConnect, nullptr},
        {kPipeStatusConnected, kPipeCommandReadSweep, [&] { sim.fake.QueueReply(sweep); }},
        {kPipeStatusReadGood, kPipeCommandReadSweep, nullptr}, // no reply now: the instrument hangs up
        {kPipeStatusReadFailed, kPipeCommandWriteReport, nullptr},
        {kPipeStatusWriteGood, kPipeCommandWriteReport,
         [&]
         {
             sim.fake.DropClient(client);
             // Waits until the connection is really gone; otherwise the next sweep's header might
             // still be sent and the write report would stay good.
             sim.fake.WaitClientsGone(client);
         }},
        {kPipeStatusWriteGood, kPipeCommandReadSweep, nullptr}, // a command left in place runs again
        {kPipeStatusReadFailed, kPipeCommandWriteReport, nullptr},
        {kPipeStatusWriteFailed, kPipeCommandResetReport, nullptr},
        {kPipeStatusIdle, kPipeCommandWriteReport, nullptr},
        {kPipeStatusWriteGood, kPipeCommandEnd, nullptr},
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(g_calls, g_script.size()); // no callback after the end
    const auto writes = sim.fake.Writes(2);
    ASSERT_GE(writes.size(), 1u);
    // The first write is the connected sweep's header, 2 points of 24 bytes, so the sweep tried
    // before the connect sent nothing.
    EXPECT_EQ(writes[0], Header(25, 1, 2 * 24));
}

TEST(UsbPipeLoop, ReadSweepFillsTheDataAreaWithinItsSize)
{
    Sim sim;
    sim.fake.SetWhenDry(FakeInstrument::WhenDry::HangUp);
    Bytes sweep(24);
    for (size_t i = 0; i < sweep.size(); ++i)
        sweep[i] = static_cast<uint8_t>(0x40 + i);
    Bytes seen;
    RunLoop({
        {kPipeStatusIdle, kPipeCommandConnect, nullptr},
        {kPipeStatusConnected, kPipeCommandReadSweep,
         [&]
         {
             SetPoints(1);
             sim.fake.QueueReply(sweep);
         }},
        {kPipeStatusReadGood, kPipeCommandReadSweep,
         [&]
         {
             // Copied inside the callback, before the next sweep can write to the data area.
             seen.assign(g_block + kPipeBlockData, g_block + kPipeBlockData + 24);
             // Times 24 this is 6 * 2^32, which wraps to 0 in 32 bits, so the count must be
             // limited before it is multiplied.
             SetPoints(1 << 30); // more than the data area holds
         }},
        {kPipeStatusReadFailed, kPipeCommandEnd, nullptr},
    });
    EXPECT_EQ(seen, sweep);
    const auto writes = sim.fake.Writes(2);
    ASSERT_EQ(writes.size(), 2u);
    // The oversized count was cut to what the block holds and still sent; that sweep failed only
    // because the fake had no reply left.
    EXPECT_EQ(writes[1], Header(25, 1, kPipeBlockMaxPoints * 24));
}

TEST(UsbPipeLoop, ConnectWithoutDeviceAndWithoutCallback)
{
    TempFolder folder;
    ScopedLinkEnvironment env(folder.Path() + "/nobody.sock");
    RunLoop({
        {kPipeStatusIdle, kPipeCommandConnect, nullptr},
        {kPipeStatusConnectFailed, kPipeCommandEnd, nullptr},
    });
    // One callback for the idle start and one for the failed connect; the end command allows no
    // third.
    EXPECT_EQ(g_calls, 2u);
    EXPECT_EQ(interfacefun(nullptr), -1);
}

TEST(UsbPipeExtras, FixedExports)
{
    EXPECT_EQ(Addab(2, 3), 5);
    EXPECT_EQ(fnUSBPIPE(), 42);
    EXPECT_EQ(nUSBPIPE, 0);
    CUSBPIPE a, b;
    // Only has to compile: the exported class can be default constructed and assigned.
    a = b;
}
