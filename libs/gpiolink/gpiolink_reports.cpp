/*
 * Turns the register, port, pin and SPI calls of the C interface into 8-byte reports with the
 * command in byte 1. Writes go out through SetReport and give 0 or -1; reads go through
 * ExchangeReport, which overwrites the request with the reply, and pick their answer from it. Port
 * writes and mode settings find their register by port number in the tables, while pin calls first
 * split the pin into port and bit.
 */
#include "gpiolink_device.h"

namespace gpiolink
{
namespace
{

constexpr uint8_t kCmdRegisterRead = 1;
constexpr uint8_t kCmdRegisterWrite = 2;
constexpr uint8_t kCmdPin = 6;
constexpr uint8_t kCmdSpiChunk = 12;
constexpr uint8_t kCmdReadPorts = 13;

constexpr uint8_t kBankFpr = 0x10;
constexpr uint8_t kBankRpr = 0x20;

constexpr int kPortCount = 3;
constexpr uint8_t kOutputRegister[kPortCount] = {6, 7, 10};
constexpr uint8_t kPushPullRegister[kPortCount] = {32, 33, 36};
constexpr uint8_t kPullUpRegister[kPortCount] = {37, 38, 39};

// Bits 2 and 3 of port B are wired inside the adapter: outputs high,
// pulled up, never push-pull.
constexpr int kPortB = 1;
constexpr uint8_t kPortBFixedBits = 0x0C;

// Data starts at byte 3 of the 8-byte report, so 5 is the most that fits; a larger chunk would run
// past its end.
constexpr int kSpiChunk = 5;

bool ValidPort(int port)
{
    return port >= 0 && port < kPortCount;
}

int WriteRegister(int index, uint8_t bank, int reg, int value)
{
    // Register and value keep only their low 8 bits, so a value of 0x1FF is written as 0xFF.
    const Report r = {0, kCmdRegisterWrite,           bank, static_cast<uint8_t>(reg), 0,
                      0, static_cast<uint8_t>(value), 0};
    return SetReport(index, r) ? 0 : -1;
}

int ReadRegister(int index, uint8_t bank, int reg)
{
    Report r = {0, kCmdRegisterRead, bank, static_cast<uint8_t>(reg), 0, 0, 0, 0};
    // The register's byte comes back where a write carries its value; as it is 0 to 255, -1 stays
    // free for failure.
    return ExchangeReport(index, r) ? r[6] : -1;
}

// The three port bytes (A, B, C) in reply bytes 2 to 4.
bool ReadPorts(int index, Report& reply)
{
    reply = {0, kCmdReadPorts, 0, 0, 0, 0, 0, 0};
    return ExchangeReport(index, reply);
}

// The pin's port and bit, or false for a pin the adapter does not have.
bool SplitPin(int pin, int& port, int& bit)
{
    port = (pin >> 4) & 0x0F;
    bit = pin & 0x0F;
    // 0x13 gives port 1, bit 3; 0x30 fails on port 3 and 0x08 on bit 8. The range test is needed
    // because the masks drop higher bits: 0x113 would otherwise pass as 0x13.
    return pin >= 0 && pin <= 0xFF && ValidPort(port) && bit < 8;
}

int WritePin(int index, int pin, uint8_t level)
{
    int port = 0, bit = 0;
    if (!SplitPin(pin, port, bit))
        return -1;
    const Report r = {0, kCmdPin, kOutputRegister[port], static_cast<uint8_t>(bit), 0, 0, level, 0};
    return SetReport(index, r) ? 0 : -1;
}

int Spi(int index, uint8_t* data, int length, bool readBack)
{
    // Comes before the null test, so an empty transfer succeeds even with no buffer and sends
    // nothing.
    if (length <= 0)
        return 0;
    if (data == nullptr)
        return -1;
    int done = 0;
    while (done < length)
    {
        const int remaining = length - done;
        const int chunk = remaining < kSpiChunk ? remaining : kSpiChunk;
        // Byte 2 counts the bytes still to go, this chunk included: a length of 12 goes out as
        // chunks of 5, 5 and 2 with 12, 7 and 2 here.
        Report r = {0, kCmdSpiChunk, static_cast<uint8_t>(remaining), 0, 0, 0, 0, 0};
        for (int i = 0; i < chunk; ++i)
            r[3 + i] = data[done + i];
        const bool ok = readBack ? ExchangeReport(index, r) : SetReport(index, r);
        if (!ok)
            return -1;
        if (readBack)
            for (int i = 0; i < chunk; ++i)
                data[done + i] = r[3 + i];
        done += chunk;
    }
    return 0;
}

} // namespace
} // namespace gpiolink

using namespace gpiolink;

extern "C"
{

    int gpiolink_write_fpr(int index, int reg, int value)
    {
        return WriteRegister(index, kBankFpr, reg, value);
    }

    int gpiolink_read_fpr(int index, int reg)
    {
        return ReadRegister(index, kBankFpr, reg);
    }

    int gpiolink_write_rpr(int index, int reg, int value)
    {
        return WriteRegister(index, kBankRpr, reg, value);
    }

    int gpiolink_read_rpr(int index, int reg)
    {
        return ReadRegister(index, kBankRpr, reg);
    }

    int gpiolink_write_port(int index, int port, int value)
    {
        if (!ValidPort(port))
            return -1;
        if (port == kPortB)
            value |= kPortBFixedBits;
        return WriteRegister(index, kBankFpr, kOutputRegister[port], value);
    }

    int gpiolink_set_push_pull(int index, int port, int mask)
    {
        if (!ValidPort(port))
            return -1;
        // Clears the two fixed bits and everything above bit 7: 0xFF becomes 0xF3.
        if (port == kPortB)
            mask &= ~kPortBFixedBits & 0xFF;
        return WriteRegister(index, kBankRpr, kPushPullRegister[port], mask);
    }

    int gpiolink_set_pull_up(int index, int port, int mask)
    {
        if (!ValidPort(port))
            return -1;
        if (port == kPortB)
            mask |= kPortBFixedBits;
        return WriteRegister(index, kBankRpr, kPullUpRegister[port], mask);
    }

    int gpiolink_read_port(int index, int port)
    {
        Report reply;
        if (!ValidPort(port) || !ReadPorts(index, reply))
            return -1;
        return reply[2 + port];
    }

    int gpiolink_set_pin(int index, int pin)
    {
        return WritePin(index, pin, 1);
    }

    int gpiolink_clear_pin(int index, int pin)
    {
        return WritePin(index, pin, 0);
    }

    int gpiolink_check_pin(int index, int pin)
    {
        int port = 0, bit = 0;
        Report reply;
        if (!SplitPin(pin, port, bit) || !ReadPorts(index, reply))
            return -1;
        // For pin 0x21 this takes reply byte 4 and moves its bit 1 down to bit 0.
        return (reply[2 + port] >> bit) & 1;
    }

    int gpiolink_spi_send(int index, uint8_t* data, int length)
    {
        return Spi(index, data, length, false);
    }

    int gpiolink_spi_transmit(int index, uint8_t* data, int length)
    {
        return Spi(index, data, length, true);
    }

} // extern "C"
