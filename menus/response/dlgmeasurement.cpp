#include "menus/response/dlgmeasurement.h"

#include <mutex>

#include "app/services/strings.h"
#include "engine/instrumentvalues.h"
#include "menus/system/menuhost.h"
#include "model/graphdlgcontainer.h"
#include "ui/softkeyhost.h"

namespace
{
struct KeyRow
{
    int id;
    const char* caption;
    int style;
    bool twoPort; // shown on a 2-port instrument
};

constexpr KeyRow kMeasurementKeys[CDlgMeasurement::kKeyCount] = {
    {1567, "S11", 9, true},          {1568, "S21", 9, true},          {1569, "S31", 9, false},
    {1570, "S41", 9, false},         {1571, "----------", 14, true},  {1572, "S12", 9, true},
    {1573, "S22", 9, true},          {1574, "S32", 9, false},         {1575, "S42", 9, false},
    {1576, "----------", 14, false}, {1577, "S13", 9, false},         {1578, "S23", 9, false},
    {1579, "S33", 9, false},         {1580, "S43", 9, false},         {1581, "----------", 14, false},
    {1582, "S14", 9, false},         {1583, "S24", 9, false},         {1584, "S34", 9, false},
    {1585, "S44", 9, false},         {1586, "----------", 14, false}, {1560, "Absolute", 7, true},
    {1914, "Waves", 7, false},
};

constexpr KeyRow kReceiverKeys[CDlgMeasurement_Absolute::kKeyCount] = {
    {1200, "R(1)", 9, true},  {1198, "A(1)", 9, true},  {1199, "B(1)", 9, true},
    {1203, "C(1)", 9, false}, {1204, "D(1)", 9, false}, {1283, "----------", 14, true},
    {1113, "R(2)", 9, true},  {1201, "A(2)", 9, true},  {1202, "B(2)", 9, true},
    {1205, "C(2)", 9, false}, {1206, "D(2)", 9, false}, {1284, "----------", 14, false},
    {1114, "R(3)", 9, false}, {1207, "A(3)", 9, false}, {1208, "B(3)", 9, false},
    {1209, "C(3)", 9, false}, {1210, "D(3)", 9, false}, {1285, "----------", 14, false},
    {1115, "R(4)", 9, false}, {1211, "A(4)", 9, false}, {1212, "B(4)", 9, false},
    {1213, "C(4)", 9, false}, {1214, "D(4)", 9, false},
};

CDlgMeasurement* g_measurement = nullptr;
std::function<void()> g_openWaveDialog;
CDlgMeasurement_Absolute* g_absolute = nullptr;

bool IsParameterKey(int k)
{
    return kMeasurementKeys[k].style == 9;
}

// Captions a key of a row; false (and the key hidden) when the row is for
// ports 3 and 4 and the instrument has two. The port count is read once, at
// creation: a 2-port instrument never offers those ports.
bool PrepareKey(CBaseDlg& page, CSkinBtn& key, const KeyRow& row)
{
    key.SetCaption(row.caption);
    if (g_PortCount != 2 || row.twoPort)
        return true;
    key.setParent(&page);
    key.hide();
    return false;
}
} // namespace

CDlgMeasurement::CDlgMeasurement(QWidget* parent) : CBaseDlg(parent)
{
    g_measurement = this;
    BindTitleKey(
        m_title, 1194, [this] { OnTitleKey(); }, 4);
    for (int k = 0; k < kKeyCount; ++k)
    {
        const KeyRow& row = kMeasurementKeys[k];
        CSkinBtn& key = m_keys[size_t(k)];
        m_shown[size_t(k)] = PrepareKey(*this, key, row);
        if (!m_shown[size_t(k)])
            continue;
        std::function<void()> handler;
        if (IsParameterKey(k))
            handler = [name = std::string(row.caption)] { SetTraceParameter(name, -1, -1); };
        else if (k == kAbsoluteKey)
            handler = [this] { OnAbsolute(); };
        else if (k == kWavesKey)
            handler = [this] { OnWaves(); };
        BindKey(key, row.id, row.style, std::move(handler));
    }
    m_title.SetValueText("S11");
    m_keys[0].SetCheck(1);
    SetKeyCaptions();
}

CDlgMeasurement::~CDlgMeasurement()
{
    if (g_measurement == this)
        g_measurement = nullptr;
}

CDlgMeasurement* CDlgMeasurement::Instance()
{
    return g_measurement;
}

int CDlgMeasurement::SetTraceParameter(const std::string& name, int channel, int trace)
{
    CMenuHost& host = MenuHost();
    CGraphDlgContainer* c = MenuChannel(channel);
    CTraceInfo* t = c ? (channel < 0 ? MenuTrace(-1, -1) : c->GetTrace(trace)) : nullptr;
    if (!t || t->GetParameterName() == name)
        return 0;
    std::lock_guard lock(c->GetDataCritSect());
    OnWidgetThread(g_measurement,
                   [name]
                   {
                       if (g_measurement)
                           g_measurement->ShowParameter(name);
                   });
    t->SetParameterName(name);
    c->RefreshCorrectionState();
    // A held channel, or one waiting for a trigger, is measured once so that
    // the new parameter shows without waiting.
    if (c->GetSweepParameters()->GetRunMode() == 0 || host.GetTriggerSource() != 0)
    {
        host.RefreshHeldChannelRequest() = 1;
        host.SignalTrigSingle();
    }
    return 1;
}

void CDlgMeasurement::SetCaller(CBaseDlg* page, int keyId)
{
    m_caller = page;
    m_callerKey = keyId;
}

void CDlgMeasurement::ShowParameter(const std::string& name)
{
    for (int k : {kAbsoluteKey, kWavesKey})
        m_keys[size_t(k)].SetValueText("");
    m_title.SetValueText(name);
    UpdateKeyMarks(name);
}

void CDlgMeasurement::UpdateKeyMarks(const std::string& name)
{
    bool matched = false;
    for (int k = 0; k < kKeyCount; ++k)
    {
        const bool same = m_keys[size_t(k)].GetCaption() == name;
        m_keys[size_t(k)].SetCheck(same ? 1 : 0);
        matched = matched || same;
    }
    if (matched)
        return;
    if (name.find('(') != std::string::npos)
    {
        m_keys[kAbsoluteKey].SetCheck(1);
        m_keys[kAbsoluteKey].SetValueText(name);
    }
    if (name.find(',') != std::string::npos)
    {
        m_keys[kWavesKey].SetCheck(1);
        m_keys[kWavesKey].SetValueText(name);
    }
}

void CDlgMeasurement::RefreshKeys()
{
    m_keys[kAbsoluteKey].SetValueText("");
    m_keys[kWavesKey].SetValueText("");
    const CTraceInfo* t = MenuTrace(-1, -1);
    const std::string name = t ? t->GetParameterName() : std::string();
    UpdateKeyMarks(name);
    m_title.SetValueText(name);
    m_keys[kWavesKey].setEnabled(bool(g_openWaveDialog));
    SetKeyCaptions();
}

void CDlgMeasurement::SetKeyCaptions()
{
    m_title.SetCaption(LoadResString(122));
}

void CDlgMeasurement::OnTitleKey()
{
    if (m_caller && m_callerKey != 0)
        ShowPageAndFocus(m_caller, m_callerKey);
    else
    {
        CBaseDlg* menu = SoftKeyHost().Panel(PanelId::MainMenu);
        ShowPageAndFocus(menu ? menu : GetParentPanel(), 1014);
    }
    SetCaller(nullptr, 0);
    hide();
}

void CDlgMeasurement::OnAbsolute()
{
    if (!g_absolute)
        return;
    SoftKeyHost().ShowMenuPanel(g_absolute);
    hide();
}

void CDlgMeasurement::OnWaves()
{
    // The dialog sets the trace's parameter itself; this page shows the wave
    // name at its next refresh.
    if (g_openWaveDialog)
        g_openWaveDialog();
}

void CDlgMeasurement::SetWaveDialog(std::function<void()> open)
{
    g_openWaveDialog = std::move(open);
}

CDlgMeasurement_Absolute::CDlgMeasurement_Absolute(QWidget* parent) : CBaseDlg(parent)
{
    g_absolute = this;
    BindTitleKey(
        m_title, 1194, [this] { OnTitleKey(); }, 4);
    for (int k = 0; k < kKeyCount; ++k)
    {
        const KeyRow& row = kReceiverKeys[k];
        CSkinBtn& key = m_keys[size_t(k)];
        m_shown[size_t(k)] = PrepareKey(*this, key, row);
        if (!m_shown[size_t(k)])
            continue;
        std::function<void()> handler;
        if (row.style == 9)
            handler = [this, name = std::string(row.caption)] { SelectReceiver(name); };
        BindKey(key, row.id, row.style, std::move(handler));
    }
    m_title.SetCaption("Absolute");
}

CDlgMeasurement_Absolute::~CDlgMeasurement_Absolute()
{
    if (g_absolute == this)
        g_absolute = nullptr;
}

CDlgMeasurement_Absolute* CDlgMeasurement_Absolute::Instance()
{
    return g_absolute;
}

void CDlgMeasurement_Absolute::SelectReceiver(const std::string& name)
{
    CGraphDlgContainer* c = MenuChannel(-1);
    CTraceInfo* t = MenuTrace(-1, -1);
    if (!c || !t || t->GetParameterName() == name)
        return;
    t->SetParameterName(name);
    c->RefreshCorrectionState();
    RefreshKeys();
}

void CDlgMeasurement_Absolute::UpdateKeyMarks(const std::string& name)
{
    for (CSkinBtn& key : m_keys)
        key.SetCheck(key.GetCaption() == name ? 1 : 0);
}

void CDlgMeasurement_Absolute::RefreshKeys()
{
    const CTraceInfo* t = MenuTrace(-1, -1);
    const std::string name = t ? t->GetParameterName() : std::string();
    UpdateKeyMarks(name);
    m_title.SetValueText(name);
}

void CDlgMeasurement_Absolute::OnTitleKey()
{
    if (!g_measurement)
        return;
    SoftKeyHost().ShowMenuPanel(g_measurement);
    hide();
}
