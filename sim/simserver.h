#pragma once

// Serves one CInstrumentSim on a Unix stream socket, the way the USB link's
// simulator seam expects: one connection is one attached instrument, one
// client at a time, a new connection accepted after a client leaves.
// Frames, little-endian: host 'W' u32 n + n bytes (one bulk-out transfer);
// host 'R' u32 n (one bulk-in transfer of up to n bytes), answered with
// 'D' u32 m + m bytes, m <= n.

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "sim/instrumentsim.h"

namespace sim
{

class CSimServer
{
  public:
    explicit CSimServer(CInstrumentSim& instrument);
    ~CSimServer();
    CSimServer(const CSimServer&) = delete;
    CSimServer& operator=(const CSimServer&) = delete;

    // Appends one line per request to `path` (before Start). False when the
    // file cannot be opened.
    bool SetLogFile(const std::string& path);
    // Binds and listens on `socketPath` (an existing socket file there is
    // replaced) and serves on a thread of its own.
    bool Start(const std::string& socketPath, std::string* error = nullptr);
    void Stop();
    // Closes the current client connection, as if the cable were pulled.
    void DropClient();
    int ConnectionsAccepted() const { return m_accepted.load(); }

  private:
    void Run();
    void Serve(int client);
    bool ReadExact(int fd, void* buffer, size_t length);
    bool WriteAll(int fd, const void* buffer, size_t length);

    CInstrumentSim& m_instrument;
    std::string m_socketPath;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_client{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_drop{false};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
    std::FILE* m_log = nullptr;
    std::mutex m_logMutex;
};

} // namespace sim
