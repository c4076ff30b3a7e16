// The CPU a sweep block's read costs the reading thread on the simulator's
// link: the request through the link library (ReadMemory: the request
// header as a write frame, the read frame, the answer into the caller's
// buffer) against a peer thread that answers with a block of 401 long point
// records, at once or after the time the instrument takes to measure them. Beside it, in the same run, the floor any request and
// answer on such a socket costs: one send of the same request bytes, one
// wait, one receive of the same answer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "libs/usblink/usblink.h"
#include "libs/usblink/transport/device_request_header.h"

namespace
{

constexpr uint32_t kBlockPoints = 401;
constexpr uint32_t kRecordSize = 64;
constexpr uint32_t kBlockBytes = kBlockPoints * kRecordSize;
constexpr int32_t kReadSweepDataCommand = 25;
constexpr size_t kFrameHeader = 5;

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool ReadExactly(int fd, uint8_t* out, size_t n)
{
    while (n > 0)
    {
        const ssize_t got = ::recv(fd, out, n, 0);
        if (got <= 0)
            return false;
        out += got;
        n -= size_t(got);
    }
    return true;
}

// The simulator's framing, answered from a block prepared once: a write
// frame is taken in, a read frame of n bytes gets min(n, block) bytes.
void AnswerFrames(int fd, const std::vector<uint8_t>& block, std::chrono::microseconds measuring)
{
    std::vector<uint8_t> in;
    uint8_t head[kFrameHeader];
    while (ReadExactly(fd, head, sizeof head))
    {
        const uint32_t n = Le32(head + 1);
        if (head[0] == 'W')
        {
            in.resize(n);
            if (!ReadExactly(fd, in.data(), n))
                return;
        }
        else if (head[0] == 'R')
        {
            // The instrument measuring the block's points (the peer busy, as
            // the simulator is while it works them out).
            for (const auto until = std::chrono::steady_clock::now() + measuring;
                 std::chrono::steady_clock::now() < until;)
            {
            }
            const uint32_t m = std::min<uint32_t>(n, uint32_t(block.size()));
            uint8_t frame[kFrameHeader] = {'D', uint8_t(m), uint8_t(m >> 8), uint8_t(m >> 16), uint8_t(m >> 24)};
            iovec pieces[2] = {{frame, sizeof frame}, {const_cast<uint8_t*>(block.data()), m}};
            msghdr message{};
            message.msg_iov = pieces;
            message.msg_iovlen = 2;
            if (::sendmsg(fd, &message, MSG_NOSIGNAL) != ssize_t(sizeof frame + m))
                return;
        }
        else
            return;
    }
}

std::vector<uint8_t> Block()
{
    std::vector<uint8_t> block(kBlockBytes);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = uint8_t(i * 131 + 7);
    return block;
}

// A listening socket in a temporary folder whose one client is answered by
// AnswerFrames on a thread of its own.
class Peer
{
  public:
    explicit Peer(std::chrono::microseconds measuring)
    {
        std::string folder = (std::filesystem::temp_directory_path() / "orvix-link-bench-XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            std::abort();
        m_folder = folder;
        m_path = folder + "/sim.sock";
        m_listen = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, m_path.c_str(), sizeof(addr.sun_path) - 1);
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listen, 4) != 0)
            std::abort();
        m_thread = std::thread(
            [this, block = Block(), measuring]
            {
                // A connection that carries no frame (a device count's probe)
                // ends at once; the next one is served.
                for (;;)
                {
                    const int fd = ::accept(m_listen, nullptr, nullptr);
                    if (fd < 0)
                        return;
                    AnswerFrames(fd, block, measuring);
                    ::close(fd);
                    if (m_stop)
                        return;
                }
            });
    }
    ~Peer()
    {
        m_stop = true;
        ::shutdown(m_listen, SHUT_RDWR);
        // A connect wakes a peer that waits in accept.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, m_path.c_str(), sizeof(addr.sun_path) - 1);
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::close(fd);
        m_thread.join();
        ::close(m_listen);
        std::filesystem::remove_all(m_folder);
    }
    const std::string& Path() const { return m_path; }

  private:
    std::string m_folder;
    std::string m_path;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

int ConnectRaw(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        std::abort();
    return fd;
}

// One block's read request through the link library.
void BM_LinkBlockRead(benchmark::State& state)
{
    Peer peer(std::chrono::microseconds(state.range(0)));
    ::setenv("ORVIX_USB_SIM", peer.Path().c_str(), 1);
    UsbDeviceHandle rd[kUsbMaxDevices];
    UsbDeviceHandle wr[kUsbMaxDevices];
    unsigned count = 0;
    if (ConnectToDevice(1, &count, rd, wr) != 1 || count != 1)
    {
        state.SkipWithError("no link to the peer");
        return;
    }
    std::vector<uint8_t> buffer(kBlockBytes);
    for (auto _ : state)
    {
        if (ReadMemory(rd[0], wr[0], 1, kBlockBytes, buffer.data(), kReadSweepDataCommand) != kUsbRequestOk)
        {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    CloseOpenDevice();
    ::unsetenv("ORVIX_USB_SIM");
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlockBytes);
}
BENCHMARK(BM_LinkBlockRead)->ArgName("answer_us")->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

// The floor: the same request bytes in one send, one wait, the answer
// received straight into a buffer of its size.
void BM_LinkBlockReadFloor(benchmark::State& state)
{
    Peer peer(std::chrono::microseconds(state.range(0)));
    const int fd = ConnectRaw(peer.Path());
    const auto header = EncodeDeviceRequestHeader({kReadSweepDataCommand, 1, kBlockBytes});
    std::vector<uint8_t> request = {'W', uint8_t(header.size()), 0, 0, 0};
    request.insert(request.end(), header.begin(), header.end());
    const uint8_t read[kFrameHeader] = {'R', uint8_t(kBlockBytes), uint8_t(kBlockBytes >> 8),
                                        uint8_t(kBlockBytes >> 16), 0};
    request.insert(request.end(), std::begin(read), std::end(read));
    std::vector<uint8_t> answer(kFrameHeader + kBlockBytes);
    for (auto _ : state)
    {
        if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size()))
        {
            state.SkipWithError("send failed");
            break;
        }
        size_t got = 0;
        while (got < answer.size())
        {
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, -1);
            const ssize_t n = ::recv(fd, answer.data() + got, answer.size() - got, MSG_DONTWAIT);
            if (n > 0)
                got += size_t(n);
            else if (n == 0)
                break;
        }
        benchmark::DoNotOptimize(answer.data());
    }
    ::close(fd);
    state.SetBytesProcessed(int64_t(state.iterations()) * kBlockBytes);
}
BENCHMARK(BM_LinkBlockReadFloor)->ArgName("answer_us")->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
