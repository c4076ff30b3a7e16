/*
 * Carries the program's SPI and GPIO calls to a module simulator over a Unix socket, or answers
 * them as if no device were there. UsbSpiBridge makes that choice on first use and keeps the
 * result in a shared pointer. In the simulated form the public methods pack their arguments into
 * three 32-bit words and an optional payload, and Call sends the frame and reads the answer under
 * one lock, connecting when needed. An exchange that breaks off closes the socket, so the next
 * call starts on a fresh stream. CreateDeviceList has to run before GetDeviceInfo, which reads
 * only the list stored by it.
 */
#include "platform/usbspibridge.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/lebytes.h"
#include "platform/unixstream.h"
#include "platform/usbspiwire.h"

namespace platform
{

namespace
{
constexpr int kFailed = 4; // the driver's "I/O error"
// Each send and receive to the module simulator gives up after this long.
constexpr int kModuleIoLimitSeconds = 5;

// No bridge: nothing listed, nothing opened.
class CNoBridge final : public IUsbSpiBridge
{
  public:
    // An empty list is a success, so a caller sees "no interface" here and not a driver error.
    int CreateDeviceList(uint32_t* count) override
    {
        if (count)
            *count = 0;
        return 0;
    }
    int GetDeviceInfo(uint32_t, BridgeInterfaceInfo*) override { return kFailed; }
    int OpenByDescription(const std::string&, BridgeHandle* handle) override
    {
        if (handle)
            *handle = 0;
        return kFailed;
    }
    int Close(BridgeHandle) override { return kFailed; }
    int SpiMasterInit(BridgeHandle, int, int, int, int, int) override { return kFailed; }
    int SpiSetDrivingStrength(BridgeHandle, int, int, int) override { return kFailed; }
    int SpiMasterSetLines(BridgeHandle, int) override { return kFailed; }
    int SpiWrite(BridgeHandle, const uint8_t*, uint16_t, uint16_t* transferred, bool) override
    {
        return Zero(transferred);
    }
    int SpiRead(BridgeHandle, uint8_t*, uint16_t, uint16_t* transferred, bool) override
    {
        return Zero(transferred);
    }
    int SpiReadWrite(BridgeHandle, uint8_t*, const uint8_t*, uint16_t, uint16_t* transferred, bool) override
    {
        return Zero(transferred);
    }
    int SpiMultiReadWrite(BridgeHandle, uint8_t*, const uint8_t*, uint16_t, uint16_t, uint16_t,
                          uint32_t* read) override
    {
        if (read)
            *read = 0;
        return kFailed;
    }
    int GpioInit(BridgeHandle, const int[4]) override { return kFailed; }
    int SetSuspendOut(BridgeHandle, bool) override { return kFailed; }
    int SetWakeUpInterrupt(BridgeHandle, bool) override { return kFailed; }
    int GpioWrite(BridgeHandle, int, bool) override { return kFailed; }

  private:
    // Shared by the transfer calls with a 16-bit count: the caller's count is cleared as well, so
    // it never keeps a stale value beside the failure.
    static int Zero(uint16_t* transferred)
    {
        if (transferred)
            *transferred = 0;
        return kFailed;
    }
};

// The simulated form: one request and its answer per call, one call at a time.
class CSimulatedBridge final : public IUsbSpiBridge
{
  public:
    // Does not connect; the first Call does, so the object can be made before the simulator
    // listens.
    explicit CSimulatedBridge(std::string path) : m_path(std::move(path)) {}
    ~CSimulatedBridge() override { Disconnect(); }

    int CreateDeviceList(uint32_t* count) override
    {
        Answer a;
        const int status = Call(usbspiwire::kList, 0, 0, 0, 0, nullptr, 0, a);
        const uint32_t entry = usbspiwire::kSerialBytes + usbspiwire::kDescriptionBytes;
        // Taken only after Call has released m_lock, so GetDeviceInfo never waits for the socket.
        // The old list is dropped even when the call failed.
        std::lock_guard lock(m_listLock);
        m_list.clear();
        // The payload must hold exactly 16 + 64 = 80 bytes per interface, so a count of 2 needs
        // 160. On a mismatch nothing is parsed, and a nonzero count then fails the comparison at
        // the end.
        if (status == 0 && a.payload.size() == size_t(a.count) * entry)
            for (uint32_t i = 0; i < a.count; ++i)
            {
                const uint8_t* p = a.payload.data() + size_t(i) * entry;
                BridgeInterfaceInfo info;
                // The answer carries no ids, so they follow from the position: the first interface
                // gets id 0 and location 1.
                info.id = i;
                info.locationId = i + 1;
                info.serialNumber = Text(p, usbspiwire::kSerialBytes);
                info.description = Text(p + usbspiwire::kSerialBytes, usbspiwire::kDescriptionBytes);
                m_list.push_back(info);
            }
        if (count)
            *count = uint32_t(m_list.size());
        return status == 0 && m_list.size() == a.count ? 0 : kFailed;
    }

    int GetDeviceInfo(uint32_t index, BridgeInterfaceInfo* info) override
    {
        std::lock_guard lock(m_listLock);
        // Before a successful CreateDeviceList the list is empty, so every index fails.
        if (!info || index >= m_list.size())
            return kFailed;
        *info = m_list[index];
        return 0;
    }

    int OpenByDescription(const std::string& description, BridgeHandle* handle) override
    {
        Answer a;
        // Cut to the 64 bytes a listed description can have. It is sent without an ending zero;
        // the frame's payload length marks its end.
        const std::string d = description.substr(0, usbspiwire::kDescriptionBytes);
        const int status = Call(usbspiwire::kOpen, 0, 0, 0, 0, reinterpret_cast<const uint8_t*>(d.data()),
                                uint32_t(d.size()), a);
        // The answer's count is the handle here. On failure the caller gets 0, the value for no
        // handle.
        if (handle)
            *handle = status == 0 ? a.count : 0;
        return status;
    }

    int Close(BridgeHandle handle) override { return Simple(usbspiwire::kClose, handle, 0, 0, 0); }

    int SpiMasterInit(BridgeHandle handle, int ioLines, int clockDivider, int polarity, int phase,
                      int chipSelectMap) override
    {
        // One byte for each code, because the frame has only three argument words: divider 2,
        // polarity 1 and phase 1 give 0x010102. Higher bits of a code are masked off so that they
        // cannot spill into its neighbour.
        const uint32_t b =
            uint32_t(clockDivider & 0xFF) | uint32_t(polarity & 0xFF) << 8 | uint32_t(phase & 0xFF) << 16;
        return Simple(usbspiwire::kSpiInit, handle, uint32_t(ioLines), b, uint32_t(chipSelectMap));
    }

    int SpiSetDrivingStrength(BridgeHandle handle, int clock, int io, int chipSelect) override
    {
        return Simple(usbspiwire::kSpiDriving, handle, uint32_t(clock), uint32_t(io), uint32_t(chipSelect));
    }

    int SpiMasterSetLines(BridgeHandle handle, int ioLines) override
    {
        return Simple(usbspiwire::kSpiLines, handle, uint32_t(ioLines), 0, 0);
    }

    int SpiWrite(BridgeHandle handle, const uint8_t* data, uint16_t count, uint16_t* transferred,
                 bool endTransaction) override
    {
        Answer a;
        // Without data the length goes out as 0, since Call would otherwise read from the null
        // pointer.
        const int status =
            Call(usbspiwire::kSpiWrite, handle, endTransaction, 0, 0, data, data ? count : 0, a);
        // Limited to the requested count before narrowing to 16 bits: an answer of 65537 for a
        // 100-byte write is reported as 100, where the bare cast would give 1.
        if (transferred)
            *transferred = status == 0 ? uint16_t(std::min<uint32_t>(a.count, count)) : 0;
        return status;
    }

    int SpiRead(BridgeHandle handle, uint8_t* data, uint16_t count, uint16_t* transferred,
                bool endTransaction) override
    {
        Answer a;
        const int status = Call(usbspiwire::kSpiRead, handle, endTransaction, count, 0, nullptr, 0, a);
        return Received(status, a, data, count, transferred);
    }

    int SpiReadWrite(BridgeHandle handle, uint8_t* in, const uint8_t* out, uint16_t count,
                     uint16_t* transferred, bool endTransaction) override
    {
        Answer a;
        const int status =
            Call(usbspiwire::kSpiReadWrite, handle, endTransaction, 0, 0, out, out ? count : 0, a);
        return Received(status, a, in, count, transferred);
    }

    int SpiMultiReadWrite(BridgeHandle handle, uint8_t* in, const uint8_t* out, uint16_t singleWrite,
                          uint16_t multiWrite, uint16_t multiRead, uint32_t* read) override
    {
        Answer a;
        // The two parts lie back to back in `out`. Their sum can reach 131070, above kMaxPayload;
        // Call then fails without sending anything.
        const uint32_t n = out ? uint32_t(singleWrite) + multiWrite : 0;
        const int status = Call(usbspiwire::kSpiMulti, handle, singleWrite, multiWrite, multiRead, out, n, a);
        // Count is named because multiRead is 16 bits wide and *read 32, so the compiler could not
        // deduce one type from both.
        return Received<uint32_t>(status, a, in, multiRead, read);
    }

    int GpioInit(BridgeHandle handle, const int directions[4]) override
    {
        uint32_t packed = 0;
        for (int i = 0; i < 4; ++i)
            packed |= uint32_t(directions ? directions[i] & 0xFF : 0) << (8 * i);
        return Simple(usbspiwire::kGpioInit, handle, packed, 0, 0);
    }
    int SetSuspendOut(BridgeHandle handle, bool on) override
    {
        return Simple(usbspiwire::kSuspendOut, handle, on, 0, 0);
    }
    int SetWakeUpInterrupt(BridgeHandle handle, bool on) override
    {
        return Simple(usbspiwire::kWakeUp, handle, on, 0, 0);
    }
    int GpioWrite(BridgeHandle handle, int line, bool level) override
    {
        return Simple(usbspiwire::kGpioWrite, handle, uint32_t(line), level, 0);
    }

  private:
    struct Answer
    {
        uint32_t count = 0;
        std::vector<uint8_t> payload;
    };

    // Reads a fixed-width field that is zero-padded only when the text is shorter: a serial number
    // of 16 characters has no ending zero, so the search stops at n.
    static std::string Text(const uint8_t* p, size_t n)
    {
        const void* end = std::memchr(p, 0, n);
        return std::string(reinterpret_cast<const char*>(p),
                           end ? size_t(static_cast<const uint8_t*>(end) - p) : n);
    }

    // Copies what the answer holds, at most `count` bytes, and says how many.
    template <typename Count>
    static int Received(int status, const Answer& a, uint8_t* data, Count count, Count* transferred)
    {
        // The length comes from the payload that arrived, not from a.count. With 10 bytes wanted,
        // a 6-byte answer reports 6, and a 20-byte one copies 10 and drops the rest. A failed
        // status or null buffer reports 0.
        Count got = 0;
        if (status == 0 && data)
        {
            got = Count(std::min<size_t>(a.payload.size(), count));
            std::memcpy(data, a.payload.data(), got);
        }
        if (transferred)
            *transferred = got;
        return status;
    }

    // For operations without a payload whose answer matters only by its status.
    int Simple(uint8_t op, BridgeHandle handle, uint32_t a, uint32_t b, uint32_t c)
    {
        Answer answer;
        return Call(op, handle, a, b, c, nullptr, 0, answer);
    }

    // Needs m_lock held, as it may set m_fd. An open descriptor is reused without a test; a dead
    // peer shows up in the send or receive that follows.
    bool Connect()
    {
        if (m_fd >= 0)
            return true;
        // A module simulator that stops answering must not hang the caller.
        m_fd = ConnectUnixStream(m_path, kModuleIoLimitSeconds);
        return m_fd >= 0;
    }

    void Disconnect()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Marks the stream as gone, which makes the next Connect open a new one and keeps the
        // descriptor from being closed twice.
        m_fd = -1;
    }

    bool SendAll(const uint8_t* p, size_t n)
    {
        while (n > 0)
        {
            // send may take only part of the buffer, hence the loop. MSG_NOSIGNAL turns a closed
            // peer into an error return; without it SIGPIPE would by default end the program.
            const ssize_t k = ::send(m_fd, p, n, MSG_NOSIGNAL);
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0)
                return false;
            p += k;
            n -= size_t(k);
        }
        return true;
    }

    bool ReceiveAll(uint8_t* p, size_t n)
    {
        while (n > 0)
        {
            const ssize_t k = ::recv(m_fd, p, n, 0);
            if (k < 0 && errno == EINTR)
                continue;
            // 0 means the peer closed the stream. A receive that ran into the time limit returns
            // -1 and ends here too.
            if (k <= 0)
                return false;
            p += k;
            n -= size_t(k);
        }
        return true;
    }

    // One complete exchange. Returns the simulator's own status, or kFailed when no whole answer
    // came; `answer` is only meaningful when the result is 0.
    int Call(uint8_t op, BridgeHandle handle, uint32_t a, uint32_t b, uint32_t c, const uint8_t* payload,
             uint32_t length, Answer& answer)
    {
        // Held from the first byte sent to the last received: answers carry no request number, so
        // only this order ties an answer to its request.
        std::lock_guard lock(m_lock);
        if (length > usbspiwire::kMaxPayload || !Connect())
            return kFailed;
        // The bytes after op start as zero, which also fills the three pad bytes before the
        // handle.
        uint8_t head[usbspiwire::kRequestHead] = {op};
        le::PutU32(head + 4, handle);
        le::PutU32(head + 8, a);
        le::PutU32(head + 12, b);
        le::PutU32(head + 16, c);
        le::PutU32(head + 20, length);
        uint8_t reply[usbspiwire::kAnswerHead];
        if (!SendAll(head, sizeof head) || (length && !SendAll(payload, length)) ||
            !ReceiveAll(reply, sizeof reply))
        {
            // The stream may hold half a request or a late answer. Kept open, it would hand those
            // bytes to the next call as its answer.
            Disconnect();
            return kFailed;
        }
        const int32_t status = le::GetI32(reply);
        answer.count = le::GetU32(reply + 4);
        const uint32_t n = le::GetU32(reply + 8);
        // An answer longer than any request can ask for is no answer.
        if (n > usbspiwire::kMaxPayload)
        {
            // The announced bytes are left unread, so this stream cannot be used further. The test
            // comes before resize, which bounds the allocation to 70000 bytes.
            Disconnect();
            return kFailed;
        }
        answer.payload.resize(n);
        if (n && !ReceiveAll(answer.payload.data(), n))
        {
            Disconnect();
            return kFailed;
        }
        return status;
    }

    const std::string m_path;
    // Guards m_fd and the order of bytes on the stream; m_listLock guards m_list alone. No method
    // holds both at once.
    std::mutex m_lock;
    int m_fd = -1;
    std::mutex m_listLock;
    std::vector<BridgeInterfaceInfo> m_list;
};

// Covers the choice and replacement of g_bridge, not the calls made on the bridge, which runs its
// own locking.
std::mutex g_bridgeLock;
std::unique_ptr<IUsbSpiBridge> g_bridge;
} // namespace

IUsbSpiBridge& UsbSpiBridge()
{
    std::lock_guard lock(g_bridgeLock);
    if (!g_bridge)
    {
        // Read only while no bridge is held: on first use, and again after SetUsbSpiBridge was
        // given null. An empty value counts as unset.
        const char* path = std::getenv("ORVIX_ECAL_SIM");
        if (path && *path)
            g_bridge = CreateSimulatedUsbSpiBridge(path);
        else
            g_bridge = std::make_unique<CNoBridge>();
    }
    // The reference outlives the lock but not the bridge: SetUsbSpiBridge destroys the old one, so
    // callers must not use a reference obtained before it.
    return *g_bridge;
}

void SetUsbSpiBridge(std::unique_ptr<IUsbSpiBridge> bridge)
{
    std::lock_guard lock(g_bridgeLock);
    // The previous bridge is destroyed in this assignment; a simulated one closes its socket then.
    g_bridge = std::move(bridge);
}

std::unique_ptr<IUsbSpiBridge> CreateSimulatedUsbSpiBridge(const std::string& socketPath)
{
    return std::make_unique<CSimulatedBridge>(socketPath);
}

} // namespace platform
