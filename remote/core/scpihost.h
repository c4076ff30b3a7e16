#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "model/sweepmodes.h"
#include "ops/scale.h"
#include "ops/trigger.h"

class CCalKit;
class CCaptureBlock;
class CChannel;

// What the remote-control commands need of the main window, the channels and
// the instrument. The command handlers reach the rest of the program only
// through this object, so the core runs (and is tested and fuzzed) without a
// main window. Every operation is the host's to provide: the program's host
// does the work, the test hosts record it.
class CScpiHost
{
  public:
    virtual ~CScpiHost() = default;

    // Identity for *IDN?: maker name, model, serial number.
    virtual std::string MakerName() const = 0;
    virtual std::string ModelName() const = 0;
    virtual std::string SerialNumber() const = 0;

    // Capacity and instrument limits.
    virtual int MaxChannelCount() const = 0;
    virtual int MaxTraceCount() const = 0;
    virtual int MaxPoints() const = 0;
    virtual int TestPortCount() const = 0;
    virtual double MinFrequency() const = 0;
    virtual double MaxFrequency() const = 0;
    virtual double MinIfBandwidth() const = 0;
    virtual double MaxIfBandwidth() const = 0;
    // System characteristic impedance, ohm (Smith-chart replies).
    virtual double SystemZ0() const = 0;

    // Main-window state: channels shown, active channel (0-based), the active
    // trace of a channel (0-based channel and trace).
    virtual int GetChannelCount() const = 0;
    virtual int GetActiveChannel() const = 0;
    virtual int GetActiveTrace(int /*channel*/) const = 0;
    virtual bool InstrumentConnected() const = 0;
    // The stimulus values of a channel's points (0-based channel); empty
    // when there are none.
    virtual std::vector<double> GetStimulus(int /*channel*/) const = 0;

    // System preset (*RST, SYST:PRES), complete when it returns.
    virtual void Preset() = 0;
    // ABOR: every channel on screen back to continuous sweeping.
    virtual void AbortSweeps() = 0;
    // OUTP: RF output on or off at the instrument, status pane, sweep resend.
    virtual void ApplyRfOutput(bool /*on*/) = 0;
    // ROSC: reference oscillator, 1 external, 0 internal.
    virtual int GetRefSource() const = 0;
    virtual void SetRefSource(int source) = 0;

    // Operation-complete hand-shake ("NorvaneOpcTaskEndEvent").
    virtual int GetOpcFlag() const = 0;
    virtual void SetOpcFlag(int flag) = 0;
    // 0 when the operation completed within the time, 258 on time-out.
    virtual unsigned WaitOpcTaskEnd(unsigned /*timeoutMs*/) = 0;
    // How long the operation in progress may take at most (ms): what *OPC?
    // waits for it on a link whose client states no time-out of its own.
    virtual unsigned PendingOperationMs() const = 0;
    // INIT under the internal trigger: the single sweep it asks for is the
    // operation *OPC? waits for, complete once it is in the traces. Clears
    // operation complete and runs `arm` (which puts the channel into its
    // single sweep) as one step that no sweep's end falls between.
    virtual void BeginSingleSweep(const std::function<void()>& arm) = 0;
    // INIT<ch>:CONT OFF: runs `hold` (which holds the channel and tells
    // whether it owed the single sweep INIT asked for) as one step with the
    // sweeps' ends; a withdrawn sweep with none left to come completes
    // INIT's operation, of which nothing is left to wait for.
    virtual void HoldChannel(const std::function<bool()>& hold) = 0;
    // The end of a remote measurement (a calibration standard, the automatic
    // port extension, an IQ capture), once it has lowered the remote calibration flag: the
    // operation is complete unless a sweep the client asked for is still to
    // come, whose end completes it then.
    virtual void EndRemoteMeasurement() = 0;

    // Remote mode: the first remote command hides the soft-key panel and shows
    // the System page with its Remote State key.
    virtual void EnterRemoteMode() = 0;
    // The Remote Control page: takeover of the front panel.
    virtual bool IsRemoteControlPageActive() const = 0;
    virtual void RemoteControlEnter() = 0;
    virtual void RemoteControlLocal() = 0;

    // Runs fn on the user-interface thread and returns when it has run (or
    // when the program is shutting down and it never will). fn runs in the
    // scope of the command that asks (ScpiCommandScope): its errors name
    // that command's header.
    void RunOnUiThread(const std::function<void()>& fn);

    // SYSTem: key locks, factory correction, electronic calibration module.
    virtual int GetTouchLock() const = 0;
    virtual void SetTouchLock(int on) = 0;
    virtual int GetKeyboardLock() const = 0;
    virtual void SetKeyboardLock(int on) = 0;
    virtual int FactoryCorrectionOn() const = 0;
    virtual bool EcalIsModuleReady() const = 0;
    virtual bool EcalIsTwoPortModule() const = 0;
    // The module's temperature in degrees Celsius; false when no module
    // answers.
    virtual bool EcalReadTemperature(double& celsius) const = 0;

    // The instrument's local clock. Setting it changes what the clock queries
    // answer.
    virtual std::time_t LocalClockNow() const = 0;
    virtual void SetLocalClock(std::time_t when) = 0;

    // --- measurement commands: channels, traces, sweeps and trigger.
    // The channel object of a 0-based channel; null when it does not exist.
    virtual CChannel* GetChannelModel(int /*channel*/) = 0;
    // Makes a channel and its trace (0-based) the active ones.
    virtual void SetActiveChannelTrace(int /*channel*/, int /*trace*/) = 0;
    // Lowest and highest source power, whole dBm.
    virtual int MinSourcePower() const = 0;
    virtual int MaxSourcePower() const = 0;
    // Trigger source: 0 internal, 1 external, 2 manual, 3 bus.
    virtual int GetTriggerSource() const = 0;
    TriggerSource TriggerSourceSetting() const { return ToTriggerSource(GetTriggerSource()); }
    virtual void SetTriggerSource(int source) = 0;
    // The trigger settings are the main window's, the ones the Trigger page
    // shows.
    virtual ops::TriggerSettings TriggerView() = 0;
    // Software trigger: TriggerRequested, the operation-complete state
    // cleared, "NorvaneTrigSingleEvent" set.
    virtual void SoftwareTrigger() = 0;
    // Wakes the measurement thread after a change of the internal source.
    virtual void SignalTrigSingle() = 0;
    // Waits for the end of the next sweep of a channel (0-based), sweeping
    // it first; false when it did not end within the time.
    virtual bool WaitChannelSweep(int /*channel*/, unsigned /*timeoutMs*/) = 0;
    // The same wait in steps that never block: ends is -1 at the first step
    // and counts the sweep ends seen; true once the wait is over.
    virtual bool ChannelSweepStep(int /*channel*/, int& /*ends*/) = 0;
    // The longest a remote command waits for the instrument, ms.
    virtual unsigned RemoteTimeoutMs() const = 0;
    // The soft-key page that shows a changed setting refreshes its keys.
    virtual void RefreshPage(const char* /*page*/) = 0;
    // Repaint of a channel's graphs (0-based), as a page has it after a change.
    virtual void InvalidateChannel(int /*channel*/) = 0;
    // The Scale page's key of a setting shows the value of a trace (0-based
    // channel and trace) that has just taken it.
    virtual void ShowScaleValue(int /*channel*/, int /*trace*/, ops::ScaleSetting /*setting*/) = 0;
    // After a trace's format, data math or conversion changed (0-based
    // channel and trace): on the user-interface thread its data are
    // formatted anew, the Scale keys and the graphs follow, and a held or
    // triggered channel is drawn once more.
    virtual void FormatChanged(int /*channel*/, int /*trace*/) = 0;
    // After a trace of a channel (0-based) took a new parameter: the
    // Measurement page shows the name, and a held channel, or one waiting for
    // a trigger, is measured once.
    virtual void TraceParameterChanged(int /*channel*/, const std::string& /*name*/) = 0;

    // --- the channel windows, as the Display pages arrange them (on the
    // user-interface thread where they lay windows out).
    // Channel layout k + 1 (0-16): the new channels numbered, maximize and
    // MultiScreen mode left, the channel count set and the channels laid out.
    virtual void SelectChannelLayout(int /*k*/) = 0;
    // Trace layout code (0-15) of a channel (0-based): its graph windows made
    // or removed and laid out; nothing for an unknown code or channel.
    virtual void SetTraceLayout(int /*channel*/, int /*code*/) = 0;
    // Trace t of channel c (0-based) becomes the active trace, with its graph
    // and scale; nothing for a channel or trace that is not there.
    virtual void ActivateTrace(int /*channel*/, int /*trace*/) = 0;
    // Maximize-channel mode (not while MultiScreen is on), and the
    // maximize-trace mode of a channel with several traces.
    virtual void SetMaximizeChannel(int /*on*/) = 0;
    virtual void SetMaximizeTrace(int /*channel*/, int /*on*/) = 0;
    virtual bool IsMaximizeChannel() const = 0;
    // The channels laid out anew on the screen.
    virtual void LayoutChannels() = 0;
    // The channel layout shown, 1 to 17.
    virtual int GetChannelLayout() const = 0;
    virtual void SetChannelTitle(int /*channel*/, const std::string& /*title*/) = 0;
    // Screen updates (1 on): off, the graphs are left as they are and the
    // status bar says so.
    virtual int GetDisplayUpdate() const = 0;
    virtual void SetDisplayUpdate(int /*on*/) = 0;
    // The program window shown or hidden, and remembered for the next start;
    // false when the settings file could not keep it.
    virtual bool ShowProgramWindow(bool /*show*/) = 0;
    // Status label i of a channel's status bar.
    virtual void SetStatusLabel(int /*channel*/, int /*label*/, const std::string& /*text*/) = 0;
    // A pane of the main window's status bar: its text, shown (1) or hidden.
    virtual void SetStatusPane(int /*pane*/, const std::string& /*text*/, int /*shown*/) = 0;
    // The named mutex "mutex" around stimulus and trace-display changes.
    virtual void LockSettings() = 0;
    virtual void UnlockSettings() = 0;
    // "SettingsGuardEvent" around changes and reads of trace settings: a
    // holder waits at most 10 ms for it and then goes on.
    virtual void LockTraceSettings() = 0;
    virtual void UnlockTraceSettings() = 0;
    // A file name from a remote command as a path inside the data folder
    // `folder` (its name in the program folder; "State" is the State folder
    // wherever it lies); false when the name would leave the data folders.
    virtual bool ConfineDataPath(const std::string& /*name*/, const std::string& /*folder*/,
                                 std::string& /*out*/) = 0;
    // Writes a Touchstone file of a channel (0-based): kind 0 the two-port
    // file, 1 S11 and 2 S22 of the active channel, other kinds nothing;
    // format 0 real-imaginary, 1 magnitude-angle, 2 dB-angle becomes the
    // Touchstone page's format, other values keep the page's. The page's
    // mixed-mode choice applies as for its own saves.
    virtual bool SaveTouchstone(const std::string& /*path*/, int /*kind*/, int /*channel*/,
                                int /*format*/) = 0;

    // IQ capture: the one capture block (settings and samples), and a
    // capture started that completes through the operation-complete
    // hand-shake.
    virtual CCaptureBlock& CaptureBlock() = 0;
    virtual void StartIqCapture() = 0;

    // --- calibration and fixture simulation: what the calibration pages'
    // operations use of the main window, the same for the commands.
    // Kit 0..32 (null otherwise), and the folder of the kit files without a
    // trailing slash (empty: the kit edits write no file).
    virtual CCalKit* GetCalKit(int /*index*/) = 0;
    virtual std::string CalKitFolder() const = 0;
    // Whether the measurement thread serves calibration requests now.
    virtual bool IsMeasurementRunning() const = 0;
    // A pane of the main status bar (1: calibration in progress).
    virtual void SetStatusPane(int /*pane*/, int /*state*/) = 0;
    // The automatic port extension: the request flag the measurement thread
    // serves, the count of the requests it finished and of those it could
    // not measure.
    virtual std::atomic<int>& PortExtensionRequest() = 0;
    virtual std::atomic<uint32_t>& PortExtensionServed() = 0;
    virtual std::atomic<uint32_t>& PortExtensionFailed() = 0;
    // The system impedance (ohm) as the Calibration page's Z0 key sets it:
    // the error correction and the key follow.
    virtual void SetSystemZ0(double /*z0*/) = 0;
    // The program's settings file ("SysConfig.dat").
    virtual std::string SysConfigPath() const = 0;
    // Pane 2 of a channel's status bar follows its fixture simulator switch.
    virtual void ShowFixturePane(int /*channel*/) = 0;

  protected:
    // The hand-over of RunOnUiThread: runs fn on the user-interface thread
    // and returns when it has run.
    virtual void RunOnInterfaceThread(const std::function<void()>& fn) = 0;
};

// The host the commands use. Never null: until the program installs its own
// (and after it withdrew it) no link runs, and a host without a program
// answers: nothing to act on, the capacity of the largest configuration.
// The caller keeps ownership.
CScpiHost& ScpiHost();
void ScpiSetHost(CScpiHost* host);
