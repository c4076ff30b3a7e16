#include "remote/transport/vxibridge.h"

#include <algorithm>
#include <mutex>

#include "core/globals.h"
#include "core/threadutils.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpireply.h"
#include "remote/core/scpistartup.h"
#include "remote/core/scpistatus.h"
#include "remote/core/vxi11link.h"
#include "remote/transport/cmdqueue.h"

CVxiBridge::CVxiBridge(ScpiRegistry& registry)
    : m_registry(registry), m_transWrite(platform::CreateEvent("TRANSWRITE", false)),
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
    ScpiSetMessageAvailableProbe(kScpiSourceVxi11, [this] { return HoldsReply(); });
    if (!m_server.Start(options))
    {
        ScpiSetReplySink(kScpiSourceVxi11, nullptr);
        ScpiSetMessageAvailableProbe(kScpiSourceVxi11, nullptr);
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
    ScpiSetMessageAvailableProbe(kScpiSourceVxi11, nullptr);
}

void CVxiBridge::AppendReply(const char* bytes, std::size_t count)
{
    std::lock_guard lock(g_Vxi11ReplyLock);
    m_reply.append(bytes, count);
}

void CVxiBridge::ClearReply()
{
    std::lock_guard lock(g_Vxi11ReplyLock);
    m_reply.clear();
}

bool CVxiBridge::HoldsReply() const
{
    std::lock_guard lock(g_Vxi11ReplyLock);
    return m_earlierReply || !m_reply.empty();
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

// How often the command thread looks at the messages waiting at an *OPC?.
constexpr unsigned kWaitingPollMs = 10;
// The shortest time-out a message's commands are given.
constexpr unsigned long kAnswerAtOnceMs = 1;
} // namespace

void CVxiBridge::CommandThread()
{
    while (m_running)
    {
        const std::set<long> held = ResumeWaitingMessages();
        if (g_CmdQueue.Wait(held.empty() ? 200 : kWaitingPollMs, held))
        {
            if (held.empty())
                PendingRemoteCommands = 0;
            continue;
        }
        std::string text;
        Message m;
        // The messages of a link that waits keep their order behind it.
        if (!g_CmdQueue.Pop(text, &m.link, &m.ioTimeout, held))
            continue;
        // A message its client cleared (device_clear) after taking it
        // does not run.
        if (text.empty() || VxiMessageCleared(m.link))
        {
            VxiEndMessage(m.link, {});
            continue;
        }
        // A message whose link is gone since (destroyed, its channel closed)
        // still runs: its write was taken. Its reply reaches nobody, as the
        // link's read buffer is gone with it.
        SeparateOpcQuery(text);
        int queries = 0;
        SplitProgramMessage(text, ScpiLink::Vxi11, m.commands, queries);
        m.started = std::chrono::steady_clock::now();
        // The reply is complete once the commands have run: the link's
        // reader gets it, or learns that none comes, and the next message
        // (of any link) runs at once.
        if (RunCommands(m))
            VxiEndMessage(m.link, m.reply);
        else
            m_waiting.push_back(std::move(m));
    }
    m_waiting.clear();
}

std::set<long> CVxiBridge::ResumeWaitingMessages()
{
    std::set<long> held;
    const auto now = std::chrono::steady_clock::now();
    const bool opcComplete = ScpiHost().GetOpcFlag() != 0;
    for (std::size_t i = 0; i < m_waiting.size();)
    {
        Message& m = m_waiting[i];
        // A link gone since, or cleared by its client: the wait ends, and
        // the rest of the message does not run.
        const bool cleared = m.link != 0 && VxiMessageCleared(m.link);
        const bool gone = m.link != 0 && !VxiReadBufferOpen(m.link);
        bool complete = opcComplete;
        if (m.sweepWait)
            complete = m.sweepFresh = m.sweepWait();
        if (cleared)
        {
            VxiEndMessage(m.link, {});
            m_waiting.erase(m_waiting.begin() + std::ptrdiff_t(i));
            continue;
        }
        if (!gone && !complete && now < m.until)
        {
            held.insert(m.link);
            ++i;
            continue;
        }
        if (gone || RunCommands(m))
        {
            VxiEndMessage(m.link, gone ? std::string() : m.reply);
            m_waiting.erase(m_waiting.begin() + std::ptrdiff_t(i));
        }
        else
        {
            held.insert(m.link);
            ++i;
        }
    }
    return held;
}

bool CVxiBridge::RunCommands(Message& m)
{
    std::lock_guard lock(ScpiCommandLock());
    const std::size_t first = m.next;
    // Going on at the *OPC? it waited at.
    const bool resumed = m.until != std::chrono::steady_clock::time_point{};
    const int n = int(m.commands.size() - first);
    PendingRemoteCommands = n;
    if (n < 1)
        return true;
    // What this client waits at most for its reply, less what it has waited
    // already, bounds the waits of its commands (*OPC?).
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                              m.started)
                            .count();
    // An *OPC? whose wait has run out answers at once.
    const bool late = resumed && std::chrono::steady_clock::now() >= m.until;
    Vxi11SetIoTimeout(late                ? kAnswerAtOnceMs
                      : m.ioTimeout == 0 ? 0
                                         : std::max<unsigned long>(kAnswerAtOnceMs,
                                                                   m.ioTimeout - std::min<unsigned long>(
                                                                                     m.ioTimeout, waited)));
    int queries = 0;
    for (std::size_t i = first; i < m.commands.size(); ++i)
        queries += IsQueryCommand(m.commands[i]);
    ScpiBeginMessage(n, queries);
    if (first == 0)
    {
        if (VxiHasUnreadReply(m.link))
            ScpiPushError(-410, nullptr, false);
        VxiClearReadBuffer(m.link, true);
    }
    ClearReply();
    m_earlierReply = !m.reply.empty();
    CScpiHost& host = ScpiHost();
    bool waits = false;
    for (; m.next < m.commands.size(); ++m.next)
    {
        const ScpiNodeList& nodes = m.commands[m.next];
        m.asked = m.asked || IsQueryCommand(nodes);
        ScpiCommandRecord record;
        ScpiCommandSource = kScpiSourceVxi11;
        // While the program starts its interface thread is busy with
        // that: the few commands that work then run here.
        if (ScpiRunIfStarting(m_registry, nodes))
        {
            if (PendingRemoteCommands > 0)
                --PendingRemoteCommands;
        }
        else if (ScpiDecodeHeader(m_registry, nodes, record))
        {
            // An *OPC? or *WAI whose operation still runs waits without
            // holding the other links: the message goes on from here when the
            // operation ends or the wait runs out (then the *OPC? answers at
            // once).
            if ((record.code == kScpiOperationCompleteQuery || record.code == kScpiWait) &&
                !(resumed && m.next == first) && host.GetOpcFlag() == 0)
            {
                waits = true;
                break;
            }
            // So does a command that waits for a sweep (a data query, a
            // marker search): it runs once the sweep is in or the wait ran
            // out, without a wait of its own.
            if (resumed && m.next == first && m.sweepWait)
            {
                record.sweepWait = m.sweepFresh ? ScpiSweepWait::Fresh : ScpiSweepWait::Late;
                m.sweepWait = nullptr;
            }
            else if (ScpiSweepWaitStep step = ScpiCommandSweepWait(record); step && !step())
            {
                m.sweepWait = std::move(step);
                waits = true;
                break;
            }
            host.RunOnUiThread([this, &record] { ScpiOnRemoteCommand(m_registry, record); });
        }
        else if (PendingRemoteCommands > 0)
            --PendingRemoteCommands;
    }
    ScpiEndMessage();
    std::string reply;
    {
        std::lock_guard replyLock(g_Vxi11ReplyLock);
        reply.swap(m_reply);
    }
    // The parts of one message answer as one reply, its replies joined.
    if (!m.reply.empty() && !reply.empty() && m.reply.back() == '\n')
    {
        m.reply.pop_back();
        if (m.reply.empty() || m.reply.back() != ';')
            m.reply += ';';
    }
    m.reply += reply;
    if (waits)
    {
        const unsigned ms =
            m.sweepWait ? ScpiSweepWaitMs() : ScpiOpcWaitMs(host.PendingOperationMs(), Vxi11GetIoTimeout());
        m.until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        return false;
    }
    if (m.asked && m.reply.empty())
        ScpiPushError(-420, nullptr, false);
    return true;
}
