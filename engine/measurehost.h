#pragma once

// What the measurement engine needs of the main window: the channel table,
// the trigger settings, the pass/fail outputs, the reconnect, operation
// complete and the request flags that panels and remote commands raise.
// The main window implements the interface when it takes the engine over;
// until then CDefaultMeasureHost serves the program and tests bring their
// own.

#include <array>
#include <atomic>
#include <cstdint>

#include "model/sweepmodes.h"

class CCaptureBlock;
class CChannel;
class CSweepPortPlan;

// The request flags of the main window (any nonzero value is pending).
// Any thread raises one; only the measurement thread reads and clears it.
struct MeasureRequests
{
    std::atomic<int> iqCapture{0};       // 13
    std::atomic<int> powerTest{0};       // 16
    std::atomic<int> preset{0};          // 3
    std::atomic<int> recall{0};          // 5
    std::atomic<int> portExtension{0};   // 7, the channel it measures (PortExtensionRequestOf)
    std::atomic<int> referenceSource{0}; // 8
    std::atomic<int> save{0};            // 9
    std::atomic<int> identityWrite{0};   // 11
    std::atomic<int> freshSweep{0};      // 15
    std::atomic<int> triggerSettings{0}; // 12
    // Port-extension requests the measurement thread has finished, counted
    // before it sets "NorvaneCalReadOKCompletedEvent" (which other requests
    // share), so that the requester knows its own has been served.
    std::atomic<uint32_t> portExtensionServed{0};
    // Of those, the ones whose sweep ended early (a device error, a pending
    // request that ended it), counted before portExtensionServed.
    std::atomic<uint32_t> portExtensionFailed{0};
};

// The port-extension request names the channel it measures, whichever
// channel is active when the measurement thread takes it.
constexpr int PortExtensionRequestOf(int channel)
{
    return channel + 1;
}
constexpr int PortExtensionRequestChannel(int request)
{
    return request - 1;
}

class IMeasureHost
{
  public:
    virtual ~IMeasureHost() = default;

    virtual MeasureRequests& Requests() = 0;
    virtual CSweepPortPlan& SweepPortPlan() = 0;
    virtual int GetChannelCount() = 0;
    virtual CChannel* GetChannel(int index) = 0;
    virtual int GetActiveChannel() = 0;
    // The trigger source's code.
    virtual int GetTriggerSource() = 0;
    TriggerSource TriggerSourceSetting() { return ToTriggerSource(GetTriggerSource()); }
    // The "Active Channel" trigger scope.
    virtual bool IsActiveChannelTrigger() = 0;
    virtual std::array<uint8_t, 16> GetTriggerSettings() = 0;
    virtual int GetRefSource() = 0;
    virtual int GetRecoupFlag() = 0;
    virtual bool IsRemoteMode() = 0;
    virtual bool IsSimulationMode() = 0;
    // Module type of the instrument identity (pauses of the refresh thread).
    virtual int GetModuleType() = 0;

    // Operation complete: the flag and "NorvaneOpcTaskEndEvent".
    virtual void SignalOpcTaskEnd() = 0;
    // A sweep cycle starts (true) or has ended (false) measuring: the
    // remote status reporting's operation condition. A host without remote
    // status reporting has nothing to record.
    virtual void MeasuringChanged(bool /*measuring*/) {}
    // The FAIL sign window (queued to the interface thread by the host).
    virtual void ShowFailSign(bool show) = 0;
    virtual bool IsFailSignVisible() = 0;
    virtual void WriteTriggerBoxPassFail(bool pass) = 0;
    // After a device error: true when the link is up again.
    virtual bool ReconnectUsb() = 0;
    // Repaint of a channel's graphs (queued to the interface thread).
    virtual void InvalidateChannel(int index) = 0;
    // End of a single sweep: refresh the visible soft-key panel; status pane 9 reset.
    virtual void RefreshActivePanel() = 0;
    // A channel's run mode changed (a single sweep ended on hold).
    virtual void RunModesChanged() {}
    virtual void ResetSweepStatusPane() = 0;
    // The capture block the IQ capture writes (null: none).
    virtual CCaptureBlock* GetCaptureBlock() { return nullptr; }
    // One queued remote command, run by the remote-command executor thread.
    virtual void ExecuteRemoteCommand() = 0;
};
