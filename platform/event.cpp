/*
 * A flag under a mutex makes the event: Set raises it and wakes one waiter, and the Wait that gets
 * through clears it again. Two Sets with no wait between them therefore count as one.
 */
#include "platform/event.h"

#include <chrono>

#include "platform/namedregistry.h"

namespace platform
{

void Event::Set()
{
    {
        std::lock_guard lock(m_lock);
        m_signalled = true;
    }
    m_cv.notify_one();
}

void Event::Reset()
{
    std::lock_guard lock(m_lock);
    m_signalled = false;
}

unsigned Event::Wait(unsigned timeoutMs)
{
    std::unique_lock lock(m_lock);
    auto ready = [this] { return m_signalled; };
    // The predicate also covers spurious wake-ups; a timeout of 0 just tests the flag.
    if (timeoutMs == kInfinite)
        m_cv.wait(lock, ready);
    else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
        return kWaitTimeout;
    // Still under the lock, so no second waiter takes the same signal.
    m_signalled = false;
    return kWaitSignalled;
}

namespace
{
NamedRegistry<Event>& Events()
{
    static NamedRegistry<Event> registry;
    return registry;
}
} // namespace

EventHandle CreateEvent(const std::string& name, bool initiallySignalled, bool* alreadyExisted)
{
    return Events().Create(name, alreadyExisted, [=] { return std::make_shared<Event>(initiallySignalled); });
}

EventHandle OpenEvent(const std::string& name)
{
    return Events().Open(name);
}

} // namespace platform
