/*
 * Turns arbitrary bytes into bounded printable ASCII and, from that, into quoted SCPI strings. The
 * shown length is measured before anything is written, which settles whether the cut mark needs
 * room.
 */
#include "remote/core/scpitext.h"

namespace
{
constexpr std::string_view kCutMark = "...";

bool Printable(unsigned char c)
{
    return c >= 0x20 && c <= 0x7E;
}

std::size_t ShownLength(unsigned char c)
{
    return Printable(c) ? 1 : 4;
}

void AppendShown(std::string& out, unsigned char c)
{
    if (Printable(c))
    {
        out += static_cast<char>(c);
        return;
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}
} // namespace

std::string ScpiPrintableText(std::string_view text, std::size_t maxLength)
{
    std::size_t whole = 0;
    for (const char c : text)
        whole += ShownLength(static_cast<unsigned char>(c));
    const bool cut = whole > maxLength;
    // With maxLength 10 a cut text has 7 characters before the mark; an escape needing 4 after the
    // first 4 is dropped whole.
    const std::size_t room = cut ? (maxLength > kCutMark.size() ? maxLength - kCutMark.size() : 0) : whole;
    std::string out;
    out.reserve(cut ? maxLength : whole);
    for (const char c : text)
    {
        const unsigned char b = static_cast<unsigned char>(c);
        if (out.size() + ShownLength(b) > room)
            break;
        AppendShown(out, b);
    }
    // The mark itself shrinks when maxLength is below 3: a limit of 2 leaves two dots.
    if (cut)
        out.append(kCutMark.substr(0, maxLength - out.size()));
    return out;
}

std::string ScpiTextOrNone(std::string_view text)
{
    return std::string(text.empty() ? kScpiNoText : text);
}

std::string ScpiQuotedString(std::string_view text, std::size_t maxLength)
{
    // The limit applies before quotes are added and doubled, so the result can exceed maxLength.
    const std::string shown = ScpiPrintableText(text, maxLength);
    std::string out = "\"";
    for (const char c : shown)
    {
        out += c;
        if (c == '"')
            out += '"';
    }
    out += '"';
    return out;
}
