/*
 * Runs the fixture simulator menu and its pages for port choice, port impedance conversion and
 * port de-embedding. The pages keep no settings of their own: key values are read from the active
 * channel's simulator or the active trace, and handlers write there and then call FixtureChanged.
 * The switches that can alter the shown parameters first record their names and pass them on. The
 * port choice page is shared by several sections, so it must be told its caller and mode before
 * use.
 */
#include "menus/analysis/dlgfixture.h"

#include <complex>
#include <filesystem>

#include "core/globals.h"
#include "core/siformat.h"
#include "core/strings.h"
#include "fixture/fixturesimulator.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/analysis/dlgfixturematch.h"
#include "menus/analysis/dlgfixturesnp.h"
#include "menus/analysis/dlgfixturetopology.h"
#include "menus/analysis/fixturekeys.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgmeasurementbal.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "ops/fixture.h"
#include "ops/saverecallhost.h"
#include "platform/messagebox.h"
#include "ui/dmessagebox.h"
#include "ui/softkeyhost.h"

namespace
{
// The port impedance keys' captions, in their order (port 1 real and imaginary, then port 2, ...).
constexpr StringId kPortZCaptions[8] = {StringId::Port1Z0Real, StringId::Port1Z0Imag, StringId::Port2Z0Real,
                                        StringId::Port2Z0Imag, StringId::Port3Z0Real, StringId::Port3Z0Imag,
                                        StringId::Port4Z0Real, StringId::Port4Z0Imag};
} // namespace

// --- Fixture Simulator menu ------------------------------------------------------

CDlgAnalysis_Fixture::CDlgAnalysis_Fixture(QWidget* parent) : CKeyTablePage(parent)
{
    // The title and the first key show the same master switch. The other value lines show the
    // state of the section their key opens, so the whole simulator setup can be read from this
    // menu.
    SetKeyTable({
        BackRow(StringId::FixtureSimulator, ControlId::FixtureSimulator,
                {Back::To<CDlgAnalysis>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(SwitchValue(&CFixtureSimulator::IsEnabled)),
        KeyRow::Action(ControlId::AnalysisFixtureFixtureSimulator, StringId::FixtureSimulator,
                       KeyStyle::Value, [this] { OnMasterSwitch(); })
            .Value(SwitchValue(&CFixtureSimulator::IsEnabled)),
        KeyRow::SubPage(ControlId::Topology, StringId::Topology,
                        [] { return Pages::Find<CDlgAnalysis_Fixture_Topology>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(FixtureValue([](const CFixtureSimulator& f) { return f.GetTopologyName(); }))
            .EnabledWithPage(),
        KeyRow::Action(ControlId::BalUn, StringId::BalUn, KeyStyle::Value, [this] { OnBalUn(); })
            .Value(TraceValue([](const CTrace& t) { return std::string(OnOffText(t.IsBalanced())); })),
        KeyRow::Action(ControlId::BalUnOFFAllTraces, StringId::BalUnOFFAllTraces, KeyStyle::Radio,
                       [this] { SetAllBalanced(0); }),
        KeyRow::Action(ControlId::BalUnONAllTraces, StringId::BalUnONAllTraces, KeyStyle::Radio,
                       [this] { SetAllBalanced(1); }),
        KeyRow::Action(ControlId::Measurement, StringId::Measurement, KeyStyle::SubPageValue,
                       [this] { OnMeasurement(); })
            .Value(TraceValue([](const CTrace& t) { return t.GetParameterName(); })),
        KeyRow::SubPage(ControlId::PortMatching, StringId::PortMatching,
                        [] { return Pages::Find<CDlgAnalysis_Fixture_PortMatch>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(SwitchValue(&CFixtureSimulator::IsMatchingEnabled))
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::AnalysisFixturePortZConversion, StringId::PortZConversion,
                        [] { return Pages::Find<CDlgAnalysis_Fixture_PortZconversion>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(SwitchValue(&CFixtureSimulator::IsPortImpedanceEnabled))
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::AnalysisFixtureDeEmbedding, StringId::DeEmbedding,
                        [] { return Pages::Find<CDlgAnalysis_Fixture_DeEmbed>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(SwitchValue(&CFixtureSimulator::IsPortDeembedEnabled))
            .EnabledWithPage(),
        // The balanced and network sections are offered too: without these keys their pages
        // could be reached by no user, only their settings by remote commands.
        KeyRow::SubPage(ControlId::AnalysisFixtureDiffMatching, StringId::DiffMatching,
                        [] { return Pages::Find<CDlgAnalysis_Fixture_DiffMatch>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(SwitchValue(&CFixtureSimulator::IsDiffMatchingEnabled))
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::DiffZConversion, StringId::DiffZConversion,
                        [] { return Pages::Find<CDlgAnalysis_Fixture_DiffZconversion>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(SwitchValue(&CFixtureSimulator::IsDiffZEnabled))
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::CmnZConversion, StringId::CmnZConversion,
                        [] { return Pages::Find<CDlgAnalysis_Fixture_CmnZconversion>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(SwitchValue(&CFixtureSimulator::IsCmnZEnabled))
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::AnalysisFixtureDeEmbeddingSnp, StringId::DeEmbeddingSnp,
                        [] { return Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(SwitchValue(&CFixtureSimulator::IsNetworkDeembedEnabled))
            .EnabledWithPage(),
    });
}

void CDlgAnalysis_Fixture::OnMasterSwitch()
{
    CChannel* c = MenuChannel(-1);
    // Without a channel there are no parameter names to compare, so the form of FixtureChanged
    // without arguments is used.
    if (!c)
        return FixtureChanged();
    // Has to be read before the switch is flipped: FixtureChanged is given the names as they stood
    // before the change, and afterwards they can no longer be obtained from the channel.
    const std::vector<std::string> shown = ops::ShownParameters(*c);
    c->SetFixtureSimEnabled(!c->IsFixtureSimEnabled());
    FixtureChanged(*c, shown);
}

void CDlgAnalysis_Fixture::OnBalUn()
{
    CChannel* c = MenuChannel(-1);
    CTrace* t = MenuTrace(-1, -1);
    // Both are needed, the trace for the switch and the channel for the parameter names.
    if (!c || !t)
        return FixtureChanged();
    // Taken before SetBalanced for the same reason as in OnMasterSwitch.
    const std::vector<std::string> shown = ops::ShownParameters(*c);
    t->SetBalanced(t->IsBalanced() ? 0 : 1);
    FixtureChanged(*c, shown);
}

// Puts all traces of the active channel into one state, 0 for unbalanced and 1 for balanced,
// whatever each had before. OnBalUn, by contrast, inverts the active trace alone.
void CDlgAnalysis_Fixture::SetAllBalanced(int on)
{
    CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    const std::vector<std::string> shown = ops::ShownParameters(*c);
    // The names are recorded once before the loop and FixtureChanged runs once after it, so the
    // follow-up work is done for the channel as a whole and not repeated per trace. Null traces
    // are skipped.
    for (int t = 0; t < c->GetTraceCount(); ++t)
        if (CTrace* trace = c->GetTrace(t))
            trace->SetBalanced(on);
    FixtureChanged(*c, shown);
}

void CDlgAnalysis_Fixture::OnMeasurement()
{
    CSoftKeyHost& host = SoftKeyHost();
    // Which measurement page opens depends on the host's active measurement context, so it is
    // looked up at each press and not fixed in the key table.
    CBaseDlg* page = host.Panel(MeasurementPageFor(host.ActiveMeasurementContext()));
    // The measurement pages are also reached from elsewhere, so this menu and its Measurement key
    // are set as the place to return to before the page opens.
    SetMeasurementCallers(host, this, int(ControlId::Measurement));
    SetMeasurementPagesParent(host, this);
    if (!page)
        return;
    OpenSubPage(*page);
}

// --- port choice -------------------------------------------------------------------

CDlgAnalysis_Fixture_SelectPort::CDlgAnalysis_Fixture_SelectPort(QWidget* parent) : CKeyTablePage(parent)
{
    // The title goes back without changing the port. Keys show ports from 1 while the handlers and
    // the simulator count from 0, so key 3 selects port 2.
    SetKeyTable({
        KeyRow::Title(ControlId::Title, StringId::FixtureSelectPort, [this] { ReturnToCaller(); })
            .Style(KeyStyle::TitleValue)
            .Value([this] { return KeyText(std::to_string(CurrentPort() + 1)); }),
        KeyRow::Radio(ControlId::One, "1", [this] { SelectPort(0); })
            .Check([this] { return CurrentPort() == 0; }),
        KeyRow::Radio(ControlId::Two, "2", [this] { SelectPort(1); })
            .Check([this] { return CurrentPort() == 1; }),
        KeyRow::Radio(ControlId::Three, "3", [this] { SelectPort(2); })
            .Check([this] { return CurrentPort() == 2; })
            .HideWhen([] { return Instrument().portCount == 2; }),
        KeyRow::Radio(ControlId::Four, "4", [this] { SelectPort(3); })
            .Check([this] { return CurrentPort() == 3; })
            .HideWhen([] { return Instrument().portCount == 2; }),
    });
}

// Has to be called before each use of the page: ReturnToCaller does nothing without a caller, and
// the mode decides which section's port is read and written. The page is only pointed to, not
// owned.
void CDlgAnalysis_Fixture_SelectPort::SetCaller(CBaseDlg* page, int keyId, PortChoice mode)
{
    m_caller = page;
    m_callerKey = keyId;
    m_mode = mode;
}

int CDlgAnalysis_Fixture_SelectPort::CurrentPort() const
{
    const CFixtureSimulator* f = ActiveFixture();
    // Without a simulator the choice reads as port 0, so the title and the check mark show 1.
    if (!f)
        return 0;
    switch (m_mode)
    {
    case PortChoice::Deembedding:
        return f->GetPortDeembedPort();
    case PortChoice::Matching:
        return f->GetMatchingPort();
    case PortChoice::DiffMatching:
        // Differential matching leaves the switch and shares the return below it, so a value
        // outside the listed modes also yields a port.
        break;
    }
    return f->GetDiffMatchingPort();
}

void CDlgAnalysis_Fixture_SelectPort::RefreshKeys()
{
    // Differential matching has the balanced ports 1 and 2 only; a 2-port
    // instrument has one balanced port.
    const int offered = m_mode == PortChoice::DiffMatching ? (Instrument().portCount == 2 ? 1 : 2)
                                                           : (Instrument().portCount == 2 ? 2 : 4);
    // The HideWhen rules in the key table know only the port count; this loop adds the mode. On a
    // 4-port instrument differential matching offers 2, so keys 1 and 2 stay and keys 3 and 4 go;
    // on a 2-port instrument it offers 1 and only the first key stays.
    for (int k = 0; k < 4; ++k)
        if (CSkinBtn* key = ShownKey(k))
        {
            key->setVisible(k < offered);
            key->setEnabled(k < offered);
        }
    CKeyTablePage::RefreshKeys();
}

// Writes the zero-based port to the section the mode names, the same one CurrentPort reads, and
// goes back to the caller. The way back is taken even when there is no simulator to write to.
void CDlgAnalysis_Fixture_SelectPort::SelectPort(int port)
{
    if (CFixtureSimulator* f = ActiveFixture())
    {
        if (m_mode == PortChoice::Deembedding)
            f->SetPortDeembedPort(port);
        else if (m_mode == PortChoice::Matching)
            f->SetMatchingPort(port);
        else
            f->SetDiffMatchingPort(port);
    }
    ReturnToCaller();
}

void CDlgAnalysis_Fixture_SelectPort::ReturnToCaller()
{
    // A key id of 0 counts as not set, just as a null caller does.
    if (!m_caller || !m_callerKey)
        return;
    ShowPageAndFocus(m_caller, m_callerKey);
    // The caller is good for one return only. A further call does nothing until SetCaller has run
    // again.
    m_caller = nullptr;
    hide();
}

// --- port impedance conversion -------------------------------------------------------

CDlgAnalysis_Fixture_PortZconversion::CDlgAnalysis_Fixture_PortZconversion(QWidget* parent)
    : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows{
        BackRow(StringId::PortZConversion, ControlId::AnalysisFixturePortZConversion,
                {Back::To<CDlgAnalysis_Fixture>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(SwitchValue(&CFixtureSimulator::IsPortImpedanceEnabled)),
        KeyRow::Action(ControlId::PortZConversion, StringId::PortZConversion, KeyStyle::Value,
                       []
                       {
                           if (CFixtureSimulator* f = ActiveFixture())
                               f->SetPortImpedanceEnabled(!f->IsPortImpedanceEnabled());
                           // Called with or without a simulator, so the keys are brought up to
                           // date in either case.
                           FixtureChanged();
                       })
            .Value(SwitchValue(&CFixtureSimulator::IsPortImpedanceEnabled)),
    };
    // One entry key for each real and imaginary part, two per port, in the order of
    // kPortZCaptions.
    for (int k = 0; k < 8; ++k)
    {
        // k = 5 gives port 2, counted from zero, and an odd remainder, so this is the imaginary
        // part of port 3. ApplyValue and OnPart get k back by subtracting Port1Z0Real, so the
        // eight value kinds must stay consecutive and in this order.
        const int kind = ValueKindAt(ValueKind::Port1Z0Real, k), port = k / 2;
        const bool real = k % 2 == 0;
        // The row passed to OnPart is k + 1 because key 0 is the on/off switch above. The apply
        // callback captures only the kind and needs no page object.
        rows.push_back(KeyRow::Entry(
                           ControlIdAt(ControlId::PortZFirst, k), kPortZCaptions[k], kind,
                           [this, k, kind] { OnPart(k + 1, kind); },
                           [kind](double v) { ApplyValue(v, kind); })
                           .Value(FixtureValue(
                               [port, real](const CFixtureSimulator& f)
                               {
                                   std::complex<double> z;
                                   f.GetPortImpedance(port, z);
                                   return UnitValueText(real ? z.real() : z.imag(), "\u03A9");
                               }))
                           .HideWhen([port] { return port >= 2 && Instrument().portCount == 2; }));
    }
    SetKeyTable(std::move(rows));
}

void CDlgAnalysis_Fixture_PortZconversion::ApplyValue(double value, int kind)
{
    CFixtureSimulator* f = ActiveFixture();
    // The offset from the first kind holds both port and part: offset 3 gives port index 1 and
    // remainder 1, the imaginary part of port 2.
    const int part = kind - int(ValueKind::Port1Z0Real);
    // A kind outside the eight impedance kinds is ignored, so it cannot reach the simulator as a
    // port index out of range.
    if (!f || part < 0 || part > 7)
        return;
    ops::FixturePortImpedancePart(*f, part / 2, part % 2 == 0, value);
    FixtureChanged();
}

void CDlgAnalysis_Fixture_PortZconversion::OnPart(int row, int kind)
{
    const CFixtureSimulator* f = ActiveFixture();
    if (!f)
        return;
    std::complex<double> z;
    const int part = kind - int(ValueKind::Port1Z0Real);
    // Reads the present impedance so that the entry opens on the value in force.
    f->GetPortImpedance(part / 2, z);
    const bool real = part % 2 == 0;
    // The real part is limited to 0 to 1e7, so a negative resistance cannot be entered here; the
    // imaginary part may take either sign, with 1e18 as a bound that is practically open.
    OpenValueEntry(Key(row), LoadResString(kPortZCaptions[part]), kind, real ? 0 : -1e18, real ? 1e7 : 1e18,
                   0.001, 1, real ? z.real() : z.imag());
}

// --- port de-embedding -----------------------------------------------------------------

CDlgAnalysis_Fixture_DeEmbed::CDlgAnalysis_Fixture_DeEmbed(QWidget* parent) : CKeyTablePage(parent)
{
    // The circuit type and the user file belong to one port, the one chosen with Select Port, so
    // their value lines look up that port first. The on/off switch applies to port de-embedding as
    // a whole.
    SetKeyTable({
        BackRow(StringId::DeEmbedding, ControlId::AnalysisFixtureDeEmbedding,
                {Back::To<CDlgAnalysis_Fixture>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(SwitchValue(&CFixtureSimulator::IsPortDeembedEnabled)),
        KeyRow::Action(ControlId::DeEmbedding, StringId::DeEmbedding, KeyStyle::Value,
                       []
                       {
                           if (CFixtureSimulator* f = ActiveFixture())
                               f->SetPortDeembedEnabled(!f->IsPortDeembedEnabled());
                           FixtureChanged();
                       })
            .Value(SwitchValue(&CFixtureSimulator::IsPortDeembedEnabled)),
        KeyRow::Action(ControlId::FixtureSelectPort, StringId::FixtureSelectPort, KeyStyle::SubPageValue,
                       [this] { OnSelectPort(); })
            .Value(FixtureValue([](const CFixtureSimulator& f)
                                { return std::to_string(f.GetPortDeembedPort() + 1); })),
        KeyRow::SubPage(ControlId::SelectCircuit, StringId::SelectCircuit,
                        [] { return Pages::Find<CDlgAnalysis_Fixture_DeEmbed_SelectType>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(FixtureValue([](const CFixtureSimulator& f)
                                { return f.GetPortDeembedTypeName(f.GetPortDeembedPort()); }))
            .EnabledWithPage(),
        KeyRow::Action(ControlId::FixtureDeEmbedUserFile, StringId::UserFile, KeyStyle::Value,
                       [this] { OnUserFile(); })
            .Value(FixtureValue([](const CFixtureSimulator& f)
                                { return ShownFileName(f.GetPortDeembedFileName(f.GetPortDeembedPort())); })),
    });
}

void CDlgAnalysis_Fixture_DeEmbed::OnSelectPort()
{
    // Hands over this page and the key to focus, so that the choice page can come back to the same
    // spot, and the mode that makes it work on the de-embedding port.
    OpenPortChoice(*this, int(ControlId::FixtureSelectPort), PortChoice::Deembedding);
}

void CDlgAnalysis_Fixture_DeEmbed::OnUserFile()
{
    CFixtureSimulator* f = ActiveFixture();
    if (!f)
        return;
    const std::optional<std::string> path = ChooseS2pFile(*this);
    // No file chosen: the port keeps its present file and type.
    if (!path)
        return;
    // Kept in a local so that the file is stored and the type checked for the same port.
    const int port = f->GetPortDeembedPort();
    f->SetPortDeembedUserFile(port, *path);
    FixtureChanged();
    // The setter's outcome is read from the port's type: if it is not the user type after the
    // call, the file was not taken into use and the user is told. The keys are updated before the
    // message, so they already show the result behind it.
    if (f->GetPortDeembedType(port) != CFixtureSimulator::kTypeUser)
        CdMessageBox("S2p file data does not match channel sweep parameter", "", platform::kMbOk, this).Show();
}

CDlgAnalysis_Fixture_DeEmbed_SelectType::CDlgAnalysis_Fixture_DeEmbed_SelectType(QWidget* parent)
    : CKeyTablePage(parent)
{
    // Reads the type of the selected port at every call, so the check marks follow a change of
    // port. It captures nothing and is copied into both Check lambdas. Without a simulator it
    // gives 0, which checks None.
    auto type = [] { const CFixtureSimulator* f = ActiveFixture(); return f ? f->GetPortDeembedType(f->GetPortDeembedPort()) : 0; };
    SetKeyTable({
        BackRow(StringId::SelectCircuit, ControlId::SelectCircuit,
                {Back::To<CDlgAnalysis_Fixture_DeEmbed>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(FixtureValue([](const CFixtureSimulator& f)
                                { return f.GetPortDeembedTypeName(f.GetPortDeembedPort()); })),
        KeyRow::Radio(ControlId::DeEmbedSelectTypeNone, "None", [this] { SelectType(0); })
            .Check([type] { return type() != CFixtureSimulator::kTypeUser; }),
        KeyRow::Radio(ControlId::User, "User", [this] { SelectType(CFixtureSimulator::kTypeUser); })
            .Check([type] { return type() == CFixtureSimulator::kTypeUser; }),
    });
}

// Sets the circuit type of the selected port only; the other ports keep theirs.
void CDlgAnalysis_Fixture_DeEmbed_SelectType::SelectType(int type)
{
    if (CFixtureSimulator* f = ActiveFixture())
        f->SetPortDeembedType(f->GetPortDeembedPort(), type);
    FixtureChanged();
    // Leaves through the title key, so a choice takes the same way back to the De-Embedding page
    // as a press on the title. It comes last, after the change has been stored and announced.
    PressKey(kTitleKeyId);
}
