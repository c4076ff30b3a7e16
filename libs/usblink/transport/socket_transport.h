#pragma once

// The instrument simulator's side of the link: one Unix stream connection is
// one instrument. Frames (little-endian):
//   host -> sim  'W' uint32 n, n bytes      one bulk-out transfer, no reply
//   host -> sim  'R' uint32 n               one bulk-in transfer of up to n bytes
//   sim -> host  'D' uint32 m, m bytes      its answer, 0 <= m <= n

#include <mutex>
#include <string>

#include "transport.h"

namespace usbtransport
{

class SocketDevice : public Device
{
  public:
    explicit SocketDevice(int fd);
    ~SocketDevice() override;

    const EndpointLayout& Layout() const override { return m_layout; }
    TransferResult Write(const uint8_t* data, uint32_t length, int timeoutMs) override;
    TransferResult Read(uint8_t* data, uint32_t length, int timeoutMs) override;
    void Disconnect() override;

  private:
    // Once a frame is cut short the stream is out of step with the
    // simulator, so the connection stays failed until it is reopened.
    void Break();

    std::mutex m_sendMutex; // a read request and a write may meet on one connection
    int m_fd;
    bool m_broken = false;
    EndpointLayout m_layout;
};

class SocketTransport : public Transport
{
  public:
    // `timeoutMs` bounds each connect, as it bounds each transfer.
    SocketTransport(std::string path, int timeoutMs) : m_path(std::move(path)), m_timeoutMs(timeoutMs) {}

    int Enumerate() override;
    std::unique_ptr<Device> Open(int index) override;
    bool Reset(int waitMs) override;

  private:
    std::string m_path;
    int m_timeoutMs;
};

} // namespace usbtransport
