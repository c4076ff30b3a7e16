#include "remote/core/scpicommon.h"

#include <cstdio>

#include "remote/commands/scpiroots.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpireply.h"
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

// *OPC?: waits for the operation in progress, as long as the VXI-11 client's
// time-out (2 s before any VXI-11 write); no reply when it does not end.
void OperationCompleteQuery()
{
    CScpiHost& host = ScpiHost();
    unsigned long t = Vxi11GetIoTimeout();
    if (t == 0)
        t = 2000;
    if (!host.GetOpcFlag() && host.WaitOpcTaskEnd(static_cast<unsigned>(t)) != 0)
        return;
    SendNumber("+%d", host.GetOpcFlag() ? 1 : 0);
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
