/*
 * Turns numbers into short display texts. FormatWithSIPrefix picks a table row by magnitude,
 * prints with that row's decimals, and passes the digits through TrimTrailingZeros and then
 * FitToWidth before the prefix letter and the sign go on. FormatSignedFrequency has its own steps
 * from Hz to GHz and no width. ShiftByteLanes stands apart and works on packed bytes.
 */
#include "core/utils.h"

#include "core/numbertext.h"

#include <cmath>
#include <cstdio>

namespace
{

std::string Printf(const char* format, double v)
{
    // The largest double prints 309 digits before the point, which fits together with a sign and
    // 18 decimals.
    char text[400];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string PrintInt(const char* format, double v)
{
    char text[64];
    // Clamp before truncating so a huge value cannot overflow the cast.
    const double clamped = std::fmax(std::fmin(v, 2147483647.0), -2147483648.0);
    std::snprintf(text, sizeof text, format, int(clamped));
    return text;
}

struct PrefixRow
{
    double below; // row applies for magnitudes under this bound
    double scale; // number written = magnitude * scale
    const char* format;
    const char* letter;
    // Size of one unit of the letter, returned so that a caller can scale by it.
    double factor;
};

// Rows from 1e-18 upward; each row starts where the previous one ends.
constexpr PrefixRow kPrefixRows[] = {
    {1e-16, 1e18, "%.3f", "a", 1e-18},
    {1e-13, 1e15, "%.3f", "f", 1e-15},
    {1e-12, 1e12, "%.3f", "p", 1e-12},
    {1e-10, 1e12, "%.12f", "p", 1e-12},
    {1e-7, 1e9, "%.12f", "n", 1e-9},
    {1e-4, 1e6, "%.12f", "u", 1e-6},
    {1e-3, 1e3, "%.12f", "m", 1e-3},
    {1, 1, "%.12f", "", 1},
    {1e3, 1, "%.3f", "", 1},
    {1e6, 1e-3, "%.3f", "k", 1e3},
    {1e9, 1e-6, "%.6f", "M", 1e6},
    {1e12, 1e-9, "%.9f", "G", 1e9},
    {1e15, 1e-12, "%.12f", "T", 1e12},
    {1e18, 1e-15, "%.15f", "P", 1e15},
    {INFINITY, 1e-18, "%.18f", "E", 1e18},
};

} // namespace

double CUtils::FormatWithSIPrefix(double x, std::string& prefix, std::string& text, int width)
{
    const double a = std::fabs(x);
    if (a == 0)
    {
        text = "0.000";
        prefix = "";
        return 1;
    }
    // Leaves text and prefix as the caller passed them.
    if (a < 1e-18 || std::isnan(a))
        return 1;
    // Past the largest prefix: a short number and its exponent, so that an
    // axis label keeps to its strip.
    if (a >= kBeyondPrefixes && std::isfinite(a))
    {
        text = ExponentNumberText(x, 1);
        prefix = "";
        return 1;
    }

    for (const auto& row : kPrefixRows)
    {
        // The first row whose bound exceeds the magnitude applies. With width 4, -1500 takes the
        // "k" row: 1.5 is padded to "1.500", the text becomes "-1.500k" and 1000 is returned.
        if (a >= row.below)
            continue;
        // Dividing by the factor for the large prefixes keeps "/ 1e3" exact.
        const double number = row.scale >= 1 ? a * row.scale : a / row.factor;
        text = TrimTrailingZeros(Printf(row.format, number));
        FitToWidth(text, width);
        prefix = row.letter;
        text += row.letter;
        if (x < 0)
            text = "-" + text;
        return row.factor;
    }
    // Only infinity gets here, since the last row takes the remaining finite values.
    return 1;
}

void CUtils::FitToWidth(std::string& text, int width)
{
    // The width counts digits; the point comes on top, hence w + 1 below.
    const size_t w = width > 0 ? size_t(width) : 0;
    if (text.find('.') == std::string::npos)
    {
        if (text.size() < w)
            text += "." + std::string(w - text.size(), '0');
    }
    else if (text.size() < w + 1)
    {
        text.append(w + 1 - text.size(), '0');
    }
    else
    {
        // Cuts without rounding: at width 4 "1.23456" becomes "1.234", and "1234.5" is cut to
        // "1234." and loses its point.
        text.resize(w + 1);
        if (!text.empty() && text.back() == '.')
            text.pop_back();
    }
    if (text == "0")
        text = "0." + std::string(w > 0 ? w - 1 : 0, '0');
}

std::string CUtils::FormatSignedFrequency(double f)
{
    const double a = std::fabs(f);
    const bool negative = f < 0;
    // Whole hertz here; the 3, 6 and 9 decimals of the later steps also resolve 1 Hz. -2500000
    // gives "-2.5MHz".
    if (a < 1e3)
        return PrintInt(negative ? "-%dHz" : "%dHz", a);
    if (a < 1e6)
        return TrimTrailingZeros(Printf(negative ? "-%.3f" : "%.3f", a / 1e3)) + "kHz";
    if (a < 1e9)
        return TrimTrailingZeros(Printf(negative ? "-%.6f" : "%.6f", a / 1e6)) + "MHz";
    return TrimTrailingZeros(Printf(negative ? "-%.9f" : "%.9f", a / 1e9)) + "GHz";
}

std::string CUtils::TrimTrailingZeros(const std::string& text)
{
    // Without a point the zeros are significant, so "100" must stay as it is.
    if (text.find('.') == std::string::npos)
        return text;
    std::string out = text;
    while (!out.empty() && out.back() == '0')
        out.pop_back();
    if (!out.empty() && out.back() == '.')
        out.pop_back();
    return out.empty() ? "0" : out;
}

int CUtils::ShiftByteLanes(int v)
{
    // Halves each of the low three bytes; the mask clears the bit that drops in from the byte
    // above, and the top byte. 0x010203 gives 0x000101.
    return int((uint32_t(v) >> 1) & 0x7F7F7Fu);
}
