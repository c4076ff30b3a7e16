#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

// The SCPI socket server: one client at a time on TCP port 5025 sends program
// messages as text lines and reads the replies on the same connection. A new
// connection replaces the current one. Each line (ended by a line feed) is one
// program message, however the network cut it into segments; its commands
// execute on the client thread.
class CTcpServer
{
  public:
    static constexpr std::uint16_t kDefaultPort = 5025;
    // The longest message kept; a longer one is refused with -223.
    static constexpr std::size_t kMaxMessage = 1048575;
    // A tail without a line feed is taken as a message after this pause.
    static constexpr int kIdleMessageMs = 500;

    CTcpServer();
    virtual ~CTcpServer();
    CTcpServer(const CTcpServer&) = delete;
    CTcpServer& operator=(const CTcpServer&) = delete;

    // Opens the listening socket (every local address unless address names
    // one; port 0 picks a free port) and starts the accept thread.
    bool Listen(std::uint16_t port = kDefaultPort, const char* address = nullptr);
    // Ends the service: the client is disconnected and every thread joined.
    void Stop();
    // Writes reply bytes to the client: the count written, -1 without a client
    // or the failing call's result.
    int Send(const char* bytes, std::size_t count);

    std::uint16_t Port() const { return m_port; }
    int LastError() const { return m_lastError.load(); }

  private:
    void AcceptThread();
    void ClientThread(int socket);
    void DropClient();

    int m_listenSocket = -1;
    std::atomic<int> m_clientSocket{-1};
    std::atomic<int> m_lastError{0};
    std::atomic<bool> m_stop{true};
    std::thread m_acceptThread;
    std::thread m_clientThread;
    std::uint16_t m_port = 0;
};
