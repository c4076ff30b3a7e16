// SENSe sweep and stimulus: averaging, IF bandwidth, CW, center, span,
// start and stop, points, sweep type, measurement delay.
#include <algorithm>
#include <cstdio>

#include "core/siformat.h"
#include "core/utils.h"
#include "model/channel.h"
#include "ops/stimulus.h"
#include "ops/sweep.h"
#include "remote/commands/scpimeasure.h"
#include "remote/commands/scpirangeview.h"
#include "remote/commands/scpisensecodes.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
// The reference oscillator source: 0 internal, 1 external.
constexpr int kExternalReference = 1;

void SendReal(std::string& reply, double value)
{
    ScpiAppendReal(reply, value);
    ScpiSendReply(reply);
}

void SendInt(std::string& reply, const char* format, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    reply = text;
    ScpiSendReply(reply);
}

// The sweep-type word: the short and long forms, without regard to case.
int SweepTypeCode(const std::string& word)
{
    static constexpr struct
    {
        const char* shortForm;
        const char* longForm;
        int type;
    } kTypes[] = {
        {"LIN", "LINear", 1}, {"LOG", "LOGarithmic", 2}, {"SEGM", "SEGMent", 3}, {"POW", "POWer", 4}};
    for (const auto& t : kTypes)
        if (ScpiIsWord(word, t.shortForm, t.longForm))
            return t.type;
    return 0;
}

const char* SweepTypeWord(int type)
{
    switch (type)
    {
    case 2:
        return "LOGarithmic";
    case 3:
        return "SEGMent";
    case 4:
        return "POWer";
    default:
        return "LINear";
    }
}

void SetSweepType(CChannel& channel, const std::string& word)
{
    CScpiHost& host = ScpiHost();
    if (const int type = SweepTypeCode(word); type == 0)
        ScpiPushError(-220);
    else if (const ops::SweepStatus status = ops::SetSweepType(channel, type);
             status != ops::SweepStatus::Refused)
    {
        if (status == ops::SweepStatus::Changed && type == 3)
            host.RefreshPage("SegmentTable");
        channel.UpdateCorrectionStatus(ops::SweepTypeCorrectionCode(channel));
    }
    else
        // A segment sweep needs a segment that is on: the channel keeps its
        // sweep, and the client is told.
        ScpiPushError(-200);
    host.RefreshPage("SweepType");
    // The Stimulus page's range keys take frequencies only in a frequency
    // sweep.
    host.RefreshPage("Stimulus");
}

// In a segment sweep the table gives the range and the points, as the
// keys of the Stimulus and Sweep Setup pages leave them there: a command
// that would set them otherwise is refused with -200 and changes nothing.
bool TableGivesStimulus(const CChannel& channel)
{
    if (channel.SweepTypeSetting() != SweepType::Segment)
        return false;
    ScpiPushError(-200);
    return true;
}

void ShowBandwidth(CChannel& channel, int channelIndex)
{
    ScpiHost().SetStatusLabel(channelIndex, 2, ops::BandwidthLabelText(channel.GetIfBandwidth()));
}
} // namespace

bool ScpiSenseSweep(const ScpiNodeList& header, ScpiCommandRecord& record, std::string& reply)
{
    CChannel* channel = ScpiChannel(record.channel);
    if (!channel)
    {
        // A host without channel objects: nothing to change, no data.
        if (ScpiIsQuery(header))
            ScpiSendReply(reply);
        return true;
    }
    CScpiHost& host = ScpiHost();
    const int ch = record.channel - 1;
    const double fmin = host.MinFrequency(), fmax = host.MaxFrequency();
    switch (record.code)
    {
    case kOffsetQuery:
        reply = "0";
        ScpiSendReply(reply);
        return true;
    case kAverageSet:
        channel->SetTraceAveraging(record.intValue != 0);
        host.RefreshPage("Average");
        // The traces' "[Avg]" labels, also on a held channel.
        host.InvalidateChannel(channel->GetChannelIndex());
        return true;
    case kAverageQuery:
    {
        const CTrace* trace = channel->GetTrace(channel->GetActiveTrace());
        SendInt(reply, "%d", trace ? trace->IsAveragingOn() : 0);
        return true;
    }
    case kAverageCountSet:
    {
        channel->SetAverageFactor(std::clamp(record.intValue, 1, 999));
        host.RefreshPage("Average");
        host.InvalidateChannel(channel->GetChannelIndex());
        return true;
    }
    case kAverageCountQuery:
        SendInt(reply, "%d", channel->GetAveragingFactor());
        return true;
    case kAverageClear:
        if (CTrace* trace = channel->GetTrace(channel->GetActiveTrace()); trace && trace->IsAveragingOn())
        {
            trace->RestartAveraging(channel->GetAveragingFactor(), true);
            // The trace's "[Avg]" label, also on a held channel.
            host.InvalidateChannel(channel->GetChannelIndex());
        }
        return true;
    case kBandwidthSet:
        if (ScpiCheckRange(record.realValue, host.MinIfBandwidth(), host.MaxIfBandwidth()))
        {
            // Taken from the bandwidth list as the Average page takes it.
            channel->SetIfBandwidth(
                std::max(ops::SnapIfBandwidthToList(record.realValue), host.MinIfBandwidth()));
            channel->GetSweepParameters()->SetChanged(1);
            ShowBandwidth(*channel, ch);
        }
        host.RefreshPage("Average");
        return true;
    case kBandwidthQuery:
        SendReal(reply, channel->GetIfBandwidth());
        return true;
    case kReferenceOscillatorSourceQuery:
        // The reference that ROSC selects, as the System page shows it.
        reply = host.GetRefSource() == kExternalReference ? "EXTernal" : "INTernal";
        ScpiSendReply(reply);
        return true;
    case kFrequencySet:
    case kFrequencyFixedSet:
        // The addressed channel's CW frequency.
        if (ScpiCheckRange(record.realValue, fmin, fmax))
        {
            ops::SetCwFrequency(*channel, record.realValue);
            host.RefreshPage("Power");
        }
        return true;
    case kFrequencyQuery:
    case kFrequencyFixedQuery:
        SendReal(reply, channel->GetCwFrequency());
        return true;
    case kFrequencyCenterSet:
        if (!TableGivesStimulus(*channel) && ScpiCheckRange(record.realValue, fmin, fmax))
            ScpiShowStimulus(*channel, ops::SetStimulusCenter(*channel, record.realValue), true);
        return true;
    case kFrequencyCenterQuery:
        SendReal(reply, channel->GetCenterStimulus());
        return true;
    case kFrequencySpanSet:
        if (!TableGivesStimulus(*channel) && ScpiCheckRange(record.realValue, 0, fmax - fmin))
            ScpiShowStimulus(*channel, ops::SetStimulusSpan(*channel, record.realValue), true);
        return true;
    case kFrequencySpanQuery:
        SendReal(reply, channel->GetSpanStimulus());
        return true;
    case kFrequencyStartSet:
    {
        if (TableGivesStimulus(*channel))
            return true;
        const double hz = std::clamp(record.realValue, fmin, fmax);
        ScpiShowStimulus(*channel, ops::SetStimulusStart(*channel, hz), false);
        if (channel->SweepTypeSetting() != SweepType::PowerSweep)
            host.SetStatusLabel(ch, 0, "Start " + CUtils::FormatSignedFrequency(hz));
        return true;
    }
    case kFrequencyStartQuery:
        SendReal(reply, channel->GetStartStimulus());
        return true;
    case kFrequencyStopSet:
    {
        if (TableGivesStimulus(*channel))
            return true;
        const double hz = std::clamp(record.realValue, fmin, fmax);
        ScpiShowStimulus(*channel, ops::SetStimulusStop(*channel, hz), false);
        if (channel->SweepTypeSetting() != SweepType::PowerSweep)
            host.SetStatusLabel(ch, 4, "Stop " + CUtils::FormatSignedFrequency(hz));
        return true;
    }
    case kFrequencyStopQuery:
        SendReal(reply, channel->GetStopStimulus());
        return true;
    case kSweepPointsSet:
        if (!TableGivesStimulus(*channel) && ScpiCheckRange(record.intValue, 2, host.MaxPoints()) &&
            ops::SetSweepPoints(*channel, record.intValue) != ops::SweepStatus::Unchanged)
            host.RefreshPage("SweepSetup");
        return true;
    case kSweepPointsQuery:
        SendInt(reply, "%d", channel->GetPoints());
        return true;
    case kSweepTypeQuery:
        reply = SweepTypeWord(channel->GetSweepType());
        ScpiSendReply(reply);
        return true;
    case kSweepTypeSet:
        SetSweepType(*channel, record.text);
        return true;
    case kSweepDelayQuery:
    case kSweepMeasureDelayQuery:
        SendReal(reply, channel->GetMeasDelay());
        return true;
    case kSweepDelaySet:
    case kSweepMeasureDelaySet:
        if (ScpiCheckRange(record.realValue, 0, 0.3))
        {
            channel->SetMeasDelay(record.realValue);
            channel->GetSweepParameters()->SetChanged(1);
            host.RefreshPage("SweepSetup");
        }
        return true;
    default:
        return false;
    }
}
