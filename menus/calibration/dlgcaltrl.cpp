/*
 * Drives the two-port TRL calibration and lays out the three- and four-port TRL pages, whose
 * standard keys stay greyed. On the two-port page a step key runs StartTrlStep, which fills a
 * parameter block for TrlStandardMeasureThread; the channel's measured flags for the pair mark the
 * keys and release Done. The page keeps no copy of the pair: rules, captions and steps read it
 * from the active channel when they run. The multi-port list pages build their rows in the
 * constructor and caption them by position in RefreshKeys, so the two must keep the same order.
 */
#include "menus/calibration/dlgcaltrl.h"

#include <cstdio>
#include <vector>

#include "calibration/calfinish.h"
#include "calibration/calkit.h"
#include "calibration/trlstandardthread.h"
#include "core/strings.h"
#include "core/utils.h"
#include "menus/calibration/dlgcalibration.h"
#include "menus/common/menuhost.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "ui/dlgsourceport.h"
#include "ui/softkeyhost.h"

namespace
{
// The pattern comes from the string resources and may hold up to four int conversions; snprintf
// ignores spare arguments and cuts the text at 63 characters.
std::string Format(StringId id, int a, int b = 0, int c = 0, int d = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, LoadResString(id).c_str(), a, b, c, d);
    return text;
}

int TrlPair()
{
    // Without an active channel the answer is pair 0, so captions and the port value still have
    // two ports to show.
    const CChannel* c = MenuChannel(-1);
    return c ? c->GetTrlPairIndex() : 0;
}

// The pair's ports, lower first.
std::pair<int, int> TrlPorts()
{
    // A pair s owns the paths 2s and 2s+1, one for each direction. The odd path gives the lower
    // port first: pair 0 asks for path 1 and gets ports 1 and 2.
    return GetPortPair(2 * TrlPair() + 1);
}

// Wraps a test of the channel and its TRL pair as a key rule. The channel is looked up when the
// rule runs, not when the table is built, so the rule follows a change of channel or pair; without
// a channel it is false.
template <class F> std::function<bool()> OnChannel(F f)
{
    return [f]
    {
        const CChannel* c = MenuChannel(-1);
        return c && f(*c, c->GetTrlPairIndex());
    };
}

// Positions for Key() in the table below. The title is not counted, but hidden rows and separators
// are: port key 0, two hidden rows 1 and 2, separator 3, hence the thru at 4. A row added or
// removed above the steps shifts these numbers.
enum Row
{
    kThruLine = 4,
    kReflect1,
    kReflect2,
    kLineMatch,
    kForward,
    kReverse,
};
} // namespace

CDlgCalibration_Calibtate_TRL_2Port::CDlgCalibration_Calibtate_TRL_2Port(QWidget* parent)
    : CCalWizardPage(parent, StringId::NPortTRLCal, ControlId::TwoPortTRLCal)
{
    // Two ports make a single pair, so there is nothing to choose and the port key and its
    // separator are hidden.
    auto twoPorts = [] { return Instrument().portCount <= 2; };
    // Builds the row of one step. The port is passed as a function because the pair can change
    // after construction, and it is read when the key is pressed. The caption is left at 0 here,
    // as RefreshKeys writes it with the port numbers.
    auto step = [this](ControlId id, int kind, std::function<int()> port, std::function<bool()> marked)
    {
        return KeyRow::Action(id, 0, KeyStyle::Radio, [this, kind, port] { StartTrlStep(kind, port()); })
            .Check(std::move(marked))
            .Enabled([this] { return !IsMeasuring() && CalPortsPresent(); });
    };
    // For the steps that concern the whole pair; StartTrlStep looks at the port for a reflect
    // only.
    auto none = [] { return 0; };
    SetKeyTable({
        TitleRow(StringId::NPortTRLCal),
        KeyRow::Action(ControlId::TRL2PortSelectPort, StringId::SelectPort, KeyStyle::RadioValue,
                       [this] { AskPort(FindPanel<CDlgSourceTwoPort>(), TrlPair()); })
            .Value(
                []
                {
                    const auto [a, b] = TrlPorts();
                    char text[16];
                    std::snprintf(text, sizeof text, "%d-%d", a, b);
                    return std::string(text);
                })
            .HideWhen(twoPorts),
        KeyRow::Hidden(ControlId::FirstTRL2PortPortNDUT, StringId::PortNDUT),
        KeyRow::Hidden(ControlId::SecondTRL2PortPortNDUT, StringId::PortNDUT),
        KeyRow::Separator(ControlId::Separator5).HideWhen(twoPorts),
        step(ControlId::NNThruLine, kCalKindTrlThru, none,
             OnChannel([](const CChannel& c, int b) { return c.GetTrlThruMeasured(b) != 0; })),
        step(
            ControlId::FirstPortNReflect, kCalKindTrlReflect, [] { return TrlPorts().first; },
            OnChannel([](const CChannel& c, int b) { return c.GetTrlReflectMeasured(b, 0) != 0; })),
        step(
            ControlId::SecondPortNReflect, kCalKindTrlReflect, [] { return TrlPorts().second; },
            OnChannel([](const CChannel& c, int b) { return c.GetTrlReflectMeasured(b, 1) != 0; })),
        step(ControlId::NNLineMatch, kCalKindTrlLineMatch, none,
             OnChannel([](const CChannel& c, int b)
                       { return c.GetTrlLineMeasured(b, 0) && c.GetTrlLineMeasured(b, 1); })),
        step(ControlId::NNFwdSNN, kCalKindTrlLineForward, none,
             OnChannel([](const CChannel& c, int b) { return c.GetTrlLineMeasured(b, 0) != 0; })),
        step(ControlId::NNRvsSNN, kCalKindTrlLineReverse, none,
             OnChannel([](const CChannel& c, int b) { return c.GetTrlLineMeasured(b, 1) != 0; })),
        KeyRow::Separator(ControlId::Separator6),
        DoneRow(OnChannel(
            [](const CChannel& c, int b)
            {
                // The line counts by direction, so the forward and reverse steps together fulfil
                // this as well as the line/match key does, whose own mark is these same two flags.
                return c.GetTrlThruMeasured(b) && c.GetTrlReflectMeasured(b, 0) && c.GetTrlReflectMeasured(b, 1) &&
                       c.GetTrlLineMeasured(b, 0) && c.GetTrlLineMeasured(b, 1);
            })),
        CancelRow(),
    });
}

bool CDlgCalibration_Calibtate_TRL_2Port::StartTrlStep(int kind, int port)
{
    // The range test relies on the TRL kinds being consecutive, 11 to 15. The ports are tested
    // here as well as in the key rule, because the method is public and can be called without a
    // key.
    if (kind < kCalKindTrlThru || kind > kCalKindTrlLineReverse || !CalPortsPresent())
        return false;
    const auto [a, b] = TrlPorts();
    CalStandardThreadParam block;
    block.kind = kind;
    block.portPair = {a, b};
    // The reflect names its port, every other step the pair.
    block.port = kind == kCalKindTrlReflect ? port : TrlPair();
    // A reflect must name one of the pair's ports. The default port 0 is refused here, since
    // CalPortsPresent has already made sure that both ports are at least 1.
    if (kind == kCalKindTrlReflect && port != a && port != b)
        return false;
    // The result of StartStep is passed on, so false can also mean that the step was refused
    // there.
    return StartStep(block, TrlStandardMeasureThread);
}

bool CDlgCalibration_Calibtate_TRL_2Port::CalPortsPresent() const
{
    // The lower bound rejects a pair that yields port 0, the upper one a pair set for a larger
    // instrument: pair 1-3 with two ports fails because 3 > 2.
    const auto [a, b] = TrlPorts();
    return a >= 1 && b >= 1 && a <= Instrument().portCount && b <= Instrument().portCount;
}

void CDlgCalibration_Calibtate_TRL_2Port::RefreshKeys()
{
    // The base refresh comes first; the captions that depend on the pair are then written over the
    // table's.
    CCalWizardPage::RefreshKeys();
    TitleKey().SetCaption(TitleText());
    const auto [a, b] = TrlPorts();
    Key(kThruLine).SetCaption(Format(StringId::NNThruLine, a, b));
    Key(kReflect1).SetCaption(Format(StringId::PortNReflect, a));
    Key(kReflect2).SetCaption(Format(StringId::PortNReflect, b));
    Key(kLineMatch).SetCaption(Format(StringId::NNLineMatch, a, b));
    // Pair 1-2 passes 1, 2, 2, 1 here, which ends in the receiver-first digits of S21; the reverse
    // key passes 1, 2, 1, 2 for S12.
    Key(kForward).SetCaption(Format(StringId::NNFwdSNN, a, b, b, a));
    Key(kReverse).SetCaption(Format(StringId::NNRvsSNN, a, b, a, b));
}

int CDlgCalibration_Calibtate_TRL_2Port::FinishCal(int channel)
{
    // The channel is the one given, not the active one, and its own kit index picks the kit.
    // Without a channel or a kit the result is 0 and nothing is installed.
    CChannel* c = MenuHost().GetChannel(channel);
    const CCalKit* kit = c ? MenuHost().GetCalKit(c->GetCalKitIndex()) : nullptr;
    return kit ? FinishTrlCal(*c, *kit) : 0;
}

void CDlgCalibration_Calibtate_TRL_2Port::OnPortChosen(int entry)
{
    // The entry is a pair index, in the numbering that AskPort was given as the current choice.
    if (CChannel* c = Channel())
        c->SetTrlPairIndex(entry);
}

void CDlgCalibration_Calibtate_TRL_2Port::ClearMeasuredFlags(CChannel& channel)
{
    // All pairs are cleared, not just the selected one, so that old flags of another pair cannot
    // release Done after the pair is changed.
    for (int b = 0; b < CChannel::kPairs; ++b)
        channel.ClearTrlMeasured(b);
}

CBaseDlg* CDlgCalibration_Calibtate_TRL_2Port::ReturnPage() const
{
    return FindPanel<CDlgCalibration_Calibrate>();
}

std::string CDlgCalibration_Calibtate_TRL_2Port::TitleText() const
{
    return Format(StringId::NPortTRLCal, 2);
}

// ---------------------------------------------------------------------------

namespace
{
// The menu's keys of the three groups, which its pages' title keys focus.
constexpr ControlId kGroupKeys[3] = {ControlId::TrlThruLine, ControlId::TrlReflect, ControlId::TrlLineMatch};

// Lists the pairs in the order of the list pages' rows: three for three ports, six for four. The
// count must match the number of rows the constructor builds, as RefreshKeys indexes keys by it.
std::vector<std::pair<int, int>> PairsOf(bool fourPort)
{
    // The channel's TRL three-port set is never changed from ports 1, 2, 3.
    std::vector<std::pair<int, int>> pairs = {{1, 2}, {1, 3}, {2, 3}};
    if (fourPort)
        pairs = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    return pairs;
}
} // namespace

CDlgCalibration_Calibrate_TRLCal::CDlgCalibration_Calibrate_TRLCal(QWidget* parent) : CKeyTablePage(parent)
{
    // SetFourPortMode can switch this page after construction, so the key to return to and the
    // port text are functions of m_mode. Mode 0 returns to the three-port key, mode 1 to the id
    // one further on.
    SetKeyTable({
        BackRow(StringId::NPortTRLCal, [this] { return ControlIdAt(ControlId::ThreePortTRLCal, m_mode); },
                {HostPanel<CDlgCalibration_Calibrate>})
            .Style(KeyStyle::TitleValue)
            .Value([] { return std::string("85054D"); }),
        // What choosing ports would mean for a multi-port TRL is not settled.
        KeyRow::Action(ControlId::CalibrateTRLCalSelectPort, StringId::SelectPort, KeyStyle::SubPageValue,
                       [] {})
            .Value([this] { return std::string(m_mode ? "1-2-3-4" : "1-2-3"); })
            .Enabled([] { return false; }),
        KeyRow::Separator(ControlId::Separator5),
        KeyRow::Action(kGroupKeys[0], StringId::ThruLine, KeyStyle::SubPage, [this] { OpenGroup(0); }),
        KeyRow::Action(kGroupKeys[1], StringId::Reflect, KeyStyle::SubPage, [this] { OpenGroup(1); }),
        KeyRow::Action(kGroupKeys[2], StringId::LineMatch, KeyStyle::SubPage, [this] { OpenGroup(2); }),
        KeyRow::Separator(ControlId::Separator6),
        KeyRow::Action(ControlId::Done, StringId::Done, KeyStyle::Command, [] {})
            .Enabled([] { return false; }),
        KeyRow::Action(ControlId::Cancel, StringId::Cancel, KeyStyle::Command, [] {})
            .Enabled([] { return false; }),
    });
}

void CDlgCalibration_Calibrate_TRLCal::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    // Mode 0 gives 3 ports and mode 1 gives 4.
    TitleKey().SetCaption(Format(StringId::NPortTRLCal, m_mode + 3));
}

void CDlgCalibration_Calibrate_TRLCal::OpenGroup(int group)
{
    // Indexed by mode, then group. SetFourPortMode limits the mode to 0 or 1 and the three group
    // keys pass 0 to 2, so both indices stay within the table.
    CBaseDlg* pages[2][3] = {{FindPanel<CDlgCalibration_Calibtate_TRL_3PortTL>(),
                              FindPanel<CDlgCalibration_Calibtate_TRL_3PortRF>(),
                              FindPanel<CDlgCalibration_Calibtate_TRL_3PortLM>()},
                             {FindPanel<CDlgCalibration_Calibtate_TRL_4PortTL>(),
                              FindPanel<CDlgCalibration_Calibtate_TRL_4PortRF>(),
                              FindPanel<CDlgCalibration_Calibtate_TRL_4PortLM>()}};
    // A page that was not found leaves the key without effect.
    if (CBaseDlg* page = pages[m_mode][group])
        OpenSubPage(*page);
}

CTrlStandardListPage::CTrlStandardListPage(QWidget* parent, bool fourPort, Group group)
    : CKeyTablePage(parent), m_fourPort(fourPort), m_group(group)
{
    // Indexed by the Group value, as is kGroupKeys; the enum and both tables must keep one order.
    static const StringId kTitles[] = {StringId::ThruLine, StringId::Reflect, StringId::LineMatch};
    std::vector<KeyRow> rows;
    rows.push_back(BackRow(kTitles[int(group)], kGroupKeys[int(m_group)],
                           {HostPanel<CDlgCalibration_Calibrate_TRLCal>})
                       .Style(KeyStyle::TitleValue)
                       .Value(
                           []() -> KeyText
                           {
                               const CChannel* c = MenuChannel(-1);
                               const CCalKit* kit = c ? MenuHost().GetCalKit(c->GetCalKitIndex()) : nullptr;
                               return kit ? kit->GetName() : std::string("85054D");
                           }));
    // A standard's row has an empty action and is greyed; its caption comes from RefreshKeys.
    auto standard = [](ControlId first, int offset)
    {
        return KeyRow::Action(ControlIdAt(first, offset), 0, KeyStyle::Radio, [] {})
            .Enabled([] { return false; });
    };
    switch (group)
    {
    case Group::ThruLine:
        for (int k = 0; k < (fourPort ? 6 : 3); ++k)
            rows.push_back(standard(
                fourPort ? ControlId::FourPortNNThruLineFirst : ControlId::ThreePortNNThruLineFirst, k));
        break;
    case Group::Reflect:
        for (int k = 0; k < (fourPort ? 4 : 3); ++k)
            rows.push_back(standard(
                fourPort ? ControlId::FourPortPortNReflectFirst : ControlId::ThreePortPortNReflectFirst, k));
        break;
    case Group::LineMatch:
    {
        // The four-port Line/Match keys in pair order (those of 2-4 and 3-4 are swapped).
        static const int kFourLineMatch[6] = {0, 1, 2, 3, 5, 4};
        const int groups = fourPort ? 6 : 3;
        for (int k = 0; k < groups; ++k)
        {
            // The separator stands before each group but the first, so a group starts every four
            // rows. RefreshKeys counts on that step.
            if (k > 0)
                rows.push_back(KeyRow::Separator(ControlIdAt(ControlId::TrlGroupSeparatorBase, k)));
            // The four-port ids form three runs, one for each sort of key, while the three-port
            // ids form one run of nine with three in a row for a pair: k = 1 takes offsets 3, 4
            // and 5.
            if (fourPort)
            {
                rows.push_back(standard(ControlId::FourPortNNLineMatchFirst, kFourLineMatch[k]));
                rows.push_back(standard(ControlId::FourPortNNFwdSNNFirst, k));
                rows.push_back(standard(ControlId::FourPortNNRvsSNNFirst, k));
            }
            else
                for (int j = 0; j < 3; ++j)
                    rows.push_back(standard(ControlId::ThreePortNNLineMatchFirst, 3 * k + j));
        }
        break;
    }
    }
    // The first key shows the channel's TRL pair.
    rows[1].Value(
        []
        {
            const auto [a, b] = TrlPorts();
            char text[16];
            std::snprintf(text, sizeof text, "%d-%d", a, b);
            return std::string(text);
        });
    SetKeyTable(std::move(rows));
}

void CTrlStandardListPage::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    const std::vector<std::pair<int, int>> pairs = PairsOf(m_fourPort);
    switch (m_group)
    {
    case Group::ThruLine:
        // The title is not counted by Key(), so key k belongs to pair k.
        for (size_t k = 0; k < pairs.size(); ++k)
            Key(int(k)).SetCaption(Format(StringId::NNThruLine, pairs[k].first, pairs[k].second));
        break;
    case Group::Reflect:
        // A reflect belongs to a single port, so the count is that of the ports and not of the
        // pairs.
        for (int k = 0; k < (m_fourPort ? 4 : 3); ++k)
            Key(k).SetCaption(Format(StringId::PortNReflect, k + 1));
        break;
    case Group::LineMatch:
        for (size_t k = 0; k < pairs.size(); ++k)
        {
            const auto [a, b] = pairs[k];
            // Three keys and a separator make four rows: the third pair has its keys at 8, 9 and
            // 10, and row 11 is the next separator on the four-port page.
            const int row = int(k) * 4;
            Key(row).SetCaption(Format(StringId::NNLineMatch, a, b));
            Key(row + 1).SetCaption(Format(StringId::NNFwdSNN, a, b, b, a));
            Key(row + 2).SetCaption(Format(StringId::NNRvsSNN, a, b, a, b));
        }
        break;
    }
}
