// CONTrol (the handler I/O and multiport lines, which nothing here drives)
// and STATus (the operation status register).
#include <cstdio>

#include "remote/commands/scpiroots.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"
#include "remote/core/scpistatus.h"

namespace
{
enum StatusCode : std::uint32_t
{
    kOperationEventQuery = 1053,
    kOperationEnable = 1054,             // and its query
    kOperationPositiveTransition = 1055, // and its query
    kOperationNegativeTransition = 1056, // and its query
};

using W = ScpiWords;
using P = ScpiParam;
constexpr auto kU = kScpiUndefined;

// Nothing here reads or drives the handler I/O lines or the multiport
// outputs, so no CONTrol header is defined: every one is -113, and its query
// answers "NONE".
constexpr ScpiHeaderRow kControlRows[] = {
    {1, true, W{}, kU, kU},
};

// The set forms read their mask after the keyword ("ENAB 16", "PTR 0").
constexpr std::uint8_t kEnableKeywordLength = 4;
constexpr std::uint8_t kFilterKeywordLength = 3;
// The masks are the operation register's: another register's (STAT:QUES)
// does not exist, and its headers are undefined rather than the operation
// register's.
constexpr ScpiHeaderRow kStatusRows[] = {
    {2, false, W{"OPER"}, kOperationEventQuery, kU},
    {3, false, W{"OPER", "ENAB"}, kOperationEnable, kOperationEnable, P::Int, kEnableKeywordLength},
    {3, false, W{"OPER", "PTR"}, kOperationPositiveTransition, kOperationPositiveTransition, P::Int,
     kFilterKeywordLength},
    {3, false, W{"OPER", "NTR"}, kOperationNegativeTransition, kOperationNegativeTransition, P::Int,
     kFilterKeywordLength},
};

void SendOperationNumber(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%+d", value);
    ScpiSendReply(text);
}

// One of the operation register's masks: set, or answered by its query.
void OperationMask(const ScpiNodeList& header, const ScpiCommandRecord& record, ScpiOperationMask which)
{
    if (!header.empty() && header.back().find('?') != std::string::npos)
        SendOperationNumber(ScpiStatus().OperationMask(which));
    else if (ScpiCheckRange(record.intValue, 0, kScpiOperationMaskMax))
        ScpiStatus().SetOperationMask(which, record.intValue);
}
} // namespace

void ScpiExecStatus(const ScpiNodeList& header, ScpiCommandRecord& record)
{
    switch (record.code)
    {
    case kOperationEventQuery:
        SendOperationNumber(ScpiStatus().TakeOperationEvents());
        return;
    case kOperationEnable:
        OperationMask(header, record, ScpiOperationMask::Enable);
        return;
    case kOperationPositiveTransition:
        OperationMask(header, record, ScpiOperationMask::PositiveTransition);
        return;
    case kOperationNegativeTransition:
        OperationMask(header, record, ScpiOperationMask::NegativeTransition);
        return;
    default:
        return;
    }
}

namespace
{
constexpr ScpiRoot kControlRoots[] = {
    {ScpiRootRank::Control, ScpiRootTest::Contains, "CONT", kControlRows},
};
constexpr ScpiCommandGroup kControlGroup{"CONTrol", kControlRoots, {}, nullptr};

constexpr ScpiRoot kStatusRoots[] = {
    {ScpiRootRank::Status, ScpiRootTest::Contains, "STAT", kStatusRows},
};
constexpr ScpiCodeSpan kStatusCodes[] = {{kOperationEventQuery, kOperationNegativeTransition}};
constexpr ScpiCommandGroup kStatusGroup{"STATus", kStatusRoots, kStatusCodes, ScpiExecStatus};
} // namespace

const ScpiCommandGroup& ScpiControlGroup()
{
    return kControlGroup;
}

const ScpiCommandGroup& ScpiStatusGroup()
{
    return kStatusGroup;
}
