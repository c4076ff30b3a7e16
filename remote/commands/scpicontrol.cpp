// CONTrol (handler I/O and multiport lines) and STATus (operation register):
// accepted so that test programs run unchanged; nothing stands behind them.
#include "remote/commands/scpiroots.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpireply.h"

namespace
{
enum ControlCode : std::uint32_t
{
    kHandlerASet = 1015,
    kHandlerBSet = 1016,
    kHandlerCSet = 1017,
    kHandlerCQuery = 1018,
    kHandlerCModeSet = 1019,
    kHandlerCModeQuery = 1020,
    kHandlerDSet = 1021,
    kHandlerDQuery = 1022,
    kHandlerDModeSet = 1023,
    kHandlerDModeQuery = 1024,
    kHandlerESet = 1025,
    kHandlerEQuery = 1026,
    kHandlerFSet = 1027,
    kHandlerIndexSet = 1028,
    kHandlerIndexQuery = 1029,
    kHandlerReadyToReceiveSet = 1030,
    kHandlerReadyToReceiveQuery = 1031,
    kHandlerOutputSet = 1032,
    kHandlerOutputQuery = 1033,
    kMultiportOutputASet = 1034,
    kMultiportOutputAQuery = 1035,
    kMultiportVoltageASet = 1036,
    kMultiportVoltageAQuery = 1037,
    kMultiportOutputBSet = 1038,
    kMultiportOutputBQuery = 1039,
    kMultiportVoltageBSet = 1040,
    kMultiportVoltageBQuery = 1041,
    kMultiportOutputCSet = 1042,
    kMultiportOutputCQuery = 1043,
    kMultiportVoltageCSet = 1044,
    kMultiportVoltageCQuery = 1045,
    kMultiportOutputDSet = 1046,
    kMultiportOutputDQuery = 1047,
    kMultiportVoltageDSet = 1048,
    kMultiportVoltageDQuery = 1049,
    kMultiportPort = 1050,
};

enum StatusCode : std::uint32_t
{
    kOperationQuery = 1053,
    kOperationEnable = 1054,
    kOperationPositiveTransition = 1055,
    kOperationNegativeTransition = 1056,
};

using W = ScpiWords;
using P = ScpiParam;
constexpr auto kU = kScpiUndefined;
constexpr auto kS = kScpiSetFormOnly;

// Single-letter keywords are found anywhere in their node, the parameter
// text included, so the order of the rows decides.
constexpr ScpiHeaderRow kControlRows[] = {
    {3, false, W{"HAND", "A"}, kS, kHandlerASet, P::Int, 1},
    {3, false, W{"HAND", "B"}, kS, kHandlerBSet, P::Int, 1},
    {3, false, W{"HAND", "C"}, kHandlerCQuery, kHandlerCSet, P::Int, 1},
    {3, false, W{"HAND", "D"}, kHandlerDQuery, kHandlerDSet, P::Int, 1},
    {3, false, W{"HAND", "E"}, kHandlerEQuery, kHandlerESet, P::Int, 1},
    {3, false, W{"HAND", "F"}, kS, kHandlerFSet, P::Int, 1},
    {3, false, W{"HAND", "OUTP"}, kHandlerOutputQuery, kHandlerOutputSet, P::Int, 4},
    {4, true, W{"HAND", "C"}, kHandlerCModeQuery, kHandlerCModeSet, P::Int},
    {4, true, W{"HAND", "D"}, kHandlerDModeQuery, kHandlerDModeSet, P::Int},
    {4, true, W{"HAND", "IND"}, kHandlerIndexQuery, kHandlerIndexSet},
    {4, true, W{"HAND", "RTR"}, kHandlerReadyToReceiveQuery, kHandlerReadyToReceiveSet},
    {3, true, W{"HAND"}, kU, kU},
    {4, false, W{"MULT", "OUTP", "A"}, kMultiportOutputAQuery, kMultiportOutputASet, P::Int},
    {4, false, W{"MULT", "OUTP", "B"}, kMultiportOutputBQuery, kMultiportOutputBSet},
    {4, false, W{"MULT", "OUTP", "C"}, kMultiportOutputCQuery, kMultiportOutputCSet},
    {4, false, W{"MULT", "OUTP", "D"}, kMultiportOutputDQuery, kMultiportOutputDSet},
    {5, true, W{"MULT", "OUTP", "A"}, kMultiportVoltageAQuery, kMultiportVoltageASet},
    {5, true, W{"MULT", "OUTP", "B"}, kMultiportVoltageBQuery, kMultiportVoltageBSet},
    {5, true, W{"MULT", "OUTP", "C"}, kMultiportVoltageCQuery, kMultiportVoltageCSet},
    {5, true, W{"MULT", "OUTP", "D"}, kMultiportVoltageDQuery, kMultiportVoltageDSet},
    {4, true, W{"MULT", "OUTP"}, kHandlerESet, kHandlerESet}, // the code it has always had
    {4, true, W{"MULT", "PORT"}, kMultiportPort, kMultiportPort},
    {3, true, W{"MULT"}, kU, kU},
};

constexpr ScpiHeaderRow kStatusRows[] = {
    {2, false, W{"OPER"}, kOperationQuery, kU},
    {3, false, W{nullptr, "ENAB"}, kOperationEnable, kOperationEnable},
    {3, false, W{nullptr, "PTR"}, kOperationPositiveTransition, kOperationPositiveTransition},
    {3, false, W{nullptr, "NTR"}, kOperationNegativeTransition, kOperationNegativeTransition},
};

std::string g_controlReply;
std::string g_statusReply;
} // namespace

void ScpiExecControl(const ScpiNodeList&, ScpiCommandRecord& record)
{
    g_controlReply.clear();
    switch (record.code)
    {
    case kHandlerCQuery:
    case kHandlerDQuery:
    case kHandlerEQuery:
    case kHandlerIndexQuery:
    case kHandlerReadyToReceiveQuery:
    case kHandlerOutputQuery:
    case kMultiportOutputAQuery:
    case kMultiportOutputBQuery:
    case kMultiportOutputCQuery:
    case kMultiportOutputDQuery:
        g_controlReply = "0";
        break;
    case kHandlerCModeQuery:
    case kHandlerDModeQuery:
        g_controlReply = "INP";
        break;
    case kMultiportVoltageAQuery:
    case kMultiportVoltageBQuery:
    case kMultiportVoltageCQuery:
    case kMultiportVoltageDQuery:
        g_controlReply = "0.00000000000E+000";
        break;
    default:
        return;
    }
    ScpiSendReply(g_controlReply);
}

void ScpiExecStatus(const ScpiNodeList&, ScpiCommandRecord& record)
{
    g_statusReply.clear();
    if (record.code != kOperationQuery)
        return;
    g_statusReply = "+16";
    ScpiSendReply(g_statusReply);
}

namespace
{
constexpr ScpiRoot kControlRoots[] = {
    {ScpiRootRank::Control, ScpiRootTest::Contains, "CONT", kControlRows},
};
constexpr ScpiCodeSpan kControlCodes[] = {{kHandlerASet, kMultiportPort}};
constexpr ScpiCommandGroup kControlGroup{"CONTrol", kControlRoots, kControlCodes, ScpiExecControl};

constexpr ScpiRoot kStatusRoots[] = {
    {ScpiRootRank::Status, ScpiRootTest::Contains, "STAT", kStatusRows},
};
constexpr ScpiCodeSpan kStatusCodes[] = {{kOperationQuery, kOperationNegativeTransition}};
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
