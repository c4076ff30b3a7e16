/*
 * Shows and changes how channels are triggered: the run mode per channel, the trigger source and
 * the settings of the trigger record. Run-mode keys set the mode on one or all channels, then
 * update the status pane, then refresh the keys. The settings live outside the pages: static
 * getters and setters reach them through the host, and the key table is built from pairs of these
 * functions. Of the setters only the one for the delay refreshes the page itself; for the others
 * the key handler does it.
 */
#include "menus/system/dlgtrigger.h"

#include <cmath>

#include "core/siformat.h"
#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/system/dlgsweepsetup.h"
#include "model/channel.h"
#include "ops/trigger.h"
#include "ui/softkeyhost.h"
#include "ui/valuekinds.h"

namespace
{
// The delay key's row.
constexpr int kDelay = 15;

// The status bar's run-mode pane.
constexpr int kRunPane = 4;

// Indexed directly with the source code, so the names must stand in the order of the TriggerSource
// codes, 0 to 3.
constexpr StringId kSourceNames[4] = {StringId::Internal, StringId::External, StringId::Manual,
                                      StringId::Bus};

// Gives false without an active channel, so the title and the marks then show Hold.
bool ActiveChannelContinuous()
{
    const CChannel* c = MenuChannel(-1);
    return c && c->IsTriggerContinuous();
}

// The range check guards the array access, since the host gives the source as a plain int. A code
// outside Internal to Bus yields an empty text.
std::string SourceName()
{
    const int source = MenuHost().GetTriggerSource();
    return source >= CodeOf(TriggerSource::Internal) && source <= CodeOf(TriggerSource::Bus)
               ? LoadResString(kSourceNames[source])
               : "";
}
} // namespace

CDlgTrigger::CDlgTrigger(QWidget* parent) : CKeyTablePage(parent)
{
    // A setting key flips its record byte or switch and shows the new value.
    auto flip = [this](int (*get)(), void (*set)(int))
    {
        // The handler outlives the constructor, so it copies the two function pointers instead of
        // referring to the locals around it.
        return [this, get, set]
        {
            set(get() ? 0 : 1);
            // The setters passed in do not refresh the page, so the new value would not appear
            // without this.
            RefreshKeys();
        };
    };
    auto setting =
        [&](ControlId id, StringId caption, int (*get)(), void (*set)(int), const char* off, const char* on)
    {
        // Only the pointers off and on are captured, not their characters, so the texts must live
        // as long as the page. String literals do.
        return KeyRow::Action(id, caption, KeyStyle::Value, flip(get, set))
            .Value([get, off, on] { return get() ? on : off; });
    };
    // Restart shares its handler with Continuous All Channels, so it also takes held channels out
    // of hold. Separators and hidden rows count in the row numbering that kDelay relies on.
    SetKeyTable({
        BackRow(StringId::TriggerTitle, ControlId::Trigger, {Back::To<CDlgSweepSetup>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(
                []
                { return LoadResString(ActiveChannelContinuous() ? StringId::Continuous : StringId::Hold); }),
        // Only Continuous is shown as such; any other mode shows Hold.
        KeyRow::Radio(ControlId::Hold, StringId::Hold, [this] { OnHold(); })
            .Check([] { return !ActiveChannelContinuous(); }),
        KeyRow::Radio(ControlId::Single, StringId::Single, [this] { OnSingle(); }),
        KeyRow::Radio(ControlId::Continuous, StringId::Continuous, [this] { OnContinuous(); })
            .Check(ActiveChannelContinuous),
        KeyRow::Separator(ControlId::Separator5),
        KeyRow::Action(ControlId::HoldAllChannels, StringId::HoldAllChannels, KeyStyle::Radio,
                       [this] { OnHoldAll(); }),
        KeyRow::Action(ControlId::ContinuousAllChannels, StringId::ContinuousAllChannels, KeyStyle::Radio,
                       [this] { OnContinuousAll(); }),
        KeyRow::Separator(ControlId::Separator6),
        KeyRow::SubPage(ControlId::TriggerSource, StringId::TriggerSource,
                        [] { return Pages::Find<CDlgTrigger_Source>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(SourceName)
            .EnabledWithPage(),
        setting(ControlId::TriggerEvent, StringId::TriggerEvent, GetTriggerEvent, SetTriggerEvent, "On Sweep",
                "On Point"),
        setting(ControlId::ActiveChannelTrigger, StringId::ActiveChannel, GetActiveChannelTrigger,
                SetActiveChannelTrigger, "OFF", "ON"),
        KeyRow::Separator(ControlId::Separator7),
        KeyRow::Action(ControlId::Restart, StringId::Restart, KeyStyle::Command,
                       [this] { OnContinuousAll(); }),
        KeyRow::Action(ControlId::TriggerTitle, StringId::TriggerTitle, KeyStyle::Command,
                       [this] { OnTrigger(); })
            .Enabled([] { return true; }),
        KeyRow::Separator(ControlId::Separator8),
        // The external input has no settings of its own here.
        KeyRow::Hidden(ControlId::ExtTrigInput, StringId::ExtTrigInput),
        KeyRow::Entry(
            ControlId::TrigDelay, StringId::TrigDelay, ValueKind::TriggerDelay,
            [this]
            {
                // Key() counts rows from 0 below the title: Hold is 0, Trigger Source 7, the
                // hidden external input 14 and this key 15. Adding or removing a row above it
                // means changing kDelay as well.
                OpenValueEntry(Key(kDelay), LoadResString(StringId::TransformStart), ValueKind::TriggerDelay,
                               0, 100, 1, 10, double(GetTriggerDelay()));
            },
            SetTriggerDelay)
            .Value([] { return FormatSeconds(double(GetTriggerDelay())); }),
        // The instrument is sent no low-latency setting: the key stays greyed.
        KeyRow::Action(ControlId::LowLatency, StringId::LowLatency, KeyStyle::Command, [] {})
            .Enabled([] { return false; }),
        KeyRow::Separator(ControlId::Separator9),
        setting(ControlId::ExtTrigOutput, StringId::ExtTrigOutput, GetExtTriggerOutput, SetExtTriggerOutput,
                "OFF", "ON")
            .Value([] { return GetExtTriggerOutput() == 1 ? "ON" : "OFF"; }),
        setting(ControlId::Polarity, StringId::Polarity, GetOutputPolarity, SetOutputPolarity,
                "Positive Pulse", "Negative Pulse"),
        setting(ControlId::Position, StringId::Position, GetOutputPosition, SetOutputPosition, "After Point",
                "Before Point"),
    });
}

// Common step of the run-mode keys. It updates neither the status pane nor the keys, so that the
// loops over all channels can do both once at the end. A channel that is not found is left out
// silently.
void CDlgTrigger::SetRunMode(int channel, RunMode mode)
{
    CChannel* c = MenuChannel(channel);
    if (!c)
        return;
    c->SetTriggerModeFlags(mode);
    // The index comes from the channel object because the argument may be -1 for the active
    // channel.
    if (mode == RunMode::Hold)
        MenuHost().SetStatusBarBusy(c->GetChannelIndex(), 0);
    c->SetRunMode(mode);
}

// One channel that is not on hold is enough for Meas, so two held channels and one running give
// Meas. Without channels the pane shows Hold. It reads the channels' flags and must therefore run
// after SetRunMode.
void CDlgTrigger::UpdateMeasPane()
{
    CMenuHost& host = MenuHost();
    bool sweeping = false;
    for (int i = 0; i < host.GetChannelCount(); ++i)
        if (const CChannel* c = host.GetChannel(i); c && !c->IsTriggerHold())
            sweeping = true;
    host.SetPaneText(kRunPane, LoadResString(sweeping ? StringId::Meas : StringId::Hold));
}

// Holds the active channel only, so the pane can still say Meas afterwards if another channel is
// running.
void CDlgTrigger::OnHold()
{
    SetRunMode(-1, RunMode::Hold);
    UpdateMeasPane();
    RefreshKeys();
}

void CDlgTrigger::OnSingle()
{
    SetRunMode(-1, RunMode::Single);
    UpdateMeasPane();
    RefreshKeys();
}

void CDlgTrigger::OnContinuous()
{
    SetRunMode(-1, RunMode::Continuous);
    UpdateMeasPane();
    RefreshKeys();
}

// With all channels held the result is known, so the pane text is set directly instead of scanning
// the channels again.
void CDlgTrigger::OnHoldAll()
{
    CMenuHost& host = MenuHost();
    for (int i = 0; i < host.GetChannelCount(); ++i)
        SetRunMode(i, RunMode::Hold);
    host.SetPaneText(kRunPane, LoadResString(StringId::Hold));
    RefreshKeys();
}

void CDlgTrigger::OnContinuousAll()
{
    CMenuHost& host = MenuHost();
    for (int i = 0; i < host.GetChannelCount(); ++i)
    {
        SetRunMode(i, RunMode::Continuous);
        // SetRunMode clears the busy state only for Hold, so it is done here for Continuous.
        host.SetStatusBarBusy(i, 0);
    }
    host.SetPaneText(kRunPane, LoadResString(StringId::Meas));
    RefreshKeys();
}

// Does not look at the source or the run mode: each press raises the signal and sets the host's
// pending mark, which is written through the returned reference.
void CDlgTrigger::OnTrigger()
{
    CMenuHost& host = MenuHost();
    host.SignalTrigSingle();
    host.TriggerPending() = 1;
}

void CDlgTrigger::SetTriggerDelay(double x)
{
    CDlgTrigger* trigger = Pages::Find<CDlgTrigger>();
    // The ops call stands first so that the delay is applied even when the page does not exist.
    // The keys are refreshed only if the page is there and the value really changed.
    if (ops::SetTriggerDelay(MenuHost().TriggerView(), x) == ops::TriggerStatus::Changed && trigger)
        RefreshKeysOf(trigger);
}

uint32_t CDlgTrigger::GetTriggerDelay()
{
    return ops::GetTriggerDelay(MenuHost().TriggerView());
}

// The getters and setters for event, polarity, position and external output differ only in the
// flag they name. They are static with plain int signatures so that the constructor can pass them
// as function pointers.
void CDlgTrigger::SetTriggerEvent(int onPoint)
{
    ops::SetTriggerFlag(MenuHost().TriggerView(), ops::TriggerFlag::Event, onPoint);
}

int CDlgTrigger::GetTriggerEvent()
{
    return ops::GetTriggerFlag(MenuHost().TriggerView(), ops::TriggerFlag::Event);
}

// 1 means a negative pulse and 0 a positive one, matching the order of the off and on texts in the
// key table.
void CDlgTrigger::SetOutputPolarity(int negative)
{
    ops::SetTriggerFlag(MenuHost().TriggerView(), ops::TriggerFlag::OutputPolarity, negative);
}

int CDlgTrigger::GetOutputPolarity()
{
    return ops::GetTriggerFlag(MenuHost().TriggerView(), ops::TriggerFlag::OutputPolarity);
}

// 1 means before the point, 0 after it.
void CDlgTrigger::SetOutputPosition(int beforePoint)
{
    ops::SetTriggerFlag(MenuHost().TriggerView(), ops::TriggerFlag::OutputPosition, beforePoint);
}

int CDlgTrigger::GetOutputPosition()
{
    return ops::GetTriggerFlag(MenuHost().TriggerView(), ops::TriggerFlag::OutputPosition);
}

void CDlgTrigger::SetExtTriggerOutput(int on)
{
    ops::SetTriggerFlag(MenuHost().TriggerView(), ops::TriggerFlag::ExtOutput, on);
}

int CDlgTrigger::GetExtTriggerOutput()
{
    return ops::GetTriggerFlag(MenuHost().TriggerView(), ops::TriggerFlag::ExtOutput);
}

// Has an ops function of its own instead of a TriggerFlag, and its getter reads the host directly.
void CDlgTrigger::SetActiveChannelTrigger(int on)
{
    ops::SetActiveChannelOnly(MenuHost().TriggerView(), on);
}

int CDlgTrigger::GetActiveChannelTrigger()
{
    return MenuHost().ActiveChannelTrigger();
}

// The result tells whether the message was taken; other messages return false and change nothing.
bool CDlgTrigger::OnMessage(int message)
{
    if (message == kRefreshMessage)
    {
        RefreshKeys();
        return true;
    }
    return message == int(PageMessage::TriggerScopeSet);
}

CDlgTrigger_Source::CDlgTrigger_Source(QWidget* parent) : CKeyTablePage(parent)
{

    // Captions come from the same array as SourceName, so a key and the title value use the same
    // wording for a source.
    auto source = [this](ControlId id, TriggerSource source)
    {
        return KeyRow::Radio(id, kSourceNames[CodeOf(source)], [this, source] { SelectSource(source); })
            .Check([source] { return MenuHost().TriggerSourceSetting() == source; });
    };
    SetKeyTable({
        BackRow(StringId::TriggerSource, ControlId::TriggerSource, {Back::To<CDlgTrigger>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(SourceName),
        source(ControlId::Internal, TriggerSource::Internal),
        source(ControlId::External, TriggerSource::External),
        source(ControlId::Manual, TriggerSource::Manual),
        source(ControlId::Bus, TriggerSource::Bus),
    });
}

// Picking the current source again returns early and raises no signal. A change to External or
// Manual sets the source without a signal.
void CDlgTrigger_Source::SelectSource(TriggerSource source)
{
    CMenuHost& host = MenuHost();
    if (host.TriggerSourceSetting() == source)
        return;
    // The source is stored before the signal below, so a thread woken by it finds the new source.
    host.SetTriggerSource(CodeOf(source));
    RefreshKeys();
    // A thread waiting for a Manual or Bus trigger goes on at once.
    if (source == TriggerSource::Internal || source == TriggerSource::Bus)
        host.SignalTrigSingle();
}
