#pragma once

// The engine's threads and a host for them. The main window starts the
// engine after its channels exist (Start), asks it to reconnect through
// the state machine (a device error does that by itself) and stops it at
// shut-down (Stop: run flag 0, sweep abort, every wait bounded, threads
// joined). CBasicMeasureHost is a complete host over a list of channels;
// the main window either uses it or implements IMeasureHost itself.

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "device/hidtrigger.h"
#include "engine/measurehost.h"
#include "engine/sweepportplan.h"
#include "model/captureblock.h"

class CChannel;

class CBasicMeasureHost : public IMeasureHost
{
  public:
    CBasicMeasureHost();
    ~CBasicMeasureHost() override;

    // Channels are the caller's; index = channel number - 1. The engine
    // sweeps the first `count` of them (the channels shown; -1: all).
    void SetChannels(std::vector<CChannel*> channels);
    void SetChannelCount(int count) { m_channelCount = count; }
    void SetActiveChannel(int index) { m_active = index; }
    void SetTriggerSource(int source) { m_triggerSource = source; }
    void SetActiveChannelTrigger(bool on) { m_activeOnly = on; }
    void SetRemoteMode(bool on) { m_remote = on; }
    // Repaint requests go here (the interface thread's queued update).
    void SetInvalidateHandler(std::function<void(int channel)> handler);
    // The reconnect: ReconnectInstrumentLink unless replaced.
    void SetReconnectHandler(std::function<bool()> handler);
    int OpcCount() const { return m_opc.load(); }
    int InvalidateCount() const { return m_invalidations.load(); }

    MeasureRequests& Requests() override { return m_requests; }
    CSweepPortPlan& SweepPortPlan() override { return m_plan; }
    int GetChannelCount() override;
    CChannel* GetChannel(int index) override;
    int GetActiveChannel() override { return m_active.load(); }
    int GetTriggerSource() override { return m_triggerSource.load(); }
    bool IsActiveChannelTrigger() override { return m_activeOnly.load(); }
    std::array<uint8_t, 16> GetTriggerSettings() override { return m_triggerSettings; }
    // No window sets another source: the internal reference.
    int GetRefSource() override { return 0; }
    int GetRecoupFlag() override { return 0; }
    bool IsRemoteMode() override { return m_remote.load(); }
    bool IsSimulationMode() override;
    int GetModuleType() override;
    void SignalOpcTaskEnd() override;
    void ShowFailSign(bool show) override { m_failSign = show; }
    bool IsFailSignVisible() override { return m_failSign.load(); }
    void WriteTriggerBoxPassFail(bool pass) override;
    bool ReconnectUsb() override;
    void InvalidateChannel(int index) override;
    // Without a window there is no soft-key panel and no status bar.
    void RefreshActivePanel() override {}
    void ResetSweepStatusPane() override {}
    CCaptureBlock* GetCaptureBlock() override { return &m_captureBlock; }
    // Without a window no remote command is queued: the executor only
    // answers each event.
    void ExecuteRemoteCommand() override {}
    // The external trigger box whose pass/fail report follows each sweep cycle.
    CHidTrigger& TriggerBox() { return m_triggerBox; }

  private:
    MeasureRequests m_requests;
    CSweepPortPlan m_plan;
    std::mutex m_lock;
    std::vector<CChannel*> m_channels;
    std::atomic<int> m_channelCount{-1};
    std::atomic<int> m_active{0};
    std::atomic<int> m_triggerSource{CodeOf(TriggerSource::Internal)};
    std::atomic<bool> m_activeOnly{false};
    std::atomic<bool> m_remote{false};
    std::atomic<bool> m_failSign{false};
    std::atomic<int> m_opc{0};
    std::atomic<int> m_invalidations{0};
    std::array<uint8_t, 16> m_triggerSettings{};
    std::function<void(int)> m_invalidate;
    std::function<bool()> m_reconnect;
    CCaptureBlock m_captureBlock;
    CHidTrigger m_triggerBox;
};

class CMeasureEngine
{
  public:
    explicit CMeasureEngine(IMeasureHost& host);
    ~CMeasureEngine();
    CMeasureEngine(const CMeasureEngine&) = delete;
    CMeasureEngine& operator=(const CMeasureEngine&) = delete;

    // The measurement thread, the refresh thread, then the remote-command executor.
    void Start();
    void Stop();
    bool Running() const { return m_measure.joinable(); }

  private:
    IMeasureHost& m_host;
    std::thread m_measure;
    std::thread m_refresh;
    std::thread m_remote;
};
