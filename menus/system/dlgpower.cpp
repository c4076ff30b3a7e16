/*
 * Builds two soft-key pages over the channel model: source power, CW frequency and RF output on
 * one, the power sweep range on the other. A press on an entry key runs OpenEntry, which opens a
 * value entry with limits and the current value; the accepted number goes to a static setter that
 * changes the channel and then the key text. The setters look their page up through Pages::Find,
 * so they also work while no page exists. RF output is held by the menu host and not by a channel.
 * The power range can be reached from the Power page and from the power test, and its title key
 * returns accordingly.
 */
#include "menus/system/dlgpower.h"

#include <algorithm>
#include <cstdio>

#include "core/globals.h"
#include "core/numbertext.h"
#include "core/siformat.h"
#include "core/strings.h"
#include "core/threadutils.h"
#include "core/utils.h"
#include "menus/common/menuhost.h"
#include "menus/common/pagehooks.h"
#include "menus/common/pages.h"
#include "menus/system/dlgpowertest.h"
#include "menus/system/dlgsweepsetup.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "ops/stimulus.h"
#include "ops/sweep.h"
#include "ui/softkeyhost.h"
#include "ui/valuekinds.h"

namespace
{
// Indexes into Key() on the Power page. The back row is not counted but separators are: Power is
// 0, a separator 1, Power Range 2, a separator 3, and so Slope Data is 4. Adding or moving a row
// in the constructor's table means renumbering these.
enum PowerRow
{
    kPower = 0,
    kSlopeData = 4,
    kSlopeState = 5,
    kCwFreq = 7,
    kRfOut = 9,
};

// The status bar's RF pane.
constexpr int kRfPane = 6;

// The format must hold exactly one conversion for a double. Text beyond 63 characters is cut off
// by snprintf, not written past the buffer.
std::string Printf(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// Start, stop, center and span of the power sweep, and its points: the Power
// Range keys' values in key order.
std::string RangeText(const CChannel& c, int k)
{
    // Only start and stop are read from the channel; center and span are derived from them. A
    // start of -10 and a stop of 0 give a center of -5 dBm and a span of 10 dB. The span is a
    // difference of two levels, hence dB and not dBm.
    const double s = c.GetPowerSweepStart(), p = c.GetPowerSweepStop();
    switch (k)
    {
    case 0:
        return ops::PowerText(s, "dBm");
    case 1:
        return ops::PowerText(p, "dBm");
    case 2:
        return ops::PowerText((s + p) / 2, "dBm");
    case 3:
        return ops::PowerText(p - s, "dB");
    // Key 4, the number of points, and any other index end up here.
    default:
        return std::to_string(c.GetSweepParameters()->GetPowerSweepPoints());
    }
}
} // namespace

CDlgSweepSetup_Power::CDlgSweepSetup_Power(QWidget* parent) : CKeyTablePage(parent)
{
    // Ties a key's index to its row: a press calls OpenEntry with k, and the accepted value goes
    // to apply. The index has to match the row's place in the table below, or OpenEntry would open
    // the entry on another key.
    auto entry = [this](int k, ControlId id, StringId caption, ValueKind kind, ValueSetter apply)
    {
        return KeyRow::Entry(
            id, caption, kind, [this, k] { OpenEntry(k); }, std::move(apply));
    };
    SetKeyTable({
        BackRow(StringId::Power, ControlId::Power, {Back::To<CDlgSweepSetup>, Back::Parent}),
        entry(kPower, ControlId::Power, StringId::Power, ValueKind::Power, SetPowerLevel)
            .Value(ChannelValue([](const CChannel& c)
                                { return Printf("%.2f", c.GetSweepParameters()->GetPower()) + " dBm"; })),
        KeyRow::Separator(ControlId::Separator2),
        KeyRow::SubPage(ControlId::PowerRange, StringId::PowerRange,
                        [] { return Pages::Find<CDlgSweepSetup_Power_Range>(); })
            .EnabledWithPage(),
        KeyRow::Separator(ControlId::Separator3),
        // The sweep has one source power a segment and no slope to send the
        // instrument: the slope keys show the channel's stored slope, greyed.
        entry(kSlopeData, ControlId::SlopeData, StringId::SlopeData, ValueKind::PowerSlope, SetPowerSlope)
            .Value(
                ChannelValue([](const CChannel& c) { return Printf("%.1f", c.GetPowerSlope()) + " dB/GHz"; }))
            .Enabled([] { return false; }),
        KeyRow::Toggle(ControlId::SlopeState, StringId::SlopeState, [this] { OnSlopeState(); })
            .State(
                [this]
                {
                    // Without a channel the key reports the state it already has, so a refresh
                    // leaves it unchanged.
                    const CChannel* c = MenuChannel(-1);
                    return c ? c->GetPowerSlopeState() : Key(kSlopeState).GetState();
                })
            .Enabled([] { return false; }),
        KeyRow::Separator(ControlId::Separator4),
        entry(kCwFreq, ControlId::CWFreq, StringId::CWFreq, ValueKind::CwFrequency, SetCWFrequency)
            .Value(ChannelValue([](const CChannel& c)
                                { return CUtils::FormatSignedFrequency(c.GetCwFrequency()); })),
        KeyRow::Separator(ControlId::Separator1),
        KeyRow::Toggle(ControlId::RFOut, StringId::RFOut, [this] { OnRfOut(); })
            .State([] { return MenuHost().RfOutput().load() ? 1 : 0; }),
    });
}

// Opens the entry for one of the three value keys, filled with the channel's present value. Power
// and CW frequency take their limits from the instrument's values, while the slope is held to -2
// to 2 here. An index that belongs to no value key does nothing.
void CDlgSweepSetup_Power::OpenEntry(int k)
{
    const CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    CSkinBtn& key = Key(k);
    if (k == kPower)
        OpenValueEntry(key, LoadResString(StringId::Power), ValueKind::Power, Instrument().minSourcePower,
                       Instrument().maxSourcePower, 0.1, 1, c->GetSweepParameters()->GetPower());
    else if (k == kSlopeData)
        OpenValueEntry(key, LoadResString(StringId::SlopeData), ValueKind::PowerSlope, -2, 2, 0.1, 0.5,
                       c->GetPowerSlope());
    else if (k == kCwFreq)
        OpenValueEntry(key, LoadResString(StringId::CWFreq), ValueKind::CwFrequency,
                       Instrument().minFrequency, Instrument().maxFrequency, 1, 5, c->GetCwFrequency());
}

// Static, because the value entry calls it with nothing but the number. An unchanged level returns
// early, so neither the key nor the status line is touched.
void CDlgSweepSetup_Power::SetPowerLevel(double dbm)
{
    CDlgSweepSetup_Power* power = Pages::Find<CDlgSweepSetup_Power>();
    CChannel* c = MenuChannel(-1);
    if (!c || c->GetSweepParameters()->GetPower() == dbm)
        return;
    c->GetSweepParameters()->SetPower(dbm);
    if (power)
        SetKeyValue(power->Key(kPower), Printf("%.2f", dbm) + " dBm");
    // The level has to be stored before this call, since the channel is given no value here and
    // can only use its own.
    c->UpdateStatusLine();
}

// The key text is read back from the channel after the change, so it shows what the channel holds
// and not merely what was typed.
void CDlgSweepSetup_Power::SetPowerSlope(double dbPerGhz)
{
    CDlgSweepSetup_Power* power = Pages::Find<CDlgSweepSetup_Power>();
    CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    c->SetPowerSlope(dbPerGhz);
    if (power)
        SetKeyValue(power->Key(kSlopeData), Printf("%.1f", c->GetPowerSlope()) + " dB/GHz");
}

// The change goes through ops and not straight into the channel. The key is then written with the
// hz passed in, in the same format the table's value getter uses.
void CDlgSweepSetup_Power::SetCWFrequency(double hz)
{
    CDlgSweepSetup_Power* power = Pages::Find<CDlgSweepSetup_Power>();
    CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    ops::SetCwFrequency(*c, hz);
    if (power)
        SetKeyValue(power->Key(kCwFreq), CUtils::FormatSignedFrequency(hz));
}

// The key is the source here: its own state is copied to the channel, the opposite direction to
// the State getter in the table.
void CDlgSweepSetup_Power::OnSlopeState()
{
    if (CChannel* c = MenuChannel(-1))
        c->SetPowerSlopeState(Key(kSlopeState).GetState());
}

// RF output is one switch for the whole host, so no channel is looked up and the key works without
// one.
void CDlgSweepSetup_Power::OnRfOut()
{
    CMenuHost& host = MenuHost();
    std::atomic<int>& rf = host.RfOutput();
    rf = rf.load() ? 0 : 1;
    // The pane's state is the inverse of the output: with RF on (1) the pane gets 0, with RF off
    // it gets 1.
    host.SetPaneState(kRfPane, rf.load() ? 0 : 1);
    // The key takes its state from the host through the table, so the row is refreshed only after
    // the flag has changed.
    RefreshRow(kRfOut);
}

CDlgSweepSetup_Power_Range::CDlgSweepSetup_Power_Range(QWidget* parent) : CKeyTablePage(parent)
{
    // One index k serves three places: the key's position, the case in OpenEntry and the case in
    // RangeText. All three must stay in the same order: start, stop, center, span, points.
    auto entry = [this](int k, ControlId id, StringId caption, ValueKind kind, ValueSetter apply)
    {
        return KeyRow::Entry(
                   id, caption, kind, [this, k] { OpenEntry(k); }, std::move(apply))
            .Value(ChannelValue([k](const CChannel& c) { return RangeText(c, k); }));
    };
    // Start to span are set through wrappers for the active channel. The points key cuts the
    // entered number to a whole one, so 21.9 becomes 21, and it is enabled only in the power test
    // mode.
    SetKeyTable({
        KeyRow::Title(ControlId::Title, StringId::PowerRange, [this] { OnTitleKey(); }),
        entry(0, ControlId::Start, StringId::Start, ValueKind::PowerStart, SetActivePowerStart),
        entry(1, ControlId::Stop, StringId::Stop, ValueKind::PowerStop, SetActivePowerStop),
        entry(2, ControlId::Center, StringId::Center, ValueKind::PowerCenter, SetActivePowerCenter),
        entry(3, ControlId::Span, StringId::Span, ValueKind::PowerSpan, SetActivePowerSpan),
        entry(4, ControlId::PowerPoint, StringId::PowerPoint, ValueKind::PowerPoints,
              [](double v) { SetPowerPoints(int(v)); })
            .Enabled([] { return MenuHost().IsPowerTestMode() != 0; }),
    });
    // First texts for the keys, taken from the instrument's limits because no channel is read
    // here. Limits of -50 and 10, for instance, would show a center of -20.0 dBm and a span of 60
    // dB.
    const double lo = Instrument().minSourcePower, hi = Instrument().maxSourcePower;
    Key(0).SetValueText(Printf("%.0f", lo) + " dBm");
    Key(1).SetValueText(Printf("%.0f", hi) + " dBm");
    Key(2).SetValueText(Printf("%.1f", (lo + hi) / 2) + " dBm");
    Key(3).SetValueText(Printf("%.0f", hi - lo) + " dB");
    Key(4).SetValueText("21");
}

// Start, stop and center may each lie anywhere between the instrument's limits. The span runs from
// 0 to the distance between them, so with limits of -50 and 10 it could be at most 60.
void CDlgSweepSetup_Power_Range::OpenEntry(int k)
{
    const CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    const double s = c->GetPowerSweepStart(), p = c->GetPowerSweepStop();
    const double lo = Instrument().minSourcePower, hi = Instrument().maxSourcePower;
    CSkinBtn& key = Key(k);
    switch (k)
    {
    case 0:
        OpenValueEntry(key, LoadResString(StringId::Start), ValueKind::PowerStart, lo, hi, 0.1, 1, s);
        break;
    case 1:
        OpenValueEntry(key, LoadResString(StringId::Stop), ValueKind::PowerStop, lo, hi, 0.1, 1, p);
        break;
    case 2:
        OpenValueEntry(key, LoadResString(StringId::Center), ValueKind::PowerCenter, lo, hi, 0.1, 1,
                       (s + p) / 2);
        break;
    case 3:
        OpenValueEntry(key, LoadResString(StringId::Span), ValueKind::PowerSpan, 0, hi - lo, 0.1, 1, p - s);
        break;
    default:
        OpenValueEntry(key, LoadResString(StringId::PowerPoint), ValueKind::PowerPoints, 2, 51, 5, 5,
                       c->GetSweepParameters()->GetPowerSweepPoints());
        break;
    }
}

// The value entry hands over only a number; this and the next three wrappers add the active
// channel's index and leave the work to the setters that take a channel.
void CDlgSweepSetup_Power_Range::SetActivePowerStart(double dbm)
{
    SetPowerStart(MenuHost().GetActiveChannel(), dbm);
}
void CDlgSweepSetup_Power_Range::SetActivePowerStop(double dbm)
{
    SetPowerStop(MenuHost().GetActiveChannel(), dbm);
}
void CDlgSweepSetup_Power_Range::SetActivePowerCenter(double dbm)
{
    SetPowerCenter(MenuHost().GetActiveChannel(), dbm);
}
void CDlgSweepSetup_Power_Range::SetActivePowerSpan(double db)
{
    SetPowerSpan(MenuHost().GetActiveChannel(), db);
}

// An index for which the host has no channel is ignored, without any refresh. The channel may
// differ from the active one, yet ShowRange redraws the active channel's values. The stop, center
// and span setters follow the same pattern.
void CDlgSweepSetup_Power_Range::SetPowerStart(int channel, double x)
{
    if (CChannel* c = MenuHost().GetChannel(channel))
    {
        ops::SetPowerStart(*c, x);
        ShowRange();
    }
}

void CDlgSweepSetup_Power_Range::SetPowerStop(int channel, double x)
{
    if (CChannel* c = MenuHost().GetChannel(channel))
    {
        ops::SetPowerStop(*c, x);
        ShowRange();
    }
}

void CDlgSweepSetup_Power_Range::SetPowerCenter(int channel, double x)
{
    if (CChannel* c = MenuHost().GetChannel(channel))
    {
        ops::SetPowerCenter(*c, x);
        ShowRange();
    }
}

void CDlgSweepSetup_Power_Range::SetPowerSpan(int channel, double y)
{
    if (CChannel* c = MenuHost().GetChannel(channel))
    {
        ops::SetPowerSpan(*c, y);
        ShowRange();
    }
}

// Must run after the channel has its new range, because everything refreshed here reads start and
// stop again. Changing one of the four values can move others, so all keys are redrawn and not
// just the one pressed.
void CDlgSweepSetup_Power_Range::ShowRange()
{
    RunPageHook(PageHook::SearchRangePages);
    RefreshPowerRangeDisplay(0);
    if (CDlgSweepSetup_Power_Range* powerRange = Pages::Find<CDlgSweepSetup_Power_Range>())
        RefreshKeysOf(powerRange);
}

void CDlgSweepSetup_Power_Range::SetPowerPoints(int n)
{
    CDlgSweepSetup_Power_Range* powerRange = Pages::Find<CDlgSweepSetup_Power_Range>();
    // Clamped here as well as in the entry, so callers that bypass the entry keep the range too: 1
    // becomes 2 and 100 becomes 51.
    n = std::clamp(n, 2, 51);
    CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    c->GetSweepParameters()->SetPowerSweepPoints(n);
    if (powerRange)
        SetKeyValue(powerRange->Key(4), std::to_string(n));
}

// Writes the active channel's range to two places: the page's keys, if the page exists, and the
// channel's status labels, which are set either way. A nonzero centerSpan is passed on as true to
// the function that supplies the labels.
void CDlgSweepSetup_Power_Range::RefreshPowerRangeDisplay(int centerSpan)
{
    CDlgSweepSetup_Power_Range* powerRange = Pages::Find<CDlgSweepSetup_Power_Range>();
    CMenuHost& host = MenuHost();
    const CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    const double s = c->GetPowerSweepStart(), p = c->GetPowerSweepStop();
    if (powerRange)
    {
        SetKeyValue(powerRange->Key(0), ops::PowerText(s, "dBm"));
        SetKeyValue(powerRange->Key(1), ops::PowerText(p, "dBm"));
        SetKeyValue(powerRange->Key(2), ops::PowerText((s + p) / 2, "dBm"));
        SetKeyValue(powerRange->Key(3), ops::PowerText(p - s, "dBm"));
    }
    for (const ops::StatusLabel& label : ops::PowerRangeLabels(*c, centerSpan != 0))
        host.SetStatusLabel(c->GetChannelIndex(), label.label, label.text);
}

// Goes back to the page the range belongs to. Both conditions count for the test page: it must
// exist and the mode must be on. Otherwise the Power page is shown, or the parent panel if there
// is none. The target is shown before this page hides.
void CDlgSweepSetup_Power_Range::OnTitleKey()
{
    CDlgSweepSetup_Power* powerPage = Pages::Find<CDlgSweepSetup_Power>();
    // In the power-test mode the range belongs to the Power Test page.
    if (CBaseDlg* test = Pages::Find<CDlgSweepSetup_PowerTest>(); test && MenuHost().IsPowerTestMode())
    {
        ShowPageAndFocus(test, int(ControlId::SweepSetupPowerTestPower));
        hide();
        return;
    }
    ShowPageAndFocus(powerPage ? static_cast<CBaseDlg*>(powerPage) : GetParentPanel(),
                     int(ControlId::PowerRange));
    hide();
}
