#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/event.h"

// The VXI-11 device server "inst0": the core channel's procedures on the
// RPC library, registered with the system's port mapper. Each create_link
// opens a link of its own id, partial write and read buffer. Written messages
// go to the command queue with their link; device_read hands out what the
// bridge's command thread put into that link's read buffer, and a read that
// waits for it (over TCP or UDP) is answered later, never holding the
// other clients.
class CVxi11Server
{
  public:
    // Link ids are handed out from here on, one per create_link.
    static constexpr long kLinkId = 10000;
    // Links kept open at once; a further one takes the place of one whose
    // channel has closed or of the caller's own, or is refused.
    static constexpr std::size_t kMaxLinks = 64;
    static constexpr std::uint16_t kAbortPort = 22353;
    static constexpr unsigned long kMaxRecvSize = 0x100000;
    static constexpr std::size_t kMaxWrite = 0xFFFFF; // 1,048,575: refused

    // The longest a device_read waits for its reply and a message's
    // commands wait (*OPC?), whatever io_timeout the client gives.
    // ORVIX_VXI11_READ_WAIT_MS sets it.
    static constexpr unsigned kDefaultReadWaitMs = 60000;
    static unsigned ReadWaitSetting();

    struct Options
    {
        bool registerWithPortMapper = true;
        std::uint16_t abortPort = kAbortPort; // 0: any free port
        unsigned maxReadWaitMs = ReadWaitSetting();
    };

    CVxi11Server();
    ~CVxi11Server();
    CVxi11Server(const CVxi11Server&) = delete;
    CVxi11Server& operator=(const CVxi11Server&) = delete;

    // Creates the transports, registers the programs and starts serving on a
    // thread of its own. One server per process. False when no transport
    // could be created.
    bool Start(const Options& options);
    void Start() { Start(Options{}); }
    void Stop();

    std::uint16_t TcpPort() const { return m_tcpPort; }
    std::uint16_t UdpPort() const { return m_udpPort; }
    std::uint16_t AbortPort() const { return m_abortPort; }
    // The device_reads on TCP channels that wait for their reply now.
    static std::size_t WaitingReads();

  private:
    void Serve();
    void AbortListener();

    std::atomic<bool> m_stop{true};
    std::thread m_serveThread;
    std::thread m_abortThread;
    int m_abortSocket = -1;
    std::uint16_t m_abortPort = 0;
    std::uint16_t m_tcpPort = 0;
    std::uint16_t m_udpPort = 0;
    bool m_registered = false;
    void* m_udp = nullptr;
    void* m_tcp = nullptr;
    platform::EventHandle m_serverMarker; // "NORVANE_VXI_SERVER", while the server runs
};
