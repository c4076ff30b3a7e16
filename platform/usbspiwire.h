#pragma once

// The frames between the simulated USB-SPI bridge and the module simulator
// on a Unix stream socket, little-endian. A request is a 24-byte head
// (operation u8, three pad bytes, handle u32, arguments a, b, c u32,
// payload length u32) and the payload; the answer is a 12-byte head
// (status i32, count u32, payload length u32) and the payload.

#include <cstdint>

namespace usbspiwire
{

enum Op : uint8_t
{
    kList = 1,         // answer: count = interfaces; payload per interface: 16 serial + 64 description bytes
    kOpen = 2,         // payload: the description; answer: count = handle
    kClose = 3,        //
    kSpiInit = 4,      // a = I/O lines, b = clock divider | polarity << 8 | phase << 16, c = chip-select map
    kSpiDriving = 5,   // a, b, c = clock, I/O, chip-select strength
    kSpiLines = 6,     // a = I/O lines
    kSpiWrite = 7,     // a = end transaction; payload the bytes; count = transferred
    kSpiRead = 8,      // a = end transaction, b = bytes wanted; answer payload
    kSpiReadWrite = 9, // a = end transaction; payload out, answer payload in
    kSpiMulti = 10,    // a = single-line write, b = multi-line write, c = multi-line read
    kGpioInit = 11,    // a = the four directions, one per byte
    kSuspendOut = 12,  // a = on
    kWakeUp = 13,      // a = on
    kGpioWrite = 14,   // a = line, b = level
};

constexpr uint32_t kRequestHead = 24;
constexpr uint32_t kAnswerHead = 12;
constexpr uint32_t kMaxPayload = 70000; // one multi read of 65535 bytes and its head
constexpr uint32_t kSerialBytes = 16;
constexpr uint32_t kDescriptionBytes = 64;

} // namespace usbspiwire
