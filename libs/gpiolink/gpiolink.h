#pragma once

// gpiolink: the USB HID adapter with three 8-bit GPIO ports (A, B, C) and an
// SPI master. Every operation is an 8-byte feature report to the adapter,
// followed for reads by a feature report fetched back.
//
// The adapter is listed and opened through the system's HID library, whose
// listing and opening are not safe from two threads at once: a program that
// uses that library elsewhere too makes these calls under the lock it holds
// for its own uses.

#include <cstdint>

#if defined(GPIOLINK_BUILDING)
#define GPIOLINK_API __attribute__((visibility("default")))
#else
#define GPIOLINK_API
#endif

// One opened adapter. The two time-outs serve report transfers that no
// operation makes; they are kept as the adapter's settings.
struct GpioDeviceContext
{
    void* deviceHandle;          // null when not open
    int32_t matchCounter;        // matching interfaces seen by the last search
    int32_t readTimeoutMs;       // 500
    int32_t writeTimeoutMs;      // 200
    int32_t featureReportLength; // from the adapter
    int32_t inputReportLength;
    int32_t outputReportLength;
};

// Entries of gpiolink_device; indexes outside it fail every operation.
inline constexpr int kGpioMaxDevices = 16;

extern "C"
{

    GPIOLINK_API extern GpioDeviceContext* gpiolink_device[kGpioMaxDevices];

    // Number of matching adapters.
    GPIOLINK_API int gpiolink_scan_device();

    // 0 opened; -1 there is no index-th adapter or it cannot be opened.
    GPIOLINK_API int gpiolink_open(int index);
    // 0 closed; -1 it was not open.
    GPIOLINK_API int gpiolink_close(int index);

    // pin: port in the high nibble (0x00 A, 0x10 B, 0x20 C), bit in the low one.
    GPIOLINK_API int gpiolink_set_pin(int index, int pin);
    GPIOLINK_API int gpiolink_clear_pin(int index, int pin);
    // The pin's level, 1 or 0; -1 failure.
    GPIOLINK_API int gpiolink_check_pin(int index, int pin);

    // port: 0 A, 1 B, 2 C. Bits 2 and 3 of port B belong to the adapter and
    // keep their fixed setting whatever the caller writes.
    GPIOLINK_API int gpiolink_read_port(int index, int port);
    GPIOLINK_API int gpiolink_write_port(int index, int port, int value);
    GPIOLINK_API int gpiolink_set_push_pull(int index, int port, int mask);
    GPIOLINK_API int gpiolink_set_pull_up(int index, int port, int mask);

    // Registers of bank 0x10 (fpr) and bank 0x20 (rpr); reads give the byte or -1.
    GPIOLINK_API int gpiolink_write_fpr(int index, int reg, int value);
    GPIOLINK_API int gpiolink_read_fpr(int index, int reg);
    GPIOLINK_API int gpiolink_write_rpr(int index, int reg, int value);
    GPIOLINK_API int gpiolink_read_rpr(int index, int reg);

    // SPI in chunks of up to 5 bytes; transmit replaces each byte sent by the
    // byte clocked in. 0 success, -1 failure (chunks before it already went).
    GPIOLINK_API int gpiolink_spi_send(int index, uint8_t* data, int length);
    GPIOLINK_API int gpiolink_spi_transmit(int index, uint8_t* data, int length);

} // extern "C"
