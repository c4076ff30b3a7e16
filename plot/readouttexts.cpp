/*
 * Turns marker numbers into display text. FormatMeasParamCode reduces a parameter name to a code,
 * and FormatReadoutValueTexts uses that code with the display format to pick units, then builds up
 * to three texts. FormatStimulusText stands apart and scales the frequency itself. The functions
 * keep no state between calls.
 */
#include "plot/readouttexts.h"

#include <cmath>
#include <cstdio>

#include "core/siformat.h"
#include "core/traceformat.h"
#include "core/utils.h"

namespace
{
// 2 pi in single precision, as the readouts compute it.
constexpr double kTwoPi = 6.2831854820251465;

std::string ValueText(double v)
{
    std::string prefix, text;
    FormatSIValue(v, prefix, text);
    AlignValueText(text, 6);
    return text;
}

// The value with its unit; a degree value takes no prefix letter.
std::string ValueText(double v, const std::string& unit)
{
    if (!IsUnitWithoutPrefix(unit))
        return ValueText(v) + unit;
    std::string text;
    FormatPlainValue(v, text);
    AlignValueText(text, 6);
    return text + unit;
}

struct Units
{
    const char* first;
    const char* second;
};
} // namespace

std::string FormatStimulusText(double x)
{
    // The range is chosen on the magnitude, so the sign takes none of the nine characters.
    const double v = std::fabs(x);
    double scaled;
    const char* suffix;
    if (v < 1000)
    {
        scaled = v;
        suffix = " Hz";
    }
    else if (v < 1e6)
    {
        scaled = v / 1000;
        suffix = "kHz";
    }
    else if (v < 1e9)
    {
        scaled = v / 1e6;
        // Not simply an else: a NaN fails every comparison and must reach the last branch, while
        // infinity is caught here.
        suffix = "MHz";
    }
    else if (v >= 1e9)
    {
        scaled = v / 1e9;
        suffix = "GHz";
    }
    else
        return "0.0";
    // The buffer holds even the largest double, about 300 digits before the point. The cut below
    // does not round: 123456789.1 Hz prints as 123.4567891 and becomes "123.45678MHz".
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.7f", scaled);
    std::string text = std::string(buf).substr(0, 9) + suffix;
    if (x < 0)
        text = "-" + text;
    return text;
}

int FormatMeasParamCode(const std::string& parameter)
{
    // A wave reads as the receiver or S-parameter it is measured as.
    const std::string name = CUtils::MeasuredWaveName(parameter);
    static const struct
    {
        const char* name;
        int code;
    } kCodes[] = {{"S11", 1}, {"S21", 2}, {"S12", 5}, {"S22", 6}};
    for (const auto& c : kCodes)
        if (name == c.name)
            return c.code;
    // Receivers: A to D and R of source ports 1 to 4, five codes per port.
    if (name.size() == 4 && name[1] == '(' && name[3] == ')' && name[2] >= '1' && name[2] <= '4')
    {
        // The position in this string is the offset within a port's five codes, so its order
        // matters: "B(3)" gives 17 + 5 * 2 + 1 = 28.
        static const std::string kReceivers = "ABCDR";
        const size_t r = kReceivers.find(name[0]);
        if (r != std::string::npos)
            return 17 + 5 * (name[2] - '1') + int(r);
    }
    return 1;
}

void FormatReadoutValueTexts(int paramCode, int code, double stimulus, const double* values,
                             ReadoutValueTexts& out)
{
    // Cleared before the null check, so a reused record never keeps the texts of an earlier
    // marker.
    out = ReadoutValueTexts();
    if (!values)
        return;
    // Receiver codes start at 17; they read as absolute power (dBm, W) where S-parameters read as
    // ratios (dB, U).
    const bool s = paramCode <= 16;
    const std::string deg = DegreeSign();
    std::string first, second;
    const TraceFormat format = TraceFormat(code);
    switch (format)
    {
    case TraceFormat::LogMag:
        first = s ? "dB" : "dBm";
        break;
    case TraceFormat::Swr:
        break;
    case TraceFormat::Phase:
    case TraceFormat::ExpandPhase:
        first = deg;
        break;
    case TraceFormat::GroupDelay:
        first = "s";
        break;
    case TraceFormat::LinMag:
    case TraceFormat::Real:
        first = s ? "U" : "W";
        break;
    case TraceFormat::Imag:
        first = "U";
        break;
    case TraceFormat::Impedance:
        first = "ohm";
        break;
    case TraceFormat::SmithLog:
    case TraceFormat::PolarLog:
        first = "dB";
        second = deg;
        break;
    case TraceFormat::SmithLin:
    case TraceFormat::PolarLin:
        first = "U";
        second = deg;
        break;
    case TraceFormat::SmithReIm:
    case TraceFormat::PolarReIm:
        first = second = "U";
        break;
    case TraceFormat::SmithRjX:
        first = second = "ohm";
        break;
    case TraceFormat::SmithGjB:
        first = second = "S";
        break;
    default:
        // Returns before any value is read, leaving all three texts empty.
        return;
    }
    if (format == TraceFormat::LogMag || format == TraceFormat::Swr)
        out.value1 = ValueDigitsWithUnit(values[0], 5, first);
    else
        out.value1 = ValueText(values[0], first);
    if (IsChartFormat(format))
        out.value2 = ValueText(values[1], second);
    const double w = kTwoPi * stimulus;
    // Read for every format that gets this far, so values must hold two entries even where only
    // the first is shown.
    const double x = values[1];
    // A susceptance of zero or more reads as a capacitance B / w, a negative one as an inductance
    // -1 / (w * B): -0.02 S at 1 GHz gives about 7.96 nH. Zero takes the first branch, which keeps
    // it out of the divisor. Reactance below works the other way round.
    if (format == TraceFormat::SmithGjB)
        out.component = x >= 0 ? ValueText(x / w) + "F" : ValueText(-1 / (w * x)) + "H";
    else if (format == TraceFormat::SmithRjX)
        out.component = x >= 0 ? ValueText(x / w) + "H" : ValueText(-1 / (w * x)) + "F";
}
