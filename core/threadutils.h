#pragma once

#include <functional>
#include <mutex>
#include <thread>

#include "platform/event.h"
#include "platform/namedmutex.h"

// Scope-bound lock holders: the lock is taken by the constructor and given
// back by the destructor.
namespace ThreadUtils
{

// Starts a thread of the program: `body` runs with a signal stack of its own
// for the crash handler, so a fault there, even a stack overflow, still
// leaves a report.
std::thread StartThread(std::function<void()> body);

// work(i) for every i below count, shared out over up to maxThreads threads
// (the caller's among them, no more than the processor has cores); returns
// when all are done.
void RunSideBySide(size_t count, unsigned maxThreads, const std::function<void(size_t)>& work);

// Waits for the mutex without time-out; releases it on destruction.
class CSyncMutex
{
  public:
    explicit CSyncMutex(platform::Mutex* mutex);
    explicit CSyncMutex(const platform::MutexHandle& mutex) : CSyncMutex(mutex.get()) {}
    virtual ~CSyncMutex();
    CSyncMutex(const CSyncMutex&) = delete;
    CSyncMutex& operator=(const CSyncMutex&) = delete;

  private:
    platform::Mutex* m_mutex;
};

// Waits at most 10 ms for the event and goes on either way; sets the event on
// destruction. Over an auto-reset event that starts signalled this is a guard
// that gives way after 10 ms instead of blocking: no mutual exclusion.
class CSyncEvent
{
  public:
    static constexpr unsigned kWaitMs = 10;

    explicit CSyncEvent(platform::Event* event);
    explicit CSyncEvent(const platform::EventHandle& event) : CSyncEvent(event.get()) {}
    virtual ~CSyncEvent();
    CSyncEvent(const CSyncEvent&) = delete;
    CSyncEvent& operator=(const CSyncEvent&) = delete;

    // The answer of the wait: 0 signalled, 258 gave way after the time-out.
    unsigned WaitResult() const { return m_waitResult; }

  private:
    platform::Event* m_event;
    unsigned m_waitResult = platform::kWaitSignalled;
};

} // namespace ThreadUtils
