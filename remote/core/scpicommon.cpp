#include "remote/core/scpicommon.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "remote/commands/scpiroots.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpireply.h"
#include "remote/core/scpistartup.h"
#include "remote/core/vxi11link.h"

int RfOutputState = 1;

namespace
{
std::string g_reply;

void SendNumber(const char* format, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    g_reply = text;
    ScpiSendReply(g_reply);
}

// The three links, by ScpiCommandSource: GPIB, VXI-11, TCP.
std::atomic<bool> g_linkClosing[3];

// *OPC?: waits for the operation in progress, as long as it needs.
void OperationCompleteQuery()
{
    CScpiHost& host = ScpiHost();
    ScpiAnswerOpcQuery(
        host.PendingOperationMs(), [&host] { return host.GetOpcFlag() != 0; },
        [&host](unsigned ms) { return host.WaitOpcTaskEnd(ms) == 0; });
}

void RemoteHook(bool on)
{
    CScpiHost& host = ScpiHost();
    if (on)
    {
        RemoteHookEnabled = 1;
        return;
    }
    if (host.IsRemoteControlPageActive())
    {
        RemoteHookEnabled = 0;
        host.RemoteControlLocal();
    }
}
} // namespace

void ScpiSetLinkClosing(int source, bool closing)
{
    if (source >= kScpiSourceGpib && source <= kScpiSourceTcp)
        g_linkClosing[source - kScpiSourceGpib] = closing;
    // A command of the link that waits for the end of start-up looks again.
    ScpiWakeStartUpWaits();
}

bool ScpiLinkClosing(int source)
{
    return source >= kScpiSourceGpib && source <= kScpiSourceTcp && g_linkClosing[source - kScpiSourceGpib];
}

void ScpiAnswerOpcQuery(unsigned ms, const std::function<bool()>& complete,
                        const std::function<bool(unsigned)>& waitFor)
{
    const int source = ScpiCommandSource;
    // A VXI-11 client states how long it waits for the reply: the wait ends
    // in time for the answer to reach it.
    if (const unsigned long io = Vxi11GetIoTimeout(); source == kScpiSourceVxi11 && io != 0)
    {
        const unsigned long kept = std::min(io / 10, 500ul);
        ms = static_cast<unsigned>(std::min<unsigned long>(ms, io - kept));
    }
    bool inTime = true;
    if (!complete())
        // A TCP client's wait keeps no other link waiting.
        ScpiWaitOutsideCommandLock([&] { inTime = waitFor(ms); });
    if (!complete() && !inTime)
    {
        if (ScpiLinkClosing(source))
            return; // nobody is left to read the answer
        ScpiPushError(-200, "Operation not complete");
        SendNumber("+%d", 0);
        return;
    }
    SendNumber("+%d", 1);
}

void ScpiClearStatus()
{
    if (g_ScpiErrorQueue.Count() > 0)
        g_ScpiErrorQueue.Clear();
}

void ScpiExecCommon(ScpiCommandRecord& record)
{
    g_reply.clear();
    CScpiHost& host = ScpiHost();
    switch (record.code)
    {
    case 100:
        host.AbortSweeps();
        return;
    case 101:
        RfOutputState = record.intValue ? 1 : 0;
        host.ApplyRfOutput(RfOutputState != 0);
        return;
    case 102:
        SendNumber("%d", RfOutputState);
        return;
    case 103:
        host.SetRefSource(record.intValue ? 1 : 0);
        return;
    case 104:
        SendNumber("%d", host.GetRefSource());
        return;
    case 105:
        host.SetOpcFlag(1);
        return;
    case 106:
        OperationCompleteQuery();
        return;
    case 107:
        ScpiClearStatus();
        return;
    case 108:
        return;
    case 109:
        g_reply = "0x00,(0)";
        ScpiSendReply(g_reply);
        return;
    case 110:
        Vxi11SetStatusByte(4);
        g_reply =
            host.MakerName() + "," + host.ModelName() + "," + host.SerialNumber() + "," + kScpiIdnVersion;
        ScpiSendReply(g_reply);
        return;
    case 111:
        host.Preset();
        return;
    case 112:
        // *SRE keeps no register; its query answers 0 so that a client
        // waiting for the reply is not left hanging.
        if (!ScpiHeaderNodes.empty() && ScpiHeaderNodes.front().find('?') != std::string::npos)
            SendNumber("%d", 0);
        return;
    case 113:
        return;
    case 114:
    case 115:
        SendNumber("%d", 0);
        return;
    case 116:
        SendNumber("%d", host.InstrumentConnected() ? 1 : 0);
        return;
    case 1152:
        RemoteHook(record.intValue != 0);
        return;
    default:
        return;
    }
}
