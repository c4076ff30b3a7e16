/*
 * Translates Qt key events into virtual-key codes: a vk constant, or the character code for
 * main-row digits and letters, with 0 for a key that has none. VkFromQtKey goes by Qt's key value
 * and turns to the key's position only for shifted punctuation, while ShiftedDigitKey finds the
 * digit behind a shifted symbol. The functions keep no state and accept a null event.
 */
#include "ui/vkeys.h"

#include <QKeyEvent>

namespace
{
// Position codes of the digit row ("1" .. "9", then "0") as the window
// system reports them: the keyboard's scan code plus 8.
constexpr quint32 kScanCodeDigit1 = 10;
// Zero stands to the right of 9, so its code follows the nine others instead of preceding them.
constexpr quint32 kScanCodeDigit0 = 19;
constexpr quint32 kScanCodeMinus = 20;
constexpr quint32 kScanCodeComma = 59;
constexpr quint32 kScanCodePeriod = 60;

// The minus, comma and full-stop keys pressed with Shift arrive as the
// symbols on them ('_', '<', '>'), which have no code of their own; the key
// keeps its code, as its position tells. 0 for any other key.
int ShiftedPunctuationCode(int key, quint32 scan)
{
    // Symbol and position must both match; on a layout that has the symbol on another key the
    // result is 0.
    if (key == Qt::Key_Underscore && scan == kScanCodeMinus)
        return vk::OemMinus;
    if (key == Qt::Key_Less && scan == kScanCodeComma)
        return vk::OemComma;
    if (key == Qt::Key_Greater && scan == kScanCodePeriod)
        return vk::OemPeriod;
    return 0;
}
} // namespace

int VkFromQtKey(const QKeyEvent* event)
{
    if (!event)
        return 0;
    const int key = event->key();
    const bool keypad = event->modifiers() & Qt::KeypadModifier;
    // Keypad digits have codes of their own: 5 gives Numpad0 + 5 on the keypad and '5' on the main
    // row.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? vk::Numpad0 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0);
    // Qt reports the same key value with or without Shift, so letters come out as capitals.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return vk::F1 + (key - Qt::Key_F1);
    switch (key)
    {
    case Qt::Key_Backspace:
        return vk::Back;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vk::Return;
    case Qt::Key_Shift:
        return vk::Shift;
    case Qt::Key_Control:
        return vk::Control;
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return vk::Menu;
    case Qt::Key_CapsLock:
        return vk::Capital;
    case Qt::Key_Escape:
        return vk::Escape;
    case Qt::Key_Left:
        return vk::Left;
    case Qt::Key_Up:
        return vk::Up;
    case Qt::Key_Right:
        return vk::Right;
    case Qt::Key_Down:
        return vk::Down;
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
        return vk::LeftWin;
    case Qt::Key_ScrollLock:
        return vk::Scroll;
    // Off the keypad, plus and equals share one code, whichever symbol Shift makes of the key.
    case Qt::Key_Plus:
        return keypad ? vk::Add : vk::OemPlus;
    case Qt::Key_Equal:
        return vk::OemPlus;
    case Qt::Key_Minus:
        return keypad ? vk::Subtract : vk::OemMinus;
    case Qt::Key_Comma:
        return vk::OemComma;
    case Qt::Key_Period:
        return keypad ? vk::Decimal : vk::OemPeriod;
    case Qt::Key_BracketRight:
        return vk::OemCloseBracket;
    default:
        if ((event->modifiers() & Qt::ShiftModifier) && !keypad)
            return ShiftedPunctuationCode(key, event->nativeScanCode());
        return 0;
    }
}

// Gives '0' to '9' for a main-row digit key held with Shift, else 0.
int ShiftedDigitKey(const QKeyEvent* event)
{
    if (!event || !(event->modifiers() & Qt::ShiftModifier) || (event->modifiers() & Qt::KeypadModifier))
        return 0;
    const int key = event->key();
    // Some layouts type digits with Shift, and then the key value is already the digit.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return '0' + (key - Qt::Key_0);
    const quint32 scan = event->nativeScanCode();
    // An event without a scan code reports 0, which is rejected here too.
    if (scan < kScanCodeDigit1 || scan > kScanCodeDigit0)
        return 0;
    // Shift+3 may arrive as '#', but its code 12 gives '1' + 2, which is '3'. Zero needs its own
    // case, as '1' + 9 would be ':'.
    return scan == kScanCodeDigit0 ? '0' : '1' + int(scan - kScanCodeDigit1);
}

// The lock keys for capitals and numbers count as modifiers too; Scroll Lock does not.
bool IsModifierKey(const QKeyEvent* event)
{
    if (!event)
        return false;
    switch (event->key())
    {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}
