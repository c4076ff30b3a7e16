/*
 * Keeps a table of opened adapters and carries 8-byte reports to and from them through the HID
 * operations table. Opening an index frees whatever its slot held, then walks the HID list for the
 * index-th matching interface; a failed search empties the slot again. Each report call looks its
 * context up afresh through OpenDevice, so an index has to be opened before a report can go out.
 * The table owns the contexts, and Release is where their handles are closed.
 */
#include <algorithm>
#include <string>

#include "gpiolink_device.h"
#include "gpiolink_hid.h"

extern "C"
{
    GpioDeviceContext* gpiolink_device[kGpioMaxDevices] = {};
}

namespace gpiolink
{
namespace
{

constexpr const char* kAdapterMatch = "vid_09fb&pid_fd01";
constexpr size_t kMaxInterfaces = 256;
constexpr int32_t kReadTimeoutMs = 500;
constexpr int32_t kWriteTimeoutMs = 200;
// Larger than kMaxInterfaces, so the match counter, which ends at 256 at most, can never equal it
// and a scan opens nothing.
constexpr int kScanAll = 1000;
// Room for a feature report longer than the adapter's 8 bytes.
constexpr int32_t kMaxFeatureLength = 64;

bool ValidIndex(int index)
{
    return index >= 0 && index < kGpioMaxDevices;
}

// Counts the matching interfaces and opens the wanted-th of them.
bool Search(GpioDeviceContext& ctx, int wanted)
{
    ctx = GpioDeviceContext{};
    const std::vector<HidInterface> interfaces = Hid().list();
    const size_t n = std::min(interfaces.size(), kMaxInterfaces);
    for (size_t i = 0; i < n; ++i)
    {
        if (interfaces[i].identity.find(kAdapterMatch) == std::string::npos)
            continue;
        if (ctx.matchCounter == wanted)
        {
            ctx.deviceHandle = Hid().open(interfaces[i].path);
            if (ctx.deviceHandle != nullptr)
            {
                Hid().reportLengths(ctx.deviceHandle, ctx.featureReportLength, ctx.inputReportLength,
                                    ctx.outputReportLength);
                ctx.readTimeoutMs = kReadTimeoutMs;
                ctx.writeTimeoutMs = kWriteTimeoutMs;
            }
        }
        // Counts on past the opened interface, and past one that failed to open, so the counter
        // ends as the number of matches among the interfaces looked at.
        ++ctx.matchCounter;
    }
    return ctx.deviceHandle != nullptr;
}

void Release(int index)
{
    GpioDeviceContext*& entry = gpiolink_device[index];
    // An entry without a handle is what gpiolink_open leaves after a failed search; there is
    // nothing to close, but it still has to be deleted.
    if (entry != nullptr && entry->deviceHandle != nullptr)
        Hid().close(entry->deviceHandle);
    delete entry;
    entry = nullptr;
}

size_t WireLength(const GpioDeviceContext& ctx)
{
    // The lower bound sends the whole 8-byte report even when the length is unknown (0 becomes 8);
    // the upper one keeps the transfer inside the wire buffers (100 becomes 64).
    return static_cast<size_t>(std::clamp<int32_t>(ctx.featureReportLength, 8, kMaxFeatureLength));
}

} // namespace

GpioDeviceContext* OpenDevice(int index)
{
    if (!ValidIndex(index))
        return nullptr;
    GpioDeviceContext* ctx = gpiolink_device[index];
    if (ctx == nullptr || ctx->deviceHandle == nullptr || !Hid().alive(ctx->deviceHandle))
        return nullptr;
    return ctx;
}

bool SetReport(int index, const Report& report)
{
    GpioDeviceContext* ctx = OpenDevice(index);
    if (ctx == nullptr)
        return false;
    std::array<uint8_t, kMaxFeatureLength> wire{};
    std::copy(report.begin(), report.end(), wire.begin());
    return Hid().setFeature(ctx->deviceHandle, wire.data(), WireLength(*ctx));
}

bool ExchangeReport(int index, Report& report)
{
    if (!SetReport(index, report))
        return false;
    GpioDeviceContext* ctx = OpenDevice(index);
    if (ctx == nullptr)
        return false;
    std::array<uint8_t, kMaxFeatureLength> wire{};
    std::copy(report.begin(), report.end(), wire.begin());
    // A reply shorter than the report, or one of another report, carries no
    // answer: what the buffer holds then is the request, not the adapter's.
    const int fetched = Hid().getFeature(ctx->deviceHandle, wire.data(), WireLength(*ctx));
    if (fetched < static_cast<int>(report.size()) || wire[0] != report[0])
        return false;
    // Only an accepted reply reaches the caller's report; after any failure above it still holds
    // the request.
    std::copy(wire.begin(), wire.begin() + report.size(), report.begin());
    return true;
}

} // namespace gpiolink

extern "C"
{

    int gpiolink_scan_device()
    {
        GpioDeviceContext scratch{};
        gpiolink::Search(scratch, gpiolink::kScanAll);
        return scratch.matchCounter;
    }

    int gpiolink_open(int index)
    {
        if (!gpiolink::ValidIndex(index))
            return -1;
        // Opening again replaces the earlier context instead of losing its handle.
        gpiolink::Release(index);
        auto* ctx = new GpioDeviceContext{};
        gpiolink_device[index] = ctx;
        if (!gpiolink::Search(*ctx, index))
        {
            gpiolink::Release(index);
            return -1;
        }
        return 0;
    }

    int gpiolink_close(int index)
    {
        if (!gpiolink::ValidIndex(index))
            return -1;
        // Read before Release, which nulls the slot and would make every close look like one of an
        // unopened adapter.
        const bool wasOpen =
            gpiolink_device[index] != nullptr && gpiolink_device[index]->deviceHandle != nullptr;
        gpiolink::Release(index);
        return wasOpen ? 0 : -1;
    }

} // extern "C"
