/*
 * Translates the texts that name measurements and formats into port numbers, codes or other
 * spellings, and looks up values in sampled arrays. Names are matched against fixed tables or
 * taken apart by their separators, and S-parameter names are built in FormatSParamName.
 * InterpolateAtStimulus takes its starting sample from FindBracket, so its stimulus array must
 * ascend. Output pointers must be valid.
 */
#include "core/utils.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/traceformat.h"

CUtils::~CUtils() = default;

namespace
{

int NumberOf(const std::string& text)
{
    return std::atoi(text.c_str());
}

int NumberOfChar(const std::string& text, bool last)
{
    // Reads a single digit, so the last character of b12 gives 2; a letter or an empty text gives
    // 0.
    if (text.empty())
        return 0;
    return NumberOf(std::string(1, last ? text.back() : text.front()));
}

struct ReceiverName
{
    const char* name;
    int first;
    int second;
};

// "S21": one digit for each port after the leading letter.
constexpr std::size_t kSinglePortDigits = 2;

// Letters A to D give first ports 1 to 4 and the bracketed number is the second port, so B(1) is 2
// and 1. R(n) gives n for both.
constexpr ReceiverName kReceivers[] = {
    {"A(1)", 1, 1}, {"R(1)", 1, 1}, {"B(2)", 2, 2}, {"R(2)", 2, 2}, {"C(3)", 3, 3},
    {"R(3)", 3, 3}, {"D(4)", 4, 4}, {"R(4)", 4, 4}, {"B(1)", 2, 1}, {"C(1)", 3, 1},
    {"D(1)", 4, 1}, {"A(2)", 1, 2}, {"C(2)", 3, 2}, {"D(2)", 4, 2}, {"A(3)", 1, 3},
    {"B(3)", 2, 3}, {"D(3)", 4, 3}, {"A(4)", 1, 4}, {"B(4)", 2, 4}, {"C(4)", 3, 4},
};

struct FormatName
{
    const char* name;
    TraceFormat code;
};

// Position and code part ways after Impedance because code 9 is unused: Smith(Log) sits at index 9
// but has code 10, so the table must not be indexed by code.
constexpr FormatName kFormats[] = {
    {"Log Mag", TraceFormat::LogMag},
    {"SWR", TraceFormat::Swr},
    {"Phase", TraceFormat::Phase},
    {"Expand Phase", TraceFormat::ExpandPhase},
    {"Group Delay", TraceFormat::GroupDelay},
    {"Lin Mag", TraceFormat::LinMag},
    {"Real", TraceFormat::Real},
    {"Imag", TraceFormat::Imag},
    {"Impedance", TraceFormat::Impedance},
    {"Smith(Log)", TraceFormat::SmithLog},
    {"Smith(Lin)", TraceFormat::SmithLin},
    {"Smith(Re/Im)", TraceFormat::SmithReIm},
    {"Smith(R+jX)", TraceFormat::SmithRjX},
    {"Smith(G+jB)", TraceFormat::SmithGjB},
    {"Polar(Log)", TraceFormat::PolarLog},
    {"Polar(Lin)", TraceFormat::PolarLin},
    {"Polar(Re/Im)", TraceFormat::PolarReIm},
};

} // namespace

std::string CUtils::FormatSParamName(int i, int j)
{
    char text[32];
    // Two-digit ports need the underscore: S102 could be split in two ways, while GetReceiverName
    // takes S10_2 apart as 10 and 2.
    std::snprintf(text, sizeof text, (i > 9 || j > 9) ? "S%d_%d" : "S%d%d", i, j);
    return text;
}

void CUtils::GetSParamNames(int a, int b, std::string out[4])
{
    out[0] = FormatSParamName(a, a);
    out[1] = FormatSParamName(b, a);
    out[2] = FormatSParamName(a, b);
    out[3] = FormatSParamName(b, b);
}

// Returns 1 only for a name in the receiver table. Other names return 0 but still fill both ports,
// so 0 alone does not mean failure: S21 gives 2 and 1.
int CUtils::GetReceiverName(const std::string& name, int* first, int* second)
{
    for (const auto& r : kReceivers)
    {
        if (name == r.name)
        {
            *first = r.first;
            *second = r.second;
            return 1;
        }
    }

    const auto comma = name.find(',');
    if (comma == std::string::npos)
    {
        const std::string rest = name.empty() ? std::string() : name.substr(1);
        if (rest.size() < kSinglePortDigits)
        {
            // A lone digit names no pair of ports.
            *first = 0;
            *second = 0;
        }
        else if (rest.size() == kSinglePortDigits)
        {
            *first = NumberOfChar(rest, false);
            *second = NumberOfChar(rest, true);
        }
        else
        {
            // Without an underscore the whole text is read as the first port and the second is 0.
            const auto underscore = rest.find('_');
            *first = NumberOf(rest.substr(0, underscore));
            *second = underscore == std::string::npos ? 0 : NumberOf(rest.substr(underscore + 1));
        }
        return 0;
    }

    // Takes the ports from the ratio before the comma: b2/a1,1 gives 2 and 1. With no slash both
    // parts stay empty and both ports are 0.
    const std::string ratio = name.substr(0, comma);
    const auto slash = ratio.find('/');
    std::string numerator, denominator;
    if (slash != std::string::npos)
    {
        numerator = ratio.substr(0, slash);
        denominator = ratio.substr(slash + 1);
    }
    *first = NumberOfChar(numerator, true);
    *second = NumberOfChar(denominator, true);
    return 0;
}

namespace
{
// One wave of a wave name: "a" (incident) or "b" (outgoing) and a port.
bool ParseWave(const std::string& text, char& kind, int& port)
{
    if (text.size() != 2 || (text[0] != 'a' && text[0] != 'b') || text[1] < '1' || text[1] > '4')
        return false;
    kind = text[0];
    port = text[1] - '0';
    return true;
}
} // namespace

// Rewrites a wave name with its source port in receiver or S-parameter spelling: b2,1 becomes
// B(1), a1,1 becomes R(1) and b2/a1,1 becomes S21. A name without a comma comes back unchanged; a
// combination with no such spelling, such as a2,1, gives an empty text.
std::string CUtils::MeasuredWaveName(const std::string& name)
{
    const auto comma = name.find(',');
    if (comma == std::string::npos)
        return name;
    const std::string source = name.substr(comma + 1);
    if (source.size() != 1 || source[0] < '1' || source[0] > '4')
        return "";
    const int s = source[0] - '0';
    const std::string waves = name.substr(0, comma);
    const auto slash = waves.find('/');
    char kind = 0;
    int port = 0;
    if (slash == std::string::npos)
    {
        if (!ParseWave(waves, kind, port))
            return "";
        if (kind == 'b')
            return std::string(1, char('A' + port - 1)) + "(" + source + ")";
        return port == s ? "R(" + source + ")" : "";
    }
    char denominatorKind = 0;
    int denominatorPort = 0;
    if (!ParseWave(waves.substr(0, slash), kind, port) ||
        !ParseWave(waves.substr(slash + 1), denominatorKind, denominatorPort))
        return "";
    if (kind == 'b' && denominatorKind == 'a')
        return FormatSParamName(port, denominatorPort);
    return "";
}

int CUtils::GetFormatIndex(const std::string& name)
{
    for (const auto& f : kFormats)
        if (name == f.name)
            return int(f.code);
    return int(TraceFormat::LogMag);
}

// Needs values in ascending order. An x at or outside an end, or equal to a sample, gives the same
// index twice; otherwise the two are neighbours. A count of 0 gives -1 for both, and a null array
// leaves them untouched.
void CUtils::FindBracket(const double* values, double x, int count, int* below, int* above)
{
    if (!values)
        return;
    if (count <= 0)
    {
        *below = *above = -1;
        return;
    }
    if (x <= values[0])
    {
        *below = *above = 0;
        return;
    }
    if (x >= values[count - 1])
    {
        *below = *above = count - 1;
        return;
    }
    int low = 0, high = count - 1;
    // Keeps values[low] < x < values[high], which the end checks above established. With 1, 2, 4,
    // 8 and x = 5, low moves to 1 and then 2, so the result is 2 and 3.
    while (high - low > 1)
    {
        const int middle = (low + high) / 2;
        if (values[middle] == x)
        {
            *below = *above = middle;
            return;
        }
        if (values[middle] < x)
            low = middle;
        else
            high = middle;
    }
    *below = low;
    *above = low + 1;
}

void CUtils::FindCrossing(const double* values, double target, int count, int start, int* low, int* high,
                          int backward)
{
    // Presents the array to FindCrossingOf as a function of the index; a null array leaves low and
    // high as they were.
    if (values)
        FindCrossingOf([values](int i) { return values[i]; }, target, count, start, low, high, backward);
}

// Interpolates linearly between the samples around x: stimuli 1, 2, 3 with values 10, 20, 40 give
// 30 at x = 2.5, with left (2, 20) and right (3, 40). The return is 0 in every case, and without
// samples left and right stay unwritten.
int CUtils::InterpolateAtStimulus(double first, double last, double x, const double* xs, const double* ys,
                                  unsigned count, double* value, double left[2], double right[2])
{
    if (!xs || !ys || count == 0)
    {
        *value = 0;
        return 0;
    }
    if (first == last)
    {
        left[0] = right[0] = xs[0];
        left[1] = right[1] = ys[0];
        *value = ys[0];
        return 0;
    }

    const int n = int(count);
    int i = 0, above = 0;
    FindBracket(xs, x, n, &i, &above);
    left[0] = xs[i];
    left[1] = ys[i];
    while (left[0] > x && i > 0)
    {
        --i;
        left[0] = xs[i];
        left[1] = ys[i];
    }
    // A stimulus that two samples share names the first of them.
    while (i > 0 && xs[i - 1] == x && xs[i] == x)
    {
        --i;
        left[1] = ys[i];
    }

    if (last > x)
    {
        // The walk stops at the last sample rather than running off the end.
        int j = std::min(i + 1, n - 1);
        right[0] = xs[j];
        right[1] = ys[j];
        while (x > right[0] && j < n - 1)
        {
            ++j;
            right[0] = xs[j];
            right[1] = ys[j];
        }
    }
    else
    {
        // At or beyond the last stimulus the value is that of the last sample.
        right[0] = last;
        right[1] = ys[n - 1];
        // Moving x to last makes the fraction below equal to 1, so the value is right[1] when the
        // two stimuli differ.
        x = last;
    }

    // Avoids a division by zero when duplicates or the last sample give both sides the same
    // stimulus.
    if (left[0] == right[0])
        *value = left[1];
    else
        *value = left[1] + (right[1] - left[1]) * (x - left[0]) / (right[0] - left[0]);
    return 0;
}
