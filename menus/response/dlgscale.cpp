/*
 * Shows and changes the grid scaling, electrical delay and phase offset of the active trace, and
 * runs auto scale. A key opens the entry bar with limits and steps taken from the trace; the
 * entered value goes to a static setter, which changes the channel or trace and then writes the
 * key's text. The setters look the page up each time, so they also work while there is none.
 * Indexes of -1 are resolved to the active channel and trace before a key is updated.
 */
#include "menus/response/dlgscale.h"

#include <algorithm>

#include "core/siformat.h"
#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgformat.h"
#include "model/channel.h"
#include "ops/scale.h"
#include "ui/dlginput.h"
#include "ui/softkeyhost.h"
#include "ui/valuekinds.h"

namespace
{
// Row indexes of the table built in the constructor, counted after the title row. Separators take
// an index too, so a row added or moved there must be added or moved here, or OpenEntry and
// ScaleKey reach the wrong key.
enum Key
{
    kAutoScale,
    kAutoScaleAll,
    kSeparator1,
    kDivisions,
    kScale,
    kRefPosition,
    kRefValue,
    kSeparator2,
    kDelay,
    kPhaseOffset,
};

std::string ScaleText(const CTrace& t, double value)
{
    std::string unit;
    GetScaleDivUnit(t.GetFormatName(), unit);
    return ValueWithUnit(value, unit);
}

// The unit of a reference value depends on the measured parameter as well as on the format, unlike
// the unit per division in ScaleText.
std::string RefValueText(const CTrace& t, double value)
{
    std::string unit;
    FormatFormatValue(unit, t.GetFormatName(), t.GetParameterName());
    return ValueWithUnit(value, unit);
}

// The trace index a setter's -1 stands for (the channel's active trace).
int TraceIndex(const CChannel* c, int trace)
{
    // Without a channel, -1 comes back unchanged, so callers must test the channel before they use
    // the index.
    return c && trace < 0 ? c->GetActiveTrace() : trace;
}

// Null while the page does not exist; the callers then change the model and leave out the key.
CSkinBtn* ScaleKey(int k)
{
    CDlgScale* scale = Pages::Find<CDlgScale>();
    return scale ? &scale->Key(k) : nullptr;
}

// A Smith or polar grid has no divisions and no reference line.
bool GridOfCircles()
{
    // Without a trace the format is empty and counts as rectangular, so the grid keys stay
    // enabled.
    const CTrace* t = MenuTrace(-1, -1);
    const std::string format = t ? t->GetFormatName() : std::string();
    return format.find("Smith") != std::string::npos || format.find("Polar") != std::string::npos;
}

// The trace's delay switch follows its delay.
void FollowDelay()
{
    // This writes to the trace, so a mere refresh of the keys also sets the switch: a delay of 0
    // turns it off, any other value, negative ones included, turns it on.
    if (CTrace* t = MenuTrace(-1, -1))
        t->SetDelayOn(t->GetElectricalDelay() != 0);
}
} // namespace

CDlgScale::CDlgScale(QWidget* parent) : CKeyTablePage(parent)
{
    // Makes an entry row: k tells OpenEntry which limits to use, apply receives the entered value,
    // and text formats the active trace's current value for the key.
    auto entry = [this](int k, ControlId id, StringId caption, ValueKind kind, ValueSetter apply,
                        std::string (*text)(const CTrace&))
    {
        return KeyRow::Entry(
                   id, caption, kind, [this, k] { OpenEntry(k); }, std::move(apply))
            .Value(TraceValue(text));
    };
    // Evaluated at refresh, not now, so the grid keys follow a later change of format. The scale
    // key is not tied to it and stays usable on a Smith or polar grid.
    auto grid = [] { return !GridOfCircles(); };
    SetKeyTable({
        BackRow(StringId::Scale, ControlId::MainMenuScale, {Back::MainMenu, Back::Parent}),
        KeyRow::Action(ControlId::AutoScale, StringId::AutoScale, KeyStyle::Command,
                       [] { AutoScale(-1, -1, 1); }),
        KeyRow::Action(ControlId::AutoScaleAll, StringId::AutoScaleAll, KeyStyle::Command,
                       [this] { OnAutoScaleAll(); }),
        KeyRow::Separator(ControlId::Separator5),
        entry(
            kDivisions, ControlId::Divisions, StringId::Divisions, ValueKind::Divisions,
            [](double v) { SetDivisions(int(v), -1); },
            [](const CTrace& t) { return std::to_string(t.GetDivisions()); })
            .Enabled(grid),
        entry(
            kScale, ControlId::Scale, StringId::Scale, ValueKind::ScalePerDivision,
            [](double v) { SetScalePerDivision(v, -1, -1); },
            [](const CTrace& t) { return ScaleText(t, t.GetScalePerDiv()); }),
        entry(
            kRefPosition, ControlId::RefPosition, StringId::RefPosition, ValueKind::RefPosition,
            [](double v) { SetRefPosition(int(v), -1, -1); },
            [](const CTrace& t) { return std::to_string(t.GetRefPosition()); })
            .Enabled(grid),
        entry(
            kRefValue, ControlId::RefValue, StringId::RefValue, ValueKind::RefValue,
            [](double v) { SetRefValue(v, -1, -1); },
            [](const CTrace& t) { return RefValueText(t, t.GetRefValue()); })
            .Enabled(grid),
        KeyRow::Separator(ControlId::Separator6),
        entry(kDelay, ControlId::ElectricalDelay, StringId::ElectricalDelay, ValueKind::ElectricalDelay,
              SetElectricalDelay, [](const CTrace& t) { return FormatSeconds(t.GetElectricalDelay()); }),
        entry(kPhaseOffset, ControlId::PhaseOffset, StringId::PhaseOffset, ValueKind::PhaseOffset,
              SetPhaseOffset,
              [](const CTrace& t) { return ValueWithUnit(t.GetPhaseOffset(), DegreeSign()); }),
    });
}

// The numbers passed on are the lowest and highest value, a small and a large step, and the
// present value. Nothing opens without an active trace, as there would be no present value.
void CDlgScale::OpenEntry(int k)
{
    const CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return;
    CSkinBtn& key = Key(k);
    switch (k)
    {
    case kDivisions:
        // Steps of 2 and 4 from an even count stay on even counts, such as 10, 12, 14.
        OpenValueEntry(key, LoadResString(StringId::Divisions), ValueKind::Divisions, 4, 30, 2, 4,
                       t->GetDivisions());
        break;
    case kScale:
        OpenValueEntry(key, LoadResString(StringId::ScalePerDivision), ValueKind::ScalePerDivision,
                       ops::kMinScalePerDivision, ops::kMaxScalePerDivision, 1, 5, t->GetScalePerDiv());
        break;
    case kRefPosition:
        // The position counts divisions, so its upper limit is the trace's current division count:
        // 0 to 10 on a grid of 10.
        OpenValueEntry(key, LoadResString(StringId::RefPosition), ValueKind::RefPosition, 0,
                       t->GetDivisions(), 1, 1, t->GetRefPosition());
        break;
    case kRefValue:
        // The steps are one and two divisions, so at 10 per division the value moves by 10 or 20.
        OpenValueEntry(key, LoadResString(StringId::RefValue), ValueKind::RefValue, -1000, 1000,
                       t->GetScalePerDiv(), 2 * t->GetScalePerDiv(), t->GetRefValue());
        break;
    case kDelay:
        OpenValueEntry(key, LoadResString(StringId::ElectricalDelay), ValueKind::ElectricalDelay,
                       -ops::kMaxElectricalDelay, ops::kMaxElectricalDelay, 1, 10, t->GetElectricalDelay());
        break;
    case kPhaseOffset:
        OpenValueEntry(key, LoadResString(StringId::PhaseOffset), ValueKind::PhaseOffset, -360, 360, 1, 10,
                       t->GetPhaseOffset());
        break;
    default:
        break;
    }
}

// The operation gets the resolved index. Only when it returns true is the key rewritten, with the
// value read back from the trace, so the key shows what was stored even if that differs from the
// entry.
void CDlgScale::SetScalePerDivision(double value, int channel, int trace)
{
    CChannel* c = MenuChannel(channel);
    const int index = TraceIndex(c, trace);
    if (c && ops::SetScalePerDivision(*c, index, value))
        ShowValue(ops::ScaleSetting::PerDivision, c->GetChannelIndex(), index);
}

void CDlgScale::SetDivisions(int n, int channel)
{
    CChannel* c = MenuChannel(channel);
    // The operation takes the whole channel and no trace, so the key is filled from the channel's
    // active trace.
    if (c && ops::SetDivisions(*c, n))
        ShowValue(ops::ScaleSetting::Divisions, c->GetChannelIndex(), c->GetActiveTrace());
}

void CDlgScale::SetRefPosition(int position, int channel, int trace)
{
    CChannel* c = MenuChannel(channel);
    const int index = TraceIndex(c, trace);
    if (c && ops::SetRefPosition(*c, index, position))
        ShowValue(ops::ScaleSetting::RefPosition, c->GetChannelIndex(), index);
}

void CDlgScale::SetRefValue(double value, int channel, int trace)
{
    CChannel* c = MenuChannel(channel);
    const int index = TraceIndex(c, trace);
    if (c && ops::SetRefValue(*c, index, value))
        ShowValue(ops::ScaleSetting::RefValue, c->GetChannelIndex(), index);
}

// Rewrites the one key of the setting and leaves the other keys and their enabled states alone.
// The text comes from the trace, so the setting must be stored before this is called.
void CDlgScale::ShowValue(ops::ScaleSetting setting, int channel, int trace)
{
    const CTrace* t = MenuTrace(channel, trace);
    if (!t)
        return;
    switch (setting)
    {
    case ops::ScaleSetting::PerDivision:
        if (CSkinBtn* key = ScaleKey(kScale))
            SetKeyValue(*key, ScaleText(*t, t->GetScalePerDiv()));
        break;
    case ops::ScaleSetting::Divisions:
        if (CSkinBtn* key = ScaleKey(kDivisions))
            SetKeyValue(*key, std::to_string(t->GetDivisions()));
        break;
    case ops::ScaleSetting::RefPosition:
        if (CSkinBtn* key = ScaleKey(kRefPosition))
            SetKeyValue(*key, std::to_string(t->GetRefPosition()));
        break;
    case ops::ScaleSetting::RefValue:
        if (CSkinBtn* key = ScaleKey(kRefValue))
            SetKeyValue(*key, RefValueText(*t, t->GetRefValue()));
        break;
    }
}

void CDlgScale::SetElectricalDelay(double seconds)
{
    CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return;
    t->SetElectricalDelay(seconds);
    // Delay and switch are both set before AfterFormatChange, so that what it triggers finds them
    // in agreement.
    t->SetDelayOn(seconds != 0);
    if (CSkinBtn* key = ScaleKey(kDelay))
        SetKeyValue(*key, FormatSeconds(seconds));
    // A held trace shows it at once, as a sweeping one with its next sweep.
    AfterFormatChange(-1, -1);
}

// Unlike the delay, the offset has no switch to keep in step; 0 degrees is stored like any other
// value.
void CDlgScale::SetPhaseOffset(double degrees)
{
    CTrace* t = MenuTrace(-1, -1);
    if (!t)
        return;
    t->SetPhaseOffset(degrees);
    if (CSkinBtn* key = ScaleKey(kPhaseOffset))
        SetKeyValue(*key, ValueWithUnit(degrees, DegreeSign()));
    // A held trace shows it at once, as a sweeping one with its next sweep.
    AfterFormatChange(-1, -1);
}

int CDlgScale::GetDivisions(int channel)
{
    const CChannel* c = MenuChannel(channel);
    // 0 means there is no channel.
    return c ? ops::Divisions(*c) : 0;
}

void CDlgScale::AutoScale(int channel, int trace, int)
{
    // A pending entry is applied first; only the user-interface thread has one.
    ApplyPendingEntry();
    CChannel* c = MenuChannel(channel);
    // When nothing was scaled, neither the keys nor the graphs are touched.
    if (!c || !ops::AutoScale(*c, TraceIndex(c, trace)))
        return;
    RefreshValueKeys();
    MenuHost().InvalidateChannel(c->GetChannelIndex());
}

void CDlgScale::OnFormatChanged(int channel)
{
    // The whole page: a Smith or polar format greys the grid keys and a
    // rectangular one gives them back, also while the page is in sight (a
    // format set by a remote command).
    OnWidgetThread(Pages::Find<CDlgScale>(),
                   []
                   {
                       // Looked up again here, so the lambda carries no pointer to a page that
                       // might be gone by the time it runs.
                       if (CDlgScale* scale = Pages::Find<CDlgScale>())
                           scale->RefreshKeys();
                   });
    // Outside the page's lambda, so the graphs repaint even when there is no Scale page.
    MenuHost().InvalidateChannel(channel);
}

// Enough after a change of values alone; a change of format can also enable or disable keys and
// needs OnFormatChanged.
void CDlgScale::RefreshValueKeys()
{
    OnWidgetThread(Pages::Find<CDlgScale>(),
                   []
                   {
                       if (CDlgScale* scale = Pages::Find<CDlgScale>())
                           scale->UpdateKeys();
                   });
}

// Scales trace by trace with explicit indexes, so the active channel and trace play no part. Two
// channels with 4 and 1 traces make five calls, (0,0) to (0,3) and (1,0), each with its own key
// refresh and repaint. An index without a channel is skipped.
void CDlgScale::OnAutoScaleAll()
{
    CMenuHost& host = MenuHost();
    for (int i = 0; i < host.GetChannelCount(); ++i)
        if (const CChannel* c = host.GetChannel(i))
            for (int j = 0; j < c->GetTraceCount(); ++j)
                AutoScale(i, j, 1);
}

void CDlgScale::UpdateKeys()
{
    RefreshValues();
    FollowDelay();
}

// The base refreshes the whole table, enabled states included, where UpdateKeys renews only the
// values. Both end with FollowDelay, so the delay switch is brought in line either way.
void CDlgScale::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    FollowDelay();
}
