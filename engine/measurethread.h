#pragma once

// The measurement thread: a state machine that sweeps the channels and
// serves, between sweep blocks, the requests that panels, calibration and
// remote control raise; it drives the pass/fail outputs after every cycle.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "engine/enginestate.h"

class CChannel;
class CChannelSweepParameter;
class IMeasureHost;
struct MeasureRequests;

// Results of a channel sweep and request codes.
enum SweepResultCode : int
{
    kSweepDone = 0,
    kSweepParamsChanged = 1,
    kRequestCalibration = 2,
    kRequestPreset = 3,
    kSweepDeviceError = 4,
    kRequestRecall = 5,
    kRequestPortExtension = 7,
    kRequestReferenceSource = 8,
    kRequestSave = 9,
    kRequestIdentityWrite = 11,
    kRequestTriggerSettings = 12,
    kRequestIqCapture = 13,
    kRequestCalRecoup = 14,
    kRequestFreshSweep = 15,
    kRequestPowerTest = 16,
    kSweepAborted = 100,
    // Nothing was swept: the channel is held, or waits for its trigger.
    kSweepIdle = 101,
};

// The hand-shake events, by name.
namespace measure_events
{
inline constexpr const char* kResetReady = "NorvaneResetReadyEvent";
inline constexpr const char* kResetCompleted = "NorvaneResetCompletedEvent";
inline constexpr const char* kRecallReady = "NorvaneFileRecallReadyEvent";
inline constexpr const char* kRecallCompleted = "NorvaneFileRecallCompletedEvent";
inline constexpr const char* kSaveReady = "NorvaneFileSaveReadyEvent";
inline constexpr const char* kSaveCompleted = "NorvaneFileSaveCompletedEvent";
inline constexpr const char* kWriteSnCompleted = "NorvaneWriteSnCompletedEvent";
inline constexpr const char* kChSweepEnd = "NorvaneChSweepEndEvent";
inline constexpr const char* kTrigSingle = "NorvaneTrigSingleEvent";
inline constexpr const char* kCalReadOkCompleted = "NorvaneCalReadOKCompletedEvent";
inline constexpr const char* kOpcTaskEnd = "NorvaneOpcTaskEndEvent";
} // namespace measure_events
void SetMeasureEvent(const char* name);
// Waits for a hand-shake event in slices, so that the shut-down (run flag
// 0) is never held up by a requester that does not answer. True when set.
bool WaitMeasureEvent(const char* name, const std::function<bool()>& keepWaiting = {});

// The jobs the thread hands off; each a seam so that tests put theirs in
// place. Defaults (also after ResetFlows): the channel sweep, the
// calibration-pair and port-pair sweeps, the IQ capture and the power test.
struct MeasureFlows
{
    std::function<int(IMeasureHost&, int channel)> measureChannel;
    std::function<int(IMeasureHost&, int channel)> sweepCalibrationPairs;
    std::function<int(IMeasureHost&, int channel)> sweepPortPairs;
    std::function<void(IMeasureHost&)> iqCapture;
    std::function<void(IMeasureHost&)> powerTest;
};
MeasureFlows& Flows();
void ResetFlows();

// The pass/fail GPIO outputs go through these (gpiolink by default).
struct PassFailGpio
{
    std::function<int()> scan;
    std::function<int(int)> open;
    std::function<int(int, int, int)> writePort;
    std::function<int(int, int, int)> setPushPull;
    std::function<int(int, int, int)> setPullUp;
    std::function<int(int)> close;
};
PassFailGpio& PassFailOutputs();

// A trigger from a key or a remote command for the next sweep cycle.
// `beforeRaise` runs first, under the lock with which a cycle reports its
// trigger complete: a cycle that ends meanwhile cannot report this one.
void RaiseTrigger(const std::function<void()>& beforeRaise = {});
// An INIT under the internal trigger: `clearAndArm` clears operation
// complete and puts the channel into its single sweep as one step, which
// neither the end of another channel's single sweep nor a cycle's report
// falls between (they look for a single sweep still to come and report the
// operation complete under the same lock). Otherwise a channel armed after
// that look, its completion cleared before the report, would read as swept.
void ArmSingleSweep(const std::function<void()>& clearAndArm);
// Under that lock, at the end or the withdrawal of a single sweep: under the
// internal trigger INIT's operation is complete once no single sweep is left
// to come, unless a remote measurement holds the remote calibration flag
// (its own end completes the operation then, EndRemoteMeasurement).
void CompleteInitWhenNoSweepIsLeft(IMeasureHost& host);
// A hold of a channel, under the same lock: `hold` holds it and tells
// whether it owed a single sweep. A withdrawn sweep with none left to come
// under the internal trigger leaves nothing of INIT's operation to wait for,
// which is then complete.
void WithdrawSingleSweep(IMeasureHost& host, const std::function<bool()>& hold);
// The end of a remote measurement (a calibration standard, the automatic
// port extension, an IQ capture), once it has lowered the remote calibration flag: under
// the same lock, the operation is complete unless a sweep the client asked
// for is still to come (SweepOperationToCome). The end of that sweep, which
// finds the flag lowered, completes it then; one that ended before found the
// flag raised and left the completion to this.
void EndRemoteMeasurement(IMeasureHost& host);
// Under the trigger lock: whether a sweep of the operation in progress is
// still to come. Under the internal trigger a single sweep INIT asked for,
// or a cycle for a trigger given before the switch to it; under a manual or
// bus trigger a trigger waiting for its cycle or being served. Under the
// external trigger every completed cycle completes the operation, so none
// is looked for.
bool SweepOperationToCome(IMeasureHost& host);
// The lock of RaiseTrigger and ArmSingleSweep.
std::mutex& TriggerLock();

// Runs steps while the run flag is set, starting in MeasureState::Sweeping.
int MeasureThread(IMeasureHost& host);
// One turn of the main loop (what MeasureThread repeats).
void MeasureThreadStep(IMeasureHost& host);
int CheckPendingRequest(IMeasureHost& host, int channel, CChannelSweepParameter* params);
// While the link is down and being reconnected: the requests that only park
// the thread while their requester changes the model (preset, recall, save,
// in the order CheckPendingRequest takes them), taken and returned as their
// request code; 0 when none is raised. The others wait for the link.
int TakeRequestWithoutLink(MeasureRequests& q);

// The channel's side of the requests (defined with the channel sweep).
bool ChannelStandardRequested(CChannel* channel);
bool SweepParamsChanged(const CChannelSweepParameter* params);
// True while a channel the sweep cycle sweeps (every one on screen, or the
// one of the active-channel scope) still waits for the single sweep INIT
// asked for, also where it turned continuous before that sweep began.
bool SingleSweepToCome(IMeasureHost& host);
// True while a channel the sweep cycle sweeps is not held.
bool SomeSweptChannelRuns(IMeasureHost& host);
// True while a channel the sweep cycle sweeps has a calibration standard's
// measurement asked for.
bool SweptChannelStandardRequested(IMeasureHost& host);
// The channel's store and the average of each of its averaging traces start
// again: the sweep parameters changed.
void RestartChannelAveraging(CChannel* channel);
// Pass when every trace with a limit or ripple test on passed it. A test
// that is on but does not run (time domain) passes nothing, so the
// pass/fail outputs do not report it as passed.
bool AllTracesPass(IMeasureHost& host);
// Some trace with a limit or ripple test on failed it: what the FAIL window
// shows. A test that did not run has not failed either.
bool AnyTraceFailed(IMeasureHost& host);
