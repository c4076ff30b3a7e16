// SYSTem: preset, clock, key locks, the error query and the information
// queries that test programs written for other analyzers expect.
#include <cstdio>
#include <ctime>

#include "remote/commands/scpiroots.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpireply.h"

namespace
{
using W = std::array<const char*, 5>;
using P = ScpiParam;
constexpr auto kU = kScpiUndefined;
constexpr auto kN = kScpiNextRow;
constexpr auto kS = kScpiSetFormOnly;

constexpr ScpiHeaderRow kSystemRows[] = {
    {2, false, W{"PRES"}, kS, 1059},
    {2, false, W{"ERR"}, 1068, kN},
    {2, false, W{"POFF"}, kS, 0},
    {2, false, W{"UPR"}, kS, 0},
    {2, false, W{"DATE"}, 1061, 1060, P::String},
    {2, false, W{"TIME"}, 1063, 1062, P::String},
    {2, false, W{"SERV"}, 1082, kU},
    {2, false, W{"CORR"}, 1070, 1069, P::Bool},
    {2, false, W{"BACK"}, 1072, 1071, P::Bool},
    {3, false, W{"SEC", "LEV"}, 1081, 1080, P::String, 3},
    {3, false, W{"KLOC", "KBD"}, 1067, 1066, P::Bool},
    {3, false, W{"KLOC", "MOUS"}, 1065, 1064, P::Bool},
    {3, true, W{"KLOC"}, kU, kU},
    {4, false, W{"BEEP", "COMP", "IMM"}, kS, 1073},
    {4, false, W{"BEEP", "COMP", "STAT"}, 1075, 1074, P::Bool},
    {4, false, W{"BEEP", "WARN", "IMM"}, kS, 1076},
    {4, false, W{"BEEP", "WARN", "STAT"}, 1078, 1077, P::Bool},
    {4, true, W{"BEEP"}, kS, 0},
    {4, false, W{"CONN", "SER", "NUMB"}, 1104, 1103},
    {4, false, W{"CYCL", "TIME", "MEAS"}, 1105, kN},
    {4, false, W{"CYCL", "TIME", "METH"}, 1107, 1106},
    {4, false, W{"CYCL", "TIME", "REST"}, kS, 1108},
    {4, false, W{"CYCL", "TIME"}, kU, kU},
    {4, true, W{"COMM", "ECAL", "CHEC"}, kS, 1088},
    {4, true, W{"COMM", "ECAL", "DATA"}, 1089, kN},
    {5, false, W{"COMM", "ECAL", "FREQ", "DATA"}, 1090, kN},
    {5, false, W{"COMM", "ECAL", "TEMP", "SENS"}, 1095, kN},
    {4, true, W{"COMM", "ECAL", "POIN"}, 1091, kN},
    {4, true, W{"COMM", "ECAL", "IMP"}, 1093, 1092},
    {4, true, W{"COMM", "ECAL", "READ"}, 1094, kN},
    {4, true, W{"COMM", "ECAL", "THRU"}, kS, 1096},
    {4, true, W{"COMM", "ECAL"}, kU, kU},
    {4, true, W{"COMM", "PSEN", "READ"}, 1099, kN},
    // Nodes are upper-cased before they are compared, so the keyword is too.
    {6, false, W{"COMM", "PSEN", "NI568X", "RES", "NAME"}, 1098, 1097},
    {4, true, W{"COMM", "PSEN", "ZERO"}, kS, 1102},
    {4, true, W{"COMM", "PSEN", "TYPE"}, 1101, 1100},
    {4, true, W{"COMM", "PSEN"}, kU, kU},
    {3, false, W{"CURR", "CONS"}, 1087, kN},
    {4, false, W{"CAP", "IFBW", "MAX"}, 1084, kN},
    {4, false, W{"CAP", "IFBW", "MIN"}, 1085, kN},
    {4, false, W{"CAP", "CURR", "CONS"}, 1086, kN},
    {4, false, W{"CAP"}, kU, kU},
    {4, false, W{"DYN", "RANG", "EXT"}, 1110, 1109, P::Bool, 4, true},
    {4, true, W{"FREQ", "EXT"}, kS, 0},
};

std::string g_reply;

void Send(const std::string& text)
{
    g_reply = text;
    ScpiSendReply(g_reply);
}

void SendInt(const char* format, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    Send(text);
}

void SendReal(double value)
{
    g_reply.clear();
    ScpiAppendReal(g_reply, value);
    ScpiSendReply(g_reply);
}

std::tm LocalNow()
{
    const std::time_t now = ScpiHost().LocalClockNow();
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

// SYST:DATE y,m,d and SYST:TIME h,m,s: missing numbers count as 0; a day
// beyond its month rolls over. A value out of range changes nothing.
void SetClock(const std::string& text, bool date)
{
    int a = 0, b = 0, c = 0;
    std::sscanf(text.c_str(), "%d,%d,%d", &a, &b, &c);
    std::tm t = LocalNow();
    if (date)
    {
        if (a < 1970 || a > 9999 || b < 1 || b > 12 || c < 1 || c > 31)
        {
            ScpiPushError(-222);
            return;
        }
        t.tm_year = a - 1900;
        t.tm_mon = b - 1;
        t.tm_mday = c;
    }
    else
    {
        if (a < 0 || a > 23 || b < 0 || b > 59 || c < 0 || c > 59)
        {
            ScpiPushError(-222);
            return;
        }
        t.tm_hour = a;
        t.tm_min = b;
        t.tm_sec = c;
    }
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    if (when == static_cast<std::time_t>(-1))
    {
        ScpiPushError(-222);
        return;
    }
    ScpiHost().SetLocalClock(when);
}
} // namespace

int ScpiDecodeSystem(ScpiCommandRecord& record)
{
    return ScpiDecodeByTable(kSystemRows, record);
}

void ScpiExecSystem(ScpiCommandRecord& record)
{
    g_reply.clear();
    CScpiHost& host = ScpiHost();
    switch (record.code)
    {
    case 1059:
    case 1083:
        host.Preset();
        return;
    case 1060:
        SetClock(record.text, true);
        return;
    case 1061:
    {
        const std::tm t = LocalNow();
        char text[48];
        std::snprintf(text, sizeof text, "%d,%d,%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        Send(text);
        return;
    }
    case 1062:
        SetClock(record.text, false);
        return;
    case 1063:
    {
        const std::tm t = LocalNow();
        char text[48];
        std::snprintf(text, sizeof text, "%d,%d,%d", t.tm_hour, t.tm_min, t.tm_sec);
        Send(text);
        return;
    }
    case 1064:
        host.SetTouchLock(record.intValue);
        return;
    case 1065:
        SendInt("%d", host.GetTouchLock());
        return;
    case 1066:
        host.SetKeyboardLock(record.intValue);
        return;
    case 1067:
        SendInt("%d", host.GetKeyboardLock());
        return;
    case 1068:
        ScpiSystemErrorQuery(g_reply);
        ScpiSendReply(g_reply);
        return;
    case 1070:
        SendInt("%d\n", host.FactoryCorrectionOn());
        return;
    case 1072:
    case 1075:
    case 1078:
    case 1110:
        Send("+1");
        return;
    case 1081:
        Send("NONE");
        return;
    case 1082:
    case 1086:
    case 1087:
    case 1089:
    case 1093:
    case 1095:
    case 1098:
    case 1099:
    case 1101:
    case 1104:
    case 1105:
    case 1107:
        Send("+0");
        return;
    case 1084:
        SendReal(host.MaxIfBandwidth());
        return;
    case 1085:
        SendReal(host.MinIfBandwidth());
        return;
    case 1090:
        SendReal(host.EcalReadTemperature());
        return;
    case 1091:
        SendInt("%+d", host.EcalIsModuleReady() ? 0 : (host.EcalIsTwoPortModule() ? 20001 : 15000));
        return;
    case 1094:
        SendInt("%d", host.EcalIsModuleReady() ? 1 : 0);
        return;
    default:
        return; // the accepted stubs
    }
}

namespace
{
constexpr ScpiRoot kSystemRoots[] = {
    {ScpiRootRank::System, ScpiRootTest::Contains, "SYST", {}, ScpiDecodeSystem, true},
};
constexpr ScpiCodeSpan kSystemCodes[] = {{1059, 1123}};
constexpr ScpiCommandGroup kSystemGroup{"SYSTem", kSystemRoots, kSystemCodes, ScpiExecSystem};
} // namespace

const ScpiCommandGroup& ScpiSystemGroup()
{
    return kSystemGroup;
}
