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

} // namespace
