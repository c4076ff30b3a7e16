/*
 * Carries commands to the instrument over USB or LAN and brings the USB connection up and down. A
 * non-zero g_LinkMode selects USB; OpenUsbLink sets it only after a complete open, and LinkRead
 * and LinkWrite route by it. One mutex covers transfers, opening and closing, and the helpers
 * ending in Locked expect their caller to hold it. ConnectAndBootCheck opens the link, waits until
 * no device reports booting, then reads the version and writes the recoup flag, closing the link
 * on failure.
 */
#include "engine/devicelink.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "app/logs.h"
#include "app/settings.h"
#include "engine/devicecommands.h"
#include "engine/devicecommandtable.h"
#include "engine/lanlink.h"

unsigned g_DeviceCount = 0;
UsbDeviceHandle g_ReadHandles[kUsbMaxDevices] = {};
UsbDeviceHandle g_WriteHandles[kUsbMaxDevices] = {};

namespace
{

// Not recursive: code that holds it must call the Locked helpers, since UsbRead, OpenUsbLink or
// CloseInstrumentLink would deadlock.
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

// Closes nothing, so open devices must go through CloseOpenDevice first. The caller holds
// g_LinkLock.
void ForgetHandles()
{
    std::fill(std::begin(g_ReadHandles), std::end(g_ReadHandles), UsbNoDevice());
    std::fill(std::begin(g_WriteHandles), std::end(g_WriteHandles), UsbNoDevice());
    g_DeviceCount = 0;
}

int UsbReadLocked(unsigned device, int32_t command, int32_t value, uint32_t length, void* buffer)
{
    // The range test comes first so that the table is not indexed past its end. An empty write
    // handle alone marks the device as absent, as in IsDeviceOpen.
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

void LogStatus(const char* format, int status)
{
    char line[128];
    std::snprintf(line, sizeof line, format, status);
    WriteUsbLog(line);
}

} // namespace

bool IsUsbLinkMode()
{
    return g_LinkMode != 0;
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
    // Held from the mode test to the end of the transfer, so the link cannot be closed or switched
    // in between.
    std::lock_guard lock(g_LinkLock);
    if (IsUsbLinkMode())
        return UsbReadLocked(0, command, value, length, buffer);
    return LanReadPacket(value, length, buffer, command);
}

int LinkWrite(int32_t command, int32_t value, uint32_t length, const void* data)
{
    std::lock_guard lock(g_LinkLock);
    if (IsUsbLinkMode())
        return UsbWriteLocked(0, command, value, length, data);
    return LanSendPacket(value, static_cast<int32_t>(length), data, command);
}

// Ignores the link mode: in LAN mode the handles are empty and the call returns
// kUsbRequestHeaderNotSent.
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
    // A count of -1 marks a failure. Without this test 4294967295 would be clamped to
    // kUsbMaxDevices and pass as a full set of devices.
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

// Leaves g_LinkMode as it is, so after a USB close LinkRead and LinkWrite fail with
// kUsbRequestHeaderNotSent instead of turning to the LAN.
void CloseInstrumentLink()
{
    std::lock_guard lock(g_LinkLock);
    if (IsUsbLinkMode())
    {
        CloseOpenDevice();
        ForgetHandles();
    }
    else
    {
        LanClose();
    }
}

// Returns 0 once the instrument is ready, else 1. Must be called without g_LinkLock, which the
// steps take themselves.
int ConnectAndBootCheck()
{
    for (int check = 1;; ++check)
    {
        if (!OpenUsbLink())
        {
            WriteUsbLog("USB device not found");
            DeviceSleep(1000);
            CloseInstrumentLink();
            return 1;
        }
        bool booting = false;
        for (unsigned device = 0; device < g_DeviceCount; ++device)
        {
            uint8_t state = 0;
            const int status = UsbRead(device, devicecmd::kBootCheck, 0, 1, &state);
            if (status != 0)
            {
                LogStatus("Check App Fail!,IoStatus=%d", status);
                std::fputs("Check App Fail!\n", stderr);
                // Closed so that the next attempt starts from a clean link.
                CloseInstrumentLink();
                return 1;
            }
            booting = booting || state == 1;
        }
        if (!booting)
            break;
        WriteUsbLog("Dsp bootting");
        CloseInstrumentLink();
        // Checks count from 1 and the last one does not wait: with a limit of 3, two waits of 35 s
        // are made before giving up.
        if (check >= kMaxBootChecks)
            return 1;
        DeviceSleep(35000);
    }
    if (ReadVersionInfo() != 0)
    {
        CloseInstrumentLink();
        return 1;
    }
    DeviceSleep(50);
    if (WriteCalRecoupFlag(0) != 0)
    {
        CloseInstrumentLink();
        return 1;
    }
    return 0;
}

int ConnectInstrumentLink()
{
    return ConnectAndBootCheck();
}

void ResetUsbDevice()
{
    DeviceSleep(500);
    ResetUsb();
    DeviceSleep(1000);
    WriteUsbLog("Reset USB device process done");
}

int ReconnectInstrumentLink()
{
    // The old handles are closed before the reset, and the connect afterwards fetches new ones.
    CloseInstrumentLink();
    ResetUsbDevice();
    WriteUsbLog("USB Reconnectting");
    return ConnectInstrumentLink();
}

bool IsDeviceOpen(int index)
{
    if (index != 0)
        return false;
    std::lock_guard lock(g_LinkLock);
    return g_WriteHandles[0] != UsbNoDevice();
}
