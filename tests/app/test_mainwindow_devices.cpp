// The trigger box arriving and leaving while the main window runs, and the
// window's placement on a desktop smaller than the instrument's screen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <memory>
#include <thread>

#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/sysconfig.h"
#include "engine/measurethread.h"
#include "mainwindowfolder.h"
#include "model/channel.h"
#include "platform/hidreports.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "pluggablehid.h"
#include "qtapp.h"
#include "sim/simtriggerbox.h"
#include "testfolder.h"
#include "ui/basedlg.h"
#include "waitlimit.h"

namespace
{
// Main window that counts calls to OnTriggerBoxRemoved in place of the base class's handling, so a
// test can tell one removal from none or from a repeated one.
class CountingDlg : public CMainWindow
{
  public:
    void OnTriggerBoxRemoved() override { ++removed; }
    int removed = 0;
};

// Puts a pluggable HID layer under the window: m_hid decides whether a box is listed, m_box
// records what the window does with it, and m_boxes collects the message texts shown.
class TriggerBoxWatch : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // This state outlives a single test, so it is cleared here and again in TearDown; a box
        // left present would otherwise carry over into the next test.
        EngineState().triggerBoxPresent = 0;
        platform::SetHidReportLayer(m_hid);
    }
    void TearDown() override
    {
        // The windows are locals of the test bodies, so they are already destroyed when the layer
        // is taken away.
        platform::SetHidReportLayer(nullptr);
        EngineState().triggerBoxPresent = 0;
    }
    MainWindowFolder m_window{platform::kIdOk};
    // A reference into m_window, which therefore has to be declared first; m_hid needs m_box in
    // the same way.
    std::vector<std::string>& m_boxes = m_window.boxes;
    std::shared_ptr<sim::CSimTriggerBox> m_box = std::make_shared<sim::CSimTriggerBox>();
    std::shared_ptr<PluggableHid> m_hid = std::make_shared<PluggableHid>(m_box);
};
} // namespace

TEST(MainWindowTables, HidInterfaceNamesMatchTheTriggerBoxOnly)
{
    EXPECT_TRUE(IsTriggerBoxInterfaceName(CMainWindow::HidInterfaceName(0x1314, 0x9722, "/dev/hidraw3")));
    EXPECT_FALSE(IsTriggerBoxInterfaceName(CMainWindow::HidInterfaceName(0x1314, 0x9723, "/dev/hidraw3")));
    EXPECT_FALSE(IsTriggerBoxInterfaceName(CMainWindow::HidInterfaceName(0x046d, 0xc31c, "/dev/hidraw1")));
    // The ids are written as upper-case hex padded to four digits, so 0x0012 becomes 0012, and the
    // path follows the last # unchanged.
    EXPECT_EQ(CMainWindow::HidInterfaceName(0xabcd, 0x0012, "p"), "HID#VID_ABCD&PID_0012#p");
}

TEST_F(TriggerBoxWatch, ABoxThatArrivesIsOpenedAndOneThatLeavesIsClosed)
{
    CountingDlg dlg;
    dlg.CreateChildPanels();
    // A slow period: the test lists the devices itself.
    dlg.StartDeviceWatch(600000);
    EXPECT_TRUE(m_boxes.empty()) << "no box at start: nothing to report";
    EXPECT_EQ(dlg.TriggerBoxCount(), 0);

    m_hid->Plug(true);
    dlg.PollDeviceChanges();
    EXPECT_EQ(dlg.TriggerBoxCount(), 1);
    EXPECT_EQ(EngineState().triggerBoxPresent, 1);
    EXPECT_EQ(m_box->OpenHandles(), 2) << "a read and a write handle";
    // Waits for the write before reading it, and asserts because front() on an empty list is
    // undefined.
    ASSERT_TRUE(m_box->WaitForWrites(1));
    EXPECT_EQ(m_box->WrittenTexts().front(), "*IDN?");
    EXPECT_TRUE(m_boxes.empty());

    // Its triggers reach the active channel.
    dlg.SetChannelCount(2);
    // Channel 1 is made active rather than channel 0, so a trigger that always went to the first
    // channel would fail the test.
    dlg.SetActiveChannelTrace(1, 0);
    dlg.GetChannel(1)->SetRunMode(0);
    m_box->SendTrigger('A');
    EXPECT_TRUE(ProcessEventsUntil([&] { return dlg.GetChannel(1)->IsTriggerSingle() == 1; }, kWaitLimitMs));

    // A listing without changes changes nothing.
    dlg.PollDeviceChanges();
    // Opening the same box a second time would show here as more than two handles.
    EXPECT_EQ(m_box->OpenHandles(), 2);

    m_hid->Plug(false);
    dlg.PollDeviceChanges();
    EXPECT_EQ(dlg.TriggerBoxCount(), 0);
    EXPECT_EQ(EngineState().triggerBoxPresent, 0);
    EXPECT_EQ(m_box->OpenHandles(), 0) << "the handles of a box that left are closed";
    EXPECT_EQ(dlg.removed, 1);
    EXPECT_EQ(dlg.TriggerBox().IsOpen(), 0);

    // Back again: opened again.
    m_hid->Plug(true);
    dlg.PollDeviceChanges();
    EXPECT_EQ(dlg.TriggerBoxCount(), 1);
    EXPECT_EQ(m_box->OpenHandles(), 2);
}

TEST_F(TriggerBoxWatch, AnotherBoxThatLeavesLeavesTheBoxInUseOpen)
{
    CountingDlg dlg;
    dlg.CreateChildPanels();
    dlg.StartDeviceWatch(600000);
    m_hid->Plug(true);
    dlg.PollDeviceChanges();
    ASSERT_EQ(dlg.TriggerBoxCount(), 1);
    // A box of another version comes and goes beside the one in use.
    m_hid->PlugOtherVersion(true);
    // This listing between plugging and unplugging matters: without it the window would never have
    // seen the other box, and its leaving would be no change at all.
    dlg.PollDeviceChanges();
    m_hid->PlugOtherVersion(false);
    dlg.PollDeviceChanges();
    EXPECT_EQ(dlg.TriggerBoxCount(), 1);
    EXPECT_EQ(EngineState().triggerBoxPresent, 1);
    EXPECT_EQ(dlg.TriggerBox().IsOpen(), 1);
    EXPECT_EQ(m_box->OpenHandles(), 2);
    EXPECT_EQ(dlg.removed, 0);
    // Its triggers still reach the active channel.
    dlg.GetChannel(0)->SetRunMode(0);
    m_box->SendTrigger('A');
    EXPECT_TRUE(ProcessEventsUntil([&] { return dlg.GetChannel(0)->IsTriggerSingle() == 1; }, kWaitLimitMs));
    EXPECT_TRUE(m_boxes.empty());

    // The box in use leaving still closes it.
    m_hid->Plug(false);
    dlg.PollDeviceChanges();
    EXPECT_EQ(dlg.TriggerBoxCount(), 0);
    EXPECT_EQ(EngineState().triggerBoxPresent, 0);
    EXPECT_EQ(m_box->OpenHandles(), 0);
    EXPECT_EQ(dlg.removed, 1);
}

TEST_F(TriggerBoxWatch, ABoxPresentAtStartIsOpenedAtOnce)
{
    // Plugged before the window exists and never polled for, so StartDeviceWatch itself has to
    // find the box.
    m_hid->Plug(true);
    CMainWindow dlg;
    dlg.CreateChildPanels();
    dlg.StartDeviceWatch(600000);
    EXPECT_EQ(dlg.TriggerBoxCount(), 1);
    EXPECT_EQ(EngineState().triggerBoxPresent, 1);
    EXPECT_EQ(m_box->OpenHandles(), 2);
}

TEST_F(TriggerBoxWatch, ABoxOfAnotherVersionIsNotOpenedAndIsReported)
{
    // Vendor and product ids are those the interface name check accepts; only the version differs,
    // so a matching name alone must not get a box opened.
    auto other = std::make_shared<sim::CSimTriggerBox>(0x1314, 0x9722, 0x0100);
    auto hid = std::make_shared<PluggableHid>(other);
    // Replaces the layer set in SetUp; TearDown clears whichever one is installed.
    platform::SetHidReportLayer(hid);
    CMainWindow dlg;
    dlg.CreateChildPanels();
    dlg.StartDeviceWatch(600000);
    hid->Plug(true);
    dlg.PollDeviceChanges();
    EXPECT_EQ(dlg.TriggerBoxCount(), 0);
    EXPECT_EQ(EngineState().triggerBoxPresent, 0);
    EXPECT_EQ(other->OpenHandles(), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "Trigger device not found\n");
}

// Each side of the result is the smaller of the screen's and the available area less the frame,
// placed at the area's top left corner. With a 4 x 28 frame on 1366 x 768 that gives 1362 x 740;
// on 1920 x 1080 the remaining 1916 x 1052 is ample and 1366 x 768 stays.
TEST(MainWindowPlacement, ASmallerDesktopGetsTheWindowAtItsAvailableSize)
{
    const QSize screen(1366, 768);
    struct Case
    {
        // Extra width and height the window frame takes, not the size of the framed window.
        QSize frame;
        QRect available;
        QRect placed;
    } cases[] = {
        {{0, 0}, {0, 0, 1366, 768}, {0, 0, 1366, 768}},   // the instrument's screen
        {{0, 0}, {0, 0, 1920, 1080}, {0, 0, 1366, 768}},  // larger: the size is kept
        {{0, 0}, {0, 0, 1280, 800}, {0, 0, 1280, 768}},   // narrower
        {{0, 0}, {0, 32, 1280, 768}, {0, 32, 1280, 768}}, // below a panel
        {{0, 0}, {0, 0, 1366, 740}, {0, 0, 1366, 740}},   // lower
        {{4, 28}, {0, 0, 1366, 768}, {0, 0, 1362, 740}},  // the frame needs room too
        {{4, 28}, {0, 0, 1920, 1080}, {0, 0, 1366, 768}},
        {{0, 0}, {100, 0, 1024, 600}, {100, 0, 1024, 600}}, // a second screen's area
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMainWindow::DesktopPlacement(screen, c.frame, c.available), c.placed)
            << c.available.width() << "x" << c.available.height();
}

TEST_F(TriggerBoxWatch, AtTheDesktopsSizeTheColumnStaysInTheWindow)
{
    CMainWindow dlg;
    dlg.CreateChildPanels();
    // What the placement does on a 1280 x 800 desktop.
    const QRect fit = CMainWindow::DesktopPlacement({1366, 768}, {0, 0}, {0, 0, 1280, 800});
    // The fit is 1280 x 768: the width is cut to the desktop's, the height is already below 800.
    dlg.resize(fit.size());
    QCoreApplication::processEvents();
    const QWidget* client = dlg.Client();
    // Fails if the children's minimum sizes push the client area wider than the desktop. The
    // checks below measure from the actual client width.
    ASSERT_LE(client->width(), 1280);
    const QWidget* menu = dlg.Panel(PanelClass::CDlgMainMenu);
    ASSERT_NE(menu, nullptr);
    // The menu column keeps its 152 pixels at the right edge over the full height; in a client
    // 1280 wide it starts at x = 1128, and the status bar ends there.
    EXPECT_EQ(menu->geometry(), QRect(client->width() - 152, 0, 152, client->height()));
    EXPECT_EQ(dlg.Child(ChildWindow::StatusBar)->geometry(),
              QRect(0, client->height() - 30, client->width() - 152, 30));
    EXPECT_LE(dlg.ChannelArea().right(), client->width() - 152);
}
