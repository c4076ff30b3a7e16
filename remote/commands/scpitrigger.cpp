// TRIGger and INITiate: trigger source, software trigger, scope, trigger
// event, external trigger input and output, each channel's run mode. The commands change
// settings and raise the flags the measurement thread serves; they never
// talk to the instrument themselves. The trigger settings are the main
// window's record, set through the trigger operations the Trigger page
// uses, so the page and the instrument see what a command set.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/channel.h"
#include "model/channelsweepparameter.h"
#include "ops/trigger.h"
#include "remote/commands/scpimeasure.h"
#include "remote/commands/scpiroots.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
enum TriggerCode : std::uint32_t
{
    kTriggerImmediate = 1126,
    kTriggerSingle = 1127,
    kSourceSet = 1128,
    kSourceQuery = 1129,
    kScopeSet = 1130,
    kScopeQuery = 1131,
    kPointSet = 1132,
    kPointQuery = 1133,
    kOutputPolaritySet = 1134,
    kOutputPolarityQuery = 1135,
    kOutputPositionSet = 1136,
    kOutputPositionQuery = 1137,
    kOutputStateSet = 1138,
    kOutputStateQuery = 1139,
    kExternalDelaySet = 1140,
    kExternalDelayQuery = 1141,
};

enum InitiateCode : std::uint32_t
{
    kInitiateImmediate = 510,
    kContinuousSet = 511,
    kContinuousQuery = 512,
};

using W = ScpiWords;
using P = ScpiParam;
constexpr auto kU = kScpiUndefined;

// A trigger that finds no channel waiting for it.
constexpr int kTriggerIgnored = -211;

constexpr ScpiHeaderRow kTriggerRows[] = {
    {1, false, W{}, kU, kTriggerImmediate},
    {2, false, W{"IMM"}, kU, kTriggerImmediate},
    {2, false, W{"SING"}, kU, kTriggerSingle},
    {2, false, W{"SOUR"}, kSourceQuery, kSourceSet, P::String},
    {2, false, W{"POIN"}, kPointQuery, kPointSet, P::Bool},
    {2, false, W{"SCOP"}, kScopeQuery, kScopeSet, P::String},
    {2, false, W{"OUTP"}, kOutputStateQuery, kOutputStateSet, P::Bool},
    {3, false, W{"OUTP", "STAT"}, kOutputStateQuery, kOutputStateSet, P::Bool},
    {3, false, W{"OUTP", "POL"}, kOutputPolarityQuery, kOutputPolaritySet, P::String, 3},
    {3, false, W{"OUTP", "POS"}, kOutputPositionQuery, kOutputPositionSet, P::String, 3},
    {3, false, W{"EXT", "DEL"}, kExternalDelayQuery, kExternalDelaySet},
};
constexpr ScpiRowTable kTriggerTable{kTriggerRows};

// TRIG[:SEQuence]: the SEQ node may be left out. TRIG:SEQ alone is the
// immediate trigger, which has no query form.
constexpr ScpiStep kSkipSequence[] = {ScpiEraseStep(1)};
constexpr ScpiHeaderRow kTriggerRootRows[] = {
    {2, false, W{"SEQ"}, kU, kTriggerImmediate},
    ScpiSubtree(2, W{"SEQ"}, kTriggerTable).Steps(kSkipSequence),
    ScpiSubtree(1, W{}, kTriggerTable),
};

// Any root with a second node holding SING (INIT:SING, TRIG:SING).
constexpr ScpiHeaderRow kSingleRows[] = {ScpiSetOnlyRow(kTriggerSingle)};

constexpr ScpiHeaderRow kInitiateRows[] = {
    {1, false, W{}, kU, kInitiateImmediate},
    {2, false, W{"IMM"}, kU, kInitiateImmediate},
    {2, false, W{"CONT"}, kContinuousQuery, kContinuousSet, P::Bool},
};
constexpr ScpiRowTable kInitiateTable{kInitiateRows};

// INIT<ch>: the channel in the root's suffix.
constexpr ScpiStep kRootChannel[] = {ScpiSuffixStep(0, 4, ScpiField::Channel), kScpiCheckChannel};
constexpr ScpiHeaderRow kInitiateRootRows[] = {
    ScpiSubtree(1, W{}, kInitiateTable).Steps(kRootChannel),
};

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

// Whether the sweep cycles sweep the channel of this index: any on screen, or
// the active one alone under the "Active Channel" scope.
bool InTriggerScope(CScpiHost& host, int index)
{
    const int count = host.GetChannelCount();
    if (!host.TriggerView().activeChannelOnly)
        return true;
    return count > 0 && index == std::clamp(host.GetActiveChannel(), 0, count - 1);
}

// True when a sweep cycle started by a trigger has a channel to sweep: the
// active one under the "Active Channel" scope, otherwise any; a channel on
// hold sweeps for no trigger.
bool TriggerFindsSweep(CScpiHost& host)
{
    auto armed = [&](int index)
    {
        const CChannel* c = host.GetChannelModel(index);
        return c && c->GetSweepParameters()->RunModeSetting() != RunMode::Hold;
    };
    const int count = host.GetChannelCount();
    if (count <= 0)
        return false;
    if (host.TriggerView().activeChannelOnly)
        return armed(std::clamp(host.GetActiveChannel(), 0, count - 1));
    for (int i = 0; i < count; ++i)
        if (armed(i))
            return true;
    return false;
}

// The word in its short or its long form, in any case.
bool Is(const std::string& word, const char* a, const char* b)
{
    return ScpiIsWord(word, a, b ? b : a);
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

void SetExternalDelay(const ScpiNodeList& header)
{
    double value = 0;
    if (header.empty() || !ScpiParseReal(header.back(), 4, value))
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
// -220, and the record is still sent again and the page refreshed.
void SetFlag(const std::string& word, const char* const off[2], const char* const on[2], void (*set)(int))
{
    if (Is(word, off[0], off[1]))
        set(0);
    else if (Is(word, on[0], on[1]))
        set(1);
    else
    {
        ScpiPushError(-220);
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

void ScpiExecTrigger(const ScpiNodeList& header, ScpiCommandRecord& record)
{
    g_triggerReply.clear();
    CScpiHost& host = ScpiHost();
    const std::string& word = record.text;
    switch (record.code)
    {
    case kTriggerImmediate:
    case kTriggerSingle:
        if (host.TriggerSourceSetting() == TriggerSource::Internal)
            return;
        // With every channel on hold the cycle would sweep nothing, and its
        // operation complete would stand for a measurement never made.
        if (!TriggerFindsSweep(host))
        {
            ScpiPushError(kTriggerIgnored);
            return;
        }
        host.SoftwareTrigger();
        return;
    case kSourceSet:
        SetSource(word);
        return;
    case kSourceQuery:
    {
        static const char* const kNames[] = {"INTernal", "EXTernal", "MANual", "BUS"};
        const int source = host.GetTriggerSource();
        Send(g_triggerReply, source >= 1 && source <= 3 ? kNames[source] : kNames[0]);
        return;
    }
    case kScopeSet:
        // The "Active Channel" switch of the page; no refresh, nothing sent.
        if (ScpiIsWord(word, "ALL"))
            ops::SetActiveChannelOnly(host.TriggerView(), 0);
        else if (Is(word, "ACTive", "ACT"))
            ops::SetActiveChannelOnly(host.TriggerView(), 1);
        else
            ScpiPushError(-220);
        return;
    case kScopeQuery:
        Send(g_triggerReply, host.TriggerView().activeChannelOnly == 1 ? "ACTive" : "ALL");
        return;
    case kPointSet:
        // The Trigger page's Trigger Event: on point (ON) or on sweep.
        SetRecordFlag<ops::TriggerFlag::Event>(record.intValue != 0);
        RefreshTriggerPage();
        return;
    case kPointQuery:
        Send(g_triggerReply, RecordFlag(ops::TriggerFlag::Event) ? "+1" : "+0");
        return;
    case kOutputPolaritySet:
        SetFlag(word, kPositive, kNegative, SetRecordFlag<ops::TriggerFlag::OutputPolarity>);
        return;
    case kOutputPolarityQuery:
        Send(g_triggerReply, RecordFlag(ops::TriggerFlag::OutputPolarity) == 1 ? "NEGative" : "POSitive");
        return;
    case kOutputPositionSet:
        SetFlag(word, kAfter, kBefore, SetRecordFlag<ops::TriggerFlag::OutputPosition>);
        return;
    case kOutputPositionQuery:
        Send(g_triggerReply, RecordFlag(ops::TriggerFlag::OutputPosition) == 1 ? "BEFore" : "AFTer");
        return;
    case kOutputStateSet:
        SetRecordFlag<ops::TriggerFlag::ExtOutput>(record.intValue != 0);
        RefreshTriggerPage();
        return;
    case kOutputStateQuery:
        Send(g_triggerReply, RecordFlag(ops::TriggerFlag::ExtOutput) ? "1" : "0");
        return;
    case kExternalDelaySet:
        SetExternalDelay(header);
        return;
    case kExternalDelayQuery:
    {
        char text[40];
        std::snprintf(text, sizeof text, "%.11E",
                      static_cast<double>(ops::GetTriggerDelay(host.TriggerView())));
        Send(g_triggerReply, text);
        return;
    }
    default:
        return;
    }
}

void ScpiExecInitiate(const ScpiNodeList&, ScpiCommandRecord& record)
{
    g_initReply.clear();
    if (!ScpiCheckChannel(record.channel))
        return;
    CChannel* channel = ScpiChannel(record.channel);
    if (!channel)
        return;
    switch (record.code)
    {
    case kInitiateImmediate:
    {
        auto arm = [channel]
        {
            channel->SetTriggerModeFlags(0, 1, 0);
            channel->SetRunMode(1);
        };
        // Under the internal trigger INIT starts the sweep itself, so *OPC?
        // waits for it: the host clears operation complete and arms the
        // channel in one step, which the end of another channel's single
        // sweep cannot fall between (it would complete the operation before
        // this channel has swept). The "Active Channel" scope sweeps no other
        // channel: armed all the same, it is a trigger ignored, and *OPC?
        // waits for no sweep it never makes.
        const bool internal = ScpiHost().TriggerSourceSetting() == TriggerSource::Internal;
        if (internal && InTriggerScope(ScpiHost(), record.channel - 1))
            ScpiHost().BeginSingleSweep(arm);
        else
        {
            if (internal)
                ScpiPushError(kTriggerIgnored);
            arm();
        }
        // The status bar's run pane: an armed channel is no longer on hold.
        ScpiHost().RefreshPage("RunPane");
        return;
    }
    case kContinuousSet:
        if (record.intValue != 0)
        {
            channel->SetRunMode(2);
            channel->SetTriggerModeFlags(1, 0, 0);
        }
        else
            ScpiHost().HoldChannel(
                [channel]
                {
                    const bool owed = channel->IsSweepOwed();
                    channel->SetRunMode(0);
                    channel->SetTriggerModeFlags(0, 0, 1);
                    return owed;
                });
        ScpiHost().RefreshPage("Trigger");
        return;
    case kContinuousQuery:
        Send(g_initReply, channel->IsTriggerContinuous() ? "1" : "0");
        return;
    default:
        return;
    }
}

namespace
{
constexpr ScpiRoot kInitiateRoots[] = {
    {ScpiRootRank::Initiate, ScpiRootTest::Contains, "INIT", kInitiateRootRows},
};
constexpr ScpiCodeSpan kInitiateCodes[] = {{kInitiateImmediate, kContinuousQuery}};
constexpr ScpiCommandGroup kInitiateGroup{"INITiate", kInitiateRoots, kInitiateCodes, ScpiExecInitiate};

constexpr ScpiRoot kTriggerRoots[] = {
    {ScpiRootRank::SingleSweep, ScpiRootTest::SecondOfTwoContains, "SING", kSingleRows, true},
    {ScpiRootRank::Trigger, ScpiRootTest::Contains, "TRIG", kTriggerRootRows},
};
constexpr ScpiCodeSpan kTriggerCodes[] = {{kTriggerImmediate, kExternalDelayQuery}};
constexpr ScpiCommandGroup kTriggerGroup{"TRIGger", kTriggerRoots, kTriggerCodes, ScpiExecTrigger};
} // namespace

const ScpiCommandGroup& ScpiInitiateGroup()
{
    return kInitiateGroup;
}

const ScpiCommandGroup& ScpiTriggerGroup()
{
    return kTriggerGroup;
}
