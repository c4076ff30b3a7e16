// FORMat: the form of numeric replies.

#include <string_view>

#include "remote/commands/scpiroots.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
// Sets and reports the form of numeric replies. The header rows turn each command into one of
// these codes, and ScpiExecFormat switches on the code, changing ScpiDataFormat and ScpiByteOrder
// or sending their names back. FormatCode and OrderCode read the parameter text and never fail: a
// word they do not know gives ASCII or the normal order. PUSH writes its pair to the live settings
// and to the saved ones, and POP copies the saved pair back.
enum Code : std::uint32_t
{
    kDataSet = 502,
    kDataQuery = 503,
    kByteOrderSet = 504,
    kByteOrderQuery = 505,
    kPush = 506,
    kPop = 507,
};

using W = ScpiWords;
using P = ScpiParam;
constexpr auto kU = kScpiUndefined;

constexpr ScpiHeaderRow kRows[] = {
    {2, false, W{"BORD"}, kByteOrderQuery, kByteOrderSet, P::String},
    {2, false, W{"DATA"}, kDataQuery, kDataSet, P::String},
    // PUSH runs even when its parameter is wrong; its query is the push.
    {2, false, W{"PUSH"}, kU, kPush, P::String, 4, true},
    {2, false, W{"POP"}, kU, kPop},
};

// FORM:PUSH / FORM:POP: one saved pair of format and byte order.
int g_savedFormat = kScpiFormatAscii;
// Until the first PUSH the saved pair is ASCII and normal order, so an early POP sets those.
int g_savedOrder = kScpiOrderNormal;
std::string g_formatReply;

// Strips spaces only. The result is a view into the caller's text and must not outlive it.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// FORM:DATA's type with its optional length: REAL or REAL,64 the 64-bit
// binary form, REAL,32 or REAL32 the 32-bit one; anything else ASCII.
int FormatCode(std::string_view text)
{
    const std::size_t comma = text.find(',');
    // Without a comma, find gives npos and substr takes the whole text, so REAL alone passes
    // through here too.
    const std::string_view type = Trimmed(text.substr(0, comma));
    const std::string_view length = comma == std::string_view::npos ? "" : Trimmed(text.substr(comma + 1));
    if (ScpiIsWord(type, "REAL32") && length.empty())
        return kScpiFormatReal32;
    if (ScpiIsWord(type, "REAL"))
    {
        if (length.empty() || length == "64")
            return kScpiFormatReal;
        if (length == "32")
            return kScpiFormatReal32;
    }
    // A length other than 32 or 64 ends here as well: REAL,16 selects ASCII.
    return kScpiFormatAscii;
}

int OrderCode(std::string_view word)
{
    return ScpiIsWord(Trimmed(word), "SWAPped") ? kScpiOrderSwapped : kScpiOrderNormal;
}

} // namespace

void ScpiExecFormat(const ScpiNodeList&, ScpiCommandRecord& record)
{
    g_formatReply.clear();
    switch (record.code)
    {
    case kDataSet:
        ScpiDataFormat = FormatCode(record.text);
        return;
    case kDataQuery:
        g_formatReply = ScpiDataFormat == kScpiFormatReal     ? "REAL"
                        : ScpiDataFormat == kScpiFormatReal32 ? "REAL32"
                                                              : "ASCii";
        ScpiSendReply(g_formatReply);
        return;
    case kByteOrderSet:
        ScpiByteOrder = OrderCode(record.text);
        return;
    case kByteOrderQuery:
        g_formatReply = ScpiByteOrder == kScpiOrderSwapped ? "SWAPped" : "NORMal";
        ScpiSendReply(g_formatReply);
        return;
    case kPush:
    {
        // The order follows the last comma: the format may carry a length.
        const std::size_t comma = record.text.rfind(',');
        // Without a comma neither the live pair nor the saved one changes.
        if (comma == std::string::npos)
            return;
        // REAL,32,SWAP splits at the second comma into REAL,32 and SWAP.
        g_savedFormat = ScpiDataFormat = FormatCode(std::string_view(record.text).substr(0, comma));
        g_savedOrder = ScpiByteOrder = OrderCode(std::string_view(record.text).substr(comma + 1));
        return;
    }
    case kPop:
        ScpiDataFormat = g_savedFormat;
        ScpiByteOrder = g_savedOrder;
        return;
    default:
        return;
    }
}

namespace
{
constexpr ScpiRoot kRoots[] = {
    {ScpiRootRank::Format, ScpiRootTest::Contains, "FORM", kRows},
};
// The span is given by its two ends, so a new code has to lie between them.
constexpr ScpiCodeSpan kCodes[] = {{kDataSet, kPop}};
constexpr ScpiCommandGroup kGroup{"FORMat", kRoots, kCodes, ScpiExecFormat};
} // namespace

const ScpiCommandGroup& ScpiFormatGroup()
{
    return kGroup;
}
