#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/event.h"
#include "remote/core/scpihost.h"

// The remote commands' view of the running program, from what exists today:
// identity and capacity from the settings already loaded, instrument limits
// and the connection from the start-up connection, the RF output through the
// device commands, and the hand-over to the user-interface thread through
// the Qt event loop. The main window takes over the operations that need its
// channels, panels and measurement thread as they are built.
class CGraphDlgContainer;

class CScpiAppHost : public CScpiHost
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
    bool InstrumentConnected() const override;
    std::vector<double> GetStimulus(int channel) const override;

    void Preset() override;
    void ApplyRfOutput(bool on) override;

    int GetOpcFlag() const override { return m_opcFlag.load(); }
    void SetOpcFlag(int flag) override { m_opcFlag = flag; }
    unsigned WaitOpcTaskEnd(unsigned timeoutMs) override;
    unsigned PendingOperationMs() const override;
    void BeginSingleSweep() override;
    void ResetOpcTaskEnd();
    void SignalOpcTaskEnd();

    void RunOnUiThread(const std::function<void()>& fn) override;

    // Measurement commands (scpiapphost_measure.cpp).
    CGraphDlgContainer* GetChannelModel(int channel) override;
    int GetActiveTrace(int channel) const override;
    void SetActiveChannelTrace(int channel, int trace) override;
    int MinSourcePower() const override;
    int MaxSourcePower() const override;
    int GetTriggerSource() const override;
    void SetTriggerSource(int source) override;
    void SoftwareTrigger() override;
    void SignalTrigSingle() override;
    bool WaitChannelSweep(int channel, unsigned timeoutMs) override;
    void LockSettings() override;
    void UnlockSettings() override;
    void LockTraceSettings() override;
    void UnlockTraceSettings() override;
    bool ConfineDataPath(const std::string& name, const std::string& folder, std::string& out) override;
    bool SaveTouchstone(const std::string& path, int kind, int channel, int format) override;
    // From now on no hand-over waits: the event loop is ending.
    void BeginShutdown() { m_stopping = true; }

  private:
    std::atomic<int> m_opcFlag{1};
    std::atomic<bool> m_stopping{false};
    platform::EventHandle m_opcEvent;
    mutable std::mutex m_channelLock;
    mutable std::unique_ptr<CGraphDlgContainer> m_standInChannel; // made on first use
    int m_touchstoneFormat = 0;                                   // the last format chosen: 0 RI, 1 MA, 2 dB
};
