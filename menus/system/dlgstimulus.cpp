#include "menus/system/dlgstimulus.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/services/strings.h"
#include "app/services/utils.h"
#include "engine/instrumentvalues.h"
#include "menus/common/pages.h"
#include "menus/response/dlgdisplay.h"
#include "menus/response/dlgsearchrange.h"
#include "menus/system/menuhost.h"
#include "model/graphdlgcontainer.h"
#include "ui/softkeyhost.h"
#include "ui/valuekinds.h"

namespace
{
constexpr double kDeadBand = 1e-5;
// Modules of this type start their sweep at 100 kHz.
constexpr int kLowStartModule = 1002;

bool FrequencySweep(const CGraphDlgContainer& c)
{
    const int type = c.GetSweepType();
    return type != 3 && type != 4;
}

std::string FreqText(double hz)
{
    return CUtils::FormatSignedFrequency(hz);
}

int ChannelIndex(int channel)
{
    return channel < 0 ? MenuHost().GetActiveChannel() : channel;
}

// Start, stop, center and span: the keys' order and their value kinds.
std::array<double, 4> RangeOf(const CGraphDlgContainer& c)
{
    return {c.GetStartStimulus(), c.GetStopStimulus(), c.GetCenterStimulus(), c.GetSpanStimulus()};
}
} // namespace

CDlgStimulus::CDlgStimulus(QWidget* parent) : CKeyTablePage(parent)
{
    auto entry = [this](int k, ControlId id, StringId caption, ValueSetter apply)
    {
        return KeyRow::Entry(
                   id, caption, k, [this, k] { OnEntryKey(k); }, std::move(apply))
            .Value(ChannelValue([k](const CGraphDlgContainer& c) { return FreqText(RangeOf(c)[size_t(k)]); }))
            .Enabled(
                []
                {
                    const CGraphDlgContainer* c = MenuChannel(-1);
                    return c && FrequencySweep(*c);
                });
    };
    SetKeyTable({
        BackRow(StringId::Stimulus, 1002, {Back::MainMenu, Back::Parent}),
        entry(0, ControlId::Start, StringId::Start, [](double v) { SetStart(-1, v); }),
        entry(1, ControlId::Stop, StringId::Stop, [](double v) { SetStop(-1, v); }),
        entry(2, ControlId::Center, StringId::Center, [](double v) { SetCenter(-1, v); }),
        entry(3, ControlId::Span, StringId::Span, [](double v) { SetSpan(-1, v); }),
    });
    InitChannels();
}

void CDlgStimulus::InitChannels()
{
    CMenuHost& host = MenuHost();
    const double start = g_IdentityRecord.moduleType == kLowStartModule ? 100000.0 : g_MinFrequency;
    const double stop = g_MaxFrequency;
    for (int i = 0; i < host.GetChannelCount(); ++i)
        if (CGraphDlgContainer* c = host.GetChannel(i))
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
    CGraphDlgContainer* c = MenuChannel(-1);
    if (!c || !FrequencySweep(*c))
        return;
    if (k >= 2)
        RefreshStimulusDisplay(-1, 1);
    const double maximum = k == 3 ? g_MaxFrequency - g_MinFrequency : g_MaxFrequency;
    const double minimum = k == 3 ? 0 : g_MinFrequency;
    OpenValueEntry(Key(k), Key(k).GetCaption(), k, minimum, maximum, 1, 5, RangeOf(*c)[size_t(k)]);
}

int CDlgStimulus::SetStart(int channel, double f)
{
    const CGraphDlgContainer* c = MenuChannel(channel);
    if (!c)
        return 0;
    const double s = c->GetStartStimulus(), p = c->GetStopStimulus();
    if (std::fabs(s - f) < kDeadBand)
        return 0;
    // A start past the stop drags the stop along.
    if (f > p)
        return Apply(channel, f, f, f, 0, 0);
    return Apply(channel, f, p, (f + p) / 2, p - f, 0);
}

int CDlgStimulus::SetStop(int channel, double f)
{
    const CGraphDlgContainer* c = MenuChannel(channel);
    if (!c)
        return 0;
    const double s = c->GetStartStimulus(), p = c->GetStopStimulus();
    if (std::fabs(p - f) < kDeadBand)
        return 0;
    if (f < s)
        return Apply(channel, f, f, f, 0, 0);
    return Apply(channel, s, f, (s + f) / 2, f - s, 0);
}

int CDlgStimulus::SetCenter(int channel, double f)
{
    const CGraphDlgContainer* c = MenuChannel(channel);
    if (!c)
        return 0;
    const double center = c->GetCenterStimulus(), w = c->GetSpanStimulus();
    if (std::fabs(center - f) < kDeadBand)
        return 0;
    // A range that would leave the limits shrinks around the center.
    if (f + w / 2 > g_MaxFrequency || f - w / 2 < g_MinFrequency)
    {
        const double d = std::min(g_MaxFrequency - f, f - g_MinFrequency);
        return Apply(channel, f - d, f + d, f, 2 * d, 1);
    }
    return Apply(channel, f - w / 2, f + w / 2, f, w, 1);
}

int CDlgStimulus::SetSpan(int channel, double w)
{
    const CGraphDlgContainer* c = MenuChannel(channel);
    if (!c)
        return 0;
    if (w >= 0.5 && w < 1)
        w = 1;
    else if (w < 0.5)
        w = 0;
    if (std::fabs(c->GetSpanStimulus() - w) < kDeadBand)
        return 0;
    const double center = c->GetCenterStimulus();
    if (center + w / 2 > g_MaxFrequency || center - w / 2 < g_MinFrequency)
    {
        const double d = std::min(g_MaxFrequency - center, center - g_MinFrequency);
        return Apply(channel, center - d, center + d, center, 2 * d, 1);
    }
    return Apply(channel, center - w / 2, center + w / 2, center, w, 1);
}

int CDlgStimulus::Apply(int channel, double start, double stop, double center, double span, int centerSpan)
{
    CGraphDlgContainer* c = MenuChannel(channel);
    if (!c)
        return 0;
    // Traces show data only again, and a range beyond the calibrated one
    // switches correction off.
    c->CheckCalRange(start, stop);
    RefreshIfVisible(Pages::Find<CDlgDisplay>());
    c->SetStimulusAll(start, stop, center, span);
    c->ClampMarkersToSpan();
    c->ClampSearchRanges();
    CDlgMarkerSearch_Range::UpdateKeys();
    c->RecalcTraceAxes();
    RefreshStimulusDisplay(c->GetChannelIndex(), centerSpan);
    return 1;
}

void CDlgStimulus::RefreshStimulusDisplay(int channel, int centerSpan)
{
    CDlgStimulus* stimulus = Pages::Find<CDlgStimulus>();
    CMenuHost& host = MenuHost();
    const int index = ChannelIndex(channel);
    CGraphDlgContainer* c = host.GetChannel(index);
    if (!c)
        return;
    const double start = c->GetStartStimulus(), stop = c->GetStopStimulus();
    const double center = c->GetCenterStimulus(), span = c->GetSpanStimulus();
    const bool calRange = start == c->GetCalStart() && stop == c->GetCalStop();
    host.UpdateCorrectionStatus(*c, calRange ? 5 : 4);
    if (stimulus && index == host.GetActiveChannel())
    {
        const double values[4] = {start, stop, center, span};
        for (int k = 0; k < 4; ++k)
            SetKeyValue(stimulus->Key(k), FreqText(values[k]));
    }
    if (!FrequencySweep(*c))
        return;
    if (centerSpan)
    {
        host.SetStatusLabel(index, 0, "Center " + FreqText(center));
        host.SetStatusLabel(index, 4, "Span " + FreqText(span));
    }
    else
    {
        host.SetStatusLabel(index, 0, "Start " + FreqText(start));
        host.SetStatusLabel(index, 4, "Stop " + FreqText(stop));
    }
}
