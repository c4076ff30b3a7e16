// TRIGger and INITiate: trigger source, software trigger, scope, external
// trigger input and output, each channel's run mode. The commands change
// settings and raise the flags the measurement thread serves; they never
// talk to the instrument themselves. The trigger settings are the main
// window's record, set through the trigger operations the Trigger page
// uses, so the page and the instrument see what a command set.
#include <cmath>
#include <cstdio>

#include "model/graphdlgcontainer.h"
#include "ops/trigger.h"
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

// The operations raise the pending flag under the External source (the
// reconfiguration); the open page shows the change.
void RefreshTriggerPage()
{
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

void SetExternalDelay()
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
    // The same value changes nothing; otherwise the whole seconds, the
    // reconfiguration and the page's refresh.
    if (ops::SetTriggerDelay(ScpiHost().TriggerView(), value) == ops::TriggerStatus::Changed)
        RefreshTriggerPage();
}

template <ops::TriggerFlag F> void SetRecordFlag(int on)
{
    ops::SetTriggerFlag(ScpiHost().TriggerView(), F, on);
}

int RecordFlag(ops::TriggerFlag flag)
{
    return ops::GetTriggerFlag(ScpiHost().TriggerView(), flag);
}

// Sets a flag of the trigger settings from one of two words; another word is
// -220 and, when `always`, the record is still sent again and the page
// refreshed.
void SetFlag(const std::string& word, const char* const off[2], const char* const on[2], void (*set)(int),
             bool always)
{
    if (Is(word, off[0], off[1]))
        set(0);
    else if (Is(word, on[0], on[1]))
        set(1);
    else
    {
        ScpiPushError(-220);
        if (!always)
            return;
        // Sent again all the same, as after a change.
        ops::RequestTriggerSettings(ScpiHost().TriggerView());
    }
    RefreshTriggerPage();
}

constexpr const char* kPositive[2] = {"POSitive", "POS"};
constexpr const char* kNegative[2] = {"NEGative", "NEG"};
constexpr const char* kAfter[2] = {"AFTer", "AFT"};
constexpr const char* kBefore[2] = {"BEFore", "BEF"};
} // namespace

void ScpiExecTrigger(ScpiCommandRecord& record)
{
    g_triggerReply.clear();
    CScpiHost& host = ScpiHost();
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
        // The "Active Channel" switch of the page; no refresh, nothing sent.
        if (word == "ALL")
            ops::SetActiveChannelOnly(host.TriggerView(), 0);
        else if (Is(word, "ACTive", "ACT"))
            ops::SetActiveChannelOnly(host.TriggerView(), 1);
        else
            ScpiPushError(-220);
        return;
    case 1131:
        Send(g_triggerReply, host.TriggerView().activeChannelOnly == 1 ? "ACTive" : "ALL");
        return;
    case 1133:
        Send(g_triggerReply, "+0");
        return;
    case 1134:
        SetFlag(word, kPositive, kNegative, SetRecordFlag<ops::TriggerFlag::OutputPolarity>, true);
        return;
    case 1135:
        Send(g_triggerReply, RecordFlag(ops::TriggerFlag::OutputPolarity) == 1 ? "NEGative" : "POSitive");
        return;
    case 1136:
        SetFlag(word, kAfter, kBefore, SetRecordFlag<ops::TriggerFlag::OutputPosition>, true);
        return;
    case 1137:
        Send(g_triggerReply, RecordFlag(ops::TriggerFlag::OutputPosition) == 1 ? "BEFore" : "AFTer");
        return;
    case 1138:
        SetRecordFlag<ops::TriggerFlag::ExtOutput>(record.intValue != 0);
        RefreshTriggerPage();
        return;
    case 1139:
        Send(g_triggerReply, RecordFlag(ops::TriggerFlag::ExtOutput) ? "1" : "0");
        return;
    case 1140:
        SetExternalDelay();
        return;
    case 1141:
    {
        char text[40];
        std::snprintf(text, sizeof text, "%.11E", static_cast<double>(ops::GetTriggerDelay(host.TriggerView())));
        Send(g_triggerReply, text);
        return;
    }
    case 1142:
        ops::SetLowLatency(host.TriggerView(), record.intValue != 0);
        RefreshTriggerPage();
        return;
    case 1143:
        Send(g_triggerReply, host.TriggerView().lowLatency ? "1" : "0");
        return;
    case 1144:
        // The slope is kept and answered, but the record has no place for it.
        SetFlag(
            word, kPositive, kNegative,
            [](int negative)
            {
                ScpiHost().TriggerInputSlope() = negative;
                ops::RequestTriggerSettings(ScpiHost().TriggerView());
            },
            false);
        return;
    case 1145:
        // Answered, so that a client asking for it is not left waiting.
        Send(g_triggerReply, host.TriggerInputSlope() == 1 ? "NEGative" : "POSitive");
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
        // Under the internal trigger INIT starts the sweep itself, so *OPC?
        // waits for it; begun first, a quick sweep cannot end before.
        if (ScpiHost().GetTriggerSource() == 0)
            ScpiHost().BeginSingleSweep();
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
