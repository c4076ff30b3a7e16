#include "core/threadutils.h"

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
