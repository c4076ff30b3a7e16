#include "ui/basedlg.h"

#include <gtest/gtest.h>

#include <QTest>

#include "examplepage.h"
#include "uitest.h"

namespace
{

using Pages = std::vector<std::pair<int, int>>;

std::vector<bool> Keys(int n, std::initializer_list<int> separators = {})
{
    std::vector<bool> keys(size_t(n), false);
    for (int s : separators)
        keys[size_t(s)] = true;
    return keys;
}

TEST(ComputePageTable, OneTwoAndThreePages)
{
    // 10 keys, 560 px, in a = 615: one page.
    EXPECT_EQ(ComputePageTable(672, Keys(10)), (Pages{{0, 9}}));
    // a = 400: two pages filled from both ends, keys 4 and 5 on both.
    EXPECT_EQ(ComputePageTable(457, Keys(10)), (Pages{{0, 5}, {4, 9}}));
    // 14 keys = 784 px >= 2a - 124 = 676: three pages; the last takes the rest.
    EXPECT_EQ(ComputePageTable(457, Keys(14)), (Pages{{0, 5}, {6, 10}, {11, 13}}));
    // More than three pages' worth still makes three.
    EXPECT_EQ(ComputePageTable(457, Keys(30)), (Pages{{0, 5}, {6, 10}, {11, 29}}));
    // Separators count 3 px: 11 keys with two separators = 9 x 56 + 6 = 510.
    EXPECT_EQ(ComputePageTable(672, Keys(11, {3, 7})), (Pages{{0, 10}}));
    EXPECT_EQ(ComputePageTable(457, Keys(10, {2, 5})), (Pages{{0, 7}, {2, 9}}));
    EXPECT_TRUE(ComputePageTable(672, {}).empty());
    // The main menu (12 keys, 3 separators = 681 px) in a 672-px column.
    EXPECT_EQ(ComputePageTable(672, Keys(15, {6, 9, 12})), (Pages{{0, 12}, {2, 14}}));
    // A column too short for any key still pages one key at a time.
    EXPECT_EQ(ComputePageTable(100, Keys(3)), (Pages{{0, 0}, {1, 1}, {2, 2}}));
}

class BaseDlgTest : public ::testing::Test
{
  protected:
    void SetUp() override { host.window.show(); }
    TestHost host;
};

TEST_F(BaseDlgTest, PagesLayOutKeysAndPageKeys)
{
    CDlgExample page(std::vector<int>(10, 5));
    host.Add(&page, PanelId::None, true);
    page.resize(152, 457);
    QCoreApplication::processEvents();
    ASSERT_EQ(page.GetPageCount(), 2);
    EXPECT_EQ(page.GetCurPage(), 0);
    EXPECT_EQ(page.Key(0).geometry(), QRect(1, 56, 150, 56));
    EXPECT_EQ(page.Key(5).geometry(), QRect(1, 336, 150, 56));
    EXPECT_EQ(page.DownKey().geometry(), QRect(1, 392, 150, 34));
    EXPECT_FALSE(page.DownKey().isHidden());
    EXPECT_TRUE(page.UpKey().isHidden());
    EXPECT_TRUE(page.Key(6).isHidden());

    page.DownKey().click();
    EXPECT_EQ(page.GetCurPage(), 1);
    EXPECT_EQ(page.GetCurSel(), 4); // the first key of the page
    EXPECT_EQ(page.UpKey().geometry(), QRect(1, 56, 150, 34));
    EXPECT_EQ(page.Key(4).geometry(), QRect(1, 90, 150, 56));
    EXPECT_TRUE(page.DownKey().isHidden());
    EXPECT_TRUE(page.Key(3).isHidden());
    page.DownKey().click(); // hidden, and on the last page anyway
    EXPECT_EQ(page.GetCurPage(), 1);

    page.UpKey().click();
    EXPECT_EQ(page.GetCurPage(), 0);
    EXPECT_EQ(page.GetCurSel(), 5); // searched back from the page's last key
    page.UpKey().click();
    EXPECT_EQ(page.GetCurPage(), 0);

    // A resize always returns to the first page.
    page.SetPage(1);
    page.resize(152, 458);
    EXPECT_EQ(page.GetCurPage(), 0);
}

TEST_F(BaseDlgTest, ThirdPageAndRanges)
{
    CDlgExample page(std::vector<int>(14, 5));
    host.Add(&page, PanelId::None, true);
    page.resize(152, 457);
    ASSERT_EQ(page.GetPageCount(), 3);
    page.SetPage(1);
    EXPECT_FALSE(page.UpKey().isHidden());
    EXPECT_FALSE(page.DownKey().isHidden());
    EXPECT_EQ(page.DownKey().geometry(), QRect(1, 90 + 5 * 56, 150, 34));
    page.SetPage(2);
    int first = -7;
    int last = -7;
    page.GetPageRange(2, first, last);
    EXPECT_EQ(first, 11);
    EXPECT_EQ(last, 13);
    EXPECT_TRUE(page.DownKey().isHidden());
    page.GetPageRange(3, first, last); // no such page: outputs unchanged
    EXPECT_EQ(first, 11);
    page.SetPage(7);
    EXPECT_EQ(page.GetCurPage(), 2);
}

TEST_F(BaseDlgTest, IndexesOutOfRangeAreIgnored)
{
    CDlgExample page;
    host.Add(&page, PanelId::None, true);
    EXPECT_EQ(page.GetItemCount(), 5);
    EXPECT_FALSE(page.SetCurSel(5));
    EXPECT_FALSE(page.SetCurSel(-1));
    EXPECT_EQ(page.GetItemStyle(9), 0);
    EXPECT_FALSE(page.IsItemEnabled(-1));
    EXPECT_EQ(page.ClickItem(12), 0);
    EXPECT_EQ(page.FindKeyIndex(&page.Title()), -1);
    EXPECT_EQ(page.FindKeyIndex(&page.Key(3)), 3);

    CDlgExample empty(std::vector<int>{});
    host.Add(&empty, PanelId::None, true);
    EXPECT_EQ(empty.ComputePages(), 0);
    EXPECT_EQ(empty.GetCurSel(), -1);
}

TEST_F(BaseDlgTest, ShowingSelectsAUsableKeyAndRefreshes)
{
    CDlgExample page({14, 5, 5});
    host.Add(&page, PanelId::None);
    page.Key(1).setEnabled(false);
    page.show();
    EXPECT_EQ(page.refreshCount, 1);
    EXPECT_EQ(page.GetCurSel(), 2); // separator and disabled key skipped
    page.hide();
    page.Key(1).setEnabled(true);
    page.show();
    EXPECT_EQ(page.GetCurSel(), 2); // the current key survives hiding
    EXPECT_EQ(page.refreshCount, 2);

    // A usable key beyond the first page shows the second page.
    CDlgExample paged({5, 5, 5, 5, 5, 5, 5, 5, 5, 5});
    host.Add(&paged, PanelId::None);
    paged.resize(152, 457);
    for (int i = 0; i < 8; ++i)
        paged.Key(i).setEnabled(false);
    paged.show();
    EXPECT_EQ(paged.GetCurSel(), 8);
    EXPECT_EQ(paged.GetCurPage(), 1);
}

TEST_F(BaseDlgTest, ClicksRunHandlersAndMoveTheSelection)
{
    CDlgExample page;
    host.Add(&page, PanelId::None, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(page.ClickItem(3), 1);
    EXPECT_EQ(page.Key(3).GetState(), 1); // two-state key flipped on the way
    EXPECT_EQ(page.ClickItem(2), 0);      // a separator has no handler
    page.Key(4).setEnabled(false);
    EXPECT_EQ(page.ClickItem(4), 0);
    EXPECT_EQ(page.pressed, (std::vector<int>{3}));

    page.SetCurSel(0);
    QTest::mouseClick(&page.Key(1), Qt::LeftButton);
    EXPECT_EQ(page.GetCurSel(), 1);
    EXPECT_EQ(page.pressed, (std::vector<int>{3, 1}));
    // Separator, title key and disabled key leave the current key alone.
    QTest::mouseClick(&page.Key(2), Qt::LeftButton);
    QTest::mouseClick(&page.Title(), Qt::LeftButton);
    QTest::mouseClick(&page.Key(4), Qt::LeftButton);
    EXPECT_EQ(page.GetCurSel(), 1);

    // RefreshButton flips only a two-state key that shows the other state.
    page.RefreshButton(page.Key(3), 1);
    EXPECT_EQ(page.Key(3).GetState(), 1);
    page.RefreshButton(page.Key(3), 0);
    EXPECT_EQ(page.Key(3).GetState(), 0);
    page.RefreshButton(page.Key(0), 1);
    EXPECT_EQ(page.Key(0).GetState(), 0);
}

TEST_F(BaseDlgTest, LooksLikeAColumnOfKeys)
{
    CDlgExample page({5, 8, 14, 13, 9, 6, 7, 10, 11, 27, 29, 5});
    host.Add(&page, PanelId::None, true);
    page.resize(152, 600);
    page.Key(4).SetCheck(1);
    page.Key(5).SetValueText("S21");
    page.Key(10).SetCheck(1);
    page.Key(11).setEnabled(false);
    QCoreApplication::processEvents();
    const QImage image = page.grab().toImage();
    // The grey panel around the keys.
    EXPECT_EQ(image.pixelColor(0, 100), QColor(160, 160, 160));
    EXPECT_EQ(image.pixelColor(151, 300), QColor(160, 160, 160));
    if (const char* dir = std::getenv("ORVIX_UI_SNAPSHOT_DIR"))
        image.save(QString("%1/page.png").arg(dir));
}

} // namespace
