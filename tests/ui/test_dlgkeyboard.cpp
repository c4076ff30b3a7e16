/*
 * Drives a CDlgKeyBoard inside a test host window and checks how it moves, opens and closes. The
 * host records each strip width the panel reports, so a test can compare the reports with the
 * panel's own width. Mouse events go straight to the panel, while opening and closing go through
 * its two keys.
 */
#include "ui/dlgkeyboard.h"

#include <gtest/gtest.h>

#include <QTest>

#include "uitest.h"

namespace
{

class StripHost : public TestHost
{
  public:
    void HardKeyStripWidthChanged(int width) override { widths.push_back(width); }
    std::vector<int> widths;
};

TEST(HardKeyPanel, FollowsThePointerWhenDragged)
{
    StripHost host;
    CDlgKeyBoard panel(&host.window);
    panel.setGeometry(0, 0, 120, 719);
    host.window.show();
    QCoreApplication::processEvents();
    const QPoint press(60, 500);
    QTest::mousePress(&panel, Qt::LeftButton, {}, press);
    // Each move is measured from the press: 10 moves of 5 px end 50 px down,
    // not 5 + 10 + ... px.
    for (int i = 1; i <= 10; ++i)
    {
        // panel.y() is taken off because positions are local to a panel that has already moved: at
        // i = 2 it stands at 5, so the local y is 500 + 10 - 5 = 505.
        QMouseEvent move(QEvent::MouseMove, QPointF(press.x(), press.y() + 5 * i - (panel.y())),
                         panel.mapToGlobal(QPointF(press.x(), press.y() + 5 * i - panel.y())), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&panel, &move);
    }
    EXPECT_EQ(panel.y(), 50);
    EXPECT_EQ(panel.height(), 719);
    EXPECT_EQ(panel.width(), 120);
    // With the panel at 50, local y 500 is window y 550, where the last move ended, so the release
    // adds no travel.
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(60, 500));
    EXPECT_EQ(panel.TopPosition(), 50);
}

TEST(HardKeyPanel, ExpandAndCollapse)
{
    StripHost host;
    CDlgKeyBoard panel(&host.window);
    host.window.show();
    EXPECT_EQ(panel.width(), 0);
    EXPECT_FALSE(panel.ExpandKey().isHidden());
    EXPECT_TRUE(panel.CollapseKey().isHidden());
    panel.ExpandKey().click();
    EXPECT_EQ(panel.geometry(), QRect(0, 0, 10, host.window.height()));
    EXPECT_TRUE(panel.ExpandKey().isHidden());
    EXPECT_FALSE(panel.CollapseKey().isHidden());
    panel.CollapseKey().click();
    EXPECT_EQ(panel.width(), 0);
    // One report per click; building the panel at width 0 sends none.
    EXPECT_EQ(host.widths, (std::vector<int>{10, 0}));

    // Headings are disabled pictures; "Trace" and "^" start hidden.
    EXPECT_EQ(panel.HardKey(0).GetStyle(), 20);
    EXPECT_FALSE(panel.HardKey(0).isEnabled());
    EXPECT_TRUE(panel.HardKey(1).isHidden());
    EXPECT_TRUE(panel.HardKey(34).isHidden());
    EXPECT_EQ(panel.HardKey(33).GetStyle(), 22);
    EXPECT_EQ(panel.HardKey(3).GetCaption(), "Channel\nNext");
    EXPECT_EQ(panel.HardKey(3).size(), QSize(54, 36));
}

} // namespace
