#pragma once

#include <string>

class QLineEdit;

// Number-entry keys shared by the entry bar and the list's cell editor.

// The entered text with the unit letter put, replaced or (letter 0) taken away,
// clamped to [minimum, maximum] and written back in SI form. Empty text counts as 0.
std::string TextWithUnitLetter(std::string text, char letter, double minimum, double maximum);

// Turns the sign of the entry; nothing where the range has no negative values.
void EntrySignKey(QLineEdit& edit, double minimum);

// Starts or adds the decimal point where the entry can take one.
void EntryDecimalKey(QLineEdit& edit);

// The entry's text as a plain number: its value in fixed form, trailing zeros
// and the unit letter gone.
std::string PlainNumberText(const std::string& text);

// A value as the entry shows it for the value kind being entered: plain for
// the smoothing aperture, in SI form for every other kind.
std::string EntryValueText(double value);

// The caret and digit keys, which the entry's line edit takes itself.
bool IsEntryEditKey(int code);
