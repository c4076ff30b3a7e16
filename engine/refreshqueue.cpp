/*
 * Passes channel numbers from whoever queues a refresh to the thread that has the graphs
 * repainted. Each access to the queue here takes a named lock, while the time of the last redraw
 * and the deferred list are kept without one for the refresh thread. A turn of the loop takes at
 * most one channel off the queue and either redraws it or, in remote mode within the pacing
 * interval, defers it.
 */
#include "engine/refreshqueue.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "core/appconfig.h"
#include "core/globals.h"
#include "engine/measurehost.h"
#include "engine/measurethread.h"
#include "platform/namedmutex.h"

namespace
{

RefreshClock& Clock()
{
    static RefreshClock clock;
    return clock;
}

RefreshSleep& Sleep()
{
    static RefreshSleep sleep;
    return sleep;
}

std::chrono::steady_clock::time_point Now()
{
    return Clock() ? Clock()() : std::chrono::steady_clock::now();
}

void Pause(int ms)
{
    if (Sleep())
        Sleep()(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::chrono::steady_clock::time_point& LastRedraw()
{
    static std::chrono::steady_clock::time_point last = Now();
    return last;
}

// Channels whose refresh came within the remote pacing interval of the last
// redraw: they are redrawn once the interval has passed, so the last block of
// a sweep always reaches the screen, even when nothing else is queued after it
// (a held channel after a single sweep). Used by the refresh thread alone.
std::vector<int>& Deferred()
{
    static std::vector<int> deferred;
    return deferred;
}

void Defer(int channel)
{
    std::vector<int>& deferred = Deferred();
    if (std::find(deferred.begin(), deferred.end(), channel) == deferred.end())
        deferred.push_back(channel);
}

// Redraws the deferred channels and `also` (when >= 0), each once.
void RedrawDeferred(IMeasureHost& host, int also)
{
    std::vector<int>& deferred = Deferred();
    for (const int channel : deferred)
        host.InvalidateChannel(channel);
    if (also >= 0 && std::find(deferred.begin(), deferred.end(), also) == deferred.end())
        host.InvalidateChannel(also);
    deferred.clear();
}

bool PacingIntervalPassed()
{
    return Now() - LastRedraw() > std::chrono::milliseconds(200);
}

class QueueLock
{
  public:
    QueueLock() { g_hRefreshQueueLock->Wait(); }
    ~QueueLock() { g_hRefreshQueueLock->Release(); }
};

} // namespace

void SetRefreshTiming(RefreshClock clock, RefreshSleep sleep)
{
    Clock() = std::move(clock);
    Sleep() = std::move(sleep);
    // Read after the new clock is in place, so that later differences compare times of one clock.
    LastRedraw() = Now();
    Deferred().clear();
}

void PushChannelRefresh(int channel)
{
    QueueLock lock;
    RefreshQueue.push_back(channel);
}

int PopChannelRefresh()
{
    QueueLock lock;
    if (RefreshQueue.empty())
        return -1;
    const int channel = RefreshQueue.front();
    RefreshQueue.pop_front();
    return channel;
}

int GetRefreshQueueSize()
{
    QueueLock lock;
    return static_cast<int>(RefreshQueue.size());
}

void QueueChannelRefresh(int channel)
{
    // Keeps the backlog short: with 21 entries waiting they are all discarded and only the new one
    // remains, while with 20 it is appended.
    if (GetRefreshQueueSize() > 20)
    {
        QueueLock lock;
        RefreshQueue.clear();
    }
    PushChannelRefresh(channel);
}

void RefreshThreadStep(IMeasureHost& host)
{
    const int index = PopChannelRefresh();
    if (index < 0)
    {
        // Leftovers are drawn when the queue is empty: refreshes of channel 2 at 120 and 180 ms
        // after a redraw become one deferred entry, drawn by the first such turn past 200 ms, or
        // sooner if remote mode has ended.
        if (!Deferred().empty() && (!host.IsRemoteMode() || PacingIntervalPassed()))
        {
            RedrawDeferred(host, -1);
            LastRedraw() = Now();
        }
        Pause(10);
        return;
    }
    if (GetUserInputFlag())
    {
        // Cleared before the pause, so input that sets it during the pause delays the next refresh
        // too.
        SetUserInputFlag(0);
        Pause(host.GetModuleType() > 1000 ? 100 : 50);
    }
    if (host.IsRemoteMode())
    {
        if (PacingIntervalPassed())
        {
            RedrawDeferred(host, index);
            LastRedraw() = Now();
        }
        else
            Defer(index);
        Pause(10);
        return;
    }
    // Local mode has no pacing: the next turn goes straight on with the queue, and channels still
    // deferred from remote mode are drawn along with this one.
    RedrawDeferred(host, index);
}

int RefreshThread(IMeasureHost& host)
{
    LastRedraw() = Now();
    Deferred().clear();
    while (EngineState().workerRunFlag.load())
        RefreshThreadStep(host);
    return 0;
}
