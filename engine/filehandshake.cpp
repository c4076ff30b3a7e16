/*
 * Parks the measurement thread for a save through a request flag and a ready event, and releases
 * it with a completed event.
 */
#include "engine/filehandshake.h"

#include <chrono>

#include "engine/measurehost.h"
#include "engine/measurethread.h"

namespace
{
bool RequestAndWait(IMeasureHost& host, std::atomic<int>& flag, const char* ready, int boundMs)
{
    // Raised before the event below, so that a thread woken by it finds the request.
    flag = 1;
    if (host.TriggerSourceSetting() != TriggerSource::Internal)
        SetMeasureEvent(measure_events::kTrigSingle);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    bool takenBack = false;
    const bool ready_ = WaitMeasureEvent(ready,
                                         [&]
                                         {
                                             // The exchange settles the race at the deadline in
                                             // one step: an old value of 1 withdraws the request
                                             // and ends the wait, while 0 means it was taken and
                                             // the wait goes on.
                                             if (std::chrono::steady_clock::now() < deadline)
                                                 return true;
                                             // Taken by the thread: its ready follows.
                                             takenBack = flag.exchange(0) != 0;
                                             return !takenBack;
                                         });
    // A wait that failed otherwise must not leave a request behind to park the thread later.
    if (!ready_ && !takenBack)
        flag = 0;
    return ready_;
}
} // namespace

CFileSaveHandshake::CFileSaveHandshake(IMeasureHost& host, int takeBoundMs)
    : m_host(host), m_takeBoundMs(takeBoundMs)
{
}

bool CFileSaveHandshake::BeginSave()
{
    return RequestAndWait(m_host, m_host.Requests().save, measure_events::kSaveReady, m_takeBoundMs);
}

void CFileSaveHandshake::EndSave()
{
    SetMeasureEvent(measure_events::kSaveCompleted);
}
