// The named events of the hand-shakes and the main window's worker threads.
#include <chrono>
#include <pthread.h>
#include <thread>

#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "core/globals.h"
#include "core/logs.h"
#include "plot/channelwnd.h"

namespace
{
constexpr std::array<const char*, size_t(NamedEvent::Count)> kEventNames{
    "NorvaneStartPowerSensorTestEvent", "NorvaneWriteSnCompletedEvent",    "NorvaneFileSaveReadyEvent",
    "NorvaneFileSaveCompletedEvent",    "NorvaneFileRecallCompletedEvent", "NorvaneFileRecallReadyEvent",
    "NorvaneResetCompletedEvent",       "NorvaneResetReadyEvent",          "NorvaneCalReadOKCompletedEvent",
    "NorvaneMeasureEvent",              "NorvaneCalibrateEvent",           "NorvaneRefreshOneEvent",
    "NorvaneRefreshTwoEvent",           "NorvaneRefreshMoreEvent",         "NorvaneRefreshEndEvent",
    "NorvaneChSweepEndEvent",           "NorvaneTrigSingleEvent",          "NorvaneVisaDataOkEvent",
    "NorvaneCmdExecuteEvent",           "NorvaneCmdExecuteEndEvent",       "NorvaneOpcTaskEndEvent",
};

// Created once and never closed: every thread of the program may hold them
// until the process ends.
std::array<platform::EventHandle, size_t(NamedEvent::Count)> g_events;

// How long an idle worker sleeps between looks at the running flag.
constexpr int kIdleSliceMs = 20;
} // namespace

const std::array<const char*, size_t(NamedEvent::Count)>& NamedEventNames()
{
    return kEventNames;
}

platform::EventHandle GetNamedEvent(NamedEvent e)
{
    return g_events[size_t(e)];
}

void CMainWindow::CreateNamedEvents()
{
    for (size_t i = 0; i < kEventNames.size(); ++i)
        if (!g_events[i])
            g_events[i] = platform::CreateEvent(kEventNames[i], false);
    StartSocketServer();
}

CMainWindow::WorkerBodies& CMainWindow::Workers()
{
    static WorkerBodies bodies{DefaultMeasureBody, DefaultRefreshBody, DefaultRemoteCommandBody};
    return bodies;
}

namespace
{
// The thread's side of a parked hand-shake: ready, then stand still until
// the requester is done (or the program ends).
void ServeParked(NamedEvent ready, NamedEvent completed)
{
    if (const platform::EventHandle r = GetNamedEvent(ready))
        r->Set();
    const platform::EventHandle c = GetNamedEvent(completed);
    while (c && EngineState().workerRunFlag && c->Wait(kIdleSliceMs) != platform::kWaitSignalled)
    {
    }
}
} // namespace

void CMainWindow::DefaultMeasureBody(CMainWindow& dlg)
{
    // Without the measurement engine nothing is swept; the requests are
    // still served so that preset, recall and save complete.
    EngineState().sweepIdle = 1;
    RequestFlags& r = dlg.Requests();
    while (EngineState().workerRunFlag)
    {
        if (r.preset.exchange(0))
            ServeParked(NamedEvent::ResetReady, NamedEvent::ResetCompleted);
        else if (r.recall.exchange(0))
            ServeParked(NamedEvent::FileRecallReady, NamedEvent::FileRecallCompleted);
        else if (r.save.exchange(0))
            ServeParked(NamedEvent::FileSaveReady, NamedEvent::FileSaveCompleted);
        else if (WaitsForTrigger(dlg.TriggerSourceSetting()))
            dlg.WaitTrigSingle(kIdleSliceMs);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSliceMs));
    }
}

void CMainWindow::DefaultRefreshBody(CMainWindow& dlg)
{
    while (EngineState().workerRunFlag)
    {
        int channel = -1;
        if (g_hRefreshQueueLock->Wait() == platform::kWaitSignalled)
        {
            if (!RefreshQueue.empty())
            {
                channel = RefreshQueue.front();
                RefreshQueue.pop_front();
            }
            g_hRefreshQueueLock->Release();
        }
        if (channel < 0)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(kIdleSliceMs));
            continue;
        }
        if (GetUserInputFlag())
        {
            // Input goes first.
            SetUserInputFlag(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The window queues its own repaint on the interface thread.
        if (CChannelWnd* w = dlg.GetChannelWindow(channel))
            w->InvalidateGraphs();
    }
}

void CMainWindow::DefaultRemoteCommandBody(CMainWindow& dlg)
{
    const platform::EventHandle execute = GetNamedEvent(NamedEvent::CmdExecute);
    const platform::EventHandle done = GetNamedEvent(NamedEvent::CmdExecuteEnd);
    while (EngineState().workerRunFlag)
    {
        // Waited in slices so that the shut-down is never held up.
        if (!execute || execute->Wait(100) != platform::kWaitSignalled)
            continue;
        dlg.SendRemoteCommand();
        if (done)
            done->Set();
    }
}

int CMainWindow::StartWorkerThreads()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EngineState().workerRunFlag = 1;
    WorkerBodies& bodies = Workers();
    // With an instrument the engine's measurement, refresh and remote-command
    // threads run; without one the window's own keep serving the hand-shakes.
    const bool engine = StartEngine();
    if (engine)
        m_workersStarted += 3;
    const std::function<void(CMainWindow&)> body[3] = {engine ? nullptr : bodies.measure,
                                                     engine ? nullptr : bodies.refresh,
                                                     engine ? nullptr : bodies.remoteCommand};
    for (size_t i = 0; i < m_workers.size(); ++i)
    {
        WorkerThread& w = m_workers[i];
        if (w.thread.joinable() || !body[i])
            continue;
        w.done = false;
        w.started = false;
        w.thread = std::thread([this, &w, fn = body[i]] {
            pthread_setname_np(pthread_self(), w.name);
            w.started = true;
            fn(*this);
            w.done = true;
        });
        ++m_workersStarted;
    }
    // The workers are running, not only created, when start-up goes on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (WorkerThread& w : m_workers)
        while (w.thread.joinable() && !w.started && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const platform::EventHandle end = GetNamedEvent(NamedEvent::RefreshEnd);
    if (!end)
        return 0;
    end->Set();
    return 1;
}

bool CMainWindow::WorkersRunning() const
{
    if (m_engineStopped && !*m_engineStopped)
        return true;
    for (const WorkerThread& w : m_workers)
        if (w.thread.joinable() && !w.done)
            return true;
    return false;
}

bool CMainWindow::StopWorkerThreads(int boundMs)
{
    EngineState().workerRunFlag = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    bool allDone = StopEngine(boundMs);
    for (WorkerThread& w : m_workers)
    {
        if (!w.thread.joinable())
            continue;
        while (!w.done && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (w.done)
        {
            w.thread.join();
            continue;
        }
        // A worker stuck in a device call: the process ends without it.
        WriteUsbLog(std::string("Worker thread did not stop: ") + w.name);
        allDone = false;
    }
    return allDone;
}
