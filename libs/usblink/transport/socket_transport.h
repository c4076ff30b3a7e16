#pragma once

// The instrument simulator's side of the link: one Unix stream connection is
// one instrument. Frames (little-endian):
//   host -> sim  'W' uint32 n, n bytes      one bulk-out transfer, no reply
//   host -> sim  'R' uint32 n               one bulk-in transfer of up to n bytes
//   sim -> host  'D' uint32 m, m bytes      its answer, 0 <= m <= n

#include <chrono>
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
    // The write frame and the read frame in one send.
    Exchange WriteThenRead(const uint8_t* out, uint32_t outLength, uint8_t* in, uint32_t inLength,
                           int timeoutMs) override;
    // The same two frames sent now; the answer taken by ReadAsked.
    TransferResult WriteAskingRead(const uint8_t* out, uint32_t outLength, uint32_t inLength,
                                   int timeoutMs) override;
    TransferResult ReadAsked(uint8_t* in, uint32_t inLength, int timeoutMs) override;
    void Disconnect() override;

  private:
    // Once a frame is cut short the stream is out of step with the
    // simulator, so the connection stays failed until it is reopened.
    void Break();
    // Whether the answer may be in the stream already when it is received.
    enum class AnswerExpected
    {
        Later,   // the request has just gone out: wait for it first
        MayHave, // asked for ahead: take what is there before any wait
    };
    // The answer to a read frame already sent, into data (at most length bytes).
    TransferResult ReceiveDataFrame(uint8_t* data, uint32_t length,
                                    std::chrono::steady_clock::time_point deadline,
                                    AnswerExpected expected = AnswerExpected::Later);
    // False once broken; a transfer other than ReadAsked while an asked
    // answer is unread breaks the connection. Callers hold m_sendMutex.
    bool Usable();
    // The write frame, and a read frame for inLength above 0, in one send.
    // Callers hold m_sendMutex.
    bool SendWriteAndReadFrames(const uint8_t* out, uint32_t outLength, uint32_t inLength,
                                std::chrono::steady_clock::time_point deadline);

    std::mutex m_sendMutex; // a read request and a write may meet on one connection
    int m_fd;
    bool m_broken = false;
    // A read frame went out through WriteAskingRead and its answer is unread.
    bool m_readAsked = false;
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
