/*
 * Gives C callers numbered devices as pairs of read and write pipe handles, and runs single
 * transfers and whole memory requests on them. ConnectToDevice fills the two pipe tables in the
 * shared PipeState; the other calls look their handles up there before they touch a device.
 * Transfers go through WriteStep and ReadStep, which apply the mode and timeout of the last
 * connect and record each direction's outcome for the command loop. A new connect releases the
 * earlier pipes, so handles must be taken from the latest one.
 */
#include <algorithm>

#include "../usblink/transport/request.h"
#include "usbpipe_state.h"

namespace usbpipe
{

// Built on the first call and kept until the program ends, so the pipes and flags outlive each API
// call.
PipeState& State()
{
    static PipeState state;
    return state;
}

namespace
{

// Compares the handle with the pointers the table owns and follows it only after a match, so an
// unknown handle gives null without being dereferenced. Empty slots are skipped.
template <typename Table> UsbPipeFile* Lookup(const Table& table, UsbPipeHandle handle)
{
    if (handle == nullptr || handle == UsbPipeNoHandle())
        return nullptr;
    for (const auto& entry : table)
        if (entry && entry.get() == handle)
            return entry.get();
    return nullptr;
}

// Each direction has its own table: a read handle given to WritePipe is not found, and the call
// fails.
UsbPipeFile* LookupWrite(UsbPipeHandle handle)
{
    return Lookup(State().writePipes, handle);
}

UsbPipeFile* LookupRead(UsbPipeHandle handle)
{
    return Lookup(State().readPipes, handle);
}

// Pipes of an earlier connect are released, so their devices are free for
// the new one.
void ReleaseAll()
{
    // Both tables have to be emptied, because a device is shared by its two pipes and stays held
    // while either remains.
    for (auto& p : State().writePipes)
        p.reset();
    for (auto& p : State().readPipes)
        p.reset();
}

bool WriteStep(UsbPipeFile& pipe, const uint8_t* data, uint32_t length, uint32_t& transferred)
{
    PipeState& s = State();
    const usbtransport::TransferResult r = pipe.device->Write(data, length, s.timeoutMs);
    transferred = std::min(r.transferred, length);
    if (!s.overlapped)
        return r.completed;
    // The flag records completion, not length. If 100 of 512 bytes go out and the transfer
    // completes, the flag is true but the step returns false. The non-overlapped path above leaves
    // the flag alone and accepts a short count.
    s.lastWriteGood = r.completed;
    return r.completed && transferred == length;
}

// shortReadFails: a lone pipe read that brings some but not all bytes fails;
// the chunks of a request's reply are taken as they come.
bool ReadStep(UsbPipeFile& pipe, uint8_t* data, uint32_t length, uint32_t& transferred, bool shortReadFails)
{
    PipeState& s = State();
    const usbtransport::TransferResult r = pipe.device->Read(data, length, s.timeoutMs);
    transferred = std::min(r.transferred, length);
    if (!s.overlapped)
        return r.completed;
    s.lastReadGood = r.completed;
    const bool partial = transferred != 0 && transferred != length;
    // A completed read of 0 bytes is not partial, so it succeeds even when short reads fail.
    return r.completed && !(partial && shortReadFails);
}

} // namespace
} // namespace usbpipe

using namespace usbpipe;

extern "C"
{

    int QueryNumDevices()
    {
        return usbtransport::MakeTransport(usbtransport::ReadSettings())->Enumerate();
    }

    int ConnectToDevice(int overlapped, unsigned* count, UsbPipeHandle* readPipes, UsbPipeHandle* writePipes)
    {
        // Done before anything can fail, so old handles are dead even when this connect returns 0.
        ReleaseAll();
        const usbtransport::Settings settings = usbtransport::ReadSettings();
        PipeState& s = State();
        s.overlapped = overlapped != 0;
        s.timeoutMs = settings.transferTimeoutMs;

        auto transport = usbtransport::MakeTransport(settings);
        // Capped at the size of the tables and of the caller's arrays: 130 devices found become
        // 128.
        const int present = std::min(transport->Enumerate(), kUsbPipeMaxDevices);
        if (count != nullptr)
            *count = static_cast<unsigned>(present);
        // The count is already stored here, so a caller passing null arrays still learns it,
        // although the result is 0.
        if (present <= 0 || readPipes == nullptr || writePipes == nullptr)
            return 0;

        for (int i = 0; i < present; ++i)
        {
            std::shared_ptr<usbtransport::Device> device = transport->Open(i);
            if (!device)
                return 0;
            s.writePipes[static_cast<size_t>(i)].reset(new UsbPipeFile{device, true});
            writePipes[i] = s.writePipes[static_cast<size_t>(i)].get();
        }
        // The read pipe takes the device its write pipe already holds instead of opening it a
        // second time.
        for (int i = 0; i < present; ++i)
        {
            s.readPipes[static_cast<size_t>(i)].reset(
                new UsbPipeFile{s.writePipes[static_cast<size_t>(i)]->device, false});
            readPipes[i] = s.readPipes[static_cast<size_t>(i)].get();
        }
        return 1;
    }

    // Opens nothing and leaves connected pipes as they are. When no device is found, `count` is
    // not written.
    int FindNewDevice(unsigned* count)
    {
        const int present = QueryNumDevices();
        if (present <= 0)
            return -1;
        if (count != nullptr)
            *count = static_cast<unsigned>(present);
        return 0;
    }

    int ReadPipe(UsbPipeHandle pipe, void* buffer, uint32_t length, uint32_t* transferred)
    {
        // Stays 0 when the handle or buffer is refused, so the caller never gets a stale count. A
        // null buffer is accepted only with length 0.
        uint32_t moved = 0;
        int ok = 0;
        UsbPipeFile* file = LookupRead(pipe);
        if (file != nullptr && (buffer != nullptr || length == 0))
            ok = ReadStep(*file, static_cast<uint8_t*>(buffer), length, moved, true) ? 1 : 0;
        if (transferred != nullptr)
            *transferred = moved;
        return ok;
    }

    int WritePipe(UsbPipeHandle pipe, const void* buffer, uint32_t length, uint32_t* transferred)
    {
        uint32_t moved = 0;
        int ok = 0;
        UsbPipeFile* file = LookupWrite(pipe);
        if (file != nullptr && (buffer != nullptr || length == 0))
            ok = WriteStep(*file, static_cast<const uint8_t*>(buffer), length, moved) ? 1 : 0;
        if (transferred != nullptr)
            *transferred = moved;
        return ok;
    }

    int ReadMemory(UsbPipeHandle readPipe, UsbPipeHandle writePipe, int32_t value, uint32_t length,
                   void* buffer, int32_t command)
    {
        UsbPipeFile* reader = LookupRead(readPipe);
        UsbPipeFile* writer = LookupWrite(writePipe);
        if (reader == nullptr || writer == nullptr || (buffer == nullptr && length > 0))
            return usbtransport::kRequestHeaderNotSent;
        const auto write = [&](const uint8_t* data, uint32_t n, uint32_t& moved)
        { return WriteStep(*writer, data, n, moved); };
        // Reply chunks may be short, hence the false; RunReadRequest learns the size of each from
        // `moved`.
        const auto read = [&](uint8_t* data, uint32_t n, uint32_t& moved)
        { return ReadStep(*reader, data, n, moved, false); };
        // The request takes the command first, whereas this function receives it last.
        return usbtransport::RunReadRequest({command, value, length}, static_cast<uint8_t*>(buffer), write,
                                            read, State().timeoutMs);
    }

    int WriteMemory(UsbPipeHandle writePipe, int32_t value, uint32_t length, const void* data,
                    int32_t command)
    {
        UsbPipeFile* writer = LookupWrite(writePipe);
        if (writer == nullptr || (data == nullptr && length > 0))
            return usbtransport::kRequestHeaderNotSent;
        const auto write = [&](const uint8_t* bytes, uint32_t n, uint32_t& moved)
        { return WriteStep(*writer, bytes, n, moved); };
        return usbtransport::RunWriteRequest({command, value, length}, static_cast<const uint8_t*>(data),
                                             write, State().timeoutMs);
    }

} // extern "C"
