#include "device/devicelink.h"

#include <algorithm>
#include <chrono>
#include <mutex>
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

} // namespace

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

int LinkRead(int32_t command, int32_t value, uint32_t length, void* buffer)
{
    std::lock_guard lock(g_LinkLock);
    if (UsbModeLocked())
        return UsbReadLocked(0, command, value, length, buffer);
    return LanReadPacket(value, length, buffer, command);
}

int LinkWrite(int32_t command, int32_t value, uint32_t length, const void* data)
{
    std::lock_guard lock(g_LinkLock);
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
    std::lock_guard lock(g_LinkLock);
    return UsbReadLocked(device, command, value, length, buffer);
}

int UsbWrite(unsigned device, int32_t command, int32_t value, uint32_t length, const void* data)
{
    std::lock_guard lock(g_LinkLock);
    return UsbWriteLocked(device, command, value, length, data);
}

bool OpenUsbLink()
{
    std::lock_guard lock(g_LinkLock);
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
    std::lock_guard lock(g_LinkLock);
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
    std::lock_guard lock(g_LinkLock);
    ResetUsb();
}

bool IsDeviceOpen(int index)
{
    if (index != 0)
        return false;
    std::lock_guard lock(g_LinkLock);
    return g_WriteHandles[0] != UsbNoDevice();
}
