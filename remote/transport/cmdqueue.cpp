/*
 * Carries program messages from the thread that receives them to the one that runs them, and holds
 * each link's reply until its client reads it. Push counts a message on its link before queueing
 * it, Pop hands it out, and VxiEndMessage takes it off the count and loads its reply for
 * VxiTakeReply and VxiReadChunk. The queue and the read buffers have separate locks that are not
 * held together here. A link's buffer must be opened before its first push, or that message goes
 * uncounted.
 */
#include "remote/transport/cmdqueue.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

#include "core/globals.h"

namespace
{
struct ReadBuffer
{
    std::vector<char> bytes;
    std::size_t readPos = 0;
    bool loaded = false;   // a reply came that no wait has taken yet
    unsigned messages = 0; // queued or running, not yet ended
    unsigned cleared = 0;  // of those, running or waiting when the link was cleared
};

std::mutex g_readLock;
std::map<long, ReadBuffer> g_readBuffers;
std::atomic<void (*)()> g_replyNotifier{nullptr};

// A link without a buffer is skipped, not given one, so a late message cannot reopen a closed
// link.
void CountQueuedMessage(long link)
{
    std::lock_guard lock(g_readLock);
    if (auto it = g_readBuffers.find(link); it != g_readBuffers.end())
        ++it->second.messages;
}
} // namespace

CCmdQueue g_CmdQueue;

CCmdQueue::CCmdQueue() : m_dataEvent(platform::CreateEvent("NorvaneVisaDataOkEvent", false)) {}

bool CCmdQueue::Push(const std::string& text, long link, unsigned long ioTimeout)
{
    // Counted before it can be popped: the other way round, the command thread could end the
    // message first, and the late count would never come down, holding back the link's replies.
    CountQueuedMessage(link);
    {
        std::lock_guard lock(m_lock);
        // Without a NUL, find gives npos and substr keeps the whole text.
        m_queue.push_back(Message{text.substr(0, text.find('\0')), link, ioTimeout});
    }
    m_dataEvent->Set();
    return true;
}

bool CCmdQueue::Wait(unsigned ms, const std::set<long>& held)
{
    const auto ready = [&]
    {
        std::lock_guard lock(m_lock);
        return std::any_of(m_queue.begin(), m_queue.end(),
                           [&](const Message& m) { return held.count(m.link) == 0; });
    };
    // One signal may stand for several pushes: messages already queued are
    // served at once, not one per time-out.
    if (ready())
        return false;
    // Waits with m_lock free, since Push needs it to add a message. The queue is then looked at
    // again, because the signal may belong to a message already popped or to a held link.
    m_dataEvent->Wait(ms);
    return !ready();
}

bool CCmdQueue::Pop(std::string& text, long* link, unsigned long* ioTimeout, const std::set<long>& held)
{
    std::lock_guard lock(m_lock);
    // The search runs from the front, so messages of one link keep their order even when a held
    // link's older ones are passed over.
    const auto it =
        std::find_if(m_queue.begin(), m_queue.end(), [&](const Message& m) { return held.count(m.link) == 0; });
    if (it == m_queue.end())
        return false;
    text = std::move(it->text);
    if (link)
        *link = it->link;
    if (ioTimeout)
        *ioTimeout = it->ioTimeout;
    m_queue.erase(it);
    return true;
}

bool CCmdQueue::IsEmpty() const
{
    std::lock_guard lock(m_lock);
    return m_queue.empty();
}

std::size_t CCmdQueue::Drop(long link)
{
    std::lock_guard lock(m_lock);
    const auto first =
        std::remove_if(m_queue.begin(), m_queue.end(), [&](const Message& m) { return m.link == link; });
    // Counted before the erase, which invalidates the iterator. The link's message count is left
    // alone here; VxiClearLink lowers it by this result.
    const auto dropped = static_cast<std::size_t>(std::distance(first, m_queue.end()));
    m_queue.erase(first, m_queue.end());
    return dropped;
}

void VxiOpenReadBuffer(long link)
{
    std::lock_guard lock(g_readLock);
    // Opening a link that already has a buffer starts it afresh, with its counts back at zero.
    g_readBuffers[link] = ReadBuffer{};
}

void VxiCloseReadBuffer(long link)
{
    std::lock_guard lock(g_readLock);
    g_readBuffers.erase(link);
}

bool VxiReadBufferOpen(long link)
{
    std::lock_guard lock(g_readLock);
    return g_readBuffers.count(link) != 0;
}

void VxiEndMessage(long link, const std::string& reply)
{
    {
        std::lock_guard lock(g_readLock);
        auto it = g_readBuffers.find(link);
        if (it == g_readBuffers.end())
            return;
        ReadBuffer& r = it->second;
        if (r.messages > 0)
            --r.messages;
        // A message cleared while it ran uses up one clear mark and its reply is discarded; the
        // link's next message loads normally.
        if (r.cleared > 0)
            --r.cleared;
        else if (!reply.empty())
        {
            r.readPos = 0;
            // Appended to what the buffer still holds, with reading set back to the first byte.
            r.bytes.insert(r.bytes.end(), reply.begin(), reply.end());
            r.loaded = true;
        }
    }
    // Called after g_readLock is released, so the notifier may itself call VxiTakeReply; the mutex
    // is not recursive. The pointer is loaded once, so it cannot turn null between test and call.
    if (void (*notify)() = g_replyNotifier.load())
        notify();
}

void VxiSetReplyNotifier(void (*notify)())
{
    g_replyNotifier = notify;
}

bool VxiTakeReply(long link, bool& noneComing)
{
    std::lock_guard lock(g_readLock);
    // An unknown link reports that nothing is coming, so its reader need not go on waiting.
    noneComing = true;
    auto it = g_readBuffers.find(link);
    if (it == g_readBuffers.end())
        return false;
    // A reply is handed out once no later message of the link is queued or
    // running: that message interrupts it (-410) when it begins, and the
    // read is for that message's reply.
    noneComing = it->second.messages == 0;
    if (it->second.loaded && noneComing)
    {
        it->second.loaded = false;
        return true;
    }
    return false;
}

void VxiReadChunk(long link, std::size_t maximum, std::size_t& count, char* destination, bool* atEnd)
{
    std::lock_guard lock(g_readLock);
    count = 0;
    if (atEnd)
        *atEnd = true;
    auto it = g_readBuffers.find(link);
    if (it == g_readBuffers.end())
        return;
    ReadBuffer& r = it->second;
    if (r.bytes.empty() || r.readPos >= r.bytes.size())
        return;
    // With 10 bytes held, readPos 8 and maximum 4, count is 2 and atEnd becomes true.
    count = r.readPos + maximum <= r.bytes.size() ? maximum : r.bytes.size() - r.readPos;
    if (count)
        std::memcpy(destination, r.bytes.data() + r.readPos, count);
    r.readPos += count;
    if (atEnd)
        *atEnd = r.readPos >= r.bytes.size();
}

bool VxiHasUnreadReply(long link)
{
    std::lock_guard lock(g_readLock);
    auto it = g_readBuffers.find(link);
    return it != g_readBuffers.end() && !it->second.bytes.empty() &&
           it->second.bytes.size() != it->second.readPos + 1;
}

bool VxiReplyBytesLeft(long link)
{
    std::lock_guard lock(g_readLock);
    auto it = g_readBuffers.find(link);
    return it != g_readBuffers.end() && it->second.readPos < it->second.bytes.size();
}

std::string VxiUnreadReply(long link)
{
    std::lock_guard lock(g_readLock);
    auto it = g_readBuffers.find(link);
    if (it == g_readBuffers.end() || it->second.readPos >= it->second.bytes.size())
        return {};
    return std::string(it->second.bytes.begin() + std::ptrdiff_t(it->second.readPos), it->second.bytes.end());
}

void VxiClearReadBuffer(long link, bool forgetReply)
{
    std::lock_guard lock(g_readLock);
    auto it = g_readBuffers.find(link);
    if (it == g_readBuffers.end())
        return;
    it->second.readPos = 0;
    it->second.bytes.clear();
    if (forgetReply)
        it->second.loaded = false;
}

void VxiClearLink(long link)
{
    // Messages are queued for a link on the thread that clears it, so none
    // comes between the two steps; one that the command thread takes
    // meanwhile is counted as running.
    const std::size_t dropped = g_CmdQueue.Drop(link);
    {
        std::lock_guard lock(g_readLock);
        auto it = g_readBuffers.find(link);
        if (it == g_readBuffers.end())
            return;
        ReadBuffer& r = it->second;
        // With 3 counted and 2 dropped, 1 message is left running and cleared becomes 1. The min
        // keeps the unsigned count from wrapping below zero.
        r.messages -= static_cast<unsigned>(std::min<std::size_t>(dropped, r.messages));
        r.cleared = r.messages;
        r.readPos = 0;
        r.bytes.clear();
        r.loaded = false;
    }
    if (void (*notify)() = g_replyNotifier.load())
        notify();
}

bool VxiMessageCleared(long link)
{
    std::lock_guard lock(g_readLock);
    auto it = g_readBuffers.find(link);
    return it != g_readBuffers.end() && it->second.cleared > 0;
}
