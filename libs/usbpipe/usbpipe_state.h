#pragma once

// What usbpipe keeps between calls.

#include <array>
#include <memory>

#include "../usblink/transport/transport.h"
#include "usbpipe.h"

struct UsbPipeFile
{
    // Both pipes of a device share its connection.
    std::shared_ptr<usbtransport::Device> device;
    bool isWritePipe = false;
};

namespace usbpipe
{

struct PipeState
{
    std::array<std::unique_ptr<UsbPipeFile>, kUsbPipeMaxDevices> writePipes;
    std::array<std::unique_ptr<UsbPipeFile>, kUsbPipeMaxDevices> readPipes;
    bool overlapped = true;
    int timeoutMs = 10000;
    // Outcome of the last overlapped step in each direction, as the command
    // loop reports it.
    bool lastReadGood = true;
    bool lastWriteGood = true;
};

PipeState& State();

} // namespace usbpipe
