#include "ui/editlistctrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "model/instrumentvalues.h"
#include "tableownerpage.h"
#include "ui/dlginput.h"
#include "ui/itemeditwnd.h"
#include "ui/myedit.h"
#include "ui/numspinctrl.h"
#include "ui/soliddlg.h"
#include "ui/valuekinds.h"
#include "ui/vkeys.h"
#include "uitest.h"

namespace
{

using Write = CTestTablePage::Write;
using Writes = std::vector<Write>;

class TableTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        view.setParent(&host.window);
        view.Dock();
        page.SetRows({{0, 1e6, 2e6, -3, -3}, {1, 2e6, 3e6, -10, -10}, {2, 3e6, 4e6, 0, 0}});
        host.window.show();
        view.show();
        QCoreApplication::processEvents();
    }

    CEditListCtrl& List() { return view.List(); }
    void Click(int row, int column)
    {
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, List().CellRect(row, column).center());
    }
    // Makes (row, column) the cursor cell of an active table.
    void Go(int row, int column)
    {
        // A click on the cursor cell itself would open its editor.
        if (List().GetCurrentRow() == row && List().GetCurrentColumn() == column)
            page.SetTableEditFlag(1);
        else
            Click(row, column);
        ASSERT_EQ(List().GetCurrentRow(), row);
        ASSERT_EQ(List().GetCurrentColumn(), column);
        ASSERT_EQ(List().Editor(), nullptr);
    }
    void ListKey(int qtKey, const QString& text = {}) { PressKey(&List(), qtKey, Qt::NoModifier, text); }
    void EditorKey(int qtKey, const QString& text = {})
    {
        ASSERT_NE(List().Editor(), nullptr);
        PressKey(&List().Editor()->Edit(), qtKey, Qt::NoModifier, text);
    }
    std::string EditorText() { return List().Editor()->Edit().text().toStdString(); }

    TestHost host;
    CTableLimit view;
    CTestTablePage page{view};
};

TEST_F(TableTest, DigitOpensTheEditorAndAUnitLetterCommitsAndMovesRight)
{
    Go(1, 2);
    EXPECT_EQ(page.editFlag, 1);
    ListKey(Qt::Key_5, "5");
    ASSERT_NE(List().Editor(), nullptr);
    EXPECT_EQ(EditorText(), "5");
    EXPECT_EQ(List().Editor()->Edit().cursorPosition(), 1);
    EXPECT_FALSE(List().Editor()->Edit().hasSelectedText());
    EXPECT_EQ(g_ValueKind, 0); // "Stimulus Start"
    EditorKey(Qt::Key_M, "m");
    EXPECT_EQ(page.writes, (Writes{{"Stimulus Start", "2", 5e6}}));
    EXPECT_EQ(List().GetCurrentColumn(), 3);
    EXPECT_EQ(List().Editor(), nullptr);
    EXPECT_EQ(List().GetItemText(1, 2), "5MHz");

    // Typed digits reach the edit; Enter commits and moves on as well.
    ListKey(Qt::Key_2, "2");
    EditorKey(Qt::Key_5, "5");
    EditorKey(Qt::Key_0, "0");
    EXPECT_EQ(EditorText(), "250");
    EditorKey(Qt::Key_K, "k");
    ASSERT_EQ(page.writes.size(), 2u);
    EXPECT_EQ(page.writes[1], (Write{"Stimulus Stop", "2", 250e3}));
    EXPECT_EQ(List().GetCurrentColumn(), 4);
}

TEST_F(TableTest, EnterOpensTheCellWithItsValueAndEscapeDiscards)
{
    Go(0, 4);
    ListKey(Qt::Key_Return);
    ASSERT_NE(List().Editor(), nullptr);
    EXPECT_EQ(EditorText(), "-3");
    EXPECT_TRUE(List().Editor()->Edit().hasSelectedText());
    EditorKey(Qt::Key_Escape);
    EXPECT_EQ(List().Editor(), nullptr);
    EXPECT_TRUE(page.writes.empty());
    EXPECT_EQ(page.leaveCount, 0);
    // Escape without an editor leaves the table.
    ListKey(Qt::Key_Escape);
    EXPECT_EQ(page.leaveCount, 1);
    EXPECT_EQ(page.editFlag, 0);
    // An inactive table takes no keys.
    ListKey(Qt::Key_5, "5");
    EXPECT_EQ(List().Editor(), nullptr);

    // Enter in the editor commits with flag 0.
    Go(0, 4);
    ListKey(Qt::Key_Return);
    EditorKey(Qt::Key_7, "7");
    EditorKey(Qt::Key_Return);
    EXPECT_EQ(page.writes, (Writes{{"Response Start", "1", 7}}));
    EXPECT_EQ(List().GetCurrentColumn(), 5);
    EXPECT_EQ(List().Editor(), nullptr);
}

// A minus typed before any digit makes the number negative where the cell
// takes one; on a cell that does not it does nothing.
TEST_F(TableTest, AMinusBeforeTheDigitsEntersANegativeNumber)
{
    Go(0, 4);
    ListKey(Qt::Key_Minus, "-");
    ASSERT_NE(List().Editor(), nullptr);
    EXPECT_EQ(EditorText(), "-");
    EditorKey(Qt::Key_3, "3");
    EditorKey(Qt::Key_Period, ".");
    EditorKey(Qt::Key_5, "5");
    EditorKey(Qt::Key_Return);
    EXPECT_EQ(page.writes, (Writes{{"Response Start", "1", -3.5}}));

    Go(0, 2);
    ListKey(Qt::Key_Minus, "-");
    EXPECT_EQ(List().Editor(), nullptr);
    ListKey(Qt::Key_4, "4");
    ASSERT_NE(List().Editor(), nullptr);
    EXPECT_EQ(EditorText(), "4");
}

TEST_F(TableTest, AClickElsewhereDiscardsTheEdit)
{
    Go(0, 2);
    ListKey(Qt::Key_7, "7");
    EditorKey(Qt::Key_2, "2");
    EXPECT_EQ(EditorText(), "72");
    Click(2, 3);
    EXPECT_EQ(List().Editor(), nullptr);
    EXPECT_TRUE(page.writes.empty());
    EXPECT_EQ(List().GetCurrentRow(), 2);
    EXPECT_EQ(List().GetCurrentColumn(), 3);
    // A second click on the cursor cell opens the editor with the value.
    Click(2, 3);
    ASSERT_NE(List().Editor(), nullptr);
    EXPECT_EQ(EditorText(), "4M");
}

TEST_F(TableTest, CursorStaysInsideTheDataColumns)
{
    Go(0, 1);
    ListKey(Qt::Key_Left);
    EXPECT_EQ(List().GetCurrentColumn(), 1);
    Go(0, 5);
    ListKey(Qt::Key_Right);
    EXPECT_EQ(List().GetCurrentColumn(), 5);
    ListKey(Qt::Key_Left);
    EXPECT_EQ(List().GetCurrentColumn(), 4);
    // Column 0 is never current.
    Click(1, 0);
    EXPECT_EQ(List().GetCurrentRow(), 0);
    EXPECT_EQ(List().GetCurrentColumn(), 4);
    // Up on the first row and Down on the last stay.
    ListKey(Qt::Key_Up);
    EXPECT_EQ(List().GetCurrentRow(), 0);
    ListKey(Qt::Key_Down);
    ListKey(Qt::Key_Down);
    ListKey(Qt::Key_Down);
    EXPECT_EQ(List().GetCurrentRow(), 2);
    // Tab stays in the table.
    QWidget* before = QApplication::focusWidget();
    ListKey(Qt::Key_Tab);
    PressKey(&view, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_EQ(List().GetCurrentColumn(), 4);
}

TEST_F(TableTest, DeletingRowsSelectsTheNeighbourAndRenumbers)
{
    struct Case
    {
        int rows;
        int current;
        int rowsAfter;
        int currentAfter;
        std::string firstStart; // Stimulus Start text of the new current row
    };
    const Case cases[] = {
        {1, 0, 1, 0, "1MHz"}, // the last remaining row stays
        {3, 0, 2, 0, "2MHz"},
        {3, 1, 2, 1, "3MHz"},
        {3, 2, 2, 1, "2MHz"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::vector<double>> rows;
        for (int r = 0; r < c.rows; ++r)
            rows.push_back({0, 1e6 * (r + 1), 2e6, 0, 0});
        page.SetRows(rows);
        List().SetCurrentRow(c.current);
        const int returned = List().DeleteCurrentRow();
        SCOPED_TRACE(c.current);
        ASSERT_EQ(List().rowCount(), c.rowsAfter);
        EXPECT_EQ(List().GetCurrentRow(), c.currentAfter);
        EXPECT_EQ(returned, c.current + 1); // the row that was deleted
        EXPECT_EQ(List().GetItemText(c.currentAfter, 2), c.firstStart);
        for (int r = 0; r < List().rowCount(); ++r)
            EXPECT_EQ(List().GetItemText(r, 0), std::to_string(r + 1));
    }
    // The owner's Delete key through the menu.
    page.SetRows({{0, 1e6, 2e6, 0, 0}, {0, 5e6, 6e6, 0, 0}});
    List().SetCurrentRow(0);
    List().OnMenuCommand(kCmdDelete);
    EXPECT_EQ(page.deleteCount, 1);
    EXPECT_EQ(List().rowCount(), 1);
    EXPECT_EQ(List().GetItemText(0, 2), "5MHz");
    List().OnMenuCommand(kCmdInsert);
    EXPECT_EQ(page.addCount, 1);
}

TEST_F(TableTest, PasteParsesClampsAndMovesRight)
{
    Go(0, 2);
    struct Case
    {
        const char* text;
        bool writes;
        double value;
    };
    const Case cases[] = {
        {"2.5G", true, 1e9},    // held to the maximum
        {" 2.5G\n", true, 1e9}, // a copied cell brings blanks and a line end
        {"-5", true, 1e5},      // held to the minimum
        {"12.5M", true, 12.5e6}, {".5M", true, 5e5}, {"hello", false, 0},
        {"M", false, 0},         {"", false, 0},     {"-", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        page.writes.clear();
        List().SetCurrentRow(0);
        Go(0, 2);
        QApplication::clipboard()->setText(c.text);
        List().OnMenuCommand(kCmdPaste);
        if (!c.writes)
        {
            EXPECT_TRUE(page.writes.empty());
            EXPECT_EQ(List().GetCurrentColumn(), 2);
            continue;
        }
        ASSERT_EQ(page.writes.size(), 1u);
        EXPECT_EQ(std::get<0>(page.writes[0]), "Stimulus Start");
        EXPECT_DOUBLE_EQ(std::get<2>(page.writes[0]), c.value);
        EXPECT_EQ(List().GetCurrentColumn(), 3);
    }

    // A table without rows takes no paste.
    page.writes.clear();
    page.SetRows({});
    QApplication::clipboard()->setText("5M");
    List().OnMenuCommand(kCmdPaste);
    EXPECT_TRUE(page.writes.empty());

    // Copy writes the cell value in "%f" form.
    page.SetRows({{0, 1.5e6, 2e6, -3.25, 0}});
    Go(0, 4);
    List().OnMenuCommand(kCmdCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), "-3.250000");
}

TEST_F(TableTest, UnitKeysFollowTheCellRange)
{
    // A phase-like range takes no G: nothing is stored and the editor closes.
    page.ranges["Response Start"] = {-360, 360};
    Go(0, 4);
    ListKey(Qt::Key_5, "5");
    EditorKey(Qt::Key_G, "g");
    EXPECT_TRUE(page.writes.empty());
    EXPECT_EQ(List().Editor(), nullptr);
    EXPECT_EQ(List().GetCurrentColumn(), 4);

    // Column 4 steps by 1; -1000..1000 takes kilo, so 5 K gives 1000.
    page.ranges["Response Start"] = {-1000, 1000};
    ListKey(Qt::Key_5, "5");
    EXPECT_EQ(List().Editor()->Spin().GetStep(), 1);
    EditorKey(Qt::Key_K, "k");
    EXPECT_EQ(page.writes, (Writes{{"Response Start", "1", 1000}}));

    // A delay-like range on column 5 (step 0.05 there, so by the rules of
    // the column's own step): K with 0..0.3 step 5e-6 is milli.
    EXPECT_DOUBLE_EQ(CEditListCtrl::StepForColumn(5), 0.05);
    EXPECT_DOUBLE_EQ(CEditListCtrl::StepForColumn(6), 0.000005);
    EXPECT_EQ(CellRangeRuleLetter(0, 0.3, 0.000005, 'K', -55), 'm');
    EXPECT_EQ(CellRangeRuleLetter(0, 0.3, 0.000005, 'M', -55), 'u');
    EXPECT_EQ(CellRangeRuleLetter(0, 0.3, 0.000005, 'G', -55), 0);
}

TEST(CellEditorRules, UnitLettersByKindAndRange)
{
    struct KindCase
    {
        int kind;
        char key;
        int expected;
    };
    const KindCase kinds[] = {
        {0, 'G', 'G'},
        {2, 'k', 'k'},
        {3, 'M', 'M'},
        {36, 'G', 'n'},
        {36, 'K', 'm'},
        {36, 'M', 'u'},
        {28, 'G', kUnitRemove},
        {28, 'K', 'k'},
        {31, 'K', 'm'},
        {31, 'M', kUnitRemove},
        {34, 'K', kUnitRemove},
        {45, 'G', kUnitNotHandled},
        {103, 'M', kUnitNotHandled},
    };
    for (const KindCase& c : kinds)
        EXPECT_EQ(CellUnitKeyByKind(c.kind, c.key), c.expected) << c.kind << c.key;

    struct RangeCase
    {
        double minimum, maximum, step;
        char key;
        char expected;
    };
    const RangeCase ranges[] = {
        {-360, 360, 1, 'G', 0},     {-360, 360, 1, 'M', 0},
        {0, 0.5, 1, 'G', 0}, // the phase rule holds G, not K
        {-10, 10, 1e-12, 'G', 'n'}, {-10, 10, 1e-12, 'M', 'u'},
        {-55, 10, 0.05, 'K', 0},    {-2, 2, 0.1, 'M', 0},
        {1, 8.5e9, 1, 'G', 'G'},    {1, 999, 1, 'K', 0},
        {-1e6, 1e6, 1, 'M', 'M'},   {0, 0.5, 1, 'K', 'm'},
        {-5, 5, 1, 'G', 0},
    };
    for (const RangeCase& c : ranges)
        EXPECT_EQ(CellRangeRuleLetter(c.minimum, c.maximum, c.step, c.key, -55), c.expected)
            << c.minimum << ".." << c.maximum << " " << c.key;
}

TEST_F(TableTest, EditorSignDecimalAndSpin)
{
    Go(0, 2);
    ListKey(Qt::Key_Return);
    CItemEditWnd* editor = List().Editor();
    ASSERT_NE(editor, nullptr);
    // 1500 then K on a frequency column: 1.5 MHz, rewritten and committed.
    editor->Edit().clear();
    for (const char* d : {"1", "5", "0", "0"})
        EditorKey(Qt::Key_0 + (d[0] - '0'), d);
    EditorKey(Qt::Key_K, "k");
    EXPECT_EQ(page.writes, (Writes{{"Stimulus Start", "1", 1.5e6}}));

    // The minus key does nothing where the minimum is 0 or above.
    page.writes.clear();
    Go(0, 2);
    ListKey(Qt::Key_Return);
    EditorKey(Qt::Key_Minus, "-");
    EXPECT_EQ(EditorText(), "1.5M");
    // A decimal point on an empty edit and on "-".
    List().Editor()->Edit().clear();
    EditorKey(Qt::Key_Period, ".");
    EXPECT_EQ(EditorText(), "0.");
    EditorKey(Qt::Key_Escape);

    Go(0, 4);
    ListKey(Qt::Key_Return);
    EditorKey(Qt::Key_Minus, "-"); // all selected: becomes "-"
    EXPECT_EQ(EditorText(), "-");
    EditorKey(Qt::Key_Period, ".");
    EXPECT_EQ(EditorText(), "-0.");
    EditorKey(Qt::Key_5, "5");
    EditorKey(Qt::Key_Minus, "-");
    EXPECT_EQ(EditorText(), "0.5");
    EXPECT_EQ(List().Editor()->Edit().cursorPosition(), 3);
    // Letters that are no unit key never reach the edit.
    EditorKey(Qt::Key_X, "x");
    EXPECT_EQ(EditorText(), "0.5");
    // With Shift held the minus key is still the sign key (under X it comes
    // as the '_' on it).
    QKeyEvent underscore(QEvent::KeyPress, Qt::Key_Underscore, Qt::ShiftModifier, 20, 0, 0, "_");
    QApplication::sendEvent(&List().Editor()->Edit(), &underscore);
    EXPECT_EQ(EditorText(), "-0.5");
    // A lone "-", and text pasted into the edit that is no number, commit
    // nothing.
    for (const char* text : {"-", "abc", "k5"})
    {
        List().Editor()->Edit().setText(text);
        List().Editor()->Commit(0);
        List().Editor()->ApplyUnitLetter('k');
    }
    EXPECT_TRUE(page.writes.empty());

    // A spin click commits the stepped value and keeps the cursor.
    List().Editor()->Edit().setText("-3");
    List().Editor()->Spin().OnDeltaPos(1);
    ASSERT_EQ(page.writes.size(), 1u);
    EXPECT_EQ(page.writes[0], (Write{"Response Start", "1", -2}));
    EXPECT_EQ(List().GetCurrentColumn(), 4);
    EXPECT_NE(List().Editor(), nullptr);

    // The spin takes the editor's Up and Down keys: a step each, committed
    // where the cursor stays.
    EditorKey(Qt::Key_Up);
    EditorKey(Qt::Key_Up);
    EditorKey(Qt::Key_Down);
    ASSERT_EQ(page.writes.size(), 4u);
    EXPECT_EQ(page.writes[1], (Write{"Response Start", "1", -1}));
    EXPECT_EQ(page.writes[2], (Write{"Response Start", "1", 0}));
    EXPECT_EQ(page.writes[3], (Write{"Response Start", "1", -1}));
    EXPECT_EQ(List().GetCurrentRow(), 0);
    EXPECT_EQ(List().GetCurrentColumn(), 4);
    EXPECT_NE(List().Editor(), nullptr);
}

TEST_F(TableTest, TheComboMatchesTheCellTextAndCommitsTheEntry)
{
    page.SetRows({{0, 1e6, 2e6, 0, 0}, {1, 1e6, 2e6, 0, 0}, {2, 1e6, 2e6, 0, 0}, {3, 1e6, 2e6, 0, 0}});
    List().SetItemText(3, 1, "whatever");
    const int expected[] = {0, 1, 2, 3};
    for (int r = 0; r < 4; ++r)
    {
        Click(r, 1);
        Click(r, 1);
        ASSERT_TRUE(List().Combo()->isVisible()) << r;
        EXPECT_EQ(List().Combo()->currentIndex(), expected[r]);
        EXPECT_EQ(List().Combo()->currentText(), QString::fromStdString(std::vector<std::string>{
                                                     "OFF", "MAX", "MIN", "SINGLE"}[size_t(expected[r])]));
        List().Combo()->hidePopup();
        List().Combo()->hide();
    }
    // Enter in the combo commits the entry and moves right; digits do nothing
    // on column 1.
    page.writes.clear();
    Go(0, 1);
    ListKey(Qt::Key_5, "5");
    EXPECT_EQ(List().Editor(), nullptr);
    ListKey(Qt::Key_Return);
    ASSERT_TRUE(List().Combo()->isVisible());
    List().Combo()->HandleKey(vk::Down);
    EXPECT_FALSE(List().Combo()->isVisible());
    EXPECT_EQ(page.writes, (Writes{{"Type", "1", 1}}));
    EXPECT_EQ(List().GetItemText(0, 1), "MAX");
    EXPECT_EQ(List().GetCurrentColumn(), 2);
}

TEST_F(TableTest, ColumnKindsAndKitTable)
{
    CEditListCtrl list;
    const char* captions[] = {" ",    "State", "Stimulus Start", "Stimulus Stop",  "Points",
                              "IFBW", "Power", "Delay",          "Stimulus Center"};
    for (int c = 0; c < 9; ++c)
        list.AddColumn(c, captions[c], kColumnCenter, 60);
    const int kinds[] = {45, 103, 0, 1, 34, 28, 31, 36, 45};
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ(list.GetColumnValueKind(c), kinds[c]) << captions[c];
    EXPECT_EQ(list.GetColumnValueKind(9), -1);
    EXPECT_EQ(list.Header()->AlignmentCodes(), "111111111");
    list.ResetContent();
    EXPECT_EQ(list.columnCount(), 0);
    EXPECT_TRUE(list.Header()->Captions().empty());

    // The calibration-kit table only tells its page about clicks.
    CTableSeg kitView(&host.window);
    CTestTablePage kitPage(kitView);
    kitPage.SetRows({{0, 1e6, 2e6, 0, 0}});
    kitView.List().SetTableKind(kCalKitTable);
    kitView.show();
    QCoreApplication::processEvents();
    const QPoint cell = kitView.List().CellRect(0, 2).center();
    QTest::mouseClick(kitView.List().viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseClick(kitView.List().viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(kitPage.kitSelections, (std::vector<int>{1, 1}));
    EXPECT_EQ(kitPage.editFlag, 0);
    EXPECT_EQ(kitView.List().Editor(), nullptr);
    kitView.List().OnMenuCommand(kCmdInsert);
    EXPECT_EQ(kitPage.addCount, 0);
}

TEST_F(TableTest, ViewsDockActivateAndFillRows)
{
    QWidget parent;
    parent.resize(1000, 700);
    CTableRipple ripple(&parent);
    EXPECT_EQ(ripple.geometry(), QRect(0, 520, 848, 150));
    EXPECT_EQ(CSolidDlg::DockRect(QSize(1000, 700)), QRect(0, 520, 848, 150));
    // The table fills the strip less its frame.
    EXPECT_EQ(ripple.List().geometry(), QRect(2, 2, 843, 145));

    // Activating brightens the table and takes the focus; deactivating keeps it.
    EXPECT_EQ(view.List().GetListBackground(), ColorRef(0x787F82));
    page.SetTableEditFlag(1);
    EXPECT_EQ(view.List().GetListBackground(), ColorRef(0xC8D4D8));
    EXPECT_TRUE(view.List().hasFocus());
    page.SetTableEditFlag(0);
    EXPECT_EQ(view.List().GetListBackground(), ColorRef(0x787F82));
    EXPECT_TRUE(view.List().hasFocus());

    // A default limit row: the axis given, responses in the format's unit.
    host.format = "Log Mag";
    view.AppendDefaultRow({1e5, 8.5e9, TableAxisUnit::Hertz});
    ASSERT_EQ(List().rowCount(), 4);
    const std::vector<std::string> texts = {"4", "OFF", "100kHz", "8.5GHz", "0dB", "0dB"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(List().GetItemText(3, c), texts[size_t(c)]);
    EXPECT_EQ(List().GetCurrentRow(), 3);
    view.DeleteAllRows();
    EXPECT_EQ(List().rowCount(), 0);
}

class RippleHost : public TestHost
{
  public:
    std::vector<RippleSegment> ActiveRippleSegments() const override { return segments; }
    std::vector<RippleSegment> segments;
};

TEST(TableViews, RippleRefreshFollowsTheTraceBands)
{
    RippleHost host;
    CTableRipple ripple(&host.window);
    CEditListCtrl& list = ripple.List();
    const std::pair<const char*, int> columns[] = {
        {" ", 40}, {"Type", 56}, {"Stimulus Start", 150}, {"Stimulus Stop", 150}, {"Ripple Limit", 130}};
    for (int c = 0; c < 5; ++c)
        list.AddColumn(c, columns[c].first, kColumnCenter, columns[c].second);
    std::vector<bool> keys;
    ripple.SetEditKeysSwitch([&](bool on) { keys.push_back(on); });
    list.InsertItem(0, "1");
    ripple.Refresh(TableAxisUnit::Hertz);
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(keys, (std::vector<bool>{false}));

    host.segments = {{1, 1e9, 2.5e9, 0.5}, {0, 3e6, 4e6, 2}};
    ripple.Refresh(TableAxisUnit::Hertz);
    ASSERT_EQ(list.rowCount(), 2);
    const std::vector<std::vector<std::string>> texts = {{"1", "ON", "1GHz", "2.5GHz", "500mdB"},
                                                         {"2", "OFF", "3MHz", "4MHz", "2dB"}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(list.GetItemText(r, c), texts[size_t(r)][size_t(c)]) << r << "," << c;
    EXPECT_EQ(keys, (std::vector<bool>{false, true}));
}

TEST(ColouredEdit, OwnColoursFontAndTheEntryBarsOverride)
{
    EnsureApp();
    CMyEdit edit;
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(250, 250, 192));
    EXPECT_EQ(edit.font().pixelSize(), 14);
    EXPECT_EQ(edit.font().weight(), QFont::Weight(300));
    edit.SetFontSpec(22, 700);
    edit.SetFontSpec(18, 400);
    EXPECT_EQ(edit.font().pixelSize(), 18);
    EXPECT_EQ(edit.font().weight(), QFont::Normal);
    edit.SetColours(Qt::black, Qt::white);
    EXPECT_EQ(edit.palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(edit.palette().color(QPalette::Base), QColor(Qt::white));

    // The entry bar shows its value black on white, in 22 px bold.
    CDlgInput bar;
    EXPECT_EQ(bar.Edit().palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(bar.Edit().palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(bar.Edit().font().pixelSize(), 22);
    EXPECT_EQ(bar.Edit().font().weight(), QFont::Bold);

    // The cell editor shows black on white in "Kelta Lucida" 14.
    CEditListCtrl list;
    CItemEditWnd editor(&list);
    EXPECT_EQ(editor.Edit().palette().color(QPalette::Text), QColor(Qt::black));
    EXPECT_EQ(editor.Edit().palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(editor.Edit().font().pixelSize(), 14);
    editor.SetRange(1, 2, 0.5);
    EXPECT_EQ(editor.Spin().GetMaximum(), 2);
}

TEST_F(TableTest, Snapshot)
{
    host.window.resize(1000, 700);
    view.Dock();
    page.SetTableEditFlag(1);
    Go(1, 3);
    QCoreApplication::processEvents();
    const QImage active = view.grab().toImage();
    // The active strip's outer frame and the focus cell's dark face.
    EXPECT_EQ(active.pixelColor(0, 0), QColor(255, 255, 255));
    const QPoint focus = List().CellRect(1, 3).center() + List().viewport()->mapTo(&view, QPoint(0, 0));
    EXPECT_EQ(active.pixelColor(focus.x() - 30, focus.y()), ColorRef(0x602020));
    ListKey(Qt::Key_2, "2");
    QCoreApplication::processEvents();
    const QImage image = view.grab().toImage();
    if (const char* dir = std::getenv("ORVIX_UI_SNAPSHOT_DIR"))
    {
        active.save(QString("%1/limit_table_active.png").arg(dir));
        image.save(QString("%1/limit_table_editing.png").arg(dir));
        ListKey(Qt::Key_Escape);
        Go(2, 4);
        page.SetTableEditFlag(0);
        QCoreApplication::processEvents();
        view.grab().save(QString("%1/limit_table_idle.png").arg(dir));
        page.SetTableEditFlag(1);
        Go(0, 1);
        ListKey(Qt::Key_Return);
        QCoreApplication::processEvents();
        host.window.grab().save(QString("%1/limit_table_combo.png").arg(dir));
        List().Combo()->view()->window()->grab().save(QString("%1/limit_table_dropdown.png").arg(dir));
    }
}

} // namespace

// A cell's inner box is lower than the font: descenders below it still show
// (a kit table's "Offset Delay" must not lose the foot of its "y").
TEST_F(TableTest, CellTextsKeepTheirDescenders)
{
    CTableSeg kitView(&host.window);
    CTestTablePage kitPage(kitView);
    kitPage.SetRows({{0, 1e6, 2e6, 0, 0}, {0, 1e6, 2e6, 0, 0}});
    kitView.List().SetTableKind(kCalKitTable);
    kitView.resize(800, 150);
    kitView.show();
    QCoreApplication::processEvents();
    CEditListCtrl& list = kitView.List();
    ASSERT_GE(list.rowCount(), 2);
    ASSERT_NE(list.item(1, 2), nullptr);
    list.item(1, 2)->setText("gjpqy gjpqy");
    QCoreApplication::processEvents();
    const QImage image = list.viewport()->grab().toImage();
    const QRect cell = list.CellRect(1, 2);
    // Below the inner box (the cell less 4 px top and bottom), above the
    // cell's own lower frame.
    int dark = 0;
    for (int y = cell.bottom() - 3; y <= cell.bottom() - 2; ++y)
        for (int x = cell.left() + 3; x < cell.right() - 3; ++x)
            dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 0) << "the descenders are cut off";
}
