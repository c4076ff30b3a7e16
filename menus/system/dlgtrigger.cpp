#include "menus/system/dlgtrigger.h"

#include <cmath>

#include "app/services/strings.h"
#include "menus/system/dlgsweepsetup.h"
#include "menus/system/menuhost.h"
#include "model/graphdlgcontainer.h"
#include "ui/siformat.h"
#include "ui/softkeyhost.h"
#include "ui/valuekinds.h"

namespace
{
enum Key
{
    kHold = 0,
    kSingle = 1,
    kContinuous = 2,
    kHoldAll = 4,
    kContinuousAll = 5,
    kSource = 7,
    kEvent = 8,
    kActiveChannel = 9,
    kRestart = 11,
    kTrigger = 12,
    kExtInput = 14,
    kDelay = 15,
    kLowLatency = 16,
    kExtOutput = 18,
    kPolarity = 19,
    kPosition = 20,
};

struct KeyRow
{
    int id;
    unsigned captionId; // 0: separator
    int style;
};
constexpr KeyRow kKeys[CDlgTrigger::kKeyCount] = {
    {1168, 228, 9},  {1169, 229, 9}, {1170, 230, 9}, {1283, 0, 14},  {1171, 231, 9}, {1172, 232, 9},
    {1284, 0, 14},   {1173, 529, 6}, {1924, 866, 8}, {1175, 609, 8}, {1285, 0, 14},  {1174, 233, 27},
    {1106, 234, 27}, {1286, 0, 14},  {1864, 867, 8}, {1866, 868, 8}, {1867, 869, 8}, {1287, 0, 14},
    {1865, 870, 8},  {1806, 871, 8}, {1807, 872, 8},
};

// Bytes of the trigger-settings record.
constexpr int kEventByte = 1;
constexpr int kPolarityByte = 2;
constexpr int kPositionByte = 3;
constexpr int kDelayByte = 4;
constexpr int kExtOutputByte = 9;
// The status bar's run-mode pane.
constexpr int kRunPane = 4;

constexpr unsigned kSourceNames[4] = {530, 531, 532, 533};
constexpr int kSourceKeyIds[4] = {1182, 1183, 1184, 1185};

CDlgTrigger* g_trigger = nullptr;
CDlgTrigger_Source* g_triggerSource = nullptr;

void SetRecordFlag(int byte, int on)
{
    MenuHost().TriggerSettingsRecord()[size_t(byte)] = on ? 1 : 0;
    CDlgTrigger::RequestSettingsIfExternal();
}

int RecordFlag(int byte)
{
    return MenuHost().TriggerSettingsRecord()[size_t(byte)];
}
} // namespace

CDlgTrigger::CDlgTrigger(QWidget* parent) : CBaseDlg(parent)
{
    g_trigger = this;
    BindTitleKey(
        m_title, 1194, [this] { OnTitleKey(); }, 4);
    for (int k = 0; k < kKeyCount; ++k)
    {
        CSkinBtn& key = m_keys[size_t(k)];
        if (k == kExtInput)
        {
            // The external input has no settings of its own here: hidden.
            key.setParent(this);
            key.hide();
            continue;
        }
        std::function<void()> handler;
        switch (k)
        {
        case kHold:
            handler = [this] { OnHold(); };
            break;
        case kSingle:
            handler = [this] { OnSingle(); };
            break;
        case kContinuous:
            handler = [this] { OnContinuous(); };
            break;
        case kHoldAll:
            handler = [this] { OnHoldAll(); };
            break;
        case kContinuousAll:
        case kRestart:
            handler = [this] { OnContinuousAll(); };
            break;
        case kSource:
            handler = [this]
            {
                if (!g_triggerSource)
                    return;
                SoftKeyHost().ShowMenuPanel(g_triggerSource);
                hide();
            };
            break;
        case kEvent:
            handler = [this]
            {
                SetTriggerEvent(GetTriggerEvent() ? 0 : 1);
                RefreshKeys();
            };
            break;
        case kActiveChannel:
            handler = [this]
            {
                SetActiveChannelTrigger(GetActiveChannelTrigger() ? 0 : 1);
                RefreshKeys();
            };
            break;
        case kTrigger:
            handler = [this] { OnTrigger(); };
            break;
        case kDelay:
            handler = [this] {
                OpenValueEntry(m_keys[kDelay], LoadResString(561), 132, 0, 100, 1, 10,
                               double(GetTriggerDelay()));
            };
            break;
        case kLowLatency:
            handler = [this]
            {
                SetLowLatency(GetLowLatency() ? 0 : 1);
                RefreshKeys();
            };
            break;
        case kExtOutput:
            handler = [this]
            {
                SetExtTriggerOutput(GetExtTriggerOutput() ? 0 : 1);
                RefreshKeys();
            };
            break;
        case kPolarity:
            handler = [this]
            {
                SetOutputPolarity(GetOutputPolarity() ? 0 : 1);
                RefreshKeys();
            };
            break;
        case kPosition:
            handler = [this]
            {
                SetOutputPosition(GetOutputPosition() ? 0 : 1);
                RefreshKeys();
            };
            break;
        default:
            break;
        }
        BindKey(key, kKeys[k].id, kKeys[k].style, std::move(handler));
    }
    SetValueKindSetter(132, [](double v) { SetTriggerDelay(v); });
    SetKeyCaptions();
}

CDlgTrigger::~CDlgTrigger()
{
    if (g_trigger == this)
    {
        g_trigger = nullptr;
        SetValueKindSetter(132, {});
    }
}

CDlgTrigger* CDlgTrigger::Instance()
{
    return g_trigger;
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
    host.SetPaneText(kRunPane, LoadResString(sweeping ? 449 : 228));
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
    host.SetPaneText(kRunPane, LoadResString(228));
    SelectRunModeKey(kHold);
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
    host.SetPaneText(kRunPane, LoadResString(449));
    SelectRunModeKey(kContinuous);
    RefreshKeys();
}

void CDlgTrigger::OnTrigger()
{
    CMenuHost& host = MenuHost();
    host.SignalTrigSingle();
    host.TriggerPending() = 1;
}

void CDlgTrigger::SelectRunModeKey(int k)
{
    if (m_keys[size_t(k)].GetCheck())
        return;
    for (int i : {kHold, kSingle, kContinuous})
        m_keys[size_t(i)].SetCheck(i == k ? 1 : 0);
}

void CDlgTrigger::SetTriggerDelay(double x)
{
    if (x == double(GetTriggerDelay()))
        return;
    // The record carries a whole number of the entry's unit.
    const uint32_t v = x >= 0 && x <= 4294967295.0 ? uint32_t(x) : 0;
    auto& r = MenuHost().TriggerSettingsRecord();
    for (int i = 0; i < 4; ++i)
        r[size_t(kDelayByte + i)] = uint8_t(v >> (8 * i));
    CDlgTrigger::RequestSettingsIfExternal();
    if (g_trigger)
        RefreshKeysOf(g_trigger);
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

void CDlgTrigger::RefreshKeys()
{
    CMenuHost& host = MenuHost();
    const CGraphDlgContainer* c = MenuChannel(-1);
    // Only Continuous is shown as such; any other mode shows Hold.
    const bool continuous = c && c->IsTriggerContinuous();
    SelectRunModeKey(continuous ? kContinuous : kHold);
    m_title.SetValueText(LoadResString(continuous ? 230 : 228));
    m_keys[kTrigger].setEnabled(true);
    const int source = host.GetTriggerSource();
    m_keys[kSource].SetValueText(source >= 0 && source < 4 ? LoadResString(kSourceNames[source]) : "");
    m_keys[kEvent].SetValueText(GetTriggerEvent() ? "On Point" : "On Sweep");
    m_keys[kActiveChannel].SetValueText(OnOffText(GetActiveChannelTrigger()));
    m_keys[kDelay].SetValueText(FormatSeconds(double(GetTriggerDelay())));
    m_keys[kLowLatency].SetValueText(OnOffText(GetLowLatency()));
    m_keys[kExtOutput].SetValueText(GetExtTriggerOutput() == 1 ? "ON" : "OFF");
    m_keys[kPolarity].SetValueText(GetOutputPolarity() ? "Negative Pulse" : "Positive Pulse");
    m_keys[kPosition].SetValueText(GetOutputPosition() ? "Before Point" : "After Point");
    m_keys[kSource].setEnabled(g_triggerSource != nullptr);
    SetKeyCaptions();
}

void CDlgTrigger::SetKeyCaptions()
{
    m_title.SetCaption(LoadResString(234));
    for (int k = 0; k < kKeyCount; ++k)
        if (kKeys[k].captionId)
            m_keys[size_t(k)].SetCaption(LoadResString(kKeys[k].captionId));
}

void CDlgTrigger::OnTitleKey()
{
    ShowPageAndFocus(CDlgSweepSetup::Instance() ? CDlgSweepSetup::Instance() : GetParentPanel(), 1106);
    hide();
}

CDlgTrigger_Source::CDlgTrigger_Source(QWidget* parent) : CBaseDlg(parent)
{
    g_triggerSource = this;
    BindTitleKey(
        m_title, 1194, [this] { OnTitleKey(); }, 4);
    for (int k = 0; k < 4; ++k)
        BindKey(m_keys[size_t(k)], kSourceKeyIds[k], 9, [this, k] { SelectSource(k); });
    SetKeyCaptions();
}

CDlgTrigger_Source::~CDlgTrigger_Source()
{
    if (g_triggerSource == this)
        g_triggerSource = nullptr;
}

CDlgTrigger_Source* CDlgTrigger_Source::Instance()
{
    return g_triggerSource;
}

void CDlgTrigger_Source::SelectSource(int source)
{
    CMenuHost& host = MenuHost();
    if (host.GetTriggerSource() == source)
        return;
    ShowSource(source);
    host.SetTriggerSource(source);
    // A thread waiting for a Manual or Bus trigger goes on at once.
    if (source == 0 || source == 3)
        host.SignalTrigSingle();
}

void CDlgTrigger_Source::ShowSource(int source)
{
    for (int k = 0; k < 4; ++k)
        m_keys[size_t(k)].SetCheck(k == source ? 1 : 0);
    m_title.SetValueText(source >= 0 && source < 4 ? LoadResString(kSourceNames[source]) : "");
}

void CDlgTrigger_Source::RefreshKeys()
{
    ApplySettings();
    SetKeyCaptions();
}

void CDlgTrigger_Source::ApplySettings()
{
    ShowSource(MenuHost().GetTriggerSource());
}

void CDlgTrigger_Source::SetKeyCaptions()
{
    m_title.SetCaption(LoadResString(529));
    for (int k = 0; k < 4; ++k)
        m_keys[size_t(k)].SetCaption(LoadResString(kSourceNames[k]));
}

void CDlgTrigger_Source::OnTitleKey()
{
    ShowPageAndFocus(g_trigger ? static_cast<CBaseDlg*>(g_trigger) : GetParentPanel(), 1173);
    hide();
}
