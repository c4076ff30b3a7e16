/*
 * Turns the text of one split command node into integers, booleans, reals, strings and error-term
 * records, and checks values against the limits the host reports. The plain number and boolean
 * parsers cut the node at its first space, trim what follows, test its characters and only then
 * convert it. Success returns 1 or true. A refusal returns 0 or false, usually after an error
 * number has gone into the error queue, so a caller only has to stop. Nothing is kept here between
 * calls; results go to the out parameters or the command record.
 */
#include "remote/core/scpiparams.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpireply.h"

namespace
{
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string Trim(const std::string& text)
{
    std::size_t a = 0, b = text.size();
    while (a < b && IsSpace(text[a]))
        ++a;
    while (b > a && IsSpace(text[b - 1]))
        --b;
    return text.substr(a, b - a);
}

// Removes whole runs of double quotes at either end, paired or not, so a text of quotes alone
// becomes empty. Single quotes stay.
std::string StripQuotes(const std::string& text)
{
    std::size_t a = 0, b = text.size();
    while (a < b && text[a] == '"')
        ++a;
    while (b > a && text[b - 1] == '"')
        --b;
    return text.substr(a, b - a);
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// The parameter text of a node (common first steps of the number and
// boolean parsers); false after pushing -109.
bool ParameterText(const std::string& node, std::size_t minLength, std::string& text)
{
    // Only a space ends the header, and minLength counts the whole node, header included. True can
    // still come with an empty text ("FREQ " does that when long enough), so callers test for it
    // themselves.
    const std::size_t blank = node.find(' ');
    if (node.size() < minLength || blank == std::string::npos || blank == 0)
    {
        ScpiPushError(-109);
        return false;
    }
    text = Trim(node.substr(blank));
    return true;
}

// Case matters: 'm' is 1e-3 and 'M' is 1e6. 0.0 means that the character is no prefix.
double Multiplier(char c)
{
    switch (c)
    {
    case 'a':
        return 1e-18;
    case 'f':
        return 1e-15;
    case 'p':
        return 1e-12;
    case 'n':
        return 1e-9;
    case 'u':
        return 1e-6;
    case 'm':
        return 1e-3;
    case 'k':
        return 1e3;
    case 'M':
        return 1e6;
    case 'G':
        return 1e9;
    case 'T':
        return 1e12;
    case 'P':
        return 1e15;
    default:
        return 0.0;
    }
}

// The C library's decimal conversion, saturated to int as a bounded number.
int ToInt(const std::string& text)
{
    // strtoll itself stops at the long long limits, so even a longer digit string reaches the
    // clamp below: "3000000000" gives 2147483647. Text without digits gives 0.
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > 2147483647LL)
        return 2147483647;
    if (v < -2147483647LL - 1)
        return -2147483647 - 1;
    return static_cast<int>(v);
}
// Truncation toward zero, kept inside int (an index far out of range stays
// out of range instead of being undefined).
int TruncToInt(double v)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it, so it
    // is sorted out first.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return 2147483647;
    if (v <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(v);
}
} // namespace

// A test of characters, not of syntax. A plus sign or a decimal point fails; empty text passes, so
// ScpiParseInt checks for that beforehand.
bool ScpiIsIntegerText(const std::string& text)
{
    for (char c : text)
        if (c != '-' && (c < '0' || c > '9'))
            return false;
    return true;
}

bool ScpiIsRealText(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '+' || c == '-' || c == '.' || c == 'e' || (c >= '0' && c <= '9'))
            continue;
        if (c == 'E' && i != 0 && i + 1 != text.size())
            continue;
        return false;
    }
    return true;
}

// out is 0 after every failure. A missing parameter gives -109, one with other characters than
// digits and minus gives -158.
int ScpiParseInt(const std::string& node, std::size_t minLength, int& out)
{
    out = 0;
    std::string text;
    if (!ParameterText(node, minLength, text))
        return 0;
    if (text.empty())
    {
        ScpiPushError(-109);
        return 0;
    }
    if (!ScpiIsIntegerText(text))
    {
        ScpiPushError(-158);
        return 0;
    }
    out = ToInt(text);
    return 1;
}

int ScpiParseBool(const std::string& node, std::size_t minLength, int& out)
{
    out = 0;
    std::string text;
    if (!ParameterText(node, minLength, text))
        return 0;
    // The quotes go before the empty test, so a parameter of "" counts as missing (-109) and not
    // as a bad value (-220).
    text = StripQuotes(text);
    if (text.empty())
    {
        ScpiPushError(-109);
        return 0;
    }
    if (EqualNoCase(text, "ON") || EqualNoCase(text, "TRUE") || text == "1")
        out = 1;
    else if (EqualNoCase(text, "OFF") || EqualNoCase(text, "FALSE") || text == "0")
        out = 0;
    else
    {
        ScpiPushError(-220);
        return 0;
    }
    return 1;
}

// The last character decides the scale: "2.5k" becomes "2.5" times 1e3, 2500. "1e3" ends in a
// digit, keeps factor 1 and gives 1000. Units are not understood: "10MHz" ends in 'z', so nothing
// is removed and the letters bring -158.
int ScpiParseRealWithPrefix(const std::string& number, double& out)
{
    out = 0.0;
    if (number.empty())
    {
        ScpiPushError(-109);
        return 0;
    }
    double factor = Multiplier(number.back());
    std::string digits = number;
    if (factor != 0.0)
        digits.pop_back();
    else
        factor = 1.0;
    if (!ScpiIsRealText(digits))
    {
        ScpiPushError(-158);
        return 0;
    }
    out = std::strtod(digits.c_str(), nullptr) * factor;
    return 1;
}

int ScpiParseReal(const std::string& node, std::size_t minLength, double& out)
{
    out = 0.0;
    std::string text;
    if (!ParameterText(node, minLength, text))
        return 0;
    return ScpiParseRealWithPrefix(text, out);
}

// minBlank is the least position of the space, not a node length as in the number parsers. A space
// before it means too short a header, refused as undefined, with a reply if it was a query.
// Trimming comes before the quotes are stripped, so spaces inside the quotes survive.
int ScpiParseString(const ScpiNodeList& header, const std::string& node, std::size_t minBlank,
                    std::string& out)
{
    out.clear();
    const std::size_t blank = node.find(' ');
    if (blank == std::string::npos || blank == 0)
    {
        ScpiPushError(-109);
        return 0;
    }
    if (blank < minBlank)
        return ScpiUndefinedHeader(header);
    out = StripQuotes(Trim(node.substr(blank)));
    if (out.empty())
    {
        ScpiPushError(-109);
        return 0;
    }
    return 1;
}

// Takes the first run of digits from start on, but stops at the space so that a parameter is not
// mistaken for a suffix. With start 4, "CALC2 5" gives 2, while "CALC 5" and "CALC" give the
// default 1. A written 0 comes back as 0, so the range check is left to the caller.
int ScpiGetHeaderSuffix(const std::string& node, std::size_t start, int& out)
{
    out = 0;
    std::size_t i = start;
    for (; i < node.size(); ++i)
    {
        if (node[i] == ' ')
        {
            i = node.size();
            break;
        }
        if (node[i] >= '0' && node[i] <= '9')
            break;
    }
    std::string digits;
    if (i > 0)
        for (; i < node.size() && node[i] >= '0' && node[i] <= '9'; ++i)
            digits += node[i];
    // A suffix too long for an int is out of any range; keep it large but bounded.
    out = digits.empty() ? 1 : (digits.size() > 9 ? 999999999 : std::atoi(digits.c_str()));
    return 1;
}

// Empty items between commas are kept, but a comma at the end adds none: "a,,b" gives three items,
// "a,b," two, and empty text gives none. Items are not trimmed.
std::vector<std::string> ScpiSplitList(const std::string& text)
{
    std::vector<std::string> items;
    std::string item;
    for (char c : text)
    {
        if (c == ',')
        {
            items.push_back(std::move(item));
            // A moved-from string has unspecified content, so it is cleared before the next item
            // is collected.
            item.clear();
            continue;
        }
        item += c;
    }
    if (!item.empty())
        items.push_back(std::move(item));
    return items;
}

// The result is the position in the table plus one, so the order of the names fixes the kind
// numbers stored in the records. The match is exact, upper case only.
int ScpiErrorTermKind(const std::string& name)
{
    static const char* const kNames[] = {"ES", "ER", "ED", "EL", "ET", "EX"};
    for (int k = 0; k < 6; ++k)
        if (name == kNames[k])
            return k + 1;
    return 0;
}

// Reads a name, two indices and then pairs of values. "ES,1,1,0.5,0.1" after the blank gives kind
// 1, both indices 1 and one pair {0.5, 0.1}, count 1.
int ScpiParseErrorTermData(const std::string& node, ScpiCommandRecord& record)
{
    const std::size_t blank = node.find(' ');
    if (blank == std::string::npos)
    {
        ScpiPushError(-220);
        return 0;
    }
    if (!record.errorTerms)
        record.errorTerms.emplace();
    if (node.size() <= 1)
        return 0;
    const int maxPoints = ScpiHost().MaxPoints();
    // Two indices and one pair per point: with 201 points, 404 numbers. That leaves at most 201
    // pairs for the 202 entries of values, so the filling loop below stays within them.
    const std::size_t capacity = 2 * static_cast<std::size_t>(maxPoints > 0 ? maxPoints : 0) + 2;
    std::vector<float> numbers;
    numbers.reserve(capacity);

    const std::string rest = node.substr(blank + 1);
    const std::size_t comma = rest.find(',');
    std::string name;
    bool overflow = false;
    // A number beyond single precision's range (or not a number) is no error
    // term a correction could use: the list is refused.
    bool infinite = false;
    if (comma != std::string::npos)
    {
        name = Trim(rest.substr(0, comma));
        std::string item;
        // Runs one step past the last character so that the end of the text closes the last number
        // as a comma would.
        for (std::size_t i = comma + 1; i <= rest.size(); ++i)
        {
            if (i == rest.size() || rest[i] == ',' || rest[i] == '\n')
            {
                // A list with more numbers than fit is refused as a whole, not cut short.
                if (numbers.size() >= capacity)
                {
                    overflow = true;
                    break;
                }
                numbers.push_back(ScpiToSingle(std::strtod(item.c_str(), nullptr)));
                infinite = infinite || !std::isfinite(numbers.back());
                item.clear();
                continue;
            }
            item += rest[i];
        }
    }
    const int kind = ScpiErrorTermKind(name);
    // More than 3 and even means both indices and at least one complete pair. Without a comma the
    // name is still empty, its kind is 0, and the list is refused here.
    if (!overflow && !infinite && numbers.size() > 3 && kind != 0 && numbers.size() % 2 == 0)
    {
        ScpiErrorTermDataRecord& d = *record.errorTerms;
        d.kind = kind;
        d.firstIndex = TruncToInt(numbers[0]);
        d.secondIndex = TruncToInt(numbers[1]);
        d.values.assign(static_cast<std::size_t>(maxPoints > 0 ? maxPoints : 0) + 1, {});
        d.count = 0;
        for (std::size_t i = 2; i + 1 < numbers.size(); i += 2)
            d.values[static_cast<std::size_t>(d.count++)] = {numbers[i], numbers[i + 1]};
        return 1;
    }
    // A refused list leaves no error-term data in the record, not even what was there before the
    // call.
    record.errorTerms.reset();
    ScpiPushError(-220);
    return 0;
}

// Reads a name with optional indices: "ES,1,2" gives kind 1, first 1 and second 2, and a bare "ES"
// leaves both at 0. The last index has no comma after it, so it is converted after the loop.
int ScpiParseErrorTermSelector(const std::string& node, ScpiCommandRecord& record)
{
    const std::size_t blank = node.find(' ');
    if (blank == std::string::npos)
    {
        ScpiPushError(-220);
        return 0;
    }
    const std::string rest = node.substr(blank + 1);
    const std::size_t comma = rest.find(',');
    std::string name;
    int first = 0, second = 0;
    if (comma != std::string::npos)
    {
        name = Trim(rest.substr(0, comma));
        std::string item;
        for (std::size_t i = comma + 1; i < rest.size(); ++i)
        {
            if (rest[i] == ',')
            {
                first = ToInt(item);
                item.clear();
                continue;
            }
            item += rest[i];
        }
        second = ToInt(item);
    }
    else
        name = Trim(rest);
    const int kind = ScpiErrorTermKind(name);
    if (kind == 0)
    {
        ScpiPushError(-220);
        return 0;
    }
    record.errorTermSelector = {kind, first, second};
    return 1;
}

// Both limits belong to the range. NaN fails the comparisons and is refused with -222 like any
// value outside.
bool ScpiCheckRange(double value, double low, double high)
{
    if (low <= value && value <= high)
        return true;
    ScpiPushError(-222);
    return false;
}

bool ScpiCheckPort(int port, int portCount)
{
    if (port > 0 && port <= portCount)
        return true;
    ScpiPushError(49);
    return false;
}

// Channels count from 1 here and must lie within both the capacity and the number shown: with 4
// shown, channel 5 is refused even if the capacity is larger.
bool ScpiCheckChannel(int channel)
{
    const CScpiHost& host = ScpiHost();
    if (channel >= 1 && channel <= host.MaxChannelCount() && channel <= host.GetChannelCount())
        return true;
    ScpiPushError(50);
    return false;
}

// A query still gets a reply, "NONE", because its client expects one to read. The result is always
// 0, so a parser can return this call directly.
int ScpiRefuseCommand(const ScpiNodeList& header, int code, const char* extra)
{
    ScpiPushError(code, extra);
    if (ScpiIsQuery(header))
        ScpiSendReply("NONE");
    return 0;
}

int ScpiUndefinedHeader(const ScpiNodeList& header)
{
    return ScpiRefuseCommand(header, -113);
}

// Only the two full spellings match, nothing between them. Empty text is excluded first, as it
// would equal an empty short form.
bool ScpiIsWord(std::string_view text, std::string_view shortForm, std::string_view longForm)
{
    return !text.empty() && (EqualNoCase(text, shortForm) || EqualNoCase(text, longForm));
}

// The short form is everything before the first lower-case letter: "FREQuency" accepts "freq" and
// "frequency" but not "frequ". Without lower-case letters both forms are the same.
bool ScpiIsWord(std::string_view text, std::string_view mnemonic)
{
    std::size_t shortLength = 0;
    while (shortLength < mnemonic.size() && !(mnemonic[shortLength] >= 'a' && mnemonic[shortLength] <= 'z'))
        ++shortLength;
    return ScpiIsWord(text, mnemonic.substr(0, shortLength), mnemonic);
}

// Changes ASCII letters only, whatever the locale; other bytes pass through as they are.
std::string ScpiUpperCase(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}
