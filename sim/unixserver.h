#pragma once

// A server on a Unix stream socket that serves one client at a time on a
// thread of its own; a new connection is accepted after a client leaves.
// What a connection carries is the derived class's.

#include <atomic>
#include <string>
#include <thread>

namespace sim
{

class CUnixServer
{
  public:
    CUnixServer() = default;
    // A derived class stops the server in its own destructor, before its
    // members go.
    virtual ~CUnixServer();
    CUnixServer(const CUnixServer&) = delete;
    CUnixServer& operator=(const CUnixServer&) = delete;

    // Binds and listens on `socketPath` (an existing socket file there is
    // replaced) and serves on a thread of its own.
    bool Start(const std::string& socketPath, std::string* error = nullptr);
    void Stop();
    // Closes the current client connection, as if the cable were pulled.
    void DropClient();
    int ConnectionsAccepted() const { return m_accepted.load(); }

  protected:
    // Called on the server thread for each accepted connection, before Serve.
    virtual void OnAccept() {}
    // Serves the client until it leaves or a read fails.
    virtual void Serve(int client) = 0;
    // False when the peer left, the server stops or the client is dropped.
    bool ReadExact(int fd, void* buffer, size_t length);
    bool WriteAll(int fd, const void* buffer, size_t length);
    // The two pieces in order, as one stream, without joining them first.
    bool WriteAll(int fd, const void* head, size_t headLength, const void* body, size_t bodyLength);

  private:
    void Run();

    std::string m_socketPath;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_drop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
};

} // namespace sim
