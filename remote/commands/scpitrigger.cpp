// TRIGger and INITiate: trigger source, software trigger, scope, external
// trigger input and output, each channel's run mode. The commands change
// settings and raise the flags the measurement thread serves; they never
// talk to the instrument themselves.
#include <cmath>
#include <cstdio>

#include "model/graphdlgcontainer.h"
#include "remote/commands/scpimeasure.h"
#include "remote/commands/scpiroots.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
std::string g_triggerReply;
std::string g_initReply;

void Send(std::string& reply, const char* text)
{
    reply = text;
    ScpiSendReply(reply);
}

// Output and external-input settings reach the instrument with the next
// reconfiguration, which the measurement thread makes under the external
// source only.
void Reconfigure()
{
    CScpiHost& host = ScpiHost();
    if (host.GetTriggerSource() == 1)
        host.TriggerSettings().reconfigure = 1;
}

void ReconfigureAndRefresh()
{
    Reconfigure();
    ScpiHost().RefreshPage("Trigger");
}

// Words are compared exactly, in the case written here.
bool Is(const std::string& word, const char* a, const char* b)
{
    return word == a || (b && word == b);
}

void SetSource(const std::string& word)
{
    CScpiHost& host = ScpiHost();
    int source = -1;
    if (Is(word, "INTERNAL", "INT"))
        source = 0;
    else if (Is(word, "EXTERNAL", "EXT"))
        source = 1;
    else if (Is(word, "MANUAL", "MAN"))
        source = 2;
    else if (Is(word, "BUS", nullptr))
        source = 3;
    if (source < 0)
    {
        ScpiPushError(-220);
        return;
    }
    host.SetTriggerSource(source);
    if (source == 0)
        host.SignalTrigSingle();
    host.RefreshPage("TriggerSource");
}

void SetExternalDelay(ScpiTriggerSettings& settings)
{
    double value = 0;
    if (ScpiHeaderNodes.empty() || !ScpiParseReal(ScpiHeaderNodes.back(), 4, value))
        return;
    // A delay is a whole number of seconds the trigger box can count.
    if (!std::isfinite(value) || value < 0 || value > 4294967295.0)
    {
        ScpiPushError(-222);
        return;
    }
    if (value == static_cast<double>(settings.externalDelay))
        return;
    settings.externalDelay = static_cast<unsigned>(value);
    ReconfigureAndRefresh();
}
} // namespace

void ScpiExecTrigger(ScpiCommandRecord& record)
{
    g_triggerReply.clear();
    CScpiHost& host = ScpiHost();
    ScpiTriggerSettings& settings = host.TriggerSettings();
    const std::string& word = record.text;
    switch (record.code)
    {
    case 1126:
    case 1127:
        if (host.GetTriggerSource() != 0)
            host.SoftwareTrigger();
        return;
    case 1128:
        SetSource(word);
        return;
    case 1129:
    {
        static const char* const kNames[] = {"INTernal", "EXTernal", "MANual", "BUS"};
        const int source = host.GetTriggerSource();
        Send(g_triggerReply, source >= 1 && source <= 3 ? kNames[source] : kNames[0]);
        return;
    }
    case 1130:
        if (word == "ALL")
            settings.scope = 0;
        else if (Is(word, "ACTive", "ACT"))
            settings.scope = 1;
        else
            ScpiPushError(-220);
        return;
    case 1131:
        Send(g_triggerReply, settings.scope == 1 ? "ACTive" : "ALL");
        return;
    case 1133:
        Send(g_triggerReply, "+0");
        return;
    case 1134:
        if (Is(word, "POSitive", "POS"))
            settings.outputPolarity = 0;
        else if (Is(word, "NEGative", "NEG"))
            settings.outputPolarity = 1;
        else
            ScpiPushError(-220);
        ReconfigureAndRefresh();
        return;
    case 1135:
        Send(g_triggerReply, settings.outputPolarity == 1 ? "NEGative" : "POSitive");
        return;
    case 1136:
        if (Is(word, "AFTer", "AFT"))
            settings.outputPosition = 0;
        else if (Is(word, "BEFore", "BEF"))
            settings.outputPosition = 1;
        else
            ScpiPushError(-220);
        ReconfigureAndRefresh();
        return;
    case 1137:
        Send(g_triggerReply, settings.outputPosition == 1 ? "BEFore" : "AFTer");
        return;
    case 1138:
        settings.outputOn = record.intValue != 0;
        ReconfigureAndRefresh();
        return;
    case 1139:
        Send(g_triggerReply, settings.outputOn ? "1" : "0");
        return;
    case 1140:
        SetExternalDelay(settings);
        return;
    case 1141:
    {
        char text[40];
        std::snprintf(text, sizeof text, "%.11E", static_cast<double>(settings.externalDelay));
        Send(g_triggerReply, text);
        return;
    }
    case 1142:
        settings.lowLatency = record.intValue != 0;
        ReconfigureAndRefresh();
        return;
    case 1143:
        Send(g_triggerReply, settings.lowLatency ? "1" : "0");
        return;
    case 1144:
        if (Is(word, "POSitive", "POS"))
            settings.externalSlope = 0;
        else if (Is(word, "NEGative", "NEG"))
            settings.externalSlope = 1;
        else
        {
            ScpiPushError(-220);
            return;
        }
        ReconfigureAndRefresh();
        return;
    case 1145:
        // Answered, so that a client asking for it is not left waiting.
        Send(g_triggerReply, settings.externalSlope == 1 ? "NEGative" : "POSitive");
        return;
    default:
        return; // 1132: accepted without an effect
    }
}

void ScpiExecInitiate(ScpiCommandRecord& record)
{
    g_initReply.clear();
    if (!ScpiCheckChannel(record.channel))
        return;
    CGraphDlgContainer* channel = ScpiChannel(record.channel);
    if (!channel)
        return;
    switch (record.code)
    {
    case 510:
        channel->SetTriggerModeFlags(0, 1, 0);
        channel->SetRunMode(1);
        return;
    case 511:
        if (record.intValue != 0)
        {
            channel->SetRunMode(2);
            channel->SetTriggerModeFlags(1, 0, 0);
        }
        else
        {
            channel->SetRunMode(0);
            channel->SetTriggerModeFlags(0, 0, 1);
        }
        ScpiHost().RefreshPage("Trigger");
        return;
    case 512:
        Send(g_initReply, channel->IsTriggerContinuous() ? "1" : "0");
        return;
    default:
        return;
    }
}
