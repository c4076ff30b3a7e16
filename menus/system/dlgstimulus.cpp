/*
 * Shows and changes the start, stop, center and span of a channel. The keys and other callers go
 * through the four static setters, which let ops change the channel and hand the status to Show;
 * Show runs the hooks of dependent pages and then RefreshStimulusDisplay. One index from 0 to 3
 * serves as key position, value kind and place in RangeOf, so these orders have to stay the same.
 * Building the page also resets the range of the channels through InitChannels.
 */
#include "menus/system/dlgstimulus.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/strings.h"
#include "core/utils.h"
#include "menus/common/menuhost.h"
#include "menus/common/pagehooks.h"
#include "menus/common/pages.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/instrumentvalues.h"
#include "ops/stimulus.h"
#include "ui/softkeyhost.h"
#include "ui/valuekinds.h"

namespace
{
// Modules of this type start their sweep at 100 kHz.
constexpr int kLowStartModule = 1002;

std::string FreqText(double hz)
{
    return CUtils::FormatSignedFrequency(hz);
}

// A negative channel stands for the active one. The result is a plain index, which the display
// code compares with the active channel and uses for the status labels.
int ChannelIndex(int channel)
{
    return channel < 0 ? MenuHost().GetActiveChannel() : channel;
}

// Start, stop, center and span: the keys' order and their value kinds.
std::array<double, 4> RangeOf(const CChannel& c)
{
    return {c.GetStartStimulus(), c.GetStopStimulus(), c.GetCenterStimulus(), c.GetSpanStimulus()};
}
} // namespace

CDlgStimulus::CDlgStimulus(QWidget* parent) : CKeyTablePage(parent)
{
    // Builds one key from its index k. The value and the enabled state are read from the active
    // channel on demand, and the key is enabled only in a frequency sweep.
    auto entry = [this](int k, ControlId id, StringId caption, ValueSetter apply)
    {
        return KeyRow::Entry(
                   id, caption, k, [this, k] { OnEntryKey(k); }, std::move(apply))
            .Value(ChannelValue([k](const CChannel& c) { return FreqText(RangeOf(c)[size_t(k)]); }))
            .Enabled(
                []
                {
                    const CChannel* c = MenuChannel(-1);
                    return c && ops::IsFrequencySweep(*c);
                });
    };
    SetKeyTable({
        BackRow(StringId::Stimulus, ControlId::Stimulus, {Back::MainMenu, Back::Parent}),
        entry(0, ControlId::Start, StringId::Start, [](double v) { SetStart(-1, v); }),
        entry(1, ControlId::Stop, StringId::Stop, [](double v) { SetStop(-1, v); }),
        entry(2, ControlId::Center, StringId::Center, [](double v) { SetCenter(-1, v); }),
        entry(3, ControlId::Span, StringId::Span, [](double v) { SetSpan(-1, v); }),
    });
    InitChannels();
}

// Sets all four values directly instead of going through the setters, so center and span have to
// be worked out here to agree with start and stop: 100 kHz to 9 GHz gives a center of 4.50005 GHz
// and a span of 8.9999 GHz. Then the display of channel 0 is refreshed in start/stop form.
void CDlgStimulus::InitChannels()
{
    CMenuHost& host = MenuHost();
    const double start =
        Instrument().identity.moduleType == kLowStartModule ? 100000.0 : Instrument().minFrequency;
    const double stop = Instrument().maxFrequency;
    for (int i = 0; i < host.GetChannelCount(); ++i)
        if (CChannel* c = host.GetChannel(i))
        {
            c->SetStartStimulus(start, true);
            c->SetStopStimulus(stop, true);
            c->SetCenterStimulus((start + stop) / 2, true);
            c->SetSpanStimulus(stop - start, true);
        }
    if (host.GetChannelCount() > 0)
        RefreshStimulusDisplay(0, 0);
}

void CDlgStimulus::OnEntryKey(int k)
{
    CChannel* c = MenuChannel(-1);
    if (!c || !ops::IsFrequencySweep(*c))
        return;
    // Center and Span switch the status labels to the center/span form as soon as the key is
    // pressed, before a value is entered.
    if (k >= 2)
        RefreshStimulusDisplay(-1, 1);
    // A span is a width and not a frequency: for an instrument from 1 to 9 GHz it may be 0 to 8
    // GHz, while the other three keys take 1 to 9 GHz.
    const double maximum =
        k == 3 ? Instrument().maxFrequency - Instrument().minFrequency : Instrument().maxFrequency;
    const double minimum = k == 3 ? 0 : Instrument().minFrequency;
    OpenValueEntry(Key(k), Key(k).GetCaption(), k, minimum, maximum, 1, 5, RangeOf(*c)[size_t(k)]);
}

int CDlgStimulus::SetStart(int channel, double f)
{
    CChannel* c = MenuChannel(channel);
    // The ops call is finished before Show runs, so Show reads the new range from the channel. The
    // last argument selects the label form: 0 for start and stop, 1 for center and span.
    return c ? Show(*c, ops::SetStimulusStart(*c, f), 0) : 0;
}

int CDlgStimulus::SetStop(int channel, double f)
{
    CChannel* c = MenuChannel(channel);
    return c ? Show(*c, ops::SetStimulusStop(*c, f), 0) : 0;
}

int CDlgStimulus::SetCenter(int channel, double f)
{
    CChannel* c = MenuChannel(channel);
    return c ? Show(*c, ops::SetStimulusCenter(*c, f), 1) : 0;
}

int CDlgStimulus::SetSpan(int channel, double w)
{
    CChannel* c = MenuChannel(channel);
    return c ? Show(*c, ops::SetStimulusSpan(*c, w), 1) : 0;
}

// Any status other than Unchanged counts as a change and returns 1. Unchanged skips the hooks and
// the display.
int CDlgStimulus::Show(const CChannel& c, ops::StimulusStatus status, int centerSpan)
{
    if (status == ops::StimulusStatus::Unchanged)
        return 0;
    RunPageHook(PageHook::DisplayPage);
    RunPageHook(PageHook::SearchRangePages);
    RefreshStimulusDisplay(c.GetChannelIndex(), centerSpan);
    return 1;
}

void CDlgStimulus::RefreshStimulusDisplay(int channel, int centerSpan)
{
    CDlgStimulus* stimulus = Pages::Find<CDlgStimulus>();
    CMenuHost& host = MenuHost();
    const int index = ChannelIndex(channel);
    CChannel* c = host.GetChannel(index);
    if (!c)
        return;
    host.UpdateCorrectionStatus(*c, ops::StimulusCorrectionCode(*c));
    // The page's keys show the active channel, so a change to another channel must not overwrite
    // them; its status labels below are updated all the same. The page may also not be found,
    // since the setters are static and don't need it.
    if (stimulus && index == host.GetActiveChannel())
    {
        const std::array<double, 4> values = RangeOf(*c);
        for (int k = 0; k < 4; ++k)
            SetKeyValue(stimulus->Key(k), FreqText(values[size_t(k)]));
    }
    for (const ops::StatusLabel& label : ops::StimulusLabels(*c, centerSpan != 0))
        host.SetStatusLabel(index, label.label, label.text);
}
