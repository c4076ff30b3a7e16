/*
 * Checks the text helpers of core/siformat.h in both directions: doubles written with SI prefix
 * letters, digit limits or units, and text read back into doubles. Most tests walk a table of
 * inputs with the exact text or number expected, and stream the input into the failure message so
 * that a failing row can be found. Round trips join the two directions by feeding written text to
 * ParseSIValue. The tests share no state, but several output strings start with old content to
 * show whether a call replaces it.
 */
#include "core/siformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

TEST(SIFormat, FormatSIValue)
{
    // The factor is the function's return value, the power of ten behind the prefix: 1500 gives
    // "1.5k" and 1e3. Without a letter it is 1, also for texts with an exponent.
    struct Case
    {
        double x;
        const char* text;
        const char* prefix;
        double factor;
    };
    // The prefix follows the value before rounding, so 999.9996 becomes "1000" and not "1k". The
    // letter E serves up to just below 1e22, hence "9999E", and anything under 1e-18 in size
    // prints as 0.
    const Case cases[] = {
        {0, "0", "", 1},
        {1500, "1.5k", "k", 1e3},
        {1e6, "1M", "M", 1e6},
        {2.5e9, "2.5G", "G", 1e9},
        {-2.5e9, "-2.5G", "G", 1e9},
        {0.00125, "1.25m", "m", 1e-3},
        {0.5, "500m", "m", 1e-3},
        {47e-12, "47p", "p", 1e-12},
        {-3.3e-6, "-3.3u", "u", 1e-6},
        {3e-9, "3n", "n", 1e-9},
        {2e-15, "2f", "f", 1e-15},
        {1e-18, "1a", "a", 1e-18},
        {5e-19, "0", "", 1},
        {-5e-19, "0", "", 1}, // a negative value that prints as 0 gets no sign
        {999.9996, "1000", "", 1},
        {-12.5, "-12.5", "", 1},
        // 1 Hz resolution up to the gigahertz range
        {1234567.891, "1.234568M", "M", 1e6},
        {1234567891.25, "1.234567891G", "G", 1e9},
        {1e12, "1T", "T", 1e12},
        {3e15, "3P", "P", 1e15},
        {1e21, "1000E", "E", 1e18},
        {9.999e21, "9999E", "E", 1e18},
        // Past the prefixes: three decimals and the exponent.
        {1e22, "1e22", "", 1},
        {-1e300, "-1e300", "", 1},
        {1.23456e45, "1.235e45", "", 1},
        {1.7976931348623157e308, "1.798e308", "", 1},
    };
    for (const auto& c : cases)
    {
        // Both strings start with wrong content, so rows that expect an empty prefix or "0" pass
        // only if the call overwrites them.
        std::string prefix = "x";
        std::string text = "stale";
        EXPECT_EQ(FormatSIValue(c.x, prefix, text), c.factor) << c.x;
        EXPECT_EQ(text, c.text) << c.x;
        EXPECT_EQ(prefix, c.prefix) << c.x;
    }
}

TEST(SIFormat, NotANumberLeavesTheTexts)
{
    // The strings hold an earlier reading that must survive. The returned 1 is also what an
    // unscaled number gives, so it does not reveal a NaN.
    std::string prefix = "k";
    std::string text = "1.5k";
    EXPECT_EQ(FormatSIValue(std::nan(""), prefix, text), 1);
    EXPECT_EQ(text, "1.5k");
    EXPECT_EQ(prefix, "k");
}

TEST(SIFormat, FormatSIValueDigits)
{
    // The count n covers digits on both sides of the point, including a leading zero, but not the
    // sign, point or prefix: 0.0123 with n 4 gives "0.012".
    struct Case
    {
        double x;
        int n;
        const char* text;
    };
    // Scaling comes before cutting: 12345.678 becomes 12.345678, and three digits leave "12.3k".
    // In the last group, 1.53074 rounded to three decimals and padded would read 1.5310, where
    // 1.5307 is wanted.
    const Case cases[] = {
        {1.5e9, 4, "1.500G"},
        {0, 4, "0.000"},
        {0.0123, 4, "0.012"}, // 1e-3 up to 1 unscaled, never an "m"
        {-0.0123, 4, "-0.012"},
        {0.5, 4, "0.500"},
        {12, 4, "12.00"},
        {123.4, 5, "123.40"},
        {123.4, 2, "123"}, // the integer part is never shortened
        {-123.4, 2, "-123"},
        {12345.678, 3, "12.3k"}, // cut, not rounded
        {123456, 2, "123k"},
        {1e6, 3, "1.00M"},
        {47e-12, 4, "47.00p"},
        {-5e-19, 4, "0.000"}, // no sign printed, none counted
        // the large letters are cut and padded like the others
        {1.5e12, 4, "1.500T"},
        {1.23456789e12, 4, "1.234T"},
        {2e18, 3, "2.00E"},
        // the digits are the value's, not zeros padded onto its rounded text
        {1.53074, 5, "1.5307"},
        {-1.53074, 5, "-1.5307"},
        {9.98567946873, 5, "9.9856"},
        {12345.678, 8, "12.345678k"},
        {3.16912e-9, 5, "3.1691n"},
        {47.1234e-12, 6, "47.1234p"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSIValueDigits(c.x, c.n), c.text) << c.x << " n " << c.n;
}

TEST(SIFormat, ParseSIValue)
{
    struct Case
    {
        const char* text;
        double value;
    };
    // Case decides between m (1e-3) and M (1e6), while K reads like k. "1.5GHz" gives 1.5 because
    // the G is not followed by the end of the text, so units have to be stripped first. Text
    // without a number gives 0, the same as a typed zero.
    const Case cases[] = {
        {"", 0},       {"-0.5", -0.5},     {".5k", 500},     {"1.5M", 1.5e6},   {"1.5m", 0.0015},
        {"100", 100},  {"1.5G", 1.5e9},    {"1.5GHz", 1.5},  {"10m", 0.01},     {"10M", 1e7},
        {"2K", 2},     {"-12.25", -12.25}, {"-1.5k", -1500}, {"47p", 47e-12},   {"3P", 3e15},
        {"2a", 2e-18}, {"5E", 5e18},       {"abc", 0},       {"-", 0},          {"-0.", 0},
        {"0.", 0},     {"12k", 12000},     {"1.001k", 1001}, {"7.5f", 7.5e-15}, {"-.5", -0.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ParseSIValue(c.text), c.value) << c.text;
    // An exponent scales the whole number, not its fraction alone (a pasted
    // "1.5e9" read 1 + 0.5e9).
    const Case exponents[] = {
        {"1.5e9", 1.5e9}, {"-2.5e-3", -2.5e-3}, {"1.25E3", 1250}, {"1.5e3k", 1.5e6}, {"1.5E", 1.5e18},
    };
    for (const auto& c : exponents)
        EXPECT_DOUBLE_EQ(ParseSIValue(c.text), c.value) << c.text;
}

TEST(SIFormat, ParseOutOfRangeNumbers)
{
    // Too large for a double: the largest of its sign, as a number that
    // large would clamp; too small: 0. Numbers in range are read as before.
    constexpr double kMax = std::numeric_limits<double>::max();
    // 309 nines come to almost 1e309, above the largest double of about 1.8e308, so the integer
    // digits overflow without any exponent.
    const std::string nines(309, '9');
    const std::string zeros(400, '0');
    struct Case
    {
        std::string text;
        double value;
    };
    // The range is judged on the whole number, not on its parts: 300 zeros after the point and a 1
    // make 1e-301, and e400 brings that to 1e99. The twenty-digit exponents do not fit a signed
    // 64-bit integer, yet must still give the limit or 0.
    const Case cases[] = {
        {nines, kMax},
        {"-" + nines, -kMax},
        {"+" + nines, kMax},
        {nines + ".5", kMax},
        {"-" + nines + ".5", -kMax},
        {"1e400", kMax},
        {"-1e400", -kMax},
        {"1e+400", kMax},
        {"1e99999999999999999999", kMax},
        {"1e-400", 0},
        {"-1e-400", 0},
        {"1e-99999999999999999999", 0},
        {"0." + zeros + "1", 0},
        {"0" + zeros + "1e-400", 0},
        {"0e400", 0},
        {"1" + std::string(308, '0'), 1e308},
        {"0." + std::string(300, '0') + "1e400", 1e99},
        {"2e300", 2e300},
    };
    // The comparison treats 0 and -0 as equal, so the sign of an underflowed negative number is
    // not checked.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ParseSIValue(c.text), c.value) << c.text;
}

TEST(SIFormat, ParseReadsBackWhatFormatWrites)
{
    // Every decade from atto to exa, mantissas that need all printed digits.
    for (int e = -18; e <= 21; ++e)
    {
        // The largest mantissa at the top decade is 9.99e21, just under the 1e22 where the
        // prefixes end, so this loop stays within the prefixed texts.
        for (double m : {1.0, 1.25, 2.5, 3.3, 4.7, 7.5, 9.99})
        {
            for (double sign : {1.0, -1.0})
            {
                const double x = sign * m * std::pow(10.0, e);
                std::string prefix;
                std::string text;
                FormatSIValue(x, prefix, text);
                // The tolerance is relative because a fixed one would accept any result, even 0,
                // for the atto values.
                EXPECT_NEAR(ParseSIValue(text), x, std::fabs(x) * 1e-9) << text;
            }
        }
    }
    // Past the prefixes, to the digits written.
    for (double x : {1e22, -2.5e30, 1e300, 1.797e308})
    {
        std::string prefix;
        std::string text;
        FormatSIValue(x, prefix, text);
        // Three decimals on a mantissa of at least 1 are off by at most 0.0005, which lies inside
        // this bound.
        EXPECT_NEAR(ParseSIValue(text), x, std::fabs(x) * 1e-3) << text;
    }
}

TEST(SIFormat, PlainAndLimitedTexts)
{
    struct Plain
    {
        double x;
        const char* text;
    };
    for (const Plain& c :
         {Plain{0, "0"}, Plain{1.5, "1.5"}, Plain{2000, "2000"}, Plain{-0.25, "-0.25"},
          Plain{1e-16, "0.0000000000000001"}, Plain{1.5e-7, "0.00000015"}, Plain{-1e-20, "0"},
          Plain{1e21, "1000000000000000000000"}, Plain{-1e300, "-1e300"}})
    {
        std::string text = "stale";
        FormatPlainValue(c.x, text);
        EXPECT_EQ(text, c.text) << c.x;
    }

    // Here n includes the point: "123.4" is five characters. An integer part longer than n stays
    // whole, and then only the trailing zeros of the fraction go, as in "1234567.500".
    struct Limit
    {
        const char* in;
        int n;
        const char* out;
    };
    for (const Limit& c :
         {Limit{"123.456789", 5, "123.4"}, Limit{"12345", 3, "12345"}, Limit{"1.5", 10, "1.5"},
          Limit{"1234567.500", 5, "1234567.5"}, Limit{"1000000.000", 5, "1000000"}})
    {
        std::string text = c.in;
        LimitNumberText(text, c.n);
        EXPECT_EQ(text, c.out) << c.in << " " << c.n;
    }

    // Zero is written with a space before the unit, other values without one.
    EXPECT_EQ(FormatSeconds(0), "0 s");
    EXPECT_EQ(FormatSeconds(1.5e-6), "1.5us");
    EXPECT_EQ(FormatSeconds(0.25), "250ms");
    // A cut that takes the letter off puts it back.
    EXPECT_EQ(FormatSeconds(123456789.123), "123.456789Ms");
    EXPECT_EQ(FormatDbmValue(0), "0 dBm");
    EXPECT_EQ(FormatDbmValue(-12.5), "-12.5dBm");
    // Stimulus power stays in plain decimals, -0.5 and not -500m, and its zero has no space,
    // unlike that of FormatDbmValue.
    EXPECT_EQ(FormatPowerStimulus(-12.5), "-12.5dBm");
    EXPECT_EQ(FormatPowerStimulus(-0.5), "-0.5dBm");
    EXPECT_EQ(FormatPowerStimulus(0), "0dBm");
    EXPECT_EQ(FormatPowerStimulus(-1e-9), "0dBm");
    EXPECT_EQ(FormatFreqValue(2.5e9), "2.5GHz");
    EXPECT_EQ(FormatFreqValue(0), "0Hz");
    EXPECT_EQ(FormatFreqValue(-2500), "-2.5kHz");
    EXPECT_EQ(FormatFreqValue(1234567891), "1.234567891GHz");
    // Frequencies go no higher than G, so 5e12 does not become "5THz".
    EXPECT_EQ(FormatFreqValue(5e12), "5000GHz");
    // The second argument selects the unit; 6 has none here and yields an empty text.
    EXPECT_EQ(FormatValueByKind(1e6, 2), "1MHz");
    EXPECT_EQ(FormatValueByKind(-3, 4), "-3dBm");
    EXPECT_EQ(FormatValueByKind(2e-9, 5), "2ns");
    EXPECT_EQ(FormatValueByKind(1, 6), "");
}

TEST(SIFormat, AlignValueText)
{
    // One column is kept for the sign, then the number is right-aligned in the given width and a
    // prefix letter follows outside it: one blank, three blanks plus "1.5" for width 6, then "k".
    // Longer numbers lose their right end.
    std::string text = "1.5k";
    AlignValueText(text, 6);
    EXPECT_EQ(text, "    1.5k");
    text = "-2.25";
    AlignValueText(text, 6);
    EXPECT_EQ(text, "-  2.25");
    text = "123456789";
    AlignValueText(text, 4);
    EXPECT_EQ(text, " 1234");
    text = "";
    AlignValueText(text, 3);
    EXPECT_EQ(text, "    ");
}

TEST(SIFormat, UnitsOfTheFormats)
{
    const std::string deg = DegreeSign();
    struct Case
    {
        const char* format;
        std::string unit;
        std::string valueUnit;
        std::string divUnit;
        double scale;
    };
    // An unknown format gives empty units and scale 0, but Impedance also has scale 0, so 0 alone
    // does not mark an unknown name.
    const Case cases[] = {
        {"Log Mag", "dB", "dB", "dB/Div", 10},  {"SWR", "", "", " /Div", 1},
        {"Phase", deg, deg, deg + "/Div", 40},  {"Expand Phase", deg, deg, deg + "/Div", 100},
        {"Group Delay", "s", "s", "s/Div", 10}, {"Lin Mag", "U", "U", "U/Div", 0.1},
        {"Real", "U", "U", "U/Div", 0.2},       {"Imag", "U", "U", "U/Div", 0.2},
        {"Smith(Log)", "dB", "U", "U FS", 1},   {"Smith(R+jX)", "ohm", "U", "U FS", 1},
        {"Smith(G+jB)", "S", "U", "U FS", 1},   {"Polar(Re/Im)", "U", "U", "U FS", 1},
        {"Impedance", "U", "", "Ohm/Div", 0},   {"Nonsense", "", "", "", 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetFormatUnit(c.format), c.unit) << c.format;
        EXPECT_EQ(GetFormatValueUnit(c.format), c.valueUnit) << c.format;
        std::string div = "stale";
        EXPECT_EQ(GetScaleDivUnit(c.format, div), c.scale) << c.format;
        EXPECT_EQ(div, c.divUnit) << c.format;
    }

    // The measurement name decides between absolute and relative units: receiver A(1) turns dB
    // into dBm, and R(2) turns U into W. Smith(R+jX) gives U, its value unit, not ohm.
    std::string unit;
    FormatFormatValue(unit, "Log Mag", "A(1)");
    EXPECT_EQ(unit, "dBm");
    FormatFormatValue(unit, "Real", "R(2)");
    EXPECT_EQ(unit, "W");
    FormatFormatValue(unit, "Log Mag", "S21");
    EXPECT_EQ(unit, "dB");
    FormatFormatValue(unit, "Smith(R+jX)", "S11");
    EXPECT_EQ(unit, "U");
    // A single wave is a receiver's reading; a wave ratio is an S-parameter.
    FormatFormatValue(unit, "Log Mag", "b2,1");
    EXPECT_EQ(unit, "dBm");
    FormatFormatValue(unit, "Log Mag", "b2/a1,1");
    EXPECT_EQ(unit, "dB");

    std::string text;
    GetReadoutValueText("S21", "Log Mag", -3.0103, text, 4);
    EXPECT_EQ(text, "-3.010dB");
    GetReadoutValueText("B(2)", "Lin Mag", 0.5, text, 4);
    EXPECT_EQ(text, "0.500W");
    GetReadoutValueText("S11", "Phase", 45, text, 4);
    EXPECT_EQ(text, "45.00" + deg);
}

// Decibels and degrees take no prefix letter: -0.5 dB reads "-0.5dB", a
// peak-to-peak of 640 micro-decibels "0.0006dB"; other units keep theirs.
TEST(SIFormat, DecibelAndDegreeValuesAreWrittenWithoutPrefix)
{
    const std::string deg = DegreeSign();
    // The plain flag is the expected IsUnitWithoutPrefix result. A "/Div" ending does not change
    // it: dB/Div stays plain, while U/Div takes a prefix.
    const struct
    {
        double x;
        std::string unit;
        bool plain;
        std::string text;
    } rows[] = {
        {-0.5, "dB", true, "-0.5dB"},
        {0, "dBm", true, "0dBm"},
        {0.5, "dB/Div", true, "0.5dB/Div"},
        {0.25, deg, true, "0.25" + deg},
        {2.5, deg + "/Div", true, "2.5" + deg + "/Div"},
        {7e4, "Hz", false, "70kHz"},
        {0.02, "U/Div", false, "20mU/Div"},
        {1e-9, "s", false, "1ns"},
        // Past the prefixes both with their exponent.
        {1e300, "dB", true, "1e300dB"},
        {-2.5e40, "Hz", false, "-2.5e40Hz"},
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(IsUnitWithoutPrefix(r.unit), r.plain) << r.unit;
        EXPECT_EQ(ValueWithUnit(r.x, r.unit), r.text) << r.x << r.unit;
    }
    std::string text;
    GetReadoutValueText("S21", "Log Mag", 6.4009e-4, text, 5);
    EXPECT_EQ(text, "0.0006dB");
    GetReadoutValueText("S21", "Log Mag", -0.5, text, 5);
    EXPECT_EQ(text, "-0.5000dB");
    // The same number that reads "0.0006dB" keeps five significant digits here, because the prefix
    // scales it to 640.09 before the cut.
    GetReadoutValueText("S21", "Lin Mag", 6.4009e-4, text, 5);
    EXPECT_EQ(text, "640.09uU");
    GetReadoutValueText("S21", "Log Mag", 12.5, text, 5);
    EXPECT_EQ(text, "12.500dB");
}

TEST(SIFormat, StripUnits)
{
    // The unit goes but a prefix letter stays, so "10 ms" keeps its m. The blank before a removed
    // unit may remain, as in "50 ".
    EXPECT_EQ(StripUnits("1.5 GHz"), "1.5 G");
    EXPECT_EQ(StripUnits("-3 dB"), "-3");
    EXPECT_EQ(StripUnits("12.5" + DegreeSign()), "12.5");
    EXPECT_EQ(StripUnits("50 ohm"), "50 ");
    EXPECT_EQ(StripUnits("10 ms"), "10 m");
    EXPECT_EQ(StripUnits("0.5U"), "0.5");
    // Only the typed number is left to parse.
    EXPECT_DOUBLE_EQ(ParseSIValue(StripUnits("2.5GHz")), 2.5e9);
    // A power's "m" is part of its unit, no milli; its text reads back as
    // the power it was written from.
    EXPECT_EQ(StripUnits("-12.5dBm"), "-12.5");
    // If the m of dBm were left behind, -0.005 would read back as -0.000005. The value -85.123456
    // needs all six decimals in the text to pass.
    for (double dbm : {-12.5, 0.0, 3.25, -0.005, -85.123456, 20.0})
        EXPECT_DOUBLE_EQ(ParseSIValue(StripUnits(FormatPowerStimulus(dbm))), dbm) << dbm;
}

} // namespace
