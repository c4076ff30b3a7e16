#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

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

  private:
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
