// The main window's measurement engine: the host through which the
// measurement and display-refresh threads see the window's channels,
// trigger, requests and outputs, and the engine's start and stop.
#include <QMetaObject>
#include <chrono>
#include <thread>

#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "engine/measureengine.h"
#include "engine/measurehost.h"
#include "engine/measurethread.h"
#include "engine/sweepportplan.h"
#include "menus/system/dlgtrigger.h"
#include "model/captureblock.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "plot/channelwnd.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpistatus.h"
#include "ui/dlgstatbar.h"
#include "ui/softkeynav.h"

// Lets the sweep threads reach the window through one adapter, which forwards queries directly and
// hands the fail sign, panel and run-mode updates to the interface thread without waiting for
// them. StartEngine builds the adapter, then the engine on top of it, and only then starts the
// threads. StopEngine first lowers the run flag and asks the sweep to abort, then waits a bounded
// time for the join. The adapter also owns the port plan and capture block, so these live exactly
// as long as it does.
class CMainMeasureHost : public IMeasureHost
{
  public:
    explicit CMainMeasureHost(CMainWindow& dlg) : m_dlg(dlg) {}

    MeasureRequests& Requests() override { return m_dlg.Requests(); }
    CSweepPortPlan& SweepPortPlan() override { return m_plan; }
    int GetChannelCount() override { return m_dlg.GetChannelCount(); }
    CChannel* GetChannel(int index) override { return m_dlg.GetChannel(index); }
    int GetActiveChannel() override { return m_dlg.GetActiveChannel(); }
    int GetTriggerSource() override { return m_dlg.GetTriggerSource(); }
    bool IsActiveChannelTrigger() override { return m_dlg.GetTriggerScope() != 0; }
    std::array<uint8_t, 16> GetTriggerSettings() override { return m_dlg.TriggerSettings(); }
    int GetRefSource() override { return m_dlg.GetRefSource(); }
    int GetRecoupFlag() override { return m_dlg.GetRecoupFlag(); }
    bool IsRemoteMode() override { return RemoteModeFlag != 0; }
    bool IsSimulationMode() override { return g_DemoMode != 0; }
    int GetModuleType() override { return Instrument().identity.moduleType; }
    void SignalOpcTaskEnd() override { m_dlg.SignalOpcTaskEnd(); }
    void MeasuringChanged(bool measuring) override
    {
        ScpiStatus().SetOperationCondition(kScpiOperMeasuring, measuring);
    }
    void ShowFailSign(bool show) override
    {
        // Stored before the window update is queued, so IsFailSignVisible gives the requested
        // state at once, even if the sign is not drawn yet.
        m_failSign = show;
        m_dlg.RunOnUiThread([this, show] { m_dlg.ShowFailWindow(show); }, false);
    }
    bool IsFailSignVisible() override { return m_failSign; }
    void WriteTriggerBoxPassFail(bool pass) override { m_dlg.TriggerBox().WritePassFail(0, pass ? 1 : 0); }
    bool ReconnectUsb() override { return m_dlg.ReconnectUsb() == 1; }
    void InvalidateChannel(int index) override
    {
        if (CChannelWnd* w = m_dlg.GetChannelWindow(index))
            w->InvalidateGraphs();
    }
    void RefreshActivePanel() override
    {
        m_dlg.RunOnUiThread([] { CSoftKeyNav::Instance().RefreshActivePanel(); }, false);
    }
    void RunModesChanged() override
    {
        m_dlg.RunOnUiThread([] { CDlgTrigger::UpdateMeasPane(); }, false);
    }
    void ExecuteRemoteCommand() override { m_dlg.SendRemoteCommand(); }
    CCaptureBlock* GetCaptureBlock() override { return &m_capture; }
    void ResetSweepStatusPane() override
    {
        // The cast gives null for a missing bar or one of another class, and the reset is then
        // skipped.
        if (auto* bar = qobject_cast<CDlgStatBar*>(m_dlg.StatusBar()))
            bar->SetPaneState(statpane::Ecal, 0);
    }

  private:
    CMainWindow& m_dlg;
    CSweepPortPlan m_plan;
    std::atomic<bool> m_failSign{false};
    CCaptureBlock m_capture;
};

// Returns a reference to one process-wide switch; a change takes effect at the next StartEngine
// and does not stop a running engine.
bool& CMainWindow::EngineEnabled()
{
    static bool enabled = true;
    return enabled;
}

bool CMainWindow::StartEngine()
{
    // On false, StartWorkerThreads runs the window's own worker bodies instead.
    if (m_engine || !EngineEnabled() || g_DemoMode != 0 || Config().m_nDemoMode != 0)
        return false;
    m_measureHost = std::make_unique<CMainMeasureHost>(*this);
    EngineState().linkConnected = Instrument().connected ? 1 : 0;
    m_engine = std::make_unique<CMeasureEngine>(*m_measureHost);
    // Shared ownership lets the detached stopping thread set the flag even after the window has
    // gone. While it is false, WorkersRunning reports true.
    m_engineStopped = std::make_shared<std::atomic<bool>>(false);
    // Published after m_engine is set, so a thread that reads true with acquire order also sees
    // the finished pointer.
    m_bEngineExists.store(true, std::memory_order_release);
    m_engine->Start();
    return true;
}

bool CMainWindow::StopEngine(int boundMs)
{
    if (!m_engine)
        return true;
    EngineState().workerRunFlag = 0;
    EngineState().sweepAbort = 1;
    // The engine joins its threads; a device call that never returns must not
    // hold the shut-down, so the join runs beside it within the bound.
    std::shared_ptr<std::atomic<bool>> stopped = m_engineStopped;
    // The thread gets a plain pointer because m_engine may be released while Stop is still
    // running.
    CMeasureEngine* engine = m_engine.get();
    std::thread(
        [engine, stopped]
        {
            engine->Stop();
            *stopped = true;
        })
        .detach();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    while (!*stopped && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!*stopped)
    {
        // Still inside the device: engine and host stay until the process ends.
        m_bEngineExists.store(false, std::memory_order_release);
        (void)m_engine.release();
        (void)m_measureHost.release();
        // m_engineStopped stays false here, so WorkersRunning keeps reporting a live thread
        // although m_engine is now empty.
        return false;
    }
    m_bEngineExists.store(false, std::memory_order_release);
    // The engine goes before the host, because it was built on a reference to it.
    m_engine.reset();
    m_measureHost.reset();
    return true;
}
