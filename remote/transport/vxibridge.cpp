#include "remote/transport/vxibridge.h"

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

namespace
{
// Whether the command asks for a reply: a '?' in its header, not in its
// parameter (a file name may hold one).
bool IsQueryCommand(const ScpiNodeList& nodes)
{
    if (nodes.empty())
        return false;
    const std::string& last = nodes.back();
    return last.substr(0, last.find(' ')).find('?') != std::string::npos;
}
} // namespace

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
        if (!g_CmdQueue.Pop(message, &link, &ioTimeout))
            continue;
        // A link that is gone (destroyed, its channel closed) left its
        // queued messages with nobody to read their replies.
        std::string reply;
        if (!message.empty() && (link == 0 || VxiReadBufferOpen(link)))
            reply = ExecuteMessage(message, link, ioTimeout);
        // The reply is complete once the commands have run: the link's
        // reader gets it, or learns that none comes, and the next message
        // (of any link) runs at once.
        VxiEndMessage(link, reply);
    }
}

std::string CVxiBridge::ExecuteMessage(std::string& message, long link, unsigned long ioTimeout)
{
    SeparateOpcQuery(message);
    std::lock_guard lock(ScpiCommandLock());
    int queries = 0;
    const int n = SplitProgramMessage(message, ScpiLink::Vxi11, m_commands, queries);
    PendingRemoteCommands = n;
    if (n < 1)
        return {};
    // What this client waits at most for its reply bounds the waits of its
    // commands (*OPC?).
    Vxi11SetIoTimeout(ioTimeout);
    ScpiBeginMessage(n, queries);
    if (VxiHasUnreadReply(link))
        ScpiPushError(-410, nullptr, false);
    VxiClearReadBuffer(link, true);
    ClearReply();
    CScpiHost& host = ScpiHost();
    bool asked = false;
    for (const ScpiNodeList& nodes : m_commands)
    {
        asked = asked || IsQueryCommand(nodes);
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
    std::string reply;
    {
        std::lock_guard replyLock(g_Vxi11ReplyLock);
        reply.swap(m_reply);
    }
    if (asked && reply.empty())
        ScpiPushError(-420, nullptr, false);
    return reply;
}
