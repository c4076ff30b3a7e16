/*
 * Builds the three- and four-port calibration pages, whose key tables differ mainly in which ports
 * and port pairs they cover. No page stores its ports: they are worked out from the active channel
 * whenever a key is drawn, enabled or pressed, so changing the channel's triple retargets the
 * existing keys. The standard pages and their main page share state through the channel's measured
 * flags, which decide when Done and OverWrite become available. Finishing runs from the main page;
 * a standard page looks that page up and passes the call on.
 */
#include "menus/calibration/dlgcalmultiport.h"

#include <cstdio>
#include <mutex>

#include "calibration/calfinish.h"
#include "calibration/calkit.h"
#include "calibration/calset.h"
#include "calibration/thrudelay.h"
#include "core/strings.h"
#include "core/utils.h"
#include "menus/calibration/dlgadapterdelay.h"
#include "menus/common/menuhost.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "ops/calibration.h"
#include "ui/dlgsourceport.h"

namespace
{
// The main pages' keys of the standard pages, by wizard and group.
constexpr ControlId kGroupKeys[2][3] = {
    {ControlId::ThreePortReflection, ControlId::ThreePortTransmission, ControlId::ThreePortIsolation},
    {ControlId::FourPortReflection, ControlId::FourPortTransmission, ControlId::FourPortIsolation}};
// The reflection keys of port slot k: open, short, load.
constexpr ControlId kReflectionIds[4][3] = {
    {ControlId::FirstPortNOpen, ControlId::FirstPortNShort, ControlId::FirstPortNLoad},
    {ControlId::SecondPortNOpen, ControlId::SecondPortNShort, ControlId::SecondPortNLoad},
    {ControlId::ThirdPortNOpen, ControlId::ThirdPortNShort, ControlId::ThirdPortNLoad},
    {ControlId::FourthPortNOpen, ControlId::FourthPortNShort, ControlId::FourthPortNLoad}};
// The thru and isolation keys of the six pairs in selection order (the
// thru keys numbered up from the first, the isolation keys down); the
// three-port pages use the rows of their triple's pairs 1-2, 1-3, 2-3.
constexpr int kThreePortPairRows[3] = {0, 1, 3};

// Captions with one number leave b at 0, as printf ignores arguments the format does not use. Text
// beyond 63 characters is cut off.
std::string Format(StringId id, int a, int b = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, LoadResString(id).c_str(), a, b);
    return text;
}

// The result is in ascending port order for four ports; for three it is whatever triple the
// channel reports, or 1, 2, 3 when there is no channel to ask.
std::vector<int> CalibratedPorts(bool fourPort)
{
    if (fourPort)
        return {1, 2, 3, 4};
    int p1 = 1, p2 = 2, p3 = 3;
    if (const CChannel* c = MenuChannel(-1))
        c->GetThreePortSet(p1, p2, p3);
    return {p1, p2, p3};
}

// The pairs of the ports, in the order the pages list them.
std::vector<std::pair<int, int>> PairsOf(const std::vector<int>& ports)
{
    std::vector<std::pair<int, int>> pairs;
    // Each port is paired with the ones after it, so no pair appears twice: 1, 3, 4 gives 1-3,
    // 1-4, 3-4, and four ports give six pairs.
    for (size_t i = 0; i < ports.size(); ++i)
        for (size_t j = i + 1; j < ports.size(); ++j)
            pairs.push_back({ports[i], ports[j]});
    return pairs;
}

// Index is a zero-based port for kinds 1 to 3 and a path index for kinds 4 and 5; mixing the two
// reads another standard's flag.
bool Measured(const CChannel& c, int kind, int index)
{
    return c.GetStandardMeasured(kind, index) != 0;
}

// Every reflection of the ports and both thru directions of their pairs.
bool AllMeasured(const CChannel& c, const std::vector<int>& ports)
{
    for (int p : ports)
        for (int kind = 1; kind <= 3; ++kind)
            if (!Measured(c, kind, p - 1))
                return false;
    // A pair owns two neighbouring path indices, GetPortPairIndex and the one below it, and both
    // must be set. Isolation, kind 5, is not asked for, so it never holds Done back.
    for (const auto& [a, b] : PairsOf(ports))
        if (!Measured(c, 4, GetPortPairIndex(a, b)) || !Measured(c, 4, GetPortPairIndex(a, b) - 1))
            return false;
    return true;
}

// The loose counterpart of AllMeasured: a single flag is enough, and isolation counts here too.
// OverWrite uses it, since replacing part of an existing calibration needs only one new standard.
bool AnyMeasured(const CChannel& c, const std::vector<int>& ports)
{
    for (int p : ports)
        for (int kind = 1; kind <= 3; ++kind)
            if (Measured(c, kind, p - 1))
                return true;
    for (const auto& [a, b] : PairsOf(ports))
        for (int path : {GetPortPairIndex(a, b) - 1, GetPortPairIndex(a, b)})
            if (Measured(c, 4, path) || Measured(c, 5, path))
                return true;
    return false;
}

// Clears the flags of the groups' standards on the ports and their pairs.
void ClearFlags(CChannel& c, const std::vector<int>& ports, bool reflections, bool thrus,
                bool isolations)
{
    if (reflections)
        for (int p : ports)
            for (int kind = 1; kind <= 3; ++kind)
                c.SetStandardMeasured(kind, p - 1, 0);
    // Both directions of a pair are cleared together, so a pair cannot keep one stale direction
    // that AllMeasured would accept beside a fresh one.
    for (const auto& [a, b] : PairsOf(ports))
        for (int path : {GetPortPairIndex(a, b) - 1, GetPortPairIndex(a, b)})
        {
            if (thrus)
                c.SetStandardMeasured(4, path, 0);
            if (isolations)
                c.SetStandardMeasured(5, path, 0);
        }
}

// Reads three elements without checking, so it may only be given a triple, never an empty or
// shorter list.
std::string TripleText(const std::vector<int>& ports)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d-%d-%d", ports[0], ports[1], ports[2]);
    return text;
}

// Returns a lookup rather than a page, so the panel is searched for when the key needs it and need
// not exist while the main page is being constructed.
template <class Page> std::function<CBaseDlg*()> PageOf()
{
    return [] { return static_cast<CBaseDlg*>(FindPanel<Page>()); };
}
} // namespace

// ---------------------------------------------------------------------------

CMultiPortCalPage::CMultiPortCalPage(QWidget* parent, bool fourPort)
    : CCalWizardPage(parent, fourPort ? StringId::FourPortCal : StringId::ThreePortCal,
                     fourPort ? ControlId::FourPortCal : ControlId::ThreePortCal),
      m_fourPort(fourPort)
{
}

std::vector<int> CMultiPortCalPage::Ports() const
{
    return CalibratedPorts(m_fourPort);
}

// Keeps the order of PairsOf. The numbers index the six pairs as labelled in AdapterDelayText, so
// the triple 1-3-4 gives 1, 2 and 5.
std::vector<int> CMultiPortCalPage::PairSelections() const
{
    std::vector<int> selections;
    for (const auto& [a, b] : PairsOf(Ports()))
        selections.push_back(GetPortPairHalfIndex(a, b));
    return selections;
}

int CMultiPortCalPage::FinishCal(int channel)
{
    CChannel* c = MenuHost().GetChannel(channel);
    // The kit stays null without a channel, so the one test below covers both and makes
    // dereferencing c valid afterwards. A result of 0 here means nothing was calculated.
    const CCalKit* kit = c ? MenuHost().GetCalKit(c->GetCalKitIndex()) : nullptr;
    if (!kit)
        return 0;
    return m_fourPort ? FinishFourPortCal(*c, *kit) : FinishThreePortCal(*c, *kit);
}

// Covers all three groups, but only for the ports selected at the time of the call; flags of a
// port outside the triple stay as they are.
void CMultiPortCalPage::ClearMeasuredFlags(CChannel& channel)
{
    ClearFlags(channel, Ports(), true, true, true);
}

// Checks port numbers, not just how many there are: on a three-port instrument the triple 1-2-3
// passes while 1-2-4 fails because of port 4.
bool CMultiPortCalPage::CalPortsPresent() const
{
    for (int p : Ports())
        if (p < 1 || p > Instrument().portCount)
            return false;
    return true;
}

// The switch takes no channel, so the three- and four-port pages show and change the same setting.
void CMultiPortCalPage::SetUnknownThru(bool on)
{
    ops::SetUnknownThru(on, MenuHost().SysConfigPath());
}

bool CMultiPortCalPage::UnknownThru()
{
    return ops::UnknownThru();
}

std::array<bool, 6> CMultiPortCalPage::AdapterDelayRows() const
{
    std::array<bool, 6> rows{};
    // Turns the selections into one flag per pair. The range test keeps an unexpected selection
    // from writing outside the six entries.
    for (int s : PairSelections())
        if (s >= 0 && s < 6)
            rows[size_t(s)] = true;
    return rows;
}

std::string CMultiPortCalPage::AdapterDelayText() const
{
    static const char* const kPairs[] = {"1-2", "1-3", "1-4", "2-3", "2-4", "3-4"};
    const CChannel* c = Channel();
    std::string text;
    const std::array<bool, 6> rows = AdapterDelayRows();
    // Without a channel the loop never runs and the text ends up as "None". A pair is listed only
    // if it belongs to the wizard and its thru time is not zero, so with the triple 1-2-3 a delay
    // stored for 3-4 is not shown.
    for (int s = 0; c && s < 6; ++s)
        if (rows[size_t(s)] && c->GetThruTime(s) != 0)
            text += (text.empty() ? "" : ",") + std::string(kPairs[s]);
    return text.empty() ? "None" : text;
}

CDlgCalibration_Calibrate_FullMorePortCal_ThruTime* CMultiPortCalPage::OpenAdapterDelay()
{
    // Refused during a measurement, which also covers callers that bypass the key's own enabled
    // test.
    CChannel* c = Channel();
    if (!c || IsMeasuring())
        return nullptr;
    auto* dialog = new CDlgCalibration_Calibrate_FullMorePortCal_ThruTime(*c, AdapterDelayRows(), window());
    // The dialog deletes itself when closed, so the returned pointer must not be kept beyond that.
    // Its finished signal redraws the keys, because the Adapter Delay value may have changed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this] { RefreshKeys(); });
    dialog->open();
    return dialog;
}

void CMultiPortCalPage::OnAdapterDelay()
{
    OpenAdapterDelay();
}

namespace
{
// The rows both main pages share after their own first ones.
std::vector<KeyRow> MainRows(CMultiPortCalPage& page, std::vector<KeyRow> rows,
                             std::function<CBaseDlg*()> reflection, std::function<CBaseDlg*()> thru,
                             std::function<CBaseDlg*()> isolation, KeyRow done, KeyRow overWrite, KeyRow cancel)
{
    // Selects the row of kGroupKeys: 0 for three ports, 1 for four. The action and value functions
    // below hold the page by reference, so the page must outlive its key table.
    const int w = page.FourPort() ? 1 : 0;
    rows.push_back(
        KeyRow::SubPage(kGroupKeys[w][0], StringId::Reflection, std::move(reflection)).EnabledWithPage());
    rows.push_back(
        KeyRow::SubPage(kGroupKeys[w][1], StringId::Transmission, std::move(thru)).EnabledWithPage());
    rows.push_back(KeyRow::SubPage(kGroupKeys[w][2], StringId::MultiportIsolation, std::move(isolation))
                       .EnabledWithPage());
    rows.push_back(
        KeyRow::Action(ControlId::ThruType, "Thru Type", KeyStyle::RadioValue,
                       [&page]
                       {
                           CMultiPortCalPage::SetUnknownThru(!CMultiPortCalPage::UnknownThru());
                           page.RefreshKeys();
                       })
            .Value(
                []
                { return std::string(CMultiPortCalPage::UnknownThru() ? "Unknown Thru" : "Delay/Thru"); }));
    // The adapter delays of the pairs' thrus.
    rows.push_back(KeyRow::Action(ControlId::AdapterDelay, "Adapter Delay", KeyStyle::RadioValue,
                                  [&page] { page.OnAdapterDelay(); })
                       .Value([&page] { return page.AdapterDelayText(); })
                       .Enabled([&page] { return !page.IsMeasuring(); }));
    // Done, OverWrite and Cancel come in from the caller because their conditions differ between
    // the wizards; they are placed last here so that both pages end alike.
    rows.push_back(KeyRow::Separator(ControlId::Separator6));
    rows.push_back(std::move(done));
    rows.push_back(std::move(overWrite));
    rows.push_back(std::move(cancel));
    return rows;
}
} // namespace

CDlgCalibration_Calibrate_Full3PortCal::CDlgCalibration_Calibrate_Full3PortCal(QWidget* parent)
    : CMultiPortCalPage(parent, false)
{
    std::vector<KeyRow> rows;
    rows.push_back(TitleRow(StringId::ThreePortCal));
    rows.push_back(KeyRow::Action(ControlId::CalibrateFull3PortCalSelectPort, StringId::SelectPort,
                                  KeyStyle::RadioValue,
                                  [this]
                                  {
                                      CChannel* c = Channel();
                                      // The triple must not change under a running measurement,
                                      // whose results belong to the old ports.
                                      if (!c || IsChannelMeasuring(c->GetChannelIndex()))
                                          return;
                                      {
                                          // The flags are cleared before the new triple is asked
                                          // for, because ClearMeasuredFlags works on the current
                                          // Ports(); afterwards it would clear the new triple and
                                          // leave the old one's flags set. The inner block
                                          // releases the channel's lock before the port selection
                                          // opens.
                                          std::lock_guard lock(c->GetCritSect());
                                          ClearMeasuredFlags(*c);
                                      }
                                      AskPort(FindPanel<CDlgSourceThreePort>(), c->GetThreePortCalSet());
                                  })
                       .Value([this] { return TripleText(Ports()); }));
    rows.push_back(KeyRow::Hidden(ControlId::PortNDUT, StringId::PortNDUT));
    rows.push_back(KeyRow::Hidden(ControlId::CalibrateFull3PortCalPortNDUT, StringId::PortNDUT));
    rows.push_back(KeyRow::Separator(ControlId::Separator5));
    SetKeyTable(MainRows(
        *this, std::move(rows), PageOf<CDlgCalibration_Calibrate_Full3_Reflection>(),
        PageOf<CDlgCalibration_Calibrate_Full3_Thru>(), PageOf<CDlgCalibration_Calibrate_Full3_Isolation>(),
        DoneRow(
            [this]
            {
                // For a triple this means nine reflections and six thru paths, two for each of the
                // three pairs.
                const CChannel* c = Channel();
                return c && AllMeasured(*c, Ports());
            }),
        KeyRow::Action(ControlId::OverWrite, StringId::OverWrite, KeyStyle::Command,
                       [this] { OnOverWrite(OverWriteThreePortCal); })
            .Enabled(
                [this]
                {
                    // OverWrite needs an existing calibration to change: method 7, with the marker
                    // set for the very triple now selected. The pairs must also fit and at least
                    // one standard must have been measured.
                    const CChannel* c = Channel();
                    return c && c->GetCalMethod() == 7 && c->GetThreePortCalMarker(c->GetThreePortCalSet()) &&
                           PairOverWriteFits(*c, ThreePortSelections(*c)) && AnyMeasured(*c, Ports());
                }),
        CancelRow()));
}

// Only the channel's set is changed; the pages pick up the new triple from Ports() at their next
// use.
void CDlgCalibration_Calibrate_Full3PortCal::OnPortChosen(int entry)
{
    if (CChannel* c = Channel())
        c->SetThreePortCalSet(entry);
}

CDlgCalibration_Calibrate_Full4PortCal::CDlgCalibration_Calibrate_Full4PortCal(QWidget* parent)
    : CMultiPortCalPage(parent, true)
{
    std::vector<KeyRow> rows;
    rows.push_back(TitleRow(StringId::FourPortCal));
    for (ControlId id :
         {ControlId::PortNDUT, ControlId::SecondFull4PortCalPortNDUT, ControlId::ThirdFull4PortCalPortNDUT})
        rows.push_back(KeyRow::Hidden(id, StringId::PortNDUT));
    rows.push_back(KeyRow::Hidden(ControlId::Unshown7));
    SetKeyTable(MainRows(
        *this, std::move(rows), PageOf<CDlgCalibration_Calibrate_Full4_Reflection>(),
        PageOf<CDlgCalibration_Calibrate_Full4_Thru>(), PageOf<CDlgCalibration_Calibrate_Full4_Isolation>(),
        DoneRow(
            [this]
            {
                // With all four ports this means twelve reflections and twelve thru paths, two for
                // each of the six pairs.
                const CChannel* c = Channel();
                return c && AllMeasured(*c, Ports());
            }),
        KeyRow::Action(ControlId::OverWrite, StringId::OverWrite, KeyStyle::Command,
                       [this] { OnOverWrite(OverWriteFourPortCal); })
            .Enabled(
                [this]
                {
                    // There is a single four-port marker, so no set is looked up, and the pairs
                    // are the fixed selections 0 to 5.
                    const CChannel* c = Channel();
                    return c && c->GetCalMethod() == 8 && c->GetFourPortCalMarker() &&
                           PairOverWriteFits(*c, {0, 1, 2, 3, 4, 5}) && AnyMeasured(*c, Ports());
                }),
        CancelRow()));
}

// ---------------------------------------------------------------------------

CMultiPortStandardPage::CMultiPortStandardPage(QWidget* parent, bool fourPort, Group group)
    : CCalWizardPage(parent, StringIdAt(StringId::Reflection, int(group)),
                     kGroupKeys[fourPort ? 1 : 0][int(group)]),
      m_fourPort(fourPort), m_group(group)
{
    const size_t ports = fourPort ? 4 : 3;
    std::vector<KeyRow> rows;
    // Adding the group to the Reflection string works only while the title strings follow one
    // another in the order of the Group enum.
    rows.push_back(TitleRow(StringIdAt(StringId::Reflection, int(group))));
    switch (group)
    {
    case Group::Reflection:
        // These two hidden rows take key positions 0 and 1, which RefreshKeys counts on when it
        // captions the reflection keys.
        rows.push_back(KeyRow::Hidden(ControlId::PortNDUT, StringId::PortNDUT));
        rows.push_back(KeyRow::Hidden(ControlId::Unshown7));
        for (size_t k = 0; k < ports; ++k)
        {
            if (k > 0)
                rows.push_back(KeyRow::Separator(ControlIdAt(ControlId::PortGroupSeparatorBase, int(k))));
            // Only the slot k is captured; the port is looked up on use. With the triple 1-3-4 the
            // second slot's keys therefore measure port 3.
            auto port = [this, k] { return Port(k); };
            rows.push_back(StandardRow(kReflectionIds[k][0], StringId::PortNOpen, StringId::StandardOpen,
                                       kCalKindOpen, port));
            rows.push_back(StandardRow(kReflectionIds[k][1], StringId::PortNShort, StringId::StandardShort,
                                       kCalKindShort, port));
            rows.push_back(StandardRow(kReflectionIds[k][2], StringId::PortNLoad, StringId::BroadBand,
                                       kCalKindLoad, port));
        }
        break;
    case Group::Thru:
    case Group::Isolation:
    {
        const bool thru = group == Group::Thru;
        for (size_t k = 0; k < (fourPort ? 6u : 3u); ++k)
        {
            // Three-port pages borrow the six-pair key numbers 0, 1 and 3. The id belongs to the
            // slot, not the actual pair: with 1-3-4 the second key keeps row 1 although it stands
            // for 1-4.
            const int row = fourPort ? int(k) : kThreePortPairRows[k];
            auto path = [this, k]
            {
                const auto [a, b] = Pair(k);
                return GetPortPairIndex(a, b);
            };
            // Isolation ids run downwards, hence the negated row: row 3 is three below the first
            // isolation id, but three above the first thru id.
            rows.push_back(
                thru ? StandardRow(ControlIdAt(ControlId::PortNNThruFirst, row), StringId::PortNNThru,
                                   StringId::Thru, kCalKindThru, path, KeyStyle::Radio)
                     : StandardRow(ControlIdAt(ControlId::PortNNIsolFirst, -row), StringId::PortNNISOL,
                                   StringId::Optional, kCalKindIsolation, path, KeyStyle::Radio));
        }
        break;
    }
    }
    SetKeyTable(std::move(rows));
}

CMultiPortCalPage* CMultiPortStandardPage::Wizard() const
{
    if (m_fourPort)
        return FindPanel<CDlgCalibration_Calibrate_Full4PortCal>();
    return FindPanel<CDlgCalibration_Calibrate_Full3PortCal>();
}

std::vector<int> CMultiPortStandardPage::Ports() const
{
    return CalibratedPorts(m_fourPort);
}

// A slot beyond the port list falls back to port 1, so callers always get a usable number.
int CMultiPortStandardPage::Port(size_t k) const
{
    const std::vector<int> ports = Ports();
    return k < ports.size() ? ports[k] : 1;
}

// Falls back to 1-2 in the same way for a slot beyond the pairs.
std::pair<int, int> CMultiPortStandardPage::Pair(size_t k) const
{
    const std::vector<std::pair<int, int>> pairs = PairsOf(Ports());
    return k < pairs.size() ? pairs[k] : std::pair<int, int>{1, 2};
}

int CMultiPortStandardPage::FinishCal(int channel)
{
    // The main page knows which calculation applies to its port count; if it is not found, the
    // result is 0, as for a missing channel or kit.
    CMultiPortCalPage* wizard = Wizard();
    return wizard ? wizard->FinishCal(channel) : 0;
}

// Only this page's own group is cleared, so starting the thrus again keeps the reflections already
// measured.
void CMultiPortStandardPage::ClearMeasuredFlags(CChannel& channel)
{
    ClearFlags(channel, Ports(), m_group == Group::Reflection, m_group == Group::Thru,
               m_group == Group::Isolation);
}

bool CMultiPortStandardPage::OpensSelection(int kind) const
{
    // Three-port pages, and isolation on either wizard, keep the base class's rule.
    if (!m_fourPort || kind < kCalKindOpen || kind > kCalKindThru)
        return CCalWizardPage::OpensSelection(kind);
    // The four-port pages make no exception for the 3.5 mm kits' opens.
    const CChannel* c = Channel();
    const CCalKit* kit = c ? KitOf(*c) : nullptr;
    // A selection is needed only when the kit lists two or more standards for the kind. Kinds
    // count from 1 and the array from 0, hence the subtraction; with no kit nothing opens.
    return kit && kit->m_nClassKindCount[size_t(kind - 1)] >= 2;
}

void CMultiPortStandardPage::RefreshKeys()
{
    CCalWizardPage::RefreshKeys();
    if (m_group == Group::Reflection)
    {
        // Positions leave out the title. After the two hidden rows each port takes three keys,
        // then a separator before the next port, so the ports start at 2, 6, 10 and 14. Adding a
        // row in the constructor means changing this start or step.
        int row = 2;
        for (size_t k = 0; k < (m_fourPort ? 4u : 3u); ++k, row += 4)
        {
            Key(row).SetCaption(Format(StringId::PortNOpen, Port(k)));
            Key(row + 1).SetCaption(Format(StringId::PortNShort, Port(k)));
            Key(row + 2).SetCaption(Format(StringId::PortNLoad, Port(k)));
        }
        return;
    }
    // Thru and isolation pages have no hidden rows or separators, so slot and key position are
    // equal. With the triple 1-3-4 the three captions get 1 and 3, 1 and 4, 3 and 4.
    for (size_t k = 0; k < (m_fourPort ? 6u : 3u); ++k)
    {
        const auto [a, b] = Pair(k);
        Key(int(k)).SetCaption(
            Format(m_group == Group::Thru ? StringId::PortNNThru : StringId::PortNNISOL, a, b));
    }
}
