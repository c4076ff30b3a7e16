#include "remote/core/scpimessage.h"

#include <mutex>

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpireply.h"

namespace
{
// The display-split command works on the window layout.
constexpr std::uint32_t kUiThreadCode = 446;

void ExecuteCommand(const ScpiNodeList& nodes, int source)
{
    g_ScpiCommand.Reset();
    ScpiCommandSource = source;
    if (!ScpiDecodeHeader(nodes, g_ScpiCommand))
        return;
    CScpiHost& host = ScpiHost();
    bool executed = false;
    if (!RemoteModeFlag)
    {
        executed = g_ScpiCommand.code == kUiThreadCode;
        host.RunOnUiThread(ScpiOnRemoteCommand);
    }
    if (g_ScpiCommand.code == kUiThreadCode)
    {
        if (!executed)
            host.RunOnUiThread(ScpiOnRemoteCommand);
        return;
    }
    if (!executed)
        ScpiExecute(g_ScpiCommand);
}
} // namespace

void ScpiExecuteTcpMessage(const std::string& message)
{
    ScpiExecuteMessage(message, ScpiLink::Tcp, kScpiSourceTcp);
}

void ScpiExecuteMessage(const std::string& message, ScpiLink link, int source)
{
    std::lock_guard lock(ScpiCommandLock());
    static ScpiCommandList commands; // kept under the lock; its storage is reused
    int queries = 0;
    const int n = SplitProgramMessage(message, link, commands, queries);
    ScpiBeginMessage(n, queries);
    for (const ScpiNodeList& nodes : commands)
        ExecuteCommand(nodes, source);
    ScpiEndMessage();
}
