/*
 * Runs a command loop in which the host's callback writes a command byte into a shared block and
 * the loop answers with a status byte. Each turn carries out the current command and then calls
 * the callback, until the end command returns. Connecting stores the pipe handles that later
 * sweeps read through. The block and handles are static, so they last from one interfacefun call
 * to the next.
 */
#include <algorithm>
#include <array>

#include "usbpipe_state.h"

namespace
{

// The loop's own connection: command 5 reads from its first device.
struct LoopState
{
    // Takes 12 + 20001 x 24 = 480036 bytes, the largest sweep included.
    std::array<uint8_t, kPipeBlockSize> block{};
    unsigned count = 0;
    std::array<UsbPipeHandle, kUsbPipeMaxDevices> readPipes{};
    std::array<UsbPipeHandle, kUsbPipeMaxDevices> writePipes{};
};

LoopState& Loop()
{
    static LoopState loop;
    return loop;
}

// The host's point count, kept within the data area.
uint32_t RequestedPoints(const uint8_t* block)
{
    // Lowest byte first: 21 4E 00 00 in hex gives 20001. The bytes are widened to unsigned before
    // shifting, so the top one cannot overflow a signed int. A negative count becomes 0.
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(block[kPipeBlockPointCount]) |
                                           static_cast<uint32_t>(block[kPipeBlockPointCount + 1]) << 8 |
                                           static_cast<uint32_t>(block[kPipeBlockPointCount + 2]) << 16 |
                                           static_cast<uint32_t>(block[kPipeBlockPointCount + 3]) << 24);
    return static_cast<uint32_t>(std::clamp(n, 0, kPipeBlockMaxPoints));
}

uint8_t ReadSweep(LoopState& loop)
{
    const uint32_t length = RequestedPoints(loop.block.data()) * 24;
    const int result =
        ReadMemory(loop.readPipes[0], loop.writePipes[0], 1, length, loop.block.data() + kPipeBlockData, 25);
    // Both the request and the last overlapped read must have succeeded. Before a connect the
    // handles are null, so ReadMemory refuses them and the status is a failed read.
    return result == 0 && usbpipe::State().lastReadGood ? kPipeStatusReadGood : kPipeStatusReadFailed;
}

} // namespace

extern "C"
{

    int nUSBPIPE = 0;
    float gsendsinbuffer[kPipeBlockMaxPoints];

    int interfacefun(UsbPipeCallback callback)
    {
        if (callback == nullptr)
            return -1;
        LoopState& loop = Loop();
        uint8_t* block = loop.block.data();
        block[kPipeBlockStatus] = kPipeStatusIdle;
        // The command byte is not cleared after a command: a host that leaves 5 there gets a new
        // sweep each turn. An unknown command keeps the status and still reaches the callback.
        for (;;)
        {
            switch (block[kPipeBlockCommand])
            {
            case kPipeCommandReadSweep:
                block[kPipeBlockStatus] = ReadSweep(loop);
                break;
            case kPipeCommandWriteReport:
                block[kPipeBlockStatus] =
                    usbpipe::State().lastWriteGood ? kPipeStatusWriteGood : kPipeStatusWriteFailed;
                break;
            case kPipeCommandResetReport:
                usbpipe::State().lastReadGood = usbpipe::State().lastWriteGood = true;
                block[kPipeBlockStatus] = kPipeStatusIdle;
                break;
            case kPipeCommandConnect:
                // Cleared first, because a connect that finds no device leaves the arrays
                // unwritten and the old handles would remain.
                loop.readPipes.fill(nullptr);
                loop.writePipes.fill(nullptr);
                block[kPipeBlockStatus] =
                    ConnectToDevice(1, &loop.count, loop.readPipes.data(), loop.writePipes.data()) == 1
                        ? kPipeStatusConnected
                        : kPipeStatusConnectFailed;
                break;
            case kPipeCommandEnd:
                // Consumed, so that the next loop does not end before it starts.
                block[kPipeBlockCommand] = 0;
                return 0;
            default:
                break;
            }
            callback(block);
        }
    }

    int Addab(int a, int b)
    {
        // Added as unsigned so that overflow wraps: 2147483647 + 1 gives -2147483648.
        return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b));
    }

    int fnUSBPIPE()
    {
        return 42;
    }

} // extern "C"

CUSBPIPE::CUSBPIPE() = default;

CUSBPIPE& CUSBPIPE::operator=(const CUSBPIPE&) = default;
