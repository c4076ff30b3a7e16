#include "remote/transport/vxibridge.h"

#include <algorithm>
#include <chrono>
#include <mutex>

#include "core/globals.h"
#include "core/threadutils.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpireply.h"
#include "remote/core/scpistartup.h"
#include "remote/core/vxi11link.h"
#include "remote/transport/cmdqueue.h"

CVxiBridge::CVxiBridge()
    : m_transWrite(platform::CreateEvent("TRANSWRITE", false)),
      m_transRead(platform::CreateEvent("TRANSREAD", false))
{
}

CVxiBridge::~CVxiBridge()
{
    Stop();
}

bool CVxiBridge::Start(const CVxi11Server::Options& options)
{
    if (m_running)
        return false;
    ScpiSetReplySink(kScpiSourceVxi11,
                     [this](const char* bytes, std::size_t count) { AppendReply(bytes, count); });
    if (!m_server.Start(options))
    {
        ScpiSetReplySink(kScpiSourceVxi11, nullptr);
        return false;
    }
    m_running = true;
    m_commandThread = ThreadUtils::StartThread([this] { CommandThread(); });
    return true;
}

void CVxiBridge::Stop()
{
    if (!m_running.exchange(false))
        return;
    m_server.Stop();
    if (m_commandThread.joinable())
        m_commandThread.join();
    ScpiSetReplySink(kScpiSourceVxi11, nullptr);
}

void CVxiBridge::AppendReply(const char* bytes, std::size_t count)
{
    std::lock_guard lock(g_Vxi11ReplyLock);
    m_reply.append(bytes, count);
}

bool CVxiBridge::HasReply() const
{
    std::lock_guard lock(g_Vxi11ReplyLock);
    return !m_reply.empty();
}

void CVxiBridge::ClearReply()
{
    std::lock_guard lock(g_Vxi11ReplyLock);
    m_reply.clear();
}

void CVxiBridge::SeparateOpcQuery(std::string& message)
{
    const std::size_t at = message.find("*OPC?");
    if (at != std::string::npos && at >= 2 && message[at - 1] != ';')
        message.insert(at, 1, ';');
}

void CVxiBridge::CommandThread()
{
    while (m_running)
    {
        if (g_CmdQueue.Wait())
        {
            PendingRemoteCommands = 0;
            continue;
        }
        std::string message;
        long link = 0;
        unsigned long ioTimeout = 0;
        if (!g_CmdQueue.Pop(message, &link, &ioTimeout) || message.empty())
            continue;
        // A link that is gone (destroyed, its channel closed) left its
        // queued messages with nobody to read their replies.
        if (link != 0 && !VxiReadBufferOpen(link))
            continue;
        ExecuteMessage(message, link, ioTimeout);
    }
}

void CVxiBridge::ExecuteMessage(std::string& message, long link, unsigned long ioTimeout)
{
    SeparateOpcQuery(message);
    {
        std::lock_guard lock(ScpiCommandLock());
        int queries = 0;
        const int n = SplitProgramMessage(message, ScpiLink::Vxi11, m_commands, queries);
        PendingRemoteCommands = n;
        if (n < 1)
            return;
        ScpiBeginMessage(n, queries);
        if (VxiHasUnreadReply(link))
            ScpiPushError(-410, nullptr, false);
        VxiClearReadBuffer(link, true);
        ClearReply();
        CScpiHost& host = ScpiHost();
        for (const ScpiNodeList& nodes : m_commands)
        {
            ScpiCommandRecord record;
            ScpiCommandSource = kScpiSourceVxi11;
            // While the program starts its interface thread is busy with
            // that: the few commands that work then run here.
            if (ScpiRunIfStarting(nodes))
            {
                if (PendingRemoteCommands > 0)
                    --PendingRemoteCommands;
            }
            else if (ScpiDecodeHeader(nodes, record))
                host.RunOnUiThread([&record] { ScpiOnRemoteCommand(record); });
            else if (PendingRemoteCommands > 0)
                --PendingRemoteCommands;
        }
        ScpiEndMessage();
    }
    const std::size_t query = message.find('?', 1);
    if (query == std::string::npos)
        return;
    // Replies are produced while the commands execute; wait out the client's
    // own time-out only for one that has not come, while its link is open.
    long t = static_cast<long>(std::min<unsigned long>(ioTimeout, 3600000));
    bool replied = false;
    while (t > 0 && m_running && (link == 0 || VxiReadBufferOpen(link)))
    {
        if (HasReply())
        {
            std::string reply;
            {
                std::lock_guard lock(g_Vxi11ReplyLock);
                reply = m_reply;
            }
            VxiLoadReadBuffer(link, reply.data(), reply.size());
            replied = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        t -= 10;
    }
    if (!replied && (link == 0 || VxiReadBufferOpen(link)))
        ScpiPushError(-420, nullptr, false);
    ClearReply();
}
