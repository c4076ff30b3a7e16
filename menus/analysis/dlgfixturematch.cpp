/*
 * Builds the menu pages that edit matching circuits and balanced-port reference impedances in a
 * channel's fixture simulator. The page constructors describe their keys as a row table whose
 * callbacks look up the active simulator when they run, so the pages keep no copy of its values.
 * An element key opens a value entry; the number comes back with its value kind through ApplyValue
 * or SetImpedance, which turn the kind into an index for an ops call. Setters are followed by
 * FixtureChanged. Row order matters because handlers address keys by number, and ids and kinds are
 * computed by offset from a first one.
 */
#include "menus/analysis/dlgfixturematch.h"

#include <complex>
#include <cstdio>

#include "core/strings.h"
#include "fixture/fixturesimulator.h"
#include "menus/analysis/circuitpictures.h"
#include "menus/analysis/dlgfixture.h"
#include "menus/analysis/fixturekeys.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "model/channel.h"
#include "ops/fixture.h"
#include "platform/messagebox.h"
#include "ui/dmessagebox.h"

namespace
{

constexpr const char* kMismatch = "S2p file data does not match channel sweep parameter";

// Element e (0..7: C1, G1, L1, R1, C2, G2, L2, R2): unit and entry steps,
// in base units.
struct Element
{
    // The string carries its own leading space.
    const char* unit;
    double smallStep;
    double largeStep;
};
// Four entries serve eight elements, because the second C, G, L, R group repeats the units of the
// first: callers index with e % 4, so element 6 (L2) takes entry 2, " H". The order must stay C,
// G, L, R.
constexpr Element kElements[4] = {{" F", 1, 10}, {" S", 1e-15, 1e-12}, {" H", 1, 10}, {" \u03A9", 0.001, 1}};

CFixtureSimulator* ChannelFixture(int channel)
{
    // Null when the channel does not exist, so callers need just one check for a missing channel
    // and a missing simulator.
    CChannel* c = MenuChannel(channel);
    return c ? c->GetFixtureSimulator() : nullptr;
}

// The balanced port the differential pages edit: the chosen one in
// "Bal-Bal", the only one in the other topologies.
int DiffPort(const CFixtureSimulator& f)
{
    // A port chosen earlier in "Bal-Bal" may still be stored after the topology changes; answering
    // 0 here keeps the differential pages on the one balanced port there is. The result is
    // 0-based.
    return f.GetBalancedTopology() == kTopologyBalBal ? f.GetDiffMatchingPort() : 0;
}

// A user network file for a circuit stage, loaded by setter; the mismatch
// is told from the setter's own answer.
template <class Load> void LoadUserNetwork(CBaseDlg& page, Load load)
{
    // An empty path means no file was chosen: nothing is loaded and no change is announced.
    const std::optional<std::string> path = ChooseS2pFile(page);
    if (!path)
        return;
    // The setter's answer is kept rather than tested at once, so that FixtureChanged runs for a
    // refused file too, ahead of the message.
    const bool taken = load(*path);
    FixtureChanged();
    if (!taken)
        CdMessageBox(kMismatch, "", platform::kMbOk, &page).Show();
}

std::string MatchingValueText(const CFixtureSimulator& f, int port, int e)
{
    // The getter fills the whole set of values of the port, so the array needs kValues places even
    // though one is shown. Element 5 (G2), for example, prints v[5] with the unit of entry 5 % 4 =
    // 1, " S".
    double v[FixtureCircuitSection::kValues] = {};
    f.GetMatchingValues(port, v);
    return UnitValueText(v[e], kElements[e % 4].unit);
}
} // namespace

// --- Port Matching ---------------------------------------------------------------

CDlgAnalysis_Fixture_PortMatch::CDlgAnalysis_Fixture_PortMatch(QWidget* parent) : CKeyTablePage(parent)
{
    // The fixed rows come first and the element rows are added in a loop. The title and the switch
    // row show the same flag, and the callbacks ask for the selected port each time they run, so
    // another port choice needs no new table.
    std::vector<KeyRow> rows{
        BackRow(StringId::PortMatching, ControlId::PortMatching,
                {Back::To<CDlgAnalysis_Fixture>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(SwitchValue(&CFixtureSimulator::IsMatchingEnabled)),
        KeyRow::Action(ControlId::PortMatching, StringId::PortMatching, KeyStyle::Value,
                       []
                       {
                           // Toggles by writing the opposite of the stored flag; without a
                           // simulator nothing is switched, but FixtureChanged is still called.
                           if (CFixtureSimulator* f = ActiveFixture())
                               f->SetMatchingEnabled(!f->IsMatchingEnabled());
                           FixtureChanged();
                       })
            .Value(SwitchValue(&CFixtureSimulator::IsMatchingEnabled)),
        KeyRow::Action(ControlId::FixtureSelectPort, StringId::FixtureSelectPort, KeyStyle::SubPageValue,
                       [this] { OnSelectPort(); })
            .Value(FixtureValue([](const CFixtureSimulator& f)
                                { return std::to_string(f.GetMatchingPort() + 1); })),
        KeyRow::SubPage(ControlId::SelectCircuit, StringId::SelectCircuit,
                        [] { return Pages::Find<CDlgAnalysis_Fixture_PortMatch_SelectCircuit>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(FixtureValue([](const CFixtureSimulator& f)
                                { return f.GetMatchingTypeName(f.GetMatchingPort()); }))
            .EnabledWithPage(),
    };
    // Listed in element order. Index e also offsets the value kind and the caption string, so C1,
    // G1, L1, R1, C2, G2, L2, R2 must keep the same sequence in all three.
    static constexpr ControlId kIds[8] = {
        ControlId::PortMatchC1, ControlId::PortMatchG1, ControlId::PortMatchL1, ControlId::PortMatchR1,
        ControlId::PortMatchC2, ControlId::PortMatchG2, ControlId::PortMatchL2, ControlId::PortMatchR2};
    for (int e = 0; e < 8; ++e)
    {
        // The kind is worked out once and captured by value, so the entry's callback can tell
        // ApplyValue which element the number belongs to. With the first kind at 104, e = 5 gives
        // 109, which is G2.
        const int kind = ValueKindAt(ValueKind::PortMatchC1, e);
        rows.push_back(KeyRow::Entry(
                           kIds[e], StringIdAt(StringId::CC1, e), kind, [this, e] { OnElement(4 + e, e); },
                           [kind](double v) { ApplyValue(v, kind); })
                           .Value(FixtureValue([e](const CFixtureSimulator& f)
                                               { return MatchingValueText(f, f.GetMatchingPort(), e); })));
    }
    rows.push_back(
        KeyRow::Action(ControlId::FixturePortMatchUserFile, StringId::UserFile, KeyStyle::Value,
                       [this] { OnUserFile(); })
            .Value(FixtureValue([](const CFixtureSimulator& f)
                                { return ShownFileName(f.GetMatchingFileName(f.GetMatchingPort())); })));
    SetKeyTable(std::move(rows));
}

void CDlgAnalysis_Fixture_PortMatch::ApplyValue(double value, int kind)
{
    // The port is the one selected when the value is applied, not when the entry was opened. The
    // simulator is fetched here just to learn that port; SetCircuitValue finds it again by channel
    // number.
    const CFixtureSimulator* f = ActiveFixture();
    if (f)
        SetCircuitValue(MenuHost().GetActiveChannel(), value, f->GetMatchingPort(), kind);
}

void CDlgAnalysis_Fixture_PortMatch::SetCircuitValue(int channel, double value, int port, int kind)
{
    // Checks the channel and the kind, then turns the kind into a 0-based element: 109 - 104 = 5,
    // G2. A kind outside the range returns before FixtureChanged, so nothing is announced. The
    // port is passed on as given, so callers must supply 0 to 3.
    CFixtureSimulator* f = ChannelFixture(channel);
    if (!f || kind < int(ValueKind::PortMatchC1) || kind > int(ValueKind::PortMatchR2))
        return;
    ops::FixtureMatchingValue(*f, port, kind - int(ValueKind::PortMatchC1), value);
    FixtureChanged();
}

void CDlgAnalysis_Fixture_PortMatch::OnSelectPort()
{
    // The control id tells the shared choice page which key of this page opened it, and the mode
    // tells it which port setting to change.
    OpenPortChoice(*this, int(ControlId::FixtureSelectPort), PortChoice::Matching);
}

void CDlgAnalysis_Fixture_PortMatch::OnElement(int row, int element)
{
    const CFixtureSimulator* f = ActiveFixture();
    if (!f)
        return;
    // Reads the present values first, so the entry starts from what the element holds now. The
    // number does not come back here: it arrives through the row's ApplyValue callback under the
    // same value kind.
    double v[FixtureCircuitSection::kValues] = {};
    f->GetMatchingValues(f->GetMatchingPort(), v);
    const Element& e = kElements[element % 4];
    OpenValueEntry(Key(row), LoadResString(unsigned(StringIdAt(StringId::CC1, element))),
                   ValueKindAt(ValueKind::PortMatchC1, element), -1e18, 1e18, e.smallStep, e.largeStep,
                   v[element]);
}

void CDlgAnalysis_Fixture_PortMatch::OnUserFile()
{
    CFixtureSimulator* f = ActiveFixture();
    if (!f)
        return;
    // The port is fixed before the file chooser opens, so the network goes to the port selected at
    // the key press. The lambda holds the plain simulator pointer, which must stay valid until the
    // chooser returns.
    const int port = f->GetMatchingPort();
    LoadUserNetwork(*this, [f, port](const std::string& path) { return f->SetMatchingUserFile(port, path); });
}

// --- its circuit page ------------------------------------------------------------

CDlgAnalysis_Fixture_PortMatch_SelectCircuit::CDlgAnalysis_Fixture_PortMatch_SelectCircuit(QWidget* parent)
    : CKeyTablePage(parent)
{
    // The index is the circuit type itself: radio t selects type t and is checked when the stored
    // type equals t. Reordering the captions would put names on the wrong circuits.
    static constexpr const char* kCaptions[11] = {"NONE",          "SeriesL-ShuntC", "ShuntC-SeriesL", "ShuntL-SeriesC",
                                                  "SeriesC-ShuntL", "ShuntL-ShuntC", "SeriesC-ShuntC", "ShuntC-SeriesC",
                                                  "SeriesL-ShuntL", "ShuntL-SeriesL", "User"};
    std::vector<KeyRow> rows{
        BackRow(StringId::SelectCircuit, ControlId::SelectCircuit,
                {Back::To<CDlgAnalysis_Fixture_PortMatch>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(FixtureValue([](const CFixtureSimulator& f)
                                { return f.GetMatchingTypeName(f.GetMatchingPort()); }))};
    // The control ids are counted up from MatchCircuitFirst, so the eleven ids must be
    // consecutive. Type 0 is a plain radio; the others are captions under a picture.
    for (int t = 0; t <= 10; ++t)
        rows.push_back(KeyRow::Radio(ControlIdAt(ControlId::MatchCircuitFirst, t), kCaptions[t],
                                     [this, t] { SelectCircuit(t); })
                           .Style(t == 0 ? KeyStyle::Radio : KeyStyle::PictureCaption)
                           .Check(
                               [t]
                               {
                                   // Without a simulator no radio is checked, not even "NONE".
                                   const CFixtureSimulator* f = ActiveFixture();
                                   return f && f->GetMatchingType(f->GetMatchingPort()) == t;
                               }));
    SetKeyTable(std::move(rows));
    // Pictures are put on keys that the table defines, so this follows SetKeyTable. It starts at 1
    // because "NONE" has no circuit to draw.
    for (int t = 1; t <= 10; ++t)
        SetCircuitPictures(Key(t), t, false);
}

void CDlgAnalysis_Fixture_PortMatch_SelectCircuit::SelectCircuit(int type)
{
    if (CFixtureSimulator* f = ActiveFixture())
        f->SetMatchingType(f->GetMatchingPort(), type);
    // Pressing the title key, whose row is the back row, leaves the page as if the user had done
    // it. A choice therefore closes the page, even when no simulator took the type.
    PressKey(kTitleKeyId);
    FixtureChanged();
}

// --- Diff Matching ---------------------------------------------------------------

CDlgAnalysis_Fixture_DiffMatch::CDlgAnalysis_Fixture_DiffMatch(QWidget* parent) : CKeyTablePage(parent)
{
    // Enables the C, G, L, R keys. A user network replaces the element circuit, so they are off
    // for that type; without a simulator they stay enabled and their handlers do nothing.
    auto notUser = []
    {
        const CFixtureSimulator* f = ActiveFixture();
        return !f || f->GetDiffMatchingType(DiffPort(*f)) != CFixtureSimulator::kTypeUser;
    };
    std::vector<KeyRow> rows{
        BackRow(StringId::DiffMatching, ControlId::AnalysisFixtureDiffMatching,
                {Back::To<CDlgAnalysis_Fixture>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(SwitchValue(&CFixtureSimulator::IsDiffMatchingEnabled)),
        KeyRow::Action(ControlId::DiffMatching, StringId::DiffMatching, KeyStyle::Value,
                       []
                       {
                           if (CFixtureSimulator* f = ActiveFixture())
                               f->SetDiffMatchingEnabled(!f->IsDiffMatchingEnabled());
                           FixtureChanged();
                       })
            .Value(SwitchValue(&CFixtureSimulator::IsDiffMatchingEnabled)),
        // The logical port number of the balanced port.
        KeyRow::Action(ControlId::SelectBalPort, StringId::SelectBalPort, KeyStyle::SubPageValue,
                       [this] { OnSelectPort(); })
            .Value(FixtureValue(
                [](const CFixtureSimulator& f)
                {
                    // Single-ended ports are numbered ahead of the balanced one: one of them makes
                    // it logical port 2, two make it 3. In "Bal-Bal" the 0-based choice is shown
                    // plus one, so stored port 1 reads "2".
                    switch (f.GetBalancedTopology())
                    {
                    case kTopologySeBal:
                        return std::string("2");
                    case kTopologySeSeBal:
                        return std::string("3");
                    case kTopologyBalBal:
                        return std::to_string(f.GetDiffMatchingPort() + 1);
                    default:
                        return std::string("1");
                    }
                }))
            .Enabled(
                []
                {
                    // There is a choice to make just in "Bal-Bal"; elsewhere the key shows the
                    // fixed number but cannot be pressed. OnSelectPort tests the same condition
                    // again.
                    const CFixtureSimulator* f = ActiveFixture();
                    return f && f->GetBalancedTopology() == kTopologyBalBal;
                }),
        KeyRow::SubPage(ControlId::SelectCircuit, StringId::SelectCircuit,
                        [] { return Pages::Find<CDlgAnalysis_Fixture_DiffMatch_SelectCircuit>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(
                FixtureValue([](const CFixtureSimulator& f) { return f.GetDiffMatchingName(DiffPort(f)); }))
            .EnabledWithPage(),
    };
    static constexpr ControlId kIds[4] = {ControlId::DiffMatchC, ControlId::DiffMatchG, ControlId::DiffMatchL,
                                          ControlId::DiffMatchR};
    // Differential matching has a single C, G, L, R set, so the loop stops at 4. Its captions
    // reuse the first four port matching strings, while the value kinds are its own.
    for (int e = 0; e < 4; ++e)
    {
        const int kind = ValueKindAt(ValueKind::DiffMatchC, e);
        rows.push_back(KeyRow::Entry(
                           kIds[e], StringIdAt(StringId::CC1, e), kind, [this, e] { OnElement(4 + e, e); },
                           [kind](double v) { ApplyValue(v, kind); })
                           .Value(FixtureValue(
                               [e](const CFixtureSimulator& f)
                               {
                                   double v[FixtureCircuitSection::kValues] = {};
                                   f.GetDiffMatchingValues(DiffPort(f), v);
                                   return UnitValueText(v[e], kElements[e].unit);
                               }))
                           .Enabled(notUser));
    }
    rows.push_back(KeyRow::Action(ControlId::UserFile, StringId::UserFile, KeyStyle::Value,
                                  [this] { OnUserFile(); })
                       .Value(FixtureValue(
                           [](const CFixtureSimulator& f)
                           {
                               // The file name is shown while the user network is the type in use;
                               // with another type the key reads "-", even if a name is stored.
                               const int p = DiffPort(f);
                               return f.GetDiffMatchingType(p) == CFixtureSimulator::kTypeUser
                                          ? f.GetDiffMatchingFileName(p)
                                          : std::string("-");
                           })));
    SetKeyTable(std::move(rows));
}

void CDlgAnalysis_Fixture_DiffMatch::ApplyValue(double value, int kind)
{
    // DiffPort is asked again when the value arrives, so the number goes to the balanced port that
    // is being edited under the topology of that moment.
    const CFixtureSimulator* f = ActiveFixture();
    if (f)
        SetCircuitValue(MenuHost().GetActiveChannel(), value, DiffPort(*f), kind);
}

void CDlgAnalysis_Fixture_DiffMatch::SetCircuitValue(int channel, double value, int balancedPort, int kind)
{
    // Takes balanced port 0 or 1 and a kind from the differential group; anything else returns
    // before a change is made or announced. Kind 114, for example, becomes element 114 - 112 = 2,
    // which is L.
    CFixtureSimulator* f = ChannelFixture(channel);
    if (!f || kind < int(ValueKind::DiffMatchC) || kind > int(ValueKind::DiffMatchR) || balancedPort < 0 ||
        balancedPort > 1)
        return;
    ops::FixtureDiffMatchingValue(*f, balancedPort, kind - int(ValueKind::DiffMatchC), value);
    FixtureChanged();
}

void CDlgAnalysis_Fixture_DiffMatch::OnSelectPort()
{
    const CFixtureSimulator* f = ActiveFixture();
    if (f && f->GetBalancedTopology() == kTopologyBalBal)
        OpenPortChoice(*this, int(ControlId::SelectBalPort), PortChoice::DiffMatching);
}

void CDlgAnalysis_Fixture_DiffMatch::OnElement(int row, int element)
{
    const CFixtureSimulator* f = ActiveFixture();
    if (!f)
        return;
    double v[FixtureCircuitSection::kValues] = {};
    f->GetDiffMatchingValues(DiffPort(*f), v);
    static constexpr const char* kTitles[4] = {"C", "G", "L", "R"};
    // No % 4 is needed here, since the rows pass elements 0 to 3. The kind sent with the entry
    // must equal the one captured in the row, and both count up from DiffMatchC.
    const Element& e = kElements[element];
    OpenValueEntry(Key(row), kTitles[element], int(ValueKind::DiffMatchC) + element, -1e18, 1e18, e.smallStep,
                   e.largeStep, v[element]);
}

void CDlgAnalysis_Fixture_DiffMatch::OnUserFile()
{
    CFixtureSimulator* f = ActiveFixture();
    if (!f)
        return;
    // Resolved through DiffPort before the chooser opens, so the file is stored for the port shown
    // at the key press, and for port 0 outside "Bal-Bal".
    const int port = DiffPort(*f);
    LoadUserNetwork(*this, [f, port](const std::string& path) { return f->SetDiffMatchingUserFile(port, path); });
}

CDlgAnalysis_Fixture_DiffMatch_SelectCircuit::CDlgAnalysis_Fixture_DiffMatch_SelectCircuit(QWidget* parent)
    : CKeyTablePage(parent)
{
    // Shared by the three radios' checks. A missing simulator counts as type 0, so "None" is then
    // the checked one.
    auto type = []
    {
        const CFixtureSimulator* f = ActiveFixture();
        return f ? f->GetDiffMatchingType(DiffPort(*f)) : 0;
    };
    // Three of the circuit types are offered here: 0, 5 and user. "None" is checked for whatever
    // is neither 5 nor user, so a stored type without a radio of its own still leaves one radio
    // checked.
    SetKeyTable({
        BackRow(StringId::SelectCircuit, ControlId::SelectCircuit,
                {Back::To<CDlgAnalysis_Fixture_DiffMatch>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(
                FixtureValue([](const CFixtureSimulator& f) { return f.GetDiffMatchingName(DiffPort(f)); })),
        KeyRow::Radio(ControlId::None, "None", [this] { SelectCircuit(0); })
            .Check([type] { return type() != 5 && type() != CFixtureSimulator::kTypeUser; }),
        KeyRow::Radio(ControlId::ShuntLShuntC, "ShuntL-ShuntC", [this] { SelectCircuit(5); })
            .Style(KeyStyle::PictureCaption)
            .Check([type] { return type() == 5; }),
        KeyRow::Radio(ControlId::DiffMatchSelectCircuitUser, "User",
                      [this] { SelectCircuit(CFixtureSimulator::kTypeUser); })
            .Style(KeyStyle::PictureCaption)
            .Check([type] { return type() == CFixtureSimulator::kTypeUser; }),
    });
    // These key numbers follow the radio order above, "None" being key 0; a radio inserted there
    // must be matched by new numbers here.
    SetCircuitPictures(Key(1), 5, true);
    SetCircuitPictures(Key(2), CFixtureSimulator::kTypeUser, true);
}

void CDlgAnalysis_Fixture_DiffMatch_SelectCircuit::SelectCircuit(int type)
{
    // "User" takes the balanced port's stored network again, when it loads.
    if (CFixtureSimulator* f = ActiveFixture())
        f->SetDiffMatchingType(DiffPort(*f), type);
    PressKey(kTitleKeyId);
    FixtureChanged();
}

// --- differential and common-mode impedances ------------------------------------

CFixtureBalancedZPage::CFixtureBalancedZPage(QWidget* parent, bool common) : CKeyTablePage(parent), m_common(common)
{
    // One class serves both modes: common selects the flag, title, control ids, value kinds and
    // getters. The row callbacks capture it by value, while OnPart and the title row use the
    // stored m_common.
    auto on = common ? &CFixtureSimulator::IsCmnZEnabled : &CFixtureSimulator::IsDiffZEnabled;
    const StringId title = common ? StringId::CmnZConversion : StringId::DiffZConversion;
    std::vector<KeyRow> rows{
        BackRow(title, m_common ? ControlId::CmnZConversion : ControlId::DiffZConversion,
                {Back::To<CDlgAnalysis_Fixture>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(SwitchValue(on)),
        KeyRow::Action(common ? ControlId::CmnZConversionSwitch : ControlId::DiffZConversionSwitch, title,
                       KeyStyle::Value,
                       [common]
                       {
                           if (CFixtureSimulator* f = ActiveFixture())
                           {
                               if (common)
                                   f->SetCmnZEnabled(!f->IsCmnZEnabled());
                               else
                                   f->SetDiffZEnabled(!f->IsDiffZEnabled());
                           }
                           FixtureChanged();
                       })
            .Value(SwitchValue(on)),
    };
    static constexpr ControlId kDiffIds[4] = {ControlId::DiffZPort1Real, ControlId::DiffZPort1Imag,
                                              ControlId::DiffZPort2Real, ControlId::DiffZPort2Imag};
    static constexpr ControlId kCmnIds[4] = {ControlId::CmnZPort1Real, ControlId::CmnZPort1Imag,
                                             ControlId::CmnZPort2Real, ControlId::CmnZPort2Imag};
    const ValueKind base = common ? ValueKind::CmnZ0Port1Real : ValueKind::DiffZ0Port1Real;
    // k encodes port and part: k / 2 is the 0-based balanced port and an even k is the real part.
    // So k = 3 is the imaginary part of the second port, with kind 124 + 3 = 127 in differential
    // mode and 131 in common mode.
    for (int k = 0; k < 4; ++k)
    {
        const int kind = ValueKindAt(base, k);
        rows.push_back(KeyRow::Entry(
                           common ? kCmnIds[k] : kDiffIds[k],
                           k % 2 == 0 ? StringId::PortNBalReal : StringId::PortNBalImag, kind,
                           [this, k] { OnPart(1 + k, k); },
                           [common, kind](double v)
                           { SetImpedance(MenuHost().GetActiveChannel(), common, v, kind); })
                           .Value(FixtureValue(
                               [common, k](const CFixtureSimulator& f)
                               {
                                   std::complex<double> z;
                                   if (common)
                                       f.GetCommonPortImpedance(k / 2, z);
                                   else
                                       f.GetDiffPortImpedance(k / 2, z);
                                   return UnitValueText(k % 2 == 0 ? z.real() : z.imag(), " \u03A9");
                               })));
    }
    SetKeyTable(std::move(rows));
}

void CFixtureBalancedZPage::RefreshKeys()
{
    // The base refresh runs first, so the captions and visibility set below are what remains.
    // Without a simulator the second port's keys are hidden as well.
    CKeyTablePage::RefreshKeys();
    const CFixtureSimulator* f = ActiveFixture();
    const bool second = f && f->GetBalancedTopology() == kTopologyBalBal;
    for (int k = 0; k < 4; ++k)
    {
        CSkinBtn& key = Key(1 + k);
        char caption[64];
        // The resource string serves as the printf format and gets one int, the 1-based port, so
        // its text must hold no conversion other than a single integer one. For k = 2 the port is
        // 1 + 2 / 2 = 2. Text longer than 63 bytes is cut off.
        std::snprintf(caption, sizeof caption,
                      LoadResString(k % 2 == 0 ? StringId::PortNBalReal : StringId::PortNBalImag).c_str(),
                      1 + k / 2);
        key.SetCaption(caption);
        // The keys with k 2 and 3 belong to the second balanced port, which exists in "Bal-Bal"
        // alone. They are switched both ways, so they come back when the topology does.
        if (k >= 2)
        {
            key.setVisible(second);
            key.setEnabled(second);
        }
    }
}

void CFixtureBalancedZPage::OnPart(int row, int offset)
{
    const CFixtureSimulator* f = ActiveFixture();
    if (!f)
        return;
    std::complex<double> z;
    if (m_common)
        f->GetCommonPortImpedance(offset / 2, z);
    else
        f->GetDiffPortImpedance(offset / 2, z);
    // A real part may not go below 0 and ends at 1e7, while an imaginary part may have either
    // sign. Offset 2, for example, opens "Port2 (bal) Real" with the range 0 to 1e7 and the
    // present z.real().
    const bool real = offset % 2 == 0;
    static constexpr const char* kTitles[4] = {"Port1 (bal) Real", "Port1 (bal) Imag", "Port2 (bal) Real",
                                               "Port2 (bal) Imag"};
    OpenValueEntry(Key(row), kTitles[offset],
                   ValueKindAt(m_common ? ValueKind::CmnZ0Port1Real : ValueKind::DiffZ0Port1Real, offset),
                   real ? 0 : -1e18, real ? 1e7 : 1e18, 0.001, 1, real ? z.real() : z.imag());
}

void CFixtureBalancedZPage::SetImpedance(int channel, bool common, double value, int kind)
{
    CFixtureSimulator* f = ChannelFixture(channel);
    // The kind must lie in the group that common names: differential kind 125 with common true is
    // below base 128 and changes nothing. A valid kind splits like the row index: 130 - 128 = 2
    // gives port 1 (0-based) and the real part.
    const int base = int(common ? ValueKind::CmnZ0Port1Real : ValueKind::DiffZ0Port1Real);
    if (!f || kind < base || kind > base + 3)
        return;
    ops::FixtureBalancedImpedancePart(*f, common, (kind - base) / 2, (kind - base) % 2 == 0, value);
    FixtureChanged();
}

CDlgAnalysis_Fixture_DiffZconversion::CDlgAnalysis_Fixture_DiffZconversion(QWidget* parent)
    : CFixtureBalancedZPage(parent, false)
{
}

CDlgAnalysis_Fixture_CmnZconversion::CDlgAnalysis_Fixture_CmnZconversion(QWidget* parent)
    : CFixtureBalancedZPage(parent, true)
{
}
