#include "device/devicelink.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "device/lanlink.h"

unsigned g_DeviceCount = 0;
UsbDeviceHandle g_ReadHandles[kUsbMaxDevices] = {};
UsbDeviceHandle g_WriteHandles[kUsbMaxDevices] = {};

namespace
{

std::mutex g_LinkLock;
DeviceSleepFunction g_DeviceSleep;
// When the link's last transfer ended, under g_LinkLock; none before the
// first. A held write's pause counts the quiet time since.
std::optional<std::chrono::steady_clock::time_point> g_LastTransferEnd;

// Notes the end of a transfer as it leaves scope; declared after the lock
// it runs under, so that it is done before the lock is released.
struct TransferEndMark
{
    TransferEndMark() = default;
    TransferEndMark(const TransferEndMark&) = delete;
    TransferEndMark& operator=(const TransferEndMark&) = delete;
    ~TransferEndMark() { g_LastTransferEnd = std::chrono::steady_clock::now(); }
};

// The read asked for ahead (LinkReadAsk), one at a time, under g_LinkLock:
// until its thread takes it, the next request of any thread first takes
// its answer aside into `answer`, with its result in `status`.
struct AskedRead
{
    std::thread::id owner;
    int32_t command = 0;
    int32_t value = 0;
    uint32_t length = 0;
    bool usb = false;
    bool parked = false;
    int status = 0;
    std::vector<uint8_t> answer;
};
std::optional<AskedRead> g_Asked;

// The handle tables start out (and return to) "no device".
struct HandleTablesInit
{
    HandleTablesInit()
    {
        std::fill(std::begin(g_ReadHandles), std::end(g_ReadHandles), UsbNoDevice());
        std::fill(std::begin(g_WriteHandles), std::end(g_WriteHandles), UsbNoDevice());
    }
} g_HandleTablesInit;

void ForgetHandles()
{
    std::fill(std::begin(g_ReadHandles), std::end(g_ReadHandles), UsbNoDevice());
    std::fill(std::begin(g_WriteHandles), std::end(g_WriteHandles), UsbNoDevice());
    g_DeviceCount = 0;
}

int UsbReadLocked(unsigned device, int32_t command, int32_t value, uint32_t length, void* buffer)
{
    if (device >= static_cast<unsigned>(kUsbMaxDevices) || g_WriteHandles[device] == UsbNoDevice())
        return kUsbRequestHeaderNotSent;
    return ReadMemory(g_ReadHandles[device], g_WriteHandles[device], value, length, buffer, command);
}

int UsbWriteLocked(unsigned device, int32_t command, int32_t value, uint32_t length, const void* data)
{
    if (device >= static_cast<unsigned>(kUsbMaxDevices) || g_WriteHandles[device] == UsbNoDevice())
        return kUsbRequestHeaderNotSent;
    return WriteMemory(g_WriteHandles[device], value, length, data, command);
}

// Callers hold g_LinkLock.
bool UsbModeLocked()
{
    return g_LinkMode != 0;
}

int UsbTakeAskedLocked(void* buffer)
{
    if (g_ReadHandles[0] == UsbNoDevice())
        return kUsbRequestHeaderNotSent;
    return ReadMemoryTake(g_ReadHandles[0], buffer);
}

// Callers hold g_LinkLock. The answer of a read asked for ahead is taken
// aside before any other request goes out, so that it neither passes for
// that request's answer nor waits on the thread that asked for it. A LAN
// read asked ahead has not gone out yet and waits for its take.
void ParkAskedLocked()
{
    if (!g_Asked || g_Asked->parked || !g_Asked->usb)
        return;
    AskedRead& a = *g_Asked;
    a.answer.assign(a.length, 0);
    a.status = UsbTakeAskedLocked(a.answer.data());
    a.parked = true;
}

bool AskedByThisThreadLocked()
{
    return g_Asked && g_Asked->owner == std::this_thread::get_id();
}

// The link held for a request: the answer asked for ahead is taken aside
// first, and the request's end is noted when it lets the link go.
class RequestLock
{
public:
    RequestLock() : m_lock(g_LinkLock) { ParkAskedLocked(); }

private:
    std::lock_guard<std::mutex> m_lock;
    TransferEndMark m_end;
};

// Whole milliseconds the link has been quiet (rounded down); 0 when it has
// carried nothing yet.
int QuietMsLocked()
{
    if (!g_LastTransferEnd)
        return 0;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - *g_LastTransferEnd)
                                .count());
}

} // namespace

int LinkReadAsk(int32_t command, int32_t value, uint32_t length)
{
    std::lock_guard lock(g_LinkLock);
    const TransferEndMark end;
    if (g_Asked)
        return kUsbRequestHeaderNotSent;
    AskedRead a;
    a.owner = std::this_thread::get_id();
    a.command = command;
    a.value = value;
    a.length = length;
    a.usb = UsbModeLocked();
    // The LAN path asks and answers in one request, made at the take.
    if (a.usb)
    {
        if (g_WriteHandles[0] == UsbNoDevice() || g_ReadHandles[0] == UsbNoDevice())
            return kUsbRequestHeaderNotSent;
        if (const int status = ReadMemoryAsk(g_ReadHandles[0], g_WriteHandles[0], value, length, command))
            return status;
    }
    g_Asked = std::move(a);
    return 0;
}

int LinkReadTake(void* buffer)
{
    std::lock_guard lock(g_LinkLock);
    const TransferEndMark end;
    if (!AskedByThisThreadLocked())
        return kUsbRequestHeaderNotSent;
    AskedRead a = std::move(*g_Asked);
    g_Asked.reset();
    if (a.parked)
    {
        std::copy(a.answer.begin(), a.answer.end(), static_cast<uint8_t*>(buffer));
        return a.status;
    }
    if (!a.usb)
        return LanReadPacket(a.value, a.length, buffer, a.command);
    return UsbTakeAskedLocked(buffer);
}

void LinkReadDrop()
{
    std::lock_guard lock(g_LinkLock);
    const TransferEndMark end;
    if (!AskedByThisThreadLocked())
        return;
    ParkAskedLocked();
    g_Asked.reset();
}

bool LinkReadAsked()
{
    std::lock_guard lock(g_LinkLock);
    return AskedByThisThreadLocked();
}

bool IsUsbLinkMode()
{
    std::lock_guard lock(g_LinkLock);
    return UsbModeLocked();
}

unsigned LinkDeviceCount()
{
    std::lock_guard lock(g_LinkLock);
    return g_DeviceCount;
}

void SetDeviceSleepFunction(DeviceSleepFunction sleep)
{
    g_DeviceSleep = std::move(sleep);
}

void DeviceSleep(int milliseconds)
{
    if (g_DeviceSleep)
        g_DeviceSleep(milliseconds);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void DeviceSleepUnlessStopped(int milliseconds, const std::atomic<bool>& stop)
{
    if (g_DeviceSleep)
    {
        if (!stop.load(std::memory_order_relaxed))
            g_DeviceSleep(milliseconds);
        return;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;)
    {
        if (stop.load(std::memory_order_relaxed))
            return;
        const auto left = end - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(kStopCheckMs)));
    }
}

int LinkRead(int32_t command, int32_t value, uint32_t length, void* buffer)
{
    const RequestLock request;
    if (UsbModeLocked())
        return UsbReadLocked(0, command, value, length, buffer);
    return LanReadPacket(value, length, buffer, command);
}

int LinkWrite(int32_t command, int32_t value, uint32_t length, const void* data)
{
    const RequestLock request;
    if (UsbModeLocked())
        return UsbWriteLocked(0, command, value, length, data);
    return LanSendPacket(value, static_cast<int32_t>(length), data, command);
}

std::future<int> LinkWriteHeld(int usbPauseMs, int32_t command, int32_t value, uint32_t length, const void* data)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> copy(bytes, bytes + length);
    std::promise<void> taken;
    std::future<void> linkTaken = taken.get_future();
    std::future<int> result = std::async(
        std::launch::async,
        [usbPauseMs, command, value, copy = std::move(copy), taken = std::move(taken)]() mutable
        {
            const RequestLock request;
            taken.set_value();
            if (!UsbModeLocked())
                return LanSendPacket(value, static_cast<int32_t>(copy.size()), copy.data(), command);
            // The link stays quiet for the whole pause before the write; the
            // time it has been quiet already counts towards it.
            const int quietMs = QuietMsLocked();
            if (quietMs < usbPauseMs)
                DeviceSleep(usbPauseMs - quietMs);
            return UsbWriteLocked(0, command, value, static_cast<uint32_t>(copy.size()), copy.data());
        });
    linkTaken.wait();
    return result;
}

int UsbRead(unsigned device, int32_t command, int32_t value, uint32_t length, void* buffer)
{
    const RequestLock request;
    return UsbReadLocked(device, command, value, length, buffer);
}

int UsbWrite(unsigned device, int32_t command, int32_t value, uint32_t length, const void* data)
{
    const RequestLock request;
    return UsbWriteLocked(device, command, value, length, data);
}

bool OpenUsbLink()
{
    const RequestLock request;
    g_LinkMode = 0;
    ForgetHandles();
    unsigned count = 0;
    const int opened = ConnectToDevice(1, &count, g_ReadHandles, g_WriteHandles);
    const bool counted = count != static_cast<unsigned>(-1);
    g_DeviceCount = counted ? std::min(count, static_cast<unsigned>(kUsbMaxDevices)) : 0;
    if (opened == 1 && counted && count >= 1)
    {
        g_LinkMode = 1;
        return true;
    }
    // Devices opened before a failure would stay open: the LAN-mode close
    // that follows does not reach usblink.
    CloseOpenDevice();
    ForgetHandles();
    return false;
}

void CloseInstrumentLink()
{
    const RequestLock request;
    if (UsbModeLocked())
    {
        CloseOpenDevice();
        ForgetHandles();
    }
    else
    {
        LanClose();
    }
}

void ResetUsbLocked()
{
    const RequestLock request;
    ResetUsb();
}

bool IsDeviceOpen(int index)
{
    if (index != 0)
        return false;
    std::lock_guard lock(g_LinkLock);
    return g_WriteHandles[0] != UsbNoDevice();
}
