/*
 * Bus-side calls queue events, and the device side takes them through port reads. A read of
 * interrupt status 1 takes the front event, latches its status 2 value and moves its byte, if it
 * has one, to the queue that reads of the data port empty. A write to the data port adds to the
 * talked output and, with a ready listener, makes the next status 1 read report ready. One mutex
 * guards all this state, so the two sides may run on different threads.
 */
#include "platform/gpibcontrollersim.h"

namespace platform
{
namespace
{
constexpr uint16_t kIsr1 = 0x308;
constexpr uint16_t kIsr2 = 0x309;
constexpr uint16_t kAuxCommand = 0x30B;
constexpr uint16_t kData = 0x30F;
constexpr uint8_t kEvent = 0x80;
constexpr uint8_t kIsr2News = 0x40;
constexpr uint8_t kByteIn = 0x20;
constexpr uint8_t kReadyOut = 0x10;
constexpr uint8_t kEnd = 0x08;
constexpr uint8_t kSendEoi = 0x08;
} // namespace

// One entry for each 16-bit port number, so any port indexes both tables without a range check.
GpibControllerSim::GpibControllerSim() : m_ports(0x10000, 0), m_reads(0x10000, 0) {}

void GpibControllerSim::ControllerSends(const std::string& bytes, bool end)
{
    std::lock_guard lock(m_lock);
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        Event e;
        e.isr1 = kEvent | kByteIn;
        // Only the last byte carries END: "AB" queues status 0xA0, then 0xA8. An empty string
        // queues nothing, not even END.
        if (end && i + 1 == bytes.size())
            e.isr1 |= kEnd;
        e.data = static_cast<uint8_t>(bytes[i]);
        m_events.push_back(e);
    }
}

void GpibControllerSim::ControllerAsksToTalk()
{
    std::lock_guard lock(m_lock);
    m_events.push_back({kEvent | kReadyOut, 0, -1});
}

void GpibControllerSim::ControllerSendsDeviceClear()
{
    std::lock_guard lock(m_lock);
    m_events.push_back({kIsr2News, 0x08, -1});
}

void GpibControllerSim::QueueStatus(uint8_t isr1, uint8_t isr2)
{
    std::lock_guard lock(m_lock);
    m_events.push_back({isr1, isr2, -1});
}

void GpibControllerSim::SetListenerReady(bool ready)
{
    std::lock_guard lock(m_lock);
    m_listenerReady = ready;
}

void GpibControllerSim::SetPort(uint16_t port, uint8_t value)
{
    std::lock_guard lock(m_lock);
    m_ports[port] = value;
}

GpibControllerSim::Output GpibControllerSim::TalkedOutput() const
{
    std::lock_guard lock(m_lock);
    return m_output;
}

std::vector<GpibControllerSim::Write> GpibControllerSim::Writes() const
{
    std::lock_guard lock(m_lock);
    return m_writes;
}

void GpibControllerSim::ClearWrites()
{
    std::lock_guard lock(m_lock);
    m_writes.clear();
}

int GpibControllerSim::ReadsOf(uint16_t port) const
{
    std::lock_guard lock(m_lock);
    return m_reads[port];
}

bool GpibControllerSim::Initialize()
{
    return true;
}

void GpibControllerSim::Shutdown() {}

bool GpibControllerSim::SetPortVal(uint16_t port, uint32_t value, int size)
{
    if (size != 1)
        return false;
    std::lock_guard lock(m_lock);
    const uint8_t v = static_cast<uint8_t>(value);
    m_writes.push_back({port, v});
    m_ports[port] = v;
    // This command only arms the mark; the next byte written to the data port carries it and
    // disarms it.
    if (port == kAuxCommand && v == kSendEoi)
        m_eoiNext = true;
    if (port == kData)
    {
        m_output.bytes += static_cast<char>(v);
        if (m_eoiNext)
            m_output.endSeen = true;
        m_eoiNext = false;
        // While the listener is not ready, the byte is still recorded but no ready status follows.
        m_handshakeDue = m_listenerReady;
    }
    return true;
}

bool GpibControllerSim::GetPortVal(uint16_t port, uint32_t* value, int size)
{
    if (size != 1 || value == nullptr)
        return false;
    std::lock_guard lock(m_lock);
    ++m_reads[port];
    switch (port)
    {
    case kIsr1:
        // The handshake for the byte just talked goes ahead of queued events, which stay for later
        // reads.
        if (m_handshakeDue)
        {
            m_handshakeDue = false;
            *value = kReadyOut;
            return true;
        }
        if (m_events.empty())
        {
            *value = 0;
            return true;
        }
        *value = m_events.front().isr1;
        // Status 2 belongs to the event just taken: the next event overwrites an unread value,
        // even with 0.
        m_isr2Latched = m_events.front().isr2;
        // -1 means no byte, so a data byte of 0 still counts.
        if (m_events.front().data >= 0)
            m_dataIn.push_back(static_cast<uint8_t>(m_events.front().data));
        m_events.pop_front();
        return true;
    case kIsr2:
        *value = m_isr2Latched;
        // Reading clears the latch, so one device clear is reported once.
        m_isr2Latched = 0;
        return true;
    case kData:
        if (m_dataIn.empty())
        {
            *value = m_ports[port];
            return true;
        }
        *value = m_dataIn.front();
        m_dataIn.pop_front();
        return true;
    default:
        *value = m_ports[port];
        return true;
    }
}

} // namespace platform
