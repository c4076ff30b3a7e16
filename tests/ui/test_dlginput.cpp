#include "ui/dlginput.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "examplepage.h"
#include "ui/numspinctrl.h"
#include "ui/valuekinds.h"
#include "ui/vkeys.h"
#include "uitest.h"

namespace
{

class InputTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        host.Add(&page, PanelId::MainMenu, true);
        bar.setParent(&host.window);
        bar.setGeometry(0, 0, 848, 52);
        bar.hide();
        host.SetInputBar(&bar);
        for (int kind : {0, 26, 34, 9, 8, 22, 31, 28, 43, 5})
            SetValueKindSetter(kind, [this, kind](double v) { applied.emplace_back(kind, v); });
        host.window.show();
    }
    void TearDown() override
    {
        for (int kind : {0, 26, 34, 9, 8, 22, 31, 28, 43, 5})
            SetValueKindSetter(kind, {});
    }

    void Open(int kind, double lo, double hi, double small, double large, double value)
    {
        host.ShowInputBar("Value");
        bar.SetTargetKey(nullptr, kind);
        bar.SetRange(lo, hi, small, large);
        bar.SetValue(value);
    }
    void Type(const std::string& text)
    {
        for (char c : text)
        {
            if (c >= '0' && c <= '9')
                PressKey(&bar.Edit(), Qt::Key_0 + (c - '0'), Qt::NoModifier, QString(QChar(c)));
            else
                bar.HandleKey(c == '.' ? vk::OemPeriod : c == '-' ? vk::OemMinus : std::toupper(c));
        }
    }

    TestHost host;
    CDlgExample page;
    CDlgInput bar;
    std::vector<std::pair<int, double>> applied;
};

using Applied = std::vector<std::pair<int, double>>;

TEST_F(InputTest, UnitKeysApplyClampAndClose)
{
    Open(0, 1e6, 8.5e9, 1, 5, 3e6);
    EXPECT_EQ(bar.GetEditText(), "3M");
    Type("1.5G");
    EXPECT_EQ(applied, (Applied{{0, 1.5e9}}));
    EXPECT_TRUE(bar.isHidden());

    applied.clear();
    Open(0, 1e6, 8.5e9, 1, 5, 3e6);
    Type("20k"); // 20 kHz lies below the minimum
    EXPECT_EQ(applied, (Applied{{0, 1e6}}));
    EXPECT_EQ(bar.GetEditText(), "1M");

    // System Z0 has no unit group: M goes by the range rules, row 10.
    applied.clear();
    Open(26, 0.001, 1000, 1, 10, 50);
    Type("2M");
    EXPECT_EQ(applied, (Applied{{26, 1000}}));
    EXPECT_EQ(bar.GetEditText(), "1k");

    // A phase-like range takes no prefix letter at all.
    applied.clear();
    Open(22, -360, 360, 1, 10, 5);
    for (int key : {'G', 'K', 'M'})
        bar.HandleKey(key);
    EXPECT_TRUE(applied.empty());
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.GetEditText(), "5");
}

TEST_F(InputTest, LettersThatAreNoUnitOfTheValueAreRefusedAndTheBarSaysWhy)
{
    struct Case
    {
        int kind;
        double minimum, maximum, step;
        const char* text;
        int key;
        const char* hint; // shown while the bar is open, before the key
        const char* refusal;
    };
    const Case cases[] = {
        // A frequency knows no nano, pico or micro.
        {0, 1e5, 8.5e9, 1, "1.2", 'N', "G giga  M mega  K kilo",
         "\"N\" is no unit here: G giga  M mega  K kilo"},
        {0, 1e5, 8.5e9, 1, "3", 'U', "G giga  M mega  K kilo",
         "\"U\" is no unit here: G giga  M mega  K kilo"},
        // A time knows no giga.
        {14, -10, 10, 1e-12, "2.3", 'G', "M milli  K kilo  U micro  N nano  P pico",
         "\"G\" is no unit here: M milli  K kilo  U micro  N nano  P pico"},
        // Counts take no letter at all.
        {34, 2, 20001, 1, "201", 'K', "", "\"K\" is no unit here: type the number alone"},
        // No group, and a range that takes no prefix.
        {22, -360, 360, 1, "5", 'M', "", "\"M\" is no unit here: type the number alone"},
    };
    for (const Case& c : cases)
    {
        Open(c.kind, c.minimum, c.maximum, c.step, c.step * 10, 0);
        EXPECT_EQ(bar.GetHintText(), c.hint) << c.kind;
        bar.SetEditText(c.text);
        EXPECT_TRUE(bar.HandleKey(c.key));
        EXPECT_TRUE(applied.empty()) << c.kind << " " << char(c.key);
        EXPECT_FALSE(bar.isHidden()) << c.kind << " " << char(c.key);
        EXPECT_EQ(bar.GetEditText(), c.text) << c.kind;
        EXPECT_EQ(bar.GetHintText(), c.refusal) << c.kind;
        bar.CloseBar();
    }

    // Typing on after a refusal brings the hint back.
    Open(0, 1e5, 8.5e9, 1, 10, 0);
    bar.SetEditText("1");
    bar.HandleKey('P');
    bar.Edit().end(false);
    PressKey(&bar.Edit(), Qt::Key_5, Qt::NoModifier, "5");
    EXPECT_EQ(bar.GetHintText(), "G giga  M mega  K kilo");
    EXPECT_EQ(bar.GetEditText(), "15");
}

// The longest refusal, a time's five unit keys, is wider than the part of
// a full-width bar it has: it takes a second line there rather than losing
// its start, the refused letter, under the edit, and breaks between unit
// keys, never within one.
TEST_F(InputTest, ALongRefusalIsShownWhole)
{
    bar.setGeometry(0, 0, 1210, 52);
    Open(14, -10, 10, 1e-12, 1e-11, 0);
    bar.SetEditText("2");
    bar.HandleKey('G');
    QLabel* hint = nullptr;
    for (QLabel* label : bar.findChildren<QLabel*>())
        if (QString(label->text()).replace(QChar(0x00a0), ' ').toStdString() == bar.GetHintText())
            hint = label;
    ASSERT_NE(hint, nullptr);
    ASSERT_GT(QFontMetrics(hint->font()).horizontalAdvance(hint->text()), hint->width()) << "wider than its room";
    EXPECT_LE(hint->minimumSizeHint().width(), hint->width()) << "laid out in lines";
    EXPECT_LE(hint->heightForWidth(hint->width()), hint->height());
    EXPECT_TRUE(hint->text().contains(QString("P") + QChar(0x00a0) + "pico")) << hint->text().toStdString();
}

TEST_F(InputTest, TimesTakeTheSiLettersAsTyped)
{
    const std::pair<int, double> letters[] = {{'P', 2.5e-12}, {'N', 2.5e-9}, {'U', 2.5e-6}, {'M', 2.5e-3}};
    for (const auto& [key, want] : letters)
    {
        applied.clear();
        Open(8, -10, 10, 1e-12, 1e-9, 0);
        bar.SetEditText("2.5");
        bar.HandleKey(key);
        ASSERT_EQ(applied.size(), 1u) << char(key);
        EXPECT_DOUBLE_EQ(applied[0].second, want) << char(key);
        EXPECT_TRUE(bar.isHidden());
    }
}

TEST_F(InputTest, PlainNumberKindsAndSpinSteps)
{
    Open(34, 2, 20001, 1, 5, 201);
    bar.SetEditText("1k");
    bar.HandleKey(vk::Return);
    EXPECT_EQ(applied, (Applied{{34, 1000}}));

    applied.clear();
    Open(34, 2, 20001, 1, 5, 1000);
    EXPECT_EQ(bar.GetEditText(), "1000");
    bar.SmallSpin().OnDeltaPos(1);
    EXPECT_EQ(bar.GetEditText(), "1001");
    EXPECT_EQ(applied, (Applied{{34, 1001}}));
    EXPECT_FALSE(bar.isHidden()); // steps leave the bar open
    bar.LargeSpin().OnDeltaPos(1);
    EXPECT_EQ(bar.GetEditText(), "1251");
    bar.SmallSpin().StepValue(-1, 2); // the knob
    EXPECT_EQ(bar.GetEditText(), "1249");
    EXPECT_EQ(applied.back(), (std::pair<int, double>{34, 1249}));

    // Divisions take the value truncated.
    applied.clear();
    Open(5, 1, 30, 1, 2, 10);
    bar.SetEditText("7.9");
    bar.OnOkKey();
    EXPECT_EQ(applied, (Applied{{5, 7}}));
}

// The spins take the arrow keys of the edit: Up and Down step by the small
// step's rule and apply at once, with Shift or Ctrl held too; the bar stays
// open. Left and Right move the caret.
TEST_F(InputTest, UpAndDownKeysStepBySmallSteps)
{
    Open(0, 1e6, 8.5e9, 1, 5, 2e6);
    PressKey(&bar.Edit(), Qt::Key_Up);
    EXPECT_EQ(bar.GetEditText(), "2.01M");
    PressKey(&bar.Edit(), Qt::Key_Down, Qt::ShiftModifier);
    PressKey(&bar.Edit(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(bar.GetEditText(), "1.99M");
    const double steps[] = {2.01e6, 2e6, 1.99e6};
    ASSERT_EQ(applied.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(applied[i].first, 0);
        EXPECT_NEAR(applied[i].second, steps[i], 1e-3);
    }
    EXPECT_FALSE(bar.isHidden());
    // At the range's end a step down stays at the minimum.
    bar.SetEditText("1M");
    PressKey(&bar.Edit(), Qt::Key_Down);
    EXPECT_EQ(applied.back(), (std::pair<int, double>{0, 1e6}));

    applied.clear();
    Open(34, 2, 20001, 5, 10, 201);
    PressKey(&bar.Edit(), Qt::Key_Up);
    EXPECT_EQ(bar.GetEditText(), "250"); // the points table
    PressKey(&bar.Edit(), Qt::Key_Left);
    EXPECT_EQ(bar.Edit().cursorPosition(), 2);
    EXPECT_EQ(applied, (Applied{{34, 250}}));
    EXPECT_FALSE(bar.isHidden());
}

TEST_F(InputTest, EmptyTextAppliesNothingButCloses)
{
    for (const char* text : {"", "-"})
    {
        Open(0, 1e6, 8.5e9, 1, 5, 3e6);
        bar.SetEditText(text);
        bar.HandleKey(vk::Return);
        EXPECT_TRUE(applied.empty()) << text;
        EXPECT_TRUE(bar.isHidden()) << text;
    }
    Open(0, 1e6, 8.5e9, 1, 5, 3e6);
    bar.HandleKey(vk::Escape);
    EXPECT_TRUE(applied.empty());
    EXPECT_TRUE(bar.isHidden());
    // A kind without a setter applies nothing.
    Open(63, 0, 1e9, 1, 5, 3e6);
    bar.OnOkKey();
    EXPECT_TRUE(applied.empty());
}

TEST_F(InputTest, NumbersBeyondADoubleClampAsTheirSignSays)
{
    // More digits than a double holds: the maximum (or the minimum for a
    // negative number), as any number above the range.
    const std::string nines(309, '9');
    struct Case
    {
        int kind;
        double lo, hi;
        std::string typed;
        int key;
        double want;
    };
    const Case cases[] = {
        {0, 1e6, 8.5e9, nines, vk::Return, 8.5e9},
        {0, 1e6, 8.5e9, nines + ".5", vk::Return, 8.5e9},
        {0, 1e6, 8.5e9, nines + "G", 0, 8.5e9},
        {22, -360, 360, "-" + nines, vk::Return, -360},
        {22, -360, 360, nines, vk::Return, 360},
        {0, 1e6, 8.5e9, "2" + std::string(9, '0'), vk::Return, 2e9},
    };
    for (const Case& c : cases)
    {
        applied.clear();
        Open(c.kind, c.lo, c.hi, 1, 5, c.lo);
        Type(c.typed);
        if (c.key)
            bar.HandleKey(c.key);
        EXPECT_EQ(applied, (Applied{{c.kind, c.want}})) << c.typed.substr(0, 3) << " " << c.typed.size();
        EXPECT_TRUE(bar.isHidden());
    }
}

// A standard's C0 ranges to 1e18 either way: a value there or past it is
// held to the end of the range and shown with its exa letter, which reads
// back as the value (an "E" read as no prefix set 1 instead).
TEST_F(InputTest, ValuesAtTheEndOfAnExaRangeAreHeldThereAndReadBack)
{
    static constexpr int kStandardC0 = int(ValueKind::StandardC0);
    SetValueKindSetter(kStandardC0, [this](double v) { applied.emplace_back(kStandardC0, v); });
    const struct
    {
        const char* typed;
        int key;
        const char* shown;
        double want;
    } cases[] = {
        {"1000000000G", 0, "1E", 1e18},     {"10000000000G", 0, "1E", 1e18},
        {"-10000000000G", 0, "-1E", -1e18}, {"2500000000000000000", vk::Return, "2500000000000000000", 1e18},
        {"500000000000M", 0, "500P", 5e17},
    };
    for (const auto& c : cases)
    {
        applied.clear();
        Open(kStandardC0, -1e18, 1e18, 0.001, 1, 0);
        Type(c.typed);
        if (c.key)
            bar.HandleKey(c.key);
        EXPECT_TRUE(bar.isHidden()) << c.typed;
        EXPECT_EQ(bar.GetEditText(), c.shown) << c.typed;
        EXPECT_EQ(applied, (Applied{{kStandardC0, c.want}})) << c.typed;
    }
    // The held value shown again and taken as it stands.
    applied.clear();
    Open(kStandardC0, -1e18, 1e18, 0.001, 1, 1e18);
    EXPECT_EQ(bar.GetEditText(), "1E");
    bar.HandleKey(vk::Return);
    EXPECT_EQ(applied, (Applied{{kStandardC0, 1e18}}));
    SetValueKindSetter(kStandardC0, {});
}

TEST_F(InputTest, OtherKeysCloseWithoutApplyingAndAreDispatched)
{
    CDlgExample format;
    host.Add(&format, PanelId::Format);
    Open(0, 1e6, 8.5e9, 1, 5, 3e6);
    EXPECT_TRUE(bar.HandleKey(113)); // F2
    EXPECT_TRUE(bar.isHidden());
    EXPECT_TRUE(applied.empty());
    Open(0, 1e6, 8.5e9, 1, 5, 3e6);
    bar.HandleKey('F');
    EXPECT_TRUE(bar.isHidden());
    EXPECT_FALSE(format.isHidden());
    EXPECT_TRUE(applied.empty());
    // Scroll Lock toggles the column and leaves the bar open.
    Open(0, 1e6, 8.5e9, 1, 5, 3e6);
    bar.HandleKey(vk::Scroll);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(g_SoftkeyColumnWidth, 0);
    bar.HandleKey(vk::Scroll);
    // Digits and arrows belong to the edit.
    EXPECT_FALSE(bar.HandleKey('7'));
    EXPECT_FALSE(bar.HandleKey(vk::Numpad0 + 3));
    EXPECT_FALSE(bar.HandleKey(vk::Left));
    EXPECT_FALSE(bar.HandleKey(vk::Back));
}

// A letter typed after digits is refused in the bar, page key or not: the
// number typed so far stays, nothing is applied, no page opens, and the
// digits after the letter go on into the same number. Before anything is
// typed (or once the typed text is rubbed out) a letter is its page key.
TEST_F(InputTest, LettersTypedAmongDigitsAreRefusedAndBeforeThemArePageKeys)
{
    CDlgExample format;
    host.Add(&format, PanelId::Format);
    static constexpr int kStandardC0 = int(ValueKind::StandardC0);
    SetValueKindSetter(kStandardC0, [this](double v) { applied.emplace_back(kStandardC0, v); });
    struct Case
    {
        int kind;
        double minimum, maximum, step;
        const char* before; // typed before the letter
        int letter;
        const char* refusal;
        const char* after; // typed after it, then the closing key
        int close;
        double want;
    };
    const char* prefixes = "is no unit here: G giga  M mega  K kilo";
    const char* alone = "is no unit here: type the number alone";
    const Case cases[] = {
        // The exponent of 1.5e9 typed for the Start (E opens the Center).
        {0, 1e5, 8.5e9, 1, "1.5", 'E', prefixes, "9", 'G', 1.59e9},
        // Ctrl+A (the IF bandwidth) arrives as A.
        {0, 1e5, 8.5e9, 1, "1.5", 'A', prefixes, "9", 'G', 1.59e9},
        // A standard's C0 takes G, M and K by its range: 1e19 is 119.
        {kStandardC0, -1e18, 1e18, 0.001, "1", 'E', prefixes, "19", vk::Return, 119},
        // A sign alone, a decimal point alone are typed text.
        {22, -360, 360, 1, "-", 'F', alone, "5", vk::Return, -5},
        {0, 1e5, 8.5e9, 1, ".", 'T', prefixes, "5", 'M', 5e5},
    };
    for (const Case& c : cases)
    {
        const std::string name = std::string(c.before) + char(c.letter) + c.after;
        applied.clear();
        Open(c.kind, c.minimum, c.maximum, c.step, c.step * 10, 0);
        Type(c.before);
        const std::string typed = bar.GetEditText();
        ASSERT_TRUE(bar.HoldsTypedText()) << name;
        EXPECT_TRUE(bar.HandleKey(c.letter)) << name;
        EXPECT_FALSE(bar.isHidden()) << name;
        EXPECT_TRUE(format.isHidden()) << name;
        EXPECT_TRUE(applied.empty()) << name;
        EXPECT_EQ(bar.GetEditText(), typed) << name;
        EXPECT_EQ(bar.GetHintText(), std::string("\"") + char(c.letter) + "\" " + c.refusal) << name;
        Type(c.after);
        bar.HandleKey(c.close);
        EXPECT_TRUE(bar.isHidden()) << name;
        ASSERT_EQ(applied.size(), 1u) << name;
        EXPECT_EQ(applied[0].first, c.kind) << name;
        EXPECT_DOUBLE_EQ(applied[0].second, c.want) << name;
    }
    SetValueKindSetter(kStandardC0, {});

    // Every letter that is no unit key, with digits typed.
    applied.clear();
    for (int letter = 'A'; letter <= 'Z'; ++letter)
    {
        if (std::string("GKMNPU").find(char(letter)) != std::string::npos)
            continue;
        Open(0, 1e5, 8.5e9, 1, 10, 3e6);
        Type("12");
        EXPECT_TRUE(bar.HandleKey(letter)) << char(letter);
        EXPECT_FALSE(bar.isHidden()) << char(letter);
        EXPECT_EQ(bar.GetEditText(), "12") << char(letter);
        EXPECT_TRUE(format.isHidden()) << char(letter);
        EXPECT_TRUE(applied.empty()) << char(letter);
        bar.CloseBar();
    }

    // Nothing typed since the bar opened: the value it showed is no typing.
    Open(0, 1e5, 8.5e9, 1, 10, 3e6);
    EXPECT_FALSE(bar.HoldsTypedText());
    bar.HandleKey('F');
    EXPECT_TRUE(bar.isHidden());
    EXPECT_FALSE(format.isHidden());
    format.hide();
    // The typed digits rubbed out again.
    Open(0, 1e5, 8.5e9, 1, 10, 3e6);
    Type("7");
    PressKey(&bar.Edit(), Qt::Key_Backspace);
    ASSERT_EQ(bar.GetEditText(), "");
    bar.HandleKey('F');
    EXPECT_TRUE(bar.isHidden());
    EXPECT_FALSE(format.isHidden());
    // A new entry opened over typed digits starts untyped.
    Open(0, 1e5, 8.5e9, 1, 10, 3e6);
    Type("7");
    Open(0, 1e5, 8.5e9, 1, 10, 3e6);
    EXPECT_FALSE(bar.HoldsTypedText());
    EXPECT_TRUE(applied.empty());
}

// Under X a digit-row key with Shift held arrives as the layout's symbol on
// it ("#" for Shift+3) and without a code; a modifier key alone arrives as
// its own key. Neither is a key without a use: the number stays, the bar
// stays open, the shifted key types its digit.
TEST_F(InputTest, ModifierKeysAloneAndShiftedDigitsKeepTheEntry)
{
    struct Case
    {
        int qtKey;
        Qt::KeyboardModifiers mods;
        quint32 scanCode;
        const char* text;
        const char* want;
    };
    const Case cases[] = {
        {Qt::Key_Shift, Qt::ShiftModifier, 50, "", "12"},
        {Qt::Key_Shift, Qt::ShiftModifier, 62, "", "12"},
        {Qt::Key_Control, Qt::ControlModifier, 37, "", "12"},
        {Qt::Key_Alt, Qt::AltModifier, 64, "", "12"},
        {Qt::Key_AltGr, Qt::GroupSwitchModifier, 108, "", "12"},
        {Qt::Key_Meta, Qt::MetaModifier, 133, "", "12"},
        {Qt::Key_Super_R, Qt::MetaModifier, 134, "", "12"},
        {Qt::Key_CapsLock, Qt::NoModifier, 66, "", "12"},
        // Num Lock, which X also sends around a keypad digit typed while it is off
        {Qt::Key_NumLock, Qt::NoModifier, 77, "", "12"},
        {Qt::Key_1, Qt::KeypadModifier, 87, "1", "121"},
        {Qt::Key_NumberSign, Qt::ShiftModifier, 12, "#", "123"},
        {Qt::Key_Exclam, Qt::ShiftModifier, 10, "!", "121"},
        {Qt::Key_ParenRight, Qt::ShiftModifier, 19, ")", "120"},
        {Qt::Key_3, Qt::ShiftModifier, 12, "#", "123"},
        // the minus, full-stop and comma keys keep their use with Shift held
        {Qt::Key_Underscore, Qt::ShiftModifier, 20, "_", "12"}, // no sign below a minimum of 0
        {Qt::Key_Greater, Qt::ShiftModifier, 60, ">", "12."},
        {Qt::Key_Less, Qt::ShiftModifier, 59, "<", "12."},
    };
    for (const Case& c : cases)
    {
        applied.clear();
        Open(0, 1e6, 8.5e9, 1, 5, 3e6);
        Type("12");
        QKeyEvent press(QEvent::KeyPress, c.qtKey, c.mods, c.scanCode, 0, 0, c.text);
        QApplication::sendEvent(&bar.Edit(), &press);
        EXPECT_FALSE(bar.isHidden()) << c.qtKey;
        EXPECT_EQ(bar.GetEditText(), c.want) << c.qtKey;
        EXPECT_TRUE(applied.empty()) << c.qtKey;
        bar.HandleKey(vk::Return);
        EXPECT_EQ(applied, (Applied{{0, 1e6}})) << c.qtKey; // 12 .. 123 Hz clamp to the minimum
    }
    // Shift with the minus key changes the sign where the range allows it.
    Open(31, -50, 10, 0.1, 1, 0);
    Type("5");
    QKeyEvent underscore(QEvent::KeyPress, Qt::Key_Underscore, Qt::ShiftModifier, 20, 0, 0, "_");
    QApplication::sendEvent(&bar.Edit(), &underscore);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(bar.GetEditText(), "-5");
    // A shifted letter stays the letter: G applies giga and closes.
    applied.clear();
    Open(0, 1e6, 8.5e9, 1, 5, 3e6);
    Type("2");
    PressKey(&bar.Edit(), Qt::Key_G, Qt::ShiftModifier, "G");
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(applied, (Applied{{0, 2e9}}));
}

TEST_F(InputTest, SignAndDecimalPointRules)
{
    struct Case
    {
        double minimum;
        const char* text;
        bool allSelected;
        int key;
        const char* result;
    };
    const Case cases[] = {
        {0, "5", false, vk::OemMinus, "5"}, // no negative values: swallowed
        {-10, "0", false, vk::OemMinus, "-"},      {-10, "", false, vk::Subtract, "-"},
        {-10, "12", true, vk::Add, "-"},           {-10, "5", false, vk::OemMinus, "-5"},
        {-10, "-5", false, vk::OemMinus, "5"},     {-10, "", false, vk::OemPeriod, "0."},
        {-10, "-", false, vk::Decimal, "-0."},     {-10, "12", false, vk::OemPeriod, "12."},
        {-10, "1.2", false, vk::OemPeriod, "1.2"}, {-10, "12k", false, vk::OemPeriod, "12k"},
        {-10, "12k", true, vk::OemComma, "0."},    {-10, "12.", false, vk::OemPeriod, "12."},
    };
    for (const Case& c : cases)
    {
        Open(9, c.minimum, 10, 1, 10, 0);
        bar.Edit().setText(c.text);
        if (c.allSelected)
            bar.Edit().selectAll();
        else
            bar.Edit().deselect();
        EXPECT_TRUE(bar.HandleKey(c.key));
        EXPECT_EQ(bar.GetEditText(), c.result) << c.text << " key " << c.key;
    }
}

// A minus typed where the setting has no negative values is refused with a
// message in the bar, as a letter that is no unit: "-25" on System Z0 would
// otherwise apply 25 with nothing said. Enter then applies what the edit
// shows, and typing on brings the unit hint back.
TEST_F(InputTest, AMinusWhereTheRangeHasNoNegativeValuesIsRefusedAndTheBarSaysWhy)
{
    const struct
    {
        int kind;
        double minimum, maximum, step;
        int key;
        const char* refusal;
    } cases[] = {
        {26, 0.001, 1000, 0.001, vk::OemMinus, "No negative value here: the lowest is 1m"},
        {34, 2, 20001, 1, vk::Subtract, "No negative value here: the lowest is 2"},
        {9, 0, 10, 1e-12, vk::OemMinus, "No negative value here: the lowest is 0"},
    };
    for (const auto& c : cases)
    {
        Open(c.kind, c.minimum, c.maximum, c.step, c.step * 10, c.maximum);
        bar.Edit().clear();
        EXPECT_TRUE(bar.HandleKey(c.key));
        EXPECT_EQ(bar.GetEditText(), "") << c.kind;
        EXPECT_EQ(bar.GetHintText(), c.refusal) << c.kind;
        EXPECT_FALSE(bar.isHidden()) << c.kind;
        EXPECT_TRUE(applied.empty()) << c.kind;
        bar.CloseBar();
    }
    // A plus asks for no negative value: swallowed without a message.
    Open(26, 0.001, 1000, 0.001, 25, 50);
    const std::string hint = bar.GetHintText();
    bar.SetEditText("5");
    EXPECT_TRUE(bar.HandleKey(vk::Add));
    EXPECT_EQ(bar.GetEditText(), "5");
    EXPECT_EQ(bar.GetHintText(), hint);
    // Typing on after the refusal: the hint comes back.
    bar.Edit().clear();
    bar.HandleKey(vk::OemMinus);
    PressKey(&bar.Edit(), Qt::Key_5, Qt::NoModifier, "5");
    EXPECT_EQ(bar.GetHintText(), hint);
    bar.CloseBar();
}

TEST_F(InputTest, UnitGroupsAndRangeRulesAsTables)
{
    struct Group
    {
        UnitGroup group;
        bool timeDomain;
        const char* keys;    // G K M N P U
        const char* letters; // '.' for no unit of the group
    };
    const Group groups[] = {
        {UnitGroup::A, false, "GKMNPU", "GkM..."}, {UnitGroup::B, false, "GKMNPU", ".kmnpu"},
        {UnitGroup::C, false, "GKMNPU", "......"}, {UnitGroup::D, false, "GKMNPU", "MkM..."},
        {UnitGroup::E, false, "GKMNPU", ".m...."}, {UnitGroup::F, false, "GKMNPU", "GkM..."},
        {UnitGroup::F, true, "gkmnpu", "..mnpu"},  {UnitGroup::G, false, "GKMNPU", "GmM..."},
    };
    for (const Group& g : groups)
    {
        for (int i = 0; g.keys[i]; ++i)
        {
            const char want = g.letters[i] == '.' ? 0 : g.letters[i];
            EXPECT_EQ(UnitGroupLetter(g.group, g.keys[i], g.timeDomain), want)
                << int(g.group) << " " << g.keys[i];
        }
    }

    struct Rule
    {
        double minimum;
        double maximum;
        double step;
        int row;
        const char* letters; // for G, k, M; '.' leaves the text
    };
    const Rule rules[] = {
        {-360, 360, 1, 1, "..."},    {-10, 10, 1e-12, 2, "nmu"}, {0, 0.3, 5e-6, 3, ".mu"},
        {-60, 10, 0.05, 4, "..."},   {-2, 2, 0.1, 5, "..."},     {1, 1e10, 1, 6, "GkM"},
        {-1e10, 0, 7, 7, "GkM"},     {1, 100, 7, 8, "..."},      {0, 0.5, 7, 9, "nmu"},
        {0.001, 1000, 1, 10, "GkM"},
    };
    for (const Rule& r : rules)
    {
        const char keys[] = {'G', 'k', 'M'};
        for (int i = 0; i < 3; ++i)
        {
            int row = 0;
            const char want = r.letters[i] == '.' ? 0 : r.letters[i];
            EXPECT_EQ(RangeRuleLetter(r.minimum, r.maximum, r.step, keys[i], true, -60, &row), want)
                << r.minimum << ".." << r.maximum << " " << keys[i];
            EXPECT_EQ(row, r.row) << r.minimum << ".." << r.maximum << " " << keys[i];
        }
    }
    // Row 10 alternates with the toggle; K's limit is 1000, so 1..999 is row 8.
    EXPECT_EQ(RangeRuleLetter(-5, 5000, 3, 'M', false, -60), 'u');
    int row = 0;
    RangeRuleLetter(1, 999, 3, 'k', true, -60, &row);
    EXPECT_EQ(row, 8);
    RangeRuleLetter(1, 1000, 3, 'k', true, -60, &row);
    EXPECT_EQ(row, 6);
}

TEST_F(InputTest, ValueKindTable)
{
    struct Kind
    {
        int kind;
        int title;
        bool integer;
        UnitGroup group;
        bool target;
    };
    const Kind kinds[] = {
        {0, 208, false, UnitGroup::A, true},      {3, 211, false, UnitGroup::A, true},
        {4, 159, false, UnitGroup::B, true},      {5, 162, true, UnitGroup::C, true},
        {6, 163, true, UnitGroup::D, true},       {14, 216, false, UnitGroup::B, true},
        {16, 555, false, UnitGroup::E, true},     {20, 564, false, UnitGroup::B, true},
        {21, 559, false, UnitGroup::None, true},  {25, 580, true, UnitGroup::None, true},
        {27, 0, true, UnitGroup::C, true},        {28, 181, false, UnitGroup::D, true},
        {30, 185, false, UnitGroup::E, true},     {34, 225, true, UnitGroup::C, true},
        {39, 535, false, UnitGroup::A, true},     {41, 536, false, UnitGroup::A, true},
        {43, 0, false, UnitGroup::F, true},       {49, 211, false, UnitGroup::C, true},
        {53, 507, false, UnitGroup::B, true},     {55, 510, false, UnitGroup::G, true},
        {57, 512, false, UnitGroup::None, true},  {91, 0, false, UnitGroup::B, true},
        {101, 667, false, UnitGroup::B, true},    {111, 725, false, UnitGroup::B, true},
        {119, 730, false, UnitGroup::None, true}, {123, 777, false, UnitGroup::None, true},
        {132, 561, true, UnitGroup::None, true},  {10, 0, false, UnitGroup::None, false},
        {45, 0, false, UnitGroup::None, false},   {63, 0, false, UnitGroup::A, false},
        {82, 0, false, UnitGroup::None, false},   {103, 0, false, UnitGroup::None, false},
        {133, 0, false, UnitGroup::None, false},
    };
    for (const Kind& k : kinds)
    {
        const ValueKindInfo info = GetValueKindInfo(k.kind);
        EXPECT_EQ(info.titleId, k.title) << k.kind;
        EXPECT_EQ(info.integer, k.integer) << k.kind;
        EXPECT_EQ(info.group, k.group) << k.kind;
        EXPECT_EQ(info.hasTarget, k.target) << k.kind;
        if (k.title)
        {
            EXPECT_FALSE(LoadResString(unsigned(k.title)).empty()) << k.kind;
        }
    }
    for (int kind : {5, 6, 34, 35, 50, 51})
        EXPECT_TRUE(IsPlainNumberKind(kind));
    EXPECT_FALSE(IsPlainNumberKind(30));
}

TEST_F(InputTest, MarkerEntryIsAnOffsetFromTheReferenceMarker)
{
    MarkerEntryContext marker3{true, 3, 2e9, false, 0, 1};
    EXPECT_DOUBLE_EQ(MarkerEntryStimulus(1e6, marker3), 2.001e9);
    MarkerEntryContext reference{true, 16, 2e9, false, 0, 1};
    EXPECT_DOUBLE_EQ(MarkerEntryStimulus(1e6, reference), 1e6);
    MarkerEntryContext off{false, 3, 2e9, false, 0, 1};
    EXPECT_DOUBLE_EQ(MarkerEntryStimulus(1e6, off), 1e6);
    // In distance: 10 ns one way at velocity 0.5 is c * 0.5 * 10e-9 / 2.
    MarkerEntryContext distance{true, 3, 10e-9, true, 1, 0.5};
    EXPECT_NEAR(MarkerEntryStimulus(1, distance), 1 + 299792458.0 * 0.5 * 10e-9 / 2, 1e-9);
    MarkerEntryContext time{true, 3, 10e-9, true, 0, 0.5};
    EXPECT_DOUBLE_EQ(MarkerEntryStimulus(1e-9, time), 11e-9);

    struct MarkerHost : TestHost
    {
        MarkerEntryContext ActiveMarkerEntry() const override { return {true, 3, 1e9, false, 0, 1}; }
    } markerHost;
    markerHost.SetInputBar(&bar);
    markerHost.ShowInputBar("Marker 3");
    bar.SetTargetKey(nullptr, 43);
    bar.SetRange(-8.5e9, 8.5e9, 1, 5);
    bar.SetEditText("1M");
    bar.OnOkKey();
    EXPECT_EQ(applied, (Applied{{43, 1.001e9}}));
}

TEST_F(InputTest, ShowsLikeABar)
{
    Open(0, 1e6, 8.5e9, 1, 5, 1.5e9);
    host.ShowInputBar("Start");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar.OkKey().text(), "OK");
    EXPECT_EQ(bar.CancelKey().text(), "Cancel");
    EXPECT_EQ(bar.CancelKey().geometry(), QRect(848 - 48, 6, 43, 40));
    EXPECT_EQ(bar.SmallSpin().geometry(), QRect(848 - 201, 6, 38, 40));
    EXPECT_LT(bar.Edit().geometry().left(), 848 - 201);
    const QImage image = bar.grab().toImage();
    EXPECT_EQ(image.pixelColor(1, 20), QColor(110, 110, 110)); // the bevel
    if (const char* dir = std::getenv("ORVIX_UI_SNAPSHOT_DIR"))
        image.save(QString("%1/inputbar.png").arg(dir));
}

} // namespace
