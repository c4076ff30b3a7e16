#include "remote/core/scpimessage.h"

#include <mutex>

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpireply.h"
#include "remote/core/scpistartup.h"

namespace
{
// The display-split command works on the window layout.
constexpr std::uint32_t kUiThreadCode = kScpiWindowSplitCode;

// How many messages this thread executes under the command lock (nested
// ones hold it more than once), and the link of a command that waits with
// the lock released.
thread_local int t_messageDepth = 0;
thread_local int t_waitingSource = -1;

void ExecuteCommand(ScpiRegistry& registry, const ScpiNodeList& nodes, int source)
{
    ScpiCommandRecord record;
    ScpiCommandSource = source;
    // While the program starts the interface thread is busy with it: no
    // command waits for it, and none meets a window half built.
    if (ScpiRunIfStarting(registry, nodes))
        return;
    if (!ScpiDecodeHeader(registry, nodes, record))
        return;
    CScpiHost& host = ScpiHost();
    const auto onUiThread = [&registry, &record] { ScpiOnRemoteCommand(registry, record); };
    bool executed = false;
    if (!RemoteModeFlag)
    {
        executed = record.code == kUiThreadCode;
        host.RunOnUiThread(onUiThread);
    }
    if (record.code == kUiThreadCode)
    {
        if (!executed)
            host.RunOnUiThread(onUiThread);
        return;
    }
    if (!executed)
        ScpiExecute(registry, record);
}
} // namespace

void ScpiExecuteTcpMessage(ScpiRegistry& registry, const std::string& message)
{
    ScpiExecuteMessage(registry, message, ScpiLink::Tcp, kScpiSourceTcp);
}

void ScpiExecuteMessage(ScpiRegistry& registry, const std::string& message, ScpiLink link, int source)
{
    std::lock_guard lock(ScpiCommandLock());
    struct Depth
    {
        Depth() { ++t_messageDepth; }
        ~Depth() { --t_messageDepth; }
    } depth;
    // The message's own list: while one of its commands waits, other
    // messages run.
    ScpiCommandList commands;
    int queries = 0;
    const int n = SplitProgramMessage(message, link, commands, queries);
    ScpiBeginMessage(n, queries);
    for (const ScpiNodeList& nodes : commands)
    {
        // Nobody is left to take the rest of a closed link's message.
        if (ScpiLinkAbandoned(source))
            break;
        // A recall this link asked for is carried out before the link's next
        // command.
        ScpiAwaitPostedWork(source);
        if (ScpiLinkAbandoned(source))
            break;
        ExecuteCommand(registry, nodes, source);
    }
    ScpiEndMessage();
}

void ScpiWaitOutsideCommandLock(const std::function<void()>& wait)
{
    if (t_messageDepth != 1)
    {
        wait();
        return;
    }
    // What the other links' commands overwrite meanwhile.
    const int source = ScpiCommandSource;
    const int active = ScpiMultiQueryActive, count = ScpiMultiQueryCount, index = ScpiMultiQueryIndex,
              pending = ScpiMultiQueryPending, lineOpen = ScpiMultiQueryLineOpen;
    t_waitingSource = source;
    ScpiCommandLock().unlock();
    wait();
    ScpiCommandLock().lock();
    t_waitingSource = -1;
    ScpiCommandSource = source;
    ScpiMultiQueryActive = active;
    ScpiMultiQueryCount = count;
    ScpiMultiQueryIndex = index;
    ScpiMultiQueryPending = pending;
    ScpiMultiQueryLineOpen = lineOpen;
}

int ScpiWaitingSource()
{
    return t_waitingSource >= 0 ? t_waitingSource : ScpiCommandSource;
}
