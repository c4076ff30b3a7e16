/*
 * Builds the key pages that switch network embedding on or off, choose topology A, B or C, assign
 * device ports and set each network's mode. Key values and check marks are read through callbacks
 * from the active channel's CFixtureSimulator; presses write to it and then call FixtureChanged.
 * Port keys are plain indexes into the tables made by Combinations, so caption, check mark and
 * stored port map follow from the same index. The Topology page picks the port page by topology
 * and hands the network number to the mode page before opening it.
 */
#include "menus/analysis/dlgfixturesnp.h"

#include <algorithm>
#include <array>
#include <string>

#include "fixture/fixturesimulator.h"
#include "menus/analysis/dlgfixture.h"
#include "menus/analysis/fixturekeys.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "ui/softkeyhost.h"

namespace
{

using Ports = std::array<int, 4>;

// The port combinations the keys offer, in key order: 12 ordered pairs
// (A), 24 ordered triples (B), the 24 orderings of the four ports (C).
std::vector<Ports> Combinations(int count)
{
    std::vector<Ports> out;
    // std::next_permutation steps through the orderings upwards and stops when it wraps, so p has
    // to start sorted; from {2, 1, 3, 4} the smaller orderings would be missed.
    Ports p{1, 2, 3, 4};
    do
    {
        // Places past count stay 0. For count 2 the orderings 1-2-3-4 and 1-2-4-3 both shorten to
        // {1, 2, 0, 0}, and the search below keeps the first, so the table runs 1-2, 1-3, 1-4, 2-1
        // and so on.
        Ports c{};
        std::copy_n(p.begin(), count, c.begin());
        if (std::find(out.begin(), out.end(), c) == out.end())
            out.push_back(c);
    } while (std::next_permutation(p.begin(), p.end()));
    return out;
}

// The tables are static and built on the first call, so the returned reference stays valid. Counts
// 2, 3 and 4 pick tables 0, 1 and 2; other counts are pulled to the nearer end.
const std::vector<Ports>& CombinationsOf(int count)
{
    static const std::vector<Ports> kTables[3] = {Combinations(2), Combinations(3), Combinations(4)};
    return kTables[std::clamp(count, 2, 4) - 2];
}

// Joins the first count ports with dashes, none before the first: {2, 1, 3, 0} with count 3 gives
// "2-1-3".
std::string PortsText(const Ports& p, int count)
{
    std::string text;
    for (int k = 0; k < count; ++k)
        text += (k ? "-" : "") + std::to_string(p[size_t(k)]);
    return text;
}

// Topologies 0, 1 and 2 give 2, 3 and 4 ports. The clamp keeps the result within the four places
// of Ports, so a topology of 5 still gives 4.
int PortCount(const CFixtureSimulator& f)
{
    return std::clamp(f.GetNetworkTopology(), 0, 2) + 2;
}

Ports CurrentPorts(const CFixtureSimulator& f)
{
    Ports p{};
    f.GetNetworkPortMap(p.data(), PortCount(f));
    return p;
}

std::string TopologyLetter(const CFixtureSimulator& f)
{
    static constexpr const char* kLetters[3] = {"A", "B", "C"};
    return kLetters[std::clamp(f.GetNetworkTopology(), 0, 2)];
}

// Networks of each topology: A nwk1; B nwk1, nwk3; C nwk1, nwk2, nwk4.
bool UsesNetwork(int topology, int network)
{
    // Rows are topologies and columns networks, both counted from 0, so nwk3 is column 2 and true
    // for B alone. The range tests run before the lookup and make an unknown topology or network
    // count as unused.
    static constexpr bool kUsed[3][4] = {{true, false, false, false}, {true, false, true, false}, {true, true, false, true}};
    return topology >= 0 && topology <= 2 && network >= 0 && network <= 3 && kUsed[topology][network];
}

// Captions and the check mark of a combination page for `count` ports.
void ShowCombinations(CKeyTablePage& page, const CFixtureSimulator& f, int count)
{
    // Key i takes its caption from entry i, and the loop ends at the shorter of keys and table.
    // Port order matters in the comparison: ports 2-1 check key 3, not key 0. When no entry
    // matches, this function leaves the title value alone.
    const std::vector<Ports>& table = CombinationsOf(count);
    const Ports current = CurrentPorts(f);
    for (int i = 0; i < page.RowCount() && i < int(table.size()); ++i)
    {
        page.Key(i).SetCaption(PortsText(table[size_t(i)], count));
        const bool chosen = std::equal(current.begin(), current.begin() + count, table[size_t(i)].begin());
        page.Key(i).SetCheck(chosen ? 1 : 0);
        if (chosen)
            page.TitleKey().SetValueText(PortsText(current, count));
    }
}
} // namespace

// --- De-Embedding Snp ------------------------------------------------------------

CDlgAnalysis_Fixture_DeEmbedSnp::CDlgAnalysis_Fixture_DeEmbedSnp(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(StringId::DeEmbeddingSnp, ControlId::AnalysisFixtureDeEmbeddingSnp,
                {Back::To<CDlgAnalysis_Fixture>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(SwitchValue(&CFixtureSimulator::IsNetworkDeembedEnabled)),
        KeyRow::Action(ControlId::DeEmbeddingSnp, StringId::DeEmbeddingSnp, KeyStyle::Value,
                       []
                       {
                           if (CFixtureSimulator* f = ActiveFixture())
                               f->SetNetworkDeembedEnabled(!f->IsNetworkDeembedEnabled());
                           FixtureChanged();
                       })
            .Value(SwitchValue(&CFixtureSimulator::IsNetworkDeembedEnabled)),
        KeyRow::SubPage(ControlId::Topology, StringId::Topology,
                        [] { return Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp_Topology>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(FixtureValue(TopologyLetter))
            .EnabledWithPage(),
    });
}

// --- its Topology page -------------------------------------------------------------

CDlgAnalysis_Fixture_DeEmbedSnp_Topology::CDlgAnalysis_Fixture_DeEmbedSnp_Topology(QWidget* parent)
    : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows{
        BackRow(StringId::Topology, ControlId::Topology,
                {Back::To<CDlgAnalysis_Fixture_DeEmbedSnp>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(FixtureValue(TopologyLetter)),
        KeyRow::SubPage(ControlId::SelectTopology, StringId::SelectTopology,
                        [] { return Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp_Topology_Select>(); })
            .Style(KeyStyle::SubPageValue)
            .Value(FixtureValue(TopologyLetter))
            .EnabledWithPage(),
        KeyRow::Action(ControlId::Ports, StringId::Ports, KeyStyle::SubPageValue, [this] { OnPorts(); })
            .Value(FixtureValue([](const CFixtureSimulator& f)
                                { return PortsText(CurrentPorts(f), PortCount(f)); })),
    };
    static constexpr const char* kTypes[4] = {"Type(nwk1)", "Type(nwk2)", "Type(nwk3)", "Type(nwk4)"};
    static constexpr const char* kFiles[4] = {"User File(nwk1)...", "User File(nwk2)...", "User File(nwk3)...",
                                              "User File(nwk4)..."};
    for (int k = 0; k < 4; ++k)
    {
        // k is captured by value and the topology is read on each call, so the same key turns
        // usable or grey as the topology changes. Under B the test holds for k = 0 and k = 2.
        auto used = [k]
        {
            const CFixtureSimulator* f = ActiveFixture();
            return f && UsesNetwork(f->GetNetworkTopology(), k);
        };
        KeyCaption type = k == 0 ? KeyCaption(StringId::TypeNwk1) : KeyCaption(kTypes[k]);
        KeyCaption file = k == 0 ? KeyCaption(StringId::UserFileNwk1) : KeyCaption(kFiles[k]);
        rows.push_back(
            KeyRow::Action(ControlIdAt(ControlId::NetworkTypeFirst, 2 * k), type, KeyStyle::SubPageValue,
                           [this, k] { OnType(k); })
                .Value(FixtureValue([k](const CFixtureSimulator& f) { return f.GetNetworkModeName(k); }))
                .Enabled(used));
        // The network files are named by remote command; the key shows the
        // name and opens nothing, so it stays greyed.
        rows.push_back(KeyRow::Action(ControlIdAt(ControlId::NetworkFileFirst, 2 * k), file, KeyStyle::Value,
                                      [] {})
                           .Value(FixtureValue([k](const CFixtureSimulator& f)
                                               { return ShownFileName(f.GetNetworkFileName(k)); }))
                           .Enabled([] { return false; }));
    }
    SetKeyTable(std::move(rows));
}

void CDlgAnalysis_Fixture_DeEmbedSnp_Topology::OnPorts()
{
    const CFixtureSimulator* f = ActiveFixture();
    if (!f)
        return;
    // The page is chosen at press time because the topology decides it. The cast gives both arms
    // of the conditional the common type CBaseDlg*; two different page pointer types would not
    // compile.
    CBaseDlg* page =
        f->GetNetworkTopology() == 0
            ? static_cast<CBaseDlg*>(Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortA>())
            : Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortBc>();
    if (page)
        OpenSubPage(*page);
}

void CDlgAnalysis_Fixture_DeEmbedSnp_Topology::OnType(int network)
{
    if (CDlgAnalysis_Fixture_DeEmbedSnp_Topology_TypeNwk* page =
            Pages::Find<CDlgAnalysis_Fixture_DeEmbedSnp_Topology_TypeNwk>())
    {
        // One page serves all four networks, so the number has to be set before the page opens and
        // reads it.
        page->SetNetwork(network);
        OpenSubPage(*page);
    }
}

// --- Select Topology ----------------------------------------------------------------

CDlgAnalysis_Fixture_DeEmbedSnp_Topology_Select::CDlgAnalysis_Fixture_DeEmbedSnp_Topology_Select(QWidget* parent)
    : CKeyTablePage(parent)
{
    // Builds one radio row. Its check mark treats a topology other than 0 and 1 as C and a missing
    // fixture as A, so exactly one of the three keys is checked.
    auto radio = [this](ControlId id, const char* caption, int topology)
    {
        return KeyRow::Radio(id, caption, [this, topology] { SelectTopology(topology); })
            .Check(
                [topology]
                {
                    const CFixtureSimulator* f = ActiveFixture();
                    const int t = f ? f->GetNetworkTopology() : 0;
                    return (t == 0 || t == 1 ? t : 2) == topology;
                });
    };
    SetKeyTable({
        BackRow(StringId::SelectTopology, ControlId::SelectTopology,
                {Back::To<CDlgAnalysis_Fixture_DeEmbedSnp_Topology>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(FixtureValue(TopologyLetter)),
        radio(ControlId::TopologyA, "A", 0),
        radio(ControlId::TopologyB, "B", 1),
        radio(ControlId::TopologyC, "C", 2),
    });
}

// Stores the choice, then presses the title key to go back to the Topology page. The title key is
// pressed even when there is no active fixture.
void CDlgAnalysis_Fixture_DeEmbedSnp_Topology_Select::SelectTopology(int topology)
{
    if (CFixtureSimulator* f = ActiveFixture())
        f->SetNetworkTopology(topology);
    PressKey(kTitleKeyId);
    FixtureChanged();
}

// --- ports of topology A -------------------------------------------------------------

CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortA::CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortA(QWidget* parent)
    : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows{
        BackRow(StringId::Ports, ControlId::Ports,
                {Back::To<CDlgAnalysis_Fixture_DeEmbedSnp_Topology>, Back::Parent})
            .Style(KeyStyle::TitleValue)};
    for (int i = 0; i < 12; ++i)
        rows.push_back(KeyRow::Radio(PortListKey(i), 0, [this, i] { SelectPair(i); }));
    SetKeyTable(std::move(rows));
    for (int i = 0; i < 12; ++i)
        Key(i).SetCaption(PortsText(CombinationsOf(2)[size_t(i)], 2));
    TitleKey().SetValueText("1-2");
}

void CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortA::RefreshKeys()
{
    // The base refresh goes first so that the captions and marks set here come last. Under B or C
    // the port map is not a pair, so nothing is added to it.
    CKeyTablePage::RefreshKeys();
    const CFixtureSimulator* f = ActiveFixture();
    if (f && f->GetNetworkTopology() == 0)
        ShowCombinations(*this, *f, 2);
}

// Key i stands for entry i of the pair table, so i = 3 stores ports 2 and 1. The topology is
// tested because it decides how many ports the map holds.
void CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortA::SelectPair(int i)
{
    CFixtureSimulator* f = ActiveFixture();
    if (f && f->GetNetworkTopology() == 0 && i >= 0 && i < 12)
        f->SetNetworkPortMap(CombinationsOf(2)[size_t(i)].data(), 2);
    PressKey(kTitleKeyId);
    FixtureChanged();
}

// --- ports of topologies B and C -------------------------------------------------------

CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortBc::CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortBc(QWidget* parent)
    : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows{
        BackRow(StringId::Ports, ControlId::Ports,
                {Back::To<CDlgAnalysis_Fixture_DeEmbedSnp_Topology>, Back::Parent})
            .Style(KeyStyle::TitleValue)};
    for (int i = 0; i < 24; ++i)
        rows.push_back(KeyRow::Radio(PortListKey(i), 0, [this, i] { SelectPorts(i); }));
    SetKeyTable(std::move(rows));
    for (int i = 0; i < 24; ++i)
        Key(i).SetCaption(PortsText(CombinationsOf(3)[size_t(i)], 3));
    TitleKey().SetValueText("1-2");
}

void CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortBc::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    // ShowCombinations runs only under B or C, so the marks are cleared first; otherwise a mark
    // could outlast a change to A.
    for (int i = 0; i < RowCount(); ++i)
        Key(i).SetCheck(0);
    const CFixtureSimulator* f = ActiveFixture();
    if (f && f->GetNetworkTopology() != 0)
        ShowCombinations(*this, *f, PortCount(*f));
}

// Table and number of stored ports both follow the topology at the time of the press: i = 1 stores
// 1-2-4 under B and 1-2-4-3 under C.
void CDlgAnalysis_Fixture_DeEmbedSnp_Topology_PortBc::SelectPorts(int i)
{
    CFixtureSimulator* f = ActiveFixture();
    if (f && f->GetNetworkTopology() != 0 && i >= 0 && i < 24)
        f->SetNetworkPortMap(CombinationsOf(PortCount(*f))[size_t(i)].data(), PortCount(*f));
    PressKey(kTitleKeyId);
    FixtureChanged();
}

// --- network mode -----------------------------------------------------------------------

CDlgAnalysis_Fixture_DeEmbedSnp_Topology_TypeNwk::CDlgAnalysis_Fixture_DeEmbedSnp_Topology_TypeNwk(QWidget* parent)
    : CKeyTablePage(parent)
{
    // Reads m_network on each call, so the check marks follow the network last given to
    // SetNetwork. Without a fixture the mode counts as 0; None is checked for that and for any
    // other value but 1 and 2.
    auto mode = [this]
    {
        const CFixtureSimulator* f = ActiveFixture();
        return f ? f->GetNetworkMode(m_network) : 0;
    };
    SetKeyTable({
        BackRow(StringId::TypeNwk1, ControlId::NetworkTypeFirst,
                {Back::To<CDlgAnalysis_Fixture_DeEmbedSnp_Topology>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(
                FixtureValue([this](const CFixtureSimulator& f) { return f.GetNetworkModeName(m_network); })),
        KeyRow::Radio(ControlId::None, "None", [this] { SelectMode(0); })
            .Check([mode] { return mode() != 1 && mode() != 2; }),
        KeyRow::Radio(ControlId::Embed, "Embed", [this] { SelectMode(1); })
            .Check([mode] { return mode() == 1; }),
        KeyRow::Radio(ControlId::DeEmbed, "De-Embed", [this] { SelectMode(2); })
            .Check([mode] { return mode() == 2; }),
    });
}

void CDlgAnalysis_Fixture_DeEmbedSnp_Topology_TypeNwk::SelectMode(int mode)
{
    if (CFixtureSimulator* f = ActiveFixture())
        f->SetNetworkMode(m_network, mode);
    PressKey(kTitleKeyId);
    FixtureChanged();
}
