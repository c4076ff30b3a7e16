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
    kSolt1 = 793, // 793..796: one- to four-port
    kSolt4 = 796,
    kTherComp = 797,
    kTherCompQuery = 798,
    kUch = 799,
    kUchQuery = 800,
    kUchStat = 801,
    kUchStatQuery = 802,
};

const std::string& Node(std::size_t i)
{
    return ScpiHeaderNodes[i];
}

int Digits(std::size_t node, std::size_t minLength, int& out)
{
    std::string text = Node(node);
    std::erase(text, ',');
    return ScpiParseInt(text, minLength, out);
}

// ORI:STAT, THER:COMP and UCH:STAT: the boolean of node 6 or its query.
int BoolNode(ScpiCommandRecord& record, std::uint32_t set, std::uint32_t query)
{
    record.code = ScpiIsQuery() ? query : set;
    return ScpiIsQuery() ? 1 : ScpiParseBool(Node(5), 4, record.intValue);
}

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

int ScpiDecodeSenseEcal(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n < 5)
        return ScpiUndefinedHeader();
    const bool query = ScpiIsQuery();
    if (ScpiNodeContains(4, "CCH"))
    {
        record.code = kCch;
        return 1;
    }
    if (ScpiNodeContains(4, "ERES"))
    {
        record.code = kEres;
        return Digits(4, 4, record.intValue);
    }
    if (ScpiNodeContains(4, "INF"))
    {
        if (!query)
            return ScpiUndefinedHeader();
        record.code = kInfQuery;
        return 1;
    }
    if (ScpiNodeContains(4, "ORI"))
    {
        if (n >= 6 && ScpiNodeContains(5, "EXEC"))
        {
            record.code = kOriExec;
            return 1;
        }
        if (n >= 6 && ScpiNodeContains(5, "STAT"))
            return BoolNode(record, kOriStat, kOriStatQuery);
        return ScpiUndefinedHeader();
    }
    if (ScpiNodeContains(4, "PATH"))
    {
        if (query)
        {
            record.code = kPathQuery;
            return ScpiParseInt(Node(4), 4, record.intValue);
        }
        record.code = kPath;
        return ScpiParseString(Node(4), 4, record.text);
    }
    static const char* const solt[4] = {"SOLT1", "SOLT2", "SOLT3", "SOLT4"};
    for (std::uint32_t k = 0; k < 4; ++k)
        if (ScpiNodeContains(4, solt[k]))
        {
            record.code = kSolt1 + k;
            return Digits(4, 5, record.intValue);
        }
    if (ScpiNodeContains(4, "THER"))
    {
        if (n >= 6 && ScpiNodeContains(5, "COMP"))
            return BoolNode(record, kTherComp, kTherCompQuery);
        return ScpiUndefinedHeader();
    }
    if (ScpiNodeContains(4, "UCH"))
    {
        if (n == 5)
        {
            record.code = query ? kUchQuery : kUch;
            return query ? 1 : ScpiParseString(Node(4), 3, record.text);
        }
        if (ScpiNodeContains(5, "STAT"))
            return BoolNode(record, kUchStat, kUchStatQuery);
    }
    return ScpiUndefinedHeader();
}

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
