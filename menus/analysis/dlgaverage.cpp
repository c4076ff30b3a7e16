/*
 * Offers the keys for IF bandwidth, averaging and smoothing, and writes their values to the active
 * channel or trace. A number key first opens a value entry, filled with the present value and its
 * limits; the entered number then reaches one of the Set functions, which work without the page
 * being there. These change the model first and then show on the key what the model reads back.
 * The toggle keys write the key's own state straight to the model.
 */
#include "menus/analysis/dlgaverage.h"

#include <array>
#include <cmath>

#include "core/numbertext.h"
#include "core/siformat.h"
#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgformat.h"
#include "model/channel.h"
#include "model/channelsweepparameter.h"
#include "model/instrumentvalues.h"
#include "ops/stimulus.h"
#include "ui/softkeyhost.h"

namespace
{
// Positions in the key table below, not counting the back row. Separators do count, which is why 1
// and 4 are missing; adding or moving a row means changing these numbers.
enum Row
{
    kIfBandwidth = 0,
    kAveraging = 2,
    kAvgFactor = 3,
    kSmoothing = 5,
    kSmoApertureRow = 6,
};

std::string BandwidthText(double hz)
{
    std::string prefix, text;
    FormatSIValue(hz, prefix, text);
    return text + "Hz";
}
} // namespace

std::string ApertureText(double percent)
{
    return FixedNumberText(percent) + "%";
}

CDlgAverage::CDlgAverage(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(StringId::AverageTitle, ControlId::Average, {Back::MainMenu, Back::Parent}),
        KeyRow::Entry(
            ControlId::IFBandwidth, StringId::IFBandwidth, ValueKind::IfBandwidth,
            [this] { OnIfBandwidth(); }, SetIfBandwidth)
            .Value(
                ChannelValue([](const CChannel& c) { return BandwidthText(c.GetIfBandwidth()); })),
        KeyRow::Separator(ControlId::Separator5),
        KeyRow::Toggle(ControlId::Averaging, StringId::Averaging, [this] { OnAveraging(); })
            .State(
                []
                {
                    // Without a trace the key shows off.
                    const CTrace* t = MenuTrace(-1, -1);
                    return t ? t->IsAveragingOn() : 0;
                }),
        KeyRow::Entry(
            ControlId::AvgFactor, StringId::AvgFactor, ValueKind::AverageFactor, [this] { OnAvgFactor(); },
            SetAveragingFactor)
            .Value(ChannelValue([](const CChannel& c)
                                { return std::to_string(c.GetAveragingFactor()); })),
        KeyRow::Separator(ControlId::Separator6),
        KeyRow::Toggle(ControlId::Smoothing, StringId::Smoothing, [this] { OnSmoothing(); })
            .State(
                []
                {
                    const CTrace* t = MenuTrace(-1, -1);
                    return t ? t->IsSmoothingOn() : 0;
                }),
        KeyRow::Entry(
            ControlId::SmoAperture, StringId::SmoAperture, ValueKind::SmoothingAperture,
            [this] { OnSmoApertureKey(); }, SetSmoothingAperture)
            .Value(TraceValue([](const CTrace& t) { return ApertureText(t.GetSmoothingAperture()); })),
    });
    // Starting texts only; the Value functions above supply the real figures.
    SetKeyValue(Key(kIfBandwidth), "10kHz");
    SetKeyValue(Key(kAvgFactor), "10");
    SetKeyValue(Key(kSmoApertureRow), "1%");
}

void CDlgAverage::OnIfBandwidth()
{
    const CChannel* c = MenuChannel(-1);
    if (!c || c->SweepTypeSetting() == SweepType::Segment)
        return; // each segment carries its own bandwidth
    OpenValueEntry(Key(kIfBandwidth), LoadResString(StringId::IFBandwidth), ValueKind::IfBandwidth,
                   Instrument().minIfBandwidth, Instrument().maxIfBandwidth, 1, 10, c->GetIfBandwidth());
}

void CDlgAverage::OnAveraging()
{
    CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    // Set through the channel, while the key reads its state from the active trace.
    c->SetTraceAveraging(Key(kAveraging).GetState() != 0);
    // The traces' "[Avg]" labels, also on a held channel.
    MenuHost().InvalidateChannel(c->GetChannelIndex());
}

void CDlgAverage::OnAvgFactor()
{
    const CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    // The range 1 to 999 matches the clamp in SetAveragingFactor, so change both together.
    OpenValueEntry(Key(kAvgFactor), LoadResString(StringId::AvgFactor), ValueKind::AverageFactor, 1, 999, 1,
                   10, c->GetAveragingFactor());
}

void CDlgAverage::OnSmoothing()
{
    CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return;
    t->SetSmoothingOn(Key(kSmoothing).GetState() != 0);
    // A held trace shows it at once, as a sweeping one with its next sweep.
    AfterFormatChange(-1, -1);
}

void CDlgAverage::OnSmoApertureKey()
{
    const CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return;
    // These limits apply to the entry alone: SetSmoothingAperture passes any finite percentage on
    // to the trace.
    OpenValueEntry(Key(kSmoApertureRow), LoadResString(StringId::SmoAperture), ValueKind::SmoothingAperture,
                   0.01, 20, 0.01, 0.1, t->GetSmoothingAperture());
    MenuHost().LayoutChannels();
}

double CDlgAverage::SnapIfBandwidth(double hz)
{
    // Snaps to the list first and limits afterwards, so the result can be an instrument limit that
    // is not in the list. With a maximum of 30000, a value snapped to 50000 becomes 30000.
    hz = std::min(ops::SnapIfBandwidthToList(hz), Instrument().maxIfBandwidth);
    return std::max(hz, Instrument().minIfBandwidth);
}

void CDlgAverage::SetIfBandwidth(double hz)
{
    CDlgAverage* average = Pages::Find<CDlgAverage>();
    CChannel* c = MenuChannel(-1);
    // The test for a finite number comes first because NaN would pass through the limits. The
    // comparison uses the number as entered, so one that merely snaps to the present bandwidth is
    // still set again.
    if (!c || !std::isfinite(hz) || hz == c->GetIfBandwidth())
        return;
    hz = SnapIfBandwidth(hz);
    // Stored before the change is flagged, so that whoever acts on the flag finds the new value.
    c->SetIfBandwidth(hz);
    // The measurement thread sends the new set-up before the next sweep.
    c->GetSweepParameters()->SetChanged(1);
    // The page may not exist; the channel has its new value either way.
    if (average)
        SetKeyValue(average->Key(kIfBandwidth), BandwidthText(c->GetIfBandwidth()));
    c->UpdateStatusLine();
}

void CDlgAverage::SetAveragingFactor(double factor)
{
    CDlgAverage* average = Pages::Find<CDlgAverage>();
    CChannel* c = MenuChannel(-1);
    if (!c || !std::isfinite(factor))
        return;
    // Cut to a whole number and limited while still a double, because converting an out-of-range
    // double to int is undefined. 12.9 gives 12, 0.4 gives 1 and 5000 gives 999.
    c->SetAverageFactor(int(std::clamp(std::trunc(factor), 1.0, 999.0)));
    if (average)
        SetKeyValue(average->Key(kAvgFactor), std::to_string(c->GetAveragingFactor()));
}

void CDlgAverage::SetSmoothingAperture(double percent)
{
    CDlgAverage* average = Pages::Find<CDlgAverage>();
    CTrace* t = MenuTrace(-1, -1);
    if (!t || !std::isfinite(percent))
        return;
    t->SetSmoothingAperture(percent);
    // Reads the aperture back from the trace, so the key shows what was stored, not what was
    // typed.
    if (average)
        SetKeyValue(average->Key(kSmoApertureRow), ApertureText(t->GetSmoothingAperture()));
    // A held trace shows it at once, as a sweeping one with its next sweep.
    AfterFormatChange(-1, -1);
}
