#pragma once

// Input and output reports of HID devices (the trigger box) behind one
// interface, so that tests and the simulator can put a device of their own
// in place of the system's HID layer (hidapi on hidraw).
//
// Reports are framed as the program expects them: byte 0 is the report id,
// 0 for a device without numbered reports, then the report's data.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform
{

struct HidDeviceInfo
{
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t release = 0; // the device's version number (bcdDevice)
};

class HidReportLayer
{
  public:
    virtual ~HidReportLayer() = default;

    // Present HID devices in the system's order.
    virtual std::vector<HidDeviceInfo> List() = 0;
    // null when the device cannot be opened.
    virtual void* Open(const std::string& path) = 0;
    virtual void Close(void* device) = 0;
    // Writes one output report; the bytes written, or -1.
    virtual int Write(void* device, const uint8_t* report, size_t length) = 0;
    // Reads one input report into `report`; its length, 0 when none came
    // within timeoutMs, -1 when the device failed or is gone.
    virtual int Read(void* device, uint8_t* report, size_t capacity, int timeoutMs) = 0;
};

// The system's HID library keeps process-wide state (its last error text,
// freed and replaced without a lock) that listing and opening devices
// change: two threads that list or open devices at once free it twice.
// Every such call, here and in the libraries built on the same library (the
// GPIO adapter's), is made under this lock. An open device's own reads and
// writes need it not.
std::mutex& HidLibraryLock();

// The layer in use: the system's unless replaced.
HidReportLayer& HidReports();
// Replaces the layer in use (null: back to the system's). Devices opened
// through the old layer must be closed first.
void SetHidReportLayer(std::shared_ptr<HidReportLayer> layer);

} // namespace platform
