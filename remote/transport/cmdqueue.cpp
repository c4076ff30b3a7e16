#include "remote/transport/cmdqueue.h"

#include <cstring>

#include "app/services/globals.h"

CCmdQueue g_CmdQueue;

CCmdQueue::CCmdQueue() : m_dataEvent(platform::CreateEvent("NorvaneVisaDataOkEvent", false)) {}

bool CCmdQueue::Push(const std::string& text)
{
    {
        std::lock_guard lock(m_lock);
        m_queue.push_back(text.substr(0, text.find('\0')));
    }
    m_dataEvent->Set();
    return true;
}

bool CCmdQueue::Wait()
{
    // One signal may stand for several pushes: messages already queued are
    // served at once, not one per time-out.
    if (!IsEmpty())
        return false;
    m_dataEvent->Wait(200);
    return IsEmpty();
}

bool CCmdQueue::Pop(std::string& text)
{
    std::lock_guard lock(m_lock);
    if (m_queue.empty())
        return false;
    text = std::move(m_queue.front());
    m_queue.pop_front();
    return true;
}

bool CCmdQueue::IsEmpty() const
{
    std::lock_guard lock(m_lock);
    return m_queue.empty();
}

void VxiLoadReadBuffer(const char* bytes, std::size_t count)
{
    std::lock_guard lock(g_RemoteReplyLock);
    g_RemoteReply.readPos = 0;
    g_RemoteReply.bytes.insert(g_RemoteReply.bytes.end(), bytes, bytes + count);
}

void VxiReadChunk(std::size_t maximum, std::size_t& count, char* destination, bool* atEnd)
{
    std::lock_guard lock(g_RemoteReplyLock);
    RemoteReplyBuffer& r = g_RemoteReply;
    count = 0;
    if (atEnd)
        *atEnd = true;
    if (r.bytes.empty() || r.readPos >= r.bytes.size())
        return;
    count = r.readPos + maximum <= r.bytes.size() ? maximum : r.bytes.size() - r.readPos;
    if (count)
        std::memcpy(destination, r.bytes.data() + r.readPos, count);
    r.readPos += count;
    if (atEnd)
        *atEnd = r.readPos >= r.bytes.size();
}

bool VxiHasUnreadReply()
{
    std::lock_guard lock(g_RemoteReplyLock);
    return !g_RemoteReply.bytes.empty() && g_RemoteReply.bytes.size() != g_RemoteReply.readPos + 1;
}

void VxiClearReadBuffer()
{
    std::lock_guard lock(g_RemoteReplyLock);
    g_RemoteReply.readPos = 0;
    g_RemoteReply.bytes.clear();
}
