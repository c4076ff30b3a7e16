// Presses on the graphs of the real main window (offscreen): the graph's
// channel and trace, or the trace whose legend entry is hit, become the
// active ones, with the channel frames and the main menu's value lines
// following; a reference-position drag shows on the Scale page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <cstdlib>

#include "app/globals.h"
#include "app/orvixapp.h"
#include "app/orvixdlg.h"
#include "app/stateinifile.h"
#include "app/sysconfig.h"
#include "engine/instrumentvalues.h"
#include "menus/response/dlgscale.h"
#include "model/graphdlgcontainer.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "plot/channelwnd.h"
#include "plot/graphdlg.h"
#include "qtapp.h"
#include "testfolder.h"
#include "ui/dlgmainmenu.h"

namespace
{
void Pump()
{
    // Handling an event can queue further ones, such as a layout followed by a repaint, so several
    // passes are made.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
{
    // Qt keeps two things apart: the button that caused the event, which is none for a move, and
    // the buttons held down after it. For a press the held buttons include the left one, for its
    // release they no longer do. sendEvent delivers before it returns, so a test can check the
    // effect at once.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void Click(QWidget* w, QPoint p)
{
    Mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
}

// The colour of frame ring 1's top edge, which differs for the active channel.
bool FramedActive(CChannelWnd& window)
{
    // grab() renders the widget into a picture, which works offscreen too. The pixel in row 1, 20
    // columns in, is compared with the active colour. A COLORREF stores red in its lowest byte, so
    // the parts are taken out one by one for QColor.
    const QImage image = window.grab().toImage();
    const COLORREF c = CChannelWnd::FrameColor(1, true, true);
    return image.pixelColor(20, 1) == QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

class MainWindowGraphs : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        TestQtApp();
        COrvixDlg::RemoteServersEnabled() = false;
        COrvixDlg::EngineEnabled() = false;
        platform::SetProgramFolder(m_folder.Path());
        // The program folder belongs to the shared application object, so the old one is kept for
        // TearDown.
        m_savedProgramFolder = theApp.m_strProgramFolder;
        theApp.m_strProgramFolder = m_folder.Path() + "/";
        ApplyCapacity(2);
        g_WorkerRunFlag = 1;
        g_SweepAbort = 0;
        g_SweepIdle = 1;
        g_Connected = 0;
        g_IdentityRecord = IdentityRecord{};
        platform::SetMessageBoxHandler([](const std::string&, const std::string&, unsigned)
                                       { return platform::kIdYes; });
    }
    void TearDown() override
    {
        platform::SetMessageBoxHandler({});
        theApp.m_strProgramFolder = m_savedProgramFolder;
    }
    TestFolder m_folder;
    std::string m_savedProgramFolder;
};

std::string FormatValueLine(const std::string& format)
{
    // The expected text is loaded from the string resources through the menu's own lookup, so the
    // test does not depend on its wording.
    return CStateIniFile::LoadResString(MainMenuFormatTextId(format));
}

} // namespace

TEST_F(MainWindowGraphs, PressesOnAGraphOrALegendMakeThatChannelAndTraceActive)
{
    COrvixDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    dlg.SetChannelCount(2);
    dlg.ArrangeChannels();
    CGraphDlgContainer& second = *dlg.GetChannel(1);
    second.SetTraceCount(2);
    // Both traces get a different parameter and format, so the menu's two value lines tell which
    // of them is active.
    second.GetTrace(0)->SetParameterName("S21");
    second.GetTrace(0)->SetFormat("Phase");
    second.GetTrace(1)->SetParameterName("S12");
    second.GetTrace(1)->SetFormat("SWR");
    Pump();
    auto* menu = dlg.PanelAs<CDlgMainMenu>(PanelClass::CDlgMainMenu);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible());
    CChannelWnd& firstWnd = *dlg.GetChannelWindow(0);
    CChannelWnd& secondWnd = *dlg.GetChannelWindow(1);
    ASSERT_TRUE(secondWnd.isVisible());
    ASSERT_EQ(secondWnd.Graphs().size(), 1u) << "both traces in one graph";
    CGraphDlg& graph = *secondWnd.Graphs()[0];
    graph.grab();
    // The starting point matters: with channel 1 already active, the presses below would have
    // nothing to change.
    ASSERT_EQ(dlg.GetActiveChannel(), 0);
    EXPECT_TRUE(FramedActive(firstWnd));
    EXPECT_FALSE(FramedActive(secondWnd));

    // A press inside channel 2's plot.
    Click(&graph, QPoint(graph.width() / 2, graph.height() / 2));
    EXPECT_EQ(dlg.GetActiveChannel(), 1);
    EXPECT_EQ(dlg.GetActiveTrace(), 0);
    EXPECT_EQ(second.IsActive(), 1);
    EXPECT_EQ(dlg.GetChannel(0)->IsActive(), 0);
    EXPECT_FALSE(FramedActive(firstWnd));
    EXPECT_TRUE(FramedActive(secondWnd));
    EXPECT_EQ(menu->Key(0).GetValueText(), "S21");
    EXPECT_EQ(menu->Key(1).GetValueText(), FormatValueLine("Phase"));

    // A press on trace 2's legend entry.
    graph.grab();
    // The graph is painted before the legend rectangle is read. The check for a positive width
    // makes sure that there is an entry to hit, as the middle of an empty rectangle would be no
    // legend press.
    const ScreenRect entry = second.GetTrace(1)->GetTitleRect();
    ASSERT_LT(entry.left, entry.right);
    Click(&graph, QPoint((entry.left + entry.right) / 2, (entry.top + entry.bottom) / 2));
    EXPECT_EQ(dlg.GetActiveChannel(), 1);
    EXPECT_EQ(dlg.GetActiveTrace(), 1);
    // The active trace is held in several places: the main window, the channel, the graph and a
    // flag on each trace. All have to agree after a press.
    EXPECT_EQ(second.GetActiveTrace(), 1);
    EXPECT_EQ(graph.GetActiveTrace(), 1);
    EXPECT_EQ(second.GetTrace(1)->IsActiveTrace(), 1);
    EXPECT_EQ(second.GetTrace(0)->IsActiveTrace(), 0);
    EXPECT_EQ(menu->Key(0).GetValueText(), "S12");
    EXPECT_EQ(menu->Key(1).GetValueText(), FormatValueLine("SWR"));
    if (const char* keep = std::getenv("ORVIX_KEEP_SCREEN"))
        dlg.grab().toImage().save(QString(keep));

    // Back to channel 1 with a press on its graph.
    CGraphDlg& firstGraph = *firstWnd.Graphs()[0];
    Click(&firstGraph, QPoint(firstGraph.width() / 2, firstGraph.height() / 2));
    EXPECT_EQ(dlg.GetActiveChannel(), 0);
    EXPECT_EQ(dlg.GetActiveTrace(), 0);
    EXPECT_EQ(second.IsActive(), 0);
    // The first channel was left as created, so the expected name is read from its trace and not
    // written down here.
    EXPECT_EQ(menu->Key(0).GetValueText(), dlg.GetChannel(0)->GetTrace(0)->GetParameterName());
    EXPECT_TRUE(FramedActive(firstWnd));
}

TEST_F(MainWindowGraphs, ReferencePositionDragShowsOnTheScalePage)
{
    COrvixDlg dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    Pump();
    auto* scale = dlg.PanelAs<CDlgScale>(PanelClass::CDlgScale);
    ASSERT_NE(scale, nullptr);
    dlg.ShowMenuPanel(scale);
    scale->RefreshKeys();
    CTraceInfo& trace = *dlg.GetChannel(0)->GetTrace(0);
    // The drag starts at half height, where the reference line lies at position 5, the middle of
    // the range 0 to 10.
    ASSERT_EQ(trace.GetRefPosition(), 5);
    ASSERT_EQ(scale->Key(5).GetValueText(), "5");

    CGraphDlg& graph = *dlg.GetChannelWindow(0)->Graphs()[0];
    graph.grab();
    Mouse(&graph, QEvent::MouseButtonPress, QPoint(40, graph.height() / 2), Qt::LeftButton);
    Mouse(&graph, QEvent::MouseMove, QPoint(40, 0), Qt::LeftButton); // above the top row
    // Dragging to y = 0 goes beyond the top row and the position stops at 10. It is checked before
    // the button is released, so the trace, the graph and the Scale page have to follow during the
    // drag itself.
    EXPECT_EQ(trace.GetRefPosition(), 10);
    EXPECT_EQ(graph.GetReferencePosition(), 10);
    EXPECT_EQ(scale->Key(5).GetValueText(), "10");
    Mouse(&graph, QEvent::MouseMove, QPoint(40, graph.height()), Qt::LeftButton); // below the bottom row
    Mouse(&graph, QEvent::MouseButtonRelease, QPoint(40, graph.height()), Qt::NoButton);
    // The same at the other end: a pointer at the full height of the graph gives 0, and the
    // release leaves that value in place.
    EXPECT_EQ(trace.GetRefPosition(), 0);
    EXPECT_EQ(scale->Key(5).GetValueText(), "0");
}
