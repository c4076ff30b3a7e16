// The measurement thread's state table driven by scripted channel results:
// channel order, the hand-shakes over the named events, the trigger wait,
// reconnect and the pass/fail outputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/measureengine.h"
#include "engine/measurethread.h"
#include "engine/refreshqueue.h"
#include "model/channel.h"
#include "model/sweepmodes.h"
#include "platform/event.h"
#include "platform/hidreports.h"
#include "waitlimit.h"

namespace
{

struct GpioCall
{
    int port;
    int value;
};

class MeasureThreadTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; ++i)
            m_channels.push_back(std::make_unique<CChannel>(i));
        std::vector<CChannel*> raw;
        for (auto& c : m_channels)
            raw.push_back(c.get());
        m_host.SetChannels(raw);
        EngineState().measureState = MeasureState::Sweeping;
        EngineState().workerRunFlag = 1;
        EngineState().linkConnected = 1;
        EngineState().firstChannel = 0;
        EngineState().allFailSign = 0;
        EngineState().triggerBoxPresent = 0;
        EngineState().recallCompletion = 0;
        EngineState().triggerFired = 0;
        EngineState().measuringShown = false;
        Flows().measureChannel = [this](IMeasureHost&, int channel)
        {
            m_order.push_back(channel);
            if (m_results.empty())
                return 0;
            const int r = m_results.front();
            m_results.pop_front();
            return r;
        };
        m_savedGpio = PassFailOutputs();
        PassFailOutputs().scan = [] { return 1; };
        PassFailOutputs().open = [](int) { return 0; };
        PassFailOutputs().writePort = [this](int, int port, int value)
        {
            m_gpio.push_back({port, value});
            return 0;
        };
        PassFailOutputs().setPushPull = [](int, int, int) { return 0; };
        PassFailOutputs().setPullUp = [](int, int, int) { return 0; };
        PassFailOutputs().close = [](int) { return 0; };
        // No event left over from another test.
        for (const char* e :
             {measure_events::kResetReady, measure_events::kResetCompleted, measure_events::kRecallReady,
              measure_events::kSaveReady, measure_events::kTrigSingle, measure_events::kOpcTaskEnd})
            platform::CreateEvent(e)->Reset();
    }
    void TearDown() override
    {
        ResetFlows();
        PassFailOutputs() = m_savedGpio;
        EngineState().measureState = MeasureState::Sweeping;
        EngineState().workerRunFlag = 1;
        EngineState().linkConnected = 0;
        EngineState().allFailSign = 0;
    }

    static bool EventSet(const char* name)
    {
        return platform::CreateEvent(name)->Wait(0) == platform::kWaitSignalled;
    }

    CBasicMeasureHost m_host;
    std::vector<std::unique_ptr<CChannel>> m_channels;
    std::vector<int> m_order;
    std::deque<int> m_results;
    std::vector<GpioCall> m_gpio;
    PassFailGpio m_savedGpio;
};

} // namespace

TEST_F(MeasureThreadTest, AllChannelsFromTheFirstChannelThenInOrder)
{
    EngineState().firstChannel = 2;
    MeasureThreadStep(m_host);
    EXPECT_EQ(m_order, (std::vector<int>{2, 0, 1}));
    // The active-channel scope sweeps only the active channel.
    m_order.clear();
    m_host.SetActiveChannelTrigger(true);
    m_host.SetActiveChannel(1);
    MeasureThreadStep(m_host);
    EXPECT_EQ(m_order, (std::vector<int>{1}));
}

TEST_F(MeasureThreadTest, AnEcalFromTheKeysSweepsItsOwnChannelWhicheverIsActive)
{
    // Channel 2 is being calibrated; the user has made channel 1 active.
    EngineState().ecalRunning = 2 + 1;
    m_host.SetActiveChannel(1);
    for (bool activeScope : {false, true})
    {
        m_order.clear();
        m_host.SetActiveChannelTrigger(activeScope);
        MeasureThreadStep(m_host);
        EXPECT_EQ(m_order, (std::vector<int>{2})) << activeScope;
    }
    EngineState().ecalRunning = 0;
}

TEST_F(MeasureThreadTest, ResultCodesLeadToTheirStatesAndHandShakes)
{
    struct Case
    {
        int result;
        MeasureState state;
        const char* event;
    } cases[] = {
        {kRequestCalibration, MeasureState::CalibrationSweep, nullptr},
        {kRequestPreset, MeasureState::PresetWait, measure_events::kResetReady},
        {kSweepDeviceError, MeasureState::Reconnect, nullptr},
        {kRequestRecall, MeasureState::RecallWait, measure_events::kRecallReady},
        {kRequestPortExtension, MeasureState::PortExtension, nullptr},
        {kRequestSave, MeasureState::SaveWait, measure_events::kSaveReady},
        {kRequestIqCapture, MeasureState::IqCapture, nullptr},
        {kRequestPowerTest, MeasureState::PowerTest, nullptr},
        {kSweepAborted, MeasureState::Sweeping, nullptr},
        {kRequestFreshSweep, MeasureState::Sweeping, nullptr},
    };
    for (const Case& c : cases)
    {
        EngineState().measureState = MeasureState::Sweeping;
        m_order.clear();
        m_results = {c.result};
        MeasureThreadStep(m_host);
        EXPECT_EQ(EngineState().measureState.load(), c.state) << c.result;
        if (c.event)
        {
            EXPECT_TRUE(EventSet(c.event)) << c.result;
        }
        // A served or fresh-sweep result on the first channel ends the cycle there.
        if (c.result != kSweepAborted)
            EXPECT_EQ(m_order.size(), 1u) << c.result;
        else
            EXPECT_EQ(m_order.size(), 1u); // 100 ends the cycle through the after-cycle step
    }
}

// The port extension of a channel other than the active one (SENS2 while
// channel 1 is active) measures the channel its request names; the active
// channel keeps its settings.
TEST_F(MeasureThreadTest, APortExtensionMeasuresTheChannelItsRequestNames)
{
    m_host.SetActiveChannel(0);
    std::vector<int> swept;
    Flows().measureChannel = [](IMeasureHost& host, int channel)
    { return CheckPendingRequest(host, channel, nullptr); };
    Flows().sweepPortPairs = [&](IMeasureHost&, int channel)
    {
        swept.push_back(channel);
        return 0;
    };
    for (int channel : {2, 1, 0})
    {
        swept.clear();
        EngineState().measureState = MeasureState::Sweeping;
        m_host.Requests().portExtension = PortExtensionRequestOf(channel);
        MeasureThreadStep(m_host);
        ASSERT_EQ(EngineState().measureState.load(), MeasureState::PortExtension) << channel;
        EXPECT_EQ(m_host.Requests().portExtension.load(), 0) << channel;
        MeasureThreadStep(m_host);
        EXPECT_EQ(swept, (std::vector<int>{channel}));
    }
}

// A sweep ended by changed settings starts the average again: the sweeps
// averaged so far measured the stimulus before the change.
TEST_F(MeasureThreadTest, ChangedSweepSettingsRestartEveryAveragingTrace)
{
    CChannel& channel = *m_channels[0];
    channel.AddTraces(2);
    ASSERT_EQ(channel.GetTraceCount(), 2);
    constexpr int kFactor = 4;
    constexpr int kPoints = 3;
    channel.SetAverageFactor(kFactor);
    CTrace& averaging = *channel.GetTrace(0);
    CTrace& plain = *channel.GetTrace(1);
    averaging.SetAveraging(true);
    for (CTrace* t : {&averaging, &plain})
    {
        t->SetPointCount(kPoints);
        t->RestartAveraging(kFactor, true);
    }
    // Two sweeps averaged: the next would weigh a third.
    for (int sweep = 0; sweep < 2; ++sweep)
        for (int p = 0; p < kPoints; ++p)
        {
            CTrace::Complex v(1.0, 0.0);
            averaging.AveragePoint(p, v, false);
        }
    ASSERT_EQ(averaging.GetAveragingCount(), 3);
    m_results = {kSweepParamsChanged};
    MeasureThreadStep(m_host);
    EXPECT_EQ(averaging.GetAveragingCount(), 1);
    // The first sweep after the change is taken as it comes.
    for (int p = 0; p < kPoints; ++p)
    {
        CTrace::Complex v(5.0, 0.0);
        averaging.AveragePoint(p, v, false);
        EXPECT_EQ(v, CTrace::Complex(5.0, 0.0)) << p;
    }
    EXPECT_EQ(plain.GetAveragingCount(), 1);
    EXPECT_FALSE(plain.IsAveragingOn());
}

TEST_F(MeasureThreadTest, PresetWaitsForItsCompletionThenSignalsOperationComplete)
{
    m_results = {kRequestPreset};
    MeasureThreadStep(m_host);
    ASSERT_EQ(EngineState().measureState.load(), MeasureState::PresetWait);
    std::thread requester(
        []
        {
            ASSERT_EQ(platform::CreateEvent(measure_events::kResetReady)->Wait(2000),
                      platform::kWaitSignalled);
            SetMeasureEvent(measure_events::kResetCompleted);
        });
    MeasureThreadStep(m_host);
    requester.join();
    EXPECT_EQ(EngineState().measureState.load(), MeasureState::Sweeping);
    EXPECT_EQ(m_host.OpcCount(), 1);
}

TEST_F(MeasureThreadTest, ABusTriggerWaitsForItsEvent)
{
    m_host.SetTriggerSource(3);
    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            MeasureThreadStep(m_host);
            done = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(m_order.empty());
    EngineState().triggerFired = 1;
    SetMeasureEvent(measure_events::kTrigSingle);
    worker.join();
    EXPECT_EQ(m_order.size(), 3u);
    // A completed cycle with a non-internal trigger signals operation complete.
    EXPECT_EQ(m_host.OpcCount(), 1);
    EXPECT_EQ(EngineState().triggerFired.load(), 0);
}

// Under the external trigger a sweep waits for the instrument's trigger. A
// sweep begun under another source that ends after a switch to it (and a
// software trigger) is none of those: it does not complete the operation;
// the next cycle, begun under the external trigger, does.
TEST_F(MeasureThreadTest, ACycleBegunUnderAnotherSourceCompletesNoExternalTrigger)
{
    m_host.SetTriggerSource(CodeOf(TriggerSource::Internal));
    const int before = m_host.OpcCount();
    bool switched = false;
    Flows().measureChannel = [&](IMeasureHost&, int channel)
    {
        m_order.push_back(channel);
        if (!switched)
        {
            switched = true;
            m_host.SetTriggerSource(CodeOf(TriggerSource::External));
            RaiseTrigger();
        }
        return 0;
    };
    MeasureThreadStep(m_host);
    EXPECT_EQ(m_host.OpcCount(), before);
    MeasureThreadStep(m_host);
    EXPECT_EQ(m_host.OpcCount(), before + 1);
    EXPECT_EQ(m_order.size(), 6u);
    m_host.SetTriggerSource(0);
    EngineState().triggerFired = 0;
}

// A software trigger is served by a cycle begun after it, whatever source
// is in force when the cycle ends: a bus trigger's cycle that ends after a
// switch to the internal trigger completes the operation; so does the first
// cycle of the internal trigger after a switch that left a trigger given
// under another source waiting, unless a single sweep INIT asked for is still
// to come (its end completes the operation then).
TEST_F(MeasureThreadTest, ASoftwareTriggerIsServedAcrossASwitchToTheInternalTrigger)
{
    const int before = m_host.OpcCount();
    m_host.SetTriggerSource(CodeOf(TriggerSource::Bus));
    bool switched = false;
    Flows().measureChannel = [&](IMeasureHost&, int channel)
    {
        m_order.push_back(channel);
        if (!switched)
        {
            switched = true;
            m_host.SetTriggerSource(CodeOf(TriggerSource::Internal));
        }
        return 0;
    };
    RaiseTrigger();
    MeasureThreadStep(m_host);
    EXPECT_EQ(m_host.OpcCount(), before + 1);

    // Given under the external trigger, where no cycle takes it.
    EngineState().triggerFired = 1;
    m_channels[1]->SetRunMode(1);
    MeasureThreadStep(m_host);
    EXPECT_EQ(m_host.OpcCount(), before + 1);
    EngineState().triggerFired = 1;
    // Channel 1 turned continuous, and the first sweep that followed (which
    // this cycle does not make) has paid the single sweep it owed.
    m_channels[1]->SetRunMode(2);
    m_channels[1]->SetSweepOwed(false);
    MeasureThreadStep(m_host);
    EXPECT_EQ(m_host.OpcCount(), before + 2);
    EXPECT_EQ(EngineState().triggerFired.load(), 0);
    // Nothing waits: a cycle of the internal trigger completes nothing.
    MeasureThreadStep(m_host);
    EXPECT_EQ(m_host.OpcCount(), before + 2);
    m_host.SetTriggerSource(0);
}

// Under the internal trigger INIT's single sweeps are complete once none is
// to come: a channel the active-channel scope never sweeps waits armed, and
// the active channel's single sweep completes all the same.
TEST_F(MeasureThreadTest, OnlySingleSweepsOfTheScopeAreToCome)
{
    m_channels[1]->SetRunMode(1);
    EXPECT_TRUE(SingleSweepToCome(m_host));
    m_host.SetActiveChannelTrigger(true);
    m_host.SetActiveChannel(0);
    EXPECT_FALSE(SingleSweepToCome(m_host));
    m_host.SetActiveChannel(1);
    EXPECT_TRUE(SingleSweepToCome(m_host));
    m_host.SetActiveChannelTrigger(false);
    m_channels[1]->SetRunMode(2);
    // Turned continuous before its sweep began, it still owes that sweep.
    EXPECT_TRUE(SingleSweepToCome(m_host));
    m_channels[1]->SetSweepOwed(false);
    EXPECT_FALSE(SingleSweepToCome(m_host));
}

// A cycle that serves a software trigger under the internal trigger reports
// it complete only when no single sweep is to come; an INIT of another link
// that arms channel 1 while the cycle looks through the channels (here just
// after it has looked at channel 1) keeps its operation pending for that
// sweep. The INIT runs on a thread of its own, as a link's command does.
TEST_F(MeasureThreadTest, AnInitArmedWhileACycleLooksForSingleSweepsStaysPending)
{
    struct Host : CBasicMeasureHost
    {
        std::atomic<int> opcFlag{1}; // what *OPC? reads
        std::function<void()> atLastChannel;
        CChannel* GetChannel(int index) override
        {
            if (index == 2)
                if (auto f = std::exchange(atLastChannel, nullptr))
                    f();
            return CBasicMeasureHost::GetChannel(index);
        }
        void SignalOpcTaskEnd() override
        {
            opcFlag = 1;
            CBasicMeasureHost::SignalOpcTaskEnd();
        }
    } host;
    std::vector<CChannel*> raw;
    for (auto& c : m_channels)
    {
        c->SetRunMode(0);
        raw.push_back(c.get());
    }
    host.SetChannels(raw);
    // A software trigger given before the switch to the internal trigger.
    RaiseTrigger([&] { host.opcFlag = 0; });

    std::mutex lock;
    std::condition_variable changed;
    bool initDone = false;
    std::thread init;
    Flows().measureChannel = [&](IMeasureHost&, int channel)
    {
        if (channel != 2)
            return 0;
        // The cycle's last sweep is done: what follows is its report.
        host.atLastChannel = [&]
        {
            init = std::thread(
                [&]
                {
                    ArmSingleSweep(
                        [&]
                        {
                            host.opcFlag = 0;
                            m_channels[0]->SetTriggerModeFlags(0, 1, 0);
                            m_channels[0]->SetRunMode(1);
                        });
                    std::lock_guard hold(lock);
                    initDone = true;
                    changed.notify_all();
                });
            // An INIT that can slip in does so at once; one held off until
            // the report is made cannot end within any wait. The bound only
            // sets how long a racing INIT is given.
            std::unique_lock hold(lock);
            changed.wait_for(hold, std::chrono::milliseconds(500), [&] { return initDone; });
        };
        return 0;
    };
    MeasureThreadStep(host);
    ASSERT_TRUE(init.joinable()) << "the cycle never looked for single sweeps";
    init.join();
    ASSERT_EQ(m_channels[0]->GetSweepParameters()->GetRunMode(), 1);
    EXPECT_EQ(host.opcFlag.load(), 0) << "the INIT's operation completed before its sweep";
    EXPECT_EQ(EngineState().triggerFired.load(), 0);
}

// The operation condition of the remote status reporting: measuring from
// the trigger's arrival until just before the cycle's completion is
// signalled (a client that has its *OPC? answer finds the end latched), and
// nothing when no sweep ran: with no link, on a wake without the trigger a
// cycle waits for (a client that waits for the measurement's end would read
// the old data), and under the internal trigger with every channel held.
TEST_F(MeasureThreadTest, ACycleIsMeasuringFromItsTriggerUntilItsCompletion)
{
    struct Host : CBasicMeasureHost
    {
        std::vector<std::string> log;
        void MeasuringChanged(bool measuring) override { log.push_back(measuring ? "start" : "end"); }
        void SignalOpcTaskEnd() override
        {
            log.push_back("opc");
            CBasicMeasureHost::SignalOpcTaskEnd();
        }
    } host;
    std::vector<CChannel*> raw;
    for (auto& c : m_channels)
        raw.push_back(c.get());
    host.SetChannels(raw);
    host.SetTriggerSource(CodeOf(TriggerSource::Bus));
    int changedAt = -1; // the channel whose sweep a changed setting ends
    Flows().measureChannel = [&host, &changedAt](IMeasureHost&, int channel)
    {
        host.log.push_back("ch" + std::to_string(channel));
        if (channel != changedAt)
            return 0;
        changedAt = -1;
        return int(kSweepParamsChanged);
    };
    EngineState().triggerFired = 1;
    SetMeasureEvent(measure_events::kTrigSingle);
    MeasureThreadStep(host);
    EXPECT_EQ(host.log, (std::vector<std::string>{"start", "ch0", "ch1", "ch2", "end", "opc"}));

    host.log.clear();
    EngineState().linkConnected = 0;
    EngineState().triggerFired = 1;
    SetMeasureEvent(measure_events::kTrigSingle);
    MeasureThreadStep(host);
    EXPECT_TRUE(host.log.empty());
    EngineState().linkConnected = 1;
    EngineState().measureState = MeasureState::Sweeping;
    EngineState().triggerFired = 0;

    auto measured = [&host]
    {
        host.log.clear();
        MeasureThreadStep(host);
        return std::find(host.log.begin(), host.log.end(), "start") != host.log.end() ||
               std::find(host.log.begin(), host.log.end(), "end") != host.log.end();
    };
    SetMeasureEvent(measure_events::kTrigSingle); // a wake, no trigger
    EXPECT_FALSE(measured());

    // A triggered sweep restarted by a change measures on into the next
    // cycle, which the trigger still serves.
    changedAt = 1;
    EngineState().triggerFired = 1;
    SetMeasureEvent(measure_events::kTrigSingle);
    EXPECT_TRUE(measured());
    EXPECT_EQ(host.log, (std::vector<std::string>{"start", "ch0", "ch1"}));
    EXPECT_TRUE(measured());
    EXPECT_EQ(host.log, (std::vector<std::string>{"ch0", "ch1", "ch2", "end", "opc"}));

    host.SetTriggerSource(CodeOf(TriggerSource::Internal));
    for (auto& c : m_channels)
        c->SetRunMode(RunMode::Hold);
    EXPECT_FALSE(measured());
    m_channels[1]->SetRunMode(RunMode::Continuous);
    EXPECT_TRUE(measured());
    EXPECT_EQ(host.log.front(), "start");
    EXPECT_EQ(host.log.back(), "end");
    // Under the active-channel scope only the active channel is swept: held,
    // it measures nothing whatever the others do.
    host.SetActiveChannelTrigger(true);
    host.SetActiveChannel(0);
    EXPECT_FALSE(measured());
    host.SetActiveChannel(1);
    EXPECT_TRUE(measured());
    host.SetActiveChannelTrigger(false);
}

TEST_F(MeasureThreadTest, EachBusTriggerIsCompleteAfterACycleOfItsOwn)
{
    m_host.SetTriggerSource(3);
    // A wake without a trigger (a held channel's refresh, a request): the
    // channels have nothing to sweep and nothing is complete.
    Flows().measureChannel = [this](IMeasureHost&, int channel) -> int
    {
        m_order.push_back(channel);
        return EngineState().sweepTriggered ? kSweepDone : kSweepIdle;
    };
    SetMeasureEvent(measure_events::kTrigSingle);
    MeasureThreadStep(m_host);
    EXPECT_EQ(m_order.size(), 3u);
    EXPECT_EQ(m_host.OpcCount(), 0);
    // A trigger raised while a cycle runs is not complete with that cycle:
    // the next one is its own.
    m_order.clear();
    bool raised = false;
    Flows().measureChannel = [&](IMeasureHost&, int channel) -> int
    {
        m_order.push_back(channel);
        if (!raised)
            RaiseTrigger();
        raised = true;
        return EngineState().sweepTriggered ? kSweepDone : kSweepIdle;
    };
    RaiseTrigger();
    MeasureThreadStep(m_host);
    EXPECT_EQ(m_host.OpcCount(), 0);
    EXPECT_EQ(EngineState().triggerFired.load(), 1);
    MeasureThreadStep(m_host);
    EXPECT_EQ(m_order.size(), 6u);
    EXPECT_EQ(m_host.OpcCount(), 1);
    EXPECT_EQ(EngineState().triggerFired.load(), 0);
    // A trigger whose cycle a request ended is served again; one with every
    // channel held has nothing to sweep and is complete.
    m_results = {kSweepParamsChanged};
    Flows().measureChannel = [this](IMeasureHost&, int) -> int
    {
        if (m_results.empty())
            return kSweepIdle;
        const int r = m_results.front();
        m_results.pop_front();
        return r;
    };
    RaiseTrigger();
    MeasureThreadStep(m_host);
    EXPECT_EQ(m_host.OpcCount(), 1);
    EXPECT_EQ(EngineState().triggerFired.load(), 1);
    MeasureThreadStep(m_host);
    EXPECT_EQ(m_host.OpcCount(), 2);
    EXPECT_EQ(EngineState().triggerFired.load(), 0);
}

// A requester wakes a thread that waits for a manual or bus trigger only
// when it sees one of those. A request raised under the internal trigger
// after the cycle's last look at the requests, with a switch to the bus
// trigger right after it (another link's command), has no wake to come: the
// trigger wait serves it all the same, with no trigger and nothing reported
// complete.
TEST_F(MeasureThreadTest, ARequestRaisedBeforeASwitchToABusTriggerIsServedWithoutATrigger)
{
    struct Case
    {
        const char* name;
        std::function<void()> raise;
        MeasureState state;
        const char* event;
    } cases[] = {
        {"recall", [this] { m_host.Requests().recall = 1; }, MeasureState::RecallWait, measure_events::kRecallReady},
        {"save", [this] { m_host.Requests().save = 1; }, MeasureState::SaveWait, measure_events::kSaveReady},
        {"preset", [this] { m_host.Requests().preset = 1; }, MeasureState::PresetWait, measure_events::kResetReady},
        {"standard", [this] { m_channels[1]->RequestStandardMeasurement({{1, 1}}, 0); },
         MeasureState::CalibrationSweep, nullptr},
    };
    const int last = int(m_channels.size()) - 1;
    for (const Case& c : cases)
    {
        EngineState().measureState = MeasureState::Sweeping;
        m_host.SetTriggerSource(CodeOf(TriggerSource::Internal));
        // As the channel sweep: a pass under a trigger it waits for, with
        // none come, sweeps nothing and serves what is asked for.
        Flows().measureChannel = [&](IMeasureHost& host, int channel) -> int
        {
            if (WaitsForTrigger(host.TriggerSourceSetting()) && EngineState().sweepTriggered == 0)
            {
                const int r = CheckPendingRequest(host, channel, nullptr);
                return r != 0 ? r : kSweepIdle;
            }
            if (channel == last)
            {
                c.raise();
                m_host.SetTriggerSource(CodeOf(TriggerSource::Bus));
            }
            return kSweepDone;
        };
        MeasureThreadStep(m_host);
        ASSERT_EQ(EngineState().measureState.load(), MeasureState::Sweeping) << c.name;
        const int opc = m_host.OpcCount();
        auto step = std::async(std::launch::async, [this] { MeasureThreadStep(m_host); });
        const bool served = step.wait_for(kWaitLimit) == std::future_status::ready;
        if (!served)
        {
            EngineState().workerRunFlag = 0;
            step.wait();
            EngineState().workerRunFlag = 1;
        }
        ASSERT_TRUE(served) << c.name << ": the request waits for a bus trigger that never comes";
        EXPECT_EQ(EngineState().measureState.load(), c.state) << c.name;
        if (c.event)
        {
            EXPECT_TRUE(EventSet(c.event)) << c.name;
        }
        EXPECT_EQ(m_host.OpcCount(), opc) << c.name;
    }
}

TEST_F(MeasureThreadTest, ATriggerWaitEndsAtShutDown)
{
    m_host.SetTriggerSource(2);
    std::thread worker([&] { MeasureThreadStep(m_host); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EngineState().workerRunFlag = 0;
    worker.join();
    EXPECT_TRUE(m_order.empty());
}

TEST_F(MeasureThreadTest, LinkDownReconnectsWithoutReportingACycle)
{
    EngineState().linkConnected = 0;
    m_host.SetTriggerSource(1);
    int attempts = 0;
    m_host.SetReconnectHandler([&] { return ++attempts >= 2; });
    MeasureThreadStep(m_host);
    EXPECT_EQ(EngineState().measureState.load(), MeasureState::Reconnect);
    EXPECT_EQ(m_host.OpcCount(), 0); // no sweep ran, nothing completed
    MeasureThreadStep(m_host);
    EXPECT_EQ(EngineState().measureState.load(), MeasureState::Reconnect);
    MeasureThreadStep(m_host);
    EXPECT_EQ(EngineState().measureState.load(), MeasureState::Sweeping);
    EXPECT_EQ(EngineState().linkConnected.load(), 1);
}

// While the instrument is away the thread keeps reconnecting, and between
// two attempts it parks for a preset, a recall or a save (their requesters
// would otherwise wait out their bounds for nothing), then goes back to the
// reconnect without waiting for a trigger. A request that needs the
// instrument waits for the link.
TEST_F(MeasureThreadTest, APresetRecallOrSaveIsServedWhileTheLinkIsDown)
{
    struct Case
    {
        const char* name;
        std::atomic<int>& flag;
        MeasureState state;
        const char* ready;
        const char* completed;
    } cases[] = {
        {"preset", m_host.Requests().preset, MeasureState::PresetWait, measure_events::kResetReady,
         measure_events::kResetCompleted},
        {"recall", m_host.Requests().recall, MeasureState::RecallWait, measure_events::kRecallReady,
         measure_events::kRecallCompleted},
        {"save", m_host.Requests().save, MeasureState::SaveWait, measure_events::kSaveReady,
         measure_events::kSaveCompleted},
    };
    m_host.SetReconnectHandler([] { return false; });
    m_host.SetTriggerSource(CodeOf(TriggerSource::Bus));
    for (const Case& c : cases)
    {
        EngineState().measureState = MeasureState::Reconnect;
        m_host.Requests().referenceSource = 1;
        c.flag = 1;
        MeasureThreadStep(m_host);
        EXPECT_EQ(EngineState().measureState.load(), c.state) << c.name;
        EXPECT_TRUE(EventSet(c.ready)) << c.name;
        EXPECT_EQ(c.flag.load(), 0) << c.name;
        EXPECT_EQ(m_host.Requests().referenceSource.load(), 1) << c.name << ": left for the link";
        SetMeasureEvent(c.completed);
        MeasureThreadStep(m_host);
        EXPECT_EQ(EngineState().measureState.load(), MeasureState::Reconnect) << c.name;
        EXPECT_TRUE(m_order.empty()) << c.name << ": nothing swept";
    }
    // Nothing raised: the next attempt.
    MeasureThreadStep(m_host);
    EXPECT_EQ(EngineState().measureState.load(), MeasureState::Reconnect);
    m_host.Requests().referenceSource = 0;
}

TEST_F(MeasureThreadTest, PassFailLines)
{
    // Neither the fail sign nor a trigger box: no GPIO traffic at all.
    MeasureThreadStep(m_host);
    EXPECT_TRUE(m_gpio.empty());
    // No trace tests anything: pass.
    EngineState().allFailSign = 1;
    MeasureThreadStep(m_host);
    ASSERT_EQ(m_gpio.size(), 1u);
    EXPECT_EQ(m_gpio[0].port, 0);
    EXPECT_EQ(m_gpio[0].value, 0x02);
    EXPECT_FALSE(m_host.IsFailSignVisible());
    // A trace whose limit test failed: fail and the sign shows.
    m_channels[1]->AddTraces(1);
    CTrace* t = m_channels[1]->GetTrace(0);
    t->SetLimitTestOn(1);
    t->SetLimitPassed(0);
    MeasureThreadStep(m_host);
    ASSERT_EQ(m_gpio.size(), 2u);
    EXPECT_EQ(m_gpio[1].value, 0x04);
    EXPECT_TRUE(m_host.IsFailSignVisible());
}

TEST_F(MeasureThreadTest, ATestThatDoesNotRunIsNeitherPassNorFail)
{
    // The limit or the ripple test is on, but the trace shows the time
    // domain, where neither runs: the outputs report no pass, and the FAIL
    // window stays hidden, whatever result the test last left.
    struct Test
    {
        const char* name;
        void (CTrace::*switchOn)(int);
        void (CTrace::*setPassed)(int);
    };
    const Test tests[] = {{"limit", &CTrace::SetLimitTestOn, &CTrace::SetLimitPassed},
                          {"ripple", &CTrace::SetRippleTestOn, &CTrace::SetRipplePassed}};
    EngineState().allFailSign = 1;
    m_channels[1]->AddTraces(1);
    CTrace* t = m_channels[1]->GetTrace(0);
    for (const Test& test : tests)
    {
        t->SetLimitTestOn(0);
        t->SetRippleTestOn(0);
        (t->*test.switchOn)(1);
        t->SetTimeDomainOn(true);
        for (int last : {1, 0})
        {
            (t->*test.setPassed)(last);
            m_gpio.clear();
            MeasureThreadStep(m_host);
            ASSERT_EQ(m_gpio.size(), 1u) << test.name << last;
            EXPECT_EQ(m_gpio[0].value, 0x04) << test.name << last;
            EXPECT_FALSE(m_host.IsFailSignVisible()) << test.name << last;
        }
        // Back on the frequency axis the last result counts again.
        t->SetTimeDomainOn(false);
        MeasureThreadStep(m_host);
        EXPECT_EQ(m_gpio.back().value, 0x04) << test.name;
        EXPECT_TRUE(m_host.IsFailSignVisible()) << test.name;
        (t->*test.setPassed)(1);
        MeasureThreadStep(m_host);
        EXPECT_EQ(m_gpio.back().value, 0x02) << test.name;
        EXPECT_FALSE(m_host.IsFailSignVisible()) << test.name;
    }
}

TEST(RefreshQueue, BoundedFifo)
{
    while (PopChannelRefresh() != -1)
    {
    }
    EXPECT_EQ(PopChannelRefresh(), -1);
    for (int i = 1; i <= 25; ++i)
        QueueChannelRefresh(i);
    std::vector<int> left;
    for (int c; (c = PopChannelRefresh()) != -1;)
        left.push_back(c);
    EXPECT_EQ(left, (std::vector<int>{22, 23, 24, 25}));
}

// The refresh thread on a clock of the test's under remote control, its
// queue empty, one redraw made just now.
static void StartPacedRefresh(CBasicMeasureHost& host, std::chrono::steady_clock::time_point& now)
{
    now = std::chrono::steady_clock::time_point{} + std::chrono::seconds(10);
    SetRefreshTiming([&now] { return now; }, [&now](int ms) { now += std::chrono::milliseconds(ms); });
    while (PopChannelRefresh() != -1)
    {
    }
    now += std::chrono::milliseconds(300);
    PushChannelRefresh(0);
    RefreshThreadStep(host);
}

TEST(RefreshQueue, RemoteModeRedrawsAtMostEvery200Ms)
{
    CBasicMeasureHost host;
    host.SetRemoteMode(true);
    auto now = std::chrono::steady_clock::time_point{};
    StartPacedRefresh(host, now);
    EXPECT_EQ(host.InvalidateCount(), 1);
    for (int i = 0; i < 3; ++i)
    {
        PushChannelRefresh(0);
        RefreshThreadStep(host); // 10 ms each, within 200 ms of the redraw
    }
    EXPECT_EQ(host.InvalidateCount(), 1);
    now += std::chrono::milliseconds(200);
    PushChannelRefresh(0);
    RefreshThreadStep(host);
    EXPECT_EQ(host.InvalidateCount(), 2);
    host.SetRemoteMode(false);
    PushChannelRefresh(0);
    RefreshThreadStep(host);
    EXPECT_EQ(host.InvalidateCount(), 3);
    SetRefreshTiming(nullptr, nullptr);
}

TEST(RefreshQueue, UnderRemoteControlTheLastBlocksOfASweepStillReachTheScreen)
{
    // A single sweep's last blocks come within 200 ms of a redraw and
    // nothing is queued after them (the channel then holds): they are drawn
    // once the interval has passed, each channel once, and no sooner.
    CBasicMeasureHost host;
    std::vector<int> drawn;
    host.SetInvalidateHandler([&](int channel) { drawn.push_back(channel); });
    host.SetRemoteMode(true);
    auto now = std::chrono::steady_clock::time_point{};
    StartPacedRefresh(host, now);
    ASSERT_EQ(host.InvalidateCount(), 1);
    for (int channel : {0, 1, 0, 1})
    {
        PushChannelRefresh(channel);
        RefreshThreadStep(host);
    }
    EXPECT_EQ(host.InvalidateCount(), 1);
    // Idle turns within the interval draw nothing.
    for (int i = 0; i < 5; ++i)
        RefreshThreadStep(host);
    EXPECT_EQ(host.InvalidateCount(), 1);
    // Idle turns until the interval has passed: channels 0 and 1 once each.
    for (int i = 0; i < 20; ++i)
        RefreshThreadStep(host);
    EXPECT_EQ(host.InvalidateCount(), 3);
    EXPECT_EQ(drawn, (std::vector<int>{0, 0, 1}));
    for (int i = 0; i < 30; ++i)
        RefreshThreadStep(host);
    EXPECT_EQ(host.InvalidateCount(), 3);
    // Remote control ends with a refresh deferred: drawn at the next turn.
    PushChannelRefresh(1);
    RefreshThreadStep(host);
    EXPECT_EQ(host.InvalidateCount(), 4);
    PushChannelRefresh(2);
    RefreshThreadStep(host);
    EXPECT_EQ(host.InvalidateCount(), 4);
    host.SetRemoteMode(false);
    RefreshThreadStep(host);
    EXPECT_EQ(drawn, (std::vector<int>{0, 0, 1, 1, 2}));
    SetRefreshTiming(nullptr, nullptr);
}

TEST(MeasureThreadRun, ANewRunSweepsRatherThanResumeTheLastRunsReconnect)
{
    // The last run ended while reconnecting; the link has since come back.
    CChannel channel(0);
    CBasicMeasureHost host;
    host.SetChannels({&channel});
    int reconnects = 0;
    host.SetReconnectHandler([&] { return ++reconnects > 0; });
    int sweeps = 0;
    Flows().measureChannel = [&](IMeasureHost&, int)
    {
        ++sweeps;
        EngineState().workerRunFlag = 0;
        return 0;
    };
    EngineState().measureState = MeasureState::Reconnect;
    EngineState().linkConnected = 1;
    EngineState().workerRunFlag = 1;
    MeasureThread(host);
    EXPECT_EQ(sweeps, 1);
    EXPECT_EQ(reconnects, 0);
    EXPECT_EQ(EngineState().linkConnected.load(), 1);
    ResetFlows();
    EngineState().measureState = MeasureState::Sweeping;
    EngineState().workerRunFlag = 1;
    EngineState().linkConnected = 0;
}

// The pass/fail outputs list the GPIO adapters on the measurement thread
// while the interface thread lists the HID devices for the trigger box; the
// system's HID library frees its error text twice when both list at once.
TEST(PassFailOutputs, ListTheAdaptersWhileTheTriggerBoxesAreListed)
{
    platform::SetHidReportLayer(nullptr);
    constexpr int kRounds = 5000;
    std::atomic<bool> done{false};
    std::thread boxes(
        [&]
        {
            while (!done)
                platform::HidReports().List();
        });
    int adapters = 0;
    for (int i = 0; i < kRounds; ++i)
        adapters = std::max(adapters, PassFailOutputs().scan());
    done = true;
    boxes.join();
    EXPECT_EQ(adapters, 0) << "no adapter here";
}
