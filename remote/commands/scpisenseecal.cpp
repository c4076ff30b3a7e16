// SENSe electronic calibration: SENS<ch>:CORR:COLL:ECAL:SOLT1..4 start the
// module process of the ECal pages on the channel and return; the process
// completes the operation when the calibration is installed or failed, so
// a client follows the command with *OPC?. The process always finds which
// module port each test port is cabled to, and always takes the module's
// own characterisation at its present temperature: only those two states
// are answered (ORI:STAT?, THER:COMP?). Nothing else of the subtree has a
// setting or state behind it here, so its other headers are undefined.
#include <algorithm>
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
    kOriStatQuery = 790,
    kSolt1 = 793, // one- to four-port
    kSolt2 = 794,
    kSolt3 = 795,
    kSolt4 = 796,
    kTherCompQuery = 798,
    kFirst = kOriStatQuery,
    kLast = kTherCompQuery,
};

void Start(int channel, int kind, int value)
{
    // Every digit a test port, none named twice: a port cannot face two
    // module ports, and the process would only fail on the panel.
    std::vector<int> ports = ScpiSplitPorts(value, kind, ScpiHost().TestPortCount());
    std::sort(ports.begin(), ports.end());
    if (ports.empty() || std::adjacent_find(ports.begin(), ports.end()) != ports.end())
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
constexpr auto kS = kScpiSetFormOnly;
constexpr auto kU = kScpiUndefined;

// ORI:STAT? and THER:COMP?: the states the process always has; their set
// forms would change nothing.
constexpr ScpiHeaderRow kOrientationRows[] = {
    {6, true, W{kAny, kAny, kAny, kAny, "STAT"}, kOriStatQuery, kU},
};
constexpr ScpiRowTable kOrientationTable{kOrientationRows};

constexpr ScpiHeaderRow kThermalRows[] = {
    {6, true, W{kAny, kAny, kAny, kAny, "COMP"}, kTherCompQuery, kU},
};
constexpr ScpiRowTable kThermalTable{kThermalRows};

// Node 5 below CORR:COLL:ECAL; the port digits are node 5's parameter,
// commas taken out.
constexpr ScpiHeaderRow kEcalRows[] = {
    ScpiSubtree(5, W{kAny, kAny, kAny, "ORI"}, kOrientationTable),
    ScpiHeaderRow{5, true, W{kAny, kAny, kAny, "SOLT1"}, kS, kSolt1, P::IntNoCommas, 5}.ParamFrom(4),
    ScpiHeaderRow{5, true, W{kAny, kAny, kAny, "SOLT2"}, kS, kSolt2, P::IntNoCommas, 5}.ParamFrom(4),
    ScpiHeaderRow{5, true, W{kAny, kAny, kAny, "SOLT3"}, kS, kSolt3, P::IntNoCommas, 5}.ParamFrom(4),
    ScpiHeaderRow{5, true, W{kAny, kAny, kAny, "SOLT4"}, kS, kSolt4, P::IntNoCommas, 5}.ParamFrom(4),
    ScpiSubtree(5, W{kAny, kAny, kAny, "THER"}, kThermalTable),
};
} // namespace

constexpr ScpiRowTable kScpiSenseEcalTable{kEcalRows};

bool ScpiSenseEcal(ScpiCommandRecord& record)
{
    if (record.code < kFirst || record.code > kLast)
        return false;
    switch (record.code)
    {
    case kOriStatQuery:
        // The process finds the module's orientation itself every time.
        ScpiSendReply("1");
        break;
    case kTherCompQuery:
        // The characterisation of the module's present temperature is the
        // one loaded.
        ScpiSendReply("+1");
        break;
    default:
        if (record.code >= kSolt1 && record.code <= kSolt4)
            Start(record.channel, int(record.code - kSolt1) + 1, record.intValue);
        break;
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
