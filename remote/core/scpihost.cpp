/*
 * Keeps the one CScpiHost through which the remote control reaches the program, and supplies a
 * stand-by host for when none is installed. ScpiHost returns whatever ScpiSetHost stored last, or
 * the stand-by host, so its callers get an object in either case. The stand-by host answers with
 * fixed limits and empty results, ignores most requests and runs callbacks at once on the calling
 * thread. RunOnUiThread is shared by the hosts and carries the current command along to the
 * interface thread.
 */
#include "remote/core/scpihost.h"

#include <atomic>

#include "model/captureblock.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpistatus.h"

namespace
{
// The host while no program is installed: no link runs then, so what reaches
// it is the operation-complete flag of a window that outlives the remote
// control, and the core's own checks of its limits. There is no main window
// and no instrument to act on; the limits are those of the largest
// configuration.
class CScpiNoProgramHost final : public CScpiHost
{
  public:
    std::string MakerName() const override { return "Norvane Technologies"; }
    std::string ModelName() const override { return "R7402K"; }
    std::string SerialNumber() const override { return "00000000000000"; }
    int MaxChannelCount() const override { return 16; }
    int MaxTraceCount() const override { return 16; }
    int MaxPoints() const override { return 20001; }
    int TestPortCount() const override { return 4; }
    double MinFrequency() const override { return 1e6; }
    double MaxFrequency() const override { return 8.5e9; }
    double MinIfBandwidth() const override { return 1.0; }
    double MaxIfBandwidth() const override { return 1.5e7; }
    double SystemZ0() const override { return 50.0; }
    // No channels are reported although the maximum is 16: the limits and the present state are
    // separate answers.
    int GetChannelCount() const override { return 0; }
    int GetActiveChannel() const override { return 0; }
    int GetActiveTrace(int) const override { return 0; }
    bool InstrumentConnected() const override { return false; }
    std::vector<double> GetStimulus(int) const override { return {}; }
    void Preset() override {}
    void AbortSweeps() override {}
    void ApplyRfOutput(bool) override {}
    int GetRefSource() const override { return 0; }
    // Setters such as this one drop their value, so the matching getter goes on returning its
    // fixed answer.
    void SetRefSource(int) override {}
    int GetOpcFlag() const override { return m_opcFlag; }
    void SetOpcFlag(int flag) override
    {
        // The flag is set before the status is told, so whoever reacts to the completion already
        // reads the new value. Clearing it with 0 reports nothing.
        m_opcFlag = flag;
        if (flag)
            ScpiStatus().OperationCompleted();
    }
    // Does not wait: the answer is 0 when the flag is set and 258 when it is not, whatever time
    // was given.
    unsigned WaitOpcTaskEnd(unsigned) override { return m_opcFlag ? 0 : 258; }
    unsigned PendingOperationMs() const override { return 0; }
    // Arms in the caller's thread and returns; no sweep follows, and the flag is left to the
    // callback and the caller.
    void BeginSingleSweep(const std::function<void()>& arm) override { arm(); }
    void HoldChannel(const std::function<bool()>& hold) override { hold(); }
    // Goes through SetOpcFlag rather than writing the flag, so the completion also reaches the
    // status.
    void EndRemoteMeasurement() override { SetOpcFlag(1); }
    void EnterRemoteMode() override {}
    bool IsRemoteControlPageActive() const override { return false; }
    void RemoteControlEnter() override {}
    void RemoteControlLocal() override {}
    // Runs fn before returning, which RunOnUiThread needs because it passes references to its own
    // locals and arguments.
    void RunOnInterfaceThread(const std::function<void()>& fn) override { fn(); }
    int GetTouchLock() const override { return 0; }
    void SetTouchLock(int) override {}
    int GetKeyboardLock() const override { return 0; }
    void SetKeyboardLock(int) override {}
    int FactoryCorrectionOn() const override { return 0; }
    bool EcalIsModuleReady() const override { return false; }
    bool EcalIsTwoPortModule() const override { return false; }
    // Returns false without writing the temperature, so the caller's variable keeps its old value.
    bool EcalReadTemperature(double&) const override { return false; }
    std::time_t LocalClockNow() const override { return std::time(nullptr); }
    void SetLocalClock(std::time_t) override {}
    // Null for every channel number, so a caller has to test the pointer before using it.
    CChannel* GetChannelModel(int) override { return nullptr; }
    void SetActiveChannelTrace(int, int) override {}
    int MinSourcePower() const override { return -60; }
    int MaxSourcePower() const override { return 10; }
    int GetTriggerSource() const override { return 0; }
    void SetTriggerSource(int) override {}
    ops::TriggerSettings TriggerView() override
    {
        // A mutex cannot be copied, so the view refers to this host's own lock and must not
        // outlive the host. The trigger source is read once, when the view is made.
        return {m_triggerRecord, m_triggerRecordLock, m_triggerPending, m_activeChannelOnly, GetTriggerSource()};
    }
    void SoftwareTrigger() override {}
    void SignalTrigSingle() override {}
    // Reports success at once, so a caller that waits for a sweep is not held up here.
    bool WaitChannelSweep(int, unsigned) override { return true; }
    // Reports success but leaves the int argument unwritten; the caller must have given it a
    // value.
    bool ChannelSweepStep(int, int&) override { return true; }
    unsigned RemoteTimeoutMs() const override { return 0; }
    void RefreshPage(const char*) override {}
    void SetStatusPane(int, const std::string&, int) override {}
    void InvalidateChannel(int) override {}
    void ShowScaleValue(int, int, ops::ScaleSetting) override {}
    void FormatChanged(int, int) override {}
    void TraceParameterChanged(int, const std::string&) override {}
    void SelectChannelLayout(int) override {}
    void SetTraceLayout(int, int) override {}
    void ActivateTrace(int, int) override {}
    void SetMaximizeChannel(int) override {}
    void SetMaximizeTrace(int, int) override {}
    bool IsMaximizeChannel() const override { return false; }
    void LayoutChannels() override {}
    int GetChannelLayout() const override { return 1; }
    void SetChannelTitle(int, const std::string&) override {}
    int GetDisplayUpdate() const override { return 1; }
    void SetDisplayUpdate(int) override {}
    bool ShowProgramWindow(bool) override { return true; }
    void SetStatusLabel(int, int, const std::string&) override {}
    void LockSettings() override {}
    void UnlockSettings() override {}
    void LockTraceSettings() override {}
    void UnlockTraceSettings() override {}
    // Refuses every path and leaves the output string untouched, so the result must be tested
    // before that string is used.
    bool ConfineDataPath(const std::string&, const std::string&, std::string&) override { return false; }
    bool SaveTouchstone(const std::string&, int, int, int) override { return false; }
    CCaptureBlock& CaptureBlock() override { return m_capture; }
    // No instrument to capture from: complete at once.
    void StartIqCapture() override { m_opcFlag = 1; }
    // No kits, no measurement thread, no windows.
    CCalKit* GetCalKit(int) override { return nullptr; }
    std::string CalKitFolder() const override { return {}; }
    bool IsMeasurementRunning() const override { return false; }
    void SetStatusPane(int, int) override {}
    // These three hand out references to the host's own atomics. Nothing in this class serves a
    // request, so a value stored here stays until a caller changes it.
    std::atomic<int>& PortExtensionRequest() override { return m_portExtensionRequest; }
    std::atomic<uint32_t>& PortExtensionServed() override { return m_portExtensionServed; }
    std::atomic<uint32_t>& PortExtensionFailed() override { return m_portExtensionFailed; }
    void SetSystemZ0(double) override {}
    std::string SysConfigPath() const override { return {}; }
    void ShowFixturePane(int) override {}

  private:
    // Starts as complete, so a wait made before any operation returns 0 instead of 258.
    std::atomic<int> m_opcFlag{1};
    CCaptureBlock m_capture;
    // Only the first byte is 2; the other fifteen are zero.
    std::array<uint8_t, 16> m_triggerRecord{2};
    std::mutex m_triggerRecordLock;
    std::atomic<int> m_triggerPending{0};
    RelaxedAtomic<int> m_activeChannelOnly = 0;
    std::atomic<int> m_portExtensionRequest{0};
    std::atomic<uint32_t> m_portExtensionServed{0};
    std::atomic<uint32_t> m_portExtensionFailed{0};
};

CScpiNoProgramHost g_noProgramHost;
// Points at the stand-by host from the start, so ScpiHost never dereferences null, even before the
// first ScpiSetHost. The pointer does not own its target.
std::atomic<CScpiHost*> g_host{&g_noProgramHost};
} // namespace

void CScpiHost::RunOnUiThread(const std::function<void()>& fn)
{
    // Fetched before the change of thread, because the current command is known per thread and
    // would not be found from the interface thread.
    const ScpiCommandRecord* command = ScpiCurrentCommand();
    if (!command)
    {
        RunOnInterfaceThread(fn);
        return;
    }
    // The lambda holds the record by pointer and fn by reference, so a host's RunOnInterfaceThread
    // must finish it before returning.
    RunOnInterfaceThread(
        [command, &fn]
        {
            // Makes the command current on the thread that runs fn, so errors queued there carry
            // its header path too.
            const ScpiCommandScope scope(*command);
            fn();
        });
}

CScpiHost& ScpiHost()
{
    // The load is atomic but the reference is not tied to it: a caller that keeps it goes on using
    // the old host after a ScpiSetHost.
    return *g_host.load();
}

void ScpiSetHost(CScpiHost* host)
{
    // Null brings the stand-by host back. The host replaced is not deleted, so the installer must
    // keep it alive until no thread uses it any more.
    g_host.store(host ? host : &g_noProgramHost);
}
