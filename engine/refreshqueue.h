#pragma once

// The display refresh: the measurement thread queues a channel after every
// block; the refresh thread takes it off and has its graphs repainted on
// the interface thread, pausing for the user and pacing under remote
// control (at most one redraw per 200 ms; a refresh that comes sooner is
// drawn when the interval has passed, not dropped).

#include <chrono>
#include <functional>

class IMeasureHost;

void QueueChannelRefresh(int channel);
void PushChannelRefresh(int channel);
// -1 when the queue is empty.
int PopChannelRefresh();
int GetRefreshQueueSize();

// The thread function; returns 0 once the worker run flag is 0.
int RefreshThread(IMeasureHost& host);

// Clock and pause of the refresh thread, for tests (the steady clock and
// std::this_thread by default).
using RefreshClock = std::function<std::chrono::steady_clock::time_point()>;
using RefreshSleep = std::function<void(int milliseconds)>;
void SetRefreshTiming(RefreshClock clock, RefreshSleep sleep);
// One turn of the thread's loop (what RefreshThread repeats).
void RefreshThreadStep(IMeasureHost& host);
