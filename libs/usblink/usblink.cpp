/*
 * Keeps a table of opened devices and runs read and write requests on them through C exports.
 * ConnectToDevice fills the table and hands out the addresses of its entries as handles; calls
 * that take a handle look it up there before using it. A request sends a header and then moves its
 * data through step callbacks given to the request functions in usbtransport. Two marks on a
 * device, an asked read and a possible late reply, record what its pipe may still deliver, and a
 * new request clears them on the device it drains so that an old reply is not taken for its own.
 */
#include "usblink.h"

#include <array>
#include <optional>
#include <vector>
#include <memory>

#include "transport/request.h"
#include "transport/transport.h"
#include "usblink_steps.h"

// The table owns this object and its address is the handle itself, so freeing an entry makes its
// handle stale.
struct UsbPipeInfo
{
    std::unique_ptr<usbtransport::Device> device;
    uint8_t speed = 0;
    uint8_t bulkInPipe = 0;
    uint8_t bulkOutPipe = 0;
    uint16_t interruptPipe = 0;
    // A request timed out: its reply may still arrive and is dropped before
    // the next request goes out.
    bool lateReplyPossible = false;
    // A read request whose header went out through ReadMemoryAsk and whose
    // reply ReadMemoryTake has still to take in.
    std::optional<DeviceRequestHeader> askedRead;
    UsbPipeInfo* askedWriter = nullptr;
};

namespace
{

// How long the drain before a request waits for more of a late reply.
constexpr int kDrainWaitMs = 20;

struct LinkState;
LinkState& Link();
int TakeAskedReply(UsbPipeInfo& reader, uint8_t* buffer);

void DrainIfNeeded(UsbPipeInfo& info)
{
    // A reply asked for ahead and not taken would pass for the next one.
    if (info.askedRead)
    {
        // Sized to the length asked, because TakeAskedReply stores the reply here before it is
        // thrown away.
        std::vector<uint8_t> dropped(info.askedRead->length);
        TakeAskedReply(info, dropped.data());
    }
    // Tested after the asked read, because TakeAskedReply can itself fail and set this flag; the
    // drain then runs in the same call.
    if (!info.lateReplyPossible)
        return;
    usblink::DrainLateReply(*info.device, kDrainWaitMs);
    info.lateReplyPossible = false;
}

struct LinkState
{
    // Indexed by device number; empty entries are free.
    std::array<std::unique_ptr<UsbPipeInfo>, kUsbMaxDevices> devices;
    usblink::StepMode mode;
};

LinkState& Link()
{
    // Built on the first call and kept until the process ends, so the devices and the mode last
    // from one exported call to the next.
    static LinkState state;
    return state;
}

// Only handles this library handed out and still holds are used, so a stale
// or foreign handle fails the call instead of touching freed memory.
UsbPipeInfo* Lookup(UsbDeviceHandle handle)
{
    if (handle == nullptr || handle == UsbNoDevice())
        return nullptr;
    for (const auto& entry : Link().devices)
        if (entry && entry.get() == handle && entry->device)
            return entry.get();
    return nullptr;
}

// Destroying an entry destroys its Device too, so handles given out before this must not be used
// again.
void ReleaseAll()
{
    for (auto& entry : Link().devices)
        entry.reset();
}

std::unique_ptr<UsbPipeInfo> MakePipeInfo(std::unique_ptr<usbtransport::Device> device)
{
    auto info = std::make_unique<UsbPipeInfo>();
    // Fetched before the move below, which leaves device null. The reference stays good because
    // moving the unique_ptr does not move the Device it points to.
    const usbtransport::EndpointLayout& layout = device->Layout();
    info->speed = layout.speed;
    info->bulkInPipe = layout.bulkIn;
    info->bulkOutPipe = layout.bulkOut;
    info->interruptPipe = layout.interrupt;
    info->device = std::move(device);
    return info;
}

// The reply of the read ReadMemoryAsk asked for, into buffer (the asked
// length); the asked state ends whatever the outcome.
int TakeAskedReply(UsbPipeInfo& reader, uint8_t* buffer)
{
    // Copied out because the reset on the next line destroys the stored header.
    const DeviceRequestHeader header = *reader.askedRead;
    reader.askedRead.reset();
    reader.askedWriter = nullptr;
    const usblink::StepMode mode = Link().mode;
    // This step collects the transfer asked for ahead; the other lambda makes fresh bulk-in
    // transfers for the rest of a reply that comes in chunks.
    const auto first = [&](uint8_t* data, uint32_t n, uint32_t& moved)
    { return usblink::AskedReadStep(*reader.device, mode, data, n, moved); };
    const auto read = [&](uint8_t* data, uint32_t n, uint32_t& moved)
    { return usblink::ReadStep(*reader.device, mode, data, n, moved, usblink::ShortRead::Continues); };
    const int status = usbtransport::TakeReadReply(header, buffer, first, read, mode.timeoutMs);
    if (status == usbtransport::kRequestDataNotTransferred)
        reader.lateReplyPossible = true;
    return status;
}

} // namespace

extern "C"
{

    int QueryNumDevices()
    {
        // Uses a transport of its own for this one call, so the table of open devices is not
        // touched.
        return usbtransport::MakeTransport(usbtransport::ReadSettings())->Enumerate();
    }

    int ConnectToDevice(int overlapped, unsigned* count, UsbDeviceHandle* readHandles,
                        UsbDeviceHandle* writeHandles)
    {
        // A connect without a close would otherwise keep the old devices claimed.
        ReleaseAll();
        const usbtransport::Settings settings = usbtransport::ReadSettings();
        // The mode is shared by all handles and set only here, so a changed ORVIX_USB_TIMEOUT_MS
        // reaches their requests at the next connect.
        Link().mode = usblink::StepMode{overlapped != 0, settings.transferTimeoutMs};

        auto transport = usbtransport::MakeTransport(settings);
        int present = transport->Enumerate();
        // Capped before it is stored, so the count never exceeds the handle arrays: 130 present
        // devices are reported, and opened, as 128.
        if (present > kUsbMaxDevices)
            present = kUsbMaxDevices;
        if (count != nullptr)
            *count = static_cast<unsigned>(present);
        if (present < 0)
            return 0;
        // Null arrays are accepted when no device is present, since the loop below then stores
        // nothing.
        if (present > 0 && (readHandles == nullptr || writeHandles == nullptr))
            return 0;

        for (int i = 0; i < present; ++i)
        {
            auto device = transport->Open(i);
            // Devices opened before the failure stay in the table with their handles already
            // stored; CloseOpenDevice or the next connect releases them.
            if (!device)
                return 0;
            Link().devices[static_cast<size_t>(i)] = MakePipeInfo(std::move(device));
            // Both arrays get the same pointer, so a caller that pairs them by index has one entry
            // as reader and writer. The entry outlives the local transport, which is destroyed on
            // return.
            readHandles[i] = writeHandles[i] = Link().devices[static_cast<size_t>(i)].get();
        }
        return 1;
    }

    int ReadPipe(UsbDeviceHandle handle, void* buffer, uint32_t length, uint32_t* transferred)
    {
        uint32_t moved = 0;
        int ok = 0;
        UsbPipeInfo* info = Lookup(handle);
        // A null buffer is accepted only for zero bytes. Unlike ReadMemory, this asks for a short
        // transfer to count as a failure, and it drains nothing first.
        if (info != nullptr && (buffer != nullptr || length == 0))
            ok = usblink::ReadStep(*info->device, Link().mode, static_cast<uint8_t*>(buffer), length, moved,
                                   usblink::ShortRead::Fails)
                     ? 1
                     : 0;
        // Stored on failure as well: 0 for an unknown handle, otherwise what the step reported.
        if (transferred != nullptr)
            *transferred = moved;
        return ok;
    }

    int WritePipe(UsbDeviceHandle handle, const void* buffer, uint32_t length, uint32_t* transferred)
    {
        uint32_t moved = 0;
        int ok = 0;
        UsbPipeInfo* info = Lookup(handle);
        if (info != nullptr && (buffer != nullptr || length == 0))
            ok = usblink::WriteStep(*info->device, Link().mode, static_cast<const uint8_t*>(buffer), length,
                                    moved)
                     ? 1
                     : 0;
        if (transferred != nullptr)
            *transferred = moved;
        return ok;
    }

    int ReadMemory(UsbDeviceHandle readHandle, UsbDeviceHandle writeHandle, int32_t value, uint32_t length,
                   void* buffer, int32_t command)
    {
        UsbPipeInfo* reader = Lookup(readHandle);
        UsbPipeInfo* writer = Lookup(writeHandle);
        // Nothing goes out when the answer could not be taken in.
        if (reader == nullptr || writer == nullptr || (buffer == nullptr && length > 0))
            return kUsbRequestHeaderNotSent;
        const usblink::StepMode mode = Link().mode;
        DrainIfNeeded(*reader);
        // Header and first read are handed over as one step with both devices, because a link may
        // be able to ask for the two at once.
        const auto first = [&](const uint8_t* header, uint32_t headerLength, uint8_t* data, uint32_t n,
                               uint32_t& moved)
        {
            return usblink::HeaderAndReadStep(*writer->device, *reader->device, mode, header, headerLength, data,
                                              n, moved);
        };
        // A reply may come in chunks; each chunk lands where the last one ended.
        const auto read = [&](uint8_t* data, uint32_t n, uint32_t& moved)
        { return usblink::ReadStep(*reader->device, mode, data, n, moved, usblink::ShortRead::Continues); };
        // The braces fill command, value and length in that order, which is not the order of this
        // function's parameters.
        const int status = usbtransport::RunReadRequest(
            {command, value, length}, static_cast<uint8_t*>(buffer), first, read, mode.timeoutMs);
        if (status == usbtransport::kRequestDataNotTransferred)
            reader->lateReplyPossible = true;
        return status;
    }

    int ReadMemoryAsk(UsbDeviceHandle readHandle, UsbDeviceHandle writeHandle, int32_t value, uint32_t length,
                      int32_t command)
    {
        UsbPipeInfo* reader = Lookup(readHandle);
        UsbPipeInfo* writer = Lookup(writeHandle);
        if (reader == nullptr || writer == nullptr)
            return kUsbRequestHeaderNotSent;
        const usblink::StepMode mode = Link().mode;
        DrainIfNeeded(*reader);
        // With one device in both roles the first drain has done the work; a separate writer may
        // have a reply of its own outstanding.
        if (writer != reader)
            DrainIfNeeded(*writer);
        const DeviceRequestHeader header{command, value, length};
        const auto write = [&](const uint8_t* bytes, uint32_t n, uint32_t& moved)
        {
            // The step reports only success or failure, so the count is all or nothing.
            moved = usblink::HeaderAskingReadStep(*writer->device, *reader->device, mode, bytes, n, length) ? n : 0;
            return moved == n;
        };
        const int status = usbtransport::SendReadHeader(header, write);
        // Recorded only once the header is out; otherwise a later take would wait for a reply that
        // was not requested.
        if (status == kUsbRequestOk)
        {
            reader->askedRead = header;
            reader->askedWriter = writer;
        }
        return status;
    }

    int ReadMemoryTake(UsbDeviceHandle readHandle, void* buffer)
    {
        UsbPipeInfo* reader = Lookup(readHandle);
        // This also refuses a second take, since the first one clears askedRead.
        if (reader == nullptr || !reader->askedRead)
            return kUsbRequestHeaderNotSent;
        // A null buffer may go straight through when zero bytes were asked. For any other length
        // the scratch vector below receives the reply, so that it still leaves the pipe.
        if (buffer != nullptr || reader->askedRead->length == 0)
            return TakeAskedReply(*reader, static_cast<uint8_t*>(buffer));
        std::vector<uint8_t> dropped(reader->askedRead->length);
        return TakeAskedReply(*reader, dropped.data());
    }

    int WriteMemory(UsbDeviceHandle writeHandle, int32_t value, uint32_t length, const void* data,
                    int32_t command)
    {
        UsbPipeInfo* writer = Lookup(writeHandle);
        if (writer == nullptr || (data == nullptr && length > 0))
            return kUsbRequestHeaderNotSent;
        const usblink::StepMode mode = Link().mode;
        // Whatever a timed-out read left on this device's pipe goes first.
        DrainIfNeeded(*writer);
        const auto write = [&](const uint8_t* bytes, uint32_t n, uint32_t& moved)
        { return usblink::WriteStep(*writer->device, mode, bytes, n, moved); };
        // Only a write step is passed in, so no reply is read and a failure leaves
        // lateReplyPossible as it was.
        return usbtransport::RunWriteRequest({command, value, length}, static_cast<const uint8_t*>(data),
                                             write, mode.timeoutMs);
    }

    // Entries stay in the table after Disconnect: their handles are still found, but transfers on
    // them fail until a new connect replaces them.
    int ResetUsb()
    {
        // The devices go away during the reset; their connections are dead.
        for (auto& entry : Link().devices)
            if (entry && entry->device)
                entry->device->Disconnect();
        const usbtransport::Settings settings = usbtransport::ReadSettings();
        return usbtransport::MakeTransport(settings)->Reset(settings.resetWaitMs) ? 1 : 0;
    }

    void CloseOpenDevice()
    {
        ReleaseAll();
    }

} // extern "C"

// Statuses from the request functions go to C callers unconverted, so both sets of codes must keep
// equal values; changing one alone stops the build.
static_assert(kUsbRequestOk == usbtransport::kRequestOk);
static_assert(kUsbRequestHeaderNotSent == usbtransport::kRequestHeaderNotSent);
static_assert(kUsbRequestDataNotTransferred == usbtransport::kRequestDataNotTransferred);
