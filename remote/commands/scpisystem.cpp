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
enum Code : std::uint32_t
{
    kPreset = 1059,
    kDateSet = 1060,
    kDateQuery = 1061,
    kTimeSet = 1062,
    kTimeQuery = 1063,
    kTouchLockSet = 1064,
    kTouchLockQuery = 1065,
    kKeyboardLockSet = 1066,
    kKeyboardLockQuery = 1067,
    kErrorQuery = 1068,
    kCorrectionSet = 1069,
    kCorrectionQuery = 1070,
    kBacklightSet = 1071,
    kBacklightQuery = 1072,
    kBeepCompleteImmediate = 1073,
    kBeepCompleteStateSet = 1074,
    kBeepCompleteStateQuery = 1075,
    kBeepWarningImmediate = 1076,
    kBeepWarningStateSet = 1077,
    kBeepWarningStateQuery = 1078,
    kSecurityLevelSet = 1080,
    kSecurityLevelQuery = 1081,
    kServiceQuery = 1082,
    kUserPreset = 1083,
    kIfBandwidthMaxQuery = 1084,
    kIfBandwidthMinQuery = 1085,
    kCapabilityCurrentQuery = 1086,
    kCurrentConsumptionQuery = 1087,
    kEcalCheck = 1088,
    kEcalDataQuery = 1089,
    kEcalPointsQuery = 1091,
    kEcalImpedanceSet = 1092,
    kEcalImpedanceQuery = 1093,
    kEcalReadyQuery = 1094,
    kEcalTemperatureQuery = 1095,
    kEcalThru = 1096,
    kPowerSensorNameSet = 1097,
    kPowerSensorNameQuery = 1098,
    kPowerSensorReadQuery = 1099,
    kPowerSensorTypeSet = 1100,
    kPowerSensorTypeQuery = 1101,
    kPowerSensorZero = 1102,
    kSerialNumberSet = 1103,
    kSerialNumberQuery = 1104,
    kCycleTimeMeasureQuery = 1105,
    kCycleTimeMethodSet = 1106,
    kCycleTimeMethodQuery = 1107,
    kCycleTimeReset = 1108,
    kDynamicRangeSet = 1109,
    kDynamicRangeQuery = 1110,
    kReservedLast = 1123, // the group's codes end here; none decodes above kDynamicRangeQuery
};

using W = ScpiWords;
using P = ScpiParam;
constexpr auto kU = kScpiUndefined;
constexpr auto kN = kScpiNextRow;
constexpr auto kS = kScpiSetFormOnly;

constexpr ScpiHeaderRow kSystemRows[] = {
    {2, false, W{"PRES"}, kS, kPreset},
    {2, false, W{"ERR"}, kErrorQuery, kN},
    {2, false, W{"POFF"}, kS, 0},
    {2, false, W{"UPR"}, kS, 0},
    {2, false, W{"DATE"}, kDateQuery, kDateSet, P::String},
    {2, false, W{"TIME"}, kTimeQuery, kTimeSet, P::String},
    {2, false, W{"SERV"}, kServiceQuery, kU},
    {2, false, W{"CORR"}, kCorrectionQuery, kCorrectionSet, P::Bool},
    {2, false, W{"BACK"}, kBacklightQuery, kBacklightSet, P::Bool},
    {3, false, W{"SEC", "LEV"}, kSecurityLevelQuery, kSecurityLevelSet, P::String, 3},
    {3, false, W{"KLOC", "KBD"}, kKeyboardLockQuery, kKeyboardLockSet, P::Bool},
    {3, false, W{"KLOC", "MOUS"}, kTouchLockQuery, kTouchLockSet, P::Bool},
    {3, true, W{"KLOC"}, kU, kU},
    {4, false, W{"BEEP", "COMP", "IMM"}, kS, kBeepCompleteImmediate},
    {4, false, W{"BEEP", "COMP", "STAT"}, kBeepCompleteStateQuery, kBeepCompleteStateSet, P::Bool},
    {4, false, W{"BEEP", "WARN", "IMM"}, kS, kBeepWarningImmediate},
    {4, false, W{"BEEP", "WARN", "STAT"}, kBeepWarningStateQuery, kBeepWarningStateSet, P::Bool},
    {4, true, W{"BEEP"}, kS, 0},
    {4, false, W{"CONN", "SER", "NUMB"}, kSerialNumberQuery, kSerialNumberSet},
    {4, false, W{"CYCL", "TIME", "MEAS"}, kCycleTimeMeasureQuery, kN},
    {4, false, W{"CYCL", "TIME", "METH"}, kCycleTimeMethodQuery, kCycleTimeMethodSet},
    {4, false, W{"CYCL", "TIME", "REST"}, kS, kCycleTimeReset},
    {4, false, W{"CYCL", "TIME"}, kU, kU},
    {4, true, W{"COMM", "ECAL", "CHEC"}, kS, kEcalCheck},
    {4, true, W{"COMM", "ECAL", "DATA"}, kEcalDataQuery, kN},
    {5, false, W{"COMM", "ECAL", "TEMP", "SENS"}, kEcalTemperatureQuery, kN},
    {4, true, W{"COMM", "ECAL", "POIN"}, kEcalPointsQuery, kN},
    {4, true, W{"COMM", "ECAL", "IMP"}, kEcalImpedanceQuery, kEcalImpedanceSet},
    {4, true, W{"COMM", "ECAL", "READ"}, kEcalReadyQuery, kN},
    {4, true, W{"COMM", "ECAL", "THRU"}, kS, kEcalThru},
    {4, true, W{"COMM", "ECAL"}, kU, kU},
    {4, true, W{"COMM", "PSEN", "READ"}, kPowerSensorReadQuery, kN},
    // Nodes are upper-cased before they are compared, so the keyword is too.
    {6, false, W{"COMM", "PSEN", "NI568X", "RES", "NAME"}, kPowerSensorNameQuery, kPowerSensorNameSet},
    {4, true, W{"COMM", "PSEN", "ZERO"}, kS, kPowerSensorZero},
    {4, true, W{"COMM", "PSEN", "TYPE"}, kPowerSensorTypeQuery, kPowerSensorTypeSet},
    {4, true, W{"COMM", "PSEN"}, kU, kU},
    {3, false, W{"CURR", "CONS"}, kCurrentConsumptionQuery, kN},
    {4, false, W{"CAP", "IFBW", "MAX"}, kIfBandwidthMaxQuery, kN},
    {4, false, W{"CAP", "IFBW", "MIN"}, kIfBandwidthMinQuery, kN},
    {4, false, W{"CAP", "CURR", "CONS"}, kCapabilityCurrentQuery, kN},
    {4, false, W{"CAP"}, kU, kU},
    {4, false, W{"DYN", "RANG", "EXT"}, kDynamicRangeQuery, kDynamicRangeSet, P::Bool, 4, true},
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

void ScpiExecSystem(const ScpiNodeList&, ScpiCommandRecord& record)
{
    g_reply.clear();
    CScpiHost& host = ScpiHost();
    switch (record.code)
    {
    case kPreset:
    case kUserPreset:
        host.Preset();
        return;
    case kDateSet:
        SetClock(record.text, true);
        return;
    case kDateQuery:
    {
        const std::tm t = LocalNow();
        char text[48];
        std::snprintf(text, sizeof text, "%d,%d,%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        Send(text);
        return;
    }
    case kTimeSet:
        SetClock(record.text, false);
        return;
    case kTimeQuery:
    {
        const std::tm t = LocalNow();
        char text[48];
        std::snprintf(text, sizeof text, "%d,%d,%d", t.tm_hour, t.tm_min, t.tm_sec);
        Send(text);
        return;
    }
    case kTouchLockSet:
        host.SetTouchLock(record.intValue);
        return;
    case kTouchLockQuery:
        SendInt("%d", host.GetTouchLock());
        return;
    case kKeyboardLockSet:
        host.SetKeyboardLock(record.intValue);
        return;
    case kKeyboardLockQuery:
        SendInt("%d", host.GetKeyboardLock());
        return;
    case kErrorQuery:
        ScpiSystemErrorQuery(g_reply);
        ScpiSendReply(g_reply);
        return;
    case kCorrectionQuery:
        SendInt("%d\n", host.FactoryCorrectionOn());
        return;
    case kBacklightQuery:
    case kBeepCompleteStateQuery:
    case kBeepWarningStateQuery:
    case kDynamicRangeQuery:
        Send("+1");
        return;
    case kSecurityLevelQuery:
        Send("NONE");
        return;
    case kServiceQuery:
    case kCapabilityCurrentQuery:
    case kCurrentConsumptionQuery:
    case kEcalDataQuery:
    case kEcalImpedanceQuery:
    case kPowerSensorNameQuery:
    case kPowerSensorReadQuery:
    case kPowerSensorTypeQuery:
    case kSerialNumberQuery:
    case kCycleTimeMeasureQuery:
    case kCycleTimeMethodQuery:
        Send("+0");
        return;
    case kIfBandwidthMaxQuery:
        SendReal(host.MaxIfBandwidth());
        return;
    case kIfBandwidthMinQuery:
        SendReal(host.MinIfBandwidth());
        return;
    case kEcalTemperatureQuery:
    {
        // A module that does not answer has no temperature to give.
        double celsius = 0.0;
        if (host.EcalReadTemperature(celsius))
            SendReal(celsius);
        else
            ScpiPushError(-200, "ECal module not connected");
        return;
    }
    case kEcalPointsQuery:
        SendInt("%+d", host.EcalIsModuleReady() ? 0 : (host.EcalIsTwoPortModule() ? 20001 : 15000));
        return;
    case kEcalReadyQuery:
        SendInt("%d", host.EcalIsModuleReady() ? 1 : 0);
        return;
    default:
        return; // the accepted stubs
    }
}

namespace
{
// SYSTem decodes from the header alone, so it works while the program starts.
constexpr ScpiRoot kRoots[] = {
    {ScpiRootRank::System, ScpiRootTest::Contains, "SYST", kSystemRows, true},
};
constexpr ScpiCodeSpan kCodes[] = {{kPreset, kReservedLast}};
constexpr ScpiCommandGroup kGroup{"SYSTem", kRoots, kCodes, ScpiExecSystem};
} // namespace

const ScpiCommandGroup& ScpiSystemGroup()
{
    return kGroup;
}
