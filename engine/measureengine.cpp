/*
 * Runs the measurement, refresh and remote-command threads against a host, and supplies a host
 * over a plain list of channels. The threads reach channels, requests and handlers only through
 * the host, whose list and handlers are guarded by one mutex while its simple settings are
 * atomics. Start and Stop steer the threads through the run and abort flags in EngineState.
 */
#include "engine/measureengine.h"

#include <pthread.h>

#include <algorithm>

#include "core/appconfig.h"
#include "device/deviceconnect.h"
#include "device/devicelink.h"
#include "engine/measurethread.h"
#include "engine/refreshqueue.h"
#include "engine/remotethreads.h"
#include "model/instrumentvalues.h"
#include "platform/event.h"

CBasicMeasureHost::CBasicMeasureHost() = default;
CBasicMeasureHost::~CBasicMeasureHost() = default;

void CBasicMeasureHost::SetChannels(std::vector<CChannel*> channels)
{
    std::lock_guard lock(m_lock);
    m_channels = std::move(channels);
}

void CBasicMeasureHost::SetInvalidateHandler(std::function<void(int)> handler)
{
    std::lock_guard lock(m_lock);
    m_invalidate = std::move(handler);
}

void CBasicMeasureHost::SetReconnectHandler(std::function<bool()> handler)
{
    std::lock_guard lock(m_lock);
    m_reconnect = std::move(handler);
}

int CBasicMeasureHost::GetChannelCount()
{
    std::lock_guard lock(m_lock);
    const int all = int(m_channels.size());
    const int count = m_channelCount.load();
    // A negative count means all; a count of 5 with 3 channels gives 3.
    return count < 0 ? all : std::min(count, all);
}

// The index is checked against the whole list, not the shown count. The pointer is used after the
// lock is released, so the caller must keep its channels alive while the engine runs.
CChannel* CBasicMeasureHost::GetChannel(int index)
{
    std::lock_guard lock(m_lock);
    return index >= 0 && index < int(m_channels.size()) ? m_channels[size_t(index)] : nullptr;
}

bool CBasicMeasureHost::IsSimulationMode()
{
    return Config().m_nDemoMode != 0;
}

int CBasicMeasureHost::GetModuleType()
{
    return Instrument().identity.moduleType;
}

void CBasicMeasureHost::SignalOpcTaskEnd()
{
    // Counted before the event, so a thread woken by it already sees the new count.
    ++m_opc;
    SetMeasureEvent(measure_events::kOpcTaskEnd);
}

bool CBasicMeasureHost::ReconnectUsb()
{
    // The handler is copied under the lock and called outside it: the mutex is not recursive, so a
    // handler that calls back into the host would otherwise deadlock.
    std::function<bool()> reconnect;
    {
        std::lock_guard lock(m_lock);
        reconnect = m_reconnect;
    }
    if (reconnect)
        return reconnect();
    return ReconnectInstrumentLink() == 0;
}

void CBasicMeasureHost::InvalidateChannel(int index)
{
    // Counts requests even when no handler is set.
    ++m_invalidations;
    std::function<void(int)> invalidate;
    {
        std::lock_guard lock(m_lock);
        invalidate = m_invalidate;
    }
    if (invalidate)
        invalidate(index);
}

void CBasicMeasureHost::WriteTriggerBoxPassFail(bool pass)
{
    m_triggerBox.WritePassFail(0, pass ? 1 : 0);
}

CMeasureEngine::CMeasureEngine(IMeasureHost& host) : m_host(host) {}

CMeasureEngine::~CMeasureEngine()
{
    // The threads must be joined before their members go, since destroying a joinable std::thread
    // ends the program.
    Stop();
}

namespace
{
// The engine's threads carry names, so that `top -H`, a profiler or a
// benchmark reading the thread's CPU time tells them apart.
constexpr const char* kMeasureThreadName = "measure";
constexpr const char* kRefreshThreadName = "refresh";
constexpr const char* kRemoteThreadName = "remote-command";

// Linux takes at most 15 characters and refuses a longer name, leaving the old one;
// "remote-command" has 14.
void NameThisThread(const char* name)
{
    pthread_setname_np(pthread_self(), name);
}
} // namespace

void CMeasureEngine::Start()
{
    if (Running())
        return;
    // The flags are set before any thread exists, so none can start on the values left by an
    // earlier Stop.
    EngineState().workerRunFlag = 1;
    EngineState().sweepAbort = 0;
    EngineState().sweepIdle = 1;
    m_measure = std::thread(
        [this]
        {
            NameThisThread(kMeasureThreadName);
            MeasureThread(m_host);
        });
    m_refresh = std::thread(
        [this]
        {
            NameThisThread(kRefreshThreadName);
            RefreshThread(m_host);
        });
    m_remote = std::thread(
        [this]
        {
            NameThisThread(kRemoteThreadName);
            RemoteCommandThread(EngineState().workerRunFlag, [this] { m_host.ExecuteRemoteCommand(); });
        });
}

// May be called twice, as joined threads are skipped, but not from an engine thread, which can't
// join itself.
void CMeasureEngine::Stop()
{
    EngineState().workerRunFlag = 0;
    EngineState().sweepAbort = 1;
    if (m_measure.joinable())
        m_measure.join();
    if (m_refresh.joinable())
        m_refresh.join();
    if (m_remote.joinable())
        m_remote.join();
    // Cleared only after the joins, so no running thread can miss the abort.
    EngineState().sweepAbort = 0;
}
