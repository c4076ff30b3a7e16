#include "remote/commands/scpirangeview.h"

#include "model/channel.h"
#include "remote/core/scpihost.h"

void ScpiShowStimulus(CChannel& channel, ops::StimulusStatus status, bool centerSpan)
{
    if (status == ops::StimulusStatus::Unchanged)
        return;
    CScpiHost& host = ScpiHost();
    host.RefreshPage("DisplayPage");
    host.RefreshPage("SearchRangePages");
    channel.UpdateCorrectionStatus(ops::StimulusCorrectionCode(channel));
    host.RefreshPage("Stimulus");
    // A range beyond the calibrated one switched correction off, one back
    // on it switched it on: the Correction key shows which. Only then, as
    // the page's refresh rebuilds the correction pane and would take the
    // "C?" of a range inside the calibrated one away.
    if (status == ops::StimulusStatus::CorrectionSwitched)
        host.RefreshPage("Calibration");
    for (const ops::StatusLabel& label : ops::StimulusLabels(channel, centerSpan))
        host.SetStatusLabel(channel.GetChannelIndex(), label.label, label.text);
}

void ScpiShowPowerRange(CChannel& channel)
{
    CScpiHost& host = ScpiHost();
    host.RefreshPage("SearchRangePages");
    for (const ops::StatusLabel& label : ops::PowerRangeLabels(channel, false))
        host.SetStatusLabel(channel.GetChannelIndex(), label.label, label.text);
    host.RefreshPage("PowerRange");
}
