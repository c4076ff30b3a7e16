#include "ui/dlgstringinput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "platform/messagebox.h"
#include "ui/keypadwnd.h"
#include "uitest.h"

namespace
{

TEST(StringInputLayout, KindsByWidthAndKeyPlaces)
{
    struct Case
    {
        int width;
        StringInputLayout::Kind kind;
        int columns;
    };
    for (const Case& c : {Case{900, StringInputLayout::Wide, 27}, Case{899, StringInputLayout::Medium, 18},
                          Case{380, StringInputLayout::Medium, 18}, Case{379, StringInputLayout::Narrow, 14}})
    {
        const StringInputLayout l = ComputeStringInputLayout(c.width, 130, 50);
        EXPECT_EQ(l.kind, c.kind) << c.width;
        EXPECT_EQ(l.columns, c.columns) << c.width;
    }

    // Wide, 900 x 130: keys 780/27 px wide and 42 high; BS, Shift and Enter
    // over columns 21-22, 23-24, 25-26 of the second row.
    const StringInputLayout w = ComputeStringInputLayout(900, 130, 50);
    EXPECT_EQ(w.keys[0], QRect(8, 34, 28, 42));
    EXPECT_EQ(w.keys[27], QRect(8, 80, 28, 42));
    EXPECT_EQ(w.keys[kKeyBackspace], QRect(698, 80, 62, 42));
    EXPECT_EQ(w.keys[kKeyShift].left(), w.keys[23].left());
    EXPECT_EQ(w.keys[kKeyEnter].x() + w.keys[kKeyEnter].width(), 893);
    EXPECT_EQ(w.labelFontSize, 26);
    // The edit: right of the title text, 2 px past the last key of row 0.
    EXPECT_EQ(w.edit, QRect(64, 5, 892 + 2 - 64, 24));

    // Medium, 899: BS starts 4 px right of key 47 and ends with key 31.
    const StringInputLayout m = ComputeStringInputLayout(899, 130, 50);
    const QRect& k47 = m.keys[47];
    EXPECT_EQ(m.keys[kKeyBackspace].x(), k47.x() + k47.width() + 4);
    EXPECT_EQ(m.keys[kKeyBackspace].x() + m.keys[kKeyBackspace].width(), m.keys[31].x() + m.keys[31].width());
    EXPECT_EQ(m.keys[kKeyEnter].x() + m.keys[kKeyEnter].width(), m.keys[35].x() + m.keys[35].width());
    EXPECT_EQ(m.keys[kKeyEnter].y(), m.keys[36].y());

    // Narrow, 379: the fillers take columns 6 and 7 of the last row.
    const StringInputLayout n = ComputeStringInputLayout(379, 130, 50);
    EXPECT_EQ(n.fillers[0].x(), n.keys[34].x());
    EXPECT_EQ(n.fillers[1].x(), n.keys[35].x());
    EXPECT_EQ(n.fillers[0].y(), n.keys[42].y());
    EXPECT_EQ(n.keys[kKeyBackspace].x(), n.keys[36].x());
    EXPECT_EQ(n.keys[kKeyEnter].x() + n.keys[kKeyEnter].width(), n.keys[41].x() + n.keys[41].width());
    EXPECT_TRUE(w.fillers[0].isNull());

    // At every width the keys stay inside the panel and never overlap.
    for (int width = 250; width <= 1400; width += 7)
    {
        const StringInputLayout l = ComputeStringInputLayout(width, 140, 40);
        std::vector<QRect> all(l.keys.begin(), l.keys.end());
        if (l.kind == StringInputLayout::Narrow)
            all.insert(all.end(), l.fillers.begin(), l.fillers.end());
        for (size_t i = 0; i < all.size(); ++i)
        {
            EXPECT_TRUE(QRect(0, 0, width, 140).contains(all[i])) << width << " key " << i;
            for (size_t j = i + 1; j < all.size(); ++j)
                EXPECT_FALSE(all[i].intersects(all[j])) << width << " keys " << i << " " << j;
        }
    }
}

TEST(StringInputEditing, SelectionIsReplacedAndBackspaceRules)
{
    EXPECT_EQ(TypeCharacter("abcd", 1, 3, 'x').text, "axd");
    EXPECT_EQ(TypeCharacter("abcd", 1, 3, 'x').caret, 2);
    EXPECT_EQ(TypeCharacter("abcd", 4, 4, 'e').text, "abcde");
    EXPECT_EQ(Backspace("abcd", 1, 3, 3).text, "ad");
    EXPECT_EQ(Backspace("abcd", 1, 3, 3).caret, 1);
    EXPECT_EQ(Backspace("abcd", 2, 2, 2).text, "acd");
    EXPECT_EQ(Backspace("abcd", 0, 0, 0).text, "abcd");
    EXPECT_EQ(Backspace("", 0, 0, 0).text, "");
    EXPECT_EQ(StringKeyChar(26, true), '!');
    EXPECT_EQ(StringKeyChar(27, true), '@');
    EXPECT_EQ(StringKeyChar(35, false), '0');
    EXPECT_EQ(StringKeyChar(41, false), '\\');
    EXPECT_EQ(StringKeyChar(47, true), ' ');
    EXPECT_EQ(StringKeyLabel(kKeyShift, false), "Shift");
}

class StringHost : public TestHost
{
  public:
    void ShowKeyPad(bool show) override { keyPad.push_back(show); }
    int ActiveChannelIndex() const override { return 1; }
    void RepaintActiveChannel() override { ++repaints; }
    std::vector<bool> keyPad;
    int repaints = 0;
};

class StringInputTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        panel.setParent(&host.window);
        panel.setGeometry(0, 0, 848, 130);
        panel.hide();
        for (int mode : {0, 2, 3, 4})
            panel.SetModeTarget(mode, {[mode](int slot)
                                       { return "name" + std::to_string(mode) + "/" + std::to_string(slot); },
                                       [this, mode](int slot, const std::string& text)
                                       { applied.emplace_back(mode, slot, text); }});
        host.window.show();
    }
    void Open(int mode, const std::string& title = "title")
    {
        panel.SetTitle(title);
        panel.SetMode(mode);
        panel.show();
    }
    std::string Text() { return panel.Edit().text().toStdString(); }

    using Applied = std::vector<std::tuple<int, int, std::string>>;
    StringHost host;
    CDlgStringInput panel;
    Applied applied;
};

TEST_F(StringInputTest, KeysEditTheTextAndShiftPersists)
{
    Open(0);
    panel.Edit().setText("abcd");
    panel.Edit().setSelection(1, 2);
    panel.PressKey(23); // x
    EXPECT_EQ(Text(), "axd");
    EXPECT_EQ(panel.Edit().cursorPosition(), 2);
    panel.Edit().setText("abcd");
    panel.Edit().setSelection(1, 2);
    panel.PressKey(kKeyBackspace);
    EXPECT_EQ(Text(), "ad");
    EXPECT_EQ(panel.Edit().cursorPosition(), 1);
    panel.PressKey(kKeyBackspace);
    EXPECT_EQ(Text(), "d");
    panel.PressKey(kKeyBackspace); // caret at the start: nothing
    EXPECT_EQ(Text(), "d");

    panel.Edit().clear();
    panel.PressKey(kKeyShift);
    EXPECT_EQ(panel.GetShift(), 1);
    for (int key : {0, 26, 1, 47, 36})
        panel.PressKey(key);
    EXPECT_EQ(Text(), "A!B _");
    panel.PressKey(kKeyShift);
    panel.PressKey(0);
    EXPECT_EQ(Text(), "A!B _a");
    // A press beside the keys only focuses the edit.
    panel.PressKey(-1);
    EXPECT_EQ(panel.GetPressedKey(), -1);
    EXPECT_EQ(Text(), "A!B _a");

    // The mouse finds the key under it.
    panel.Edit().clear();
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.Layout().keys[2].center());
    EXPECT_EQ(Text(), "c");
}

// A click on a key leaves the focus and the selection in the edit, so the
// key replaces the selected characters there as a key typed would.
TEST_F(StringInputTest, ClickedKeysReplaceTheSelectionInTheEdit)
{
    Open(0);
    host.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
    panel.Edit().setFocus();
    panel.Edit().setText("abcd");
    panel.Edit().setSelection(1, 2);
    ASSERT_TRUE(panel.Edit().hasFocus());
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.Layout().keys[23].center()); // x
    EXPECT_EQ(Text(), "axd");
    EXPECT_EQ(panel.Edit().cursorPosition(), 2);
    EXPECT_TRUE(panel.Edit().hasFocus());
    panel.Edit().setSelection(0, 2);
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.Layout().keys[kKeyBackspace].center());
    EXPECT_EQ(Text(), "d");
    EXPECT_EQ(panel.Edit().cursorPosition(), 0);
}

TEST_F(StringInputTest, EachModeOpensWithItsTextAndAppliesToItsTarget)
{
    // Mode 0: the channel number in the title, the text applied last.
    Open(0);
    EXPECT_EQ(panel.GetTitle(), "Edit Channel2 Title");
    EXPECT_EQ(Text(), "");
    panel.PressKey(7);
    panel.PressKey(8);
    panel.PressKey(kKeyEnter);
    EXPECT_EQ(applied, (Applied{{0, 0, "hi"}}));
    EXPECT_TRUE(panel.isHidden());
    EXPECT_EQ(host.repaints, 1);
    EXPECT_GE(host.arrangeCount, 1);
    Open(0);
    EXPECT_EQ(Text(), "hi");
    EXPECT_EQ(panel.Edit().selectedText(), "hi");

    // Esc closes without applying; both keys hide the keypad.
    applied.clear();
    PressKey(&panel.Edit(), Qt::Key_Escape);
    EXPECT_TRUE(panel.isHidden());
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(host.keyPad, (std::vector<bool>{false}));

    // Mode 2 without a slot applies nothing; with one it renames that key.
    Open(2, "Rename state button's name");
    EXPECT_EQ(Text(), "");
    PressKey(&panel.Edit(), Qt::Key_Return);
    EXPECT_TRUE(applied.empty());
    EXPECT_EQ(host.keyPad, (std::vector<bool>{false, false}));
    panel.SetStateSlot(3);
    Open(2, "ignored");
    EXPECT_EQ(panel.GetTitle(), "Rename state button's name");
    EXPECT_EQ(Text(), "name2/3");
    PressKey(&panel.Edit(), Qt::Key_X, Qt::NoModifier, "x"); // the keyboard types into the edit
    PressKey(&panel.Edit(), Qt::Key_Return);
    EXPECT_EQ(applied, (Applied{{2, 3, "x"}}));

    // Modes 3 and 4: the kit's name and the standard's label.
    applied.clear();
    Open(3, "STD Rename");
    EXPECT_EQ(panel.GetTitle(), "STD Rename");
    EXPECT_EQ(Text(), "name3/3");
    panel.ApplyText();
    Open(4, "STD Label");
    EXPECT_EQ(panel.GetTitle(), "STD Label");
    EXPECT_EQ(Text(), "name4/3");
    panel.Edit().clear(); // an empty text is applied as it is
    panel.ApplyText();
    EXPECT_EQ(applied, (Applied{{3, 3, "name3/3"}, {4, 3, ""}}));
}

// Names and titles are one line: a pasted text with line breaks gives its
// first line, where the paste went, and the name applied has no line break
// (a state name with one would not reach its settings file).
TEST_F(StringInputTest, APasteKeepsItsFirstLineOnly)
{
    struct Case
    {
        const char* before;
        int caret;
        const char* clip;
        const char* after;
        int caretAfter;
    };
    const Case cases[] = {
        {"", 0, "Bench\n[SysInfo]\nX=1", "Bench", 5},
        {"abcd", 2, "X\r\nY", "abXcd", 3},
        {"abcd", 4, "\nY", "abcd", 4},
        {"ab", 1, "one line", "aone lineb", 9},
    };
    for (const Case& c : cases)
    {
        applied.clear();
        Open(0);
        panel.Edit().setText(c.before);
        panel.Edit().setCursorPosition(c.caret);
        QApplication::clipboard()->setText(c.clip);
        panel.Edit().paste();
        EXPECT_EQ(Text(), c.after) << c.clip;
        EXPECT_EQ(panel.Edit().cursorPosition(), c.caretAfter) << c.clip;
        panel.ApplyText();
        ASSERT_EQ(applied.size(), 1u) << c.clip;
        EXPECT_EQ(std::get<2>(applied[0]), c.after) << c.clip;
    }
}

TEST_F(StringInputTest, DraggedSizesStayWithinTheirLimits)
{
    panel.resize(200, 100);
    EXPECT_EQ(panel.size(), QSize(250, 130));
    panel.resize(600, 170);
    EXPECT_EQ(panel.size(), QSize(600, 150));
    panel.resize(379, 140);
    EXPECT_EQ(panel.Layout().kind, StringInputLayout::Narrow);
}

TEST_F(StringInputTest, Snapshots)
{
    panel.SetTitle("STD Label");
    panel.SetMode(4);
    panel.SetStateSlot(0);
    panel.show();
    const int widths[] = {1128, 600, 360};
    const char* names[] = {"wide", "medium", "narrow"};
    for (int i = 0; i < 3; ++i)
    {
        panel.resize(widths[i], 130);
        panel.PressKey(kKeyShift);
        panel.PressKey(kKeyShift);
        QCoreApplication::processEvents();
        const QImage image = panel.grab().toImage();
        EXPECT_EQ(image.pixelColor(2, 2), QColor(51, 51, 102));
        // A character key's face.
        const QRect key = panel.Layout().keys[5];
        EXPECT_EQ(image.pixelColor(key.x() + 3, key.y() + 3), QColor(178, 178, 178));
        if (const char* dir = std::getenv("ORVIX_UI_SNAPSHOT_DIR"))
            image.save(QString("%1/keyboard_%2.png").arg(dir).arg(names[i]));
    }
}

TEST(KeyPad, CreatedHidden)
{
    EnsureApp();
    QWidget owner;
    CKeyPadWnd pad;
    EXPECT_TRUE(pad.CreateKeyPad(0, QRect(300, 0, 590, 145), &owner, 12345));
    pad.hide();
    EXPECT_TRUE(pad.isHidden());
    EXPECT_EQ(pad.geometry(), QRect(300, 0, 590, 145));
    EXPECT_EQ(pad.GetPressedKey(), -1);
}

} // namespace
