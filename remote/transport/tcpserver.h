#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class ScpiRegistry;

// The SCPI socket server: one client at a time on TCP port 5025 sends program
// messages as text lines and reads the replies on the same connection. A new
// connection replaces the current one. Each line (ended by a line feed) is one
// program message, however the network cut it into segments; its commands
// execute on the client thread. Replies leave without waiting for the
// client: what it has not taken yet waits in the connection's reply queue,
// sent before its next message runs, so a client that stops reading holds
// no other link. A client that reset its connection has its unexecuted
// input dropped; one that only ended its writing (half-close) gets its
// commands executed and their replies, then the server closes. A client
// replaced by a new connection has the lines it sent before run first (and,
// when it had closed, its last text without a line feed), its waits ended at
// once. The commands decode through the registry the server is given.
class CTcpServer
{
  public:
    static constexpr std::uint16_t kDefaultPort = 5025;
    // The longest message kept; a longer one is refused with -223.
    static constexpr std::size_t kMaxMessage = 1048575;
    // A tail without a line feed is taken as a message after this pause.
    static constexpr int kIdleMessageMs = 500;
    // A client that takes none of its replies for this long is disconnected.
    static constexpr int kUnreadReplyMs = 10000;
    // Replies one message may leave unsent before its client is disconnected.
    static constexpr std::size_t kMaxUnsentReply = std::size_t{64} << 20;

    explicit CTcpServer(ScpiRegistry& registry);
    virtual ~CTcpServer();
    CTcpServer(const CTcpServer&) = delete;
    CTcpServer& operator=(const CTcpServer&) = delete;

    // Opens the listening socket (every local address unless address names
    // one; port 0 picks a free port) and starts the accept thread.
    bool Listen(std::uint16_t port = kDefaultPort, const char* address = nullptr);
    // Ends the service: the client is disconnected and every thread joined.
    void Stop();
    // Hands reply bytes to the client's connection without waiting for it:
    // the count taken (sent or queued), -1 without a client or when the
    // connection has failed or is ending.
    int Send(const char* bytes, std::size_t count);
    // How long a client may leave its replies unread (tests shorten it).
    void SetUnreadReplyLimit(int ms) { m_unreadReplyMs = ms; }

    std::uint16_t Port() const { return m_port; }
    int LastError() const { return m_lastError.load(); }
    // Whether a client is connected (one that left is let go at once).
    bool HasClient() const { return m_clientSocket.load() >= 0; }

  private:
    void AcceptThread();
    void ClientThread(int socket);
    // Ends the current client. With `runReceived` (a new connection replaces
    // it) what it had sent by then runs first.
    void DropClient(bool runReceived = false);
    // Sends the queued replies; false when the client took none for the
    // limit or the connection failed, and the connection is then ended.
    bool Flush(int socket);
    // Executes one message and sends its replies; false when the connection
    // is to end.
    bool RunMessage(int socket, const std::string& message);

    ScpiRegistry& m_registry;
    int m_listenSocket = -1;
    std::atomic<int> m_clientSocket{-1};
    std::atomic<int> m_lastError{0};
    std::atomic<bool> m_stop{true};
    std::thread m_acceptThread;
    std::thread m_clientThread;
    std::uint16_t m_port = 0;
    std::atomic<int> m_unreadReplyMs{kUnreadReplyMs};
    // Set while the current client is being disconnected.
    std::atomic<bool> m_dropping{false};
    // Set while a replaced client's received input runs: the bytes still to
    // be read of it, and whether it had ended its writing.
    std::atomic<bool> m_draining{false};
    std::atomic<long long> m_drainBytes{0};
    std::atomic<bool> m_drainPeerClosed{false};
    std::mutex m_outLock; // the reply queue and its state
    std::string m_out;    // reply bytes the client has not taken yet
    bool m_outFailed = false;
};
