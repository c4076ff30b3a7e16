// The engine on its threads against a simulator that goes away mid-sweep
// and comes back: the failure is logged, the engine reconnects and the
// next sweep is complete.

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/sweepstate.h"
#include "engine_fixture.h"
#include "waitlimit.h"

namespace
{

class EngineRecovery : public EngineFixture
{
  protected:
    void TearDown() override
    {
        ResetFlows();
        EngineFixture::TearDown();
    }

    int LinesWith(const char* text) const
    {
        int n = 0;
        for (const std::string& line : UsbLogLines())
            if (line.find(text) != std::string::npos)
                ++n;
        return n;
    }
    int FailureLines() const { return LinesWith("Fail"); }
};

} // namespace

TEST_F(EngineRecovery, AStoppedSimulatorIsReportedAndTheEngineResumes)
{
    CloseInstrumentLink();
    ASSERT_EQ(ConnectAndBootCheck(), 0);
    SetTraces({"S21", "S11"});
    std::atomic<int> completed{0};
    std::atomic<int> failed{0};
    std::atomic<int> wholeSweeps{0};
    Flows().measureChannel = [&](IMeasureHost& host, int channel)
    {
        const int r = MeasureChannelOfHost(host, channel);
        if (r == 0)
        {
            wholeSweeps += host.GetChannel(channel)->TraceCompleteFlags()[0] == 1 &&
                           host.GetChannel(channel)->TraceCompleteFlags()[1] == 1;
            ++completed;
        }
        if (r == kSweepDeviceError)
            ++failed;
        return r;
    };
    CMeasureEngine engine(m_host);
    engine.Start();
    ASSERT_TRUE(PollUntil([&] { return completed >= 3; }));

    m_server.Stop();
    ASSERT_TRUE(PollUntil([&] { return failed >= 1; }));
    ASSERT_TRUE(PollUntil([&] { return EngineState().measureState == MeasureState::Reconnect; }));
    EXPECT_GE(FailureLines(), 1);
    // Still down: the engine keeps trying, nothing else sweeps.
    const int before = completed;
    const int wholeBefore = wholeSweeps;
    const int attempts = LinesWith("USB Reconnectting");
    ASSERT_TRUE(PollUntil([&] { return LinesWith("USB Reconnectting") >= attempts + 2; }))
        << "two more reconnect attempts";
    EXPECT_EQ(completed.load(), before);

    ASSERT_TRUE(m_server.Start(m_folder + "/instrument.sock"));
    ASSERT_TRUE(PollUntil([&] { return completed >= before + 2; }));
    engine.Stop();
    // The sweep after the reconnect is whole: every point of both traces is set.
    CTrace* t = m_channel->GetTrace(0);
    for (int i = 0; i < 201; ++i)
        EXPECT_TRUE(std::isfinite(t->GetFormattedData()[i]) && t->GetFormattedData()[i] < 0.0) << i;
    EXPECT_GE(wholeSweeps.load(), wholeBefore + 2);
}

TEST_F(EngineRecovery, ShutDownDuringASweepEndsPromptly)
{
    SetTraces({"S21"});
    m_sim.SetReplyDelay(std::chrono::milliseconds(20)); // a slow instrument
    CMeasureEngine engine(m_host);
    engine.Start();
    // In the middle of a sweep: its data are being read.
    ASSERT_TRUE(PollUntil(
        [&]
        {
            for (const sim::SimRequest& r : m_sim.Requests())
                if (r.header.command == 25)
                    return true;
            return false;
        }));
    const auto t0 = std::chrono::steady_clock::now();
    engine.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    m_sim.SetReplyDelay(std::chrono::milliseconds(0));
}
