/*
 * Builds a recursive mutex with time-outs from a std::mutex, a condition variable and an
 * owner/count pair, and shares named ones through a registry. m_lock guards the pair and is not
 * held while the caller owns the Mutex; ownership is m_count above zero.
 */
#include "platform/namedmutex.h"

#include <chrono>

#include "platform/namedregistry.h"

namespace platform
{

unsigned Mutex::Wait(unsigned timeoutMs)
{
    const auto self = std::this_thread::get_id();
    std::unique_lock lock(m_lock);
    if (m_count > 0 && m_owner == self)
    {
        // Each nested Wait needs its own Release before other threads can enter.
        ++m_count;
        return kWaitSignalled;
    }
    auto free = [this] { return m_count == 0; };
    if (timeoutMs == kInfinite)
        m_cv.wait(lock, free);
    else if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), free))
        return kWaitTimeout;
    m_owner = self;
    m_count = 1;
    return kWaitSignalled;
}

bool Mutex::Release()
{
    std::unique_lock lock(m_lock);
    if (m_count == 0 || m_owner != std::this_thread::get_id())
        return false;
    if (--m_count == 0)
    {
        m_owner = {};
        // Unlocking first keeps the woken thread from blocking on m_lock; one is enough, since one
        // thread can own the mutex.
        lock.unlock();
        m_cv.notify_one();
    }
    return true;
}

namespace
{
NamedRegistry<Mutex>& Mutexes()
{
    static NamedRegistry<Mutex> registry;
    return registry;
}
} // namespace

MutexHandle CreateMutex(const std::string& name, bool* alreadyExisted)
{
    return Mutexes().Create(name, alreadyExisted, [] { return std::make_shared<Mutex>(); });
}

} // namespace platform
