#include "menus/system/dlgtrigger.h"

#include <cmath>

#include "app/services/strings.h"
#include "menus/common/pages.h"
#include "menus/system/dlgsweepsetup.h"
#include "menus/system/menuhost.h"
#include "model/graphdlgcontainer.h"
#include "ui/siformat.h"
#include "ui/softkeyhost.h"
#include "ui/valuekinds.h"

namespace
{
// The delay key's row.
constexpr int kDelay = 15;

// Bytes of the trigger-settings record.
constexpr int kEventByte = 1;
constexpr int kPolarityByte = 2;
constexpr int kPositionByte = 3;
constexpr int kDelayByte = 4;
constexpr int kExtOutputByte = 9;
// The status bar's run-mode pane.
constexpr int kRunPane = 4;

constexpr unsigned kSourceNames[4] = {530, 531, 532, 533};

void SetRecordFlag(int byte, int on)
{
    MenuHost().TriggerSettingsRecord()[size_t(byte)] = on ? 1 : 0;
    CDlgTrigger::RequestSettingsIfExternal();
}

int RecordFlag(int byte)
{
    return MenuHost().TriggerSettingsRecord()[size_t(byte)];
}

bool ActiveChannelContinuous()
{
    const CGraphDlgContainer* c = MenuChannel(-1);
    return c && c->IsTriggerContinuous();
}

std::string SourceName()
{
    const int source = MenuHost().GetTriggerSource();
    return source >= 0 && source < 4 ? LoadResString(kSourceNames[source]) : "";
}
} // namespace

CDlgTrigger::CDlgTrigger(QWidget* parent) : CKeyTablePage(parent)
{
    // A setting key flips its record byte or switch and shows the new value.
    auto flip = [this](int (*get)(), void (*set)(int))
    {
        return [this, get, set]
        {
            set(get() ? 0 : 1);
            RefreshKeys();
        };
    };
    auto setting =
        [&](int id, unsigned caption, int (*get)(), void (*set)(int), const char* off, const char* on)
    {
        return KeyRow::Action(id, caption, KeyStyle::Value, flip(get, set))
            .Value([get, off, on] { return get() ? on : off; });
    };
    SetKeyTable({
        BackRow(StringId::TriggerTitle, 1106, {Back::To<CDlgSweepSetup>, Back::Parent})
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
        setting(1924, 866, GetTriggerEvent, SetTriggerEvent, "On Sweep", "On Point"),
        setting(1175, 609, GetActiveChannelTrigger, SetActiveChannelTrigger, "OFF", "ON"),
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
                OpenValueEntry(Key(kDelay), LoadResString(StringId::TransformStart), ValueKind::TriggerDelay,
                               0, 100, 1, 10, double(GetTriggerDelay()));
            },
            SetTriggerDelay)
            .Value([] { return FormatSeconds(double(GetTriggerDelay())); }),
        setting(1867, 869, GetLowLatency, SetLowLatency, "OFF", "ON"),
        KeyRow::Separator(ControlId::Separator9),
        setting(1865, 870, GetExtTriggerOutput, SetExtTriggerOutput, "OFF", "ON")
            .Value([] { return GetExtTriggerOutput() == 1 ? "ON" : "OFF"; }),
        setting(1806, 871, GetOutputPolarity, SetOutputPolarity, "Positive Pulse", "Negative Pulse"),
        setting(1807, 872, GetOutputPosition, SetOutputPosition, "After Point", "Before Point"),
    });
}

void CDlgTrigger::SetRunMode(int channel, int mode)
{
    CGraphDlgContainer* c = MenuChannel(channel);
    if (!c)
        return;
    c->SetTriggerModeFlags(mode == 2, mode == 1, mode == 0);
    if (mode == 0)
        MenuHost().SetStatusBarBusy(c->GetChannelIndex(), 0);
    c->SetRunMode(mode);
}

void CDlgTrigger::UpdateMeasPane()
{
    CMenuHost& host = MenuHost();
    bool sweeping = false;
    for (int i = 0; i < host.GetChannelCount(); ++i)
        if (const CGraphDlgContainer* c = host.GetChannel(i); c && !c->IsTriggerHold())
            sweeping = true;
    host.SetPaneText(kRunPane, LoadResString(sweeping ? StringId::Meas : StringId::Hold));
}

void CDlgTrigger::OnHold()
{
    SetRunMode(-1, 0);
    UpdateMeasPane();
    RefreshKeys();
}

void CDlgTrigger::OnSingle()
{
    SetRunMode(-1, 1);
    UpdateMeasPane();
    RefreshKeys();
}

void CDlgTrigger::OnContinuous()
{
    SetRunMode(-1, 2);
    UpdateMeasPane();
    RefreshKeys();
}

void CDlgTrigger::OnHoldAll()
{
    CMenuHost& host = MenuHost();
    for (int i = 0; i < host.GetChannelCount(); ++i)
        SetRunMode(i, 0);
    host.SetPaneText(kRunPane, LoadResString(StringId::Hold));
    RefreshKeys();
}

void CDlgTrigger::OnContinuousAll()
{
    CMenuHost& host = MenuHost();
    for (int i = 0; i < host.GetChannelCount(); ++i)
    {
        SetRunMode(i, 2);
        host.SetStatusBarBusy(i, 0);
    }
    host.SetPaneText(kRunPane, LoadResString(StringId::Meas));
    RefreshKeys();
}

void CDlgTrigger::OnTrigger()
{
    CMenuHost& host = MenuHost();
    host.SignalTrigSingle();
    host.TriggerPending() = 1;
}

void CDlgTrigger::SetTriggerDelay(double x)
{
    CDlgTrigger* trigger = Pages::Find<CDlgTrigger>();
    if (x == double(GetTriggerDelay()))
        return;
    // The record carries a whole number of the entry's unit.
    const uint32_t v = x >= 0 && x <= 4294967295.0 ? uint32_t(x) : 0;
    auto& r = MenuHost().TriggerSettingsRecord();
    for (int i = 0; i < 4; ++i)
        r[size_t(kDelayByte + i)] = uint8_t(v >> (8 * i));
    CDlgTrigger::RequestSettingsIfExternal();
    if (trigger)
        RefreshKeysOf(trigger);
}

void CDlgTrigger::RequestSettingsIfExternal()
{
    CMenuHost& host = MenuHost();
    if (host.GetTriggerSource() == 1)
        host.TriggerSettingsPending() = 1;
}

uint32_t CDlgTrigger::GetTriggerDelay()
{
    const auto& r = MenuHost().TriggerSettingsRecord();
    return uint32_t(r[kDelayByte]) | uint32_t(r[kDelayByte + 1]) << 8 | uint32_t(r[kDelayByte + 2]) << 16 |
           uint32_t(r[kDelayByte + 3]) << 24;
}

void CDlgTrigger::SetTriggerEvent(int onPoint)
{
    SetRecordFlag(kEventByte, onPoint);
}

int CDlgTrigger::GetTriggerEvent()
{
    return RecordFlag(kEventByte);
}

void CDlgTrigger::SetOutputPolarity(int negative)
{
    SetRecordFlag(kPolarityByte, negative);
}

int CDlgTrigger::GetOutputPolarity()
{
    return RecordFlag(kPolarityByte);
}

void CDlgTrigger::SetOutputPosition(int beforePoint)
{
    SetRecordFlag(kPositionByte, beforePoint);
}

int CDlgTrigger::GetOutputPosition()
{
    return RecordFlag(kPositionByte);
}

void CDlgTrigger::SetExtTriggerOutput(int on)
{
    SetRecordFlag(kExtOutputByte, on);
}

int CDlgTrigger::GetExtTriggerOutput()
{
    return RecordFlag(kExtOutputByte);
}

void CDlgTrigger::SetLowLatency(int on)
{
    MenuHost().LowLatency() = on ? 1 : 0;
    CDlgTrigger::RequestSettingsIfExternal();
}

int CDlgTrigger::GetLowLatency()
{
    return MenuHost().LowLatency();
}

void CDlgTrigger::SetActiveChannelTrigger(int on)
{
    MenuHost().ActiveChannelTrigger() = on ? 1 : 0;
}

int CDlgTrigger::GetActiveChannelTrigger()
{
    return MenuHost().ActiveChannelTrigger();
}

bool CDlgTrigger::OnMessage(int message)
{
    if (message == kRefreshMessage)
    {
        RefreshKeys();
        return true;
    }
    return message == 1130;
}

CDlgTrigger_Source::CDlgTrigger_Source(QWidget* parent) : CKeyTablePage(parent)
{
    auto source = [this](int id, int source)
    {
        return KeyRow::Radio(id, kSourceNames[source], [this, source] { SelectSource(source); })
            .Check([source] { return MenuHost().GetTriggerSource() == source; });
    };
    SetKeyTable({
        BackRow(StringId::TriggerSource, 1173, {Back::To<CDlgTrigger>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(SourceName),
        source(1182, 0),
        source(1183, 1),
        source(1184, 2),
        source(1185, 3),
    });
}

void CDlgTrigger_Source::SelectSource(int source)
{
    CMenuHost& host = MenuHost();
    if (host.GetTriggerSource() == source)
        return;
    host.SetTriggerSource(source);
    RefreshKeys();
    // A thread waiting for a Manual or Bus trigger goes on at once.
    if (source == 0 || source == 3)
        host.SignalTrigSingle();
}
