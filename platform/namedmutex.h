#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/event.h"

namespace platform
{

// A mutex with the system's rules: recursive for the owning thread, waits with
// a time-out, and a release by a thread that does not own it fails.
class Mutex
{
  public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    // kWaitSignalled when this thread owns the mutex, kWaitTimeout otherwise.
    unsigned Wait(unsigned timeoutMs = kInfinite);
    // False when the calling thread does not own the mutex.
    bool Release();

  private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::thread::id m_owner;
    unsigned m_count = 0;
};

using MutexHandle = std::shared_ptr<Mutex>;

// Creates the mutex of that name (not owned), or opens it when it exists
// (*alreadyExisted true). An empty name makes an unnamed mutex.
MutexHandle CreateMutex(const std::string& name, bool* alreadyExisted = nullptr);

} // namespace platform
