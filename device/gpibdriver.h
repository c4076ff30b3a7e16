#pragma once

// The analyzer as a GPIB device: a controller chip on the I/O bus reached by
// byte-wide port I/O. Init programs the chip with the device address; Poll,
// called over and over by the GPIB poll thread, collects what a bus
// controller sends into the input line, talks the output buffer when asked,
// and handles device clear. SetStatusBits keeps the serial-poll status byte
// and its request-service bit.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace platform
{
class PortAccess;
}

class CGpibDriver
{
  public:
    static constexpr int kInputCapacity = 1024;
    static constexpr int kOutputCapacity = 65535;
    static constexpr int kOutputWaitBudget = 12289;

    // ports: the port access to use (null: the process's).
    explicit CGpibDriver(platform::PortAccess* ports = nullptr);
    virtual ~CGpibDriver();

    void Init(int argument);
    // 0 when no event was pending, 1 when one was handled.
    int Poll();
    void WritePort(uint16_t port, uint8_t value);
    uint8_t ReadPort(uint16_t port);
    void SetStatusBits(uint8_t value, uint8_t mask);

    // The last complete input line (with its line feed), and the bytes of
    // the line being received.
    std::string GetInputLine() const;
    int GetInputLength() const
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        return m_inputLength;
    }
    // The line END completed since the last call, once.
    bool TakeInputLine(std::string& line);
    // Fills the output buffer; it is talked when the bus asks for data. A
    // reply longer than the buffer is kept beyond it and fills the buffer
    // again as it is talked, so that it goes out whole, as one message.
    void SetOutput(const std::string& bytes);
    // Read under the lock the poll thread fills them under.
    int GetOutputLength() const
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        return m_outputLength;
    }
    uint8_t GetStatusByte() const
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        return m_statusByte;
    }

    // Pauses go through this (tests count them instead of waiting).
    void SetSleep(std::function<void(int ms)> sleep);

  private:
    void SendOutput();
    // Refills the output buffer from the bytes kept beyond it.
    void RefillOutput();
    void DeviceClear();
    void ResetStatus();
    void ClearBuffers();

    platform::PortAccess* m_ports;
    std::function<void(int)> m_sleep;

    uint8_t m_mask1 = 0x3A;
    uint8_t m_mask2 = 0xC8;
    // Held by every call that touches the chip, the buffers or the status:
    // the poll thread polls while the command and interface threads set the
    // output and the status byte and read the input.
    mutable std::recursive_mutex m_lock;
    int32_t m_initArgument = 0;
    uint8_t m_statusByte = 0; // bit 6: request service
    uint8_t m_serviceEnable = 0xB0;
    uint8_t m_spareStatus = 0;
    uint8_t m_spareMask = 0x3C;
    int32_t m_address = 14;
    int32_t m_inputLength = 0;
    int32_t m_outputLength = 0;
    bool m_lineReady = false;
    // One byte beyond the line's capacity keeps room for the terminating zero.
    uint8_t m_input[kInputCapacity + 1] = {};
    uint8_t m_output[kOutputCapacity] = {};
    // The rest of a reply longer than the output buffer.
    std::string m_outputRest;
};
