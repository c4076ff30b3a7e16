/*
 * Keeps the instrument's status registers and folds them into the status byte that a link reads.
 * Errors, completed operations and condition changes latch event bits; the enable masks decide
 * which of these reach the summary bits, and the events stay latched until they are read or
 * cleared. One lock guards the register fields, so each method is atomic by itself but a pair of
 * calls is not. A second lock guards the table of probes that tell whether a link holds unread
 * reply bytes.
 */
#include "remote/core/scpistatus.h"

#include <array>
#include <memory>

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpierrorqueue.h"

namespace
{
// The error classes by code range.
struct ErrorClass
{
    int lowest;
    int highest;
    std::uint8_t bit;
};

// The ranges are inclusive and do not overlap, so the order of the rows does not matter: -113
// matches the first row only.
constexpr ErrorClass kErrorClasses[] = {
    {-199, -100, kScpiEsrCommandError},
    {-299, -200, kScpiEsrExecutionError},
    {-399, -300, kScpiEsrDeviceError},
    {-499, -400, kScpiEsrQueryError},
};

std::uint8_t ToMask(int mask)
{
    // Keeps the low eight bits rather than clamping: 256 becomes 0 and -1 becomes 255.
    return static_cast<std::uint8_t>(mask & kScpiStatusMaskMax);
}

std::uint16_t ToOperationMask(int mask)
{
    return static_cast<std::uint16_t>(mask & kScpiOperationMaskMax);
}

// The operation register's mask of `which` in its table.
template <typename Masks> auto& Mask(Masks& masks, ScpiOperationMask which)
{
    // The enumerator's value is the index, so the order of ScpiOperationMask must match the
    // initialisers of m_operationMasks.
    return masks[static_cast<std::size_t>(which)];
}

// The probes of the three links, by ScpiCommandSource: GPIB, VXI-11, TCP.
std::mutex g_probeLock;
// Shared ownership lets a caller go on using a probe that another thread replaces.
std::array<std::shared_ptr<const std::function<bool()>>, kScpiLinkCount> g_probes;
} // namespace

std::uint8_t ScpiErrorEventBit(int code)
{
    if (code > 0)
        return kScpiEsrDeviceError;
    for (const ErrorClass& c : kErrorClasses)
        if (code >= c.lowest && code <= c.highest)
            return c.bit;
    // Reached by 0 and by codes such as -50 or -500; RecordError then leaves the events as they
    // are.
    return 0;
}

CScpiStatusRegisters::CScpiStatusRegisters() = default;

void CScpiStatusRegisters::PowerOn()
{
    std::lock_guard lock(m_lock);
    m_events = kScpiEsrPowerOn;
    m_eventEnable = 0;
    m_serviceEnable = 0;
    m_opcPending = false;
    m_operationEvents = 0;
    m_operationMasks = {0, kScpiOperationMaskMax, 0};
}

void CScpiStatusRegisters::RecordError(int code)
{
    const std::uint8_t bit = ScpiErrorEventBit(code);
    std::lock_guard lock(m_lock);
    m_events |= bit;
}

void CScpiStatusRegisters::OperationCompleteCommand(const std::function<bool()>& complete)
{
    std::lock_guard lock(m_lock);
    // The callback runs with m_lock held, and the mutex is not recursive, so it must not call back
    // into these registers. An empty function counts as not complete and leaves the command
    // pending.
    if (complete && complete())
    {
        m_events |= kScpiEsrOperationComplete;
        m_opcPending = false;
    }
    else
        m_opcPending = true;
}

void CScpiStatusRegisters::OperationCompleted()
{
    std::lock_guard lock(m_lock);
    // A completion that no *OPC waits for sets no event.
    if (!m_opcPending)
        return;
    m_opcPending = false;
    m_events |= kScpiEsrOperationComplete;
}

bool CScpiStatusRegisters::OperationCompletePending() const
{
    std::lock_guard lock(m_lock);
    return m_opcPending;
}

void CScpiStatusRegisters::ForgetOperationComplete()
{
    std::lock_guard lock(m_lock);
    m_opcPending = false;
}

int CScpiStatusRegisters::TakeEventRegister()
{
    std::lock_guard lock(m_lock);
    const int events = m_events;
    m_events = 0;
    return events;
}

int CScpiStatusRegisters::EventRegister() const
{
    std::lock_guard lock(m_lock);
    return m_events;
}

void CScpiStatusRegisters::ClearEvents()
{
    std::lock_guard lock(m_lock);
    m_events = 0;
    m_opcPending = false;
    m_operationEvents = 0;
}

void CScpiStatusRegisters::SetEventEnable(int mask)
{
    std::lock_guard lock(m_lock);
    m_eventEnable = ToMask(mask);
}

int CScpiStatusRegisters::EventEnable() const
{
    std::lock_guard lock(m_lock);
    return m_eventEnable;
}

void CScpiStatusRegisters::SetServiceRequestEnable(int mask)
{
    std::lock_guard lock(m_lock);
    // Bit 6 is dropped so that the master summary can never enable itself: 255 is stored as 191.
    m_serviceEnable = static_cast<std::uint8_t>(ToMask(mask) & ~kScpiStbMasterSummary);
}

int CScpiStatusRegisters::ServiceRequestEnable() const
{
    std::lock_guard lock(m_lock);
    return m_serviceEnable;
}

int CScpiStatusRegisters::StatusByte(bool errorQueueNotEmpty, bool messageAvailable) const
{
    std::lock_guard lock(m_lock);
    int stb = 0;
    if (errorQueueNotEmpty)
        stb |= kScpiStbErrorQueue;
    if (messageAvailable)
        stb |= kScpiStbMessageAvailable;
    if ((m_events & m_eventEnable) != 0)
        stb |= kScpiStbEventSummary;
    if ((m_operationEvents & Mask(m_operationMasks, ScpiOperationMask::Enable)) != 0)
        stb |= kScpiStbOperationSummary;
    // Must follow the other summaries, as it tests the bits gathered so far. Event 0x20 enabled by
    // mask 0x20 gives 0x20; a service mask of 0x20 then raises the byte to 0x60.
    if ((stb & m_serviceEnable) != 0)
        stb |= kScpiStbMasterSummary;
    return stb;
}

void CScpiStatusRegisters::SetOperationCondition(std::uint16_t bits, bool on)
{
    std::lock_guard lock(m_lock);
    const std::uint16_t before = m_operationCondition;
    const std::uint16_t after = on ? std::uint16_t(before | bits) : std::uint16_t(before & ~bits);
    // Only bits that change can latch, so switching on a bit that is already on records nothing.
    // Going from 0x0010 to 0 gives fell = 0x0010, which latches only if the negative filter holds
    // that bit.
    const std::uint16_t rose = std::uint16_t(after & ~before);
    const std::uint16_t fell = std::uint16_t(before & ~after);
    m_operationEvents |=
        std::uint16_t((rose & Mask(m_operationMasks, ScpiOperationMask::PositiveTransition)) |
                      (fell & Mask(m_operationMasks, ScpiOperationMask::NegativeTransition)));
    m_operationCondition = after;
}

int CScpiStatusRegisters::OperationCondition() const
{
    std::lock_guard lock(m_lock);
    return m_operationCondition;
}

int CScpiStatusRegisters::TakeOperationEvents()
{
    std::lock_guard lock(m_lock);
    const int events = m_operationEvents;
    m_operationEvents = 0;
    return events;
}

void CScpiStatusRegisters::SetOperationMask(ScpiOperationMask which, int mask)
{
    std::lock_guard lock(m_lock);
    Mask(m_operationMasks, which) = ToOperationMask(mask);
}

int CScpiStatusRegisters::OperationMask(ScpiOperationMask which) const
{
    std::lock_guard lock(m_lock);
    return Mask(m_operationMasks, which);
}

CScpiStatusRegisters& ScpiStatus()
{
    static CScpiStatusRegisters registers;
    return registers;
}

int ScpiStatusByte(bool messageAvailable)
{
    // The queue's lock is taken and let go before the registers' lock: the
    // queue records its errors here, and the two are never held together.
    const bool errors = g_ScpiErrorQueue.Count() > 0;
    return ScpiStatus().StatusByte(errors, messageAvailable);
}

void ScpiSetMessageAvailableProbe(int source, std::function<bool()> probe)
{
    const int link = ScpiLinkIndex(source);
    if (link < 0)
        return;
    std::lock_guard lock(g_probeLock);
    // An empty function removes the link's probe.
    g_probes[std::size_t(link)] =
        probe ? std::make_shared<const std::function<bool()>>(std::move(probe)) : nullptr;
}

bool ScpiMessageAvailable(int source)
{
    const int link = ScpiLinkIndex(source);
    if (link < 0)
        return false;
    std::shared_ptr<const std::function<bool()>> probe;
    {
        std::lock_guard lock(g_probeLock);
        probe = g_probes[std::size_t(link)];
    }
    // Runs after g_probeLock is released, so the probe may take locks of its own; the local
    // pointer keeps it alive meanwhile.
    return probe && (*probe)();
}
