/*
 * Chooses what a trace measures: S-parameters on the main page, single receivers on the Absolute
 * page, and waves through a dialog that is plugged in as a function. An S-parameter key goes
 * through the static SetTraceParameter, which changes the trace, updates the page on the widget
 * thread and requests a measurement if the channel would not sweep by itself. The main page draws
 * its keys from the cached m_name, which RefreshKeys reloads from the active trace, while the
 * Absolute page asks the trace directly. The page also remembers who opened it, so that its title
 * key can lead back there.
 */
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
// Shared by all instances of the page; while it is empty the Waves key is disabled.
std::function<void()> g_openWaveDialog;

// Keys of ports 3 and 4 are hidden on a 2-port instrument: a 2-port
// instrument never offers those ports. The port count is read at creation
// and again when another instrument is taken.
enum Ports
{
    kAllPorts,
    kFourPorts,
};
KeyRow OnPorts(KeyRow row, Ports ports)
{
    // The test is for exactly 2, so any other port count shows the row.
    if (ports == kFourPorts)
        row.HideWhen([] { return Instrument().portCount == 2; });
    return row;
}

// A separator takes the visibility of the rows it divides. The one after S41 stays on 2 ports,
// because S11 and S21 still have to be set apart from S12 and S22; the later ones would divide
// nothing there.
KeyRow Separator(Named<ControlId> id, Ports ports)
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
    // The name serves as both caption and parameter name, and OtherName relies on the two being
    // equal. The lambdas keep the bare pointer, so it has to be a string literal or otherwise
    // outlive the page.
    auto s = [this](ControlId id, const char* name, Ports ports)
    {
        return OnPorts(KeyRow::Radio(id, name, [name] { SetTraceParameter(name, -1, -1); })
                           .Check([this, name] { return m_name == name; }),
                       ports);
    };
    SetKeyTable({
        KeyRow::Title(ControlId::Title, StringId::Measurement, [this] { OnTitleKey(); })
            .Style(KeyStyle::TitleValue)
            .Value([this] { return m_name; }),
        s(ControlId::S11, "S11", kAllPorts),
        s(ControlId::S21, "S21", kAllPorts),
        s(ControlId::S31, "S31", kFourPorts),
        s(ControlId::S41, "S41", kFourPorts),
        Separator(ControlIdAt(ControlId::SParamSeparatorBase, 5), kAllPorts),
        s(ControlId::S12, "S12", kAllPorts),
        s(ControlId::S22, "S22", kAllPorts),
        s(ControlId::S32, "S32", kFourPorts),
        s(ControlId::S42, "S42", kFourPorts),
        Separator(ControlIdAt(ControlId::SParamSeparatorBase, 10), kFourPorts),
        s(ControlId::S13, "S13", kFourPorts),
        s(ControlId::S23, "S23", kFourPorts),
        s(ControlId::S33, "S33", kFourPorts),
        s(ControlId::S43, "S43", kFourPorts),
        Separator(ControlIdAt(ControlId::SParamSeparatorBase, 15), kFourPorts),
        s(ControlId::S14, "S14", kFourPorts),
        s(ControlId::S24, "S24", kFourPorts),
        s(ControlId::S34, "S34", kFourPorts),
        s(ControlId::S44, "S44", kFourPorts),
        Separator(ControlIdAt(ControlId::SParamSeparatorBase, 20), kFourPorts),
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
    // Gives the title and the first key a matching state until the first refresh reads the real
    // parameter.
    m_name = "S11";
    TitleKey().SetValueText(m_name);
    Key(0)->SetCheck(1);
}

// Returns 1 when the parameter was set and 0 when there is no channel or the operation refuses it;
// then nothing is refreshed or triggered. With a negative channel the trace argument is ignored
// and the active trace is used.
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
    // The name is captured by value and the page is looked up again inside the function, so
    // neither depends on this call still being active when it runs.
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
        // The request is set before the signal, so it is already in place when the trigger goes
        // out.
        host.RefreshHeldChannelRequest() = 1;
        host.SignalTrigSingle();
    }
}

// The page is not owned. A null page or key 0 means no caller, and the title key then leads to the
// main menu.
void CDlgMeasurement::SetCaller(CBaseDlg* page, int keyId)
{
    m_caller = page;
    m_callerKey = keyId;
}

void CDlgMeasurement::ShowParameter(const std::string& name)
{
    m_name = name;
    // The qualified call is essential: the RefreshKeys of this class calls ShowParameter, so an
    // unqualified call would recurse without end.
    CKeyTablePage::RefreshKeys();
}

void CDlgMeasurement::RefreshKeys()
{
    ShowParameter(ActiveParameter());
}

// Tells whether the parameter belongs to another page's key, recognised by a mark in its name.
// "A(1)" matches '(' and checks Absolute, "b2/a1,1" matches ',' and checks Waves, and "S21"
// matches neither because it is the caption of a key here.
bool CDlgMeasurement::OtherName(char mark) const
{
    for (int r = 0; r < RowCount(); ++r)
        if (m_name == CKeyTablePage::Key(r).GetCaption())
            return false;
    return m_name.find(mark) != std::string::npos;
}

// Leads back to the caller's key if there is one, otherwise to the Measurement key of the main
// menu, or of the page's parent panel when no main menu exists. The page hides itself last, after
// its successor has been shown.
void ReturnFromMeasurementPage(CBaseDlg& page, CBaseDlg* caller, int callerKey)
{
    if (caller && callerKey != 0)
        ShowPageAndFocus(caller, callerKey);
    else
    {
        CBaseDlg* menu = SoftKeyHost().Panel(PanelId::MainMenu);
        ShowPageAndFocus(menu ? menu : page.GetParentPanel(), int(ControlId::Measurement));
    }
    page.hide();
}

void CDlgMeasurement::OnTitleKey()
{
    ReturnFromMeasurementPage(*this, m_caller, m_callerKey);
    // The caller holds for one return only; without this reset a later visit from the menu would
    // lead back to the old caller.
    SetCaller(nullptr, 0);
}

void CDlgMeasurement::OnWaves()
{
    // The dialog sets the trace's parameter itself; this page shows the wave
    // name at its next refresh.
    if (g_openWaveDialog)
        g_openWaveDialog();
}

// Replaces any earlier function; passing an empty one disables the Waves key.
void CDlgMeasurement::SetWaveDialog(std::function<void()> open)
{
    g_openWaveDialog = std::move(open);
}

CDlgMeasurement_Absolute::CDlgMeasurement_Absolute(QWidget* parent) : CKeyTablePage(parent)
{
    // As on the main page, the lambdas keep the pointer, so names must be literals. The check
    // compares with the active trace's parameter instead of a cached name.
    auto r = [this](ControlId id, const char* name, Ports ports)
    {
        return OnPorts(KeyRow::Radio(id, name, [this, name] { SelectReceiver(name); })
                           .Check([name] { return ActiveParameter() == name; }),
                       ports);
    };
    SetKeyTable({
        KeyRow::Title(ControlId::Title, "Absolute", [this] { OnTitleKey(); })
            .Style(KeyStyle::TitleValue)
            .Value(ActiveParameter),
        r(ControlId::ReceiverR1, "R(1)", kAllPorts),
        r(ControlId::ReceiverA1, "A(1)", kAllPorts),
        r(ControlId::ReceiverB1, "B(1)", kAllPorts),
        r(ControlId::ReceiverC1, "C(1)", kFourPorts),
        r(ControlId::ReceiverD1, "D(1)", kFourPorts),
        Separator(ControlId::Separator5, kAllPorts),
        r(ControlId::ReceiverR2, "R(2)", kAllPorts),
        r(ControlId::ReceiverA2, "A(2)", kAllPorts),
        r(ControlId::ReceiverB2, "B(2)", kAllPorts),
        r(ControlId::ReceiverC2, "C(2)", kFourPorts),
        r(ControlId::ReceiverD2, "D(2)", kFourPorts),
        Separator(ControlId::Separator6, kFourPorts),
        r(ControlId::ReceiverR3, "R(3)", kFourPorts),
        r(ControlId::ReceiverA3, "A(3)", kFourPorts),
        r(ControlId::ReceiverB3, "B(3)", kFourPorts),
        r(ControlId::ReceiverC3, "C(3)", kFourPorts),
        r(ControlId::ReceiverD3, "D(3)", kFourPorts),
        Separator(ControlId::Separator7, kFourPorts),
        r(ControlId::ReceiverR4, "R(4)", kFourPorts),
        r(ControlId::ReceiverA4, "A(4)", kFourPorts),
        r(ControlId::ReceiverB4, "B(4)", kFourPorts),
        r(ControlId::ReceiverC4, "C(4)", kFourPorts),
        r(ControlId::ReceiverD4, "D(4)", kFourPorts),
    });
}

void CDlgMeasurement_Absolute::SelectReceiver(const std::string& name)
{
    CChannel* c = MenuChannel(-1);
    CTrace* t = MenuTrace(-1, -1);
    // Choosing the receiver that is already measured does nothing, which spares a needless update
    // of the correction state.
    if (!c || !t || t->GetParameterName() == name)
        return;
    t->SetParameterName(name);
    // Follows the new name, so that the correction state is worked out for the receiver just
    // chosen.
    c->RefreshCorrectionState();
    RefreshKeys();
}

void CDlgMeasurement_Absolute::OnTitleKey()
{
    CDlgMeasurement* measurement = Pages::Find<CDlgMeasurement>();
    // Without a page to return to, this one stays visible rather than leaving the panel empty.
    if (!measurement)
        return;
    SoftKeyHost().ShowMenuPanel(measurement);
    hide();
}
