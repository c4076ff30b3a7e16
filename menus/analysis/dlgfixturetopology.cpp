/*
 * Shows and edits which test ports belong to each logical port of the active channel's balanced
 * topology. The Topology page lists up to three logical ports; its Device page changes the
 * topology, and one shared port page is given a logical port's number and kind before it opens.
 * That page passes the pressed key to AssignTopologyPorts, which works on copies of the fixture's
 * port records, moves the other logical ports out of the way and writes the records back.
 */
#include "menus/analysis/dlgfixturetopology.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "fixture/fixturesimulator.h"
#include "menus/analysis/dlgfixture.h"
#include "menus/analysis/fixturekeys.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/trace.h"
#include "ops/fixture.h"

namespace
{

// The texts are captions and data at once: AssignTopologyPorts reads the ports from characters 0
// and 2, so each entry must stay one digit, a dash and one digit.
constexpr const char* kPairs[12] = {"1-2", "1-3", "1-4", "2-1", "2-3", "2-4",
                                    "3-1", "3-2", "3-4", "4-1", "4-2", "4-3"};

// Kind of logical port n (0..2) in topology t: 1 single-ended, 2 balanced,
// 0 none.
int LogicalKind(int t, int n)
{
    // Row 3, for example, is {1, 1, 2}: two single-ended ports and a pair. Row 0 only keeps the
    // row index equal to t.
    static constexpr int kKinds[5][3] = {{0, 0, 0}, {1, 2, 0}, {2, 2, 0}, {1, 1, 2}, {2, 0, 0}};
    return t >= 1 && t <= 4 && n >= 0 && n <= 2 ? kKinds[t][n] : 0;
}

std::string LogicalCaption(int n, int kind)
{
    char text[32];
    std::snprintf(text, sizeof text, kind == 1 ? "Port%d(se)" : "Port%d(bal)", n);
    return text;
}

std::string PortsText(const TopologyPort& r, int kind)
{
    char text[32];
    if (kind == 1)
        std::snprintf(text, sizeof text, "%d", r.portA);
    else
        std::snprintf(text, sizeof text, "%d-%d", r.portA, r.portB);
    return text;
}

bool TwoPortInstrument()
{
    return Instrument().portCount == 2;
}

// The Device and first port keys: on a 2-port instrument they only show
// the topology, else they open its pages.
KeyStyle OpenerStyle()
{
    return TwoPortInstrument() ? KeyStyle::Value : KeyStyle::SubPageValue;
}

// Rows of the Topology page after the title.
enum TopologyRow
{
    kDeviceRow,
    kPort1Row,
};

void SetBoth(TopologyPort& r, int port)
{
    r.portA = port;
    r.portB = port;
}

// Order does not count here, unlike in the stored pair: 3-1 matches 1 and 3.
bool IsPair(int x, int y, int a, int b)
{
    return (x == a && y == b) || (x == b && y == a);
}
} // namespace

// The record's own kind decides how k is read, as a port number or as a pair, while the kind
// argument only picks the branch under SE-Bal. A k that does not fit returns before anything is
// written.
void AssignTopologyPorts(CFixtureSimulator& f, int logicalPort, int kind, int k)
{
    const int L = logicalPort;
    if (L < 1 || L > 3 || k < 1 || k > 12)
        return;
    TopologyPort cur = f.GetTopologyPort(L - 1);
    if (cur.kind == 1)
    {
        if (k > 4)
            return;
        SetBoth(cur, k);
    }
    else if (cur.kind == 2)
    {
        // Turns the pair text into numbers: k = 5 is "2-3", which gives portA 2 and portB 3.
        cur.portA = kPairs[k - 1][0] - '0';
        cur.portB = kPairs[k - 1][2] - '0';
    }
    else
        return;
    TopologyPort r0 = f.GetTopologyPort(0), r1 = f.GetTopologyPort(1), r2 = f.GetTopologyPort(2);
    const int x = cur.portA, y = cur.portB;
    switch (f.GetBalancedTopology())
    {
    case kTopologySeBal:
    {
        const int a0 = r0.portA, a1 = r1.portA, b1 = r1.portB;
        if (kind == 1)
        {
            // The single-ended port trades places with a pair member it takes: with port 1 and
            // pair 2-3, choosing 2 leaves the pair as 1-3. Choosing the idle port 4 leaves the
            // pair alone.
            if (x == a1)
                r1.portA = a0;
            else if (x == b1)
                r1.portB = a0;
            f.SetTopologyPort(0, cur);
            f.SetTopologyPort(1, r1);
        }
        else
        {
            // When the new pair takes the single-ended port, that one moves to a port the old pair
            // gives up. With port 1 and old pair 2-3, the new pair 1-2 frees 3; the new pair 1-4
            // frees both 2 and 3, and the old portA, 2, is used.
            if (IsPair(x, y, a0, a1))
                SetBoth(r0, b1);
            else if (IsPair(x, y, a0, b1))
                SetBoth(r0, a1);
            else if ((x == a0 && y != a1 && y != b1) || (y == a0 && x != a1 && x != b1))
                SetBoth(r0, a1);
            f.SetTopologyPort(0, r0);
            f.SetTopologyPort(1, cur);
        }
        break;
    }
    case kTopologyBalBal:
    {
        // The other pair takes the two ports left, lowest first.
        int free[2] = {0, 0}, n = 0;
        // Choosing 2-4 leaves 1 and 3, so the other pair becomes 1-3 whatever it was before.
        for (int p = 1; p <= 4 && n < 2; ++p)
            if (p != x && p != y)
                free[n++] = p;
        TopologyPort& other = L == 1 ? r1 : r0;
        other.portA = free[0];
        other.portB = free[1];
        f.SetTopologyPort(0, L == 1 ? cur : r0);
        f.SetTopologyPort(1, L == 1 ? r1 : cur);
        break;
    }
    case kTopologySeSeBal:
    {
        // With four distinct ports in use none is idle, so a port taken from another logical port
        // has to be replaced. With singles 1 and 2 and pair 3-4, giving 3 to logical port 1 turns
        // the pair into 1-4. If the pair takes 1-3 instead, its dropped port 4 goes to logical
        // port 1.
        const int s0 = r0.portA, s1 = r1.portA, q = r2.portA, w = r2.portB;
        if (L == 1)
        {
            if (x == s1)
                r1.portA = s0;
            else if (x == q)
                r2.portA = s0;
            else if (x == w)
                r2.portB = s0;
        }
        else if (L == 2)
        {
            if (x == s0)
                r0.portA = s1;
            else if (x == q)
                r2.portA = s1;
            else if (x == w)
                r2.portB = s1;
        }
        else if (IsPair(x, y, s0, s1))
        {
            // The new pair took both single-ended ports, so they share the old pair's ports, the
            // lower one going to logical port 1.
            SetBoth(r0, std::min(q, w));
            SetBoth(r1, std::max(q, w));
        }
        else if (IsPair(x, y, s0, q))
            SetBoth(r0, w);
        else if (IsPair(x, y, s0, w))
            SetBoth(r0, q);
        else if (IsPair(x, y, s1, q))
            SetBoth(r1, w);
        else if (IsPair(x, y, s1, w))
            SetBoth(r1, q);
        (L == 1 ? r0 : L == 2 ? r1 : r2) = cur;
        f.SetTopologyPort(0, r0);
        f.SetTopologyPort(1, r1);
        f.SetTopologyPort(2, r2);
        break;
    }
    case kTopologyBal:
        f.SetTopologyPort(0, cur);
        break;
    default:
        break;
    }
}

// --- Topology --------------------------------------------------------------------

CDlgAnalysis_Fixture_Topology::CDlgAnalysis_Fixture_Topology(QWidget* parent) : CKeyTablePage(parent)
{
    const auto name = FixtureValue([](const CFixtureSimulator& f) { return f.GetTopologyName(); });
    const KeyStyle style = OpenerStyle();
    SetKeyTable({
        BackRow(StringId::Topology, ControlId::Topology, {Back::To<CDlgAnalysis_Fixture>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(name),
        KeyRow::Action(ControlId::Device, StringId::Device, style, [this] { OnDevice(); }).Value(name),
        KeyRow::Action(ControlId::Port1Bal, "Port1(bal)", style, [this] { OpenPortPage(1); }),
        KeyRow::Action(ControlId::Port2Bal, "Port2(bal)", KeyStyle::SubPageValue,
                       [this] { OpenPortPage(2); }),
        KeyRow::Action(ControlId::Port3Bal, "Port3(bal)", KeyStyle::SubPageValue,
                       [this] { OpenPortPage(3); }),
    });
}

// Row 0 is the Device key, so the key of logical port n + 1 is at row 1 + n. Keys for which the
// topology has no logical port are hidden and disabled; under Bal only the first of the three
// remains.
void CDlgAnalysis_Fixture_Topology::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    const CFixtureSimulator* f = ActiveFixture();
    if (!f)
        return;
    const int t = f->GetBalancedTopology();
    for (int n = 0; n < 3; ++n)
    {
        CSkinBtn& key = Key(1 + n);
        const int kind = LogicalKind(t, n);
        key.setVisible(kind != 0);
        key.setEnabled(kind != 0);
        if (kind == 0)
            continue;
        key.SetCaption(LogicalCaption(n + 1, kind));
        key.SetValueText(PortsText(f->GetTopologyPort(n), kind));
    }
}

void CDlgAnalysis_Fixture_Topology::RelistInstrumentKeys()
{
    CKeyTablePage::RelistInstrumentKeys();
    for (int row : {kDeviceRow, kPort1Row})
        Key(row).SetStyle(int(OpenerStyle()));
}

void CDlgAnalysis_Fixture_Topology::OnDevice()
{
    if (TwoPortInstrument())
        return;
    if (CDlgAnalysis_Fixture_Topology_Device* device = Pages::Find<CDlgAnalysis_Fixture_Topology_Device>())
        OpenSubPage(*device);
}

// The kind is taken from the record and handed over with the number before the page opens, since
// the page shows and assigns whatever SetLogicalPort last stored.
void CDlgAnalysis_Fixture_Topology::OpenPortPage(int n)
{
    const CFixtureSimulator* f = ActiveFixture();
    CDlgAnalysis_Fixture_Topology_Port* page = Pages::Find<CDlgAnalysis_Fixture_Topology_Port>();
    if (TwoPortInstrument() || !f || !page)
        return;
    page->SetLogicalPort(n, f->GetTopologyPort(n - 1).kind);
    OpenSubPage(*page);
}

// --- Device ----------------------------------------------------------------------

CDlgAnalysis_Fixture_Topology_Device::CDlgAnalysis_Fixture_Topology_Device(QWidget* parent)
    : CKeyTablePage(parent)
{
    auto radio = [this](ControlId id, const char* caption, int topology)
    {
        return KeyRow::Radio(id, caption, [this, topology] { SelectTopology(topology); })
            .Check(
                [topology]
                {
                    const CFixtureSimulator* f = ActiveFixture();
                    return f && f->GetBalancedTopology() == topology;
                });
    };
    SetKeyTable({
        BackRow(StringId::Device, ControlId::Device, {Back::To<CDlgAnalysis_Fixture_Topology>, Back::Parent})
            .Style(KeyStyle::TitleValue)
            .Value(FixtureValue([](const CFixtureSimulator& f) { return f.GetTopologyName(); })),
        radio(ControlId::SeBal, "SE-Bal", kTopologySeBal),
        radio(ControlId::BalBal, "Bal-Bal", kTopologyBalBal),
        radio(ControlId::SeSeBal, "SE-SE-Bal", kTopologySeSeBal),
        radio(ControlId::Bal, "Bal", kTopologyBal),
    });
}

void CDlgAnalysis_Fixture_Topology_Device::SelectTopology(int topology)
{
    CChannel* c = MenuChannel(-1);
    if (!c)
        return;
    // The list has to be taken before the change, because FixtureChanged is given the parameters
    // as they were until now. If the change is refused, the title key is not pressed and nothing
    // is announced.
    const std::vector<std::string> shown = ops::ShownParameters(*c);
    if (!ops::ChangeBalancedTopology(*c, topology))
        return;
    PressKey(kTitleKeyId);
    FixtureChanged(*c, shown);
}

// --- Port assignment -------------------------------------------------------------

CDlgAnalysis_Fixture_Topology_Port::CDlgAnalysis_Fixture_Topology_Port(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows{
        KeyRow::Title(ControlId::Title, "Port1(bal)", [this] { OnTitleKey(); }).Style(KeyStyle::TitleValue)};
    // Twelve keys serve both kinds; RefreshKeys hides the last eight for a single-ended port. Keys
    // count from 0, AssignPorts from 1.
    for (int k = 0; k < 12; ++k)
        rows.push_back(KeyRow::Radio(PortListKey(k), kPairs[k], [this, k] { AssignPorts(k + 1); }));
    SetKeyTable(std::move(rows));
}

void CDlgAnalysis_Fixture_Topology_Port::SetLogicalPort(int port, int kind)
{
    m_port = port;
    m_kind = kind;
}

void CDlgAnalysis_Fixture_Topology_Port::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    const CFixtureSimulator* f = ActiveFixture();
    if (!f)
        return;
    const TopologyPort r = f->GetTopologyPort(m_port - 1);
    const int kind = m_kind == 1 ? 1 : 2;
    const std::string value = PortsText(r, kind);
    TitleKey().SetCaption(LogicalCaption(m_port, kind));
    TitleKey().SetValueText(value);
    for (int k = 0; k < 12; ++k)
    {
        CSkinBtn& key = Key(k);
        const bool offered = kind == 2 || k < 4;
        key.setVisible(offered);
        key.setEnabled(offered);
        key.SetCaption(kind == 1 ? std::to_string(k + 1) : std::string(kPairs[k]));
        // Matching by text respects the order of the pair: a record of 3-1 checks that key and not
        // 1-3.
        key.SetCheck(offered && key.GetCaption() == value ? 1 : 0);
    }
}

// Without a channel or fixture nothing is assigned, but the page still returns.
void CDlgAnalysis_Fixture_Topology_Port::AssignPorts(int k)
{
    CChannel* c = MenuChannel(-1);
    if (CFixtureSimulator* f = c ? c->GetFixtureSimulator() : nullptr)
        AssignTopologyPorts(*f, m_port, m_kind, k);
    OnTitleKey();
    FixtureChanged();
}

// Goes back with the focus on the key of the logical port just handled, so m_port = 2 gives offset
// 1. The parent panel stands in if the Topology page is not found.
void CDlgAnalysis_Fixture_Topology_Port::OnTitleKey()
{
    CBaseDlg* topology = Pages::Find<CDlgAnalysis_Fixture_Topology>();
    ShowPageAndFocus(topology ? topology : GetParentPanel(),
                     ControlIdAt(ControlId::SelectPortFirst, m_port - 1));
    hide();
}
