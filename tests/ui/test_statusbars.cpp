#include <gtest/gtest.h>

#include <QTest>
#include <thread>

#include "ui/colorstatusbar.h"
#include "ui/dlgstatbar.h"
#include "ui/myhyperlink.h"
#include "uitest.h"
#include "waitlimit.h"

namespace
{

int FixedWidth(const std::string& text)
{
    return int(text.size()) * 10;
}

StatusPaneMap BottomPanes()
{
    StatusPaneMap panes;
    const char* texts[] = {"clock", "cal", "corr", "ext", "Meas", "Ready", "rf", "upd", "recall", "ecal"};
    for (int id = 0; id < 10; ++id)
        panes[id] = StatusPane{id, 0, 0, 0, 0, 1, texts[id], {}, {}};
    return panes;
}

TEST(StatBarLayout, LeftAndRightGroups)
{
    StatusPaneMap panes = BottomPanes();
    ASSERT_EQ(LayoutStatBarPanes(panes, 1000, FixedWidth), 1);
    // Left: 0 (w+2), 1 (w+5), 9 (w+5), 2 (w-25), 8 (w), 1 px apart from x 2.
    EXPECT_EQ(panes[0].Rect(), QRect(2, 2, 52, 25));
    EXPECT_EQ(panes[1].Rect(), QRect(55, 2, 35, 25));
    EXPECT_EQ(panes[9].Rect(), QRect(91, 2, 45, 25));
    EXPECT_EQ(panes[2].Rect(), QRect(137, 2, 15, 25));
    EXPECT_EQ(panes[8].Rect(), QRect(153, 2, 60, 25));
    // Right: 5 (w+5), 4 (w+5), 3 (w-5), 6 (w), 7 (w+5).
    EXPECT_EQ(panes[5].Rect(), QRect(1000 - 55 - 2, 2, 55, 25));
    EXPECT_EQ(panes[4].Rect(), QRect(943 - 45 - 1, 2, 45, 25));
    EXPECT_EQ(panes[3].Rect(), QRect(897 - 25 - 1, 2, 25, 25));
    EXPECT_EQ(panes[6].Rect(), QRect(871 - 20 - 1, 2, 20, 25));
    EXPECT_EQ(panes[7].Rect(), QRect(850 - 35 - 1, 2, 35, 25));

    // Hiding pane 1 moves 9, 2 and 8 left by its width + 1; hiding 3 moves
    // 6 and 7 right by its width + 1.
    StatusPaneMap fewer = panes;
    fewer[1].shown = 0;
    fewer[3].shown = 0;
    LayoutStatBarPanes(fewer, 1000, FixedWidth);
    for (int id : {9, 2, 8})
        EXPECT_EQ(fewer[id].x, panes[id].x - 36) << id;
    for (int id : {6, 7})
        EXPECT_EQ(fewer[id].x, panes[id].x + 26) << id;
    // "Ready" and "Meas" keep their places even when hidden.
    fewer[4].shown = 0;
    LayoutStatBarPanes(fewer, 1000, FixedWidth);
    EXPECT_EQ(fewer[6].x, panes[6].x + 26);

    StatusPaneMap none;
    EXPECT_EQ(LayoutStatBarPanes(none, 1000, FixedWidth), 0);
}

TEST(StatBarLayout, LongTextsOnTheLeftEndBeforeTheRightGroup)
{
    StatusPaneMap panes = BottomPanes();
    // The remote state and a lock's text, long enough together to reach
    // past "Meas" and "Ready" at a bar width of 1000.
    panes[9].text = std::string(40, 'r');
    panes[8].text = std::string(45, 'k');
    ASSERT_EQ(LayoutStatBarPanes(panes, 1000, FixedWidth), 1);
    int rightGroup = 1000;
    for (int id : {5, 4, 3, 6, 7})
        rightGroup = std::min(rightGroup, panes[id].x);
    for (int id : {0, 1, 9, 2, 8})
        EXPECT_LT(panes[id].x + panes[id].width, rightGroup) << id;
    // The right group keeps the places a short left side gives it.
    StatusPaneMap shortLeft = BottomPanes();
    LayoutStatBarPanes(shortLeft, 1000, FixedWidth);
    for (int id : {5, 4, 3, 6, 7})
        EXPECT_EQ(panes[id].Rect(), shortLeft[id].Rect()) << id;
    // The first long pane keeps its full width as long as it fits.
    EXPECT_EQ(panes[9].width, 405);
}

TEST(StatBarLayout, PanesWithoutRoomStayOutOfTheRightGroup)
{
    // A bar so narrow that the clock itself is cut short before "Meas":
    // the remote state's pane after it has no room left at all.
    StatusPaneMap panes;
    panes[0] = StatusPane{0, 0, 0, 0, 0, 1, std::string(20, 'c'), {}, {}};
    panes[4] = StatusPane{4, 0, 0, 0, 0, 1, "Meas", {}, {}};
    panes[5] = StatusPane{5, 0, 0, 0, 0, 1, "Ready", {}, {}};
    panes[statpane::Remote] = StatusPane{statpane::Remote, 0, 0, 0, 0, 1, std::string(30, 'r'), {}, {}};
    ASSERT_EQ(LayoutStatBarPanes(panes, 250, FixedWidth), 1);
    const int rightGroup = panes[4].x;
    ASSERT_EQ(rightGroup, 250 - 55 - 2 - 45 - 1);
    EXPECT_EQ(panes[0].Rect(), QRect(2, 2, rightGroup - 3, 25));
    for (int id : {0, statpane::Remote})
        EXPECT_LT(panes[id].x + panes[id].width, rightGroup) << id;
    EXPECT_EQ(panes[statpane::Remote].width, 0);
}

TEST(StatBarLayout, ClockText)
{
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    EXPECT_EQ(StatBarClockText(t), "2026-3-7 09:05");
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    EXPECT_EQ(StatBarClockText(t), "2026-12-31 23:59");
}

class StatusBarTest : public ::testing::Test
{
  protected:
    void SetUp() override { EnsureApp(); }
};

TEST_F(StatusBarTest, BottomBarPanesAndRepaints)
{
    CDlgStatBar bar;
    bar.resize(1024, 30);
    EXPECT_EQ(bar.GetPaneText(statpane::Ready), "Ready");
    EXPECT_EQ(bar.GetPaneText(statpane::Ecal), "ECal in progress...");
    EXPECT_EQ(bar.GetPaneText(statpane::Remote), "Remote");
    EXPECT_EQ(bar.GetPaneText(statpane::KeyLock), "Keyboard Lock");
    EXPECT_EQ(bar.GetPaneText(12), "");
    const StatusPaneMap panes = bar.Panes();
    EXPECT_FALSE(panes.at(statpane::Remote).shown) << "local operation at the start";
    EXPECT_EQ(panes.at(statpane::ExtRef).fillColour, QColor(0xB0, 0x6F, 0x68));
    EXPECT_EQ(panes.at(statpane::RfOff).textColour, QColor(255, 255, 255));
    EXPECT_TRUE(panes.at(statpane::Meas).shown);
    EXPECT_FALSE(panes.at(statpane::UpdateOff).shown);

    const int before = bar.Repaints();
    bar.SetPaneText(statpane::Ready, "Ready");
    bar.SetPaneState(statpane::Meas, 1);
    EXPECT_EQ(bar.Repaints(), before);
    bar.SetPaneText(statpane::Ready, "Connecting");
    bar.SetPaneState(statpane::Ecal, 1);
    EXPECT_EQ(bar.Repaints(), before + 2);
    const int ecalAlone = bar.Panes().at(statpane::Ecal).x;
    const int readyLong = bar.Panes().at(statpane::Ready).x;
    EXPECT_LT(readyLong, panes.at(statpane::Ready).x); // a longer text takes more room
    bar.SetPaneState(statpane::CalInProgress, 1);
    const StatusPaneMap after = bar.Panes();
    EXPECT_EQ(after.at(statpane::Ecal).x, ecalAlone + after.at(statpane::CalInProgress).width + 1);
}

TEST_F(StatusBarTest, WorkerThreadsReachTheBarThroughItsOwnThread)
{
    CDlgStatBar bar;
    bar.resize(1024, 30);
    const int before = bar.Repaints();
    std::thread worker(
        [&]
        {
            for (int i = 0; i < 200; ++i)
            {
                bar.SetPaneText(statpane::Ecal, "ECal step " + std::to_string(i));
                bar.SetPaneState(statpane::Ecal, i % 2);
            }
        });
    worker.join();
    // Nothing was laid out or repainted on the worker; the queued calls run here.
    EXPECT_EQ(bar.Repaints(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.Repaints(), before + 399); // the first hide changed nothing
    EXPECT_EQ(bar.GetPaneText(statpane::Ecal), "ECal step 199");
}

TEST_F(StatusBarTest, BottomBarLooks)
{
    CDlgStatBar bar;
    bar.resize(1024, 30);
    bar.SetPaneState(statpane::RfOff, 1);
    const QImage image = bar.grab().toImage();
    const QRect ready = bar.Panes().at(statpane::Ready).Rect();
    EXPECT_EQ(image.pixelColor(ready.center().x(), ready.top() + 6), QColor(0x78, 0x78, 0x78));
    const QRect rf = bar.Panes().at(statpane::RfOff).Rect();
    EXPECT_EQ(image.pixelColor(rf.left() + 3, rf.top() + 6), QColor(0xB0, 0x6F, 0x68));
    if (const char* dir = std::getenv("ORVIX_UI_SNAPSHOT_DIR"))
        image.save(QString("%1/statbar.png").arg(dir));
}

TEST_F(StatusBarTest, NarrowBarDrawsNoFrameInsideMeas)
{
    CDlgStatBar bar;
    bar.resize(250, 30);
    bar.SetPaneText(statpane::Remote, "Remote: press System > Remote to return to local");
    bar.SetPaneState(statpane::Remote, 1);
    const QImage image = bar.grab().toImage();
    const QRect meas = bar.Panes().at(statpane::Meas).Rect();
    // Below the fill's top edge and above the text: only the fill colour
    // between the pane's own bevels, and the bar's own colour in the gap
    // before it, where the pane without room ends.
    for (int x = meas.left() + 2; x <= meas.right() - 2; ++x)
        EXPECT_EQ(image.pixelColor(x, meas.top() + 5), QColor(0x78, 0x78, 0x78)) << x;
    EXPECT_EQ(image.pixelColor(meas.left() - 1, meas.top() + 5), ColorFromRef(0x787F82));
}

TEST_F(StatusBarTest, ChannelBarActivatesAndAnimates)
{
    CColorStatusBar bar(0);
    bar.resize(600, 24);
    bar.AddPane(0, 0, 0, 100, 24, "", 1);
    bar.AddPane(1, 110, 2, 120, 20, "Start 1 MHz", 1);
    int repaints = bar.Repaints();
    bar.SetPaneText(1, "Start 1 MHz");
    bar.ShowPane(1, 1);
    EXPECT_EQ(bar.Repaints(), repaints);
    bar.SetPaneText(1, "Start 2 MHz");
    EXPECT_EQ(bar.Repaints(), repaints + 1);

    bool displayUpdate = false;
    CColorStatusBar::SetDisplayUpdateQuery([&] { return displayUpdate; });
    repaints = bar.Repaints();
    bar.SetActive(1);
    EXPECT_EQ(bar.Repaints(), repaints); // display update off
    EXPECT_EQ(bar.IsActive(), 1);
    displayUpdate = true;
    bar.SetActive(0);
    EXPECT_EQ(bar.Repaints(), repaints + 1);
    CColorStatusBar::SetDisplayUpdateQuery({});

    int activations = 0;
    bar.SetActivateHandler([&] { ++activations; });
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(300, 10));
    EXPECT_EQ(bar.IsActive(), 1);
    EXPECT_EQ(activations, 1);

    bar.EnableBusyAnimation(true);
    int widest = 0;
    for (int i = 0; i < 98; ++i)
    {
        bar.BusyTick();
        widest = std::max(widest, bar.BusyBarWidth());
        if (i < 97)
        {
            EXPECT_EQ(bar.BusyProgress(), i + 1);
        }
    }
    EXPECT_EQ(widest, 96); // 97 is drawn and erased in the same tick
    EXPECT_EQ(bar.BusyProgress(), 0);
    EXPECT_EQ(bar.BusyBarWidth(), 0);
    for (int i = 0; i < 40; ++i)
        bar.BusyTick();
    const QImage image = bar.grab().toImage();
    EXPECT_NEAR(image.pixelColor(2, 10).red(), 187, 3); // light at the left edge
    EXPECT_LT(image.pixelColor(40, 10).red(), 100);
    if (const char* dir = std::getenv("ORVIX_UI_SNAPSHOT_DIR"))
        image.save(QString("%1/channelbar.png").arg(dir));
    bar.EnableBusyAnimation(false);
}

// The channel number pane is 40 px wide; "CH10" to "CH16" must be drawn
// whole inside its bevel, with the fill showing at both inner edges.
TEST_F(StatusBarTest, ChannelNumberFitsItsPane)
{
    const QColor fill = ColorFromRef(0x0005BEFA);
    for (const char* text : {"CH1", "CH10", "CH16"})
    {
        CColorStatusBar bar(1);
        bar.resize(200, 38);
        bar.AddPane(0, 2, 2, 40, 34, text, 1);
        bar.SetPaneTextColor(0, ColorFromRef(0x005A5A5A));
        bar.SetPaneBkColor(0, fill);
        const QImage image = bar.grab().toImage();
        // The pane's inside, less its two bevel frames.
        const QRect inside(4, 4, 36, 30);
        auto ink = [&](int x)
        {
            int n = 0;
            for (int y = inside.top(); y <= inside.bottom(); ++y)
            {
                const QColor c = image.pixelColor(x, y);
                const int distance = std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green()) +
                                     std::abs(c.blue() - fill.blue());
                n += distance > 60 ? 1 : 0;
            }
            return n;
        };
        EXPECT_EQ(ink(inside.left()), 0) << text;
        EXPECT_EQ(ink(inside.right()), 0) << text;
        int first = -1, last = -1;
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (ink(x) > 0)
            {
                if (first < 0)
                    first = x;
                last = x;
            }
        // Legible: the text still spans most of the pane.
        EXPECT_GT(last - first, 18) << text;
    }
}

TEST(HyperLink, TextDecidesTheEntry)
{
    struct Case
    {
        const char* text;
        int ports;
        LinkAction action;
    };
    const Case cases[] = {
        {"Start 1 MHz", 2, LinkAction::StimulusStart},
        {"Start -10 dBm", 2, LinkAction::PowerStart},
        {"Stop 3 GHz", 2, LinkAction::StimulusStop},
        {"Stop 0 dBm", 2, LinkAction::PowerStop},
        {"Center 1 GHz", 2, LinkAction::Center},
        {"Span 2 GHz", 2, LinkAction::Span},
        {"IFBW 70 kHz", 2, LinkAction::IfBandwidth},
        {"Power 0 dBm", 2, LinkAction::Power},
        {"Power 0 dBm", 1, LinkAction::None},
        {"CW 1 GHz", 2, LinkAction::CwFreq},
        {"Hz", 2, LinkAction::Points}, // "Hz" at the first character does not count
        {"Points 201", 2, LinkAction::Points},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkActionFor(c.text, c.ports), c.action) << c.text;
}

TEST_F(StatusBarTest, LabelClickActivatesFirstAndOpensOnlyInSweepsThatHaveIt)
{
    CMyHyperLink link;
    link.SetLinkText("Start 1 MHz");
    EXPECT_FALSE(link.isHidden());
    bool active = false;
    int sweep = 1;
    std::vector<LinkAction> opened;
    link.SetChannel({[&] { return active; }, [&] { active = true; }, [&] { return sweep; }, [] { return 2; },
                     [&](LinkAction a) { opened.push_back(a); }});
    link.OnClicked();
    EXPECT_TRUE(active);
    EXPECT_TRUE(opened.empty()); // after the pause
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.empty(); }, kWaitLimitMs)) << "the page opened";
    EXPECT_EQ(opened, (std::vector<LinkAction>{LinkAction::StimulusStart}));
    sweep = 3;
    link.OnClicked();
    EXPECT_EQ(opened.size(), 1u);
}

} // namespace
