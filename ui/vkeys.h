#pragma once

class QKeyEvent;

// Key codes of the soft-key interface. The front panel's keys arrive with the
// same codes as the keyboard's; the dispatch tables are written in them.
namespace vk
{
constexpr int Back = 8;
constexpr int Return = 13;
constexpr int Shift = 16;
constexpr int Control = 17;
constexpr int Menu = 18; // Alt
constexpr int Capital = 20;
constexpr int Escape = 27;
constexpr int Left = 37;
constexpr int Up = 38;
constexpr int Right = 39;
constexpr int Down = 40;
constexpr int ProcessKey = 229; // an input method holds the key
constexpr int LeftWin = 91;
constexpr int Numpad0 = 96;
constexpr int Add = 107;
constexpr int Subtract = 109;
constexpr int Decimal = 110;
constexpr int F1 = 112;
constexpr int Scroll = 145;
constexpr int OemPlus = 187; // the "=" key
constexpr int OemComma = 188;
constexpr int OemMinus = 189;
constexpr int OemPeriod = 190;
constexpr int OemCloseBracket = 221;
} // namespace vk

// The code of a key event: letters 65..90 whatever the case, digits 48..57,
// keypad digits 96..105, F1.. 112..; the minus, comma and full-stop keys
// keep theirs with Shift held; 0 for a key without a code.
int VkFromQtKey(const QKeyEvent* event);

// A key of the digit row pressed with Shift arrives as the symbol the layout
// puts on it ('!', '#', ...), which has no code above. This is the digit of
// that key ('0'..'9', found by the key's position) when Shift is held, else 0.
int ShiftedDigitKey(const QKeyEvent* event);

// A modifier or lock key pressed on its own: Shift, Ctrl, Alt, AltGr, the
// Windows (Meta, Super, Hyper) keys, Caps Lock and Num Lock.
bool IsModifierKey(const QKeyEvent* event);
