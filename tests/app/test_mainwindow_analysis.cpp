// The Average and limit pages in the shown main window: reached from the main
// menu and the menu bar, the limit table docked under the graphs and edited
// with the keyboard; the segment table edited the same way.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <complex>
#include <functional>

#include "fixture/fixturesimulator.h"
#include "menus/analysis/dlgaverage.h"
#include "menus/analysis/dlgfixture.h"
#include "menus/analysis/dlgeditlimitline.h"
#include "menus/analysis/dlglimittest.h"
#include "menus/analysis/dlgripplelimit.h"
#include "menus/common/pages.h"
#include "menus/response/dlgdisplay.h"
#include "menus/system/dlgsegtable.h"
#include "menus/system/dlgsweepsetup.h"
#include "model/channel.h"
#include "routedmainwindow.h"
#include "softkeypress.h"
#include "ui/editlistctrl.h"
#include "ui/keytablepage.h"
#include "ui/controlids.h"
#include "ui/soliddlg.h"

namespace
{
class AnalysisWindowTest : public RoutedMainWindowTest
{
  public:
    void Key(Qt::Key key, const QString& text = {})
    {
        QTest::sendKeyEvent(QTest::Click, m_dlg.windowHandle(), key, text, Qt::NoModifier);
    }
    CBaseDlg* Page() { return CSoftKeyNav::Instance().GetActivePanel(); }
    CTableStrip& LimitTable() { return *static_cast<CTableStrip*>(m_dlg.LimitTable()); }
    CTableStrip& SegmentView() { return *static_cast<CTableStrip*>(m_dlg.SegmentTable()); }
    CTrace& Trace()
    {
        return *m_dlg.GetChannel(m_dlg.GetActiveChannel())->GetTrace(m_dlg.GetActiveTrace());
    }
};

TEST_F(AnalysisWindowTest, MainMenuAndMenuBarReachThePages)
{
    EXPECT_TRUE(m_dlg.HasPanel(PanelClass::CDlgAverage));
    EXPECT_TRUE(m_dlg.HasPanel(PanelClass::CDlgAnalysis_LimitTest));
    ASSERT_TRUE(PressSoftKey(1018));
    EXPECT_EQ(Page(), Pages::Find<CDlgAverage>());
    PressTitleKey();
    ASSERT_TRUE(PressSoftKey(1045));
    ASSERT_TRUE(PressSoftKey(1049));
    EXPECT_EQ(Page(), Pages::Find<CDlgAnalysis_LimitTest>());
    // The menu bar's items open the same pages.
    ASSERT_TRUE(m_dlg.MenuAction(32790)->isEnabled());
    EXPECT_TRUE(m_dlg.OnMenuCommand(32790));
    EXPECT_EQ(Page(), Pages::Find<CDlgAverage>());
    ASSERT_TRUE(m_dlg.MenuAction(32822)->isEnabled());
    EXPECT_TRUE(m_dlg.OnMenuCommand(32822));
    EXPECT_EQ(Page(), Pages::Find<CDlgAnalysis_LimitTest>());
}

// In a power sweep the menu bar's Limit Test and Ripple Limit open nothing,
// as the Analysis page's keys: the page shown stays.
TEST_F(AnalysisWindowTest, PowerSweepKeepsTheTestPagesShutFromTheMenuBarToo)
{
    CChannel& ch = *m_dlg.GetChannel(m_dlg.GetActiveChannel());
    ASSERT_TRUE(PressSoftKey(1045));
    CBaseDlg* analysis = Page();
    ch.GetSweepParameters()->SetSweepType(4);
    for (int key : {1049, 1050})
    {
        PressSoftKey(key);
        ASSERT_EQ(Page(), analysis) << key;
    }
    const struct
    {
        int item;
        CBaseDlg* page;
    } items[] = {{32822, Pages::Find<CDlgAnalysis_LimitTest>()},
                 {32823, Pages::Find<CDlgAnalysis_RippleLimit>()}};
    for (const auto& i : items)
    {
        SCOPED_TRACE(i.item);
        ASSERT_NE(i.page, nullptr);
        ch.GetSweepParameters()->SetSweepType(4);
        m_dlg.ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
        CBaseDlg* before = Page();
        m_dlg.OnMenuCommand(i.item);
        EXPECT_EQ(Page(), before);
        EXPECT_FALSE(i.page->isVisible());
        ch.GetSweepParameters()->SetSweepType(1);
        EXPECT_TRUE(m_dlg.OnMenuCommand(i.item));
        EXPECT_EQ(Page(), i.page);
    }
}

TEST_F(AnalysisWindowTest, LimitTableDocksAndTakesTheKeyboard)
{
    ASSERT_TRUE(PressSoftKey(1045));
    ASSERT_TRUE(PressSoftKey(1049));
    ASSERT_TRUE(PressSoftKey(1372));
    ASSERT_EQ(Page(), Pages::Find<CDlgAnalysis_LimitTest_EditLimitLine>());
    EXPECT_TRUE(LimitTable().isVisible());
    ASSERT_TRUE(PressSoftKey(1160));
    ASSERT_EQ(Trace().GetLimitSegmentCount(), 1);
    CEditListCtrl& list = LimitTable().List();
    EXPECT_EQ(list.rowCount(), 1);

    // Edit: the table takes the keys; three columns right is Response Start.
    ASSERT_TRUE(PressSoftKey(1162));
    EXPECT_EQ(LimitTable().IsActive(), 1);
    for (int i = 0; i < 3; ++i)
        Key(Qt::Key_Right);
    EXPECT_EQ(list.GetCurrentColumn(), 4);
    Key(Qt::Key_2, "2");
    Key(Qt::Key_5, "5");
    Key(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(Trace().GetLimitSegment(0).dResponseStart, 25);
    EXPECT_EQ(list.GetItemText(0, 4), "25dB");
    // With no cell open Esc leaves the table and the page stays; the next
    // Esc is the navigation's Back: the page and its table go; the segment
    // stays.
    Key(Qt::Key_Escape);
    EXPECT_EQ(Page(), Pages::Find<CDlgAnalysis_LimitTest_EditLimitLine>());
    EXPECT_EQ(LimitTable().IsActive(), 0);
    EXPECT_TRUE(LimitTable().isVisible());
    Key(Qt::Key_Escape);
    EXPECT_EQ(Page(), Pages::Find<CDlgAnalysis_LimitTest>());
    EXPECT_EQ(LimitTable().IsActive(), 0);
    EXPECT_FALSE(LimitTable().isVisible());
    EXPECT_EQ(Trace().GetLimitSegmentCount(), 1);
    // The title key leaves the same way.
    ASSERT_TRUE(PressSoftKey(1372));
    EXPECT_TRUE(LimitTable().isVisible());
    EXPECT_EQ(list.rowCount(), 1);
    PressTitleKey();
    EXPECT_EQ(Page(), Pages::Find<CDlgAnalysis_LimitTest>());
    EXPECT_FALSE(LimitTable().isVisible());
}

TEST_F(AnalysisWindowTest, TheEditedTableComesBackWithItsPageAfterClearIsConfirmedOrCancelled)
{
    const struct
    {
        const char* what;
        int openPage, editKey, clearKey;
        QWidget* table;
        std::function<int()> rows;
    } editors[] = {
        {"limit line", 1049, 1372, 1468, m_dlg.LimitTable(),
         [this] { return Trace().GetLimitSegmentCount(); }},
        {"ripple limit", 1050, 1379, 1478, m_dlg.RippleTable(),
         [this] { return Trace().GetRippleSegmentCount(); }},
    };
    for (const auto& e : editors)
    {
        SCOPED_TRACE(e.what);
        m_dlg.ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
        ASSERT_TRUE(PressSoftKey(1045));
        ASSERT_TRUE(PressSoftKey(e.openPage));
        ASSERT_TRUE(PressSoftKey(e.editKey));
        CBaseDlg* editor = Page();
        ASSERT_TRUE(PressSoftKey(1160)); // Add
        ASSERT_EQ(e.rows(), 1);
        // Cancel: the page, its table and the row come back.
        ASSERT_TRUE(PressSoftKey(e.clearKey));
        ASSERT_NE(Page(), editor);
        ASSERT_TRUE(PressSoftKey(int(ControlId::DialogCancel)));
        EXPECT_EQ(Page(), editor);
        EXPECT_TRUE(e.table->isVisible());
        EXPECT_EQ(e.rows(), 1);
        // OK: the page and its table, emptied.
        ASSERT_TRUE(PressSoftKey(e.clearKey));
        ASSERT_TRUE(PressSoftKey(int(ControlId::DialogOk)));
        EXPECT_EQ(Page(), editor);
        EXPECT_TRUE(e.table->isVisible());
        EXPECT_EQ(e.rows(), 0);
        // Leaving the page still takes the table with it.
        PressTitleKey();
        EXPECT_FALSE(e.table->isVisible());
    }
}

TEST_F(AnalysisWindowTest, EscInTheEditedSegmentTableLeavesTheTableNotThePage)
{
    ASSERT_TRUE(PressSoftKey(1104)); // Sweep Setup
    ASSERT_TRUE(PressSoftKey(1159)); // Segment Table
    ASSERT_EQ(Page(), Pages::Find<CDlgSweepSetup_SegTable>());
    EXPECT_TRUE(SegmentView().isVisible());
    ASSERT_TRUE(PressSoftKey(1160)); // Add
    const ::SegmentTable& table = m_dlg.GetChannel(m_dlg.GetActiveChannel())->GetSegmentTable();
    ASSERT_EQ(table.nCount, 2);
    CEditListCtrl& list = SegmentView().List();

    // Edit: Start of row 1 is typed with a unit key, which commits it.
    ASSERT_TRUE(PressSoftKey(1168));
    EXPECT_EQ(SegmentView().IsActive(), 1);
    EXPECT_EQ(Pages::Find<CDlgSweepSetup_SegTable>()->IsEditMode(), 1);
    Key(Qt::Key_Right);
    EXPECT_EQ(list.GetCurrentColumn(), 2);
    Key(Qt::Key_2, "2");
    Key(Qt::Key_G, "g");
    EXPECT_DOUBLE_EQ(table.segments[0].dStart, 2e9);
    // Esc in an open cell drops the typed value; the table stays the target.
    Key(Qt::Key_5, "5");
    Key(Qt::Key_Escape);
    EXPECT_DOUBLE_EQ(table.segments[0].dStop, 2e9);
    EXPECT_EQ(SegmentView().IsActive(), 1);
    // With no cell open Esc leaves the table and the page stays with it.
    Key(Qt::Key_Escape);
    EXPECT_EQ(Page(), Pages::Find<CDlgSweepSetup_SegTable>());
    EXPECT_EQ(Pages::Find<CDlgSweepSetup_SegTable>()->IsEditMode(), 0);
    EXPECT_EQ(SegmentView().IsActive(), 0);
    EXPECT_TRUE(SegmentView().isVisible());
    // The next Esc is the navigation's Back: the page and its table go; the
    // rows stay.
    Key(Qt::Key_Escape);
    EXPECT_EQ(Page(), Pages::Find<CDlgSweepSetup>());
    EXPECT_FALSE(SegmentView().isVisible());
    EXPECT_EQ(table.nCount, 2);
    EXPECT_DOUBLE_EQ(table.segments[0].dStart, 2e9);
}

// Letters typed into an open cell stay with the cell: the shortcut letters
// open no page, and the digits after them go on into the cell, not into
// another setting's entry.
TEST_F(AnalysisWindowTest, LettersTypedIntoASegmentCellOpenNoPage)
{
    CChannel& ch = *m_dlg.GetChannel(m_dlg.GetActiveChannel());
    const double start = ch.GetStartStimulus();
    const double stop = ch.GetStopStimulus();
    ASSERT_TRUE(PressSoftKey(1104)); // Sweep Setup
    ASSERT_TRUE(PressSoftKey(1159)); // Segment Table
    ASSERT_TRUE(PressSoftKey(1168)); // Edit
    CBaseDlg* page = Page();
    ASSERT_EQ(page, Pages::Find<CDlgSweepSetup_SegTable>());
    const ::SegmentTable& table = ch.GetSegmentTable();
    CEditListCtrl& list = SegmentView().List();
    Key(Qt::Key_Right);
    ASSERT_EQ(list.GetCurrentColumn(), 2);
    // "2e5", then a shortcut of each kind: a page (D), a page with an entry
    // (T, A, S, R), a channel key (Q); then M for mega and Enter.
    Key(Qt::Key_2, "2");
    for (Qt::Key k : {Qt::Key_E, Qt::Key_D, Qt::Key_T, Qt::Key_A, Qt::Key_S, Qt::Key_R, Qt::Key_Q})
    {
        Key(k, QString(QChar(char(k))).toLower());
        EXPECT_EQ(Page(), page) << char(k);
        EXPECT_FALSE(m_dlg.Child(ChildWindow::InputBar)->isVisible()) << char(k);
        EXPECT_TRUE(SegmentView().isVisible()) << char(k);
    }
    Key(Qt::Key_5, "5");
    Key(Qt::Key_M, "m");
    EXPECT_DOUBLE_EQ(table.segments[0].dStart, 25e6);
    EXPECT_EQ(ch.GetStartStimulus(), start);
    EXPECT_EQ(ch.GetStopStimulus(), stop);
    EXPECT_EQ(Page(), page);
    // With no cell open the letters are the shortcuts again.
    Key(Qt::Key_Escape);
    Key(Qt::Key_D, "d");
    EXPECT_EQ(Page(), Pages::Find<CDlgDisplay>());
}
} // namespace

// The port impedance conversion starts at the system impedance on every
// port, at start-up and after a preset (F11, then Enter on OK), so that
// switching it on as it is leaves the data where they are.
TEST_F(AnalysisWindowTest, PortImpedanceConversionStartsAtTheSystemImpedance)
{
    for (const char* moment : {"at start-up", "after a preset"})
    {
        SCOPED_TRACE(moment);
        if (std::string(moment) != "at start-up")
        {
            // F11 asks for the preset on the confirm panel; Enter is its OK.
            Key(Qt::Key_F11);
            CBaseDlg* confirm = Page();
            ASSERT_NE(confirm, nullptr);
            Key(Qt::Key_Return);
            ASSERT_TRUE(QTest::qWaitFor([&] { return Page() != confirm; }));
        }
        ASSERT_TRUE(PressSoftKey(1045)); // Analysis
        ASSERT_TRUE(PressSoftKey(1046)); // Fixture Simulator
        ASSERT_TRUE(PressSoftKey(1871)); // Port Z Conversion
        auto* page = dynamic_cast<CKeyTablePage*>(Page());
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page, Pages::Find<CDlgAnalysis_Fixture_PortZconversion>());
        for (int port = 0; port < 4; ++port)
        {
            EXPECT_EQ(page->FindKey(1865 + 2 * port)->GetValueText(), "50\u03A9") << "port " << port + 1;
            EXPECT_EQ(page->FindKey(1866 + 2 * port)->GetValueText(), "0\u03A9") << "port " << port + 1;
            std::complex<double> z;
            m_dlg.GetChannel(0)->GetFixtureSimulator()->GetPortImpedance(port, z);
            EXPECT_EQ(z, std::complex<double>(m_dlg.GetSystemZ0(), 0));
        }
        for (int i = 0; i < 3; ++i)
            PressTitleKey();
    }
}

// Back from a segment sweep, the linear sweep has the points it had: typed
// on the Points key, then Segment and Lin Freq on the Sweep Type page.
TEST_F(AnalysisWindowTest, ALinearSweepAfterASegmentSweepHasItsOwnPoints)
{
    CChannel& ch = *m_dlg.GetChannel(0);
    ch.GetSegmentTable().segments[0].dPoints = 263;
    ASSERT_TRUE(PressSoftKey(1104)); // Sweep Setup
    ASSERT_TRUE(PressSoftKey(1122)); // Points
    for (Qt::Key k : {Qt::Key_4, Qt::Key_0, Qt::Key_1})
        Key(k, QString(QChar('0' + (k - Qt::Key_0))));
    Key(Qt::Key_Return);
    if (QWidget* bar = m_dlg.Child(ChildWindow::InputBar); bar && bar->isVisible())
        Key(Qt::Key_Escape);
    ASSERT_EQ(ch.GetPoints(), 401);
    ASSERT_EQ(Page(), Pages::Find<CDlgSweepSetup>());
    ASSERT_TRUE(PressSoftKey(1123)); // Sweep Type
    ASSERT_TRUE(PressSoftKey(1152)); // Segment
    EXPECT_EQ(ch.SweepTypeSetting(), SweepType::Segment);
    EXPECT_EQ(ch.GetPoints(), 263);
    ASSERT_TRUE(PressSoftKey(1123));
    ASSERT_TRUE(PressSoftKey(1150)); // Lin Freq
    EXPECT_EQ(ch.SweepTypeSetting(), SweepType::LinearFrequency);
    EXPECT_EQ(ch.GetPoints(), 401);
}

// The FAIL window of "All Fail Sign" lies above the channel windows, where
// the operator sees it.
TEST_F(AnalysisWindowTest, AllFailSignWindowShowsAboveTheGraphs)
{
    QWidget* flag = m_dlg.Child(ChildWindow::AllPassFlag);
    ASSERT_NE(flag, nullptr);
    m_dlg.ShowFailWindow(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return flag->isVisible(); }));
    QWidget* parent = flag->parentWidget();
    ASSERT_NE(parent, nullptr);
    const QPoint centre = flag->geometry().center();
    QWidget* top = parent->childAt(centre);
    EXPECT_TRUE(top == flag || flag->isAncestorOf(top)) << (top ? top->metaObject()->className() : "none");
    m_dlg.ShowFailWindow(false);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !flag->isVisible(); }));
}
