// SYSTem: preset, clock, key locks, the error query and the information
// queries that test programs written for other analyzers expect.
#include <cstdio>
#include <ctime>

#include "remote/commands/scpiroots.h"
#include "remote/core/scpicommon.h"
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
    kCorrectionQuery = 1070,
    kSecurityLevelQuery = 1081,
    kServiceQuery = 1082,
    kUserPreset = 1083,
    kIfBandwidthMaxQuery = 1084,
    kIfBandwidthMinQuery = 1085,
    kEcalPointsQuery = 1091,
    kEcalReadyQuery = 1094,
    kEcalTemperatureQuery = 1095,
    kSerialNumberQuery = 1104,
    kReservedLast = 1123, // the group's codes end here; none decodes above kSerialNumberQuery
};

using W = ScpiWords;
using P = ScpiParam;
constexpr auto kU = kScpiUndefined;
constexpr auto kN = kScpiNextRow;
constexpr auto kS = kScpiSetFormOnly;

constexpr ScpiHeaderRow kSystemRows[] = {
    {2, false, W{"PRES"}, kU, kPreset},
    {2, false, W{"ERR"}, kErrorQuery, kN},
    {2, false, W{"POFF"}, kS, 0},
    {2, false, W{"UPR"}, kS, 0},
    {2, false, W{"DATE"}, kDateQuery, kDateSet, P::String},
    {2, false, W{"TIME"}, kTimeQuery, kTimeSet, P::String},
    {2, false, W{"SERV"}, kServiceQuery, kU},
    // The factory correction is in use while its data are loaded; no
    // command switches it: only the query.
    {2, false, W{"CORR"}, kCorrectionQuery, kU},
    // No backlight is driven here (the luminance setting is read and left
    // unused), and the display hides nothing: there is no security level to
    // set, and the query answers that none is in force.
    {2, false, W{"BACK"}, kU, kU},
    {3, false, W{"SEC", "LEV"}, kSecurityLevelQuery, kU},
    {3, false, W{"KLOC", "KBD"}, kKeyboardLockQuery, kKeyboardLockSet, P::Bool},
    {3, false, W{"KLOC", "MOUS"}, kTouchLockQuery, kTouchLockSet, P::Bool},
    {3, true, W{"KLOC"}, kU, kU},
    // The program sounds no completion or warning beep (only the marker
    // search beeps): those beeps have neither a state nor a sound.
    {4, false, W{"BEEP", "COMP", "IMM"}, kU, kU},
    {4, false, W{"BEEP", "COMP", "STAT"}, kU, kU},
    {4, false, W{"BEEP", "WARN", "IMM"}, kU, kU},
    {4, false, W{"BEEP", "WARN", "STAT"}, kU, kU},
    {4, true, W{"BEEP"}, kS, 0},
    // The connected instrument's serial number, as *IDN? gives it; it is
    // the instrument's own and cannot be set.
    {4, false, W{"CONN", "SER", "NUMB"}, kSerialNumberQuery, kU},
    // No cycle time is measured.
    {4, false, W{"CYCL", "TIME"}, kU, kU},
    // Of the ECal module only its temperature, points and readiness: it
    // has no data, impedance, check or thru to give or set here.
    {5, false, W{"COMM", "ECAL", "TEMP", "SENS"}, kEcalTemperatureQuery, kN},
    {4, true, W{"COMM", "ECAL", "POIN"}, kEcalPointsQuery, kN},
    {4, true, W{"COMM", "ECAL", "READ"}, kEcalReadyQuery, kN},
    {4, true, W{"COMM", "ECAL"}, kU, kU},
    // No USB power sensor is served, no current consumption measured and
    // no dynamic-range extension exists (those headers are undefined).
    {4, true, W{"COMM", "PSEN"}, kU, kU},
    {4, false, W{"CAP", "IFBW", "MAX"}, kIfBandwidthMaxQuery, kN},
    {4, false, W{"CAP", "IFBW", "MIN"}, kIfBandwidthMinQuery, kN},
    {4, false, W{"CAP"}, kU, kU},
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
        ScpiDevicePreset();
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
    case kSecurityLevelQuery:
        Send("NONE");
        return;
    case kServiceQuery:
        // The analyzer has no service mode.
        Send("+0");
        return;
    case kSerialNumberQuery:
        Send(host.SerialNumber());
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
        return;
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
