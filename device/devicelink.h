#pragma once

// The link under the device command layer: usblink (USB mode) or the LAN
// packet path (LAN mode), the handles of the connected devices, one lock so
// that a request (header and data) never interleaves with another whichever
// thread sends it, and the pauses of the device layers behind a seam so that
// tests need not wait. Connecting with its boot check lives above this and
// the command layer (device/deviceconnect.h).

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>

#include "usblink.h"

// Link mode: g_LinkMode (core/settings.h), 1 USB, 0 LAN; from the
// "ConnectMode" setting until the first connect decides it.
bool IsUsbLinkMode();
// The number of USB devices opened by the last connect.
unsigned LinkDeviceCount();

// Written under the link's lock only; read them through the functions above.
extern unsigned g_DeviceCount;
extern UsbDeviceHandle g_ReadHandles[kUsbMaxDevices];
extern UsbDeviceHandle g_WriteHandles[kUsbMaxDevices];

// Every pause of the command layer goes through here (std::this_thread by
// default). Tests install a recorder; an empty function restores the default.
using DeviceSleepFunction = std::function<void(int milliseconds)>;
void SetDeviceSleepFunction(DeviceSleepFunction sleep);
void DeviceSleep(int milliseconds);
// DeviceSleep that ends early, within kStopCheckMs, once `stop` is set. With
// a sleep function set (it stands in for the time) that function takes the
// whole pause, unless `stop` is already set.
inline constexpr int kStopCheckMs = 20;
void DeviceSleepUnlessStopped(int milliseconds, const std::atomic<bool>& stop);

// One request on the current link (device 0 over USB, or the LAN path).
// Result: 0, else 2/5 (USB) or 4/5 (LAN).
int LinkRead(int32_t command, int32_t value, uint32_t length, void* buffer);
int LinkWrite(int32_t command, int32_t value, uint32_t length, const void* data);
// LinkRead in two halves, for a thread that works on while the instrument
// answers: LinkReadAsk sends the request (result: 0 or LinkRead's error);
// LinkReadTake, by the same thread, takes the answer into buffer (the
// length asked; LinkRead's result), or LinkReadDrop takes and drops it. The
// link is free in between: the next request of any thread first takes the
// answer aside, for LinkReadTake to hand over later, so no request comes
// between a request and its answer. In LAN mode the whole request is made
// by LinkReadTake. One read is asked ahead at a time: another ask fails (2)
// and leaves the first as it is.
int LinkReadAsk(int32_t command, int32_t value, uint32_t length);
int LinkReadTake(void* buffer);
void LinkReadDrop();
bool LinkReadAsked();

// LinkWrite after a pause that only the USB link makes, sent from a thread
// of its own: the link is taken before this returns and held through the
// pause and the write, so that a request any thread makes later reaches the
// instrument after this one, as after a LinkWrite made in place. The pause
// is of link quiet: the time since the link's last transfer ended counts
// towards it (the whole pause when the link has carried nothing yet), so
// that the instrument sees at least `usbPauseMs` without a request before
// the write. The result is LinkWrite's.
std::future<int> LinkWriteHeld(int usbPauseMs, int32_t command, int32_t value, uint32_t length, const void* data);
// One request to USB device `device` whatever the link mode.
int UsbRead(unsigned device, int32_t command, int32_t value, uint32_t length, void* buffer);
int UsbWrite(unsigned device, int32_t command, int32_t value, uint32_t length, const void* data);

bool OpenUsbLink();
void CloseInstrumentLink();
// usblink's device reset, with no request in flight.
void ResetUsbLocked();
bool IsDeviceOpen(int index);
