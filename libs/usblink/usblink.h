#pragma once

// usblink: the USB link to the measurement hardware. Plain C exports; every
// request is a DeviceRequestHeader on bulk-out followed by its data.
//
// Linux notes: the instrument is found by USB vendor and product id, read as
// hex from ORVIX_USB_VID / ORVIX_USB_PID (default 04b4 / 1004). When
// ORVIX_USB_SIM names a Unix stream socket, the link talks to the instrument
// simulator on it instead of USB. ORVIX_USB_TIMEOUT_MS replaces the 10000 ms
// per-transfer wait and ORVIX_USB_RESET_MS the 5000 ms wait of ResetUsb.

#include <cstdint>

#include "transport/device_request_header.h"

#if defined(USBLINK_BUILDING)
#define USBLINK_API __attribute__((visibility("default")))
#else
#define USBLINK_API
#endif

// One opened device, owned by the library; callers treat it as opaque.
struct UsbPipeInfo;
using UsbDeviceHandle = UsbPipeInfo*;

// Most devices the library handles. The handle arrays given to
// ConnectToDevice must have this many entries.
inline constexpr int kUsbMaxDevices = 128;

// The mark of a free table entry or of no device.
inline UsbDeviceHandle UsbNoDevice() noexcept
{
    return reinterpret_cast<UsbDeviceHandle>(static_cast<intptr_t>(-1));
}

// Result codes of ReadMemory and WriteMemory.
enum UsbRequestResult : int
{
    kUsbRequestOk = 0,
    kUsbRequestHeaderNotSent = 2,
    kUsbRequestDataNotTransferred = 5,
};

extern "C"
{

    // Number of present instrument devices; -1 when the enumeration fails.
    USBLINK_API int QueryNumDevices();

    // Opens every present device. Stores the count (-1 cast to unsigned when the
    // enumeration fails) and device i's handle at index i of both arrays.
    // 1 when every device was opened (also when there is none); 0 otherwise.
    USBLINK_API int ConnectToDevice(int overlapped, unsigned* count, UsbDeviceHandle* readHandles,
                                    UsbDeviceHandle* writeHandles);

    // One bulk-in / bulk-out transfer step. 1 success, 0 failure.
    USBLINK_API int ReadPipe(UsbDeviceHandle handle, void* buffer, uint32_t length, uint32_t* transferred);
    USBLINK_API int WritePipe(UsbDeviceHandle handle, const void* buffer, uint32_t length,
                              uint32_t* transferred);

    // Request read: header on writeHandle, then exactly length bytes from
    // readHandle into buffer. 0, 2 (header not sent) or 5 (data did not arrive).
    USBLINK_API int ReadMemory(UsbDeviceHandle readHandle, UsbDeviceHandle writeHandle, int32_t value,
                               uint32_t length, void* buffer, int32_t command);

    // ReadMemory in two halves, for a caller that works on while the device
    // answers: ReadMemoryAsk sends the header (0 or 2); ReadMemoryTake takes
    // the reply of the length asked into buffer (ReadMemory's results; 2
    // when nothing was asked; a null buffer drops the reply). Any other
    // request on either device first takes the reply and drops it.
    USBLINK_API int ReadMemoryAsk(UsbDeviceHandle readHandle, UsbDeviceHandle writeHandle, int32_t value,
                                  uint32_t length, int32_t command);
    USBLINK_API int ReadMemoryTake(UsbDeviceHandle readHandle, void* buffer);

    // Request write: header, then length bytes of data. 0, 2 or 5.
    USBLINK_API int WriteMemory(UsbDeviceHandle writeHandle, int32_t value, uint32_t length, const void* data,
                                int32_t command);

    // Re-enumerates the instrument's devices. 1 when they came back, else 0.
    // Call between CloseOpenDevice and the next ConnectToDevice.
    USBLINK_API int ResetUsb();

    // Closes every opened device.
    USBLINK_API void CloseOpenDevice();

} // extern "C"
