/*
 * Presses the Display page's soft keys on a MenuTestHost and checks three things after each press:
 * the trace or channel model, the key texts, and what the host recorded, such as repaints, pane
 * texts and layout requests. The host's constructor makes the pages and installs itself as both
 * hosts, so the tests look a page up with Pages::Find only once a host exists. Nothing is swept
 * here; where a trace needs data, the test writes the points and has the host format them. The
 * last test sends double clicks to real graph views and follows them through a notifier to the
 * page.
 */
#include <gtest/gtest.h>

#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "menus/response/dlgdisplay.h"
#include "model/tracechangenotifier.h"
#include "platform/messagebox.h"
#include "plot/channelwnd.h"
#include "plot/graphview.h"

#include <QMouseEvent>

namespace
{
// Positions for page->Key(), not the control numbers that Press takes: the Grid key is position 19
// but is pressed as 1224.
enum
{
    kActiveTraceKey = 0,
    kDisplayKey = 7,
    kDataMathKey = 9,
    kTitleLabelKey = 13,
    kUpdateKey = 18,
    kGridKey = 19,
    kMultiScreenKey = 20,
    kSplitKey = 21,
};

// A page to stand for the sub-pages the Display keys open.
struct SubPages
{
    explicit SubPages(MenuTestHost& host)
    {
        // Placing a page makes it a child of the host's window. A SubPages must therefore be
        // declared after its host, so that it goes first; otherwise the window would delete
        // elements of this array as its children.
        for (auto& p : pages)
        {
            host.Place(&p);
            // AddPanel and not the host's Add, which would also put the page in the list that the
            // host's destructor deletes.
            host.AddPanel(&p);
        }
        // The pages follow the order of the numbers: pages[0] opens for 1032 and pages[5] for
        // 1304.
        int i = 0;
        for (int id : {1032, 1003, 1135, 1136, 1020, 1304})
            Pages::Find<CDlgDisplay>()->SetSubPage(id, &pages[size_t(i++)]);
    }
    std::array<CBaseDlg, 6> pages;
};

TEST(DisplayPage, ActiveTraceKeyNeedsASecondTraceOrChannel)
{
    MenuTestHost host(4, 1);
    SubPages sub(host);
    CDlgDisplay* page = Pages::Find<CDlgDisplay>();
    ASSERT_TRUE(host.Press(1020));
    EXPECT_FALSE(page->Key(kActiveTraceKey).isEnabled());
    // The trace is added on the model, not by a key, so the page is left and opened again before
    // its keys are read.
    host.PressTitle();
    host.Channel().AddTraces(1);
    ASSERT_TRUE(host.Press(1020));
    EXPECT_TRUE(page->Key(kActiveTraceKey).isEnabled());
    EXPECT_EQ(page->Key(4).GetValueText(), "2");
    EXPECT_TRUE(host.Press(1032));
    EXPECT_EQ(host.Active(), &sub.pages[0]);
}

TEST(DisplayPage, DataToMemoryEnablesDataMathAndNormalizeDividesByIt)
{
    MenuTestHost host;
    SubPages sub(host);
    CDlgDisplay* page = Pages::Find<CDlgDisplay>();
    CTrace& t = host.Trace();
    const int n = host.Channel().GetPoints();
    t.SetPointCount(n);
    t.SetFormat("Log Mag");
    for (int i = 0; i < n; ++i)
        t.SetCorrectedPoint(i, {1.0 + i, -0.5 * i});
    host.ReformatTrace(host.Channel(), t); // the held sweep, formatted: above 0 dB from point 1 on
    // Makes sure the trace is not flat beforehand, so that the zeros at the end can only come from
    // the division. Point 1 is 2 - 0.5j, magnitude about 2.06 or 6.3 dB.
    ASSERT_GT(t.GetFormattedData()[n - 1], 1.0);
    ASSERT_TRUE(host.Press(1020));
    EXPECT_FALSE(page->Key(kDataMathKey).isEnabled());
    EXPECT_FALSE(host.Press(1304));
    ASSERT_TRUE(host.Press(1137)); // Data->Memory
    EXPECT_EQ(t.IsMemoryStored(), 1);
    EXPECT_TRUE(page->Key(kDataMathKey).isEnabled());
    const CTrace::Complex* memory = t.GetMemoryData();
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(memory[i], CTrace::Complex(1.0 + i, -0.5 * i)) << i;
    EXPECT_EQ(t.DisplaySetting(), TraceDisplay::Data);
    // Operation 4 is math off and 0 is Data/Mem; storing the memory alone starts no math.
    EXPECT_EQ(t.GetMathOperation(), 4);
    // Each point is divided by its own copy, which gives 1, or 0 dB.
    ASSERT_TRUE(host.Press(1865)); // Normalize
    EXPECT_EQ(t.GetMathOperation(), 0);
    EXPECT_EQ(page->Key(kDataMathKey).GetValueText(), "Data/Mem");
    // The channel is not swept here: the data over the memory are there at once.
    for (int i = 0; i < n; ++i)
        ASSERT_EQ(t.GetFormattedData()[i], 0.0) << i;
}

TEST(DisplayPage, RecalledMemoryModeCountsAsStoredMemory)
{
    // Data->Memory is not pressed here, so the stored flag follows from the mode alone: 1 and 2
    // show the memory and set it, 3 shows nothing and leaves it 0. The doubled ampersand is how Qt
    // writes a plain one in a key text.
    for (auto [mode, text] : {std::pair{1, "Memory"}, {2, "Data && Memory"}, {3, "OFF"}})
    {
        MenuTestHost host;
        CTrace& t = host.Trace();
        t.SetDisplayMode(mode);
        ASSERT_TRUE(host.Press(1020));
        EXPECT_EQ(Pages::Find<CDlgDisplay>()->Key(kDisplayKey).GetValueText(), text);
        EXPECT_EQ(t.IsMemoryStored(), mode == 3 ? 0 : 1);
    }
}

// A held channel does not repaint by itself: the Grid key shows its new
// setting on every channel at once.
TEST(DisplayPage, GridKeyRepaintsEveryChannel)
{
    MenuTestHost host(4, 2);
    ASSERT_TRUE(host.Press(1020));
    for (int press = 1; press <= 2; ++press)
    {
        ASSERT_TRUE(host.Press(1224));
        // The host starts with the grid shown, so odd presses hide it and even ones bring it back.
        EXPECT_EQ(host.GridShown().load(), press % 2 ? 0 : 1);
        EXPECT_EQ(host.invalidations[0], press);
        EXPECT_EQ(host.invalidations[1], press);
    }
}

TEST(DisplayPage, UpdateGridAndTitle)
{
    MenuTestHost host(4, 2);
    CDlgDisplay* page = Pages::Find<CDlgDisplay>();
    ASSERT_TRUE(host.Press(1020));
    ASSERT_TRUE(host.Press(1142)); // Update off
    EXPECT_EQ(host.DisplayUpdate().load(), 0);
    EXPECT_EQ(page->Key(kUpdateKey).GetValueText(), "OFF");
    EXPECT_EQ(host.GetPaneText(7), "Update off");
    EXPECT_EQ(host.GetPaneState(7), 1);
    // Sweeps no longer redraw.
    host.InvalidateChannel(0);
    EXPECT_TRUE(host.invalidations.empty());
    ASSERT_TRUE(host.Press(1142)); // Update on
    EXPECT_EQ(host.GetPaneState(7), 0);
    // Exactly one repaint for each channel: the request made while Update was off was dropped, not
    // kept for later.
    EXPECT_EQ(host.invalidations[0], 1);
    EXPECT_EQ(host.invalidations[1], 1);
    ASSERT_TRUE(host.Press(1224));
    EXPECT_EQ(host.GridShown().load(), 0);
    EXPECT_EQ(page->Key(kGridKey).GetValueText(), "OFF");

    ASSERT_TRUE(host.Press(1139)); // Title Label
    EXPECT_EQ(host.Channel().IsTitleShown(), 1);
    EXPECT_EQ(page->Key(kTitleLabelKey).GetCheck(), 1);
    // The press only asks for a text and leaves a callback with the host. The title changes when
    // the test calls that callback, as a finished entry would.
    ASSERT_TRUE(host.Press(1140)); // Edit Title Label
    EXPECT_EQ(host.stringInputTitle, "Edit Channel1 Title");
    ASSERT_TRUE(host.pendingStringInput);
    host.pendingStringInput("Filter 1");
    EXPECT_EQ(host.Channel().GetChannelTitle(), "Filter 1");
    // MultiScreen and its setting can be reached from the page.
    EXPECT_TRUE(page->Key(kMultiScreenKey).isEnabled());
    EXPECT_TRUE(page->Key(kSplitKey).isEnabled());
    ASSERT_TRUE(host.Press(1375));
    EXPECT_EQ(host.SplitScreen(), 1);
    EXPECT_EQ(page->Key(kMultiScreenKey).GetValueText(), "ON");
    ASSERT_TRUE(host.Press(1375));
    EXPECT_EQ(host.SplitScreen(), 0);
    EXPECT_EQ(page->Key(kMultiScreenKey).GetValueText(), "OFF");
}

TEST(DisplayPage, SplitSettingWithOneMonitorSaysSo)
{
    MenuTestHost host;
    std::string shown;
    // Takes the place of the message box, so the press returns at once. It writes to a local by
    // reference and so has to be replaced before the test ends.
    auto old = platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string&, unsigned)
        {
            shown = text;
            return platform::kIdOk;
        });
    ASSERT_TRUE(host.Press(1020));
    ASSERT_TRUE(host.Press(1733));
    EXPECT_EQ(shown, "There are no other dispalyable devices!");
    EXPECT_EQ(host.splitScreenSetups, 0);
    EXPECT_EQ(host.monitorRescans, 1) << "the monitors are read at the press";
    // A second monitor: the dialog instead of the message.
    shown.clear();
    // The host's MonitorCount returns this field.
    host.monitors = 2;
    ASSERT_TRUE(host.Press(1733));
    platform::SetMessageBoxHandler(old);
    EXPECT_EQ(shown, "");
    EXPECT_EQ(host.splitScreenSetups, 1);
}

// The main window's notifier hands a double click to the Display page.
struct DoubleClickToDisplay : CTraceChangeNotifier
{
    // Registered for the object's lifetime, so that a double click in a graph view reaches the
    // page's static handler without a main window.
    DoubleClickToDisplay() { SetTraceChangeNotifier(this); }
    ~DoubleClickToDisplay() override { SetTraceChangeNotifier(nullptr); }
    void ToggleMaximizeOnDoubleClick(int channel) override { CDlgDisplay::ToggleMaximizeOnDoubleClick(channel); }
};

// Double-clicks the middle of the widget. sendEvent runs the handlers before it returns, so the
// caller can check the result on its next line.
void DoubleClick(QWidget* w)
{
    const QPoint p(w->width() / 2, w->height() / 2);
    QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(DisplayPage, DoubleClickInAGraphMaximisesTheChannelThenTheTrace)
{
    MenuTestHost host(4, 2);
    DoubleClickToDisplay notifier;
    CChannel& ch = host.Channel(0);
    ch.SetTraceCount(2);
    ch.SetGraphCount(1); // two graphs side by side
    // Children of the host's window that live on the stack: declared after the host, they go
    // before the window can delete them and before their channels.
    CChannelWnd first(&ch, &host.window), second(&host.Channel(1), &host.window);
    first.setGeometry(0, 0, 560, 400);
    second.setGeometry(560, 0, 560, 400);
    first.show();
    second.show();
    ASSERT_EQ(first.Graphs().size(), 2u);
    CGraphView* graph = first.Graphs()[0];
    CGraphView* otherGraph = first.Graphs()[1];
    // A reference to the host's own setting, so each check below reads the value as it is then.
    RelaxedAtomic<int>& maximized = host.MaximizeChannel();
    ASSERT_EQ(maximized, 0);

    // Two channels side by side: the channel first.
    DoubleClick(graph);
    EXPECT_EQ(maximized, 1);
    EXPECT_EQ(ch.IsMaximizeTrace(), 0);
    // The channel alone: now its trace.
    DoubleClick(graph);
    EXPECT_EQ(maximized, 1);
    EXPECT_EQ(ch.IsMaximizeTrace(), 1);
    EXPECT_TRUE(graph->isVisible());
    EXPECT_TRUE(otherGraph->isHidden()) << "only the active trace's graph";
    EXPECT_EQ(graph->geometry().width(), first.Graphs()[0]->parentWidget()->width() - 8);
    // Both maximised: back to every channel and every trace.
    const int layouts = host.Channel(1).ViewRequests().layoutGraphs;
    DoubleClick(graph);
    EXPECT_EQ(maximized, 0);
    EXPECT_EQ(ch.IsMaximizeTrace(), 0);
    EXPECT_TRUE(otherGraph->isVisible());
    // Compared with the count taken just before the click, since the channel may have been laid
    // out earlier.
    EXPECT_GT(host.Channel(1).ViewRequests().layoutGraphs, layouts) << "every channel is laid out again";

    // MultiScreen shows each channel on its own: no maximised channel.
    host.SplitScreen() = 1;
    DoubleClick(graph);
    EXPECT_EQ(maximized, 0);
    EXPECT_EQ(ch.IsMaximizeTrace(), 0);
    host.SplitScreen() = 0;

    // The shortcut keys run the same handlers.
    CSoftKeyNav::Instance().DispatchKey('I');
    EXPECT_EQ(maximized, 1);
    CSoftKeyNav::Instance().DispatchKey('J');
    EXPECT_EQ(ch.IsMaximizeTrace(), 1);
}
} // namespace
