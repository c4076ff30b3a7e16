#include "core/siformat.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/numbertext.h"
#include "core/utils.h"

namespace
{

constexpr double kMilliFactor = 1e-3;

// "%.Nf" in the C locale whatever locale the application has set.
std::string PrintFixed(double v, int decimals)
{
    // Wide enough for the largest double divided by 1e18 with 18 decimals.
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return std::string();
    return std::string(buf, r.ptr);
}

struct SmallRow
{
    double lower;
    int thousands; // times the magnitude is multiplied by 1000
    const char* letter;
    double factor;
};

struct LargeRow
{
    double lower;
    double divisor;
    int decimals;
    const char* letter;
};

// Highest range first; the first row whose lower bound the magnitude reaches
// applies.
constexpr LargeRow kLargeRows[] = {
    {1e18, 1e18, 18, "E"}, {1e15, 1e15, 15, "P"}, {1e12, 1e12, 12, "T"}, {1e9, 1e9, 9, "G"},
    {1e6, 1e6, 6, "M"},    {1e3, 1e3, 3, "k"},    {1, 1, 3, ""},
};

constexpr SmallRow kSmallRows[] = {
    {1e-3, 1, "m", 1e-3},   {1e-6, 2, "u", 1e-6},   {1e-9, 3, "n", 1e-9},
    {1e-12, 4, "p", 1e-12}, {1e-15, 5, "f", 1e-15}, {1e-18, 6, "a", 1e-18},
};

// Number text and letter of a magnitude v > 0; returns the factor.
double FormatMagnitude(double v, std::string& letter, std::string& text, int minDecimals)
{
    for (const auto& row : kLargeRows)
    {
        if (v >= row.lower)
        {
            text = PrintFixed(v / row.divisor, std::max(row.decimals, minDecimals));
            letter = row.letter;
            return row.divisor;
        }
    }
    for (const auto& row : kSmallRows)
    {
        if (v >= row.lower)
        {
            double scaled = v;
            for (int i = 0; i < row.thousands; ++i)
                scaled *= 1000;
            text = PrintFixed(scaled, std::max(3, minDecimals));
            letter = row.letter;
            return row.factor;
        }
    }
    // Below the smallest prefix the value shows as zero.
    text = PrintFixed(0, 3);
    letter.clear();
    return 1;
}

} // namespace

namespace
{
// FormatSIValue with at least minDecimals decimals printed before the trim.
double FormatSIValueWith(double x, int minDecimals, std::string& prefix, std::string& text)
{
    const double v = std::fabs(x);
    if (std::isnan(v))
        return 1;
    if (v == 0)
    {
        text = "0";
        prefix.clear();
        return 1;
    }
    // Past the largest prefix the number keeps to the few digits a key or an
    // entry shows, with its exponent; the parser reads it back.
    if (v >= kBeyondPrefixes && std::isfinite(v))
    {
        text = ExponentNumberText(x, 3);
        prefix.clear();
        return 1;
    }
    std::string letter;
    const double factor = FormatMagnitude(v, letter, text, minDecimals);
    TrimNumberText(text);
    text += letter;
    prefix = letter;
    if (x < 0 && text != "0")
        text.insert(0, "-");
    return factor;
}
} // namespace

double FormatSIValue(double x, std::string& prefix, std::string& text)
{
    return FormatSIValueWith(x, 0, prefix, text);
}

namespace
{
// Decimals printed beyond those a digits text keeps, so that its last digit
// is the value's own and not a zero padded onto a rounded number (1.53074
// with 5 digits is "1.5307", not "1.5310").
constexpr int kGuardDecimals = 3;

// One point and n digits in all, sign not counted; the integer part is never cut.
std::string CutToDigits(std::string text, int n)
{
    const int a = n + (!text.empty() && text.front() == '-' ? 1 : 0);
    const size_t point = text.find('.');
    if (point != std::string::npos)
    {
        if (int(point) >= a)
            text.erase(point);
        else if (int(text.size()) < a + 1)
            text.append(size_t(a + 1) - text.size(), '0');
        else
            text.resize(size_t(a + 1));
    }
    else if (int(text.size()) < a)
    {
        text += '.';
        text.append(size_t(a + 1) - text.size(), '0');
    }
    return text;
}
} // namespace

std::string FormatSIValueDigits(double x, int n)
{
    std::string prefix;
    std::string text;
    const double factor = FormatSIValueWith(x, std::max(n, 0) + kGuardDecimals, prefix, text);
    std::string letter;
    if (factor == kMilliFactor)
    {
        text = PrintFixed(x, 6);
    }
    else if (!prefix.empty())
    {
        // Every letter is taken off and put back after the cut, so the cut
        // can neither count it as a digit nor remove it.
        const size_t at = text.find(prefix);
        if (at != std::string::npos)
        {
            text.erase(at, prefix.size());
            letter = prefix;
        }
    }
    return CutToDigits(std::move(text), n) + letter;
}

void AlignValueText(std::string& text, int w)
{
    if (text.empty() || text.front() != '-')
        text.insert(0, " ");
    std::string unit;
    if (text.size() > 1 && !std::isdigit(static_cast<unsigned char>(text.back())))
    {
        unit = text.back();
        text.pop_back();
    }
    const size_t width = w > 0 ? size_t(w) : 0;
    if (text.size() <= width)
        text.insert(1, width + 1 - text.size(), ' ');
    if (text.size() > width + 1)
        text.resize(width + 1);
    text += unit;
}

void FormatPlainValue(double x, std::string& text)
{
    const double v = std::fabs(x);
    if (std::isnan(v))
        return;
    if (v == 0)
    {
        text = "0";
        return;
    }
    if (v >= kBeyondPrefixes && std::isfinite(v))
    {
        text = ExponentNumberText(x, 3);
        return;
    }
    const int decimals = v < 1e-15 ? 18 : v < 1e-12 ? 15 : v < 1e-9 ? 12 : v < 1e-6 ? 9 : v < 1e-3 ? 6 : 3;
    text = PrintFixed(v, decimals);
    TrimNumberText(text);
    if (x < 0 && text != "0")
        text.insert(0, "-");
}

void LimitNumberText(std::string& text, int n)
{
    const size_t point = text.find('.');
    if (point == std::string::npos || n < 0 || size_t(n) >= text.size())
        return;
    if (point < size_t(n))
    {
        text.resize(size_t(n));
        return;
    }
    DropTrailingZeros(text);
}

namespace
{
// SI text cut to ten characters, the letter kept, and the unit.
std::string LimitedSIText(double x, const char* unit)
{
    std::string prefix;
    std::string text;
    FormatSIValue(x, prefix, text);
    LimitNumberText(text, 10);
    if (!prefix.empty() && (text.size() < prefix.size() ||
                            text.compare(text.size() - prefix.size(), prefix.size(), prefix) != 0))
        text += prefix;
    return text + unit;
}
} // namespace

std::string FormatSeconds(double x)
{
    if (x == 0)
        return "0 s";
    return LimitedSIText(x, "s");
}

std::string FormatDbmValue(double x)
{
    if (x == 0)
        return "0 dBm";
    return LimitedSIText(x, "dBm");
}

std::string FormatFreqValue(double x)
{
    const double v = std::fabs(x);
    struct Row
    {
        double lower;
        int decimals;
        const char* letter;
    };
    static constexpr Row kRows[] = {{1e9, 9, "G"}, {1e6, 6, "M"}, {1e3, 3, "k"}};
    std::string text;
    for (const auto& row : kRows)
    {
        if (v >= row.lower)
        {
            text = PrintFixed(v / row.lower, row.decimals);
            TrimNumberText(text);
            text += row.letter;
            break;
        }
    }
    if (text.empty())
    {
        text = PrintFixed(v, 3);
        TrimNumberText(text);
    }
    if (x < 0)
        text.insert(0, "-");
    return text + "Hz";
}

std::string FormatPowerStimulus(double x)
{
    std::string text = PrintFixed(std::fabs(x), 6);
    TrimNumberText(text);
    if (x < 0 && text != "0")
        text.insert(0, "-");
    return text + "dBm";
}

std::string FormatValueByKind(double x, int kind)
{
    switch (kind)
    {
    case 1:
    case 2:
    case 3:
        return FormatFreqValue(x);
    case 4:
        return FormatDbmValue(x);
    case 5:
        return FormatSeconds(x);
    default:
        return std::string();
    }
}

const std::string& DegreeSign()
{
    // The interface's texts are UTF-8 whatever the user's locale.
    static const std::string sign = "\xC2\xB0";
    return sign;
}

namespace
{
struct FormatUnits
{
    const char* format;
    const char* unit;      // GetFormatUnit; "deg" stands for the degree sign
    const char* valueUnit; // GetFormatValueUnit
    const char* readout;   // GetReadoutValueText for S-parameters
    const char* receiverReadout;
    const char* divUnit;
    double defaultScale;
};

constexpr FormatUnits kFormatUnits[] = {
    {"Log Mag", "dB", "dB", "dB", "dBm", "dB/Div", 10},
    {"SWR", "", "", "", "", " /Div", 1},
    {"Phase", "deg", "deg", "deg", "deg", "deg/Div", 40},
    {"Expand Phase", "deg", "deg", "deg", "deg", "deg/Div", 100},
    {"Group Delay", "s", "s", "s", "s", "s/Div", 10},
    {"Lin Mag", "U", "U", "U", "W", "U/Div", 0.1},
    {"Real", "U", "U", "U", "W", "U/Div", 0.2},
    {"Imag", "U", "U", "U", "U", "U/Div", 0.2},
    {"Smith(Log)", "dB", "U", "dB", "dB", "U FS", 1},
    {"Smith(Lin)", "U", "U", "U", "U", "U FS", 1},
    {"Smith(Re/Im)", "U", "U", "U", "U", "U FS", 1},
    {"Smith(R+jX)", "ohm", "U", "ohm", "ohm", "U FS", 1},
    {"Smith(G+jB)", "S", "U", "S", "S", "U FS", 1},
    {"Polar(Log)", "dB", "U", "dB", "dB", "U FS", 1},
    {"Polar(Lin)", "U", "U", "U", "U", "U FS", 1},
    {"Polar(Re/Im)", "U", "U", "U", "U", "U FS", 1},
    {"Impedance", "U", "", "", "", "Ohm/Div", 0},
};

const FormatUnits* FindFormatUnits(const std::string& format)
{
    for (const auto& row : kFormatUnits)
        if (format == row.format)
            return &row;
    return nullptr;
}

std::string UnitText(const char* unit)
{
    if (std::strncmp(unit, "deg", 3) == 0)
        return DegreeSign() + (unit + 3);
    return unit;
}

// A receiver name, or a single wave (which is a receiver's reading).
bool IsReceiverParameter(const std::string& parameter)
{
    int first = 0;
    int second = 0;
    return CUtils::GetReceiverName(CUtils::MeasuredWaveName(parameter), &first, &second) == 1;
}
} // namespace

std::string GetFormatUnit(const std::string& format)
{
    const FormatUnits* row = FindFormatUnits(format);
    return row ? UnitText(row->unit) : std::string();
}

std::string GetFormatValueUnit(const std::string& format)
{
    const FormatUnits* row = FindFormatUnits(format);
    return row ? UnitText(row->valueUnit) : std::string();
}

void FormatFormatValue(std::string& unit, const std::string& format, const std::string& parameter)
{
    if (IsReceiverParameter(parameter))
    {
        if (format == "Log Mag")
        {
            unit = "dBm";
            return;
        }
        if (format == "Lin Mag" || format == "Real")
        {
            unit = "W";
            return;
        }
    }
    unit = GetFormatValueUnit(format);
}

bool IsUnitWithoutPrefix(const std::string& unit)
{
    const std::string base = unit.size() > 4 && unit.compare(unit.size() - 4, 4, "/Div") == 0
                                 ? unit.substr(0, unit.size() - 4)
                                 : unit;
    return base == "dB" || base == "dBm" || base == DegreeSign();
}

std::string ValueWithUnit(double x, const std::string& unit)
{
    std::string text;
    if (IsUnitWithoutPrefix(unit))
    {
        FormatPlainValue(x, text);
    }
    else
    {
        std::string prefix;
        FormatSIValue(x, prefix, text);
    }
    return text + unit;
}

void GetReadoutValueText(const std::string& parameter, const std::string& format, double value,
                         std::string& text, int digits)
{
    const FormatUnits* row = FindFormatUnits(format);
    const std::string unit =
        row ? UnitText(IsReceiverParameter(parameter) ? row->receiverReadout : row->readout) : std::string();
    text = ValueDigitsWithUnit(value, digits, unit);
}

std::string ValueDigitsWithUnit(double x, int n, const std::string& unit)
{
    // Below 1 a decibel or degree value is written unscaled.
    const std::string text = IsUnitWithoutPrefix(unit) && std::fabs(x) < 1 ? CutToDigits(PrintFixed(x, 9), n)
                                                                           : FormatSIValueDigits(x, n);
    return text + unit;
}

double GetScaleDivUnit(const std::string& format, std::string& unit)
{
    const FormatUnits* row = FindFormatUnits(format);
    if (!row)
    {
        unit.clear();
        return 0;
    }
    unit = UnitText(row->divUnit);
    return row->defaultScale;
}

std::string StripUnits(const std::string& text)
{
    std::string s = text;
    // The "m" of "dBm" is no milli.
    if (s.size() >= 3 && s.compare(s.size() - 3, 3, "dBm") == 0)
        s.resize(s.size() - 3);
    while (!s.empty() && (s.back() == 'H' || s.back() == 'z'))
        s.pop_back();
    while (!s.empty() && (s.back() == 'd' || s.back() == 'B'))
        s.pop_back();
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    for (const std::string& word :
         {std::string("ohm"), DegreeSign(), std::string("S"), std::string("s"), std::string("U")})
    {
        for (size_t at = s.find(word); at != std::string::npos; at = s.find(word, at))
            s.erase(at, word.size());
    }
    return s;
}

namespace
{
// Whether the decimal number text [begin, end), whose value is out of the
// range of a double, is too large (rather than too small) for one: its first
// significant digit lies above the units, counting the exponent.
bool IsAboveRange(const char* begin, const char* end)
{
    const char* p = begin;
    if (p != end && *p == '-')
        ++p;
    long order = 0; // decimal position of the first significant digit
    bool significant = false;
    bool afterPoint = false;
    for (; p != end && *p != 'e' && *p != 'E'; ++p)
    {
        if (*p == '.')
        {
            afterPoint = true;
            continue;
        }
        if (*p != '0')
            significant = true;
        if (significant && !afterPoint)
            ++order;
        else if (!significant && afterPoint)
            --order;
    }
    if (!significant)
        return false;
    long exponent = 0;
    if (p != end)
    {
        const auto r = std::from_chars(p + 1 + (p + 1 != end && p[1] == '+'), end, exponent);
        if (r.ec == std::errc::result_out_of_range)
            return p[1] != '-';
    }
    return order + exponent > 0;
}

// The leading decimal number of text (0 when it starts with none). A number
// too large for a double gives the largest one of its sign, one too small
// for it 0.
double LeadingNumber(const std::string& text)
{
    double v = 0;
    const char* begin = text.data();
    const char* end = begin + text.size();
    // A typed "+" is not part of a number the conversion takes.
    if (begin != end && *begin == '+')
        ++begin;
    const auto r = std::from_chars(begin, end, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range && IsAboveRange(begin, r.ptr))
        return *begin == '-' ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max();
    if (r.ec != std::errc() || !std::isfinite(v))
        return 0;
    return v;
}

double PrefixFactor(char c)
{
    switch (c)
    {
    // Exa too: the formatter writes it for 1e18 and above, and the entry
    // bar, its spins and the table cells read back the text they show.
    case 'E':
        return 1e18;
    case 'P':
        return 1e15;
    case 'T':
        return 1e12;
    case 'G':
        return 1e9;
    case 'M':
        return 1e6;
    case 'k':
        return 1e3;
    case 'm':
        return 1e-3;
    case 'u':
        return 1e-6;
    case 'n':
        return 1e-9;
    case 'p':
        return 1e-12;
    case 'f':
        return 1e-15;
    case 'a':
        return 1e-18;
    default:
        return 1;
    }
}
} // namespace

double ParseSIValue(const std::string& text)
{
    if (text.empty())
        return 0;
    const double factor = PrefixFactor(text.back());
    const size_t point = text.find('.');
    double value = 0;
    // A number with an exponent is read whole: split at the point, the
    // exponent would scale the fraction alone ("1.5e9" as 1 + 0.5e9).
    const bool exponent = point != std::string::npos && text.find_first_of("eE", point) != std::string::npos;
    if (point == std::string::npos || point == 0 || exponent)
    {
        value = LeadingNumber(text);
    }
    else
    {
        const double whole = LeadingNumber(text.substr(0, point));
        const double fraction = LeadingNumber("0" + text.substr(point));
        value = whole < 0 ? whole - fraction : whole + fraction;
        if (text.front() == '-' && value > 0)
            value = -value;
    }
    return value * factor;
}
