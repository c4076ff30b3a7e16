#pragma once

// The HID operations gpiolink needs, as a table so that tests can put a fake
// adapter in place of the system's HID layer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gpiolink
{

struct HidInterface
{
    std::string path;     // what open takes
    std::string identity; // what the adapter is matched on: "...vid_xxxx&pid_xxxx..."
};

struct HidOps
{
    // Present HID interfaces in the system's order.
    std::vector<HidInterface> (*list)();
    // null when the interface cannot be opened.
    void* (*open)(const std::string& path);
    void (*close)(void* device);
    // Whether the device's attributes can still be read (not unplugged).
    bool (*alive)(void* device);
    // Feature, input and output report lengths; 0 when unknown.
    void (*reportLengths)(void* device, int32_t& feature, int32_t& input, int32_t& output);
    // A feature report, byte 0 its id; false when refused.
    bool (*setFeature)(void* device, const uint8_t* report, size_t length);
    // Fetches a feature report into `report` (byte 0 its id): the bytes
    // fetched, the id counted, or -1 when refused.
    int (*getFeature)(void* device, uint8_t* report, size_t length);
};

// The operations in use; the system's HID layer unless replaced.
HidOps& Hid();

// The system's HID layer.
HidOps SystemHidOps();

} // namespace gpiolink
