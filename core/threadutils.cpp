/*
 * Starts threads, shares indexed work among them and holds locks for a scope. RunSideBySide starts
 * its helpers through StartThread; CSyncMutex and CSyncEvent accept a null pointer and then do
 * nothing.
 */
#include "core/threadutils.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "core/crashdump.h"

namespace ThreadUtils
{

std::thread StartThread(std::function<void()> body)
{
    return std::thread(
        [body = std::move(body)]
        {
            CCrashStackScope crashStack;
            body();
        });
}

void RunSideBySide(size_t count, unsigned maxThreads, const std::function<void(size_t)>& work)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min({size_t(std::max(maxThreads, 1u)), size_t(cores), count});
    std::atomic<size_t> next{0};
    auto drain = [&]
    {
        // The atomic counter hands each index to one thread, so a slow item does not hold up the
        // rest.
        for (size_t i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t)
        helpers.push_back(StartThread(drain));
    // The caller drains too, so work must not throw: unwinding past unjoined helpers ends the
    // program.
    drain();
    for (std::thread& h : helpers)
        h.join();
}

CSyncMutex::CSyncMutex(platform::Mutex* mutex) : m_mutex(mutex)
{
    if (m_mutex)
        m_mutex->Wait(platform::kInfinite);
}

CSyncMutex::~CSyncMutex()
{
    if (m_mutex)
        m_mutex->Release();
}

CSyncEvent::CSyncEvent(platform::Event* event) : m_event(event)
{
    if (m_event)
        m_waitResult = m_event->Wait(kWaitMs);
}

CSyncEvent::~CSyncEvent()
{
    if (m_event)
        m_event->Set();
}

} // namespace ThreadUtils
