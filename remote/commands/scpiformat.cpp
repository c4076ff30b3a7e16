// FORMat (the form of numeric replies) and SERVice (capacity, active channel
// and trace).
#include <cstdio>

#include "remote/commands/scpiroots.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
// FORM:PUSH / FORM:POP: one saved pair of format and byte order.
int g_savedFormat = kScpiFormatAscii;
int g_savedOrder = kScpiOrderNormal;
std::string g_formatReply;
std::string g_serviceReply;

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

void SendService(const char* format, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    g_serviceReply = text;
    ScpiSendReply(g_serviceReply);
}

void SendServiceReal(double value)
{
    g_serviceReply.clear();
    ScpiAppendReal(g_serviceReply, value);
    ScpiSendReply(g_serviceReply);
}
} // namespace

void ScpiExecFormat(ScpiCommandRecord& record)
{
    g_formatReply.clear();
    switch (record.code)
    {
    case 502:
        ScpiDataFormat = FormatCode(record.text);
        return;
    case 503:
        g_formatReply = ScpiDataFormat == kScpiFormatReal     ? "REAL"
                        : ScpiDataFormat == kScpiFormatReal32 ? "REAL32"
                                                              : "ASCii";
        ScpiSendReply(g_formatReply);
        return;
    case 504:
        ScpiByteOrder = OrderCode(record.text);
        return;
    case 505:
        g_formatReply = ScpiByteOrder == kScpiOrderSwapped ? "SWAPped" : "NORMal";
        ScpiSendReply(g_formatReply);
        return;
    case 506:
    {
        const std::size_t comma = record.text.find(',');
        if (comma == std::string::npos)
            return;
        g_savedFormat = ScpiDataFormat = FormatCode(record.text.substr(0, comma));
        g_savedOrder = ScpiByteOrder = OrderCode(record.text.substr(comma + 1));
        return;
    }
    case 507:
        ScpiDataFormat = g_savedFormat;
        ScpiByteOrder = g_savedOrder;
        return;
    default:
        return;
    }
}

void ScpiExecService(ScpiCommandRecord& record)
{
    g_serviceReply.clear();
    const CScpiHost& host = ScpiHost();
    switch (record.code)
    {
    case 979:
        SendService("%d", host.GetActiveChannel() + 1);
        return;
    case 980:
        SendService("%d", host.MaxChannelCount());
        return;
    case 981:
        if (!ScpiCheckChannel(record.channel))
            return;
        SendService("%d", host.GetActiveTrace(record.channel - 1) + 1);
        return;
    case 982:
        SendService("%d", host.MaxTraceCount());
        return;
    case 983:
        SendService("%d", host.TestPortCount());
        return;
    case 984:
        SendService("%+-d", host.MaxPoints());
        return;
    case 985:
        SendServiceReal(host.MaxFrequency());
        return;
    case 986:
        SendServiceReal(host.MinFrequency());
        return;
    case 988:
        g_serviceReply = "0";
        ScpiSendReply(g_serviceReply);
        return;
    default:
        return;
    }
}

namespace
{
constexpr ScpiRoot kFormatRoots[] = {
    {ScpiRootRank::Format, ScpiRootTest::Contains, "FORM", {}, ScpiDecodeFormat},
};
constexpr ScpiCodeSpan kFormatCodes[] = {{502, 507}};
constexpr ScpiCommandGroup kFormatGroup{"FORMat", kFormatRoots, kFormatCodes, ScpiExecFormat};
} // namespace

const ScpiCommandGroup& ScpiFormatGroup()
{
    return kFormatGroup;
}

namespace
{
constexpr ScpiRoot kServiceRoots[] = {
    {ScpiRootRank::Service, ScpiRootTest::Contains, "SERV", {}, ScpiDecodeService},
};
constexpr ScpiCodeSpan kServiceCodes[] = {{979, 988}};
constexpr ScpiCommandGroup kServiceGroup{"SERVice", kServiceRoots, kServiceCodes, ScpiExecService};
} // namespace

const ScpiCommandGroup& ScpiServiceGroup()
{
    return kServiceGroup;
}
