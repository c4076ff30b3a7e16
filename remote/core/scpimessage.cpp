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

void ExecuteTcpCommand(const ScpiNodeList& nodes)
{
    g_ScpiCommand.Reset();
    ScpiCommandSource = kScpiSourceTcp;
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
    std::lock_guard lock(ScpiCommandLock());
    static ScpiCommandList commands; // kept under the lock; its storage is reused
    int queries = 0;
    const int n = SplitProgramMessage(message, ScpiLink::Tcp, commands, queries);
    ScpiBeginMessage(n, queries);
    for (const ScpiNodeList& nodes : commands)
        ExecuteTcpCommand(nodes);
    ScpiEndMessage();
}
