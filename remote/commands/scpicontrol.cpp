// CONTrol (handler I/O and multiport lines) and STATus (operation register):
// accepted so that test programs run unchanged; nothing stands behind them.
#include "remote/commands/scpiroots.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpireply.h"

namespace
{
using W = std::array<const char*, 5>;
using P = ScpiParam;
constexpr auto kU = kScpiUndefined;
constexpr auto kS = kScpiSetFormOnly;

// Single-letter keywords are found anywhere in their node, the parameter
// text included, so the order of the rows decides.
constexpr ScpiHeaderRow kControlRows[] = {
    {3, false, W{"HAND", "A"}, kS, 1015, P::Int, 1},
    {3, false, W{"HAND", "B"}, kS, 1016, P::Int, 1},
    {3, false, W{"HAND", "C"}, 1018, 1017, P::Int, 1},
    {3, false, W{"HAND", "D"}, 1022, 1021, P::Int, 1},
    {3, false, W{"HAND", "E"}, 1026, 1025, P::Int, 1},
    {3, false, W{"HAND", "F"}, kS, 1027, P::Int, 1},
    {3, false, W{"HAND", "OUTP"}, 1033, 1032, P::Int, 4},
    {4, true, W{"HAND", "C"}, 1020, 1019, P::Int},
    {4, true, W{"HAND", "D"}, 1024, 1023, P::Int},
    {4, true, W{"HAND", "IND"}, 1029, 1028},
    {4, true, W{"HAND", "RTR"}, 1031, 1030},
    {3, true, W{"HAND"}, kU, kU},
    {4, false, W{"MULT", "OUTP", "A"}, 1035, 1034, P::Int},
    {4, false, W{"MULT", "OUTP", "B"}, 1039, 1038},
    {4, false, W{"MULT", "OUTP", "C"}, 1043, 1042},
    {4, false, W{"MULT", "OUTP", "D"}, 1047, 1046},
    {5, true, W{"MULT", "OUTP", "A"}, 1037, 1036},
    {5, true, W{"MULT", "OUTP", "B"}, 1041, 1040},
    {5, true, W{"MULT", "OUTP", "C"}, 1045, 1044},
    {5, true, W{"MULT", "OUTP", "D"}, 1049, 1048},
    {4, true, W{"MULT", "OUTP"}, 1025, 1025},
    {4, true, W{"MULT", "PORT"}, 1050, 1050},
    {3, true, W{"MULT"}, kU, kU},
};

constexpr ScpiHeaderRow kStatusRows[] = {
    {2, false, W{"OPER"}, 1053, kU},
    {3, false, W{nullptr, "ENAB"}, 1054, 1054},
    {3, false, W{nullptr, "PTR"}, 1055, 1055},
    {3, false, W{nullptr, "NTR"}, 1056, 1056},
};

std::string g_controlReply;
std::string g_statusReply;
} // namespace

int ScpiDecodeControl(ScpiCommandRecord& record)
{
    return ScpiDecodeByTable(kControlRows, record);
}

int ScpiDecodeStatus(ScpiCommandRecord& record)
{
    return ScpiDecodeByTable(kStatusRows, record);
}

void ScpiExecControl(ScpiCommandRecord& record)
{
    g_controlReply.clear();
    switch (record.code)
    {
    case 1018:
    case 1022:
    case 1026:
    case 1029:
    case 1031:
    case 1033:
    case 1035:
    case 1039:
    case 1043:
    case 1047:
        g_controlReply = "0";
        break;
    case 1020:
    case 1024:
        g_controlReply = "INP";
        break;
    case 1037:
    case 1041:
    case 1045:
    case 1049:
        g_controlReply = "0.00000000000E+000";
        break;
    default:
        return;
    }
    ScpiSendReply(g_controlReply);
}

void ScpiExecStatus(ScpiCommandRecord& record)
{
    g_statusReply.clear();
    if (record.code != 1053)
        return;
    g_statusReply = "+16";
    ScpiSendReply(g_statusReply);
}

namespace
{
constexpr ScpiRoot kControlRoots[] = {
    {ScpiRootRank::Control, ScpiRootTest::Contains, "CONT", {}, ScpiDecodeControl},
};
constexpr ScpiCodeSpan kControlCodes[] = {{1015, 1050}};
constexpr ScpiCommandGroup kControlGroup{"CONTrol", kControlRoots, kControlCodes, ScpiExecControl};
} // namespace

const ScpiCommandGroup& ScpiControlGroup()
{
    return kControlGroup;
}

namespace
{
constexpr ScpiRoot kStatusRoots[] = {
    {ScpiRootRank::Status, ScpiRootTest::Contains, "STAT", {}, ScpiDecodeStatus},
};
constexpr ScpiCodeSpan kStatusCodes[] = {{1053, 1056}};
constexpr ScpiCommandGroup kStatusGroup{"STATus", kStatusRoots, kStatusCodes, ScpiExecStatus};
} // namespace

const ScpiCommandGroup& ScpiStatusGroup()
{
    return kStatusGroup;
}
