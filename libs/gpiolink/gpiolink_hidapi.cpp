#include <cstdio>

#include <hidapi/hidapi.h>

#include "gpiolink_hid.h"

namespace gpiolink
{
namespace
{

// hidraw paths carry no ids, so the identity spells them the way the
// adapter's match expects them.
std::string Identity(const hid_device_info& info)
{
    char ids[32];
    std::snprintf(ids, sizeof(ids), "vid_%04x&pid_%04x", info.vendor_id, info.product_id);
    return std::string("hid#") + ids + "#" + (info.path != nullptr ? info.path : "");
}

std::vector<HidInterface> List()
{
    std::vector<HidInterface> found;
    if (hid_init() != 0)
        return found;
    hid_device_info* all = hid_enumerate(0, 0);
    for (hid_device_info* d = all; d != nullptr; d = d->next)
        if (d->path != nullptr)
            found.push_back({d->path, Identity(*d)});
    hid_free_enumeration(all);
    return found;
}

void* Open(const std::string& path)
{
    return hid_open_path(path.c_str());
}

void Close(void* device)
{
    hid_close(static_cast<hid_device*>(device));
}

bool Alive(void* device)
{
    return hid_get_device_info(static_cast<hid_device*>(device)) != nullptr;
}

// hidraw does not report the capabilities; the adapter's feature report is
// the 8-byte one.
void ReportLengths(void*, int32_t& feature, int32_t& input, int32_t& output)
{
    feature = 8;
    input = 0;
    output = 0;
}

bool SetFeature(void* device, const uint8_t* report, size_t length)
{
    return hid_send_feature_report(static_cast<hid_device*>(device), report, length) >= 0;
}

int GetFeature(void* device, uint8_t* report, size_t length)
{
    return hid_get_feature_report(static_cast<hid_device*>(device), report, length);
}

} // namespace

HidOps SystemHidOps()
{
    return HidOps{List, Open, Close, Alive, ReportLengths, SetFeature, GetFeature};
}

HidOps& Hid()
{
    static HidOps ops = SystemHidOps();
    return ops;
}

} // namespace gpiolink
