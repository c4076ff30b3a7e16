#pragma once

// Serves one CInstrumentSim on a Unix stream socket, the way the USB link's
// simulator seam expects: one connection is one attached instrument, one
// client at a time, a new connection accepted after a client leaves.
// Frames, little-endian: host 'W' u32 n + n bytes (one bulk-out transfer);
// host 'R' u32 n (one bulk-in transfer of up to n bytes), answered with
// 'D' u32 m + m bytes, m <= n.

#include <cstdio>
#include <mutex>
#include <string>

#include "sim/instrumentsim.h"
#include "sim/unixserver.h"

namespace sim
{

class CSimServer final : public CUnixServer
{
  public:
    explicit CSimServer(CInstrumentSim& instrument);
    ~CSimServer() override;

    // Appends one line per request to `path` (before Start). False when the
    // file cannot be opened.
    bool SetLogFile(const std::string& path);

  private:
    void OnAccept() override;
    void Serve(int client) override;

    CInstrumentSim& m_instrument;
    std::FILE* m_log = nullptr;
    std::mutex m_logMutex;
};

} // namespace sim
