#include "menus/system/dlgpower.h"

#include <algorithm>
#include <cstdio>

#include "app/services/globals.h"
#include "app/services/strings.h"
#include "app/services/threadutils.h"
#include "app/services/utils.h"
#include "engine/instrumentvalues.h"
#include "fixture/numbertext.h"
#include "menus/system/dlgsweepsetup.h"
#include "menus/system/menuhost.h"
#include "model/graphdlgcontainer.h"
#include "ui/siformat.h"
#include "ui/softkeyhost.h"
#include "ui/valuekinds.h"

namespace
{
enum PowerKey
{
    kPower = 0,
    kPowerRange = 2,
    kSlopeData = 4,
    kSlopeState = 5,
    kCwFreq = 7,
    kRfOut = 9,
};

struct KeyRow
{
    int id;
    unsigned captionId; // 0: separator
    int style;
};
constexpr KeyRow kPowerKeys[CDlgSweepSetup_Power::kKeyCount] = {
    {1124, 212, 8},  {1062, 0, 14}, {1159, 213, 5}, {1069, 0, 14}, {1156, 218, 8},
    {1157, 520, 13}, {1070, 0, 14}, {1158, 219, 8}, {1061, 0, 14}, {1154, 220, 13},
};

constexpr KeyRow kRangeKeys[CDlgSweepSetup_Power_Range::kKeyCount] = {
    {1101, 208, 8}, {1103, 209, 8}, {1102, 210, 8}, {1082, 211, 8}, {1941, 862, 8},
};

// The status bar's RF pane.
constexpr int kRfPane = 6;

CDlgSweepSetup_Power* g_power = nullptr;
CDlgSweepSetup_Power_Range* g_powerRange = nullptr;

std::string Printf(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string PowerText(double v, const char* unit)
{
    std::string prefix, text;
    FormatSIValue(v, prefix, text);
    TrimNumberText(text);
    return text + unit;
}
} // namespace

CDlgSweepSetup_Power::CDlgSweepSetup_Power(QWidget* parent) : CBaseDlg(parent)
{
    g_power = this;
    BindTitleKey(m_title, 1194, [this] { OnTitleKey(); });
    for (int k = 0; k < kKeyCount; ++k)
    {
        std::function<void()> handler;
        switch (k)
        {
        case kPower:
        case kSlopeData:
        case kCwFreq:
            handler = [this, k] { OpenEntry(k); };
            break;
        case kPowerRange:
            handler = [this]
            {
                if (!g_powerRange)
                    return;
                SoftKeyHost().ShowMenuPanel(g_powerRange);
                hide();
            };
            break;
        case kSlopeState:
            handler = [this] { OnSlopeState(); };
            break;
        case kRfOut:
            handler = [this] { OnRfOut(); };
            break;
        default:
            break;
        }
        BindKey(m_keys[size_t(k)], kPowerKeys[k].id, kPowerKeys[k].style, std::move(handler));
    }
    m_keys[kSlopeState].SetStateTexts("OFF", "ON");
    m_keys[kRfOut].SetStateTexts("OFF", "ON");
    SetValueKindSetter(31, [](double v) { SetPowerLevel(v); });
    SetValueKindSetter(32, [](double v) { SetPowerSlope(v); });
    SetValueKindSetter(33, [](double v) { SetCWFrequency(v); });
    SetKeyCaptions();
}

CDlgSweepSetup_Power::~CDlgSweepSetup_Power()
{
    if (g_power == this)
    {
        g_power = nullptr;
        for (int kind : {31, 32, 33})
            SetValueKindSetter(kind, {});
    }
}

CDlgSweepSetup_Power* CDlgSweepSetup_Power::Instance()
{
    return g_power;
}

void CDlgSweepSetup_Power::OpenEntry(int k)
{
    const CGraphDlgContainer* c = MenuChannel(-1);
    if (!c)
        return;
    CSkinBtn& key = m_keys[size_t(k)];
    if (k == kPower)
        OpenValueEntry(key, LoadResString(212), 31, g_MinSourcePower, g_MaxSourcePower, 0.1, 1,
                       c->GetSweepParameters()->GetPower());
    else if (k == kSlopeData)
        OpenValueEntry(key, LoadResString(218), 32, -2, 2, 0.1, 0.5, c->GetPowerSlope());
    else if (k == kCwFreq)
        OpenValueEntry(key, LoadResString(219), 33, g_MinFrequency, g_MaxFrequency, 1, 5,
                       c->GetCwFrequency());
}

void CDlgSweepSetup_Power::SetPowerLevel(double dbm)
{
    CGraphDlgContainer* c = MenuChannel(-1);
    if (!c || c->GetSweepParameters()->GetPower() == dbm)
        return;
    c->GetSweepParameters()->SetPower(dbm);
    if (g_power)
        SetKeyValue(g_power->m_keys[kPower], Printf("%.2f", dbm) + " dBm");
    c->UpdateStatusLine();
}

void CDlgSweepSetup_Power::SetPowerSlope(double dbPerGhz)
{
    CGraphDlgContainer* c = MenuChannel(-1);
    if (!c)
        return;
    c->SetPowerSlope(dbPerGhz);
    if (g_power)
        SetKeyValue(g_power->m_keys[kSlopeData], Printf("%.1f", c->GetPowerSlope()) + " dB/GHz");
}

void CDlgSweepSetup_Power::SetCWFrequency(double hz)
{
    CGraphDlgContainer* c = MenuChannel(-1);
    if (!c)
        return;
    c->SetCwFrequency(hz);
    c->GetSweepParameters()->SetCWFrequency(hz);
    if (g_power)
        SetKeyValue(g_power->m_keys[kCwFreq], CUtils::FormatSignedFrequency(hz));
    c->UpdateStatusLine();
}

void CDlgSweepSetup_Power::OnSlopeState()
{
    if (CGraphDlgContainer* c = MenuChannel(-1))
        c->SetPowerSlopeState(m_keys[kSlopeState].GetState());
}

void CDlgSweepSetup_Power::OnRfOut()
{
    CMenuHost& host = MenuHost();
    std::atomic<int>& rf = host.RfOutput();
    rf = rf.load() ? 0 : 1;
    host.SetPaneState(kRfPane, rf.load() ? 0 : 1);
    RefreshButton(m_keys[kRfOut], rf.load());
}

void CDlgSweepSetup_Power::RefreshKeys()
{
    if (const CGraphDlgContainer* c = MenuChannel(-1))
    {
        m_keys[kPower].SetValueText(Printf("%.2f", c->GetSweepParameters()->GetPower()) + " dBm");
        m_keys[kSlopeData].SetValueText(Printf("%.1f", c->GetPowerSlope()) + " dB/GHz");
        m_keys[kCwFreq].SetValueText(CUtils::FormatSignedFrequency(c->GetCwFrequency()));
        RefreshButton(m_keys[kSlopeState], c->GetPowerSlopeState());
    }
    RefreshButton(m_keys[kRfOut], MenuHost().RfOutput().load() ? 1 : 0);
    m_keys[kPowerRange].setEnabled(g_powerRange != nullptr);
    SetKeyCaptions();
}

void CDlgSweepSetup_Power::SetKeyCaptions()
{
    m_title.SetCaption(LoadResString(212));
    for (int k = 0; k < kKeyCount; ++k)
        if (kPowerKeys[k].captionId)
            m_keys[size_t(k)].SetCaption(LoadResString(kPowerKeys[k].captionId));
}

void CDlgSweepSetup_Power::OnTitleKey()
{
    ShowPageAndFocus(CDlgSweepSetup::Instance() ? CDlgSweepSetup::Instance() : GetParentPanel(), 1124);
    hide();
}

CDlgSweepSetup_Power_Range::CDlgSweepSetup_Power_Range(QWidget* parent) : CBaseDlg(parent)
{
    g_powerRange = this;
    BindTitleKey(m_title, 1194, [this] { OnTitleKey(); });
    for (int k = 0; k < kKeyCount; ++k)
        BindKey(m_keys[size_t(k)], kRangeKeys[k].id, kRangeKeys[k].style, [this, k] { OpenEntry(k); });
    SetValueKindSetter(35, [](double v) { SetPowerPoints(int(v)); });
    SetValueKindSetter(46, [](double v) { SetActivePowerStart(v); });
    SetValueKindSetter(47, [](double v) { SetActivePowerStop(v); });
    SetValueKindSetter(48, [](double v) { SetActivePowerCenter(v); });
    SetValueKindSetter(49, [](double v) { SetActivePowerSpan(v); });
    const double lo = g_MinSourcePower, hi = g_MaxSourcePower;
    m_keys[0].SetValueText(Printf("%.0f", lo) + " dBm");
    m_keys[1].SetValueText(Printf("%.0f", hi) + " dBm");
    m_keys[2].SetValueText(Printf("%.1f", (lo + hi) / 2) + " dBm");
    m_keys[3].SetValueText(Printf("%.0f", hi - lo) + " dB");
    m_keys[4].SetValueText("21");
    SetKeyCaptions();
}

CDlgSweepSetup_Power_Range::~CDlgSweepSetup_Power_Range()
{
    if (g_powerRange == this)
    {
        g_powerRange = nullptr;
        for (int kind : {35, 46, 47, 48, 49})
            SetValueKindSetter(kind, {});
    }
}

CDlgSweepSetup_Power_Range* CDlgSweepSetup_Power_Range::Instance()
{
    return g_powerRange;
}

void CDlgSweepSetup_Power_Range::OpenEntry(int k)
{
    const CGraphDlgContainer* c = MenuChannel(-1);
    if (!c)
        return;
    const double s = c->GetPowerSweepStart(), p = c->GetPowerSweepStop();
    const double lo = g_MinSourcePower, hi = g_MaxSourcePower;
    CSkinBtn& key = m_keys[size_t(k)];
    switch (k)
    {
    case 0:
        OpenValueEntry(key, LoadResString(208), 46, lo, hi, 0.1, 1, s);
        break;
    case 1:
        OpenValueEntry(key, LoadResString(209), 47, lo, hi, 0.1, 1, p);
        break;
    case 2:
        OpenValueEntry(key, LoadResString(210), 48, lo, hi, 0.1, 1, (s + p) / 2);
        break;
    case 3:
        OpenValueEntry(key, LoadResString(211), 49, 0, hi - lo, 0.1, 1, p - s);
        break;
    default:
        OpenValueEntry(key, LoadResString(862), 35, 2, 51, 5, 5,
                       c->GetSweepParameters()->GetPowerSweepPoints());
        break;
    }
}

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

void CDlgSweepSetup_Power_Range::SetPowerStart(int channel, double x)
{
    const CGraphDlgContainer* c = MenuHost().GetChannel(channel);
    if (!c)
        return;
    ThreadUtils::CSyncEvent guard(g_hParamGuardEvent);
    const double p = c->GetPowerSweepStop();
    Apply(channel, x, x > p ? x : p);
}

void CDlgSweepSetup_Power_Range::SetPowerStop(int channel, double x)
{
    const CGraphDlgContainer* c = MenuHost().GetChannel(channel);
    if (!c)
        return;
    ThreadUtils::CSyncEvent guard(g_hParamGuardEvent);
    const double s = c->GetPowerSweepStart();
    // The stop never passes the start.
    Apply(channel, s, x < s ? s : x);
}

void CDlgSweepSetup_Power_Range::SetPowerCenter(int channel, double x)
{
    const CGraphDlgContainer* c = MenuHost().GetChannel(channel);
    if (!c)
        return;
    ThreadUtils::CSyncEvent guard(g_hParamGuardEvent);
    const double lo = g_MinSourcePower, hi = g_MaxSourcePower;
    const double w = c->GetPowerSweepStop() - c->GetPowerSweepStart();
    if (x + w / 2 > hi || x - w / 2 < lo)
    {
        const double d = std::min(x - lo, hi - x);
        Apply(channel, x - d, x + d);
    }
    else
        Apply(channel, x - w / 2, x + w / 2);
}

void CDlgSweepSetup_Power_Range::SetPowerSpan(int channel, double y)
{
    const CGraphDlgContainer* c = MenuHost().GetChannel(channel);
    if (!c)
        return;
    ThreadUtils::CSyncEvent guard(g_hParamGuardEvent);
    const double lo = g_MinSourcePower, hi = g_MaxSourcePower;
    const double center = (c->GetPowerSweepStart() + c->GetPowerSweepStop()) / 2;
    if (center + y / 2 > hi || center - y / 2 < lo)
    {
        const double d = std::min(center - lo, hi - center);
        Apply(channel, center - d, center + d);
    }
    else
        Apply(channel, center - y / 2, center + y / 2);
}

void CDlgSweepSetup_Power_Range::Apply(int channel, double start, double stop)
{
    CGraphDlgContainer* c = MenuHost().GetChannel(channel);
    c->SetPowerSweepStart(start);
    c->SetPowerSweepStop(stop);
    // The engine sends a power sweep's range with the sweep parameters.
    c->GetSweepParameters()->SetPowerSweepStart(start);
    c->GetSweepParameters()->SetPowerSweepStop(stop);
    c->ClampMarkersToSpan();
    c->ClampSearchRanges();
    RefreshPowerRangeDisplay(0);
    if (g_powerRange)
        RefreshKeysOf(g_powerRange);
}

void CDlgSweepSetup_Power_Range::SetPowerPoints(int n)
{
    n = std::clamp(n, 2, 51);
    CGraphDlgContainer* c = MenuChannel(-1);
    if (!c)
        return;
    c->GetSweepParameters()->SetPowerSweepPoints(n);
    if (g_powerRange)
        SetKeyValue(g_powerRange->m_keys[4], std::to_string(n));
}

void CDlgSweepSetup_Power_Range::RefreshPowerRangeDisplay(int centerSpan)
{
    CMenuHost& host = MenuHost();
    const CGraphDlgContainer* c = MenuChannel(-1);
    if (!c)
        return;
    const double s = c->GetPowerSweepStart(), p = c->GetPowerSweepStop();
    if (g_powerRange)
    {
        SetKeyValue(g_powerRange->m_keys[0], PowerText(s, "dBm"));
        SetKeyValue(g_powerRange->m_keys[1], PowerText(p, "dBm"));
        SetKeyValue(g_powerRange->m_keys[2], PowerText((s + p) / 2, "dBm"));
        SetKeyValue(g_powerRange->m_keys[3], PowerText(p - s, "dBm"));
    }
    if (c->GetSweepType() != 4)
        return;
    const int index = c->GetChannelIndex();
    if (centerSpan)
    {
        host.SetStatusLabel(index, 0, "Center " + PowerText((s + p) / 2, "dBm"));
        host.SetStatusLabel(index, 4, "Span " + PowerText(p - s, "dBm"));
    }
    else
    {
        host.SetStatusLabel(index, 0, "Start " + PowerText(s, "dBm"));
        host.SetStatusLabel(index, 4, "Stop " + PowerText(p, "dBm"));
    }
}

void CDlgSweepSetup_Power_Range::RefreshKeys()
{
    const CGraphDlgContainer* c = MenuChannel(-1);
    if (c)
    {
        const double s = c->GetPowerSweepStart(), p = c->GetPowerSweepStop();
        m_keys[0].SetValueText(PowerText(s, "dBm"));
        m_keys[1].SetValueText(PowerText(p, "dBm"));
        m_keys[2].SetValueText(PowerText((s + p) / 2, "dBm"));
        m_keys[3].SetValueText(PowerText(p - s, "dB"));
        m_keys[4].SetValueText(std::to_string(c->GetSweepParameters()->GetPowerSweepPoints()));
    }
    m_keys[4].setEnabled(MenuHost().IsPowerTestMode() != 0);
    SetKeyCaptions();
}

void CDlgSweepSetup_Power_Range::SetKeyCaptions()
{
    m_title.SetCaption(LoadResString(213));
    for (int k = 0; k < kKeyCount; ++k)
        m_keys[size_t(k)].SetCaption(LoadResString(kRangeKeys[k].captionId));
}

void CDlgSweepSetup_Power_Range::OnTitleKey()
{
    // The Power Test page comes with the power-sensor test; until then the
    // range returns to the Power page.
    ShowPageAndFocus(g_power ? static_cast<CBaseDlg*>(g_power) : GetParentPanel(), 1159);
    hide();
}
