#include "engine/refreshqueue.h"

#include <thread>

#include "app/services/globals.h"
#include "app/mainwindow/orvixapp.h"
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
    LastRedraw() = Now();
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
        Pause(10);
        return;
    }
    if (GetUserInputFlag())
    {
        SetUserInputFlag(0);
        Pause(host.GetModuleType() > 1000 ? 100 : 50);
    }
    if (host.IsRemoteMode())
    {
        const auto now = Now();
        if (now - LastRedraw() > std::chrono::milliseconds(200))
        {
            host.InvalidateChannel(index);
            LastRedraw() = now;
        }
        Pause(10);
        return;
    }
    host.InvalidateChannel(index);
}

int RefreshThread(IMeasureHost& host)
{
    LastRedraw() = Now();
    while (g_WorkerRunFlag.load())
        RefreshThreadStep(host);
    return 0;
}
