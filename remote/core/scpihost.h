#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

class CGraphDlgContainer;

// What the remote-control commands need of the main window, the channels and
// the instrument. The command handlers reach the rest of the program only
// through this object, so the core runs (and is tested and fuzzed) without a
// main window. Every operation has a harmless default: a host derives and
// replaces what it can serve.
class CScpiHost
{
  public:
    virtual ~CScpiHost() = default;

    // Identity for *IDN?: maker name, model, serial number.
    virtual std::string MakerName() const { return "Norvane Technologies"; }
    virtual std::string ModelName() const { return "R7402K"; }
    virtual std::string SerialNumber() const { return "00000000000000"; }

    // Capacity and instrument limits.
    virtual int MaxChannelCount() const { return 16; }
    virtual int MaxTraceCount() const { return 16; }
    virtual int MaxPoints() const { return 20001; }
    virtual int TestPortCount() const { return 4; }
    virtual double MinFrequency() const { return 1e6; }
    virtual double MaxFrequency() const { return 8.5e9; }
    virtual double MinIfBandwidth() const { return 1.0; }
    virtual double MaxIfBandwidth() const { return 1.5e7; }
    // System characteristic impedance, ohm (Smith-chart replies).
    virtual double SystemZ0() const { return 50.0; }

    // Main-window state: channels shown, active channel (0-based), the active
    // trace of a channel (0-based channel and trace).
    virtual int GetChannelCount() const { return 1; }
    virtual int GetActiveChannel() const { return 0; }
    virtual int GetActiveTrace(int /*channel*/) const { return 0; }
    virtual bool InstrumentConnected() const { return false; }
    // The stimulus values of a channel's points (0-based channel); empty
    // when there are none.
    virtual std::vector<double> GetStimulus(int /*channel*/) const { return {}; }

    // System preset (*RST, SYST:PRES) on the calling thread.
    virtual void Preset() {}
    // ABOR: every channel on screen back to continuous sweeping.
    virtual void AbortSweeps() {}
    // OUTP: RF output on or off at the instrument, status pane, sweep resend.
    virtual void ApplyRfOutput(bool /*on*/) {}
    // ROSC: reference oscillator, 1 external, 0 internal.
    virtual int GetRefSource() const { return m_refSource; }
    virtual void SetRefSource(int source) { m_refSource = source; }

    // Operation-complete hand-shake ("NorvaneOpcTaskEndEvent").
    virtual int GetOpcFlag() const { return m_opcFlag; }
    virtual void SetOpcFlag(int flag) { m_opcFlag = flag; }
    // 0 when the operation completed within the time, 258 on time-out.
    virtual unsigned WaitOpcTaskEnd(unsigned /*timeoutMs*/) { return m_opcFlag ? 0 : 258; }
    // How long the operation in progress may take at most (ms): what *OPC?
    // waits for it on a link whose client states no time-out of its own.
    virtual unsigned PendingOperationMs() const { return 2000; }
    // INIT under the internal trigger: the single sweep it asks for is the
    // operation *OPC? waits for, complete once it is in the traces.
    virtual void BeginSingleSweep() {}

    // Remote mode: the first remote command hides the soft-key panel and shows
    // the System page with its Remote State key.
    virtual void EnterRemoteMode() {}
    // The Remote Control page: takeover of the front panel.
    virtual bool IsRemoteControlPageActive() const { return false; }
    virtual void RemoteControlEnter() {}
    virtual void RemoteControlLocal() {}

    // Runs fn on the user-interface thread and returns when it has run (or
    // when the program is shutting down and it never will).
    virtual void RunOnUiThread(const std::function<void()>& fn) { fn(); }

    // SYSTem: key locks, factory correction, electronic calibration module.
    virtual int GetTouchLock() const { return m_touchLock; }
    virtual void SetTouchLock(int on) { m_touchLock = on; }
    virtual int GetKeyboardLock() const { return m_keyboardLock; }
    virtual void SetKeyboardLock(int on) { m_keyboardLock = on; }
    virtual int FactoryCorrectionOn() const { return 0; }
    virtual bool EcalIsModuleReady() const { return false; }
    virtual bool EcalIsTwoPortModule() const { return false; }
    virtual double EcalReadTemperature() const { return 0.0; }

    // The instrument's local clock. Setting it changes what the clock queries
    // answer; the default keeps an offset from the computer's clock.
    virtual std::time_t LocalClockNow() const { return std::time(nullptr) + m_clockOffset; }
    virtual void SetLocalClock(std::time_t when) { m_clockOffset = when - std::time(nullptr); }

    // --- measurement commands: channels, traces, sweeps and trigger.
    // The channel object of a 0-based channel; null when it does not exist.
    virtual CGraphDlgContainer* GetChannelModel(int /*channel*/) { return nullptr; }
    // Makes a channel and its trace (0-based) the active ones.
    virtual void SetActiveChannelTrace(int /*channel*/, int /*trace*/) {}
    // Lowest and highest source power, whole dBm.
    virtual int MinSourcePower() const { return -60; }
    virtual int MaxSourcePower() const { return 10; }
    // Trigger source: 0 internal, 1 external, 2 manual, 3 bus.
    virtual int GetTriggerSource() const { return m_triggerSource; }
    virtual void SetTriggerSource(int source) { m_triggerSource = source; }
    // The external trigger input's slope as TRIG:EXT:SLOP sets it (0
    // positive, 1 negative); the instrument is not told. The other trigger
    // settings are the main window's, set through the Trigger page.
    virtual int& TriggerInputSlope() { return m_triggerInputSlope; }
    // Software trigger: TriggerRequested, the operation-complete state
    // cleared, "NorvaneTrigSingleEvent" set.
    virtual void SoftwareTrigger() { m_opcFlag = 0; }
    // Wakes the measurement thread after a change of the internal source.
    virtual void SignalTrigSingle() {}
    // Waits for the end of the next sweep of a channel (0-based), sweeping
    // it first; false when it did not end within the time.
    virtual bool WaitChannelSweep(int /*channel*/, unsigned /*timeoutMs*/) { return true; }
    // The longest a remote command waits for the instrument, ms.
    virtual unsigned RemoteTimeoutMs() const { return 10000; }
    // The soft-key page that shows a changed setting refreshes its keys.
    virtual void RefreshPage(const char* /*page*/) {}
    // Status label i of a channel's status bar.
    virtual void SetStatusLabel(int /*channel*/, int /*label*/, const std::string& /*text*/) {}
    // The named mutex "mutex" around stimulus and trace-display changes.
    virtual void LockSettings() {}
    virtual void UnlockSettings() {}
    // "SettingsGuardEvent" around changes and reads of trace settings: a
    // holder waits at most 10 ms for it and then goes on.
    virtual void LockTraceSettings() {}
    virtual void UnlockTraceSettings() {}
    // A file name from a remote command as a path inside the data folder
    // `folder`; false when the name would leave the data folders.
    virtual bool ConfineDataPath(const std::string& /*name*/, const std::string& /*folder*/,
                                 std::string& /*out*/)
    {
        return false;
    }
    // Writes a Touchstone file of a channel (0-based): kind 0 the two-port
    // file, 1 S11 and 2 S22 of the active channel, other kinds an empty
    // file; format 0 real-imaginary, 1 magnitude-angle, 2 dB-angle, other
    // values the last one chosen.
    virtual bool SaveTouchstone(const std::string& /*path*/, int /*kind*/, int /*channel*/, int /*format*/)
    {
        return false;
    }

  private:
    int m_triggerSource = 0;
    int m_triggerInputSlope = 0;
    int m_refSource = 0;
    int m_opcFlag = 1;
    int m_touchLock = 0;
    int m_keyboardLock = 0;
    std::time_t m_clockOffset = 0;
};

// The host the commands use. Never null: a default host serves until the
// program installs its own. The caller keeps ownership.
CScpiHost& ScpiHost();
void ScpiSetHost(CScpiHost* host);
