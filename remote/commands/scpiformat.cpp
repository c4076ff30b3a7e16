// FORMat: the form of numeric replies.

#include "remote/commands/scpiroots.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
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

constexpr ScpiHeaderRow kRows[] = {
    {2, false, W{"BORD"}, kByteOrderQuery, kByteOrderSet, P::String},
    {2, false, W{"DATA"}, kDataQuery, kDataSet, P::String},
    // PUSH runs even when its parameter is wrong; its query is the push.
    {2, false, W{"PUSH"}, kPush, kPush, P::String, 4, true},
    {2, false, W{"POP"}, kPop, kPop},
};

// FORM:PUSH / FORM:POP: one saved pair of format and byte order.
int g_savedFormat = kScpiFormatAscii;
int g_savedOrder = kScpiOrderNormal;
std::string g_formatReply;

int FormatCode(const std::string& word)
{
    if (word == "REAL32")
        return kScpiFormatReal32;
    if (word == "REAL")
        return kScpiFormatReal;
    return kScpiFormatAscii;
}

int OrderCode(const std::string& word)
{
    return (word == "SWAP" || word == "SWAPped") ? kScpiOrderSwapped : kScpiOrderNormal;
}

} // namespace

void ScpiExecFormat(ScpiCommandRecord& record)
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
        const std::size_t comma = record.text.find(',');
        if (comma == std::string::npos)
            return;
        g_savedFormat = ScpiDataFormat = FormatCode(record.text.substr(0, comma));
        g_savedOrder = ScpiByteOrder = OrderCode(record.text.substr(comma + 1));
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
constexpr ScpiCodeSpan kCodes[] = {{kDataSet, kPop}};
constexpr ScpiCommandGroup kGroup{"FORMat", kRoots, kCodes, ScpiExecFormat};
} // namespace

const ScpiCommandGroup& ScpiFormatGroup()
{
    return kGroup;
}
