#include "sim/simserver.h"

#include <algorithm>

namespace sim
{

namespace
{

// Larger bulk-out transfers than this are no request of the program.
constexpr uint32_t kMaxTransfer = 64u << 20;

} // namespace

CSimServer::CSimServer(CInstrumentSim& instrument) : m_instrument(instrument) {}

void CSimServer::OnAccept()
{
    // A connection stands for the device enumerated afresh; a request the
    // last host left half sent would otherwise swallow the new host's.
    m_instrument.ResetTransfers();
}

CSimServer::~CSimServer()
{
    Stop();
    m_instrument.SetRequestSink(nullptr);
    if (m_log)
        std::fclose(m_log);
}

bool CSimServer::SetLogFile(const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "a");
    if (!f)
        return false;
    if (m_log)
        std::fclose(m_log);
    m_log = f;
    m_instrument.SetRequestSink(
        [this](const SimRequest& request)
        {
            std::lock_guard lock(m_logMutex);
            std::fprintf(m_log, "%s\n", CInstrumentSim::FormatLogLine(request).c_str());
            std::fflush(m_log);
        });
    return true;
}

void CSimServer::Serve(int client)
{
    Bytes buffer;
    for (;;)
    {
        uint8_t frame[5];
        if (!ReadExact(client, frame, 5))
            return;
        const uint32_t n = GetU32(frame + 1);
        if (frame[0] == 'W')
        {
            if (n > kMaxTransfer)
                return;
            buffer.resize(n);
            if (!ReadExact(client, buffer.data(), n))
                return;
            m_instrument.BulkOut(buffer.data(), n);
        }
        else if (frame[0] == 'R')
        {
            const std::optional<Bytes> reply = m_instrument.BulkIn(n);
            if (!reply)
                continue;
            // The frame goes in one send, so that the host wakes once for it.
            uint8_t header[5];
            header[0] = 'D';
            PutU32(header + 1, static_cast<uint32_t>(reply->size()));
            if (!WriteAll(client, header, sizeof header, reply->data(), reply->size()))
                return;
        }
        else
        {
            return;
        }
    }
}

} // namespace sim
