/*
 * Pins the texts of a readout: the stimulus, one or two values with their units, and an equivalent
 * component. The value tests pass a parameter code, a format number, the stimulus and a pair of
 * values, and reuse one result struct between calls. Most expected values come from the formatters
 * themselves through two helpers, so those cases check the choice of unit and formatter, while the
 * literal strings pin digits and padding.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/siformat.h"
#include "plot/readouttexts.h"

namespace
{
std::string Aligned(double v)
{
    std::string prefix, text;
    FormatSIValue(v, prefix, text);
    AlignValueText(text, 6);
    return text;
}

std::string AlignedPlain(double v)
{
    std::string text;
    FormatPlainValue(v, text);
    AlignValueText(text, 6);
    return text;
}
} // namespace

TEST(ReadoutTexts, StimulusText)
{
    // Eight significant digits, rounded; a space holds the prefix letter's place below 1 kHz, and
    // a NaN gives a bare "0.0" without a unit.
    EXPECT_EQ(FormatStimulusText(50e6), "50.000000MHz");
    EXPECT_EQ(FormatStimulusText(999.5), "999.50000 Hz");
    EXPECT_EQ(FormatStimulusText(-1e3), "-1.0000000kHz");
    EXPECT_EQ(FormatStimulusText(2.5e9), "2.5000000GHz");
    EXPECT_EQ(FormatStimulusText(1234.56789e6), "1.2345679GHz");
    EXPECT_EQ(FormatStimulusText(std::nan("")), "0.0");
}

TEST(ReadoutTexts, ParameterCodes)
{
    // Receiver codes run in fives per port from 17: C(3) is 17 + 2 * 5 + 2 = 29, with R fifth.
    // Wave names land on the same codes, so "b1,2" equals A(2). Unrecognised names fall back to 1,
    // the code of S11.
    const struct
    {
        const char* name;
        int code;
    } cases[] = {{"S11", 1},   {"S21", 2},   {"S12", 5},     {"S22", 6},   {"S31", 1},
                 {"Sdd11", 1}, {"A(1)", 17}, {"R(1)", 21},   {"A(2)", 22}, {"C(3)", 29},
                 {"B(4)", 33}, {"R(4)", 36}, {"E(1)", 1},    {"A(5)", 1},  {"", 1},
                 {"b1,2", 22}, {"a4,4", 36}, {"b2/a1,1", 2}, {"a2,1", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatMeasParamCode(c.name), c.code) << c.name;
}

TEST(ReadoutTexts, UnitsByFormatAndParameter)
{
    const double v[2] = {-3.25, 45};
    ReadoutValueTexts t;
    FormatReadoutValueTexts(1, 0, 1e9, v, t);
    EXPECT_EQ(t.value1, FormatSIValueDigits(-3.25, 5) + "dB");
    // The same format takes an absolute unit for a receiver code: dBm for dB, and W for U below.
    FormatReadoutValueTexts(33, 0, 1e9, v, t);
    EXPECT_EQ(t.value1, FormatSIValueDigits(-3.25, 5) + "dBm");
    FormatReadoutValueTexts(33, 5, 1e9, v, t);
    EXPECT_EQ(t.value1, Aligned(-3.25) + "W");
    FormatReadoutValueTexts(2, 5, 1e9, v, t);
    EXPECT_EQ(t.value1, Aligned(-3.25) + "U");
    FormatReadoutValueTexts(2, 2, 1e9, v, t);
    EXPECT_EQ(t.value1, Aligned(-3.25) + DegreeSign());
    EXPECT_TRUE(t.value2.empty());
    FormatReadoutValueTexts(2, 15, 1e9, v, t);
    EXPECT_EQ(t.value1, Aligned(-3.25) + "dB");
    EXPECT_EQ(t.value2, Aligned(45) + DegreeSign());
    EXPECT_TRUE(t.component.empty());
    // The struct still holds the previous call's texts, so this also proves that an unhandled
    // format clears them.
    FormatReadoutValueTexts(2, 9, 1e9, v, t);
    EXPECT_TRUE(t.value1.empty() && t.value2.empty() && t.component.empty());
}

// Decibels and degrees below 1 read as plain numbers, not with a prefix
// letter ("640.09udB", "-500m" degrees).
TEST(ReadoutTexts, SmallDecibelAndDegreeValuesTakeNoPrefix)
{
    const double small[2] = {6.4009e-4, -0.5};
    ReadoutValueTexts t;
    FormatReadoutValueTexts(1, 0, 1e9, small, t);
    EXPECT_EQ(t.value1, "0.0006dB");
    FormatReadoutValueTexts(2, 15, 1e9, small, t);
    // Format 15 pads to the aligned width, hence the leading space that format 0 lacks.
    EXPECT_EQ(t.value1, " 0.0006dB");
    EXPECT_EQ(t.value2, AlignedPlain(-0.5) + DegreeSign());
    const double phase[2] = {-0.25, 0};
    FormatReadoutValueTexts(1, 2, 1e9, phase, t);
    EXPECT_EQ(t.value1, AlignedPlain(-0.25) + DegreeSign());
    // Padding goes between the sign and the digits, so the sign keeps its own column.
    EXPECT_EQ(AlignedPlain(-0.25), "-  0.25");
    // Other units keep their prefixes.
    FormatReadoutValueTexts(1, 5, 1e9, small, t);
    EXPECT_EQ(t.value1, Aligned(6.4009e-4) + "U");
}

// The equivalent component on the Smith impedance and admittance charts:
// a reactance X is an inductance X / w when positive, a capacitance
// -1 / (w X) when negative; a susceptance the other way round.
TEST(ReadoutTexts, EquivalentComponent)
{
    // The factor is 2 * pi rounded to single precision.
    const double w = 6.2831854820251465 * 1e9;
    ReadoutValueTexts t;
    const double inductive[2] = {50, 50};
    FormatReadoutValueTexts(1, 13, 1e9, inductive, t);
    EXPECT_EQ(t.value2, Aligned(50) + "ohm");
    EXPECT_EQ(t.component, Aligned(50 / w) + "H");
    const double capacitive[2] = {50, -25};
    FormatReadoutValueTexts(1, 13, 1e9, capacitive, t);
    EXPECT_EQ(t.component, Aligned(-1 / (w * -25)) + "F");
    // Zero reactance counts as inductive, which avoids dividing by zero.
    const double zero[2] = {50, 0};
    FormatReadoutValueTexts(1, 13, 1e9, zero, t);
    EXPECT_EQ(t.component, Aligned(0) + "H");
    const double susceptance[2] = {0.02, 0.01};
    FormatReadoutValueTexts(1, 14, 1e9, susceptance, t);
    EXPECT_EQ(t.value1, Aligned(0.02) + "S");
    EXPECT_EQ(t.component, Aligned(0.01 / w) + "F");
    const double negative[2] = {0.02, -0.01};
    FormatReadoutValueTexts(1, 14, 1e9, negative, t);
    EXPECT_EQ(t.component, Aligned(-1 / (w * -0.01)) + "H");
}
