#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace platform
{

// Wait results, as the system's waits report them.
constexpr unsigned kWaitSignalled = 0;
constexpr unsigned kWaitTimeout = 258;
constexpr unsigned kInfinite = 0xFFFFFFFFu;

// An auto-reset event: Set() lets exactly one wait through (now or later), then
// the event is clear again.
class Event
{
  public:
    explicit Event(bool initiallySignalled = false) : m_signalled(initiallySignalled) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    // 0 (kWaitSignalled) when the event was taken, 258 (kWaitTimeout) otherwise.
    unsigned Wait(unsigned timeoutMs = kInfinite);

  private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_signalled;
};

using EventHandle = std::shared_ptr<Event>;

// Creates the event of that name, or opens it when it exists already (then
// *alreadyExisted is true and initiallySignalled is ignored). An empty name makes
// an unnamed event. Named events live in a process-wide registry while any
// handle to them is held.
EventHandle CreateEvent(const std::string& name, bool initiallySignalled = false,
                        bool* alreadyExisted = nullptr);
// The existing event of that name, or null.
EventHandle OpenEvent(const std::string& name);

} // namespace platform
