#include "engine/measurethread.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "device/devicecommands.h"
#include "engine/autoportextension.h"
#include "engine/channelsweep.h"
#include "engine/iqcapture.h"
#include "engine/measurehost.h"
#include "engine/powertest.h"
#include "engine/standardsweeps.h"
#include "gpiolink.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "platform/event.h"
#include "platform/hidreports.h"

namespace
{
// Constant-initialised: there before any other object of the process.
constinit MeasureEngineState s_engineState;
} // namespace

MeasureEngineState& EngineState()
{
    return s_engineState;
}

std::mutex& TriggerLock()
{
    static std::mutex lock;
    return lock;
}

namespace
{

// How long one slice of a hand-shake wait lasts before the run flag is
// looked at again.
constexpr unsigned kWaitSliceMs = 100;

// Named events live while a handle is held: the engine keeps one to each
// it uses for the whole run.
platform::EventHandle Event(const char* name)
{
    static std::mutex lock;
    static std::map<std::string, platform::EventHandle> events;
    std::lock_guard guard(lock);
    platform::EventHandle& e = events[name];
    if (!e)
        e = platform::CreateEvent(name);
    return e;
}

bool Served(int r)
{
    switch (r)
    {
    case kSweepParamsChanged:
    case kRequestCalibration:
    case kRequestPreset:
    case kSweepDeviceError:
    case kRequestRecall:
    case kRequestPortExtension:
    case kRequestReferenceSource:
    case kRequestSave:
    case kRequestIdentityWrite:
    case kRequestIqCapture:
    case kRequestCalRecoup:
    case kRequestPowerTest:
        return true;
    case kRequestTriggerSettings: // in both modes: a cleared request never sent is lost
        return true;
    default:
        return false;
    }
}

void Serve(IMeasureHost& host, int r, int channel)
{
    switch (r)
    {
    case kSweepParamsChanged:
        RestartChannelAveraging(host.GetChannel(channel));
        break;
    case kRequestCalibration:
        EngineState().measureState = MeasureState::CalibrationSweep;
        break;
    case kRequestPreset:
        EngineState().measureState = MeasureState::PresetWait;
        SetMeasureEvent(measure_events::kResetReady);
        break;
    case kSweepDeviceError:
        EngineState().measureState = MeasureState::Reconnect;
        break;
    case kRequestRecall:
        EngineState().measureState = MeasureState::RecallWait;
        SetMeasureEvent(measure_events::kRecallReady);
        break;
    case kRequestPortExtension:
        EngineState().measureState = MeasureState::PortExtension;
        break;
    case kRequestReferenceSource:
        SetReferenceOscillator(static_cast<uint8_t>(host.GetRefSource()));
        break;
    case kRequestSave:
        EngineState().measureState = MeasureState::SaveWait;
        SetMeasureEvent(measure_events::kSaveReady);
        break;
    case kRequestIdentityWrite:
        WriteIdentityRecord(Instrument().identity);
        SetMeasureEvent(measure_events::kWriteSnCompleted);
        break;
    case kRequestTriggerSettings:
    {
        const auto settings = host.GetTriggerSettings();
        SendTriggerSettings(host.GetTriggerSource(), settings.data());
        break;
    }
    case kRequestIqCapture:
        EngineState().measureState = MeasureState::IqCapture;
        break;
    case kRequestCalRecoup:
        WriteCalRecoupFlag(host.GetRecoupFlag());
        break;
    case kRequestPowerTest:
        EngineState().measureState = MeasureState::PowerTest;
        break;
    default:
        break;
    }
}

int Measure(IMeasureHost& host, int channel)
{
    EngineState().sweepIdle = 0;
    const int r = Flows().measureChannel(host, channel);
    EngineState().sweepIdle = 1;
    return r;
}

void WritePassFailLines(bool pass)
{
    PassFailGpio& g = PassFailOutputs();
    if (g.scan() < 1 || g.open(0) < 0)
        return;
    g.writePort(0, 0, pass ? 0x02 : 0x04);
    g.setPushPull(0, 0, 0xFF);
    g.setPullUp(0, 0, 0);
    g.close(0);
}

// Operation complete after a cycle that ended with every channel done, by
// the source the cycle began under: with the external trigger once
// something was swept (a sweep begun under another source waited for no
// external trigger); with a manual or bus trigger once the cycle served one
// (also when every channel was held and there was nothing to sweep); with
// the internal trigger once it served a software trigger given under another
// source before the switch, unless a single sweep is still to come. In each
// case unless a later trigger already waits for a cycle of its own.
void SignalCycleComplete(IMeasureHost& host, int r, bool swept, bool triggered, TriggerSource begunUnder)
{
    const bool external = begunUnder == TriggerSource::External;
    if (r == kSweepDone && EngineState().remoteCalFlag == 0)
    {
        // Whether a single sweep is still to come is looked at under the
        // lock an INIT arms its channel under, so that one armed meanwhile
        // is either seen or clears the completion after it.
        std::lock_guard lock(TriggerLock());
        const bool served = begunUnder == TriggerSource::Internal ? triggered && !SingleSweepToCome(host)
                            : external                            ? swept
                                                                  : triggered;
        if (served)
        {
            if (external || EngineState().triggerFired == 0)
                host.SignalOpcTaskEnd();
            return;
        }
    }
    if (EngineState().recallCompletion.exchange(0) != 0)
        host.SignalOpcTaskEnd();
}

// The cycle's pass/fail verdict: the FAIL sign, the trigger box and the
// pass/fail lines.
void GiveVerdict(IMeasureHost& host)
{
    if (EngineState().allFailSign || EngineState().triggerBoxPresent)
    {
        const bool pass = AllTracesPass(host);
        if (EngineState().allFailSign)
            host.ShowFailSign(!pass && AnyTraceFailed(host));
        else if (host.IsFailSignVisible())
            host.ShowFailSign(false);
        if (EngineState().triggerBoxPresent)
            host.WriteTriggerBoxPassFail(pass);
        WritePassFailLines(pass);
    }
    else if (host.IsFailSignVisible())
        host.ShowFailSign(false);
}

// A request whose requester waits until the thread has served it: the
// hand-shakes of preset, recall and save, the port extension, the IQ
// capture, the power test, the identity write and a standard's measurement
// on a channel the cycle sweeps. A pass of the cycle serves it, trigger or
// not.
bool ServedRequestWaits(IMeasureHost& host)
{
    MeasureRequests& q = host.Requests();
    for (const std::atomic<int>* flag :
         {&q.preset, &q.recall, &q.save, &q.portExtension, &q.iqCapture, &q.powerTest, &q.identityWrite})
        if (flag->load() != 0)
            return true;
    return SweptChannelStandardRequested(host);
}

bool WaitForTrigger(IMeasureHost& host)
{
    // A trigger that never comes must not keep the shut-down waiting, and a
    // switch back to the internal trigger ends the wait as well. A trigger
    // raised after its event was taken is seen within a slice.
    if (EngineState().triggerFired)
    {
        Event(measure_events::kTrigSingle)->Wait(0); // this cycle is the one it asked for
        return true;
    }
    // A request that waits ends it too, looked at each slice: its requester
    // wakes the thread only when it sees a manual or bus trigger, so one
    // raised under the internal trigger after the cycle's last look at the
    // requests, with a switch to a manual or bus trigger after it (another
    // link's command), has no wake to come.
    const bool signalled = WaitMeasureEvent(measure_events::kTrigSingle,
                                            [&]
                                            {
                                                return WaitsForTrigger(host.TriggerSourceSetting()) &&
                                                       EngineState().triggerFired == 0 && !ServedRequestWaits(host);
                                            });
    return signalled ||
           (EngineState().workerRunFlag && (EngineState().triggerFired || ServedRequestWaits(host)));
}

struct CycleEnd
{
    int result = kSweepDone; // the last channel's
    bool swept = false;      // some channel completed a sweep
    bool afterCycle = true;  // the after-cycle step runs
};

// A channel with nothing to sweep goes on with the cycle as a done one.
int MeasureInCycle(IMeasureHost& host, int channel, CycleEnd& end)
{
    const int r = Measure(host, channel);
    if (r == kSweepDone)
        end.swept = true;
    return r == kSweepIdle ? kSweepDone : r;
}

CycleEnd RunCycle(IMeasureHost& host, int count)
{
    CycleEnd end;
    const int ecal = EngineState().ecalRunning;
    if (host.IsActiveChannelTrigger() || ecal)
    {
        const int channel = std::clamp(ecal ? ecal - 1 : host.GetActiveChannel(), 0, count - 1);
        end.result = MeasureInCycle(host, channel, end);
        if (Served(end.result))
        {
            Serve(host, end.result, channel);
            end.afterCycle = false;
        }
        return end;
    }
    int first = EngineState().firstChannel;
    if (first < 0 || first >= count)
        first = 0;
    end.result = MeasureInCycle(host, first, end);
    if (end.result != kSweepDone)
    {
        if (Served(end.result))
        {
            Serve(host, end.result, first);
            end.afterCycle = false;
        }
        else if (end.result == kRequestFreshSweep)
            end.afterCycle = false;
        return end;
    }
    for (int channel = 0; channel < count && EngineState().workerRunFlag; ++channel)
    {
        if (channel == first)
            continue;
        end.result = MeasureInCycle(host, channel, end);
        if (end.result == kSweepDone)
            continue;
        if (Served(end.result))
        {
            Serve(host, end.result, channel);
            break;
        }
        if (end.result == kRequestFreshSweep)
            break;
    }
    return end;
}

// Whether a cycle measures, and so shows as measuring to the remote status:
// under a trigger it waits for, only when that trigger came (a wake for a
// request, a changed setting or a held channel's refresh sweeps nothing);
// under the internal trigger, when a channel it sweeps is not held.
bool CycleMeasures(IMeasureHost& host, bool waits, bool triggered)
{
    return waits ? triggered : SomeSweptChannelRuns(host);
}

// The host hears of the measuring condition only when it changes.
void ShowMeasuring(IMeasureHost& host, bool measuring)
{
    if (std::exchange(EngineState().measuringShown, measuring) != measuring)
        host.MeasuringChanged(measuring);
}

void SweepCycle(IMeasureHost& host)
{
    const TriggerSource source = host.TriggerSourceSetting();
    const bool waits = WaitsForTrigger(source);
    if (waits && !WaitForTrigger(host))
        return;
    if (!EngineState().linkConnected)
    {
        // No sweep ran: nothing to report as complete and no verdict to give.
        EngineState().measureState = MeasureState::Reconnect;
        ShowMeasuring(host, false);
        return;
    }
    const int count = host.GetChannelCount();
    if (count <= 0)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
    }
    {
        // Taken under the trigger lock, as it is given back below: the end of
        // a remote measurement finds the trigger waiting or being served. The
        // internal trigger sweeps without waiting, and a software trigger
        // given under another source before a switch to it asks for this
        // cycle; the external trigger's is the instrument's to serve.
        std::lock_guard lock(TriggerLock());
        EngineState().sweepTriggered =
            waits || source == TriggerSource::Internal ? EngineState().triggerFired.exchange(0) : 0;
    }
    const bool triggered = EngineState().sweepTriggered != 0;
    if (CycleMeasures(host, waits, triggered))
        ShowMeasuring(host, true);
    const CycleEnd end = RunCycle(host, count);
    // A trigger whose sweeps did not all end is served by the next cycle,
    // and its measurement goes on until they have.
    const bool rearmed = triggered && end.result != kSweepDone;
    {
        std::lock_guard lock(TriggerLock());
        EngineState().sweepTriggered = 0;
        if (rearmed)
            EngineState().triggerFired = 1;
    }
    if (end.afterCycle)
        GiveVerdict(host);
    // The measurement ends after the verdict, so that a client that sees it
    // end finds the verdict given, and before the completion, so that a
    // client that sees the operation complete finds the measurement ended
    // (a late end would read as the end of its next sweep).
    ShowMeasuring(host, rearmed);
    if (end.afterCycle)
        SignalCycleComplete(host, end.result, end.swept, triggered, source);
}

void ServeFlowResult(IMeasureHost& host, int r, int channel)
{
    EngineState().measureState = MeasureState::Sweeping;
    if (r != kSweepDone && Served(r))
        Serve(host, r, channel);
}

} // namespace

void RaiseTrigger(const std::function<void()>& beforeRaise)
{
    {
        std::lock_guard lock(TriggerLock());
        if (beforeRaise)
            beforeRaise();
        EngineState().triggerFired = 1;
    }
    SetMeasureEvent(measure_events::kTrigSingle);
}

void ArmSingleSweep(const std::function<void()>& clearAndArm)
{
    std::lock_guard lock(TriggerLock());
    clearAndArm();
}

void CompleteInitWhenNoSweepIsLeft(IMeasureHost& host)
{
    if (host.TriggerSourceSetting() == TriggerSource::Internal && !SingleSweepToCome(host) &&
        EngineState().remoteCalFlag == 0)
        host.SignalOpcTaskEnd();
}

void WithdrawSingleSweep(IMeasureHost& host, const std::function<bool()>& hold)
{
    std::lock_guard lock(TriggerLock());
    if (hold())
        CompleteInitWhenNoSweepIsLeft(host);
}

bool SweepOperationToCome(IMeasureHost& host)
{
    switch (host.TriggerSourceSetting())
    {
    case TriggerSource::Internal:
        return SingleSweepToCome(host) || EngineState().triggerFired != 0 || EngineState().sweepTriggered != 0;
    case TriggerSource::Manual:
    case TriggerSource::Bus:
        return EngineState().triggerFired != 0 || EngineState().sweepTriggered != 0;
    case TriggerSource::External:
        break;
    }
    return false;
}

void EndRemoteMeasurement(IMeasureHost& host)
{
    std::lock_guard lock(TriggerLock());
    if (!SweepOperationToCome(host))
        host.SignalOpcTaskEnd();
}

void SetMeasureEvent(const char* name)
{
    Event(name)->Set();
}

bool WaitMeasureEvent(const char* name, const std::function<bool()>& keepWaiting)
{
    const platform::EventHandle e = Event(name);
    while (EngineState().workerRunFlag)
    {
        if (e->Wait(kWaitSliceMs) == platform::kWaitSignalled)
            return true;
        if (keepWaiting && !keepWaiting())
            return false;
    }
    return false;
}

namespace
{
// The flows of the port extension, the IQ capture and the power test.
void InstallEngineFlows(MeasureFlows& f)
{
    f.sweepPortPairs = SweepPortPairsOfHost;
    f.iqCapture = [](IMeasureHost& host)
    {
        if (CCaptureBlock* block = host.GetCaptureBlock())
            IqCaptureFlow(*block);
        else
            EndIqCaptureWithoutBlock();
    };
    f.powerTest = [](IMeasureHost& host) { PowerTestFlow(host); };
}
} // namespace

MeasureFlows& Flows()
{
    static MeasureFlows flows = []
    {
        MeasureFlows f;
        f.measureChannel = MeasureChannelOfHost;
        f.sweepCalibrationPairs = SweepCalibrationPairsOfHost;
        InstallEngineFlows(f);
        return f;
    }();
    return flows;
}

void ResetFlows()
{
    Flows() = MeasureFlows{};
    Flows().measureChannel = MeasureChannelOfHost;
    Flows().sweepCalibrationPairs = SweepCalibrationPairsOfHost;
    InstallEngineFlows(Flows());
}

PassFailGpio& PassFailOutputs()
{
    // gpiolink lists and opens the adapter through the system's HID library,
    // which the interface thread lists and opens the trigger box through.
    static PassFailGpio gpio = []
    {
        auto locked = [](auto call)
        {
            return [call](auto... args)
            {
                std::lock_guard lock(platform::HidLibraryLock());
                return call(args...);
            };
        };
        PassFailGpio g;
        g.scan = locked([] { return gpiolink_scan_device(); });
        g.open = locked([](int i) { return gpiolink_open(i); });
        g.writePort = locked([](int i, int p, int v) { return gpiolink_write_port(i, p, v); });
        g.setPushPull = locked([](int i, int p, int m) { return gpiolink_set_push_pull(i, p, m); });
        g.setPullUp = locked([](int i, int p, int m) { return gpiolink_set_pull_up(i, p, m); });
        g.close = locked([](int i) { return gpiolink_close(i); });
        return g;
    }();
    return gpio;
}

int TakeRequestWithoutLink(MeasureRequests& q)
{
    auto take = [](std::atomic<int>& flag) { return flag.exchange(0) != 0; };
    if (take(q.preset))
        return kRequestPreset;
    if (take(q.recall))
        return kRequestRecall;
    if (take(q.save))
        return kRequestSave;
    return 0;
}

int CheckPendingRequest(IMeasureHost& host, int channel, CChannelSweepParameter* params)
{
    MeasureRequests& q = host.Requests();
    auto take = [](std::atomic<int>& flag) { return flag.exchange(0) != 0; };
    if (ChannelStandardRequested(host.GetChannel(channel)))
    {
        EngineState().calPairsChannel = channel;
        return kRequestCalibration;
    }
    if (take(q.iqCapture))
        return kRequestIqCapture;
    if (take(q.powerTest))
        return kRequestPowerTest;
    if (take(q.preset))
        return kRequestPreset;
    if (take(q.recall))
        return kRequestRecall;
    if (const int request = q.portExtension.exchange(0); request != 0)
    {
        EngineState().portExtensionChannel = PortExtensionRequestChannel(request);
        return kRequestPortExtension;
    }
    if (take(q.referenceSource))
        return kRequestReferenceSource;
    if (take(q.save))
        return kRequestSave;
    if (SweepParamsChanged(params))
        return kSweepParamsChanged;
    if (take(EngineState().calRecoupRequest))
        return kRequestCalRecoup;
    if (take(q.identityWrite))
        return kRequestIdentityWrite;
    if (take(q.freshSweep))
        return kRequestFreshSweep;
    if (take(q.triggerSettings))
        return kRequestTriggerSettings;
    return 0;
}

namespace
{
// A preset, recall or save served while reconnecting goes back to the
// reconnect, not through a cycle's trigger wait first.
MeasureState StateAfterParkedWait()
{
    return EngineState().linkConnected ? MeasureState::Sweeping : MeasureState::Reconnect;
}
} // namespace

void MeasureThreadStep(IMeasureHost& host)
{
    switch (EngineState().measureState.load())
    {
    case MeasureState::Sweeping:
        SweepCycle(host);
        break;
    case MeasureState::CalibrationSweep:
    {
        const int channel = EngineState().calPairsChannel;
        const int r = Flows().sweepCalibrationPairs(host, channel);
        ServeFlowResult(host, r, channel);
        break;
    }
    case MeasureState::RecallWait:
        if (WaitMeasureEvent(measure_events::kRecallCompleted))
            EngineState().measureState = StateAfterParkedWait();
        break;
    case MeasureState::PresetWait:
        if (WaitMeasureEvent(measure_events::kResetCompleted))
        {
            EngineState().measureState = StateAfterParkedWait();
            host.SignalOpcTaskEnd();
        }
        break;
    case MeasureState::PortExtension:
    {
        const int channel = EngineState().portExtensionChannel;
        const int r = Flows().sweepPortPairs(host, channel);
        ServeFlowResult(host, r, channel);
        break;
    }
    case MeasureState::Reconnect:
        EngineState().linkConnected = 0;
        if (host.ReconnectUsb())
        {
            EngineState().linkConnected = 1;
            EngineState().measureState = MeasureState::Sweeping;
        }
        else if (const int r = TakeRequestWithoutLink(host.Requests()))
            // Served between two attempts; once its requester is done the
            // cycle finds the link down and comes back here.
            Serve(host, r, host.GetActiveChannel());
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        break;
    case MeasureState::SaveWait:
        if (WaitMeasureEvent(measure_events::kSaveCompleted))
            EngineState().measureState = StateAfterParkedWait();
        break;
    case MeasureState::IqCapture:
        if (Flows().iqCapture)
            Flows().iqCapture(host);
        EngineState().measureState = MeasureState::Sweeping;
        break;
    case MeasureState::PowerTest:
        if (Flows().powerTest)
            Flows().powerTest(host);
        host.Requests().powerTest = 0;
        EngineState().measureState = MeasureState::Sweeping;
        break;
    default:
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        break;
    }
}

int MeasureThread(IMeasureHost& host)
{
    // A new run does not carry on where the last one stopped: what that one
    // waited for (a reconnect, a hand-shake) ended with it, and with the link
    // down the first cycle goes to reconnect by itself.
    EngineState().measureState = MeasureState::Sweeping;
    while (EngineState().workerRunFlag)
        MeasureThreadStep(host);
    return 0;
}
