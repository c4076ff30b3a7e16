#pragma once

#include <string>

// Text of x with an SI prefix letter (a f p n u m k M G T P E): the number
// scaled into its letter's range, trimmed, the letter appended; the letter
// alone goes to prefix. Returns the letter's factor (1 without a letter).
// 0 gives "0"; a negative x gets "-" unless the text is "0". A value that is
// not a number leaves both texts as passed and returns 1.
double FormatSIValue(double x, std::string& prefix, std::string& text);

// The same number cut or padded to one point and n digits, sign not counted;
// the integer part is never cut. The digits are the value's own, cut and
// not rounded: zeros are padded only past them. Values from 1e-3 up to 1 are
// written unscaled.
std::string FormatSIValueDigits(double x, int n);

// Right-aligns a value text in a column of w characters (legend): a sign
// column, blanks after the first character, the unit letter kept at the end.
void AlignValueText(std::string& text, int w);

// Plain decimal text of x without a prefix letter, with enough decimals for
// the smallest prefixes, trimmed.
void FormatPlainValue(double x, std::string& text);

// Cuts a number text to n characters when its point lies within them; else
// only trailing zeros (and a trailing point) go.
void LimitNumberText(std::string& text, int n);

// "0 s", "1.5us", "250ms".
std::string FormatSeconds(double x);
// "0 dBm", "-12.5dBm".
std::string FormatDbmValue(double x);
// "2.5GHz", "0Hz", "-2.5kHz": at most giga, 1 Hz resolution.
std::string FormatFreqValue(double x);
// A stimulus of a power sweep: "%f" trimmed, then "dBm" ("-12.5dBm",
// "0dBm"); no prefix letter, so that StripUnits and ParseSIValue read it
// back as it stands.
std::string FormatPowerStimulus(double x);
// Kinds 1 to 3 frequency, 4 power, 5 time; any other kind "".
std::string FormatValueByKind(double x, int kind);

// The degree sign of phase units.
const std::string& DegreeSign();

// Unit texts of the display formats ("Log Mag", "Phase", "Smith(R+jX)", ...).
std::string GetFormatUnit(const std::string& format);
std::string GetFormatValueUnit(const std::string& format);
// The unit of a trace: receiver parameters ("A(1)", "R(2)") read power.
void FormatFormatValue(std::string& unit, const std::string& format, const std::string& parameter);
// Units counted in decibels or degrees ("dB", "dBm", "dB/Div", the degree
// sign and its "/Div"): their values take no prefix letter, -0.5 dB is no
// "-500mdB".
bool IsUnitWithoutPrefix(const std::string& unit);
// The value with its unit: SI-prefix text, or plain decimal text for a unit
// without prefix ("-0.5dB", "1.5GHz", "10dB/Div").
std::string ValueWithUnit(double x, const std::string& unit);
// FormatSIValueDigits text followed by the unit; a decibel or degree value
// below 1 is written unscaled ("0.0006dB", not "640.09udB").
std::string ValueDigitsWithUnit(double x, int n, const std::string& unit);
// Digits text of value followed by the readout unit of the format; a
// decibel or degree value below 1 is written unscaled ("0.0006dB").
void GetReadoutValueText(const std::string& parameter, const std::string& format, double value,
                         std::string& text, int digits);
// Unit of the scale per division; returns the format's default scale.
double GetScaleDivUnit(const std::string& format, std::string& unit);

// Takes unit words off a typed value: a trailing "dBm", trailing "Hz", "dB"
// and blanks, and "S", "s", "U", "ohm" and the degree sign anywhere.
std::string StripUnits(const std::string& text);

// Number text with an optional trailing prefix letter (case-sensitive,
// "a" to "E") to a value in base units; "" and text without a number give 0.
double ParseSIValue(const std::string& text);
