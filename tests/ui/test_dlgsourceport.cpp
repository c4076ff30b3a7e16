/*
 * Checks the panels that ask for ports and the confirm panel, mostly with a four-port instrument.
 * An opener gives the panel its return page and the current entry; a click on a key then looks for
 * a rule registered for that page, which stores the entry and names the key to focus when the page
 * shows again. The rule lists and the port count are shared between tests, so the fixture sets the
 * count before each test and empties the lists after it. Small test pages count the calls that
 * reach them.
 */
#include "ui/dlgsourceport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "model/instrumentvalues.h"
#include "ui/dlgok.h"
#include "ui/softkeynav.h"
#include "uitest.h"

namespace
{

// A calibration page as the later ones will be: a key that opens a port
// question, "Done" and "Cancel".
class CTestCalPage : public CBaseDlg
{
  public:
    explicit CTestCalPage(QWidget* parent = nullptr) : CBaseDlg(parent)
    {
        BindTitleKey(m_title, 1194, {});
        m_title.SetCaption("Full 1-Port Cal");
        const std::pair<int, const char*> keys[] = {
            {1190, "Select Port"}, {1306, "Done"}, {1307, "Cancel"}, {1468, "Clear Limit Table"}};
        for (size_t i = 0; i < 4; ++i)
        {
            // Binding in table order puts 1190 first, which the confirm test relies on when it
            // expects the first usable key to be selected. The empty handler keeps a click on the
            // page from doing anything by itself.
            BindKey(m_keys[i], keys[i].first, 9, [] {});
            m_keys[i].SetCaption(keys[i].second);
        }
    }
    // Counts calls and clears nothing, so a test can tell whether the confirm panel asked for the
    // marks to go.
    void ClearKeyMarks() override { ++clearedMarks; }
    // The id must be one bound in the constructor, because the pointer found is dereferenced at
    // once.
    CSkinBtn& Key(int id) { return *FindPageKey(this, id); }
    int clearedMarks = 0;

  private:
    CSkinBtn m_title;
    CSkinBtn m_keys[4];
};
// Adds nothing but a type of its own, so that a rule can be registered for this class apart from
// its base.
class CTestOtherPage : public CTestCalPage
{
};
// Another distinct type, used for the confirm panel's action rule.
class CTestLimitPage : public CTestCalPage
{
};

class PanelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Instrument().portCount = 4;
        host.Add(&page, PanelId::None, false);
        host.Add(&other, PanelId::None, false);
        host.window.show();
    }
    void TearDown() override
    {
        // The port count and the rule lists outlive a test. Rules also hold lambdas that refer to
        // locals of the test body, which are gone by now, so a leftover rule could write through
        // dead references in the next test.
        Instrument().portCount = 4;
        for (auto* rules :
             {&CDlgSourceOnePort::Rules(), &CDlgSourceTwoPort::Rules(), &CDlgSourceThreePort::Rules(),
              &CDlgSource_ThruSel::Rules(), &CDlgSource_Enhanced::Rules(), &CDlgOnePortSel::Rules()})
            rules->Clear();
        CDlgOK::Rules().Clear();
    }
    // Opens a question panel from page as the openers do.
    void Open(CPortQuestionPanel& panel, CBaseDlg& from, int entry)
    {
        panel.TitleKey().SetCaption("Select Port");
        panel.SetReturnPanel(&from);
        panel.PostPreselect(entry);
        // The opener is hidden first, so a test that later finds it visible knows the question
        // panel brought it back. Queued events run at the end, which lets marks and focus be read
        // as soon as Open returns.
        from.hide();
        panel.show();
        QCoreApplication::processEvents();
    }
    std::vector<int> Marks(CPortQuestionPanel& panel)
    {
        // Holds one value per answer key, hidden keys and separators included, so positions are
        // key indexes and not entries.
        std::vector<int> marks;
        for (int i = 0; i < panel.AnswerKeyCount(); ++i)
            marks.push_back(panel.AnswerKey(i).GetCheck());
        return marks;
    }
    std::vector<std::string> NavCaptions(CBaseDlg& panel)
    {
        // Walks the navigation items, which can be fewer than the answer keys: with two ports some
        // keys still exist but are left out here.
        std::vector<std::string> captions;
        for (int i = 0; i < panel.GetItemCount(); ++i)
            captions.push_back(panel.GetItem(i)->GetCaption());
        return captions;
    }

    // Declared ahead of the pages so that it is destroyed after them; panels local to a test body
    // go earlier still.
    TestHost host;
    CTestCalPage page;
    CTestOtherPage other;
};

TEST_F(PanelTest, PairPanelsNameAndMarkEveryPair)
{
    CDlgSource_ThruSel thru;
    CDlgSource_Enhanced enhanced;
    // These are 12 entries plus 5 separators, at keys 2, 5, 8, 11 and 14.
    EXPECT_EQ(thru.AnswerKeyCount(), 17);
    EXPECT_EQ(thru.GetItemCount(), 17);
    EXPECT_EQ(thru.GetItemStyle(2), kSeparatorStyle);
    EXPECT_EQ(thru.AnswerKey(2).GetControlId(), 1283);
    EXPECT_EQ(thru.AnswerKey(16).GetControlId(), 1781);
    for (CPortPairPanel* panel :
         {static_cast<CPortPairPanel*>(&thru), static_cast<CPortPairPanel*>(&enhanced)})
    {
        for (int e = 0; e < 12; ++e)
        {
            panel->OnPreselect(e);
            // Entry 2 is key 2 + 1 = 3, just past the first separator, and entry 11 is key 11 + 5
            // = 16, the last one.
            const int key = e + e / 2; // the separators sit after every second pair
            EXPECT_EQ(panel->PairText(e), panel->AnswerKey(key).GetCaption()) << e;
            EXPECT_EQ(panel->TitleKey().GetValueText(), panel->AnswerKey(key).GetCaption());
            for (int i = 0; i < panel->AnswerKeyCount(); ++i)
                EXPECT_EQ(panel->AnswerKey(i).GetCheck(), i == key ? 1 : 0) << e << " key " << i;
        }
    }
    // A pair has its ports in the order of the S-parameter digits: entry 0 is {2, 1} and its
    // caption reads 1->2(S21).
    EXPECT_EQ(PortPairAt(0), (std::pair<int, int>{2, 1}));
    EXPECT_EQ(PortPairAt(11), (std::pair<int, int>{3, 4}));
    EXPECT_EQ(enhanced.PairText(9), "2<-4(S24, S44)");
}

TEST_F(PanelTest, IndexPanelsMarkByIndexAndKeepOtherMarks)
{
    CDlgSourceOnePort one;
    // Entries of this panel start at 1, so entry 2 marks key 1; the other index panels start at 0.
    one.OnPreselect(2);
    EXPECT_EQ(one.TitleKey().GetValueText(), "S22");
    EXPECT_EQ(Marks(one), (std::vector<int>{0, 1, 0, 0}));
    // Without an open instrument link no port key can be chosen.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(one.AnswerKey(i).isEnabled());

    CDlgSourceTwoPort two;
    two.OnPreselect(4);
    EXPECT_EQ(two.TitleKey().GetValueText(), "2-4");
    EXPECT_EQ(Marks(two), (std::vector<int>{0, 0, 0, 0, 1, 0}));
    // A key that has the mark already leaves the others as they were.
    two.AnswerKey(1).SetCheck(1);
    two.OnPreselect(4);
    EXPECT_EQ(Marks(two), (std::vector<int>{0, 1, 0, 0, 1, 0}));
    // Key 0 has no mark yet, so this time it is marked and the marks on keys 1 and 4 both go.
    two.OnPreselect(0);
    EXPECT_EQ(Marks(two), (std::vector<int>{1, 0, 0, 0, 0, 0}));

    CDlgSourceThreePort three;
    three.OnPreselect(3);
    EXPECT_EQ(three.TitleKey().GetValueText(), "2-3-4");

    CDlgOnePortSel sel;
    // Entry 4 changes the title only: no key gets a mark, not even the fifth.
    sel.OnPreselect(4);
    EXPECT_EQ(sel.TitleKey().GetValueText(), "ALL");
    EXPECT_EQ(Marks(sel), (std::vector<int>{0, 0, 0, 0, 0}));
    sel.OnPreselect(1);
    EXPECT_EQ(sel.TitleKey().GetValueText(), "2");
    EXPECT_EQ(Marks(sel), (std::vector<int>{0, 1, 0, 0, 0}));
}

TEST_F(PanelTest, TwoPortInstrumentsOfferOnlyPortsOneAndTwo)
{
    // The count is set before the panels are built. None of them is shown in this test, yet their
    // items are already cut down.
    Instrument().portCount = 2;
    CDlgSource_ThruSel thru;
    CDlgSource_Enhanced enhanced;
    CDlgSourceTwoPort two;
    CDlgSourceOnePort one;
    CDlgOnePortSel sel;
    CDlgSourceThreePort three;
    EXPECT_EQ(NavCaptions(thru), (std::vector<std::string>{"1->2(S21)", "1<-2(S12)"}));
    EXPECT_EQ(NavCaptions(enhanced), (std::vector<std::string>{"1->2(S21, S11)", "1<-2(S12, S22)"}));
    EXPECT_EQ(NavCaptions(two), (std::vector<std::string>{"1-2"}));
    EXPECT_EQ(NavCaptions(one), (std::vector<std::string>{"1(S11)", "2(S22)"}));
    EXPECT_EQ(NavCaptions(sel), (std::vector<std::string>{"1", "2"}));
    // The three-port panel is the exception and keeps its 4 items with two ports.
    EXPECT_EQ(three.GetItemCount(), 4);
    EXPECT_TRUE(thru.AnswerKey(5).isHidden());
    // The caption search covers hidden keys too.
    thru.OnPreselect(7);
    // Entry 7 sits at key 7 + 7 / 2 = 10, which is not among the two items on offer.
    EXPECT_EQ(thru.AnswerKey(10).GetCheck(), 1);
}

TEST_F(PanelTest, AnswersGoWhereTheReturnPageKeepsThem)
{
    std::vector<std::pair<CBaseDlg*, int>> written;
    CDlgSourceThreePort::Rules().Add(
        {IsPanelOf<CTestOtherPage>(), [&](CBaseDlg& p, int e) { written.emplace_back(&p, e); }, 1306, {}});
    // The added 100 tells which rule ran: item 2 answered for page must arrive as 102, while the
    // rule above passes the entry unchanged.
    CDlgSourceThreePort::Rules().Add({IsPanelOf<CTestCalPage>(),
                                      [&](CBaseDlg& p, int e) { written.emplace_back(&p, e + 100); },
                                      1190,
                                      {}});
    CDlgSourceThreePort three;
    host.Add(&three, PanelId::None, false);

    Open(three, page, 1);
    EXPECT_EQ(Marks(three), (std::vector<int>{0, 1, 0, 0}));
    EXPECT_EQ(QApplication::focusWidget(), &three.AnswerKey(1));
    // One click makes the whole return: the rule stores the entry, the panel hides, the page shows
    // and the key named by the rule takes the focus.
    three.ClickItem(2);
    EXPECT_EQ(written, (std::vector<std::pair<CBaseDlg*, int>>{{&page, 102}}));
    EXPECT_EQ(three.GetSelectedEntry(), 2);
    EXPECT_TRUE(three.isHidden());
    EXPECT_FALSE(page.isHidden());
    EXPECT_EQ(QApplication::focusWidget(), &page.Key(1190));

    // The derived page class has its own rule, registered first.
    written.clear();
    Open(three, other, 2);
    three.ClickItem(0);
    EXPECT_EQ(written, (std::vector<std::pair<CBaseDlg*, int>>{{&other, 0}}));
    EXPECT_EQ(QApplication::focusWidget(), &other.Key(1306));

    // A page of no registered class: nothing written, it is only shown; the
    // title key returns without an answer.
    written.clear();
    CDlgSourceThreePort::Rules().Clear();
    Open(three, page, 0);
    three.ClickItem(3);
    EXPECT_TRUE(written.empty());
    EXPECT_FALSE(page.isHidden());
    // The click still marks the chosen key although no rule took the answer.
    EXPECT_EQ(Marks(three), (std::vector<int>{0, 0, 0, 1}));
    Open(three, page, 3);
    three.TitleKey().click();
    EXPECT_TRUE(three.isHidden());
    EXPECT_FALSE(page.isHidden());
}

TEST_F(PanelTest, EveryAnswerKeyWritesItsEntry)
{
    std::vector<int> written;
    // Builds a fresh rule per call, since each panel class keeps a list of its own; all of them
    // feed the same vector.
    auto rule = [&]
    {
        return PortReturnRule{
            IsPanelOf<CTestCalPage>(), [&](CBaseDlg&, int e) { written.push_back(e); }, 1190, {}};
    };
    CDlgSourceOnePort::Rules().Add(rule());
    CDlgSourceTwoPort::Rules().Add(rule());
    CDlgSourceThreePort::Rules().Add(rule());
    CDlgSource_ThruSel::Rules().Add(rule());
    CDlgSource_Enhanced::Rules().Add(rule());
    CDlgOnePortSel::Rules().Add(rule());
    CDlgSourceOnePort one;
    CDlgSourceTwoPort two;
    CDlgSourceThreePort three;
    CDlgSource_ThruSel thru;
    CDlgSource_Enhanced enhanced;
    CDlgOnePortSel sel;
    auto range = [](int first, int last)
    {
        std::vector<int> v;
        for (int i = first; i <= last; ++i)
            v.push_back(i);
        return v;
    };
    const std::pair<CPortQuestionPanel*, std::vector<int>> cases[] = {
        {&one, range(1, 4)},   {&two, range(0, 5)},       {&three, range(0, 3)},
        {&thru, range(0, 11)}, {&enhanced, range(0, 11)}, {&sel, range(0, 4)},
    };
    for (const auto& [panel, expected] : cases)
    {
        written.clear();
        // The panels are neither hosted nor shown here. The return page is set once and serves
        // every click in the loop, unlike on the confirm panel, which drops its return page after
        // an answer.
        panel->SetReturnPanel(&page);
        // Separators count as items but answer nothing, so the 17 items of a pair panel must yield
        // exactly the 12 entries 0 to 11, in order.
        for (int i = 0; i < panel->GetItemCount(); ++i)
            if (panel->GetItemStyle(i) != kSeparatorStyle)
                panel->ClickItem(i);
        EXPECT_EQ(written, expected) << panel->TemplateId();
        EXPECT_EQ(panel->GetSelectedEntry(), expected.back());
    }
}

TEST_F(PanelTest, OnePortSelectorShowsAllOnlyForTheAutomaticPage)
{
    // The last field decides whether the ALL key, key 4, is offered for the page. The store
    // function can stay empty because this test never clicks an answer.
    CDlgOnePortSel::Rules().Add({IsPanelOf<CTestOtherPage>(), {}, 1306, true});
    CDlgOnePortSel::Rules().Add({IsPanelOf<CTestCalPage>(), {}, 1190, false});
    CDlgOnePortSel sel;
    host.Add(&sel, PanelId::None, false);
    Open(sel, page, 0);
    EXPECT_TRUE(sel.AnswerKey(4).isHidden());
    sel.ClosePanel();
    // The same panel object is used again, so the key hidden for the first page has to come back
    // for this one.
    Open(sel, other, 4);
    EXPECT_FALSE(sel.AnswerKey(4).isHidden());
    EXPECT_EQ(sel.TitleKey().GetValueText(), "ALL");
}

TEST_F(PanelTest, ConfirmPanelOkActionsAndCancelFocus)
{
    CDlgOK ok;
    host.Add(&ok, PanelId::Confirm, false);
    ok.RefreshKeys();
    EXPECT_EQ(ok.OkKey().GetCaption(), "OK");
    EXPECT_EQ(ok.CancelKey().GetCaption(), "Cancel");
    EXPECT_EQ(ok.GetItemCount(), 2);
    auto open = [&](CBaseDlg& from)
    {
        ok.TitleKey().SetCaption("Clear measured standards?");
        ok.SetReturnPanel(&from);
        ok.RefreshKeys();
        // Everything is hidden before the panel shows, so a page found visible afterwards was
        // shown by the answer and not left over from an earlier step.
        for (CBaseDlg* panel : host.Panels())
            panel->hide();
        ok.show();
        QCoreApplication::processEvents();
    };

    // A calibration page: marks cleared, flags cleared by its rule, Cancel
    // focused, Done disabled.
    int flagsCleared = 0;
    // IsPanel matches this one object, where IsPanelOf matches a class. Other pages built on
    // CTestCalPage therefore do not get this rule.
    CDlgOK::Rules().Add(
        {IsPanel(&page), ConfirmReturnRule::CalibrationPage, [&](CBaseDlg&) { ++flagsCleared; }, 1307});
    open(page);
    ok.ClickItem(0);
    EXPECT_EQ(page.clearedMarks, 1);
    EXPECT_EQ(flagsCleared, 1);
    EXPECT_FALSE(page.isHidden());
    EXPECT_TRUE(ok.isHidden());
    EXPECT_EQ(QApplication::focusWidget(), &page.Key(1307));
    EXPECT_FALSE(page.Key(1306).isEnabled());
    EXPECT_EQ(ok.GetReturnPanel(), nullptr);

    // A page with an action (the limit table's Clear): only the action runs;
    // Cancel focuses the key that asked.
    CTestLimitPage limit;
    host.Add(&limit, PanelId::None, false);
    int cleared = 0;
    CDlgOK::Rules().Add({IsPanelOf<CTestLimitPage>(), ConfirmReturnRule::Action,
                         [&](CBaseDlg& p)
                         {
                             ++cleared;
                             // The action itself brings the page back.
                             p.show();
                         },
                         1468});
    open(limit);
    ok.ClickItem(0);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(limit.clearedMarks, 0);
    EXPECT_TRUE(limit.Key(1306).isEnabled());
    // This time Cancel is pressed: the count must stay at 1, and the focus goes to 1468, the key
    // id given in the rule.
    open(limit);
    ok.ClickItem(1);
    EXPECT_EQ(cleared, 1);
    EXPECT_EQ(QApplication::focusWidget(), &limit.Key(1468));
    EXPECT_EQ(ok.GetReturnPanel(), nullptr);
    // The key that asked greyed meanwhile: Cancel leaves the selection and
    // the highlight on the usable key the page's showing chose, its first.
    open(limit);
    limit.Key(1468).setEnabled(false);
    ok.ClickItem(1);
    EXPECT_EQ(limit.GetCurSel(), limit.FindKeyIndex(&limit.Key(1190)));
    EXPECT_EQ(QApplication::focusWidget(), &limit.Key(1190));
    limit.Key(1468).setEnabled(true);

    // A calibration page without flags of its own (a 3- or 4-port page).
    open(other);
    // No rule fits this page: the first names another object and the second a class it does not
    // belong to. OK still clears the marks, disables Done and focuses Cancel.
    ok.ClickItem(0);
    EXPECT_EQ(other.clearedMarks, 1);
    EXPECT_EQ(QApplication::focusWidget(), &other.Key(1307));
    EXPECT_FALSE(other.Key(1306).isEnabled());
    // Undoes what OK did to this page. The Esc check at the end expects a count of 0, so the call
    // made here must not be carried over.
    other.Key(1306).setEnabled(true);
    other.clearedMarks = 0;

    // The title key returns like Cancel but keeps the return page.
    open(other);
    ok.TitleKey().click();
    EXPECT_FALSE(other.isHidden());
    EXPECT_EQ(ok.GetReturnPanel(), &other);
    EXPECT_EQ(QApplication::focusWidget(), &other.Key(1307));

    // Esc on the confirm panel presses Cancel.
    open(other);
    // The selection is put on OK on purpose: Esc has to reach Cancel whichever key is selected,
    // and a count of 0 afterwards shows that OK did not run.
    ok.SetCurSel(0);
    ok.SetFocusItem(0);
    PressKey(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(ok.isHidden());
    EXPECT_FALSE(other.isHidden());
    EXPECT_EQ(ok.GetReturnPanel(), nullptr);
    EXPECT_EQ(other.clearedMarks, 0);
    EXPECT_EQ(QApplication::focusWidget(), &other.Key(1307));
}

TEST_F(PanelTest, Snapshots)
{
    CDlgSource_Enhanced enhanced;
    CDlgOK ok;
    host.Add(&enhanced, PanelId::None, false);
    host.Add(&ok, PanelId::None, false);
    Open(enhanced, page, 3);
    QImage image = enhanced.grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 300), QColor(160, 160, 160));
    // The pixel check above runs each time; images are written only when the variable names a
    // directory.
    if (const char* dir = std::getenv("ORVIX_UI_SNAPSHOT_DIR"))
    {
        image.save(QString("%1/ports_enhanced.png").arg(dir));
        // The first panel makes way before the confirm panel is shown and grabbed on its own.
        enhanced.hide();
        ok.TitleKey().SetCaption("Calibrate");
        ok.show();
        QCoreApplication::processEvents();
        ok.grab().save(QString("%1/confirm.png").arg(dir));
    }
}

} // namespace
