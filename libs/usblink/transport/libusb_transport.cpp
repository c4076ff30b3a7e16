/*
 * Finds, opens and resets the instrument through libusb and moves its bulk data. LibusbTransport
 * lists the bus afresh on each call and picks devices by vendor and product id; Open reads the
 * endpoint layout, claims the interface and hands the handle to a LibusbDevice. Transport and
 * devices share one libusb context by reference count, so a device can outlive the transport that
 * opened it. Without a context the list is invalid, and each operation reports failure.
 */
#include "libusb_transport.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <mutex>
#include <thread>
#include <vector>

#include <libusb.h>

#include "endpoint_layout.h"

namespace usbtransport
{
namespace
{

// One libusb context for the process, alive while any transport or device
// still uses it.
std::shared_ptr<libusb_context> SharedContext()
{
    static std::mutex mutex;
    // Weak, so the cache itself does not keep the context alive: once the last user has gone, the
    // next call starts a new one. A failed start is not cached and is tried again.
    static std::weak_ptr<libusb_context> cached;
    std::lock_guard lock(mutex);
    if (auto ctx = cached.lock())
        return ctx;
    libusb_context* raw = nullptr;
    if (libusb_init(&raw) != 0)
        return nullptr;
    std::shared_ptr<libusb_context> ctx(raw, [](libusb_context* c) { libusb_exit(c); });
    cached = ctx;
    return ctx;
}

// The device list of one call, freed when it goes out of scope.
class DeviceList
{
  public:
    explicit DeviceList(libusb_context* ctx)
    {
        // A null context would select libusb's default context, which nobody has initialised here,
        // so the list stays invalid instead.
        if (ctx != nullptr)
            m_count = libusb_get_device_list(ctx, &m_list);
    }
    ~DeviceList()
    {
        // The 1 also drops the list's reference on each device. Pointers from Matching are
        // therefore good only while the list lives, unless an open handle holds the device.
        if (m_list != nullptr)
            libusb_free_device_list(m_list, 1);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;

    bool Valid() const { return m_count >= 0 && m_list != nullptr; }

    // The instrument devices in listing order.
    std::vector<libusb_device*> Matching(uint16_t vendorId, uint16_t productId) const
    {
        std::vector<libusb_device*> found;
        for (ssize_t i = 0; Valid() && i < m_count; ++i)
        {
            libusb_device_descriptor desc{};
            // A device whose descriptor cannot be read is passed over, not treated as an error.
            if (libusb_get_device_descriptor(m_list[i], &desc) == 0 && desc.idVendor == vendorId &&
                desc.idProduct == productId)
                found.push_back(m_list[i]);
        }
        return found;
    }

  private:
    libusb_device** m_list = nullptr;
    ssize_t m_count = -1;
};

// libusb takes the length as int, so 3,000,000,000 bytes are cut to 2,147,483,647; the count moved
// tells the caller what is left.
int LibusbLength(uint32_t length)
{
    return static_cast<int>(std::min<uint32_t>(length, INT_MAX));
}

unsigned LibusbTimeout(int timeoutMs)
{
    // 0 would mean "wait for ever" to libusb.
    return static_cast<unsigned>(std::max(timeoutMs, 1));
}

// Owns the open handle and the claimed interface. It keeps its own share of the context, which
// must last until the handle is closed.
class LibusbDevice : public Device
{
  public:
    LibusbDevice(std::shared_ptr<libusb_context> ctx, libusb_device_handle* handle, int interfaceNumber,
                 const EndpointLayout& layout)
        : m_context(std::move(ctx)), m_handle(handle), m_interface(interfaceNumber), m_layout(layout)
    {
    }
    ~LibusbDevice() override { Disconnect(); }

    const EndpointLayout& Layout() const override { return m_layout; }

    TransferResult Write(const uint8_t* data, uint32_t length, int timeoutMs) override
    {
        // libusb uses one non-const pointer for both directions; for an out endpoint it only reads
        // from it.
        return Bulk(m_layout.bulkOut, const_cast<uint8_t*>(data), length, timeoutMs);
    }

    TransferResult Read(uint8_t* data, uint32_t length, int timeoutMs) override
    {
        return Bulk(m_layout.bulkIn, data, length, timeoutMs);
    }

    // The interface is released while the handle is still open. Nulling the handle makes a second
    // call, such as the destructor's, do nothing, and makes Bulk refuse further transfers.
    void Disconnect() override
    {
        if (m_handle == nullptr)
            return;
        libusb_release_interface(m_handle, m_interface);
        libusb_close(m_handle);
        m_handle = nullptr;
    }

  private:
    // libusb cancels a transfer that runs out of time before it returns.
    TransferResult Bulk(uint8_t endpoint, uint8_t* data, uint32_t length, int timeoutMs)
    {
        if (m_handle == nullptr)
            return {};
        int actual = 0;
        const int rc = libusb_bulk_transfer(m_handle, endpoint, data, LibusbLength(length), &actual,
                                            LibusbTimeout(timeoutMs));
        // Bytes moved are reported even when the transfer failed, for instance on a timeout after
        // part of the data, and never exceed the length asked for.
        const uint32_t moved = actual > 0 ? std::min<uint32_t>(static_cast<uint32_t>(actual), length) : 0;
        return {rc == 0, moved};
    }

    std::shared_ptr<libusb_context> m_context;
    libusb_device_handle* m_handle;
    int m_interface;
    EndpointLayout m_layout;
};

// Alternate setting 0 of the device's first interface.
const libusb_interface_descriptor* FirstInterfaceSetting(const libusb_config_descriptor* config)
{
    if (config == nullptr || config->bNumInterfaces < 1 || config->interface == nullptr)
        return nullptr;
    const libusb_interface& itf = config->interface[0];
    for (int i = 0; i < itf.num_altsetting; ++i)
        if (itf.altsetting[i].bAlternateSetting == 0)
            return &itf.altsetting[i];
    return nullptr;
}

// Gives false for a device without an active configuration, without a setting 0, or with endpoints
// that do not fit. Endpoint values are copied out, and the result is held in ok so that the
// configuration is freed on each path once it was obtained.
bool ReadLayout(libusb_device* dev, EndpointLayout& layout, int& interfaceNumber)
{
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(dev, &config) != 0)
        return false;
    bool ok = false;
    if (const libusb_interface_descriptor* setting = FirstInterfaceSetting(config))
    {
        std::vector<EndpointDescriptor> endpoints;
        for (int e = 0; e < setting->bNumEndpoints; ++e)
            endpoints.push_back({setting->endpoint[e].bEndpointAddress, setting->endpoint[e].bmAttributes});
        interfaceNumber = setting->bInterfaceNumber;
        ok = ClassifyEndpoints(endpoints, layout);
    }
    libusb_free_config_descriptor(config);
    return ok;
}

} // namespace

LibusbTransport::LibusbTransport(uint16_t vendorId, uint16_t productId)
    : m_context(SharedContext()), m_vendorId(vendorId), m_productId(productId)
{
}

// Gives -1 when the bus could not be listed, and 0 when it was listed but holds no matching
// device.
int LibusbTransport::Enumerate()
{
    DeviceList list(m_context.get());
    if (!list.Valid())
        return -1;
    return static_cast<int>(list.Matching(m_vendorId, m_productId).size());
}

// The index counts matching devices in the listing made by this call, so it may mean another
// device after the bus has changed. The list must live until libusb_open has taken its own
// reference.
std::unique_ptr<Device> LibusbTransport::Open(int index)
{
    DeviceList list(m_context.get());
    const auto devices = list.Matching(m_vendorId, m_productId);
    if (index < 0 || static_cast<size_t>(index) >= devices.size())
        return nullptr;
    libusb_device* dev = devices[static_cast<size_t>(index)];

    EndpointLayout layout;
    int interfaceNumber = 0;
    if (!ReadLayout(dev, layout, interfaceNumber))
        return nullptr;
    const int speed = libusb_get_device_speed(dev);
    // Set after ReadLayout, which fills only the pipes; a speed that is not positive is stored as
    // 0.
    layout.speed = static_cast<uint8_t>(speed > 0 ? speed : 0);

    libusb_device_handle* handle = nullptr;
    if (libusb_open(dev, &handle) != 0)
        return nullptr;
    // Must come before the claim, which is when libusb detaches a kernel driver. The result is
    // ignored because some platforms lack this feature; the claim decides.
    libusb_set_auto_detach_kernel_driver(handle, 1);
    if (libusb_claim_interface(handle, interfaceNumber) != 0)
    {
        // No LibusbDevice owns the handle yet, so it has to be closed here.
        libusb_close(handle);
        return nullptr;
    }
    return std::make_unique<LibusbDevice>(m_context, handle, interfaceNumber, layout);
}

bool LibusbTransport::Reset(int waitMs)
{
    // One failure does not stop the loop: the remaining devices are still reset, and the failure
    // shows in the result. With no device listed it stays true, and the second listing alone
    // decides.
    bool resetAll = true;
    {
        DeviceList list(m_context.get());
        for (libusb_device* dev : list.Matching(m_vendorId, m_productId))
        {
            libusb_device_handle* handle = nullptr;
            if (libusb_open(dev, &handle) != 0)
            {
                resetAll = false;
                continue;
            }
            // A device that re-enumerates during its reset answers "not found".
            const int rc = libusb_reset_device(handle);
            if (rc != 0 && rc != LIBUSB_ERROR_NOT_FOUND)
                resetAll = false;
            libusb_close(handle);
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    // Other USB devices being listed says nothing: the instrument must be back.
    DeviceList again(m_context.get());
    return resetAll && again.Valid() && !again.Matching(m_vendorId, m_productId).empty();
}

} // namespace usbtransport
