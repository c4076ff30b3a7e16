/*
 * Adapts hidapi to the report interface and keeps the layer in use. Listing, opening and closing
 * take the library lock; reads and writes do not, so a read waiting for its time-out holds up no
 * other device. HidReports creates the system layer on first use, and SetHidReportLayer swaps it
 * under a lock of its own.
 */
#include <mutex>

#include <hidapi/hidapi.h>

#include "platform/hidreports.h"

namespace platform
{
namespace
{

class SystemHidReports : public HidReportLayer
{
  public:
    std::vector<HidDeviceInfo> List() override
    {
        std::lock_guard lock(HidLibraryLock());
        std::vector<HidDeviceInfo> found;
        if (hid_init() != 0)
            return found;
        // Zero for both ids matches every vendor and product.
        hid_device_info* all = hid_enumerate(0, 0);
        for (hid_device_info* d = all; d != nullptr; d = d->next)
            if (d->path != nullptr)
                found.push_back({d->path, d->vendor_id, d->product_id, d->release_number});
        hid_free_enumeration(all);
        return found;
    }

    void* Open(const std::string& path) override
    {
        std::lock_guard lock(HidLibraryLock());
        if (hid_init() != 0)
            return nullptr;
        return hid_open_path(path.c_str());
    }

    void Close(void* device) override
    {
        if (device == nullptr)
            return;
        std::lock_guard lock(HidLibraryLock());
        hid_close(static_cast<hid_device*>(device));
    }

    int Write(void* device, const uint8_t* report, size_t length) override
    {
        if (device == nullptr)
            return -1;
        return hid_write(static_cast<hid_device*>(device), report, length);
    }

    // hidraw hands over an unnumbered report without its id byte; the id 0
    // is put in front so that the report reads as the box sent it.
    int Read(void* device, uint8_t* report, size_t capacity, int timeoutMs) override
    {
        // There must be room for the id and at least one data byte.
        if (device == nullptr || capacity < 2)
            return -1;
        // The data lands from byte 1 on, leaving byte 0 for the id: 8 bytes read are returned as
        // length 9. A time-out (0) or failure (-1) is returned as it is.
        const int n = hid_read_timeout(static_cast<hid_device*>(device), report + 1, capacity - 1, timeoutMs);
        if (n <= 0)
            return n;
        report[0] = 0;
        return n + 1;
    }
};

std::mutex g_layerLock;
std::shared_ptr<HidReportLayer> g_layer;

} // namespace

std::mutex& HidLibraryLock()
{
    static std::mutex lock;
    return lock;
}

HidReportLayer& HidReports()
{
    std::lock_guard lock(g_layerLock);
    if (!g_layer)
        g_layer = std::make_shared<SystemHidReports>();
    // The reference stays valid after a replacement only if someone else still holds a shared
    // pointer to that layer.
    return *g_layer;
}

void SetHidReportLayer(std::shared_ptr<HidReportLayer> layer)
{
    std::lock_guard lock(g_layerLock);
    g_layer = layer ? std::move(layer) : std::make_shared<SystemHidReports>();
}

} // namespace platform
