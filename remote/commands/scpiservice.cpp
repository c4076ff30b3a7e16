// SERVice: the instrument's capacity and the active channel and trace.
#include <cstdio>

#include "remote/commands/scpiroots.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
// The first and last values bound the span in kCodes, so a code added outside 979 to 988 also
// needs that span widened.
enum Code : std::uint32_t
{
    kActiveChannelQuery = 979,
    kChannelCountQuery = 980,
    kActiveTraceQuery = 981,
    kTraceCountQuery = 982,
    kPortCountQuery = 983,
    kPointsQuery = 984,
    kMaxFrequencyQuery = 985,
    kMinFrequencyQuery = 986,
    kOverloadDetectQuery = 988,
};

using W = ScpiWords;
constexpr auto kU = kScpiUndefined;

// SERV:CHAN<n>:TRAC:ACT? names its channel in the CHAN node.
constexpr ScpiStep kChannelOfNode2[] = {ScpiSuffixStep(1, 4, ScpiField::Channel)};

// The leading number counts the header's nodes with the root: SERV:CHAN:ACT is 3, though only two
// words are listed. The last column is the set form, undefined in each row because the group only
// answers queries.
constexpr ScpiHeaderRow kRows[] = {
    {3, false, W{"CHAN", "ACT"}, kActiveChannelQuery, kU},
    {3, false, W{"CHAN", "COUN"}, kChannelCountQuery, kU},
    ScpiHeaderRow{4, false, W{"CHAN", "TRAC", "ACT"}, kActiveTraceQuery, kU}.Steps(kChannelOfNode2),
    {4, false, W{"CHAN", "TRAC", "COUN"}, kTraceCountQuery, kU},
    {3, false, W{"PORT", "COUN"}, kPortCountQuery, kU},
    {3, false, W{"SWE", "POIN"}, kPointsQuery, kU},
    {4, false, W{"SWE", "FREQ", "MAX"}, kMaxFrequencyQuery, kU},
    {4, false, W{"SWE", "FREQ", "MIN"}, kMinFrequencyQuery, kU},
    {6, false, W{"POW", "AC", "OVER", "DET", "STAT"}, kOverloadDetectQuery, kU},
};

// One buffer serves all replies of this group, so each query overwrites the previous text.
std::string g_serviceReply;

// The format must take exactly one int; 32 bytes hold any int with its sign.
void SendService(const char* format, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    g_serviceReply = text;
    ScpiSendReply(g_serviceReply);
}

void SendServiceReal(double value)
{
    // The real is appended, so text left in the buffer would end up in front of it.
    g_serviceReply.clear();
    ScpiAppendReal(g_serviceReply, value);
    ScpiSendReply(g_serviceReply);
}
} // namespace

void ScpiExecService(const ScpiNodeList&, ScpiCommandRecord& record)
{
    g_serviceReply.clear();
    const CScpiHost& host = ScpiHost();
    switch (record.code)
    {
    case kActiveChannelQuery:
        // The host counts channels from 0 and the client from 1: index 0 answers "1".
        SendService("%d", host.GetActiveChannel() + 1);
        return;
    case kChannelCountQuery:
        SendService("%d", host.MaxChannelCount());
        return;
    case kActiveTraceQuery:
        // Checked before the number becomes an index; a refused channel gets no reply from here.
        if (!ScpiCheckChannel(record.channel))
            return;
        SendService("%d", host.GetActiveTrace(record.channel - 1) + 1);
        return;
    case kTraceCountQuery:
        // A limit of the host, not of one channel, so record.channel plays no part.
        SendService("%d", host.MaxTraceCount());
        return;
    case kPortCountQuery:
        SendService("%d", host.TestPortCount());
        return;
    case kPointsQuery:
        // The plus flag forces a sign: 201 points would answer "+201".
        SendService("%+-d", host.MaxPoints());
        return;
    case kMaxFrequencyQuery:
        SendServiceReal(host.MaxFrequency());
        return;
    case kMinFrequencyQuery:
        SendServiceReal(host.MinFrequency());
        return;
    case kOverloadDetectQuery:
        // A constant answer; no instrument state is read.
        g_serviceReply = "0";
        ScpiSendReply(g_serviceReply);
        return;
    default:
        return;
    }
}

namespace
{
constexpr ScpiRoot kRoots[] = {
    {ScpiRootRank::Service, ScpiRootTest::Contains, "SERV", kRows},
};
constexpr ScpiCodeSpan kCodes[] = {{kActiveChannelQuery, kOverloadDetectQuery}};
constexpr ScpiCommandGroup kGroup{"SERVice", kRoots, kCodes, ScpiExecService};
} // namespace

// The group has static storage, so the reference stays valid for the whole run.
const ScpiCommandGroup& ScpiServiceGroup()
{
    return kGroup;
}
