#pragma once

// usbpipe: the older form of the instrument link, with the instrument's bulk
// pipes as separate read and write pipe handles and a callback-driven command
// loop (interfacefun). It reaches the instrument the same ways usblink does
// (see usblink.h for the ORVIX_USB_* environment variables).

#include <cstdint>

#include "../usblink/transport/device_request_header.h"

#if defined(USBPIPE_BUILDING)
#define USBPIPE_API __attribute__((visibility("default")))
#else
#define USBPIPE_API
#endif

// One opened pipe, owned by the library; callers treat it as opaque.
struct UsbPipeFile;
using UsbPipeHandle = UsbPipeFile*;

// Most devices the library handles; the handle arrays given to
// ConnectToDevice must have this many entries.
inline constexpr int kUsbPipeMaxDevices = 128;

inline UsbPipeHandle UsbPipeNoHandle() noexcept
{
    return reinterpret_cast<UsbPipeHandle>(static_cast<intptr_t>(-1));
}

// The command block that interfacefun hands its callback, by offset.
inline constexpr int kPipeBlockPointCount = 0; // int32, set by the host: points read by command 5
inline constexpr int kPipeBlockStatus = 8;     // byte: what the last command did
inline constexpr int kPipeBlockCommand = 10;   // byte: set by the host in the callback
inline constexpr int kPipeBlockData = 12;      // point count x 24 bytes of raw sweep data
inline constexpr int kPipeBlockMaxPoints = 20001;
inline constexpr int kPipeBlockSize = kPipeBlockData + kPipeBlockMaxPoints * 24;

// Commands and statuses of the command block.
enum UsbPipeCommand : uint8_t
{
    kPipeCommandReadSweep = 5,
    kPipeCommandWriteReport = 6,
    kPipeCommandResetReport = 7,
    kPipeCommandConnect = 8,
    kPipeCommandEnd = 11,
};
enum UsbPipeStatus : uint8_t
{
    kPipeStatusIdle = 0,
    kPipeStatusConnectFailed = 1,
    kPipeStatusConnected = 2,
    kPipeStatusReadGood = 3,
    kPipeStatusWriteGood = 4,
    kPipeStatusReadFailed = 9,
    kPipeStatusWriteFailed = 10,
};

using UsbPipeCallback = void (*)(uint8_t* commandBlock);

extern "C"
{

    // Number of present instrument devices; -1 when the enumeration fails.
    USBPIPE_API int QueryNumDevices();

    // Opens the write pipe, then the read pipe, of every present device.
    // 1 when every pipe opened; 0 when no device is present or a pipe failed.
    USBPIPE_API int ConnectToDevice(int overlapped, unsigned* count, UsbPipeHandle* readPipes,
                                    UsbPipeHandle* writePipes);

    // -1 when no device is present; else stores the count and returns 0.
    USBPIPE_API int FindNewDevice(unsigned* count);

    // One transfer on a pipe. 1 success, 0 failure.
    USBPIPE_API int ReadPipe(UsbPipeHandle pipe, void* buffer, uint32_t length, uint32_t* transferred);
    USBPIPE_API int WritePipe(UsbPipeHandle pipe, const void* buffer, uint32_t length, uint32_t* transferred);

    // Requests as usblink's: 0, 2 (header not sent) or 5 (data not transferred).
    USBPIPE_API int ReadMemory(UsbPipeHandle readPipe, UsbPipeHandle writePipe, int32_t value,
                               uint32_t length, void* buffer, int32_t command);
    USBPIPE_API int WriteMemory(UsbPipeHandle writePipe, int32_t value, uint32_t length, const void* data,
                                int32_t command);

    // Runs the command loop until the host writes command 11; calls callback
    // after every command with the command block. 0 when ended; -1 without a
    // callback.
    USBPIPE_API int interfacefun(UsbPipeCallback callback);

    USBPIPE_API int Addab(int a, int b);
    USBPIPE_API int fnUSBPIPE();

    USBPIPE_API extern int nUSBPIPE;
    USBPIPE_API extern float gsendsinbuffer[kPipeBlockMaxPoints];

} // extern "C"

class USBPIPE_API CUSBPIPE
{
  public:
    CUSBPIPE();
    CUSBPIPE& operator=(const CUSBPIPE& other);
};
