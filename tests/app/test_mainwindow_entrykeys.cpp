// Keys typed into every kind of entry of the shown main window, delivered
// as the window system delivers them and routed by the application's input
// router: modifier keys leave the entry as it is, Esc cancels it and only a
// second Esc steps the soft keys back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWindow>
#include <functional>
#include <memory>
#include <string>

#include "app/mainwindow/inputrouter.h"
#include "app/mainwindow/mainwindow.h"
#include "core/siformat.h"
#include "menus/calibration/dlgcalkit.h"
#include "model/channel.h"
#include "model/trace.h"
#include "plot/channelwnd.h"
#include "routedmainwindow.h"
#include "softkeypress.h"
#include "ui/basedlg.h"
#include "ui/controlids.h"
#include "ui/dlginput.h"
#include "ui/dlgstringinput.h"
#include "ui/editlistctrl.h"
#include "ui/itemeditwnd.h"
#include "ui/myedit.h"
#include "ui/skinbtn.h"
#include "ui/softkeynav.h"
#include "ui/soliddlg.h"
#include "ui/tableownerpage.h"

namespace
{
constexpr int kStimulusKey = 1002;
constexpr int kStartKey = 1101;
constexpr int kDisplayKey = 1020;
constexpr int kEditTitleKey = 1140;
constexpr int kStartMenuItem = 32779; // Stimulus > Start in the menu bar

class EntryKeysTest : public RoutedMainWindowTest
{
  public:
    void TearDown() override
    {
        RoutedMainWindowTest::TearDown();
        LimitList().SetOwner(nullptr);
    }

    // Presses and releases a key in a window (the main window unless given),
    // with the modifier keys held down around it that `modifiers` names.
    void Key(Qt::Key key, QWindow* window = nullptr, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = {})
    {
        QTest::sendKeyEvent(QTest::Click, window ? window : m_dlg.windowHandle(), key, text, modifiers);
    }
    void Type(const std::string& text, QWindow* window = nullptr)
    {
        for (char c : text)
            QTest::keyClick(window ? window : m_dlg.windowHandle(), c);
    }
    CBaseDlg* Page() { return CSoftKeyNav::Instance().GetActivePanel(); }
    CDlgInput& Bar() { return *qobject_cast<CDlgInput*>(m_dlg.Child(ChildWindow::InputBar)); }
    CDlgStringInput& Text() { return *qobject_cast<CDlgStringInput*>(m_dlg.StringInput()); }
    CTableStrip& LimitTable() { return *static_cast<CTableStrip*>(m_dlg.LimitTable()); }
    CEditListCtrl& LimitList() { return LimitTable().List(); }

    // The limit-line edit page that owns the docked limit table's rows.
    std::unique_ptr<CTestTablePage> m_limitPage;
};

// One kind of entry: how it is opened from the main menu, whether it is
// open, the text being entered and the value it would change.
struct EntryKind
{
    const char* name;
    std::function<void(EntryKeysTest&)> open;
    std::function<bool(EntryKeysTest&)> isOpen;
    std::function<std::string(EntryKeysTest&)> text;
    std::function<std::string(EntryKeysTest&)> value;
    bool keypad = false; // keys go to the keypad window over the entry
};

} // namespace

TEST_F(EntryKeysTest, ModifierKeysLeaveEveryEntryAsItIsAndEscCancelsIt)
{
    auto openStart = [](EntryKeysTest& t)
    {
        ASSERT_TRUE(PressSoftKey(kStimulusKey));
        ASSERT_TRUE(PressSoftKey(kStartKey));
        t.Type("12");
    };
    auto openTitle = [](EntryKeysTest& t)
    {
        ASSERT_TRUE(PressSoftKey(kDisplayKey));
        ASSERT_TRUE(PressSoftKey(kEditTitleKey));
        t.Type("ab");
    };
    // No page edits a docked table yet: a stand-in page owns the limit table
    // and the Stimulus page is the one on screen.
    auto openCell = [](EntryKeysTest& t)
    {
        ASSERT_TRUE(PressSoftKey(kStimulusKey));
        t.m_limitPage = std::make_unique<CTestTablePage>(t.LimitTable());
        t.m_limitPage->SetRows({{0, 1e6, 2e6, 0, 0}});
        t.m_limitPage->SetTableEditFlag(1);
        t.m_dlg.ShowLimitTable(true);
        t.LimitList().setFocus();
        t.Key(Qt::Key_Right);
        t.Type("5");
    };
    auto barOpen = [](EntryKeysTest& t) { return t.Bar().isVisible(); };
    auto barText = [](EntryKeysTest& t) { return t.Bar().GetEditText(); };
    auto textOpen = [](EntryKeysTest& t) { return t.Text().isVisible(); };
    auto textText = [](EntryKeysTest& t) { return t.Text().Edit().text().toStdString(); };
    auto start = [](EntryKeysTest& t) { return std::to_string(t.m_dlg.GetChannel(0)->GetStartStimulus()); };
    auto title = [](EntryKeysTest& t) { return t.m_dlg.GetChannel(0)->GetChannelTitle(); };
    const EntryKind kinds[] = {
        {"numeric entry bar", openStart, barOpen, barText, start},
        {"text-entry keyboard", openTitle, textOpen, textText, title},
        {"keypad over the text-entry keyboard", openTitle, textOpen, textText, title, true},
        {"cell editor", openCell, [](EntryKeysTest& t) { return t.LimitList().Editor() != nullptr; },
         [](EntryKeysTest& t) { return t.LimitList().Editor()->Edit().text().toStdString(); },
         [](EntryKeysTest& t) { return t.m_limitPage ? t.LimitList().GetItemText(0, 2) : std::string(); }},
    };
    const Qt::Key modifierKeys[] = {Qt::Key_Shift, Qt::Key_Control, Qt::Key_CapsLock, Qt::Key_NumLock,
                                    Qt::Key_Alt,   Qt::Key_AltGr,   Qt::Key_Meta};
    for (const EntryKind& kind : kinds)
    {
        SCOPED_TRACE(kind.name);
        PressTitleKey();
        kind.open(*this);
        const std::string before = kind.value(*this);
        CBaseDlg* page = Page();
        ASSERT_TRUE(kind.isOpen(*this));
        QWindow* window = nullptr;
        if (kind.keypad)
        {
            m_dlg.ShowKeyPad(true);
            ASSERT_TRUE(m_dlg.KeyPad()->isVisible());
            window = m_dlg.KeyPad()->windowHandle();
        }
        const std::string typed = kind.text(*this);
        for (Qt::Key key : modifierKeys)
        {
            Key(key, window);
            ASSERT_TRUE(kind.isOpen(*this)) << key;
            EXPECT_EQ(kind.text(*this), typed) << key;
            EXPECT_EQ(Page(), page) << key;
        }
        Key(Qt::Key_Escape, window);
        EXPECT_FALSE(kind.isOpen(*this));
        EXPECT_EQ(kind.value(*this), before) << "Esc applies nothing";
        EXPECT_EQ(Page(), page) << "the soft keys stay on the page that opened the entry";
        if (kind.keypad)
        {
            EXPECT_FALSE(m_dlg.KeyPad()->isVisible()) << "Esc hides the keypad with the keyboard";
            // The keyboard goes back to the main window once the keypad is gone.
            m_dlg.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dlg));
        }
        // A table being edited takes the next Esc: it leaves the table.
        if (m_limitPage && LimitTable().IsActive())
        {
            const int leaves = m_limitPage->leaveCount;
            Key(Qt::Key_Escape);
            EXPECT_EQ(m_limitPage->leaveCount, leaves + 1);
            EXPECT_EQ(LimitTable().IsActive(), 0);
            EXPECT_EQ(Page(), page) << "Esc in the table stays on the page";
        }
        // With no entry open Esc steps back to the page's parent.
        ASSERT_NE(page->GetParentPanel(), nullptr);
        Key(Qt::Key_Escape);
        EXPECT_EQ(Page(), page->GetParentPanel());
    }
}

// The entry bar and the text-entry keyboard take the same strip at the top:
// a value entry opened from the menu bar while a title is being typed closes the
// keyboard, its text unapplied, and the keys typed then go to the value.
TEST_F(EntryKeysTest, AValueEntryOpenedOverTheKeyboardClosesIt)
{
    ASSERT_TRUE(PressSoftKey(kDisplayKey));
    ASSERT_TRUE(PressSoftKey(kEditTitleKey));
    ASSERT_TRUE(Text().isVisible());
    Type("ab");
    const std::string title = m_dlg.GetChannel(0)->GetChannelTitle();
    ASSERT_TRUE(m_dlg.OnMenuCommand(kStartMenuItem));
    EXPECT_FALSE(Text().isVisible());
    ASSERT_TRUE(Bar().isVisible());
    EXPECT_EQ(Bar().geometry().top(), 0);
    EXPECT_EQ(m_dlg.GetChannel(0)->GetChannelTitle(), title);
    Type("5");
    Key(Qt::Key_M, nullptr, Qt::NoModifier, "m");
    EXPECT_DOUBLE_EQ(m_dlg.GetChannel(0)->GetStartStimulus(), 5e6);
    EXPECT_EQ(m_dlg.GetChannel(0)->GetChannelTitle(), title);
}

// A unit key means the same whatever the case of its letter: the value kind
// decides the prefix (mega for M on a frequency).
TEST_F(EntryKeysTest, UnitLettersWithShiftCtrlOrCapsLockActAsTheKeyTheyName)
{
    const struct
    {
        const char* digits;
        bool capsLock; // Caps Lock pressed before the letter
        Qt::Key letter;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        double start;
    } rows[] = {
        {"1", false, Qt::Key_G, Qt::ShiftModifier, "G", 1e9},
        {"2", true, Qt::Key_G, Qt::NoModifier, "G", 2e9},
        {"3", false, Qt::Key_G, Qt::ControlModifier, "\x07", 3e9},
        {"5", false, Qt::Key_M, Qt::ShiftModifier, "M", 5e6},
        {"6", false, Qt::Key_M, Qt::NoModifier, "m", 6e6},
        {"1500", false, Qt::Key_K, Qt::ShiftModifier, "K", 1.5e6},
    };
    ASSERT_TRUE(PressSoftKey(kStimulusKey));
    CBaseDlg* stimulus = Page();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::string(row.digits) + row.text);
        ASSERT_TRUE(PressSoftKey(kStartKey));
        Type(row.digits);
        if (row.capsLock)
            Key(Qt::Key_CapsLock);
        Key(row.letter, nullptr, row.modifiers, row.text);
        EXPECT_DOUBLE_EQ(m_dlg.GetChannel(0)->GetStartStimulus(), row.start);
        EXPECT_FALSE(Bar().isVisible()) << "a unit key applies and closes";
        // Enter then presses the Start key again, which shows the value.
        Key(Qt::Key_Return);
        ASSERT_TRUE(Bar().isVisible());
        EXPECT_DOUBLE_EQ(ParseSIValue(Bar().GetEditText()), row.start);
        Key(Qt::Key_Escape);
        EXPECT_DOUBLE_EQ(m_dlg.GetChannel(0)->GetStartStimulus(), row.start);
        EXPECT_EQ(Page(), stimulus);
    }
}

// A letter that is no unit of the value is refused where it is typed: the
// bar stays open with its text and says which keys are units; the value
// keeps what it had. Times take the SI letters as a person types them.
TEST_F(EntryKeysTest, ALetterThatIsNoUnitIsRefusedInTheBarAndTimesTakeSiLetters)
{
    ASSERT_TRUE(PressSoftKey(kStimulusKey));
    const double start = m_dlg.GetChannel(0)->GetStartStimulus();
    ASSERT_TRUE(PressSoftKey(kStartKey));
    EXPECT_EQ(Bar().GetHintText(), "G giga  M mega  K kilo");
    Type("1.2n");
    ASSERT_TRUE(Bar().isVisible()) << "a refused letter leaves the bar open";
    EXPECT_EQ(Bar().GetEditText(), "1.2");
    EXPECT_EQ(Bar().GetHintText(), "\"N\" is no unit here: G giga  M mega  K kilo");
    EXPECT_DOUBLE_EQ(m_dlg.GetChannel(0)->GetStartStimulus(), start);
    Type("g");
    EXPECT_FALSE(Bar().isVisible());
    EXPECT_DOUBLE_EQ(m_dlg.GetChannel(0)->GetStartStimulus(), 1.2e9);

    // The gate centre is a time: n is nano, and G is no unit of it.
    m_dlg.ShowSoftkeyPanel(PanelClass::CDlgAnalysis_Gating);
    ASSERT_TRUE(PressSoftKey(int(ControlId::Center)));
    ASSERT_TRUE(Bar().isVisible());
    auto centre = [this]
    {
        double start = 0, stop = 0, center = 0, span = 0;
        m_dlg.GetChannel(0)->GetTrace(0)->GetGateRange(start, stop, center, span);
        return center;
    };
    const double before = centre();
    Type("2.3g");
    ASSERT_TRUE(Bar().isVisible());
    EXPECT_DOUBLE_EQ(centre(), before);
    Type("n");
    EXPECT_FALSE(Bar().isVisible());
    EXPECT_NEAR(centre(), 2.3e-9, 1e-15);
}

// Values are shown with their units: a decibel value without a prefix
// letter, the channel's IF bandwidth in hertz.
TEST_F(EntryKeysTest, KeysAndStatusLabelsShowValuesWithTheirUnits)
{
    m_dlg.ShowSoftkeyPanel(PanelClass::CDlgScale);
    CBaseDlg* scale = Page();
    ASSERT_TRUE(PressSoftKey(int(ControlId::RefValue)));
    Type("-0.5");
    Key(Qt::Key_Return);
    ASSERT_FALSE(Bar().isVisible());
    EXPECT_DOUBLE_EQ(m_dlg.GetChannel(0)->GetTrace(0)->GetRefValue(), -0.5);
    const CSkinBtn* refValue = nullptr;
    for (int i = 0; i < scale->GetItemCount(); ++i)
        if (scale->GetItem(i)->GetControlId() == int(ControlId::RefValue))
            refValue = scale->GetItem(i);
    ASSERT_NE(refValue, nullptr);
    EXPECT_EQ(refValue->GetValueText(), "-0.5dB");

    m_dlg.ShowSoftkeyPanel(PanelClass::CDlgAverage);
    ASSERT_TRUE(PressSoftKey(int(ControlId::IFBandwidth)));
    Type("70k");
    ASSERT_FALSE(Bar().isVisible());
    EXPECT_DOUBLE_EQ(m_dlg.GetChannel(0)->GetIfBandwidth(), 7e4);
    EXPECT_EQ(m_dlg.GetChannelWindow(0)->GetStatusLabel(2), "BW 70kHz");
}

// A docked table that opens while a value is being typed takes the value as
// the entry bar's OK key takes it, then the band: nothing typed is lost.
TEST_F(EntryKeysTest, ATableThatOpensOverAnOpenEntryAppliesTheTypedValue)
{
    struct Table
    {
        const char* name;
        int (CMainWindow::*show)(bool);
        double start;
    };
    const Table tables[] = {{"limit", &CMainWindow::ShowLimitTable, 2e6},
                            {"ripple", &CMainWindow::ShowRippleTable, 3e6},
                            {"segment", &CMainWindow::ShowSegmentTable, 4e6},
                            {"calibration kit", &CMainWindow::ShowCalKitTable, 5e6}};
    for (const Table& table : tables)
    {
        SCOPED_TRACE(table.name);
        m_dlg.ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
        ASSERT_TRUE(PressSoftKey(kStimulusKey));
        ASSERT_TRUE(PressSoftKey(kStartKey));
        Type(std::to_string(long(table.start)));
        ASSERT_TRUE(Bar().isVisible());
        (m_dlg.*table.show)(true);
        EXPECT_FALSE(Bar().isVisible());
        EXPECT_DOUBLE_EQ(m_dlg.GetChannel(0)->GetStartStimulus(), table.start);
        (m_dlg.*table.show)(false);
    }
}

// A letter typed after digits in the entry bar is refused there, whether it
// is a page key or not: the digits typed after it go on into the same
// number, and no other setting changes. Before any digit a letter is the
// page key it is.
TEST_F(EntryKeysTest, LettersTypedAmongDigitsStayInTheEntryBar)
{
    CChannel& ch = *m_dlg.GetChannel(0);
    // Calibration, Cal Kit, Edit Cal Kit, the kit's first standard made an
    // open, its C0.
    CCalKit& kit = *m_dlg.GetCalKit(ch.GetCalKitIndex());
    kit.SetStandardCount(std::max(kit.GetStandardCount(), 1));
    kit.SetStandardType(0, CCalKit::kTypeOpen);
    auto openC0 = [](EntryKeysTest& t)
    {
        t.m_dlg.ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
        ASSERT_TRUE(PressSoftKey(1021));
        ASSERT_TRUE(PressSoftKey(1004));
        ASSERT_TRUE(PressSoftKey(1946));
        const CCalKit& kit = *t.m_dlg.GetCalKit(t.m_dlg.GetChannel(0)->GetCalKitIndex());
        const int open = kit.FindStandardOfType(CCalKit::kTypeOpen);
        ASSERT_GE(open, 0);
        ASSERT_TRUE(PressSoftKey(1266 + open));
        ASSERT_NE(dynamic_cast<CDlgCalibration_EditCalKit_DefineSTDs*>(t.Page()), nullptr);
        ASSERT_TRUE(PressSoftKey(1539));
    };
    auto openStart = [](EntryKeysTest& t)
    {
        t.m_dlg.ShowSoftkeyPanel(PanelClass::CDlgMainMenu);
        t.Key(Qt::Key_T, nullptr, Qt::NoModifier, "t");
    };
    auto c0 = [](EntryKeysTest& t)
    {
        const CCalKit& kit = *t.m_dlg.GetCalKit(t.m_dlg.GetChannel(0)->GetCalKitIndex());
        return kit.GetC0(kit.FindStandardOfType(CCalKit::kTypeOpen));
    };
    auto start = [](EntryKeysTest& t) { return t.m_dlg.GetChannel(0)->GetStartStimulus(); };
    const struct
    {
        const char* name;
        std::function<void(EntryKeysTest&)> open;
        const char* before;
        Qt::Key letter;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        const char* after;
        Qt::Key close;
        std::function<double(EntryKeysTest&)> value;
        double want;
        bool kit; // the entry is the kit's
    } rows[] = {
        {"the exponent of 1.5e9 in the Start", openStart, "1.5", Qt::Key_E, Qt::NoModifier, "e", "9",
         Qt::Key_G, start, 1.59e9, false},
        {"Ctrl+A in the Start", openStart, "1.5", Qt::Key_A, Qt::ControlModifier, "\x01", "9", Qt::Key_G,
         start, 1.59e9, false},
        {"the exponent of 1e19 in a C0", openC0, "1", Qt::Key_E, Qt::NoModifier, "e", "19", Qt::Key_Return,
         c0, 119, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        row.open(*this);
        ASSERT_TRUE(Bar().isVisible());
        CBaseDlg* page = Page();
        const std::string title = Bar().GetTitle();
        const int openings = Bar().Openings();
        Type(row.before);
        const double ifBandwidth = ch.GetIfBandwidth();
        const double stop = ch.GetStopStimulus();
        const double c0Before = c0(*this);
        const double startBefore = start(*this);
        Key(row.letter, nullptr, row.modifiers, row.text);
        EXPECT_TRUE(Bar().isVisible());
        EXPECT_EQ(Bar().Openings(), openings) << "no other entry opens";
        EXPECT_EQ(Bar().GetTitle(), title);
        EXPECT_EQ(Bar().GetEditText(), row.before);
        EXPECT_EQ(Bar().GetHintText().rfind(std::string("\"") + char(row.letter) + "\" is no unit here", 0),
                  0u)
            << Bar().GetHintText();
        EXPECT_EQ(Page(), page);
        Type(row.after);
        Key(row.close, nullptr, Qt::NoModifier, row.close == Qt::Key_G ? "g" : "\r");
        EXPECT_FALSE(Bar().isVisible());
        EXPECT_DOUBLE_EQ(row.value(*this), row.want);
        // Nothing else changed: the sweep keeps its stop and span, the
        // IF bandwidth and the kit their values.
        EXPECT_EQ(ch.GetIfBandwidth(), ifBandwidth);
        EXPECT_EQ(ch.GetStopStimulus(), stop);
        EXPECT_GT(ch.GetSpanStimulus(), 0);
        if (row.kit)
            EXPECT_EQ(start(*this), startBefore);
        else
            EXPECT_EQ(c0(*this), c0Before);
    }

    // A C0 typed past its range is held to it, shown on its key.
    for (const char* typed : {"1000000000", "10000000000"})
    {
        SCOPED_TRACE(typed);
        openC0(*this);
        Type(typed);
        Key(Qt::Key_G, nullptr, Qt::NoModifier, "g");
        EXPECT_FALSE(Bar().isVisible());
        EXPECT_EQ(c0(*this), 1e18);
        auto* define = dynamic_cast<CDlgCalibration_EditCalKit_DefineSTDs*>(Page());
        ASSERT_NE(define, nullptr);
        EXPECT_EQ(define->FindKey(1539)->GetValueText(), "1E");
        kit.SetC0(0, 0);
    }

    // Before any digit a letter is its page key: E opens the Center entry.
    openStart(*this);
    ASSERT_TRUE(Bar().isVisible());
    const int openings = Bar().Openings();
    Key(Qt::Key_E, nullptr, Qt::NoModifier, "e");
    ASSERT_TRUE(Bar().isVisible());
    EXPECT_EQ(Bar().Openings(), openings + 1);
    Type("2");
    Key(Qt::Key_G, nullptr, Qt::NoModifier, "g");
    EXPECT_DOUBLE_EQ(ch.GetCenterStimulus(), 2e9);
}
