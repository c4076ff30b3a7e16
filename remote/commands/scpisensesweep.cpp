// SENSe sweep and stimulus: averaging, IF bandwidth, CW, center, span,
// start and stop, points, sweep type, measurement delay.
#include <algorithm>
#include <cstdio>
#include <strings.h>

#include "core/siformat.h"
#include "core/utils.h"
#include "model/graphdlgcontainer.h"
#include "ops/sweep.h"
#include "remote/commands/scpimeasure.h"
#include "remote/commands/scpirangeview.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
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
        if (strcasecmp(word.c_str(), t.shortForm) == 0 || strcasecmp(word.c_str(), t.longForm) == 0)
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

void SetSweepType(CGraphDlgContainer& channel, const std::string& word)
{
    CScpiHost& host = ScpiHost();
    if (const int type = SweepTypeCode(word); type == 0)
        ScpiPushError(-220);
    else if (const ops::SweepStatus status = ops::SetSweepType(channel, type); status != ops::SweepStatus::Refused)
    {
        if (status == ops::SweepStatus::Changed && type == 3)
            host.RefreshPage("SegmentTable");
        channel.UpdateCorrectionStatus(ops::SweepTypeCorrectionCode(channel));
    }
    host.RefreshPage("SweepType");
}

void ShowBandwidth(CGraphDlgContainer& channel, int channelIndex)
{
    std::string prefix, text;
    FormatSIValue(channel.GetIfBandwidth(), prefix, text);
    ScpiHost().SetStatusLabel(channelIndex, 2, "BW " + text);
}
} // namespace

bool ScpiSenseSweep(ScpiCommandRecord& record, std::string& reply)
{
    CGraphDlgContainer* channel = ScpiChannel(record.channel);
    if (!channel)
    {
        // A host without channel objects: nothing to change, no data.
        if (ScpiIsQuery())
            ScpiSendReply(reply);
        return true;
    }
    CScpiHost& host = ScpiHost();
    const int ch = record.channel - 1;
    const double fmin = host.MinFrequency(), fmax = host.MaxFrequency();
    switch (record.code)
    {
    case 582:
        reply = "0";
        ScpiSendReply(reply);
        return true;
    case 583:
        for (int t = 0; t < channel->GetTraceCount(); ++t)
            if (CTraceInfo* trace = channel->GetTrace(t))
                trace->SetAveraging(record.intValue != 0);
        host.RefreshPage("Average");
        return true;
    case 584:
    {
        const CTraceInfo* trace = channel->GetTrace(channel->GetActiveTrace());
        SendInt(reply, "%d", trace ? trace->IsAveragingOn() : 0);
        return true;
    }
    case 585:
    {
        channel->SetAverageFactor(std::clamp(record.intValue, 1, 999));
        host.RefreshPage("Average");
        return true;
    }
    case 586:
        SendInt(reply, "%d", channel->GetAveragingFactor());
        return true;
    case 587:
        if (CTraceInfo* trace = channel->GetTrace(channel->GetActiveTrace()); trace && trace->IsAveragingOn())
            trace->RestartAveraging(channel->GetAveragingFactor(), true);
        return true;
    case 588:
        if (ScpiCheckRange(record.realValue, host.MinIfBandwidth(), host.MaxIfBandwidth()))
        {
            channel->SetIfBandwidth(record.realValue);
            channel->GetSweepParameters()->SetChanged(1);
            ShowBandwidth(*channel, ch);
        }
        host.RefreshPage("Average");
        return true;
    case 589:
        SendReal(reply, channel->GetIfBandwidth());
        return true;
    case 590:
        reply = "INTernal";
        ScpiSendReply(reply);
        return true;
    case 855:
    case 857:
        // The addressed channel's CW frequency.
        if (ScpiCheckRange(record.realValue, fmin, fmax))
        {
            ops::SetCwFrequency(*channel, record.realValue);
            host.RefreshPage("Power");
        }
        return true;
    case 856:
    case 858:
        SendReal(reply, channel->GetCwFrequency());
        return true;
    case 859:
        if (ScpiCheckRange(record.realValue, fmin, fmax))
            ScpiShowStimulus(*channel, ops::SetStimulusCenter(*channel, record.realValue), true);
        return true;
    case 860:
        SendReal(reply, channel->GetCenterStimulus());
        return true;
    case 861:
        if (ScpiCheckRange(record.realValue, 0, fmax - fmin))
            ScpiShowStimulus(*channel, ops::SetStimulusSpan(*channel, record.realValue), true);
        return true;
    case 862:
        SendReal(reply, channel->GetSpanStimulus());
        return true;
    case 863:
    {
        const double hz = std::clamp(record.realValue, fmin, fmax);
        ScpiShowStimulus(*channel, ops::SetStimulusStart(*channel, hz), false);
        if (channel->GetSweepType() != 4)
            host.SetStatusLabel(ch, 0, "Start " + CUtils::FormatSignedFrequency(hz));
        return true;
    }
    case 864:
        SendReal(reply, channel->GetStartStimulus());
        return true;
    case 865:
    {
        const double hz = std::clamp(record.realValue, fmin, fmax);
        ScpiShowStimulus(*channel, ops::SetStimulusStop(*channel, hz), false);
        if (channel->GetSweepType() != 4)
            host.SetStatusLabel(ch, 4, "Stop " + CUtils::FormatSignedFrequency(hz));
        return true;
    }
    case 866:
        SendReal(reply, channel->GetStopStimulus());
        return true;
    case 868:
        if (ScpiCheckRange(record.intValue, 2, host.MaxPoints()) &&
            ops::SetSweepPoints(*channel, record.intValue) != ops::SweepStatus::Unchanged)
            host.RefreshPage("SweepSetup");
        return true;
    case 869:
        SendInt(reply, "%d", channel->GetPoints());
        return true;
    case 870:
        reply = SweepTypeWord(channel->GetSweepType());
        ScpiSendReply(reply);
        return true;
    case 871:
        SetSweepType(*channel, record.text);
        return true;
    case 872:
    case 874:
        SendReal(reply, channel->GetMeasDelay());
        return true;
    case 873:
    case 875:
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
