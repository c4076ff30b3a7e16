// The main window with the measurement engine sweeping the simulated
// instrument: live traces, hand-shakes with the running measurement thread,
// and a shut-down in the middle of a sweep.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "app/globals.h"
#include "app/orvixapp.h"
#include "app/orvixdlg.h"
#include "app/settings.h"
#include "app/sysconfig.h"
#include "engine/deviceconnect.h"
#include "engine/instrumentvalues.h"
#include "engine/measurethread.h"
#include "model/graphdlgcontainer.h"
#include "platform/messagebox.h"
#include "qtapp.h"
#include "sim/simulated_instrument.h"

namespace
{
using Clock = std::chrono::steady_clock;

// The window's switches and the g_ flags are static or global and outlive a test, so SetUp sets
// them before a window is created and TearDown puts them back. Each test holds its window as a
// local, which is destroyed before TearDown runs.
class MainWindowEngineTest : public simtest::SimulatorFixture
{
  protected:
    void SetUp() override
    {
        TestQtApp();
        SimulatorFixture::SetUp();
        COrvixDlg::RemoteServersEnabled() = false;
        COrvixDlg::EngineEnabled() = true;
        theApp.m_nDemoMode = 0;
        g_DemoMode = 0;
        ApplyCapacity(1);
        m_sim.SetSweepTimeScale(0.0);
        // A failed assertion here leaves SetUp at once. GoogleTest then skips the test body but
        // still runs TearDown, and g_Connected is not raised for an instrument that did not come
        // up.
        ASSERT_EQ(ConnectAndBootCheck(), 0);
        DeriveFirmwareVersion();
        g_Connected = 1;
        platform::SetMessageBoxHandler([](const std::string&, const std::string&, unsigned) { return 6; });
    }
    void TearDown() override
    {
        platform::SetMessageBoxHandler({});
        COrvixDlg::EngineEnabled() = false;
        g_WorkerRunFlag = 1;
        g_SweepAbort = 0;
        g_Connected = 0;
        SimulatorFixture::TearDown();
    }

    // Runs the interface thread's queue until done() or the time is up.
    static bool Until(const std::function<bool()>& done, int ms) { return ProcessEventsUntil(done, ms); }

    static double FirstPoint(COrvixDlg& dlg)
    {
        // The measurement thread writes the trace data while this runs on the interface thread, so
        // the value is copied out under the lock. A missing trace gives 0.0, which the caller
        // reads as not filled yet.
        std::lock_guard lock(TraceDataCritSect);
        CTraceInfo* t = dlg.GetChannel(0)->GetTrace(0);
        return t ? t->GetFormattedData()[0] : 0.0;
    }
};
} // namespace

TEST_F(MainWindowEngineTest, TracesFillAndHandShakesCompleteWithTheRunningThread)
{
    COrvixDlg dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(dlg.EngineRunning());
    EXPECT_NE(dlg.GetChannel(1), nullptr);
    // The request count shows that the thread is driving the instrument, the non-zero point that
    // results reach the trace. NaN also differs from 0.0 and would end the wait, hence the
    // separate check for a finite value.
    ASSERT_TRUE(Until([&] { return m_sim.Requests().size() > 20 && FirstPoint(dlg) != 0.0; }, 20000))
        << "the traces fill from live sweeps";
    EXPECT_TRUE(std::isfinite(FirstPoint(dlg)));

    // Preset, recall and save each park the measurement thread and let it go.
    dlg.SetChannelCount(2);
    EXPECT_TRUE(dlg.Preset());
    EXPECT_EQ(dlg.GetChannelCount(), 1);
    // The request returns once the thread reports ready. Setting the Completed event is the second
    // half of the hand-shake and has to follow before the next request is made.
    EXPECT_TRUE(dlg.RequestAndWaitReady(dlg.Requests().recall, NamedEvent::FileRecallReady, 10000));
    GetNamedEvent(NamedEvent::FileRecallCompleted)->Set();
    EXPECT_TRUE(dlg.RequestAndWaitReady(dlg.Requests().save, NamedEvent::FileSaveReady, 10000));
    GetNamedEvent(NamedEvent::FileSaveCompleted)->Set();

    // With a Manual trigger the thread waits for a trigger; the requests wake it.
    dlg.SetTriggerSource(2);
    dlg.m_sendTriggerSettings = [](int, const uint8_t*) { return 0; };
    // Gives the thread time to run into its wait for a trigger. Without the pause a thread still
    // sweeping might answer, and the wake-up would go untested.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto t0 = Clock::now();
    EXPECT_TRUE(dlg.RequestAndWaitReady(dlg.Requests().recall, NamedEvent::FileRecallReady, 10000));
    GetNamedEvent(NamedEvent::FileRecallCompleted)->Set();
    EXPECT_TRUE(dlg.Preset());
    // One limit covers the recall and the preset together, so a recall that uses up nearly all of
    // its own 10000 ms can still fail here.
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(10));
    EXPECT_EQ(dlg.GetTriggerSource(), 0);

    // Still sweeping afterwards.
    const size_t before = m_sim.Requests().size();
    EXPECT_TRUE(Until([&] { return m_sim.Requests().size() > before + 10; }, 20000));
    EXPECT_TRUE(dlg.StopWorkerThreads(COrvixDlg::kMeasureStopBoundMs));
    EXPECT_FALSE(dlg.WorkersRunning());
}

TEST_F(MainWindowEngineTest, ShutdownInTheMiddleOfSweepsEndsWithinTheBound)
{
    m_sim.SetSweepTimeScale(1.0);
    COrvixDlg dlg;
    ASSERT_TRUE(dlg.Create());
    ASSERT_TRUE(Until([&] { return m_sim.Requests().size() > 10; }, 20000));
    const auto t0 = Clock::now();
    dlg.ShutdownInstrument();
    EXPECT_LT(Clock::now() - t0, std::chrono::milliseconds(2 * COrvixDlg::kMeasureStopBoundMs + 1000));
    EXPECT_FALSE(dlg.WorkersRunning());
    EXPECT_TRUE(dlg.IsShutDown());
    // Counted after the shut-down has returned; a thread still alive would raise the number during
    // the pause.
    const size_t after = m_sim.Requests().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(m_sim.Requests().size(), after) << "nothing is swept after the shut-down";
}
