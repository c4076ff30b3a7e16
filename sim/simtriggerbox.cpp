/*
 * Plays a HID device from memory: SendReport fills m_input, which Read empties from the front, and
 * Write appends to m_written, which tests read back. One mutex guards the changing state, and one
 * condition variable serves the waits for input, writes, holds and handle counts. A write sits in
 * m_writing while it is held or delayed, which lets Close count handles closed under it.
 */
#include "sim/simtriggerbox.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace sim
{

CSimTriggerBox::CSimTriggerBox(uint16_t vendorId, uint16_t productId, uint16_t release)
    : m_info{kPath, vendorId, productId, release}
{
}

std::vector<uint8_t> CSimTriggerBox::TriggerReport(char channelLetter)
{
    std::vector<uint8_t> r(23, 0);
    const char text[] = "trigger";
    // Seven bytes leave out the terminating zero, so the letter at index 8 follows the text
    // directly.
    std::memcpy(r.data() + 1, text, 7);
    r[8] = static_cast<uint8_t>(channelLetter);
    r[9] = '0';
    return r;
}

void CSimTriggerBox::SendReport(std::vector<uint8_t> report)
{
    std::lock_guard lock(m_lock);
    m_input.push_back(std::move(report));
    m_changed.notify_all();
}

std::vector<std::vector<uint8_t>> CSimTriggerBox::Written() const
{
    std::lock_guard lock(m_lock);
    return m_written;
}

std::vector<std::string> CSimTriggerBox::WrittenTexts() const
{
    std::vector<std::string> texts;
    // Written returns a copy made under the lock, so the loop runs without it.
    for (const auto& r : Written())
    {
        std::string t;
        // Skips the id byte and stops at the first zero; bytes laid out like TriggerReport('A')
        // would give "triggerA0".
        for (size_t i = 1; i < r.size() && r[i] != 0; ++i)
            t += static_cast<char>(r[i]);
        texts.push_back(t);
    }
    return texts;
}

bool CSimTriggerBox::WaitForWrites(size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_lock);
    // Counts all writes since construction, not since this call; false means the limit passed
    // first.
    return m_changed.wait_for(lock, limit, [&] { return m_written.size() >= count; });
}

void CSimTriggerBox::SetWriteDelay(std::chrono::milliseconds delay)
{
    std::lock_guard lock(m_lock);
    m_writeDelay = delay;
}

void CSimTriggerBox::HoldWrites(bool hold)
{
    std::lock_guard lock(m_lock);
    m_holdWrites = hold;
    m_changed.notify_all();
}

bool CSimTriggerBox::WaitForHeldWrite(std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_lock);
    // The hold flag is checked too, so that a write merely sleeping through its delay does not
    // pass as held.
    return m_changed.wait_for(lock, limit, [&] { return m_holdWrites && !m_writing.empty(); });
}

int CSimTriggerBox::OpenHandles() const
{
    std::lock_guard lock(m_lock);
    return int(m_open.size());
}

bool CSimTriggerBox::WaitForOpenHandles(int count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, limit, [&] { return int(m_open.size()) == count; });
}

int CSimTriggerBox::ClosedDuringWrite() const
{
    std::lock_guard lock(m_lock);
    return m_closedDuringWrite;
}

size_t CSimTriggerBox::PendingReports() const
{
    std::lock_guard lock(m_lock);
    return m_input.size();
}

std::vector<platform::HidDeviceInfo> CSimTriggerBox::List()
{
    return {m_info};
}

void* CSimTriggerBox::Open(const std::string& path)
{
    if (path != m_info.path)
        return nullptr;
    std::lock_guard lock(m_lock);
    // A deque keeps its elements in place when it grows at the end, and tags are never removed, so
    // handles stay valid and unique.
    void* handle = &m_tags.emplace_back(0);
    m_open.insert(handle);
    return handle;
}

void CSimTriggerBox::Close(void* device)
{
    std::lock_guard lock(m_lock);
    // An unknown or already closed handle is ignored and changes no count.
    if (m_open.erase(device) == 0)
        return;
    if (m_writing.count(device) != 0)
        ++m_closedDuringWrite;
    m_changed.notify_all();
}

int CSimTriggerBox::Write(void* device, const uint8_t* report, size_t length)
{
    std::unique_lock lock(m_lock);
    if (m_open.count(device) == 0)
        return -1;
    // Read on entry: a delay set while this write is held applies only to later ones.
    const std::chrono::milliseconds delay = m_writeDelay;
    // The multiset allows overlapping writes to one handle; the iterator later removes just this
    // write's entry.
    const auto writing = m_writing.insert(device);
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return !m_holdWrites; });
    if (delay.count() > 0)
    {
        // Sleeping without the lock lets Close, Read and the queries proceed meanwhile.
        lock.unlock();
        std::this_thread::sleep_for(delay);
        lock.lock();
    }
    m_writing.erase(writing);
    m_written.emplace_back(report, report + length);
    m_changed.notify_all();
    return static_cast<int>(length);
}

int CSimTriggerBox::Read(void* device, uint8_t* report, size_t capacity, int timeoutMs)
{
    std::unique_lock lock(m_lock);
    if (m_open.count(device) == 0)
        return -1;
    if (!m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_input.empty(); }))
        return 0;
    std::vector<uint8_t> r = std::move(m_input.front());
    m_input.pop_front();
    // The report has already left the queue, so whatever exceeds capacity is lost.
    const size_t n = std::min(capacity, r.size());
    std::memcpy(report, r.data(), n);
    return static_cast<int>(n);
}

} // namespace sim
