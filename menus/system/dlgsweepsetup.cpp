/*
 * Builds the Sweep Setup page, which opens the pages for power, sweep type, segment table, trigger
 * and power test, and edits the points and the measurement delay itself. For these two, the key
 * opens a value entry with its limits, and the entry hands the number to SetPoints or
 * SetMeasDelay. Those static setters change the channel first and then rewrite the key's value
 * line if the page is found. The key table and the Row numbers depend on each other.
 */
#include "menus/system/dlgsweepsetup.h"

#include <algorithm>

#include "core/settings.h"
#include "core/siformat.h"
#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/system/dlgpower.h"
#include "menus/system/dlgpowertest.h"
#include "menus/system/dlgsegtable.h"
#include "menus/system/dlgsweeptype.h"
#include "menus/system/dlgtrigger.h"
#include "model/channel.h"
#include "model/channelsweepparameter.h"
#include "ops/sweep.h"
#include "ui/softkeyhost.h"
#include "ui/valuekinds.h"

namespace
{
// Key positions for Key(), counted from the first row after the back row: Power 0, SweepType 1,
// Points 2, SegmentTable 3, MeasDelay 4. A row inserted above Points or MeasDelay has to be
// matched here, or the setters write into the wrong key.
enum Row
{
    kPoints = 2,
    kMeasDelay = 4,
};

std::string DelayText(double s)
{
    std::string prefix, text;
    FormatSIValue(s, prefix, text);
    return text + "s";
}

// The tests run in order and the first that holds names the mode; when none does, the key shows an
// empty value.
std::string TriggerText(const CChannel& c)
{
    if (c.IsTriggerContinuous())
        return LoadResString(StringId::Continuous);
    if (c.IsTriggerHold())
        return LoadResString(StringId::Hold);
    return c.IsTriggerSingle() ? LoadResString(StringId::Single) : "";
}
} // namespace

// The name of a sweep type as a reference to a static string, so it stays valid for the caller.
// The texts are loaded at the first call and kept from then on.
const std::string& SweepTypeName(SweepType type)
{
    static const std::string names[] = {LoadResString(StringId::LinFreq), LoadResString(StringId::LogFreq),
                                        LoadResString(StringId::Segment),
                                        LoadResString(StringId::PowerSweep)};
    static const std::string none;
    // Turns the type's code into an array index relative to LinearFrequency. The names must
    // therefore stand in the order of the codes, without gaps, up to PowerSweep; a code outside
    // that range gives the empty name instead of reading past the array.
    const int first = CodeOf(SweepType::LinearFrequency);
    const int code = CodeOf(type);
    return code >= first && code <= CodeOf(SweepType::PowerSweep) ? names[code - first] : none;
}

CDlgSweepSetup::CDlgSweepSetup(QWidget* parent) : CKeyTablePage(parent)
{
    // The pages are looked up when a key is used or refreshed, not here, so they need not exist
    // yet when this one is built. Segment Table is an action and not a plain sub-page key because
    // it also has to show the table under the graphs.
    SetKeyTable({
        BackRow(StringId::SweepSetup, ControlId::SweepSetup, {Back::MainMenu, Back::Parent}),
        KeyRow::SubPage(ControlId::Power, StringId::Power, [] { return Pages::Find<CDlgSweepSetup_Power>(); })
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::SweepType, StringId::SweepType,
                        [] { return Pages::Find<CDlgSweepSetup_SweepType>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(ChannelValue([](const CChannel& c) { return SweepTypeName(c.SweepTypeSetting()); }))
            .EnabledWithPage(),
        KeyRow::Entry(
            ControlId::Points, StringId::Points, ValueKind::Points, [this] { OnPoints(); },
            [](double v) { SetPoints(int(v), -1); })
            .Value(ChannelValue([](const CChannel& c) { return std::to_string(c.GetPoints()); })),
        KeyRow::Action(ControlId::SegmentTable, StringId::SegmentTable, KeyStyle::SubPage,
                       [this] { OnSegmentTable(); })
            .Enabled([] { return Pages::Find<CDlgSweepSetup_SegTable>() != nullptr; }),
        KeyRow::Entry(
            ControlId::MeasDelay, StringId::MeasDelay, ValueKind::MeasDelay, [this] { OnMeasDelay(); },
            SetMeasDelay)
            .Value(ChannelValue([](const CChannel& c) { return DelayText(c.GetMeasDelay()); })),
        // The sweep runs every port at the channel's frequencies: the
        // frequency-offset editor only works out the bands a converting
        // device would need, so the page is not offered here.
        KeyRow::Hidden(ControlId::FrequencyOffset, StringId::FrequencyOffset),
        KeyRow::SubPage(ControlId::Trigger, StringId::Trigger, [] { return Pages::Find<CDlgTrigger>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(ChannelValue(TriggerText))
            .EnabledWithPage(),
        // The amplifier compression test: its mode and its page.
        KeyRow::Action(ControlId::PowerTest, StringId::PowerTest, KeyStyle::SubPage,
                       [] { CDlgSweepSetup_PowerTest::EnterMode(); })
            .Enabled([] { return Pages::Find<CDlgSweepSetup_PowerTest>() != nullptr; }),
    });
}

// Opens the page first and then shows the table; without the page neither happens, so the table
// doesn't appear without its keys.
void CDlgSweepSetup::OnSegmentTable()
{
    CDlgSweepSetup_SegTable* page = Pages::Find<CDlgSweepSetup_SegTable>();
    if (!page)
        return;
    OpenSubPage(*page);
    MenuHost().ShowSegmentTable(true);
}

void CDlgSweepSetup::OnPoints()
{
    const CChannel* c = MenuChannel(-1);
    if (!c || c->SweepTypeSetting() == SweepType::Segment)
        return; // the segment table decides the points
    // The entry starts from the channel's present count and accepts 2 up to the maximum that ops
    // reports, the same maximum SetPoints uses for the value line.
    OpenValueEntry(Key(kPoints), LoadResString(StringId::Points), ValueKind::Points, 2, ops::MaxSweepPoints(),
                   5, 5, c->GetPoints());
}

void CDlgSweepSetup::OnMeasDelay()
{
    const CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    OpenValueEntry(Key(kMeasDelay), LoadResString(StringId::MeasDelay), ValueKind::MeasDelay, 0,
                   kMaxMeasDelay, 5e-6, 5e-5, c->GetMeasDelay());
}

// Sets the points of a channel, -1 being the active one. Returns 1 only for the status Changed;
// any other status, and a missing channel, gives 0.
int CDlgSweepSetup::SetPoints(int points, int channel)
{
    CDlgSweepSetup* sweepSetup = Pages::Find<CDlgSweepSetup>();
    CChannel* c = MenuChannel(channel);
    if (!c)
        return 0;
    const ops::SweepStatus status = ops::SetSweepPoints(*c, points);
    if (status == ops::SweepStatus::Unchanged)
        return 0;
    // Reached by every status except Unchanged, so the line can be rewritten even when the result
    // is 0. The text is capped like the entry: with a maximum of 20001 a request for 30000 shows
    // 20001. Another channel's points must not appear here, as the page shows the active channel.
    if (sweepSetup && c->GetChannelIndex() == MenuHost().GetActiveChannel())
        SetKeyValue(sweepSetup->Key(kPoints), std::to_string(std::min(points, ops::MaxSweepPoints())));
    return status == ops::SweepStatus::Changed ? 1 : 0;
}

void CDlgSweepSetup::SetMeasDelay(double seconds)
{
    CDlgSweepSetup* sweepSetup = Pages::Find<CDlgSweepSetup>();
    CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    c->SetMeasDelay(seconds);
    // The delay is read back from the channel instead of using the argument, so the line shows the
    // value the channel holds.
    if (sweepSetup)
        SetKeyValue(sweepSetup->Key(kMeasDelay), DelayText(c->GetMeasDelay()));
}
