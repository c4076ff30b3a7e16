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
#include "menus/common/saverecallhost.h"
#include "menus/response/dlgmeasurementbal.h"
#include "model/graphdlgcontainer.h"
#include "model/instrumentvalues.h"
#include "ops/fixture.h"
#include "platform/messagebox.h"
#include "ui/dmessagebox.h"
#include "ui/softkeyhost.h"

namespace
{

} // namespace

// --- Fixture Simulator menu ------------------------------------------------------

CDlgAnalysis_Fixture::CDlgAnalysis_Fixture(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(541, 1046, {Back::To<CDlgAnalysis>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(SwitchValue(&CFixtureSimulator::IsEnabled)),
        KeyRow::Action(1864, 541, KeyStyle::Value, [this] { OnMasterSwitch(); })
            .Value(SwitchValue(&CFixtureSimulator::IsEnabled)),
        KeyRow::SubPage(1865, 702, [] { return Pages::Find<CDlgAnalysis_Fixture_Topology>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(FixtureValue([](const CFixtureSimulator& f) { return f.GetTopologyName(); }))
            .EnabledWithPage(),
        KeyRow::Action(1866, 703, KeyStyle::Value, [this] { OnBalUn(); })
            .Value(TraceValue([](const CTraceInfo& t) { return std::string(OnOffText(t.IsBalanced())); })),
        KeyRow::Action(1867, 704, KeyStyle::Radio, [this] { SetAllBalanced(0); }),
        KeyRow::Action(1868, 705, KeyStyle::Radio, [this] { SetAllBalanced(1); }),
        KeyRow::Action(1014, 122, KeyStyle::SubPageValue, [this] { OnMeasurement(); })
            .Value(TraceValue([](const CTraceInfo& t) { return t.GetParameterName(); })),
        KeyRow::SubPage(1901, 706, [] { return Pages::Find<CDlgAnalysis_Fixture_PortMatch>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(SwitchValue(&CFixtureSimulator::IsMatchingEnabled))
            .EnabledWithPage(),
        KeyRow::SubPage(1871, 707, [] { return Pages::Find<CDlgAnalysis_Fixture_PortZconversion>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(SwitchValue(&CFixtureSimulator::IsPortImpedanceEnabled))
            .EnabledWithPage(),
        KeyRow::SubPage(1872, 708, [] { return Pages::Find<CDlgAnalysis_Fixture_DeEmbed>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(SwitchValue(&CFixtureSimulator::IsPortDeembedEnabled))
            .EnabledWithPage(),
        // The balanced and network sections are offered too: without these keys their pages
        // could be reached by no user, only their settings by remote commands.
        KeyRow::SubPage(1873, 709, [] { return Pages::Find<CDlgAnalysis_Fixture_DiffMatch>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(SwitchValue(&CFixtureSimulator::IsDiffMatchingEnabled))
            .EnabledWithPage(),
        KeyRow::SubPage(1874, 710, [] { return Pages::Find<CDlgAnalysis_Fixture_DiffZconversion>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(SwitchValue(&CFixtureSimulator::IsDiffZEnabled))
            .EnabledWithPage(),
        KeyRow::SubPage(1875, 711, [] { return Pages::Find<CDlgAnalysis_Fixture_CmnZconversion>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(SwitchValue(&CFixtureSimulator::IsCmnZEnabled))
            .EnabledWithPage(),
        KeyRow::SubPage(1876, 712, [] { return Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(SwitchValue(&CFixtureSimulator::IsNetworkDeembedEnabled))
            .EnabledWithPage(),
    });
}

void CDlgAnalysis_Fixture::OnMasterSwitch()
{
    if (CFixtureSimulator* f = ActiveFixture())
        f->SetEnabled(!f->IsEnabled());
    FixtureChanged();
}

void CDlgAnalysis_Fixture::OnBalUn()
{
    if (CTraceInfo* t = MenuTrace(-1, -1))
        t->SetBalanced(t->IsBalanced() ? 0 : 1);
    FixtureChanged();
}

void CDlgAnalysis_Fixture::SetAllBalanced(int on)
{
    CGraphDlgContainer* c = MenuChannel(-1);
    if (!c)
        return;
    for (int t = 0; t < c->GetTraceCount(); ++t)
        if (CTraceInfo* trace = c->GetTrace(t))
            trace->SetBalanced(on);
    FixtureChanged();
}

void CDlgAnalysis_Fixture::OnMeasurement()
{
    CSoftKeyHost& host = SoftKeyHost();
    CBaseDlg* page = host.Panel(MeasurementPageFor(host.ActiveMeasurementContext()));
    SetMeasurementCallers(host, this, 1014);
    SetMeasurementPagesParent(host, this);
    if (!page)
        return;
    OpenSubPage(*page);
}

// --- port choice -------------------------------------------------------------------

CDlgAnalysis_Fixture_SelectPort::CDlgAnalysis_Fixture_SelectPort(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        KeyRow::Title(1194, 716, [this] { ReturnToCaller(); })
            .Style(KeyStyle::TitleValue)
            .Value([this] { return KeyText(std::to_string(CurrentPort() + 1)); }),
        KeyRow::Radio(1178, "1", [this] { SelectPort(0); }).Check([this] { return CurrentPort() == 0; }),
        KeyRow::Radio(1179, "2", [this] { SelectPort(1); }).Check([this] { return CurrentPort() == 1; }),
        KeyRow::Radio(1180, "3", [this] { SelectPort(2); })
            .Check([this] { return CurrentPort() == 2; })
            .HideIf(g_PortCount == 2),
        KeyRow::Radio(1181, "4", [this] { SelectPort(3); })
            .Check([this] { return CurrentPort() == 3; })
            .HideIf(g_PortCount == 2),
    });
}

void CDlgAnalysis_Fixture_SelectPort::SetCaller(CBaseDlg* page, int keyId, int mode)
{
    m_caller = page;
    m_callerKey = keyId;
    m_mode = mode;
}

int CDlgAnalysis_Fixture_SelectPort::CurrentPort() const
{
    const CFixtureSimulator* f = ActiveFixture();
    if (!f)
        return 0;
    return m_mode == 2 ? f->GetPortDeembedPort() : m_mode == 1 ? f->GetMatchingPort() : f->GetDiffMatchingPort();
}

void CDlgAnalysis_Fixture_SelectPort::RefreshKeys()
{
    // Differential matching has the balanced ports 1 and 2 only; a 2-port
    // instrument has one balanced port.
    const int offered = m_mode == 3 ? (g_PortCount == 2 ? 1 : 2) : (g_PortCount == 2 ? 2 : 4);
    for (int k = 0; k < 4; ++k)
        if (CSkinBtn* key = ShownKey(k))
        {
            key->setVisible(k < offered);
            key->setEnabled(k < offered);
        }
    CKeyTablePage::RefreshKeys();
}

void CDlgAnalysis_Fixture_SelectPort::SelectPort(int port)
{
    if (CFixtureSimulator* f = ActiveFixture())
    {
        if (m_mode == 2)
            f->SetPortDeembedPort(port);
        else if (m_mode == 1)
            f->SetMatchingPort(port);
        else
            f->SetDiffMatchingPort(port);
    }
    ReturnToCaller();
}

void CDlgAnalysis_Fixture_SelectPort::ReturnToCaller()
{
    if (!m_caller || !m_callerKey)
        return;
    ShowPageAndFocus(m_caller, m_callerKey);
    m_caller = nullptr;
    hide();
}

// --- port impedance conversion -------------------------------------------------------

CDlgAnalysis_Fixture_PortZconversion::CDlgAnalysis_Fixture_PortZconversion(QWidget* parent)
    : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows{
        BackRow(707, 1871, {Back::To<CDlgAnalysis_Fixture>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(SwitchValue(&CFixtureSimulator::IsPortImpedanceEnabled)),
        KeyRow::Action(1864, 707, KeyStyle::Value,
                       []
                       {
                           if (CFixtureSimulator* f = ActiveFixture())
                               f->SetPortImpedanceEnabled(!f->IsPortImpedanceEnabled());
                           FixtureChanged();
                       })
            .Value(SwitchValue(&CFixtureSimulator::IsPortImpedanceEnabled)),
    };
    static constexpr int kCaptions[] = {727, 728, 729, 730, 774, 775, 776, 777};
    for (int k = 0; k < 8; ++k)
    {
        const int kind = 116 + k, port = k / 2;
        const bool real = k % 2 == 0;
        rows.push_back(KeyRow::Entry(
                           1865 + k, kCaptions[k], kind, [this, k, kind] { OnPart(k + 1, kind); },
                           [kind](double v) { ApplyValue(v, kind); })
                           .Value(FixtureValue(
                               [port, real](const CFixtureSimulator& f)
                               {
                                   std::complex<double> z;
                                   f.GetPortImpedance(port, z);
                                   return UnitValueText(real ? z.real() : z.imag(), "\u03A9");
                               }))
                           .HideIf(port >= 2 && g_PortCount == 2));
    }
    SetKeyTable(std::move(rows));
}

void CDlgAnalysis_Fixture_PortZconversion::ApplyValue(double value, int kind)
{
    CFixtureSimulator* f = ActiveFixture();
    if (!f || kind < 116 || kind > 123)
        return;
    ops::FixturePortImpedancePart(*f, (kind - 116) / 2, (kind - 116) % 2 == 0, value);
    FixtureChanged();
}

void CDlgAnalysis_Fixture_PortZconversion::OnPart(int row, int kind)
{
    const CFixtureSimulator* f = ActiveFixture();
    if (!f)
        return;
    std::complex<double> z;
    f->GetPortImpedance((kind - 116) / 2, z);
    const bool real = (kind - 116) % 2 == 0;
    static constexpr int kCaptions[] = {727, 728, 729, 730, 774, 775, 776, 777};
    OpenValueEntry(Key(row), LoadResString(unsigned(kCaptions[kind - 116])), kind, real ? 0 : -1e18,
                   real ? 1e7 : 1e18, 0.001, 1, real ? z.real() : z.imag());
}

// --- port de-embedding -----------------------------------------------------------------

CDlgAnalysis_Fixture_DeEmbed::CDlgAnalysis_Fixture_DeEmbed(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(708, 1872, {Back::To<CDlgAnalysis_Fixture>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(SwitchValue(&CFixtureSimulator::IsPortDeembedEnabled)),
        KeyRow::Action(1864, 708, KeyStyle::Value,
                       []
                       {
                           if (CFixtureSimulator* f = ActiveFixture())
                               f->SetPortDeembedEnabled(!f->IsPortDeembedEnabled());
                           FixtureChanged();
                       })
            .Value(SwitchValue(&CFixtureSimulator::IsPortDeembedEnabled)),
        KeyRow::Action(1190, 716, KeyStyle::SubPageValue, [this] { OnSelectPort(); })
            .Value(FixtureValue([](const CFixtureSimulator& f)
                                { return std::to_string(f.GetPortDeembedPort() + 1); })),
        KeyRow::SubPage(1866, 717, [] { return Pages::Find<CDlgAnalysis_Fixture_DeEmbed_SelectType>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(FixtureValue([](const CFixtureSimulator& f)
                                { return f.GetPortDeembedTypeName(f.GetPortDeembedPort()); }))
            .EnabledWithPage(),
        KeyRow::Action(1867, 726, KeyStyle::Value, [this] { OnUserFile(); })
            .Value(FixtureValue([](const CFixtureSimulator& f)
                                { return ShownFileName(f.GetPortDeembedFileName(f.GetPortDeembedPort())); })),
    });
}

void CDlgAnalysis_Fixture_DeEmbed::OnSelectPort()
{
    OpenPortChoice(*this, 1190, 2);
}

void CDlgAnalysis_Fixture_DeEmbed::OnUserFile()
{
    CFixtureSimulator* f = ActiveFixture();
    if (!f)
        return;
    const std::optional<std::string> path = ChooseS2pFile(*this);
    if (!path)
        return;
    const int port = f->GetPortDeembedPort();
    f->SetPortDeembedUserFile(port, *path);
    FixtureChanged();
    if (f->GetPortDeembedType(port) != CFixtureSimulator::kTypeUser)
        CdMessageBox("S2p file data does not match channel sweep parameter", "", platform::kMbOk, this).Show();
}

CDlgAnalysis_Fixture_DeEmbed_SelectType::CDlgAnalysis_Fixture_DeEmbed_SelectType(QWidget* parent)
    : CKeyTablePage(parent)
{
    auto type = [] { const CFixtureSimulator* f = ActiveFixture(); return f ? f->GetPortDeembedType(f->GetPortDeembedPort()) : 0; };
    SetKeyTable({
        BackRow(717, 1866, {Back::To<CDlgAnalysis_Fixture_DeEmbed>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(FixtureValue([](const CFixtureSimulator& f)
                                { return f.GetPortDeembedTypeName(f.GetPortDeembedPort()); })),
        KeyRow::Radio(1806, "None", [this] { SelectType(0); })
            .Check([type] { return type() != CFixtureSimulator::kTypeUser; }),
        KeyRow::Radio(1807, "User", [this] { SelectType(CFixtureSimulator::kTypeUser); })
            .Check([type] { return type() == CFixtureSimulator::kTypeUser; }),
    });
}

void CDlgAnalysis_Fixture_DeEmbed_SelectType::SelectType(int type)
{
    if (CFixtureSimulator* f = ActiveFixture())
        f->SetPortDeembedType(f->GetPortDeembedPort(), type);
    FixtureChanged();
    PressKey(kTitleKeyId);
}
