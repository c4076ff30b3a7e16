#include "ui/keytablepage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>

#include "examplepage.h"
#include "markerexamplepage.h"
#include "uitest.h"

namespace
{
class KeyTablePageTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        host.Add(&parent, PanelId::MainMenu);
        host.Add(&search, PanelId::MarkerSearch);
        host.Add(&page, PanelId::Markers, true);
        page.SetParentPanel(&parent);
        host.window.show();
        QCoreApplication::processEvents();
    }

    TestHost host;
    MarkerExample model;
    CDlgExample parent{{5, 5}};
    CDlgExample search{{5}};
    CDlgMarkerExample page{model, &search};
};

TEST_F(KeyTablePageTest, TheTableBecomesTheKeys)
{
    ASSERT_EQ(page.RowCount(), 8);
    ASSERT_EQ(page.GetItemCount(), 8);
    const std::pair<int, int> idsAndStyles[] = {{1601, 9},  {1602, 9},  {1603, 9}, {1604, 9},
                                                {1283, 14}, {1605, 13}, {1606, 8}, {1607, 5}};
    for (int r = 0; r < page.RowCount(); ++r)
    {
        EXPECT_EQ(page.GetItem(r), &page.Key(r)) << r;
        EXPECT_EQ(page.Key(r).GetControlId(), idsAndStyles[r].first) << r;
        EXPECT_EQ(page.Key(r).GetStyle(), idsAndStyles[r].second) << r;
    }
    EXPECT_EQ(page.Key(CDlgMarkerExample::kMarker3).GetCaption(), "Marker 3");
    EXPECT_EQ(page.Key(CDlgMarkerExample::kMarker1).geometry(), QRect(1, 56, 150, 56));
    EXPECT_EQ(page.Key(CDlgMarkerExample::kReference).geometry(), QRect(1, 56 + 4 * 56 + 3, 150, 56));
    EXPECT_EQ(page.TitleKey().GetControlId(), 1194);
    EXPECT_EQ(page.TitleKey().GetStyle(), 4);
    EXPECT_EQ(page.TitleKey().geometry(), QRect(1, 0, 150, 56));

    // Rows by control id: what the menu bar and the shortcuts go through.
    ASSERT_NE(page.FindRow(1606), nullptr);
    EXPECT_EQ(page.FindRow(1606)->kind, KeyRow::Kind::Entry);
    EXPECT_EQ(page.FindRow(1606)->valueKind, CDlgMarkerExample::kStimulusKind);
    EXPECT_EQ(page.FindRow(1607)->kind, KeyRow::Kind::SubPage);
    EXPECT_EQ(page.FindRow(1194)->kind, KeyRow::Kind::Title);
    EXPECT_EQ(page.FindKey(1605), &page.Key(CDlgMarkerExample::kReference));
    EXPECT_EQ(page.FindRow(9999), nullptr);
    EXPECT_EQ(page.FindKey(9999), nullptr);
}

TEST_F(KeyTablePageTest, ShowingThePageRunsTheRules)
{
    EXPECT_EQ(page.Key(CDlgMarkerExample::kMarker1).GetCheck(), 1);
    EXPECT_EQ(page.TitleKey().GetValueText(), "Marker 1");
    EXPECT_EQ(page.Key(CDlgMarkerExample::kStimulus).GetValueText(), "1GHz");
    EXPECT_TRUE(page.Key(CDlgMarkerExample::kSearch).isEnabled());

    model = {4, 1, 2.5e9};
    page.RefreshKeys();
    for (int r = CDlgMarkerExample::kMarker1; r <= CDlgMarkerExample::kMarker4; ++r)
        EXPECT_EQ(page.Key(r).GetCheck(), r == CDlgMarkerExample::kMarker4 ? 1 : 0) << r;
    EXPECT_EQ(page.Key(CDlgMarkerExample::kReference).GetState(), 1);
    EXPECT_EQ(page.Key(CDlgMarkerExample::kStimulus).GetValueText(), "2.5GHz");
    EXPECT_EQ(page.TitleKey().GetValueText(), "Marker 4");
}

TEST_F(KeyTablePageTest, PressKeyPressesAsTheUserDoes)
{
    ASSERT_TRUE(page.PressKey(1603));
    EXPECT_EQ(model.active, 3);
    EXPECT_EQ(page.GetCurSel(), CDlgMarkerExample::kMarker3);
    EXPECT_EQ(page.Key(CDlgMarkerExample::kMarker3).GetCheck(), 1);
    EXPECT_EQ(page.Key(CDlgMarkerExample::kMarker1).GetCheck(), 0);

    // The two-state key flips before its handler reads it.
    ASSERT_TRUE(page.PressKey(1605));
    EXPECT_EQ(model.referenceOn, 1);
    EXPECT_EQ(page.Key(CDlgMarkerExample::kReference).GetState(), 1);
    ASSERT_TRUE(page.PressKey(1605));
    EXPECT_EQ(model.referenceOn, 0);

    // No key, a separator, a disabled key: nothing is pressed.
    EXPECT_FALSE(page.PressKey(9999));
    EXPECT_FALSE(page.PressKey(1283));
    page.Key(CDlgMarkerExample::kMarker2).setEnabled(false);
    EXPECT_FALSE(page.PressKey(1602));
    EXPECT_EQ(model.active, 3);
    EXPECT_EQ(page.GetCurSel(), CDlgMarkerExample::kReference);
}

TEST_F(KeyTablePageTest, TheEntryKindReachesTheRowsSetterWhileThePageLives)
{
    ASSERT_TRUE(ApplyValueOfKind(CDlgMarkerExample::kStimulusKind, 3e9));
    EXPECT_EQ(model.stimulus, 3e9);
    EXPECT_EQ(page.Key(CDlgMarkerExample::kStimulus).GetValueText(), "3GHz");
    {
        MarkerExample other;
        CDlgMarkerExample second(other, nullptr);
        ASSERT_TRUE(ApplyValueOfKind(CDlgMarkerExample::kStimulusKind, 4e9));
        EXPECT_EQ(other.stimulus, 4e9);
        EXPECT_EQ(model.stimulus, 3e9);
    }
    // The later page took the kind over; going, it leaves none behind.
    EXPECT_FALSE(ApplyValueOfKind(CDlgMarkerExample::kStimulusKind, 5e9));
    EXPECT_EQ(model.stimulus, 3e9);
}

TEST_F(KeyTablePageTest, SubPageAndTitleKeys)
{
    ASSERT_TRUE(page.PressKey(1607));
    EXPECT_FALSE(search.isHidden());
    EXPECT_TRUE(page.isHidden());

    SoftKeyHost().ShowMenuPanel(&page);
    ASSERT_TRUE(page.PressKey(1194));
    EXPECT_FALSE(parent.isHidden());
    EXPECT_TRUE(page.isHidden());
}

TEST_F(KeyTablePageTest, AMissingSubPageDisablesItsKey)
{
    MarkerExample other;
    CDlgMarkerExample lone(other, nullptr);
    host.Add(&lone, PanelId::None, true);
    EXPECT_FALSE(lone.Key(CDlgMarkerExample::kSearch).isEnabled());
    EXPECT_FALSE(lone.PressKey(1607));
}

// Rows that a column does not show stay in the table (their index and id)
// but have no place in navigation and cannot be pressed.
class CHiddenRowPage : public CKeyTablePage
{
  public:
    CHiddenRowPage()
    {
        SetKeyTable({
            KeyRow::Title(1194, "Title", [] {}),
            KeyRow::Action(1101, "Shown", KeyStyle::Command, [this] { ++presses; }),
            KeyRow::Action(1102, "Not here", KeyStyle::Command, [this] { ++presses; }).HideIf(true),
            KeyRow::Hidden(1103),
        });
    }
    int presses = 0;
};

TEST(KeyTablePage, HiddenRowsKeepTheirPlaceInTheTableOnly)
{
    TestHost host;
    CHiddenRowPage page;
    host.Add(&page, PanelId::None, true);
    EXPECT_EQ(page.RowCount(), 3);
    EXPECT_EQ(page.GetItemCount(), 1);
    EXPECT_EQ(page.ShownKey(0), &page.Key(0));
    EXPECT_EQ(page.ShownKey(1), nullptr);
    EXPECT_TRUE(page.Key(1).isHidden());
    EXPECT_EQ(page.Key(1).GetCaption(), "Not here");
    EXPECT_FALSE(page.PressKey(1102));
    EXPECT_TRUE(page.PressKey(1101));
    EXPECT_EQ(page.presses, 1);
}
// Rows whose hide rule follows the instrument: asked again, the page binds
// the rows the rule shows now (handler, value setter, one click each) and
// unbinds those it hides now, and lists its keys in table order.
class CInstrumentRowPage : public CKeyTablePage
{
  public:
    static constexpr ValueKind kPortKind = ValueKind::Port1Z0Real;
    CInstrumentRowPage()
    {
        auto hidden = [this] { return twoPorts; };
        SetKeyTable({
            KeyRow::Title(1194, "Title", [] {}),
            KeyRow::Action(1101, "First", KeyStyle::Command, [this] { ++presses[0]; }),
            KeyRow::Entry(
                1102, "Port 3", kPortKind, [this] { ++presses[1]; }, [this](double v) { value = v; })
                .HideWhen(hidden),
            KeyRow::Separator(1283).HideWhen(hidden),
            KeyRow::Action(1103, "Last", KeyStyle::Command, [this] { ++presses[2]; }),
        });
    }
    bool twoPorts = true;
    int presses[3] = {};
    double value = 0;

    std::vector<int> ListedIds() const
    {
        std::vector<int> ids;
        for (int i = 0; i < GetItemCount(); ++i)
            ids.push_back(GetItem(i)->GetControlId());
        return ids;
    }
};

TEST(KeyTablePage, RowsFollowTheirHideRuleWhenTheKeysAreListedAgain)
{
    TestHost host;
    CInstrumentRowPage page;
    host.Add(&page, PanelId::None, true);
    host.window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(page.ListedIds(), (std::vector<int>{1101, 1103}));
    EXPECT_FALSE(page.PressKey(1102));
    EXPECT_FALSE(ApplyValueOfKind(CInstrumentRowPage::kPortKind, 1));
    page.SetCurSel(1);
    page.SetFocusItem(1);
    ASSERT_TRUE(page.Key(3).hasFocus());

    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        page.twoPorts = false;
        page.RelistInstrumentKeys();
        ASSERT_EQ(page.ListedIds(), (std::vector<int>{1101, 1102, 1283, 1103}));
        // As a page made with the rows shown: in place, in sight, bound once.
        EXPECT_EQ(page.Key(1).geometry(), QRect(1, 56 + 56, 150, 56));
        EXPECT_EQ(page.Key(3).geometry(), QRect(1, 56 + 2 * 56 + 3, 150, 56));
        EXPECT_TRUE(page.Key(1).isVisible());
        EXPECT_FALSE(page.IsItemWithdrawn(1));
        // The current key stays current, with the focus.
        EXPECT_EQ(page.GetCurSel(), 3);
        EXPECT_TRUE(page.Key(3).hasFocus());
        page.presses[1] = 0;
        EXPECT_TRUE(page.PressKey(1102));
        page.Key(1).click();
        EXPECT_EQ(page.presses[1], 2);
        EXPECT_TRUE(ApplyValueOfKind(CInstrumentRowPage::kPortKind, 50));
        EXPECT_EQ(page.value, 50);

        // The press made the key current: gone, the first key takes over.
        ASSERT_EQ(page.GetCurSel(), 1);
        page.twoPorts = true;
        page.RelistInstrumentKeys();
        ASSERT_EQ(page.ListedIds(), (std::vector<int>{1101, 1103}));
        EXPECT_FALSE(page.Key(1).isVisible());
        EXPECT_EQ(page.Key(3).geometry(), QRect(1, 56 + 56, 150, 56));
        EXPECT_EQ(page.GetCurSel(), 0);
        EXPECT_TRUE(page.Key(0).hasFocus());
        EXPECT_FALSE(page.PressKey(1102));
        EXPECT_FALSE(page.OnCommand(1102));
        page.Key(1).click();
        EXPECT_EQ(page.presses[1], 2);
        EXPECT_FALSE(ApplyValueOfKind(CInstrumentRowPage::kPortKind, 60));
        EXPECT_EQ(page.value, 50);
        page.SetCurSel(1);
        page.SetFocusItem(1);
    }
    EXPECT_TRUE(page.PressKey(1103));
    EXPECT_EQ(page.presses[2], 1);
}

// Another instrument taken while a page is in sight: the keys it greys
// grey at once, although no key comes or goes; a page out of sight waits
// until it is shown.
TEST(KeyTablePage, APageInSightRefreshesItsKeysWhenTheKeysAreListedAgain)
{
    struct CPage : CKeyTablePage
    {
        CPage()
        {
            SetKeyTable({KeyRow::Title(1194, "Title", [] {}),
                         KeyRow::Action(1101, "Port 1", KeyStyle::Command, [] {}),
                         KeyRow::Action(1102, "Port 3", KeyStyle::Command, [] {})
                             .Enabled([this] { return !twoPorts; })});
        }
        bool twoPorts = false;
    };
    TestHost host;
    CPage shown, hidden;
    host.Add(&shown, PanelId::None, true);
    host.Add(&hidden, PanelId::None, false);
    host.window.show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(shown.isVisible());
    ASSERT_FALSE(hidden.isVisible());
    ASSERT_TRUE(shown.Key(1).isEnabled());
    for (CPage* page : {&shown, &hidden})
    {
        page->twoPorts = true;
        page->RelistInstrumentKeys();
    }
    EXPECT_FALSE(shown.Key(1).isEnabled());
    EXPECT_FALSE(shown.PressKey(1102));
    shown.hide();
    hidden.show();
    EXPECT_FALSE(hidden.Key(1).isEnabled()) << "refreshed when shown";
}

// Keys listed again while all of them are greyed: the key the selection
// is held on stays the held one at its new place.
TEST(KeyTablePage, TheHeldKeyKeepsTheSelectionWhenTheKeysAreListedAgain)
{
    struct CPage : CKeyTablePage
    {
        CPage()
        {
            std::vector<KeyRow> rows{KeyRow::Title(1194, "Title", [] {})};
            for (int k = 0; k < 3; ++k)
            {
                KeyRow row = KeyRow::Action(1101 + k, "Start", KeyStyle::Command, [] {})
                                 .Enabled([this] { return !waiting; });
                if (k == 0)
                    row.HideWhen([this] { return twoPorts; });
                rows.push_back(std::move(row));
            }
            SetKeyTable(std::move(rows));
        }
        bool waiting = false;
        bool twoPorts = true;
    };
    TestHost host;
    CPage page;
    host.Add(&page, PanelId::None, true);
    host.window.show();
    QCoreApplication::processEvents();
    page.SetCurSel(1); // the third row
    page.SetFocusItem(1);
    page.waiting = true;
    page.RefreshKeys();
    page.twoPorts = false;
    page.RelistInstrumentKeys();
    page.waiting = false;
    page.RefreshKeys();
    EXPECT_EQ(page.GetCurSel(), 2);
    EXPECT_EQ(page.GetItem(page.GetCurSel()), &page.Key(2));
    EXPECT_TRUE(page.Key(2).hasFocus());
}

// Keys that grey together while the page waits (a calibration being
// measured) and work again afterwards: the selection stays on the key it
// was on, rather than walking to the last key as they grey one by one, and
// that key shows as the current one again.
class CWaitingPage : public CKeyTablePage
{
  public:
    CWaitingPage()
    {
        std::vector<KeyRow> rows{KeyRow::Title(1194, "Title", [] {})};
        for (int k = 0; k < 4; ++k)
            rows.push_back(KeyRow::Action(1101 + k, "Start", KeyStyle::Command, [] {})
                               .Enabled([this] { return !waiting; }));
        SetKeyTable(std::move(rows));
    }
    bool waiting = false;
};

TEST(KeyTablePage, KeysGreyedTogetherKeepTheSelection)
{
    TestHost host;
    CWaitingPage page;
    host.Add(&page, PanelId::None, true);
    host.window.show();
    QCoreApplication::processEvents();
    page.SetCurSel(1);
    page.SetFocusItem(1);
    ASSERT_TRUE(page.Key(1).hasFocus());
    page.waiting = true;
    page.RefreshKeys();
    EXPECT_EQ(page.GetCurSel(), 1);
    page.waiting = false;
    page.RefreshKeys();
    EXPECT_EQ(page.GetCurSel(), 1);
    EXPECT_TRUE(page.Key(1).hasFocus());

    // An entry that took the focus while the keys were grey keeps it.
    QLineEdit entry(&host.window);
    entry.show();
    page.waiting = true;
    page.RefreshKeys();
    entry.setFocus();
    ASSERT_TRUE(entry.hasFocus());
    page.waiting = false;
    page.RefreshKeys();
    EXPECT_EQ(page.GetCurSel(), 1);
    EXPECT_TRUE(entry.hasFocus());
    page.SetFocusItem(1);

    // One key greyed alone still hands the selection on to the next.
    page.waiting = true;
    page.RefreshKeys();
    page.waiting = false;
    page.RefreshKeys();
    page.Key(1).setEnabled(false);
    EXPECT_EQ(page.GetCurSel(), 2);
}
} // namespace
