#include "menus/response/dlgmeasurement.h"

#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "ops/measurement.h"
#include "ui/softkeyhost.h"

namespace
{
std::function<void()> g_openWaveDialog;

// Keys of ports 3 and 4 are hidden on a 2-port instrument. The port count is
// read once, at creation: a 2-port instrument never offers those ports.
enum Ports
{
    kAllPorts,
    kFourPorts,
};
KeyRow OnPorts(KeyRow row, Ports ports)
{
    row.HideIf(ports == kFourPorts && Instrument().portCount == 2);
    return row;
}

KeyRow Separator(int id, Ports ports)
{
    return OnPorts(KeyRow::Separator(id, "----------"), ports);
}

std::string ActiveParameter()
{
    const CTrace* t = MenuTrace(-1, -1);
    return t ? t->GetParameterName() : std::string();
}
} // namespace

CDlgMeasurement::CDlgMeasurement(QWidget* parent) : CKeyTablePage(parent)
{
    auto s = [this](int id, const char* name, Ports ports)
    {
        return OnPorts(KeyRow::Radio(id, name, [name] { SetTraceParameter(name, -1, -1); })
                           .Check([this, name] { return m_name == name; }),
                       ports);
    };
    SetKeyTable({
        KeyRow::Title(ControlId::Title, StringId::Measurement, [this] { OnTitleKey(); })
            .Style(KeyStyle::TitleValue)
            .Value([this] { return m_name; }),
        s(1567, "S11", kAllPorts),
        s(1568, "S21", kAllPorts),
        s(1569, "S31", kFourPorts),
        s(1570, "S41", kFourPorts),
        Separator(1571, kAllPorts),
        s(1572, "S12", kAllPorts),
        s(1573, "S22", kAllPorts),
        s(1574, "S32", kFourPorts),
        s(1575, "S42", kFourPorts),
        Separator(1576, kFourPorts),
        s(1577, "S13", kFourPorts),
        s(1578, "S23", kFourPorts),
        s(1579, "S33", kFourPorts),
        s(1580, "S43", kFourPorts),
        Separator(1581, kFourPorts),
        s(1582, "S14", kFourPorts),
        s(1583, "S24", kFourPorts),
        s(1584, "S34", kFourPorts),
        s(1585, "S44", kFourPorts),
        Separator(1586, kFourPorts),
        // A receiver or a wave quantity shows on the key of its page.
        KeyRow::SubPage(ControlId::MeasurementAbsolute, "Absolute",
                        [] { return Pages::Find<CDlgMeasurement_Absolute>(); })
            .Style(KeyStyle::ChoicePage)
            .Check([this] { return OtherName('('); })
            .Value([this] { return OtherName('(') ? m_name : ""; }),
        OnPorts(KeyRow::Action(ControlId::Waves, "Waves", KeyStyle::ChoicePage, [this] { OnWaves(); })
                    .Check([this] { return OtherName(','); })
                    .Value([this] { return OtherName(',') ? m_name : ""; })
                    .Enabled([] { return bool(g_openWaveDialog); }),
                kFourPorts),
    });
    m_name = "S11";
    TitleKey().SetValueText(m_name);
    Key(0)->SetCheck(1);
}

int CDlgMeasurement::SetTraceParameter(const std::string& name, int channel, int trace)
{
    CChannel* c = MenuChannel(channel);
    if (!c || !ops::SetTraceParameter(*c, channel < 0 ? c->GetActiveTrace() : trace, name))
        return 0;
    AfterParameterChange(c->GetChannelIndex(), name);
    return 1;
}

void CDlgMeasurement::AfterParameterChange(int channel, const std::string& name)
{
    CMenuHost& host = MenuHost();
    const CChannel* c = host.GetChannel(channel);
    if (!c)
        return;
    OnWidgetThread(Pages::Find<CDlgMeasurement>(),
                   [name]
                   {
                       if (CDlgMeasurement* measurement = Pages::Find<CDlgMeasurement>())
                           measurement->ShowParameter(name);
                   });
    // A held channel, or one waiting for a trigger, is measured once so that
    // the new parameter shows without waiting.
    if (c->GetSweepParameters()->RunModeSetting() == RunMode::Hold ||
        host.TriggerSourceSetting() != TriggerSource::Internal)
    {
        host.RefreshHeldChannelRequest() = 1;
        host.SignalTrigSingle();
    }
}

void CDlgMeasurement::SetCaller(CBaseDlg* page, int keyId)
{
    m_caller = page;
    m_callerKey = keyId;
}

void CDlgMeasurement::ShowParameter(const std::string& name)
{
    m_name = name;
    CKeyTablePage::RefreshKeys();
}

void CDlgMeasurement::RefreshKeys()
{
    ShowParameter(ActiveParameter());
}

bool CDlgMeasurement::OtherName(char mark) const
{
    for (int r = 0; r < RowCount(); ++r)
        if (m_name == CKeyTablePage::Key(r).GetCaption())
            return false;
    return m_name.find(mark) != std::string::npos;
}

void ReturnFromMeasurementPage(CBaseDlg& page, CBaseDlg* caller, int callerKey)
{
    if (caller && callerKey != 0)
        ShowPageAndFocus(caller, callerKey);
    else
    {
        CBaseDlg* menu = SoftKeyHost().Panel(PanelId::MainMenu);
        ShowPageAndFocus(menu ? menu : page.GetParentPanel(), 1014);
    }
    page.hide();
}

void CDlgMeasurement::OnTitleKey()
{
    ReturnFromMeasurementPage(*this, m_caller, m_callerKey);
    SetCaller(nullptr, 0);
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

CDlgMeasurement_Absolute::CDlgMeasurement_Absolute(QWidget* parent) : CKeyTablePage(parent)
{
    auto r = [this](int id, const char* name, Ports ports)
    {
        return OnPorts(KeyRow::Radio(id, name, [this, name] { SelectReceiver(name); })
                           .Check([name] { return ActiveParameter() == name; }),
                       ports);
    };
    SetKeyTable({
        KeyRow::Title(ControlId::Title, "Absolute", [this] { OnTitleKey(); })
            .Style(KeyStyle::TitleValue)
            .Value(ActiveParameter),
        r(1200, "R(1)", kAllPorts),
        r(1198, "A(1)", kAllPorts),
        r(1199, "B(1)", kAllPorts),
        r(1203, "C(1)", kFourPorts),
        r(1204, "D(1)", kFourPorts),
        Separator(1283, kAllPorts),
        r(1113, "R(2)", kAllPorts),
        r(1201, "A(2)", kAllPorts),
        r(1202, "B(2)", kAllPorts),
        r(1205, "C(2)", kFourPorts),
        r(1206, "D(2)", kFourPorts),
        Separator(1284, kFourPorts),
        r(1114, "R(3)", kFourPorts),
        r(1207, "A(3)", kFourPorts),
        r(1208, "B(3)", kFourPorts),
        r(1209, "C(3)", kFourPorts),
        r(1210, "D(3)", kFourPorts),
        Separator(1285, kFourPorts),
        r(1115, "R(4)", kFourPorts),
        r(1211, "A(4)", kFourPorts),
        r(1212, "B(4)", kFourPorts),
        r(1213, "C(4)", kFourPorts),
        r(1214, "D(4)", kFourPorts),
    });
}

void CDlgMeasurement_Absolute::SelectReceiver(const std::string& name)
{
    CChannel* c = MenuChannel(-1);
    CTrace* t = MenuTrace(-1, -1);
    if (!c || !t || t->GetParameterName() == name)
        return;
    t->SetParameterName(name);
    c->RefreshCorrectionState();
    RefreshKeys();
}

void CDlgMeasurement_Absolute::OnTitleKey()
{
    CDlgMeasurement* measurement = Pages::Find<CDlgMeasurement>();
    if (!measurement)
        return;
    SoftKeyHost().ShowMenuPanel(measurement);
    hide();
}
