/*
 * Asks the user for a port, a port pair or a port set on behalf of another page and hands the
 * answer back. The shared base builds the answer keys, lists those the instrument's port count
 * allows, and stores a chosen entry through the rule registered for the return panel before
 * showing that panel again. The derived panels supply the key table, their own rule table and the
 * way an entry is marked and written in the title. The return panel must be set before a key is
 * pressed, since the rule lookup and the way back both depend on it.
 */
#include "ui/dlgsourceport.h"

#include <QMetaObject>
#include <array>
#include <cstdio>

#include "device/devicelink.h"
#include "model/instrumentvalues.h"
#include "ui/controlids.h"

CSkinBtn* FindPageKey(CBaseDlg* page, int controlId)
{
    if (!page)
        return nullptr;
    // The search descends into nested child widgets too, and the first key with the id wins.
    for (CSkinBtn* key : page->findChildren<CSkinBtn*>())
        if (key->GetControlId() == controlId)
            return key;
    return nullptr;
}

void FocusPageKey(CBaseDlg* page, int controlId)
{
    CSkinBtn* key = FindPageKey(page, controlId);
    if (!key)
        return;
    // A soft key greyed or hidden meanwhile cannot take the selection: the
    // page keeps the usable key its showing chose.
    const int i = page->FindKeyIndex(key);
    if (i >= 0)
        page->SelectUsableKey(i);
    else
        key->setFocus();
}

// Counts through the pairs k < l and gives two indexes to each, larger port first. Index 0 is
// (2,1) and 1 is (1,2); index 3 is reached at k = 1, l = 3 and gives (1,3); index 11 gives (3,4).
std::pair<int, int> PortPairAt(int index)
{
    int i = 0;
    for (int k = 1; k <= 3; ++k)
        for (int l = k + 1; l <= 4; ++l)
        {
            if (i++ == index)
                return {l, k};
            if (i++ == index)
                return {k, l};
        }
    return {0, 0};
}

namespace
{
// Port keys of ports 3 and 4 exist only on four-port instruments.
bool TwoPortInstrument()
{
    return Instrument().portCount <= 2;
}

constexpr int kAnswerStyle = static_cast<int>(KeyStyle::Radio);
constexpr int kTitleStyle = static_cast<int>(KeyStyle::TitleValue);
} // namespace

CPortQuestionPanel::CPortQuestionPanel(PanelTemplate templateId, const char* title,
                                       std::vector<AnswerDef> answers, int keepOnTwoPorts, QWidget* parent)
    : CBaseDlg(parent), m_templateId(int(templateId)), m_keepOnTwoPorts(keepOnTwoPorts)
{
    BindTitleKey(
        m_title, kTitleKeyId, [this] { ClosePanel(); }, kTitleStyle);
    m_title.SetCaption(title);
    for (size_t i = 0; i < answers.size(); ++i)
    {
        const AnswerDef& a = answers[i];
        auto* key = new CSkinBtn(this);
        key->SetCaption(a.caption);
        m_answers.push_back(key);
        // Copied because the answers vector is gone once the constructor returns, while the
        // handler lives on with the key. A separator, with entry -1, gets an empty handler.
        const int entry = a.entry;
        std::function<void()> handler;
        if (entry >= 0)
            handler = [this, entry] { ApplyEntry(entry); };
        const int style = entry >= 0 ? kAnswerStyle : kSeparatorStyle;
        // An unlisted key is still created, bound and kept in m_answers, so key indexes are the
        // same for any port count and RelistInstrumentKeys can list it later.
        if (!Listed(int(i)))
        {
            BindKey(*key, a.id, int(KeyStyle::None), std::move(handler));
            key->SetStyle(style);
            key->hide();
            continue;
        }
        BindKey(*key, a.id, style, std::move(handler));
    }
}

CPortQuestionPanel::~CPortQuestionPanel() = default;

bool CPortQuestionPanel::Listed(int i) const
{
    // With a keep count of 2 on a two-port instrument, keys 0 and 1 are listed and key 2 onwards
    // is not. A count of -1 lists every key on any instrument.
    return !(TwoPortInstrument() && m_keepOnTwoPorts >= 0 && i >= m_keepOnTwoPorts);
}

void CPortQuestionPanel::RelistInstrumentKeys()
{
    std::vector<CSkinBtn*> listed;
    for (int i = 0; i < AnswerKeyCount(); ++i)
        if (Listed(i))
            listed.push_back(m_answers[size_t(i)]);
    // The wanted keys are compared with the current list in length and order, and the list is
    // rebuilt only when they differ.
    bool same = int(listed.size()) == GetItemCount();
    for (int i = 0; i < GetItemCount() && same; ++i)
        same = GetItem(i) == listed[size_t(i)];
    if (!same)
        RelistSoftkeys(listed);
}

void CPortQuestionPanel::OnPreselect(int entry)
{
    SelectEntry(entry);
}

void CPortQuestionPanel::PostPreselect(int entry)
{
    // The queued call runs from the event loop even when posted from the panel's own thread, and
    // Qt drops it if the panel is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, entry] { OnPreselect(entry); }, Qt::QueuedConnection);
}

void CPortQuestionPanel::ApplyEntry(int entry)
{
    m_selected = entry;
    // The entry is written before ClosePanel shows the return panel, so that page already has the
    // new value when it appears.
    if (const PortReturnRule* rule = FindRule(); rule && rule->write)
        rule->write(*m_return, entry);
    SelectEntry(entry);
    ClosePanel();
}

void CPortQuestionPanel::ClosePanel()
{
    if (m_return)
    {
        m_return->show();
        // The focus is set after show(), because showing the page chooses a key itself. A focusId
        // of 0 leaves that choice in place.
        if (const PortReturnRule* rule = FindRule(); rule && rule->focusId)
            FocusPageKey(m_return, rule->focusId);
    }
    hide();
}

void CPortQuestionPanel::MarkEntry(int i, int n)
{
    if (i >= 0 && i < AnswerKeyCount() && AnswerKey(i).GetCheck())
        return;
    // An i outside 0..n-1 simply clears the marks: MarkEntry(-1, 4) unchecks the first four keys.
    // Keys from n on are not touched.
    for (int k = 0; k < n && k < AnswerKeyCount(); ++k)
        AnswerKey(k).SetCheck(k == i ? 1 : 0);
}

void CPortQuestionPanel::FocusAnswer(int i)
{
    if (i < 0 || i >= AnswerKeyCount())
        return;
    // The navigation index can differ from the answer index, as unlisted keys are left out of the
    // navigation. Such a key skips the selection step.
    const int nav = FindKeyIndex(&AnswerKey(i));
    if (nav >= 0)
        SetCurSel(nav);
    AnswerKey(i).setFocus();
}

// ---------------------------------------------------------------------------

CDlgSourceOnePort::CDlgSourceOnePort(QWidget* parent)
    : CPortQuestionPanel(PanelTemplate::FullOnePort, "Full One Port",
                         {{ControlIdAt(ControlId::FullOnePortFirst, 0), "1(S11)", 1},
                          {ControlIdAt(ControlId::FullOnePortFirst, 1), "2(S22)", 2},
                          {ControlIdAt(ControlId::FullOnePortFirst, 2), "3(S33)", 3},
                          {ControlIdAt(ControlId::FullOnePortFirst, 3), "4(S44)", 4}},
                         2, parent)
{
}

// Every panel class has a table of its own, created on the first call, so one return page can have
// a different rule for each question it asks.
CReturnRules<PortReturnRule>& CDlgSourceOnePort::Rules()
{
    static CReturnRules<PortReturnRule> rules;
    return rules;
}

void CDlgSourceOnePort::OnPreselect(int entry)
{
    SelectEntry(entry);
    // Without an open instrument link no port can be chosen.
    for (int i = 0; i < 4 && i < AnswerKeyCount(); ++i)
        AnswerKey(i).setEnabled(IsDeviceOpen(i / 4));
}

// Here the entry is the port number itself, one more than the key index: entry 3 marks key 2 and
// shows "S33".
void CDlgSourceOnePort::SelectEntry(int entry)
{
    char text[32];
    std::snprintf(text, sizeof text, "S%d%d", entry, entry);
    MarkEntry(entry - 1, 4);
    FocusAnswer(entry - 1);
    TitleKey().SetValueText(text);
}

// Only the first key, "1-2", can be answered with two ports, hence the keep count of 1.
CDlgSourceTwoPort::CDlgSourceTwoPort(QWidget* parent)
    : CPortQuestionPanel(PanelTemplate::FullTwoPort, "Full Two Port",
                         {{ControlIdAt(ControlId::FullTwoPortFirst, 0), "1-2", 0},
                          {ControlIdAt(ControlId::FullTwoPortFirst, 1), "1-3", 1},
                          {ControlIdAt(ControlId::FullTwoPortFirst, 2), "1-4", 2},
                          {ControlIdAt(ControlId::FullTwoPortFirst, 3), "2-3", 3},
                          {ControlIdAt(ControlId::FullTwoPortFirst, 4), "2-4", 4},
                          {ControlIdAt(ControlId::FullTwoPortFirst, 5), "3-4", 5}},
                         1, parent)
{
}

CReturnRules<PortReturnRule>& CDlgSourceTwoPort::Rules()
{
    static CReturnRules<PortReturnRule> rules;
    return rules;
}

void CDlgSourceTwoPort::SelectEntry(int entry)
{
    // An entry without a key leaves the mark, the focus and the title as they were.
    if (entry < 0 || entry >= AnswerKeyCount())
        return;
    MarkEntry(entry, 6);
    FocusAnswer(entry);
    TitleKey().SetValueText(AnswerKey(entry).GetCaption());
}

// The keep count of -1 leaves all four sets listed whatever the port count.
CDlgSourceThreePort::CDlgSourceThreePort(QWidget* parent)
    : CPortQuestionPanel(PanelTemplate::FullThreePort, "Full Three Port",
                         {{ControlIdAt(ControlId::FullThreePortFirst, 0), "1-2-3", 0},
                          {ControlIdAt(ControlId::FullThreePortFirst, 1), "1-2-4", 1},
                          {ControlIdAt(ControlId::FullThreePortFirst, 2), "1-3-4", 2},
                          {ControlIdAt(ControlId::FullThreePortFirst, 3), "2-3-4", 3}},
                         -1, parent)
{
}

CReturnRules<PortReturnRule>& CDlgSourceThreePort::Rules()
{
    static CReturnRules<PortReturnRule> rules;
    return rules;
}

void CDlgSourceThreePort::SelectEntry(int entry)
{
    if (entry < 0 || entry >= AnswerKeyCount())
        return;
    // Entry and key index are the same here, so the title can take its text from the key: entry 2
    // shows "1-3-4".
    MarkEntry(entry, 4);
    FocusAnswer(entry);
    TitleKey().SetValueText(AnswerKey(entry).GetCaption());
}

// ---------------------------------------------------------------------------

CPortPairPanel::CPortPairPanel(PanelTemplate templateId, const int ids[12], const char* const captions[12],
                               QWidget* parent)
    : CPortQuestionPanel(
          templateId, "Select Ports",
          // Five groups of two pair keys, each followed by a
          // separator, then the last two.
          [&]
          {
              // Gives 17 keys, twelve pairs and five separators, so a pair's key index is not its
              // entry: entry 2 sits at index 3, behind the separator added after entry 1. The keep
              // count of 2 leaves "1->2" and "1<-2" on a two-port instrument.
              std::vector<AnswerDef> keys;
              for (int p = 0; p < 12; ++p)
              {
                  keys.push_back({ids[p], captions[p], p});
                  if (p % 2 == 1 && p < 10)
                      keys.push_back(
                          {ControlIdAt(ControlId::PortGroupSeparatorBase, p / 2), "----------", -1});
              }
              return keys;
          }(),
          2, parent)
{
}

void CPortPairPanel::SelectEntry(int entry)
{
    // The key is found by its caption, because separators shift the key indexes. The caption
    // tables and PairText must therefore agree to the last character; a pair whose texts differ
    // would never be marked or focused.
    const std::string text = PairText(entry);
    // Every key with that caption, hidden ones included.
    bool focused = false;
    for (int i = 0; i < AnswerKeyCount(); ++i)
    {
        const bool match = AnswerKey(i).GetCaption() == text;
        AnswerKey(i).SetCheck(match ? 1 : 0);
        if (match && !focused)
        {
            FocusAnswer(i);
            focused = true;
        }
    }
    TitleKey().SetValueText(text);
}

namespace
{
// The twelve pair keys numbered in turn from first, the last one lastGap numbers further on.
constexpr std::array<int, 12> PairKeys(ControlId first, int lastGap)
{
    std::array<int, 12> ids{};
    // A lastGap of 1 gives the twelfth key offset 12 instead of 11, leaving one number unused
    // before it; a lastGap of 0 keeps the ids consecutive.
    for (int p = 0; p < 12; ++p)
        ids[size_t(p)] = ControlIdAt(first, p == 11 ? p + lastGap : p);
    return ids;
}

constexpr std::array<int, 12> kThruIds = PairKeys(ControlId::ThruPairFirst, 1);
constexpr const char* kThruCaptions[12] = {"1->2(S21)", "1<-2(S12)", "1->3(S31)", "1<-3(S13)",
                                           "1->4(S41)", "1<-4(S14)", "2->3(S32)", "2<-3(S23)",
                                           "2->4(S42)", "2<-4(S24)", "3->4(S43)", "3<-4(S34)"};
constexpr std::array<int, 12> kEnhancedIds = PairKeys(ControlId::EnhancedPairFirst, 0);
constexpr const char* kEnhancedCaptions[12] = {"1->2(S21, S11)", "1<-2(S12, S22)", "1->3(S31, S11)",
                                               "1<-3(S13, S33)", "1->4(S41, S11)", "1<-4(S14, S44)",
                                               "2->3(S32, S22)", "2<-3(S23, S33)", "2->4(S42, S22)",
                                               "2<-4(S24, S44)", "3->4(S43, S33)", "3<-4(S34, S44)"};
} // namespace

CDlgSource_ThruSel::CDlgSource_ThruSel(QWidget* parent)
    : CPortPairPanel(PanelTemplate::ThruSelect, kThruIds.data(), kThruCaptions, parent)
{
}

CReturnRules<PortReturnRule>& CDlgSource_ThruSel::Rules()
{
    static CReturnRules<PortReturnRule> rules;
    return rules;
}

// The pair is in S-parameter order, receiving port first, and the arrow runs from the driving
// port. Entry 0 is (2,1) and gives "1->2(S21)"; entry 3 is (1,3) and gives "1<-3(S13)".
std::string CDlgSource_ThruSel::PairText(int entry) const
{
    const auto [first, second] = PortPairAt(entry);
    char text[128];
    if (first > second)
        std::snprintf(text, sizeof text, "%d->%d(S%d%d)", second, first, first, second);
    else
        std::snprintf(text, sizeof text, "%d<-%d(S%d%d)", first, second, first, second);
    return text;
}

CDlgSource_Enhanced::CDlgSource_Enhanced(QWidget* parent)
    : CPortPairPanel(PanelTemplate::OnePathTwoPort, kEnhancedIds.data(), kEnhancedCaptions, parent)
{
}

CReturnRules<PortReturnRule>& CDlgSource_Enhanced::Rules()
{
    static CReturnRules<PortReturnRule> rules;
    return rules;
}

// Adds the reflection at the driving port, the second of the pair: entry 2 is (3,1) and gives
// "1->3(S31, S11)", entry 3 is (1,3) and gives "1<-3(S13, S33)".
std::string CDlgSource_Enhanced::PairText(int entry) const
{
    const auto [first, second] = PortPairAt(entry);
    char text[128];
    if (first > second)
        std::snprintf(text, sizeof text, "%d->%d(S%d%d, S%d%d)", second, first, first, second, second,
                      second);
    else
        std::snprintf(text, sizeof text, "%d<-%d(S%d%d, S%d%d)", first, second, first, second, second,
                      second);
    return text;
}

// ---------------------------------------------------------------------------

CDlgOnePortSel::CDlgOnePortSel(QWidget* parent)
    : CPortQuestionPanel(PanelTemplate::SelectPort, "Select Port",
                         {{ControlIdAt(ControlId::SelectPortFirst, 0), "1", 0},
                          {ControlIdAt(ControlId::SelectPortFirst, 1), "2", 1},
                          {ControlIdAt(ControlId::SelectPortFirst, 2), "3", 2},
                          {ControlIdAt(ControlId::SelectPortFirst, 3), "4", 3},
                          {int(ControlId::AllPorts), "All", 4}},
                         2, parent)
{
}

CReturnRules<PortReturnRule>& CDlgOnePortSel::Rules()
{
    static CReturnRules<PortReturnRule> rules;
    return rules;
}

void CDlgOnePortSel::SelectEntry(int entry)
{
    if (entry < 0 || entry >= AnswerKeyCount())
        return;
    char text[32];
    // The entry just past the last port stands for all of them. With four ports entry 4 reads
    // "ALL", while entry 2 reads "3".
    if (entry == Instrument().portCount)
        std::snprintf(text, sizeof text, "ALL");
    else
        std::snprintf(text, sizeof text, "%d", entry + 1);
    MarkEntry(entry, 4);
    FocusAnswer(entry);
    TitleKey().SetValueText(text);
}

void CDlgOnePortSel::showEvent(QShowEvent* event)
{
    CPortQuestionPanel::showEvent(event);
    const PortReturnRule* rule = FindRule();
    // A rule that leaves showAllKey unset does not touch the All key.
    if (!rule || !rule->showAllKey || AnswerKeyCount() < 5)
        return;
    CSkinBtn& all = AnswerKey(4);
    // A hidden All key is also kept out of the key navigation.
    all.setEnabled(*rule->showAllKey);
    // On a two-port instrument the All key is not listed, so it stays hidden even when the rule
    // asks for it.
    all.setVisible(*rule->showAllKey && FindKeyIndex(&all) >= 0);
}
