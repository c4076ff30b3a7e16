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

// The read this thread asked for ahead (LinkReadAsk): while it is `held`
// the thread holds g_LinkLock; once taken aside its answer waits in
// `answer` with its result.
struct AskedRead
{
    int32_t command = 0;
    int32_t value = 0;
    uint32_t length = 0;
    bool usb = false;
    std::unique_lock<std::mutex> held;
    bool parked = false;
    int status = 0;
    std::vector<uint8_t> answer;
};
thread_local std::optional<AskedRead> t_asked;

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

// Before any other request of this thread: the answer asked for ahead is
// taken aside (the link is free again) so that it neither passes for the
// other request's answer nor waits on a link this thread holds.
void ParkAskedRead()
{
    if (!t_asked || t_asked->parked)
        return;
    AskedRead& a = *t_asked;
    std::unique_lock<std::mutex> lan;
    if (!a.held.owns_lock())
        lan = std::unique_lock(g_LinkLock);
    a.answer.assign(a.length, 0);
    a.status = a.usb ? UsbTakeAskedLocked(a.answer.data()) : LanReadPacket(a.value, a.length, a.answer.data(), a.command);
    a.parked = true;
    if (a.held.owns_lock())
        a.held.unlock();
}

// The link's lock for a look at its state: taken unless this thread holds
// it already for a read asked ahead.
class StateLock
{
  public:
    StateLock()
    {
        if (!t_asked || !t_asked->held.owns_lock())
            m_lock = std::unique_lock(g_LinkLock);
    }

  private:
    std::unique_lock<std::mutex> m_lock;
};

// The link's lock for a request: a read this thread asked ahead is taken
// aside first.
std::unique_lock<std::mutex> RequestLock()
{
    ParkAskedRead();
    return std::unique_lock(g_LinkLock);
}

} // namespace

int LinkReadAsk(int32_t command, int32_t value, uint32_t length)
{
    if (t_asked)
        return kUsbRequestHeaderNotSent;
    AskedRead a;
    a.command = command;
    a.value = value;
    a.length = length;
    a.held = std::unique_lock(g_LinkLock);
    a.usb = UsbModeLocked();
    if (!a.usb)
        a.held.unlock(); // the LAN path asks and answers in one request, made at the take
    else if (g_WriteHandles[0] == UsbNoDevice() || g_ReadHandles[0] == UsbNoDevice())
        return kUsbRequestHeaderNotSent;
    else if (const int status = ReadMemoryAsk(g_ReadHandles[0], g_WriteHandles[0], value, length, command))
        return status;
    t_asked = std::move(a);
    return 0;
}

int LinkReadTake(void* buffer)
{
    if (!t_asked)
        return kUsbRequestHeaderNotSent;
    AskedRead a = std::move(*t_asked);
    t_asked.reset();
    if (a.parked)
    {
        if (a.length > 0)
            std::copy(a.answer.begin(), a.answer.end(), static_cast<uint8_t*>(buffer));
        return a.status;
    }
    if (!a.usb)
        return LinkRead(a.command, a.value, a.length, buffer);
    return UsbTakeAskedLocked(buffer);
}

void LinkReadDrop()
{
    if (!t_asked)
        return;
    if (!t_asked->usb && !t_asked->parked)
    {
        t_asked.reset(); // nothing went out yet
        return;
    }
    ParkAskedRead();
    t_asked.reset();
}

bool LinkReadAsked()
{
    return t_asked.has_value();
}

bool IsUsbLinkMode()
{
    const StateLock lock;
    return UsbModeLocked();
}

unsigned LinkDeviceCount()
{
    const StateLock lock;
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

int LinkRead(int32_t command, int32_t value, uint32_t length, void* buffer)
{
    const auto lock = RequestLock();
    if (UsbModeLocked())
        return UsbReadLocked(0, command, value, length, buffer);
    return LanReadPacket(value, length, buffer, command);
}

int LinkWrite(int32_t command, int32_t value, uint32_t length, const void* data)
{
    const auto lock = RequestLock();
    if (UsbModeLocked())
        return UsbWriteLocked(0, command, value, length, data);
    return LanSendPacket(value, static_cast<int32_t>(length), data, command);
}

std::future<int> LinkWriteHeld(int usbPauseMs, int32_t command, int32_t value, uint32_t length, const void* data)
{
    ParkAskedRead();
    const auto* bytes = static_cast<const uint8_t*>(data);
    std::vector<uint8_t> copy(bytes, bytes + length);
    std::promise<void> taken;
    std::future<void> linkTaken = taken.get_future();
    std::future<int> result = std::async(
        std::launch::async,
        [usbPauseMs, command, value, copy = std::move(copy), taken = std::move(taken)]() mutable
        {
            std::lock_guard lock(g_LinkLock);
            taken.set_value();
            if (!UsbModeLocked())
                return LanSendPacket(value, static_cast<int32_t>(copy.size()), copy.data(), command);
            DeviceSleep(usbPauseMs);
            return UsbWriteLocked(0, command, value, static_cast<uint32_t>(copy.size()), copy.data());
        });
    linkTaken.wait();
    return result;
}

int UsbRead(unsigned device, int32_t command, int32_t value, uint32_t length, void* buffer)
{
    const auto lock = RequestLock();
    return UsbReadLocked(device, command, value, length, buffer);
}

int UsbWrite(unsigned device, int32_t command, int32_t value, uint32_t length, const void* data)
{
    const auto lock = RequestLock();
    return UsbWriteLocked(device, command, value, length, data);
}

bool OpenUsbLink()
{
    const auto lock = RequestLock();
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
    const auto lock = RequestLock();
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
    const auto lock = RequestLock();
    ResetUsb();
}

bool IsDeviceOpen(int index)
{
    if (index != 0)
        return false;
    const StateLock lock;
    return g_WriteHandles[0] != UsbNoDevice();
}
