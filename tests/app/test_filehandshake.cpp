// Saves and recalls against the running measurement thread: the thread is
// parked for the whole file, so a file written while it sweeps holds one
// sweep only; a request no thread takes is refused instead of hanging.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <sstream>
#include <thread>

#include "channelfixture.h"
#include "core/crcfile.h"
#include "engine/filehandshake.h"
#include "engine/measureengine.h"
#include "engine/measurethread.h"
#include "formats/touchstone.h"
#include "platform/event.h"
#include "testfolder.h"
#include "waitlimit.h"

namespace
{
// A real measurement engine runs a stub sweep that fills S11 with the sweep's own number, so data
// from two sweeps shows up as two different values. The tests play the other side of the
// hand-shake from their own thread: they raise a save or recall request, wait for the measurement
// thread to answer, and use the sweep counter to tell whether it is parked or running. One test
// leaves the engine unstarted so that nobody answers.
class FileHandshake : public ChannelTest
{
  protected:
    static constexpr int kPoints = 401;

    void SetUp() override
    {
        ChannelTest::SetUp();
        m_channel = MakeChannel(0);
        ASSERT_EQ(m_channel->SetSweepPoints(kPoints, true), 1);
        m_host.SetChannels({m_channel.get()});
        EngineState().measureState = MeasureState::Sweeping;
        EngineState().linkConnected = 1;
        EngineState().firstChannel = 0;
        EngineState().recallCompletion = 0;
        // Events are looked up by name, so a signal left set by an earlier test could satisfy a
        // wait here before the thread has answered.
        for (const char* e :
             {measure_events::kSaveReady, measure_events::kSaveCompleted, measure_events::kRecallReady,
              measure_events::kRecallCompleted, measure_events::kTrigSingle})
            platform::CreateEvent(e)->Reset();
        // Every sweep writes its number into S11, point by point.
        Flows().measureChannel = [this](IMeasureHost& host, int channel)
        {
            CChannel* ch = host.GetChannel(channel);
            // The count rises when a sweep begins, not when it ends, so the newest number may
            // belong to a sweep still being written.
            const double n = ++m_sweeps;
            for (int p = 0; p < kPoints; ++p)
            {
                ch->GetSParamArray(0)[p] = {n, -n};
                // With 401 points this yields seven times per sweep, at points 0, 64 and so on to
                // 384, giving the test thread a chance to run while S11 is half written.
                if (p % 64 == 0)
                    std::this_thread::yield();
            }
            // A real sweep takes a parameter change itself; here only the
            // requests matter.
            const int r = CheckPendingRequest(host, channel, ch->GetSweepParameters());
            return r == kSweepParamsChanged ? kSweepDone : r;
        };
    }
    void TearDown() override
    {
        // The engine must stop first: the sweep lambda captures this fixture and writes to its
        // channel, and both must outlive the thread.
        m_engine.Stop();
        ResetFlows();
        EngineState().measureState = MeasureState::Sweeping;
        EngineState().workerRunFlag = 1;
        EngineState().linkConnected = 0;
        ChannelTest::TearDown();
    }

    CBasicMeasureHost m_host;
    CMeasureEngine m_engine{m_host};
    std::unique_ptr<CChannel> m_channel;
    // Atomic because the measurement thread increments it while the test thread polls it.
    std::atomic<int> m_sweeps{0};
    TestFolder m_folder;
};

TEST_F(FileHandshake, AFileWrittenWhileSweepingHoldsOneSweep)
{
    m_engine.Start();
    // Once the third sweep has begun, the first two have filled the whole matrix, and the save
    // below can land anywhere within a sweep.
    while (m_sweeps < 3)
        std::this_thread::yield();
    for (int source : {0, 2})
    {
        m_host.SetTriggerSource(source);
        CFileSaveHandshake handshake(m_host);
        SnpContext ctx;
        ctx.channel = m_channel.get();
        const std::string path = m_folder.File("live.s1p");
        CCrcFile file(true, path);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(SaveTouchstone(&file, ctx, 1, 1, SnpSaveSettings{}, handshake, nullptr));
        ASSERT_TRUE(file.Close());
        std::istringstream lines(Slurp(path));
        std::set<std::string> values;
        int rows = 0;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty() && line[0] != '!' && line[0] != '#')
            {
                // Cutting the first 18 characters drops the frequency, which differs from row to
                // row, and leaves the S11 pair. If all rows come from sweep 5 the set holds one
                // entry; rows from sweeps 5 and 6 would make two.
                values.insert(line.substr(18));
                ++rows;
            }
        EXPECT_EQ(rows, kPoints);
        EXPECT_EQ(values.size(), 1u) << "the thread was parked while the file was written";
        // And it sweeps again (on a trigger, with the Manual source).
        const int after = m_sweeps;
        if (source != 0)
            SetMeasureEvent(measure_events::kTrigSingle);
        while (m_sweeps < after + 1)
            std::this_thread::yield();
    }
}

TEST_F(FileHandshake, ARecallParksTheThreadAndMarksOperationComplete)
{
    m_engine.Start();
    while (m_sweeps < 2)
        std::this_thread::yield();
    // The recall's side as the main window plays it (CMainWindow::RecallStateFile).
    m_host.Requests().recall = 1;
    ASSERT_TRUE(WaitMeasureEvent(measure_events::kRecallReady));
    EngineState().recallCompletion = 1;
    EXPECT_EQ(EngineState().measureState.load(), MeasureState::RecallWait);
    EXPECT_EQ(EngineState().recallCompletion.load(), 1);
    // Taken after the ready event, so any sweep that starts during the pause below would raise the
    // counter above this value.
    const int parked = m_sweeps;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(m_sweeps.load(), parked);
    SetMeasureEvent(measure_events::kRecallCompleted);
    PollUntil([&] { return m_host.OpcCount() >= 1; });
    EXPECT_GE(m_host.OpcCount(), 1) << "operation complete after the next sweep";
    EXPECT_GT(m_sweeps.load(), parked);
    EXPECT_EQ(EngineState().recallCompletion.load(), 0);
}

TEST_F(FileHandshake, ARequestNoThreadTakesIsRefused)
{
    // The flag says a worker is running, but the engine was never started, so the request stays
    // unanswered.
    EngineState().workerRunFlag = 1;
    CFileSaveHandshake save(m_host, 100);
    EXPECT_FALSE(save.BeginSave());
    EXPECT_EQ(m_host.Requests().save.load(), 0) << "taken back";

    // The writer never reads the matrix when the hand-shake failed.
    SnpContext ctx;
    ctx.channel = m_channel.get();
    CCrcFile file(true, m_folder.File("never.s1p"));
    ASSERT_TRUE(file.Open());
    // The file opened, and the same hand-shake object is passed in, so the refusal has to come
    // back as the writer's own false result.
    EXPECT_FALSE(SaveTouchstone(&file, ctx, 1, 1, SnpSaveSettings{}, save, nullptr));
}
} // namespace
