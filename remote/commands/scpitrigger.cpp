// TRIGger and INITiate: trigger source, software trigger, scope, external
// trigger input and output, each channel's run mode. The commands change
// settings and raise the flags the measurement thread serves; they never
// talk to the instrument themselves. The trigger settings are the main
// window's record, set through the Trigger page's setters, so the page and
// the instrument see what a command set.
#include <cmath>
#include <cstdio>

#include "menus/system/dlgtrigger.h"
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

// The page's setters raise the pending flag under the External source
// (the reconfiguration); the open page shows the change.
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
    // The page's setter: the same value changes nothing; otherwise the whole
    // seconds, the reconfiguration and the page's refresh.
    CDlgTrigger::SetTriggerDelay(value);
}

// Sets a flag of the Trigger page from one of two words; another word is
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
        CDlgTrigger::RequestSettingsIfExternal();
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
            CDlgTrigger::SetActiveChannelTrigger(0);
        else if (Is(word, "ACTive", "ACT"))
            CDlgTrigger::SetActiveChannelTrigger(1);
        else
            ScpiPushError(-220);
        return;
    case 1131:
        Send(g_triggerReply, CDlgTrigger::GetActiveChannelTrigger() == 1 ? "ACTive" : "ALL");
        return;
    case 1133:
        Send(g_triggerReply, "+0");
        return;
    case 1134:
        SetFlag(word, kPositive, kNegative, CDlgTrigger::SetOutputPolarity, true);
        return;
    case 1135:
        Send(g_triggerReply, CDlgTrigger::GetOutputPolarity() == 1 ? "NEGative" : "POSitive");
        return;
    case 1136:
        SetFlag(word, kAfter, kBefore, CDlgTrigger::SetOutputPosition, true);
        return;
    case 1137:
        Send(g_triggerReply, CDlgTrigger::GetOutputPosition() == 1 ? "BEFore" : "AFTer");
        return;
    case 1138:
        CDlgTrigger::SetExtTriggerOutput(record.intValue != 0);
        RefreshTriggerPage();
        return;
    case 1139:
        Send(g_triggerReply, CDlgTrigger::GetExtTriggerOutput() ? "1" : "0");
        return;
    case 1140:
        SetExternalDelay();
        return;
    case 1141:
    {
        char text[40];
        std::snprintf(text, sizeof text, "%.11E", static_cast<double>(CDlgTrigger::GetTriggerDelay()));
        Send(g_triggerReply, text);
        return;
    }
    case 1142:
        CDlgTrigger::SetLowLatency(record.intValue != 0);
        RefreshTriggerPage();
        return;
    case 1143:
        Send(g_triggerReply, CDlgTrigger::GetLowLatency() ? "1" : "0");
        return;
    case 1144:
        // The slope is kept and answered, but the record has no place for it.
        SetFlag(
            word, kPositive, kNegative,
            [](int negative)
            {
                ScpiHost().TriggerInputSlope() = negative;
                CDlgTrigger::RequestSettingsIfExternal();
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

namespace
{
constexpr ScpiRoot kInitiateRoots[] = {
    {ScpiRootRank::Initiate, ScpiRootTest::Contains, "INIT", {}, ScpiDecodeInitiate},
};
constexpr ScpiCodeSpan kInitiateCodes[] = {{510, 513}};
constexpr ScpiCommandGroup kInitiateGroup{"INITiate", kInitiateRoots, kInitiateCodes, ScpiExecInitiate};
} // namespace

const ScpiCommandGroup& ScpiInitiateGroup()
{
    return kInitiateGroup;
}

namespace
{
constexpr ScpiHeaderRow kTriggerSingleRows[] = {ScpiFixedRow(1127, 1127)};
constexpr ScpiRoot kTriggerRoots[] = {
    {ScpiRootRank::SingleSweep, ScpiRootTest::SecondOfTwoContains, "SING", kTriggerSingleRows, nullptr, true},
    {ScpiRootRank::Trigger, ScpiRootTest::Contains, "TRIG", {}, ScpiDecodeTrigger},
};
constexpr ScpiCodeSpan kTriggerCodes[] = {{1126, 1145}};
constexpr ScpiCommandGroup kTriggerGroup{"TRIGger", kTriggerRoots, kTriggerCodes, ScpiExecTrigger};
} // namespace

const ScpiCommandGroup& ScpiTriggerGroup()
{
    return kTriggerGroup;
}
