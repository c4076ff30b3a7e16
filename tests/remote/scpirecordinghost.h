#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/mainwindow/scpipageshost.h"
#include "menus/common/menuhost.h"
#include "model/captureblock.h"
#include "model/channel.h"

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpistatus.h"

// A host with settable state that records what the commands asked of it;
// the pages follow a command as in the program.
class CTestHost : public CScpiPagesHost
{
  public:
    int channels = 1;
    int maxChannels = 16;
    int activeChannel = 0;
    std::vector<int> activeTraces = std::vector<int>(16, 0);
    int presets = 0;
    int aborts = 0;
    std::vector<bool> rfCalls;
    std::time_t clock = 1700000000;
    bool remoteEntered = false;
    int uiRuns = 0;
    std::vector<double> stimulus;
    // Channel objects of the measurement commands (none: no channel data).
    std::vector<std::unique_ptr<CChannel>> models;
    int triggerSignals = 0;
    int softwareTriggers = 0;
    int singleSweeps = 0;
    int sweepWaits = 0;
    bool sweepEnds = true;
    int sweepSteps = 0;
    // What the next step of a sweep wait finds; a test sets it while a
    // link's command thread steps the wait.
    std::atomic<bool> sweepStepEnds{true};
    unsigned lastSweepWaitMs = 0;
    // Runs inside each wait for a sweep, on the waiting thread.
    std::function<void()> duringSweepWait;
    // Run on the signalling thread with each SignalTrigSingle.
    std::function<void()> onTriggerSignal;
    unsigned pendingOperationMs = 2000;
    unsigned remoteTimeoutMs = 10000;
    std::mutex refreshLock;
    std::vector<std::string> refreshed; // under refreshLock while workers run
    std::vector<std::pair<int, std::string>> labels;
    std::string confinedFolder; // names are taken inside it
    std::vector<std::pair<std::string, std::array<int, 3>>> touchstoneSaves;
    bool touchstoneSaveFails = false;
    int minPower = -60;
    int maxPower = 10;
    int ports = 4;
    int traceGuards = 0; // settings-event waits taken and not yet given back
    int traceGuardsTaken = 0;
    int refSource = 0;
    std::atomic<int> opcFlag{1};
    int touchLock = 0;
    int keyboardLock = 0;
    int factoryCorrection = 0;
    std::string serialNumber = "00000000000000"; // the connected instrument's
    double ecalTemperature = 0.0;                // the module's temperature, degrees Celsius
    bool ecalConnected = false;
    bool connected = false;
    bool takeover = false;
    int locals = 0;
    int channelLayout = 1;

    // Makes n preset channels with their traces.
    void MakeChannels(int n)
    {
        models.clear();
        for (int i = 0; i < n; ++i)
        {
            models.push_back(std::make_unique<CChannel>(i));
            models.back()->Preset();
        }
        channels = n;
    }
    CChannel* GetChannelModel(int channel) override
    {
        return channel >= 0 && channel < int(models.size()) ? models[size_t(channel)].get() : nullptr;
    }
    void SetActiveChannelTrace(int channel, int trace) override
    {
        activeChannel = channel;
        activeTraces.at(size_t(channel)) = trace;
        if (CChannel* c = GetChannelModel(channel))
            c->SetActiveTrace(trace);
    }
    // The pages' trigger source, as the main window keeps one for both.
    int GetTriggerSource() const override { return MenuHost().GetTriggerSource(); }
    void SetTriggerSource(int source) override { MenuHost().SetTriggerSource(source); }
    ops::TriggerSettings TriggerView() override { return MenuHost().TriggerView(); }
    int TestPortCount() const override { return ports; }
    int MinSourcePower() const override { return minPower; }
    int MaxSourcePower() const override { return maxPower; }
    void SoftwareTrigger() override
    {
        ++softwareTriggers;
        SetOpcFlag(0);
    }
    void SignalTrigSingle() override
    {
        ++triggerSignals;
        if (onTriggerSignal)
            onTriggerSignal();
    }
    void BeginSingleSweep(const std::function<void()>& arm) override
    {
        ++singleSweeps;
        arm();
    }
    void HoldChannel(const std::function<bool()>& hold) override { hold(); }
    void EndRemoteMeasurement() override { SetOpcFlag(1); }
    bool WaitChannelSweep(int, unsigned ms) override
    {
        ++sweepWaits;
        lastSweepWaitMs = ms;
        if (duringSweepWait)
            duringSweepWait();
        return sweepEnds;
    }
    bool ChannelSweepStep(int, int& ends) override
    {
        ++sweepSteps;
        if (ends < 0)
            ends = 0;
        return sweepStepEnds;
    }
    void LockTraceSettings() override
    {
        ++traceGuards;
        ++traceGuardsTaken;
    }
    void UnlockTraceSettings() override { --traceGuards; }
    // Also called by command workers (the automatic port extension) while
    // the next command runs.
    void RefreshPage(const char* page) override
    {
        std::lock_guard lock(refreshLock);
        refreshed.emplace_back(page);
    }
    void SetStatusLabel(int channel, int label, const std::string& text) override
    {
        labels.emplace_back(channel * 10 + label, text);
    }
    // The status bar the pages' menu host keeps.
    void SetStatusPane(int pane, const std::string& text, int shown) override
    {
        MenuHost().SetPaneText(pane, text);
        MenuHost().SetPaneState(pane, shown);
    }
    bool ConfineDataPath(const std::string& name, const std::string& folder, std::string& out) override
    {
        if (name.find("..") != std::string::npos || confinedFolder.empty())
            return false;
        out = confinedFolder + "/" + (folder.empty() ? "" : folder + "/") + name;
        return true;
    }
    bool SaveTouchstone(const std::string& path, int kind, int channel, int format) override
    {
        touchstoneSaves.push_back({path, {kind, channel, format}});
        return !touchstoneSaveFails && kind >= 0 && kind <= 2;
    }
    CCaptureBlock& CaptureBlock() override { return capture; }
    // The instrument of the tests: level -1 - k dB at sample k, done at once.
    void StartIqCapture() override
    {
        ++iqCaptures;
        std::vector<double> levels(CCaptureBlock::kCapacity);
        for (size_t k = 0; k < levels.size(); ++k)
            levels[k] = -1.0 - double(k);
        capture.WriteData(0, int(capture.GetPointCount()), levels.data());
        SetOpcFlag(1);
    }
    CCaptureBlock capture;
    int iqCaptures = 0;
    // Calibration: the menu host's, as the program's host has them (a test
    // installs a menu host of its own for kits and the measurement state).
    CCalKit* GetCalKit(int index) override { return MenuHost().GetCalKit(index); }
    std::string CalKitFolder() const override { return MenuHost().CalKitFolder(); }
    bool IsMeasurementRunning() const override { return MenuHost().IsMeasurementRunning(); }
    void SetStatusPane(int pane, int state) override { MenuHost().SetPaneState(pane, state); }
    std::atomic<int>& PortExtensionRequest() override { return MenuHost().PortExtensionRequest(); }
    std::atomic<uint32_t>& PortExtensionServed() override { return MenuHost().PortExtensionServed(); }
    std::atomic<uint32_t>& PortExtensionFailed() override { return MenuHost().PortExtensionFailed(); }
    void SetSystemZ0(double z0) override { MenuHost().SetSystemZ0(z0); }
    std::string SysConfigPath() const override { return MenuHost().SysConfigPath(); }
    void ShowFixturePane(int channel) override { MenuHost().ShowFixturePane(channel); }

    std::string MakerName() const override { return "Norvane Technologies"; }
    std::string ModelName() const override { return "R7402K"; }
    std::string SerialNumber() const override { return serialNumber; }
    int MaxTraceCount() const override { return 16; }
    int MaxPoints() const override { return 20001; }
    double MinFrequency() const override { return 1e6; }
    double MaxFrequency() const override { return 8.5e9; }
    double MinIfBandwidth() const override { return 1.0; }
    double MaxIfBandwidth() const override { return 1.5e7; }
    double SystemZ0() const override { return MenuHost().GetSystemZ0(); }
    bool InstrumentConnected() const override { return connected; }
    int GetRefSource() const override { return refSource; }
    void SetRefSource(int source) override { refSource = source; }
    int GetOpcFlag() const override { return opcFlag; }
    // As the program's host: setting the flag completes a pending *OPC.
    void SetOpcFlag(int flag) override
    {
        opcFlag = flag;
        if (flag)
            ScpiStatus().OperationCompleted();
    }
    unsigned WaitOpcTaskEnd(unsigned) override { return opcFlag ? 0 : 258; }
    unsigned PendingOperationMs() const override { return pendingOperationMs; }
    bool IsRemoteControlPageActive() const override { return takeover; }
    void RemoteControlEnter() override { takeover = RemoteHookEnabled != 0; }
    void RemoteControlLocal() override
    {
        takeover = false;
        ++locals;
    }
    int GetTouchLock() const override { return touchLock; }
    void SetTouchLock(int on) override { touchLock = on; }
    int GetKeyboardLock() const override { return keyboardLock; }
    void SetKeyboardLock(int on) override { keyboardLock = on; }
    int FactoryCorrectionOn() const override { return factoryCorrection; }
    bool EcalIsModuleReady() const override { return false; }
    bool EcalIsTwoPortModule() const override { return false; }
    bool EcalReadTemperature(double& celsius) const override
    {
        celsius = ecalTemperature;
        return ecalConnected;
    }
    unsigned RemoteTimeoutMs() const override { return remoteTimeoutMs; }
    void LockSettings() override {}
    void UnlockSettings() override {}
    int MaxChannelCount() const override { return maxChannels; }
    int GetChannelCount() const override { return channels; }
    int GetActiveChannel() const override { return activeChannel; }
    int GetActiveTrace(int channel) const override
    {
        return activeTraces.at(static_cast<std::size_t>(channel));
    }
    std::vector<double> GetStimulus(int) const override { return stimulus; }
    void Preset() override { ++presets; }
    void AbortSweeps() override { ++aborts; }
    void ApplyRfOutput(bool on) override { rfCalls.push_back(on); }
    void EnterRemoteMode() override { remoteEntered = true; }
    void RunOnInterfaceThread(const std::function<void()>& fn) override
    {
        {
            std::unique_lock lock(m_uiGateLock);
            m_uiGateChanged.wait(lock, [this] { return !m_uiGateClosed; });
        }
        ++uiRuns;
        fn();
    }
    // While closed, a command handed to the interface thread waits (as one
    // that runs long would).
    void SetUiGateClosed(bool closed)
    {
        {
            std::lock_guard lock(m_uiGateLock);
            m_uiGateClosed = closed;
        }
        m_uiGateChanged.notify_all();
    }
    std::time_t LocalClockNow() const override { return clock; }
    void SetLocalClock(std::time_t when) override { clock = when; }

  private:
    std::mutex m_uiGateLock;
    std::condition_variable m_uiGateChanged;
    bool m_uiGateClosed = false;
};

// The pages' setters see the test host's channels and active channel, as
// the main window's two hosts see the same window.
class CTestMenuHost : public CMenuHost
{
  public:
    explicit CTestMenuHost(CTestHost& host) : m_host(host) {}
    int GetChannelCount() const override { return m_host.GetChannelCount(); }
    CChannel* GetChannel(int index) const override { return m_host.GetChannelModel(index); }
    int GetActiveChannel() const override { return m_host.GetActiveChannel(); }
    void SetActiveChannelTrace(int channel, int trace) override
    {
        m_host.SetActiveChannelTrace(channel, trace);
    }
    int GetChannelLayout() const override { return m_host.channelLayout; }
    void SetChannelLayout(int layout) override { m_host.channelLayout = layout; }
    // As the main window: every channel up to the count is there.
    void SetChannelCount(int n) override
    {
        for (int i = int(m_host.models.size()); i < n; ++i)
        {
            m_host.models.push_back(std::make_unique<CChannel>(i));
            m_host.models.back()->Preset();
        }
        if (n < m_host.channels && m_host.activeChannel >= n)
            m_host.SetActiveChannelTrace(n - 1, m_host.models[size_t(n - 1)]->GetActiveTrace());
        m_host.channels = n;
    }

  private:
    CTestHost& m_host;
};
