// The GPIB device port as a remote link: lines a bus controller sends on the
// simulated controller chip are executed by the SCPI core, and the replies
// go back out on the bus.

#include <atomic>
#include <chrono>
#include <thread>

#include "device/gpibdriver.h"
#include "engine/remotethreads.h"
#include "platform/gpibcontrollersim.h"
#include "remote/transport/gpiblink.h"

#include "scpitesthost.h"

namespace
{

class GpibLink : public ScpiFixture
{
  protected:
    void SetUp() override
    {
        ScpiFixture::SetUp();
        m_driver.SetSleep([](int) {});
    }

    // Polls as the poll thread does until the chip has nothing more to say.
    void Service(CGpibLink& link)
    {
        for (int i = 0; i < 64; ++i)
        {
            m_driver.Poll();
            link.ServiceInput();
        }
    }

    platform::GpibControllerSim m_chip;
    CGpibDriver m_driver{&m_chip};
};

TEST_F(GpibLink, IdentityQueryIsAnsweredOnTheBus)
{
    const std::string identity = Run("*IDN?");
    ASSERT_FALSE(identity.empty());
    CGpibLink link(m_driver, registry);
    m_driver.Init(0);
    m_chip.ControllerSends("*IDN?");
    Service(link);
    m_chip.ControllerAsksToTalk();
    Service(link);
    const platform::GpibControllerSim::Output out = m_chip.TalkedOutput();
    EXPECT_EQ(out.bytes, identity);
    EXPECT_TRUE(out.endSeen);
    // Only the GPIB link answered; the TCP link heard nothing.
    EXPECT_EQ(ScpiCommandSource, kScpiSourceGpib);
}

TEST_F(GpibLink, ACommandWithoutAQueryLeavesNoOutput)
{
    CGpibLink link(m_driver, registry);
    m_driver.Init(0);
    m_chip.ControllerSends("*CLS\n");
    Service(link);
    EXPECT_EQ(m_driver.GetOutputLength(), 0);
    // A line is executed once: polling on runs nothing again.
    std::string line;
    EXPECT_FALSE(m_driver.TakeInputLine(line));
}

// The poll thread with the link behind it: the line runs on that thread.
TEST_F(GpibLink, ThePollThreadHandsLinesToTheLink)
{
    const std::string identity = Run("*IDN?");
    CGpibLink link(m_driver, registry);
    std::atomic<int> run{1};
    GpibPollHooks hooks;
    hooks.sleep = [](int) {};
    hooks.afterPoll = [&] { link.ServiceInput(); };
    std::thread poll([&] { GpibPollThread(m_driver, run, hooks); });
    m_chip.ControllerSends("*IDN?\n");
    bool answered = false;
    for (int i = 0; i < 2000 && !answered; ++i)
    {
        answered = m_driver.GetOutputLength() > 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_chip.ControllerAsksToTalk();
    for (int i = 0; i < 2000 && m_chip.TalkedOutput().bytes.empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run = 0;
    poll.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(m_chip.TalkedOutput().bytes, identity);
}

// A reply longer than the chip's output buffer (the stimulus of a sweep of
// 20001 points) is talked whole, as one message: the buffer is filled again
// from the rest as it empties, and only the reply's last byte goes with EOI.
TEST_F(GpibLink, AReplyLongerThanTheOutputBufferIsTalkedWholeWithOneEnd)
{
    constexpr int kPoints = 20001;
    host.MakeChannels(1);
    host.models[0]->SetStimulusAll(1e6, 8.5e9, (1e6 + 8.5e9) / 2, 8.5e9 - 1e6);
    host.models[0]->SetSweepPoints(kPoints, true);
    const std::string reply = Run("SENS1:FREQ:DATA?");
    ASSERT_GT(reply.size(), std::size_t(CGpibDriver::kOutputCapacity) * 3);
    ASSERT_EQ(reply.back(), '\n');

    CGpibLink link(m_driver, registry);
    m_driver.Init(0);
    m_chip.SetListenerReady(true);
    m_chip.ControllerSends("SENS1:FREQ:DATA?");
    Service(link);
    m_chip.ClearWrites();
    m_chip.ControllerAsksToTalk();
    Service(link);
    const platform::GpibControllerSim::Output out = m_chip.TalkedOutput();
    EXPECT_EQ(out.bytes.size(), reply.size());
    EXPECT_TRUE(out.bytes == reply);
    EXPECT_TRUE(out.endSeen);
    constexpr std::uint16_t kAuxCommandPort = 0x30B;
    constexpr std::uint16_t kDataPort = 0x30F;
    constexpr std::uint8_t kSendEoi = 0x08;
    const auto writes = m_chip.Writes();
    int ends = 0;
    for (const auto& w : writes)
        ends += w.port == kAuxCommandPort && w.value == kSendEoi;
    EXPECT_EQ(ends, 1);
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes[writes.size() - 2].port, kAuxCommandPort);
    EXPECT_EQ(writes[writes.size() - 2].value, kSendEoi);
    EXPECT_EQ(writes.back().port, kDataPort);
    EXPECT_EQ(m_driver.GetOutputLength(), 0);
}

} // namespace
