/*
 * Gives the process one port access object, either real x86 ports or an in-memory copy of the port
 * space, with a scripted variant layered on the latter. The object is created on first use and
 * kept in a mutex-guarded slot. Creating it does not initialize it: callers must call Initialize
 * before the real or simulated ports accept a read or write.
 */
#include "platform/portio_linux.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define ORVIX_HAVE_PORT_IO 1
#endif

namespace platform
{
namespace
{

constexpr size_t kPortSpace = 0x10000;

bool ValidSize(int size)
{
    return size == 1 || size == 2 || size == 4;
}

#if defined(ORVIX_HAVE_PORT_IO)

// The front panel at 0x300-0x305 and the GPIB device port at 0x306-0x30F.
constexpr uint16_t kInstrumentPortBase = 0x300;
constexpr uint16_t kInstrumentPortCount = 0x10;

class HardwarePortAccess : public PortAccess
{
  public:
    bool Initialize() override
    {
        // ioperm grants access to the calling thread, so port calls belong on this thread or on
        // ones it creates later. If it is refused, m_initialized stays false and later accesses
        // return false instead of faulting.
        m_initialized = ::ioperm(kInstrumentPortBase, kInstrumentPortCount, 1) == 0;
        return m_initialized;
    }

    void Shutdown() override
    {
        if (m_initialized)
            ::ioperm(kInstrumentPortBase, kInstrumentPortCount, 0);
        m_initialized = false;
    }

    bool SetPortVal(uint16_t port, uint32_t value, int size) override
    {
        if (!Permitted(port, size))
            return false;
        if (size == 1)
            ::outb(static_cast<uint8_t>(value), port);
        else if (size == 2)
            ::outw(static_cast<uint16_t>(value), port);
        else
            ::outl(value, port);
        return true;
    }

    bool GetPortVal(uint16_t port, uint32_t* value, int size) override
    {
        if (value == nullptr || !Permitted(port, size))
            return false;
        if (size == 1)
            *value = ::inb(port);
        else if (size == 2)
            *value = ::inw(port);
        else
            *value = ::inl(port);
        return true;
    }

  private:
    bool Permitted(uint16_t port, int size) const
    {
        // The whole access must fit in the block, not just its first port. The sum is computed as
        // int and cannot wrap: 4 bytes at 0x30C end at 0x310 and pass, while 4 bytes at 0x30D are
        // refused.
        return m_initialized && ValidSize(size) && port >= kInstrumentPortBase &&
               port + size <= kInstrumentPortBase + kInstrumentPortCount;
    }

    bool m_initialized = false;
};

#endif

bool HardwareRequested()
{
    const char* mode = std::getenv("ORVIX_PORTIO");
    return mode != nullptr && std::strcmp(mode, "hardware") == 0;
}

std::mutex& AccessMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<PortAccess>& AccessSlot()
{
    static std::unique_ptr<PortAccess> access;
    return access;
}

} // namespace

// The trailing parentheses zero the array, so a port never written reads as 0.
SimulatedPortAccess::SimulatedPortAccess() : m_ports(new uint8_t[kPortSpace]()) {}

bool SimulatedPortAccess::Initialize()
{
    m_initialized = true;
    return true;
}

void SimulatedPortAccess::Shutdown()
{
    // Port contents are kept, so values written earlier are readable after another Initialize.
    m_initialized = false;
}

bool SimulatedPortAccess::SetPortVal(uint16_t port, uint32_t value, int size)
{
    // The sum is widened to size_t so that it cannot wrap: 2 bytes at 0xFFFF give 0x10001 and are
    // refused.
    if (!m_initialized || !ValidSize(size) || port + static_cast<size_t>(size) > kPortSpace)
        return false;
    // Stored low byte first, as x86 ports do: writing 0x1234 with size 2 at 0x300 puts 0x34 there
    // and 0x12 at 0x301.
    for (int i = 0; i < size; ++i)
        m_ports[port + i] = static_cast<uint8_t>(value >> (8 * i));
    return true;
}

bool SimulatedPortAccess::GetPortVal(uint16_t port, uint32_t* value, int size)
{
    if (!m_initialized || value == nullptr || !ValidSize(size) ||
        port + static_cast<size_t>(size) > kPortSpace)
        return false;
    uint32_t v = 0;
    for (int i = 0; i < size; ++i)
        v |= static_cast<uint32_t>(m_ports[port + i]) << (8 * i);
    *value = v;
    return true;
}

void ScriptedPortAccess::Script(uint16_t port, std::vector<int> bytes)
{
    std::lock_guard lock(m_lock);
    std::deque<int>& script = m_scripts[port];
    // Appends, so repeated calls for a port extend its script.
    script.insert(script.end(), bytes.begin(), bytes.end());
}

bool ScriptedPortAccess::GetPortVal(uint16_t port, uint32_t* value, int size)
{
    {
        std::lock_guard lock(m_lock);
        auto it = m_scripts.find(port);
        // One-byte reads with a valid pointer consume the script; other reads fall through to the
        // simulated ports and leave it untouched.
        if (it != m_scripts.end() && !it->second.empty() && value && size == 1)
        {
            const int next = it->second.front();
            // Removed before the failure test, so a negative entry fails one read and the next
            // read gets the following entry.
            it->second.pop_front();
            if (next < 0)
                return false;
            *value = static_cast<uint32_t>(next & 0xFF);
            return true;
        }
    }
    return SimulatedPortAccess::GetPortVal(port, value, size);
}

bool ScriptedPortAccess::SetPortVal(uint16_t port, uint32_t value, int size)
{
    const bool ok = SimulatedPortAccess::SetPortVal(port, value, size);
    if (ok)
    {
        std::lock_guard lock(m_lock);
        // Logs accepted writes in call order, one entry each, holding the low byte of the value.
        m_writes.emplace_back(port, static_cast<uint8_t>(value));
    }
    return ok;
}

std::vector<std::pair<uint16_t, uint8_t>> ScriptedPortAccess::Writes() const
{
    std::lock_guard lock(m_lock);
    return m_writes;
}

size_t ScriptedPortAccess::ReadsLeft(uint16_t port) const
{
    std::lock_guard lock(m_lock);
    auto it = m_scripts.find(port);
    return it == m_scripts.end() ? 0 : it->second.size();
}

std::unique_ptr<PortAccess> MakeHardwarePortAccess()
{
#if defined(ORVIX_HAVE_PORT_IO)
    return std::make_unique<HardwarePortAccess>();
#else
    return nullptr;
#endif
}

PortAccess& ProcessPortAccess()
{
    std::lock_guard lock(AccessMutex());
    std::unique_ptr<PortAccess>& slot = AccessSlot();
    // The environment is consulted while the slot is empty. A null result from the maker, as on
    // non-x86 builds, falls through to the simulated ports.
    if (!slot && HardwareRequested())
        slot = MakeHardwarePortAccess();
    if (!slot)
        slot = std::make_unique<SimulatedPortAccess>();
    return *slot;
}

void SetProcessPortAccess(std::unique_ptr<PortAccess> access)
{
    std::lock_guard lock(AccessMutex());
    // Destroys the previous object, so references obtained from ProcessPortAccess must no longer
    // be in use. Passing null makes the next call choose again.
    AccessSlot() = std::move(access);
}

} // namespace platform
