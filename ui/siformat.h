#pragma once

#include <string>

// Text of x with an SI prefix letter (a f p n u m k M G T P E): the number
// scaled into its letter's range, trimmed, the letter appended; the letter
// alone goes to prefix. Returns the letter's factor (1 without a letter).
// 0 gives "0"; a negative x gets "-" unless the text is "0". A value that is
// not a number leaves both texts as passed and returns 1.
double FormatSIValue(double x, std::string& prefix, std::string& text);

// The same text cut or padded to one point and n digits, sign not counted;
// the integer part is never cut. Values from 1e-3 up to 1 are written
// unscaled.
std::string FormatSIValueDigits(double x, int n);
