#pragma once

// How the instrument links reach the instrument: real USB through libusb, or
// a stream socket to the instrument simulator. The links see only this
// interface, so their transfer rules are the same on both.

#include <cstdint>
#include <memory>
#include <string>

namespace usbtransport
{

// What one transfer did. completed is false on a time-out or an error; a
// transfer that timed out may still have moved some bytes.
struct TransferResult
{
    bool completed = false;
    uint32_t transferred = 0;
};

// The pipes of one opened device (endpoint addresses as USB gives them).
struct EndpointLayout
{
    uint8_t speed = 0;
    uint8_t bulkIn = 0;
    uint8_t bulkOut = 0;
    uint16_t interrupt = 0;
};

class Device
{
  public:
    virtual ~Device() = default;

    virtual const EndpointLayout& Layout() const = 0;

    // One bulk-out transfer of length bytes, waiting at most timeoutMs.
    virtual TransferResult Write(const uint8_t* data, uint32_t length, int timeoutMs) = 0;

    // One bulk-in transfer of at most length bytes, waiting at most timeoutMs.
    // Never stores more than length bytes.
    virtual TransferResult Read(uint8_t* data, uint32_t length, int timeoutMs) = 0;

    // A bulk-out transfer of outLength bytes, then (once it has moved them
    // all, and only for an inLength above 0) a bulk-in transfer of at most
    // inLength bytes, as Write and Read make them. A link that can ask for
    // both at once does so.
    struct Exchange
    {
        TransferResult written;
        TransferResult read;
    };
    virtual Exchange WriteThenRead(const uint8_t* out, uint32_t outLength, uint8_t* in, uint32_t inLength,
                                   int timeoutMs)
    {
        Exchange r;
        r.written = Write(out, outLength, timeoutMs);
        if (r.written.completed && r.written.transferred == outLength && inLength > 0)
            r.read = Read(in, inLength, timeoutMs);
        return r;
    }

    // WriteThenRead in two halves, for a caller that works on while the
    // device answers: the bulk-out transfer now (and, where the link can,
    // the bulk-in transfer asked for with it); the bulk-in transfer of at
    // most inLength bytes later. Nothing else may use the device between
    // the two. A link that cannot ask ahead makes the bulk-in transfer in
    // the second half, as Read.
    virtual TransferResult WriteAskingRead(const uint8_t* out, uint32_t outLength, uint32_t /*inLength*/,
                                           int timeoutMs)
    {
        return Write(out, outLength, timeoutMs);
    }
    virtual TransferResult ReadAsked(uint8_t* in, uint32_t inLength, int timeoutMs)
    {
        return Read(in, inLength, timeoutMs);
    }

    // Drops the connection to the device; later transfers fail.
    virtual void Disconnect() = 0;
};

class Transport
{
  public:
    virtual ~Transport() = default;

    // Number of present instrument devices, -1 when they cannot be listed.
    virtual int Enumerate() = 0;

    // Opens device index (0-based, in listing order); null on failure.
    virtual std::unique_ptr<Device> Open(int index) = 0;

    // Makes the devices enumerate afresh: waits waitMs in between and
    // reports whether the devices could be reached again.
    virtual bool Reset(int waitMs) = 0;
};

// What the environment chooses for the links.
struct Settings
{
    std::string simSocket;         // ORVIX_USB_SIM: the simulator's socket, empty for USB
    uint16_t vendorId = 0x04b4;    // ORVIX_USB_VID, hex
    uint16_t productId = 0x1004;   // ORVIX_USB_PID, hex
    int transferTimeoutMs = 10000; // ORVIX_USB_TIMEOUT_MS
    int resetWaitMs = 5000;        // ORVIX_USB_RESET_MS
};

Settings ReadSettings();

std::unique_ptr<Transport> MakeTransport(const Settings& settings);

} // namespace usbtransport
