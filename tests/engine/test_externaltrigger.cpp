// The trigger box's report reaching a channel of the engine, and the
// pass/fail report going back to the box.

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/triggerboxopen.h"
#include "platform/hidreports.h"
#include "platform/messagebox.h"
#include "sim/simtriggerbox.h"

#include "engine_fixture.h"
#include "waitlimit.h"

namespace
{

class ExternalTrigger : public EngineFixture
{
  protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        platform::SetHidReportLayer(m_box);
        m_previous = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned)
            {
                m_messages.push_back(text);
                return 1;
            });
    }
    void TearDown() override
    {
        m_host.TriggerBox().Close();
        platform::SetHidReportLayer(nullptr);
        platform::SetMessageBoxHandler(m_previous);
        EngineFixture::TearDown();
    }

    int RunMode() { return m_channel->GetSweepParameters()->GetRunMode(); }

    bool WaitForRunMode(int mode)
    {
        return PollUntil([&] { return RunMode() == mode; });
    }

    std::shared_ptr<sim::CSimTriggerBox> m_box = std::make_shared<sim::CSimTriggerBox>();
    platform::MessageBoxHandler m_previous;
    std::vector<std::string> m_messages;
};

TEST_F(ExternalTrigger, AReportSetsTheActiveChannelToOneSweep)
{
    SetTraces({"S21"});
    m_channel->SetRunMode(0); // held
    int boxes = 0;
    // What the main window does with the box's trigger (one sweep of the
    // active channel; CMainWindow::OnExternalTrigger).
    const auto oneSweep = [this](unsigned, int, int)
    {
        if (CChannel* channel = m_host.GetChannel(m_host.GetActiveChannel()))
        {
            channel->SetTriggerModeFlags(0, 1, 0);
            channel->SetRunMode(1);
        }
    };
    ASSERT_EQ(OpenTriggerBox(m_host.TriggerBox(), boxes, oneSweep), 1);
    m_sim.ClearRequests();
    // The channel letter is not what picks the channel: the active one sweeps.
    m_box->SendTrigger('C');
    ASSERT_TRUE(WaitForRunMode(1));
    ASSERT_EQ(Sweep(), 0);
    EXPECT_EQ(RunMode(), 0); // one sweep, then held again
    int sweeps = 0;
    for (const sim::SimRequest& r : m_sim.Requests())
        sweeps += r.header.command == 24;
    EXPECT_EQ(sweeps, 1);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(ExternalTrigger, PassAndFailGoBackToTheBox)
{
    int boxes = 0;
    ASSERT_EQ(OpenTriggerBox(m_host.TriggerBox(), boxes, {}), 1);
    ASSERT_TRUE(m_box->WaitForWrites(1));
    // A report while the opening's write is pending would be dropped.
    ASSERT_TRUE(PollUntil([&] { return m_host.TriggerBox().IsWritePending() == 0; }))
        << "the opening's writes' end";
    const size_t before = m_box->Written().size();
    m_host.WriteTriggerBoxPassFail(false);
    ASSERT_TRUE(m_box->WaitForWrites(before + 1));
    EXPECT_EQ(m_box->WrittenTexts().back(), "Fail");
}

} // namespace
