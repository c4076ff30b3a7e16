/*
 * Turns the status bits of a GPIB chip into input lines, talked replies and a serial-poll status
 * byte, through byte-wide port access. One Poll makes a single pass over the pending bits: it
 * stores a received byte, closes the line on END, talks the queued reply, then handles the clears.
 * Replies come in through SetOutput and finished lines leave through TakeInputLine, under the same
 * lock that Poll holds. The lock is recursive because Poll and TakeInputLine both reach methods
 * that take it again.
 */
#include "device/gpibdriver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/portio_linux.h"

namespace
{
constexpr uint16_t kBoardReset = 0x306;
constexpr uint16_t kIsr1 = 0x308;
constexpr uint16_t kIsr2 = 0x309;
constexpr uint16_t kAddressMode = 0x30A;
constexpr uint16_t kAuxCommand = 0x30B;
constexpr uint16_t kAddress = 0x30C;
constexpr uint16_t kSerialPoll = 0x30D;
constexpr uint16_t kData = 0x30F;
constexpr uint8_t kRequestService = 0x40;
} // namespace

CGpibDriver::CGpibDriver(platform::PortAccess* ports)
    : m_ports(ports), m_sleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); })
{
}

CGpibDriver::~CGpibDriver() = default;

// Takes no lock, so call it before another thread can be in Init. The function must not be empty,
// since Init calls it unchecked.
void CGpibDriver::SetSleep(std::function<void(int ms)> sleep)
{
    m_sleep = std::move(sleep);
}

void CGpibDriver::WritePort(uint16_t port, uint8_t value)
{
    platform::PortAccess& ports = m_ports ? *m_ports : platform::ProcessPortAccess();
    ports.SetPortVal(port, value, 1);
}

uint8_t CGpibDriver::ReadPort(uint16_t port)
{
    platform::PortAccess& ports = m_ports ? *m_ports : platform::ProcessPortAccess();
    uint32_t value = 0;
    if (!ports.GetPortVal(port, &value, 1))
        return 0xFF;
    return static_cast<uint8_t>(value & 0xFF);
}

void CGpibDriver::Init(int argument)
{
    // Held through all fifteen writes and their 10 ms pauses, about 150 ms, so that Poll never
    // meets a half-programmed chip.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const std::pair<uint16_t, uint8_t> sequence[] = {
        {kBoardReset, 0xFF}, {kBoardReset, 0x00}, {kBoardReset, 0xFF},
        {kAuxCommand, 0x80}, {kAuxCommand, 0x9F}, {kAddressMode, 0x28},
        {kAuxCommand, 0x9C}, {kAuxCommand, 0x95}, {kAddress, static_cast<uint8_t>(m_address)},
        {kSerialPoll, 0x00}, {kIsr1, m_mask1},    {kIsr2, m_mask2},
        {kAuxCommand, 0x13}, {kAuxCommand, 0x97}, {kAuxCommand, 0x00},
    };
    for (const auto& [port, value] : sequence)
    {
        WritePort(port, value);
        m_sleep(10);
    }
    m_initArgument = argument;
    ResetStatus();
}

void CGpibDriver::ResetStatus()
{
    // Changes the members only; nothing is written to the chip here. Callers hold the lock.
    m_statusByte = 0;
    m_serviceEnable = 0xB0;
    m_spareStatus = 0;
    m_spareMask = 0x3C;
}

void CGpibDriver::ClearBuffers()
{
    std::memset(m_input, 0, sizeof(m_input));
    std::memset(m_output, 0, sizeof(m_output));
    // The kept rest goes too, otherwise the tail of a dropped reply would be talked later.
    m_outputRest.clear();
    m_inputLength = 0;
    m_outputLength = 0;
    m_lineReady = false;
}

int CGpibDriver::Poll()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const uint8_t s1 = ReadPort(kIsr1);
    if ((s1 & 0xC0) == 0)
        return 0;
    // The byte is stored before END is looked at, so a byte that arrives together with END still
    // belongs to its line. Stopping at 1023 bytes leaves room for an added line feed at index 1023
    // and the zero at index 1024.
    if ((s1 & 0x20) != 0 && m_inputLength < kInputCapacity - 1)
        m_input[m_inputLength++] = ReadPort(kData);
    if ((s1 & 0x08) != 0)
    {
        if (m_inputLength > 0 && m_input[m_inputLength - 1] != '\n')
            m_input[m_inputLength++] = '\n';
        m_input[m_inputLength] = 0;
        m_lineReady = m_inputLength > 0;
        // The text stays in the buffer for GetInputLine; only the count restarts, so the next line
        // is written from index 0.
        m_inputLength = 0;
    }
    if ((s1 & 0x10) != 0)
        SendOutput();
    if ((s1 & 0x02) != 0 && (ReadPort(kAddressMode) & 0x80) == 0)
        WritePort(kAuxCommand, 0x0E);
    if ((s1 & 0x40) == 0)
        return 1;
    const uint8_t s2 = ReadPort(kIsr2);
    if ((s2 & 0x80) != 0)
        WritePort(kAuxCommand, 0x01);
    if ((s2 & 0x08) != 0)
        DeviceClear();
    if ((s2 & 0x01) != 0)
        ClearBuffers();
    if ((s2 & 0x40) != 0)
        WritePort(kAuxCommand, 0x05);
    return 1;
}

void CGpibDriver::SendOutput()
{
    // One budget serves the whole message, refills included, so a listener that stops taking bytes
    // costs at most 12289 status reads.
    int budget = kOutputWaitBudget;
    for (int i = 0; i < m_outputLength; ++i)
    {
        // The buffer's last byte ends the message only when no rest follows.
        if (i == m_outputLength - 1 && m_outputRest.empty())
        {
            WritePort(kAuxCommand, 0x08); // the last byte goes with EOI
            WritePort(kData, m_output[i]);
            std::memset(m_output, 0, sizeof(m_output));
            m_outputLength = 0;
            return;
        }
        WritePort(kData, m_output[i]);
        while (budget > 0)
        {
            --budget;
            if ((ReadPort(kIsr1) & 0x10) != 0)
                break;
        }
        // A reply of 70000 bytes starts with 65535 in the buffer and 4465 in the rest. The byte at
        // index 65534 goes out without EOI, the refill brings in the rest, and index 4464 then
        // ends the message. Setting i to -1 lets the loop's increment restart at 0.
        if (i == m_outputLength - 1)
        {
            RefillOutput();
            i = -1;
        }
    }
}

void CGpibDriver::RefillOutput()
{
    const size_t n = std::min(m_outputRest.size(), size_t(kOutputCapacity));
    std::memcpy(m_output, m_outputRest.data(), n);
    m_outputRest.erase(0, n);
    m_outputLength = static_cast<int32_t>(n);
}

void CGpibDriver::DeviceClear()
{
    WritePort(kAuxCommand, 0x05);
    WritePort(kAuxCommand, 0x02);
    ResetStatus();
    SetStatusBits(0, 0x10);
    SetStatusBits(0, 0x20);
    WritePort(kAuxCommand, 0x01);
    ClearBuffers();
}

void CGpibDriver::SetStatusBits(uint8_t value, uint8_t mask)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    const uint8_t before = m_statusByte & kRequestService;
    m_statusByte = static_cast<uint8_t>((m_statusByte & ~mask) | (value & mask));
    // Bit 6 is always derived from the enabled bits, whatever the caller passed for it. With the
    // enable mask 0xB0, setting 0x10 on a zero status gives 0x50, and the change of bit 6 sends
    // that byte to the chip.
    m_statusByte &= static_cast<uint8_t>(~kRequestService);
    if ((m_statusByte & m_serviceEnable) != 0)
        m_statusByte |= kRequestService;
    const uint8_t after = m_statusByte & kRequestService;
    if (before == after)
        return;
    if (after != 0)
    {
        WritePort(kAuxCommand, 0x9A);
        WritePort(kSerialPoll, m_statusByte);
    }
    else
    {
        WritePort(kAuxCommand, 0x1A);
        WritePort(kSerialPoll, 0);
    }
}

std::string CGpibDriver::GetInputLine() const
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // The length comes from the terminating zero, because m_inputLength is already 0 once a line
    // is complete.
    return std::string(reinterpret_cast<const char*>(m_input),
                       strnlen(reinterpret_cast<const char*>(m_input), kInputCapacity));
}

void CGpibDriver::SetOutput(const std::string& bytes)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // Replaces whatever was still waiting to be talked; the first 65535 bytes move into the buffer
    // at once.
    m_outputRest = bytes;
    RefillOutput();
}

bool CGpibDriver::TakeInputLine(std::string& line)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_lineReady)
        return false;
    m_lineReady = false;
    line = GetInputLine();
    return true;
}
