#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "app/mainwindow/scpipageshost.h"
#include "platform/event.h"

// The remote commands' view of the running program: identity and capacity
// from the settings already loaded, instrument limits and the connection
// from the start-up connection, the RF output through the device commands,
// the key locks, the factory correction, and the hand-over to the
// user-interface thread through the Qt event loop. Without a main window
// (start-up, shut-down, the links' own tests) one channel as after its
// preset stands in; the main window's host (mainwindow_remote.cpp) adds what
// needs its windows and pages.
class CCaptureBlock;
class CChannel;

class CScpiAppHost : public CScpiPagesHost
{
  public:
    CScpiAppHost();
    ~CScpiAppHost() override;

    std::string MakerName() const override;
    std::string ModelName() const override;
    std::string SerialNumber() const override;
    int MaxChannelCount() const override;
    int MaxTraceCount() const override;
    int MaxPoints() const override;
    int TestPortCount() const override;
    double MinFrequency() const override;
    double MaxFrequency() const override;
    double MinIfBandwidth() const override;
    double MaxIfBandwidth() const override;
    double SystemZ0() const override;
    int GetChannelCount() const override;
    int GetActiveChannel() const override;
    bool InstrumentConnected() const override;
    std::vector<double> GetStimulus(int channel) const override;

    void Preset() override;
    // The channels on screen back to continuous sweeping.
    void AbortSweeps() override;
    void ApplyRfOutput(bool on) override;
    int GetRefSource() const override { return m_refSource; }
    void SetRefSource(int source) override { m_refSource = source; }

    int GetOpcFlag() const override { return m_opcFlag.load(); }
    // The event follows the flag: a wait after a clear waits for the set.
    void SetOpcFlag(int flag) override { flag ? SignalOpcTaskEnd() : ResetOpcTaskEnd(); }
    unsigned WaitOpcTaskEnd(unsigned timeoutMs) override;
    unsigned PendingOperationMs() const override;
    void BeginSingleSweep(const std::function<void()>& arm) override;
    void HoldChannel(const std::function<bool()>& hold) override;
    void EndRemoteMeasurement() override;
    void ResetOpcTaskEnd();
    void SignalOpcTaskEnd();

    // Without a window there is no front panel to hand over.
    void EnterRemoteMode() override {}
    // The takeover state; the main window's host shows it.
    bool IsRemoteControlPageActive() const override { return m_remoteTakeover; }
    void RemoteControlEnter() override;
    void RemoteControlLocal() override;

    void RunOnInterfaceThread(const std::function<void()>& fn) override;

    int GetTouchLock() const override;
    void SetTouchLock(int on) override;
    int GetKeyboardLock() const override;
    void SetKeyboardLock(int on) override;
    int FactoryCorrectionOn() const override;
    // No electronic-calibration module is reached by this program: none is
    // ever ready.
    bool EcalIsModuleReady() const override;
    bool EcalIsTwoPortModule() const override;
    bool EcalReadTemperature(double& celsius) const override;
    // The instrument's clock, kept as an offset from the computer's: setting
    // the computer's own clock needs rights the program does not have.
    std::time_t LocalClockNow() const override;
    void SetLocalClock(std::time_t when) override;

    // Measurement commands (scpiapphost_measure.cpp).
    CChannel* GetChannelModel(int channel) override;
    int GetActiveTrace(int channel) const override;
    void SetActiveChannelTrace(int channel, int trace) override;
    int MinSourcePower() const override;
    int MaxSourcePower() const override;
    int GetTriggerSource() const override;
    void SetTriggerSource(int source) override;
    // The menu host's, which the Trigger page shows.
    ops::TriggerSettings TriggerView() override;
    void SoftwareTrigger() override;
    void SignalTrigSingle() override;
    bool WaitChannelSweep(int channel, unsigned timeoutMs) override;
    bool ChannelSweepStep(int channel, int& ends) override;
    unsigned RemoteTimeoutMs() const override { return kRemoteTimeoutMs; }
    // Without a window no page is open.
    void RefreshPage(const char* /*page*/) override {}
    void SetStatusLabel(int channel, int label, const std::string& text) override;
    void SetStatusPane(int pane, const std::string& text, int shown) override;
    void LockSettings() override;
    void UnlockSettings() override;
    void LockTraceSettings() override;
    void UnlockTraceSettings() override;
    bool ConfineDataPath(const std::string& name, const std::string& folder, std::string& out) override;
    bool SaveTouchstone(const std::string& path, int kind, int channel, int format) override;
    // The measurement engine's capture block; without an engine a block of
    // this host's own, and a capture that is complete at once.
    CCaptureBlock& CaptureBlock() override;
    void StartIqCapture() override;
    // Calibration and fixture simulation (scpiapphost_calibration.cpp): the
    // menu host's kits, status bar, request flags and settings file, and the
    // Calibration page's Z0 setter.
    CCalKit* GetCalKit(int index) override;
    std::string CalKitFolder() const override;
    bool IsMeasurementRunning() const override;
    void SetStatusPane(int pane, int state) override;
    std::atomic<int>& PortExtensionRequest() override;
    std::atomic<uint32_t>& PortExtensionServed() override;
    std::atomic<uint32_t>& PortExtensionFailed() override;
    void SetSystemZ0(double z0) override;
    std::string SysConfigPath() const override;
    void ShowFixturePane(int channel) override;
    // From now on no hand-over waits: the event loop is ending.
    void BeginShutdown() { m_stopping = true; }

    static constexpr unsigned kRemoteTimeoutMs = 10000;

  private:
    std::atomic<int> m_opcFlag{1};
    std::atomic<int> m_refSource{0};
    std::atomic<int> m_triggerSource{0};
    std::atomic<bool> m_remoteTakeover{false};
    std::atomic<std::time_t> m_clockOffset{0};
    std::atomic<bool> m_stopping{false};
    platform::EventHandle m_opcEvent;
    // The flag and the event change together: a waiter that saw an
    // operation end finds nothing of it left once the next one has begun.
    std::mutex m_opcLock;
    mutable std::mutex m_channelLock;
    mutable std::unique_ptr<CChannel> m_standInChannel; // made on first use
    std::unique_ptr<CCaptureBlock> m_capture;
    // Whether the captures raised the remote calibration flag: it passes to a
    // start given while an earlier one waits, and the capture of the latest
    // start lowers it.
    std::atomic<bool> m_captureHoldsCalFlag{false};
};
