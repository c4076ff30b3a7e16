#include "ui/siformat.h"

#include <charconv>
#include <cmath>

#include "fixture/numbertext.h"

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
double FormatMagnitude(double v, std::string& letter, std::string& text)
{
    for (const auto& row : kLargeRows)
    {
        if (v >= row.lower)
        {
            text = PrintFixed(v / row.divisor, row.decimals);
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
            text = PrintFixed(scaled, 3);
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

double FormatSIValue(double x, std::string& prefix, std::string& text)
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
    std::string letter;
    const double factor = FormatMagnitude(v, letter, text);
    TrimNumberText(text);
    text += letter;
    prefix = letter;
    if (x < 0 && text != "0")
        text.insert(0, "-");
    return factor;
}

std::string FormatSIValueDigits(double x, int n)
{
    std::string prefix;
    std::string text;
    const double factor = FormatSIValue(x, prefix, text);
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
    return text + letter;
}
