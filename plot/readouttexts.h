#pragma once

#include <string>

// The three texts of a marker readout: the first value with its unit, the
// second (formats with two values), and the equivalent inductance or
// capacitance (Smith R+jX and G+jB).
struct ReadoutValueTexts
{
    std::string value1;
    std::string value2;
    std::string component;
};

// Stimulus in Hz as " Hz", "kHz", "MHz" or "GHz" text: "%.7f" of the scaled
// value cut to 9 characters, the sign in front; "0.0" for a value that is
// not a number.
std::string FormatStimulusText(double x);

// 1 to 16 for S-parameters (S11 1, S21 2, S12 5, S22 6, any other name 1),
// 17 to 36 for the receivers "A(1)" .. "R(4)".
int FormatMeasParamCode(const std::string& name);

// The readout texts of one marker for a display format code; values holds
// the first and second value. Format 9 and unknown codes leave all empty.
void FormatReadoutValueTexts(int paramCode, int format, double stimulus, const double* values,
                             ReadoutValueTexts& out);
