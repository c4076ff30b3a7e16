/*
 * Checks the GPIB driver against a simulated controller chip, and the two thread functions that
 * serve remote control. The driver tests put bus events into the chip, call Poll until it returns
 * something other than 1, and compare the buffers, the status byte and the exact register writes.
 * The poll thread runs directly in the test's own thread and is stopped by a hook that clears its
 * run flag. The command thread gets a real thread and is driven through a pair of named events.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "device/gpibdriver.h"
#include "engine/remotethreads.h"
#include "platform/event.h"
#include "platform/gpibcontrollersim.h"

namespace
{

using Write = platform::GpibControllerSim::Write;

class GpibTest : public ::testing::Test
{
  protected:
    // Pauses are recorded instead of slept, so the tests run without delay and can check the
    // requested times.
    GpibTest()
    {
        m_driver.SetSleep([this](int ms) { m_pauses.push_back(ms); });
    }
    platform::GpibControllerSim m_chip;
    // Takes the address of m_chip, which must stay declared before it so that it is built first
    // and destroyed last.
    CGpibDriver m_driver{&m_chip};
    std::vector<int> m_pauses;
};

TEST_F(GpibTest, InitProgramsTheControllerInOrder)
{
    m_driver.Init(0);
    const std::vector<Write> expected = {
        {0x306, 0xFF}, {0x306, 0x00}, {0x306, 0xFF}, {0x30B, 0x80}, {0x30B, 0x9F},
        {0x30A, 0x28}, {0x30B, 0x9C}, {0x30B, 0x95}, {0x30C, 14},   {0x30D, 0x00},
        {0x308, 0x3A}, {0x309, 0xC8}, {0x30B, 0x13}, {0x30B, 0x97}, {0x30B, 0x00},
    };
    EXPECT_EQ(m_chip.Writes(), expected);
    // One pause of 10 ms for each of the fifteen writes.
    EXPECT_EQ(m_pauses, std::vector<int>(15, 10));
    EXPECT_EQ(m_driver.GetStatusByte(), 0);
}

TEST_F(GpibTest, ReceivedLinesEndInOneLineFeed)
{
    EXPECT_EQ(m_driver.Poll(), 0); // nothing pending
    m_chip.ControllerSends("*IDN?");
    int handled = 0;
    while (m_driver.Poll() == 1)
        ++handled;
    // Each Poll takes one byte: five characters, five handled events. The line feed is added by
    // the driver and costs no poll, while the "RST\n" below, which brings its own, does not get a
    // second one.
    EXPECT_EQ(handled, 5);
    EXPECT_EQ(m_driver.GetInputLine(), "*IDN?\n");
    EXPECT_EQ(m_driver.GetInputLength(), 0);

    m_chip.ControllerSends("RST\n");
    while (m_driver.Poll() == 1)
    {
    }
    EXPECT_EQ(m_driver.GetInputLine(), "RST\n");
}

TEST_F(GpibTest, AnOverlongLineIsCutWithoutOverrun)
{
    m_chip.ControllerSends(std::string(1500, 'x'));
    while (m_driver.Poll() == 1)
    {
    }
    const std::string line = m_driver.GetInputLine();
    // 1023 bytes taken from the bus plus the closing line feed make 1024; the remaining 477 of the
    // 1500 stay in the chip.
    ASSERT_EQ(line.size(), 1024u);
    EXPECT_EQ(line.back(), '\n');
    EXPECT_EQ(m_chip.ReadsOf(0x30F), 1023); // the rest is left unread
}

TEST_F(GpibTest, DeviceClearResetsStatusAndBuffers)
{
    m_driver.SetStatusBits(0x10, 0x10);
    m_driver.SetOutput("pending reply");
    // Sent without the end mark, so the line stays open and its four bytes are still counted when
    // the clear arrives.
    m_chip.ControllerSends("half", false);
    while (m_driver.Poll() == 1)
    {
    }
    EXPECT_EQ(m_driver.GetInputLength(), 4);
    // Drops the writes made by SetStatusBits, leaving just those of the device clear to compare.
    m_chip.ClearWrites();
    m_chip.ControllerSendsDeviceClear();
    EXPECT_EQ(m_driver.Poll(), 1);
    EXPECT_EQ(m_driver.GetStatusByte(), 0);
    EXPECT_EQ(m_driver.GetInputLength(), 0);
    EXPECT_EQ(m_driver.GetOutputLength(), 0);
    EXPECT_EQ(m_driver.GetInputLine(), "");
    const std::vector<Write> expected = {{0x30B, 0x05}, {0x30B, 0x02}, {0x30B, 0x01}};
    EXPECT_EQ(m_chip.Writes(), expected);
}

TEST_F(GpibTest, StatusBitRaisesAndDropsRequestService)
{
    m_driver.SetStatusBits(0x10, 0x10);
    // The bit itself, 0x10, plus the request service bit, 0x40.
    EXPECT_EQ(m_driver.GetStatusByte(), 0x50);
    std::vector<Write> expected = {{0x30B, 0x9A}, {0x30D, 0x50}};
    EXPECT_EQ(m_chip.Writes(), expected);
    m_chip.ClearWrites();
    m_driver.SetStatusBits(0x10, 0x10); // unchanged: nothing written
    EXPECT_TRUE(m_chip.Writes().empty());
    // The second argument is the mask of bits to change: value 0 under mask 0x10 clears that bit,
    // and the request goes with it.
    m_driver.SetStatusBits(0x00, 0x10);
    expected = {{0x30B, 0x1A}, {0x30D, 0x00}};
    EXPECT_EQ(m_chip.Writes(), expected);
    // A bit outside the enable mask raises no request.
    m_chip.ClearWrites();
    m_driver.SetStatusBits(0x04, 0x04);
    EXPECT_EQ(m_driver.GetStatusByte(), 0x04);
    EXPECT_TRUE(m_chip.Writes().empty());
}

TEST_F(GpibTest, OutputIsTalkedWithEoiOnTheLastByte)
{
    m_driver.SetOutput("R7402K,1\n");
    m_chip.ControllerAsksToTalk();
    // A single Poll sends the whole reply, unlike input, which comes in byte by byte.
    EXPECT_EQ(m_driver.Poll(), 1);
    EXPECT_EQ(m_chip.TalkedOutput().bytes, "R7402K,1\n");
    EXPECT_TRUE(m_chip.TalkedOutput().endSeen);
    EXPECT_EQ(m_driver.GetOutputLength(), 0);
    const std::vector<Write> w = m_chip.Writes();
    ASSERT_GE(w.size(), 2u);
    // The end command has to stand directly before the last data byte, since it applies to the
    // byte written next.
    EXPECT_EQ(w[w.size() - 2], (Write{0x30B, 0x08}));
    EXPECT_EQ(w.back(), (Write{0x30F, '\n'}));
}

TEST_F(GpibTest, AListenerThatNeverTakesABytePassesAfterTheBudget)
{
    m_chip.SetListenerReady(false);
    m_driver.SetOutput("abc");
    m_chip.ControllerAsksToTalk();
    EXPECT_EQ(m_driver.Poll(), 1);
    EXPECT_EQ(m_chip.TalkedOutput().bytes, "abc");
    // One read for the event, then the whole budget once.
    EXPECT_EQ(m_chip.ReadsOf(0x308), 1 + CGpibDriver::kOutputWaitBudget);
}

TEST_F(GpibTest, PollThreadOnlySleepsWhileTheBusIsIdle)
{
    std::atomic<int> run{1};
    int sleeps = 0;
    bool entered = false;
    m_chip.SetPort(0x303, 0x04);
    // An event is waiting in the chip, so the zero reads of 0x308 below prove that an idle bus is
    // not polled at all.
    m_chip.QueueStatus(0x80 | 0x20);
    GpibPollHooks hooks{.isRemoteMode = [] { return false; },
                        .enterRemote = [&] { entered = true; },
                        .sleep =
                            [&](int ms)
                            {
                                EXPECT_EQ(ms, 50);
                                // The third sleep clears the run flag, which is what ends the loop
                                // and lets the direct call return.
                                if (++sleeps == 3)
                                    run = 0;
                            },
                        .afterPoll = {}};
    EXPECT_EQ(GpibPollThread(m_driver, run, hooks), 0);
    EXPECT_EQ(sleeps, 3);
    EXPECT_FALSE(entered);
    EXPECT_EQ(m_chip.ReadsOf(0x308), 0);
}

TEST_F(GpibTest, PollThreadEntersRemoteModeWhenTheBusIsActive)
{
    std::atomic<int> run{1};
    bool remote = false;
    int enters = 0;
    // A global that other tests may have changed; starting from 0 shows that the 100 was set by
    // this run.
    g_ReplyChannel = 0;
    m_chip.SetPort(0x303, 0x00);
    GpibPollHooks hooks{.isRemoteMode = [&] { return remote; },
                        .enterRemote =
                            [&]
                            {
                                ++enters;
                                remote = true;
                                // The flag falls during the first entry, so one round must be
                                // enough both to enter remote mode and to read the chip.
                                run = 0;
                            },
                        .sleep = {},
                        .afterPoll = {}};
    EXPECT_EQ(GpibPollThread(m_driver, run, hooks), 0);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(g_ReplyChannel.load(), 100);
    EXPECT_GE(m_chip.ReadsOf(0x308), 1);
}

TEST(RemoteCommandThread, EachEventRunsOneCommandAndShutDownReleasesIt)
{
    std::atomic<int> run{1};
    std::atomic<int> executed{0};
    // The thread is handed no events; it meets the test through these names, which must match its
    // own.
    platform::EventHandle start = platform::CreateEvent("NorvaneCmdExecuteEvent");
    platform::EventHandle done = platform::CreateEvent("NorvaneCmdExecuteEndEvent");
    std::thread worker(
        [&]
        {
            RemoteCommandThread(
                run, [&] { ++executed; }, 20);
        });
    for (int i = 1; i <= 3; ++i)
    {
        start->Set();
        // Waiting for the end event before reading the counter makes the count exact: the command
        // has run by the time that event is set.
        ASSERT_EQ(done->Wait(5000), platform::kWaitSignalled);
        EXPECT_EQ(executed.load(), i);
    }
    run = 0; // no event: the thread ends by itself
    worker.join();
    EXPECT_EQ(executed.load(), 3);
}

} // namespace
