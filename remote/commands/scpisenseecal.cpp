// SENSe electronic calibration: SENS<ch>:CORR:COLL:ECAL:SOLT1..4 start the
// module process of the ECal pages on the channel and return; the process
// completes the operation when the calibration is installed or failed, so
// a client follows the command with *OPC?. The other ECAL headers are
// accepted with fixed answers.
#include <string>
#include <vector>

#include "calibration/ecalprocess.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
enum : std::uint32_t
{
    kCch = 785,
    kEres = 786,
    kInfQuery = 787,
    kOriExec = 788,
    kOriStat = 789,
    kOriStatQuery = 790,
    kPath = 791,
    kPathQuery = 792,
    kSolt1 = 793, // one- to four-port
    kSolt2 = 794,
    kSolt3 = 795,
    kSolt4 = 796,
    kTherComp = 797,
    kTherCompQuery = 798,
    kUch = 799,
    kUchQuery = 800,
    kUchStat = 801,
    kUchStatQuery = 802,
};

void Start(int channel, int kind, int value)
{
    if (ScpiSplitPorts(value, kind, ScpiHost().TestPortCount()).empty())
    {
        ScpiPushError(-222);
        return;
    }
    IEcalHost* host = EcalHost();
    const EcalStart started =
        host ? EcalStartProcess(*host, kind, value, channel - 1, true) : EcalStart::Refused;
    // Nothing started: the operation is not held open for a process that
    // never comes.
    if (started == EcalStart::Busy)
        ScpiPushError(-200, "Calibration in progress");
    else if (started == EcalStart::Refused)
        ScpiPushError(-200, "ECal module cannot calibrate these ports");
}
} // namespace

namespace
{
using W = ScpiWords;
using P = ScpiParam;
constexpr const char* kAny = nullptr;
constexpr auto kN = kScpiNextRow;
constexpr auto kS = kScpiSetFormOnly;
constexpr auto kU = kScpiUndefined;

// ORI:STAT, THER:COMP and UCH:STAT: the boolean of node 6 or its query.
constexpr ScpiHeaderRow kOrientationRows[] = {
    {6, true, W{kAny, kAny, kAny, kAny, "EXEC"}, kOriExec, kOriExec},
    ScpiHeaderRow{6, true, W{kAny, kAny, kAny, kAny, "STAT"}, kOriStatQuery, kOriStat, P::Bool}.ParamFrom(5),
};
constexpr ScpiRowTable kOrientationTable{kOrientationRows};

constexpr ScpiHeaderRow kThermalRows[] = {
    ScpiHeaderRow{6, true, W{kAny, kAny, kAny, kAny, "COMP"}, kTherCompQuery, kTherComp, P::Bool}.ParamFrom(
        5),
};
constexpr ScpiRowTable kThermalTable{kThermalRows};

constexpr ScpiHeaderRow kUserCharacterizationRows[] = {
    {5, false, W{}, kUchQuery, kUch, P::String, 3},
    ScpiHeaderRow{6, true, W{kAny, kAny, kAny, kAny, "STAT"}, kUchStatQuery, kUchStat, P::Bool}.ParamFrom(5),
};
constexpr ScpiRowTable kUserCharacterizationTable{kUserCharacterizationRows};

// Node 5 below CORR:COLL:ECAL; the port digits are node 5's parameter,
// commas taken out.
constexpr ScpiHeaderRow kEcalRows[] = {
    {5, true, W{kAny, kAny, kAny, "CCH"}, kCch, kCch},
    ScpiHeaderRow{5, true, W{kAny, kAny, kAny, "ERES"}, kS, kEres, P::IntNoCommas}.ParamFrom(4),
    {5, true, W{kAny, kAny, kAny, "INF"}, kInfQuery, kU},
    ScpiSubtree(5, W{kAny, kAny, kAny, "ORI"}, kOrientationTable),
    // The path query reads a port number, the set form a path text.
    ScpiHeaderRow{5, true, W{kAny, kAny, kAny, "PATH"}, kPathQuery, kN, P::Int}
        .ParamFrom(4)
        .QueryReadsParam(),
    ScpiHeaderRow{5, true, W{kAny, kAny, kAny, "PATH"}, kPathQuery, kPath, P::String}.ParamFrom(4),
    ScpiHeaderRow{5, true, W{kAny, kAny, kAny, "SOLT1"}, kS, kSolt1, P::IntNoCommas, 5}.ParamFrom(4),
    ScpiHeaderRow{5, true, W{kAny, kAny, kAny, "SOLT2"}, kS, kSolt2, P::IntNoCommas, 5}.ParamFrom(4),
    ScpiHeaderRow{5, true, W{kAny, kAny, kAny, "SOLT3"}, kS, kSolt3, P::IntNoCommas, 5}.ParamFrom(4),
    ScpiHeaderRow{5, true, W{kAny, kAny, kAny, "SOLT4"}, kS, kSolt4, P::IntNoCommas, 5}.ParamFrom(4),
    ScpiSubtree(5, W{kAny, kAny, kAny, "THER"}, kThermalTable),
    ScpiSubtree(5, W{kAny, kAny, kAny, "UCH"}, kUserCharacterizationTable),
};
} // namespace

constexpr ScpiRowTable kScpiSenseEcalTable{kEcalRows};

bool ScpiSenseEcal(ScpiCommandRecord& record)
{
    if (record.code < kCch || record.code > kUchStatQuery)
        return false;
    switch (record.code)
    {
    case kInfQuery:
    case kOriStatQuery:
    case kPathQuery:
    case kUchQuery:
        ScpiSendReply("0");
        break;
    case kTherCompQuery:
        ScpiSendReply("+1");
        break;
    case kUchStatQuery:
        ScpiSendReply("1");
        break;
    default:
        if (record.code >= kSolt1 && record.code <= kSolt4)
            Start(record.channel, int(record.code - kSolt1) + 1, record.intValue);
        break; // the settings without an effect here
    }
    return true;
}

unsigned ScpiEcalOperationMs(double sweepSeconds)
{
    // The most sweeps a calibration makes: four-port, every module port
    // checked on every test port, four states of each port and four sweeps
    // of each of six pairs; with the module's pauses beside.
    constexpr double kSweeps = 32 + 16 + 24;
    constexpr double kPausesMs = 10000.0;
    return EcalIsBusy() ? unsigned(kPausesMs + 1000.0 * sweepSeconds * kSweeps) : 0u;
}
