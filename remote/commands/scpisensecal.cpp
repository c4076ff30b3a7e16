// SENSe correction: the calibration collection of SENS<ch>:CORR:COLL (the
// method, one standard per command, Save and clear) and the correction
// state. A standard command starts the one remote standard worker and
// returns; the worker measures through the same standard step as the
// calibration pages and completes the operation when the standard is
// stored, so a client follows each standard with *OPC?. Save calls the
// pages' Done of the selected method.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "calibration/calfinish.h"
#include "calibration/calkit.h"
#include "calibration/calkitfile.h"
#include "calibration/calstandardthread.h"
#include "calibration/trlstandardthread.h"
#include "core/utils.h"
#include "engine/rawacquisition.h"
#include "model/graphdlgcontainer.h"
#include "model/instrumentvalues.h"
#include "ops/calibration.h"
#include "ops/portextension.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
// Command codes of the group.
enum : std::uint32_t
{
    kExtState = 613,
    kExtStateQuery = 614,
    kExtLossOn = 632,
    kExtLossOnQuery = 633,
    kExtLoss = 634,
    kExtLossQuery = 635,
    kExtFreq = 636,
    kExtFreqQuery = 637,
    kExtLdc = 638,
    kExtLdcQuery = 639,
    kExtDelay = 640,
    kExtDelayQuery = 641,
    kExtWaveFirst = 644, // WAV:TIME, WAV:CUT and their queries
    kExtWaveLast = 647,
    kAutoDcof = 617,
    kAutoDcofQuery = 618,
    kAutoConf = 619,
    kAutoConfQuery = 620,
    kAutoMeasure = 621,
    kAutoMeasureQuery = 622,
    kAutoReset = 623,
    kAutoLoss = 624,
    kAutoLossQuery = 625,
    kAutoPort = 626,
    kAutoPortQuery = 627,
    kAutoStart = 628, // STAR, STOP and their queries
    kAutoStopQuery = 631,
    kInfo = 659,
    kImpedance = 660,
    kImpedanceQuery = 661,
    kStat = 664,
    kStatQuery = 665,
    kClear = 667,
    kCollClear = 668,
    kLoad = 669,
    kOpen = 670,
    kSave = 671,
    kPartSave = 672,
    kShort = 673,
    kThru = 674,
    kIsolation = 688,
    kMethFirst = 689, // 689..701 by the method table below
    kMethTrlMulti = 697,
    kMethTrlMultiQuery = 698,
    kMethQuery = 702,
    kTrlLine = 703,
    kTrlThru = 704,
    kTrlReflect = 705,
    kSubclass = 706,
    kSubclassQuery = 707,
    kThruType = 783,
    kSimSave = 784,
};

// Method selection: node 5 keyword, code, collect method, port digits,
// whether commas are removed first.
struct MethodRow
{
    const char* word;
    std::uint32_t code;
    int method;
    int ports;
    bool commas;
};
constexpr MethodRow kMethods[] = {
    {"OPEN", 689, 1, 1, false}, {"SHOR", 690, 2, 1, false},  {"THRU", 691, 3, 2, true},
    {"ERES", 692, 6, 2, true},  {"SOLT1", 693, 4, 1, false}, {"SOLT2", 694, 5, 2, true},
    {"SOLT3", 695, 7, 3, true}, {"SOLT4", 696, 8, 4, true},  {"TRL2", 699, 9, 2, true},
    {"TRL3", 700, 10, 3, true}, {"TRL4", 701, 11, 4, true},
};

const MethodRow* MethodOfCode(std::uint32_t code)
{
    for (const MethodRow& row : kMethods)
        if (row.code == code)
            return &row;
    return nullptr;
}

// Standards: node 4 keyword, code, standard kind, two-port; in the order
// the decoder tests node 4 (UTHRU, tested before THRU, is no standard).
struct StandardRow
{
    const char* word;
    std::uint32_t code;
    int kind;
    bool twoPort;
};
constexpr StandardRow kStandards[] = {
    {"OPEN", kOpen, kCalKindOpen, false},          {"SHOR", kShort, kCalKindShort, false},
    {"LOAD", kLoad, kCalKindLoad, false},          {"THRU", kThru, kCalKindThru, true},
    {"ISOL", kIsolation, kCalKindIsolation, true}, {"TRLL", kTrlLine, kCalKindTrlLineMatch, true},
    {"TRLT", kTrlThru, kCalKindTrlThru, true},     {"TRLR", kTrlReflect, kCalKindTrlReflect, false},
};

const StandardRow* StandardOfCode(std::uint32_t code)
{
    for (const StandardRow& row : kStandards)
        if (row.code == code)
            return &row;
    return nullptr;
}

const std::string& Node(std::size_t i)
{
    return ScpiHeaderNodes[i];
}

void SendInt(const char* pattern, int value)
{
    char text[24];
    std::snprintf(text, sizeof text, pattern, value);
    ScpiSendReply(text);
}

// The integer parameter of a node, commas deleted first when asked.
int ParseDigits(std::size_t node, std::size_t minLength, bool commas, int& out)
{
    std::string text = Node(node);
    if (commas)
        std::erase(text, ',');
    return ScpiParseInt(text, minLength, out);
}

std::vector<int> SplitPorts(int value, int count)
{
    return ScpiSplitPorts(value, count, ScpiHost().TestPortCount());
}

int DecodeMethod(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n == 5 && ScpiNodeContains(4, "TYPE") && ScpiIsQuery())
    {
        record.code = kMethQuery;
        return 1;
    }
    // The response forms take their keyword from node 6.
    const std::size_t last = n == 6 && ScpiNodeContains(4, "RESP") ? 5 : n == 5 ? 4 : 0;
    // Kept for compatibility: answers the method like METH:TYPE?.
    if (last == 0 && n == 6 && ScpiNodeContains(4, "TRL") && ScpiNodeContains(5, "MULT"))
    {
        record.code = ScpiIsQuery() ? kMethTrlMultiQuery : kMethTrlMulti;
        return 1;
    }
    if (last == 0)
        return ScpiUndefinedHeader();
    for (const MethodRow& row : kMethods)
    {
        if (last == 5 && row.code > 691)
            break;
        if (!ScpiNodeContains(last, row.word))
            continue;
        record.code = row.code;
        return ParseDigits(last, row.code >= 693 ? 5 : 4, row.commas, record.intValue);
    }
    return ScpiUndefinedHeader();
}

// SENS:CORR:EXT:AUTO:<node 5>, in the order the decoder tests it.
int DecodeAutoExtension(ScpiCommandRecord& record)
{
    const bool query = ScpiIsQuery();
    const std::string& node = Node(4);
    if (ScpiNodeContains(4, "RES"))
    {
        record.code = kAutoReset;
        return 1;
    }
    if (ScpiNodeContains(4, "PORT"))
    {
        record.code = query ? kAutoPortQuery : kAutoPort;
        if (query)
            return ScpiGetHeaderSuffix(node, 4, record.index1);
        // The port number ends at the blank before the parameter.
        const std::size_t blank = node.find(' ');
        if (blank == std::string::npos || blank < 4)
            return ScpiUndefinedHeader();
        ScpiGetHeaderSuffix(node.substr(0, blank), 4, record.index1);
        return ScpiParseBool(node, 4, record.intValue);
    }
    struct Row
    {
        const char* word;
        std::uint32_t set;
        ScpiParam param;
    };
    static constexpr Row kRows[] = {
        {"MEAS", kAutoMeasure, ScpiParam::String}, {"LOSS", kAutoLoss, ScpiParam::Bool},
        {"CONF", kAutoConf, ScpiParam::String},    {"DCOF", kAutoDcof, ScpiParam::Bool},
        {"STAR", kAutoStart, ScpiParam::Bool},     {"STOP", kAutoStart + 2, ScpiParam::Bool},
    };
    for (const Row& row : kRows)
        if (ScpiNodeContains(4, row.word))
        {
            record.code = row.set + (query ? 1 : 0);
            return query ? 1 : ScpiParseParameter(row.param, 4, record);
        }
    return ScpiUndefinedHeader();
}

// SENS:CORR:EXT: the state, and per port (suffix of node 4, in index1)
// the delay, the two losses (suffix of node 5, in index2) and the loss at DC.
int DecodeExtension(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    const bool query = ScpiIsQuery();
    if (n == 3)
    {
        record.code = query ? kExtStateQuery : kExtState;
        return query ? 1 : ScpiParseBool(Node(2), 3, record.intValue);
    }
    if (n == 4 && ScpiNodeContains(3, "STAT") && !ScpiNodeContains(3, "PORT"))
    {
        record.code = query ? kExtStateQuery : kExtState;
        return query ? 1 : ScpiParseBool(Node(3), 4, record.intValue);
    }
    if (n == 5 && ScpiNodeContains(3, "AUTO"))
        return DecodeAutoExtension(record);
    if (!ScpiNodeContains(3, "PORT"))
        return ScpiUndefinedHeader();
    ScpiGetHeaderSuffix(Node(3), 4, record.index1);
    if (n == 4)
    {
        record.code = query ? kExtDelayQuery : kExtDelay;
        return query ? 1 : ScpiParseReal(Node(3), 4, record.realValue);
    }
    ScpiGetHeaderSuffix(Node(4), 4, record.index2);
    if ((n == 5 && ScpiNodeContains(4, "INCL")) ||
        (n == 6 && ScpiNodeContains(4, "INCL") && ScpiNodeContains(5, "STAT")))
    {
        record.code = query ? kExtLossOnQuery : kExtLossOn;
        return query ? 1 : ScpiParseBool(Node(n - 1), 4, record.intValue);
    }
    struct Value
    {
        const char* word;
        std::uint32_t set;
    };
    static constexpr Value kValues[] = {
        {"TIME", kExtDelay}, {"LOSS", kExtLoss}, {"FREQ", kExtFreq}, {"LDC", kExtLdc}};
    if (n == 5)
        for (const Value& v : kValues)
            if (ScpiNodeContains(4, v.word))
            {
                record.code = query ? v.set + 1 : v.set;
                return query ? 1 : ScpiParseReal(Node(4), v.set == kExtLdc ? 3 : 4, record.realValue);
            }
    if (n == 6 && ScpiNodeContains(4, "WAV"))
    {
        const bool time = ScpiNodeContains(5, "TIME");
        if (time || ScpiNodeContains(5, "CUT"))
        {
            record.code = (time ? 644 : 646) + (query ? 1 : 0);
            return 1;
        }
    }
    return ScpiUndefinedHeader();
}

void SendReal(double value)
{
    std::string reply;
    ScpiAppendReal(reply, value);
    ScpiSendReply(reply);
}

// Port extensions: every port and loss number checked before the arrays
// are touched, in the order each command checks them.
void PortExtension(CGraphDlgContainer& channel, const ScpiCommandRecord& record)
{
    const int port = record.index1;
    const int loss = record.index2;
    const bool portOk = port >= 1 && port <= std::min(ScpiHost().TestPortCount(), CGraphDlgContainer::kPorts);
    const auto checkPort = [&]
    {
        if (!portOk)
            ScpiPushError(49);
        return portOk;
    };
    const auto checkLoss = [&]
    {
        if (loss != 1 && loss != 2)
            ScpiPushError(-114);
        return loss == 1 || loss == 2;
    };
    const int p = port - 1;
    // The correction reads the port extensions under the channel's data lock.
    std::lock_guard lock(channel.GetDataCritSect());
    switch (record.code)
    {
    case kExtState:
        channel.SetPortExtState(record.intValue ? 1 : 0);
        break;
    case kExtStateQuery:
        SendInt("%d", channel.GetPortExtState());
        break;
    case kExtDelay:
        if (checkPort() && ScpiCheckRange(record.realValue, -10.0, 10.0))
            channel.SetPortExtValue(p, record.realValue);
        break;
    case kExtDelayQuery:
        if (checkPort())
            SendReal(channel.GetPortExtValue(p));
        break;
    case kExtLossOn:
        if (checkPort() && checkLoss())
            loss == 1 ? channel.SetPortLoss1On(p, record.intValue)
                      : channel.SetPortLoss2On(p, record.intValue);
        break;
    case kExtLossOnQuery:
        if (checkPort() && checkLoss())
            SendInt("%d", loss == 1 ? channel.GetPortLoss1On(p) : channel.GetPortLoss2On(p));
        break;
    case kExtLoss:
        if (checkPort() && ScpiCheckRange(record.realValue, -90.0, 90.0) && checkLoss())
            loss == 1 ? channel.SetPortLoss1(p, record.realValue) : channel.SetPortLoss2(p, record.realValue);
        break;
    case kExtLossQuery:
        if (checkPort() && checkLoss())
            SendReal(loss == 1 ? channel.GetPortLoss1(p) : channel.GetPortLoss2(p));
        break;
    case kExtFreq:
        if (ScpiCheckRange(record.realValue, ScpiHost().MinFrequency(), ScpiHost().MaxFrequency()) &&
            checkPort() && checkLoss())
            loss == 1 ? channel.SetPortFreq1(p, record.realValue) : channel.SetPortFreq2(p, record.realValue);
        break;
    case kExtFreqQuery:
        // A bad port answers empty (the link then queues -400).
        if (!checkPort())
            ScpiSendReply("");
        else if (checkLoss())
            SendReal(loss == 1 ? channel.GetPortFreq1(p) : channel.GetPortFreq2(p));
        break;
    case kExtLdc:
        if (ScpiCheckRange(record.realValue, -90.0, 90.0) && checkPort())
            channel.SetPortLossAtDc(p, record.realValue);
        break;
    case kExtLdcQuery:
        if (!checkPort())
            ScpiSendReply("");
        else
            SendReal(channel.GetPortLossAtDc(p));
        break;
    default: // WAV:TIME and WAV:CUT are kept for compatibility: taken, their queries answer 0
        if (ScpiIsQuery())
            ScpiSendReply("0");
        break;
    }
}

// SENS:CORR:IMP <z0> and IMP:INP:MAGN <z0>, with their queries.
int DecodeImpedance(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    const bool query = ScpiIsQuery();
    if (n == 3 || (n == 5 && ScpiNodeContains(3, "INP") && ScpiNodeContains(4, "MAGN")))
    {
        record.code = query ? kImpedanceQuery : kImpedance;
        return query ? 1 : ScpiParseReal(Node(n - 1), n == 3 ? 3 : 4, record.realValue);
    }
    // Kept for compatibility: taken, its query answers 0.
    if (n == 5 && ScpiNodeContains(3, "SEL") && ScpiNodeContains(4, "AUTO"))
    {
        record.code = query ? 663 : 662;
        return query ? 1 : ScpiParseReal(Node(4), 3, record.realValue);
    }
    return ScpiUndefinedHeader();
}

// COLL:THRU:ADD:<node 6>, kept for compatibility: taken, queries answer 0.
int DecodeThruAdd(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    const bool query = ScpiIsQuery();
    static constexpr std::pair<const char*, std::uint32_t> kWords[] = {
        {"DEL", 675}, {"LENG", 677}, {"UNIT", 679}, {"MED", 681}, {"PERM", 683}};
    for (const auto& [word, code] : kWords)
        if (ScpiNodeContains(5, word))
        {
            record.code = code + (query ? 1 : 0);
            return 1;
        }
    if (n >= 7 && ScpiNodeContains(5, "WAV") && ScpiNodeContains(6, "CUT"))
    {
        record.code = query ? 686 : 685;
        return 1;
    }
    if (n >= 7 && ScpiNodeContains(5, "FULL2") && ScpiNodeContains(6, "COMP"))
    {
        record.code = 687;
        return 1;
    }
    return ScpiUndefinedHeader();
}

// COLL:DATA:<standard> <ab>, kept for compatibility: the port list is read,
// queries answer 1.
int DecodeCollectedData(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    static constexpr std::pair<const char*, std::uint32_t> kWords[] = {
        {"ISOL", 771}, {"LOAD", 773}, {"OPEN", 775}, {"SHOR", 777}};
    std::size_t node = 0;
    for (const auto& [word, code] : kWords)
        if (ScpiNodeContains(4, word))
        {
            record.code = code;
            node = 4;
            break;
        }
    if (node == 0 && n >= 6 && ScpiNodeContains(4, "THRU") &&
        (ScpiNodeContains(5, "MATC") || ScpiNodeContains(5, "TRAN")))
    {
        record.code = ScpiNodeContains(5, "MATC") ? 779 : 781;
        node = 5;
    }
    if (node == 0)
        return ScpiUndefinedHeader();
    if (ScpiNodeContains(node, "?"))
    {
        ++record.code;
        return 1;
    }
    int ports = 0;
    return ParseDigits(node, 5, true, ports);
}

// Node 4 below CORR:COLL, in the order the decoder tests it.
int DecodeCollection(ScpiCommandRecord& record)
{
    // An ACQ node is a no-op: COLL:ACQ:OPEN 1 is COLL:OPEN 1.
    if (ScpiNodeContains(3, "ACQ"))
        ScpiHeaderNodes.erase(ScpiHeaderNodes.begin() + 3);
    const std::size_t n = ScpiHeaderNodes.size();
    if (n < 4)
        return ScpiUndefinedHeader();
    if (n == 4 && ScpiNodeContains(3, "CLE"))
    {
        record.code = kCollClear;
        return 1;
    }
    if (ScpiNodeContains(3, "ECAL"))
        return ScpiDecodeSenseEcal(record);
    if (ScpiNodeContains(3, "METH"))
        return DecodeMethod(record);
    if (ScpiNodeContains(3, "CKIT"))
        return ScpiDecodeSenseKit(record);
    if (ScpiNodeContains(3, "SAVE"))
    {
        record.code = kSave;
        return 1;
    }
    for (const StandardRow& row : kStandards)
    {
        if (row.code == kThru && ScpiNodeContains(3, "UTHRU"))
        {
            record.code = kThruType;
            return ParseDigits(3, 4, false, record.intValue);
        }
        if (!ScpiNodeContains(3, row.word))
            continue;
        if (row.code == kThru && n >= 6 && ScpiNodeContains(4, "ADD"))
            return DecodeThruAdd(record);
        // LOAD and THRU with more nodes are other commands.
        if ((row.code == kLoad || row.code == kThru) && n != 4)
            return ScpiUndefinedHeader();
        record.code = row.code;
        // The parameter is always that of node 4.
        if (n != 4)
        {
            ScpiPushError(-109);
            return 0;
        }
        return ParseDigits(3, 4, row.twoPort, record.intValue);
    }
    if (ScpiNodeContains(3, "SUBC"))
    {
        if (ScpiIsQuery())
        {
            record.code = kSubclassQuery;
            return 1;
        }
        record.code = kSubclass;
        return ParseDigits(3, 4, true, record.intValue);
    }
    if (n >= 5 && ScpiNodeContains(3, "DATA"))
        return DecodeCollectedData(record);
    if (n == 5 && ScpiNodeContains(3, "SIM") && ScpiNodeContains(4, "SAVE"))
    {
        record.code = kSimSave;
        return 1;
    }
    if (n == 5 && ScpiNodeContains(3, "PART") && ScpiNodeContains(4, "SAVE"))
    {
        record.code = kPartSave;
        return 1;
    }
    return ScpiUndefinedHeader();
}

// The channel's remote standard worker: one at a time in the program, and
// the channel claimed like a page's standard, so a page and a client never
// measure into the same arrays at once.
class RemoteStandardWorker
{
  public:
    ~RemoteStandardWorker() { Join(); }
    bool Busy() const { return m_running.load(); }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // Starts the block on its own thread; false when a standard is being
    // measured.
    bool Start(const CalStandardThreadParam& param)
    {
        if (m_running.load() || !ClaimCalChannel(param.channel))
            return false;
        if (m_thread.joinable())
            m_thread.join();
        m_param = param; // the worker's own copy: a next command cannot overwrite it
        m_running = true;
        ScpiHost().SetOpcFlag(0);
        m_thread = std::thread([this] { Run(); });
        return true;
    }

  private:
    void Run()
    {
        const bool trl = m_param.kind >= kCalKindTrlThru && m_param.kind <= kCalKindTrlThru2;
        const int measured = trl ? TrlStandardMeasureThread(&m_param) : StandardMeasureThread(&m_param);
        if (!measured)
            ScpiPushError(-200, "Standard not measured", false);
        ReleaseCalChannel(m_param.channel);
        m_running = false;
        ScpiHost().SetOpcFlag(1);
    }

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    CalStandardThreadParam m_param;
};

RemoteStandardWorker& Worker()
{
    static RemoteStandardWorker worker;
    return worker;
}

ops::IPortExtensionHost& PortExtensionHost();

// The remote automatic port extension: the Auto Port Extension page's run
// on a thread of its own, one run in the program at a time.
class RemoteAutoExtensionWorker
{
  public:
    ~RemoteAutoExtensionWorker() { Join(); }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Start(ops::PortExtAutoParam param)
    {
        if (IsCalChannelBusy(param.channel) || !ops::ClaimAutoPortExtension())
            return false;
        Join();
        m_param = std::move(param);
        ScpiHost().SetOpcFlag(0);
        m_thread = std::thread(
            [this]
            {
                if (!ops::RunAutoPortExtension(PortExtensionHost(), m_param))
                    ScpiPushError(-200, "Port extension not measured", false);
                ops::ReleaseAutoPortExtension();
                ScpiHost().RefreshPage("PortExtensions");
                ScpiHost().SetOpcFlag(1);
            });
        return true;
    }

  private:
    std::thread m_thread;
    ops::PortExtAutoParam m_param;
};

RemoteAutoExtensionWorker& AutoWorker()
{
    static RemoteAutoExtensionWorker worker;
    return worker;
}

// The standard workers' and the port extension's view of the program: the
// remote host's channels, trigger, kits, status bar, measurement state and
// port-extension request.
class CRemoteCalibrationHost final : public ops::IPortExtensionHost
{
  public:
    CGraphDlgContainer* GetChannel(int index) override { return ScpiHost().GetChannelModel(index); }
    CCalKit* GetCalKit(int index) override { return ScpiHost().GetCalKit(index); }
    int GetTriggerSource() override { return ScpiHost().GetTriggerSource(); }
    void SignalTrigSingle() override { ScpiHost().SignalTrigSingle(); }
    void SetStatusPane(int pane, int shown) override { ScpiHost().SetStatusPane(pane, shown); }
    bool IsMeasurementRunning() override { return ScpiHost().IsMeasurementRunning(); }
    std::atomic<int>& PortExtensionRequest() override { return ScpiHost().PortExtensionRequest(); }
    std::atomic<uint32_t>& PortExtensionServed() override { return ScpiHost().PortExtensionServed(); }
};

CRemoteCalibrationHost& CalibrationHost()
{
    static CRemoteCalibrationHost host;
    return host;
}

ops::IPortExtensionHost& PortExtensionHost()
{
    return CalibrationHost();
}

void SetMethod(CGraphDlgContainer& channel, const ScpiCommandRecord& record)
{
    const MethodRow* row = MethodOfCode(record.code);
    std::vector<int> ports = SplitPorts(record.intValue, row->ports);
    if (ports.empty())
    {
        ScpiPushError(-222);
        return;
    }
    std::lock_guard lock(channel.GetCritSect());
    channel.SetCollectPorts(std::move(ports));
    channel.SetCollectMethod(row->method);
}

void SendMethod(const CGraphDlgContainer& channel)
{
    static const char* const texts[] = {"RESPO\n", "RESPS\n", "RESPT\n", "SLOT1\n",
                                        "SLOT2\n", "ERES\n",  "SLOT3\n", "SLOT4\n"};
    const int m = channel.GetCollectMethod();
    // The method texts carry their own line feed.
    if (m >= 1 && m <= 8)
        ScpiSendRaw(texts[m - 1], std::ptrdiff_t(std::char_traits<char>::length(texts[m - 1])));
    else
        ScpiSendReply("None");
}

void StartStandard(CGraphDlgContainer& channel, const ScpiCommandRecord& record)
{
    const StandardRow* row = StandardOfCode(record.code);
    CalStandardThreadParam param;
    param.mainWindow = &CalibrationHost();
    param.kind = row->kind;
    param.channel = record.channel - 1;
    // The instrument sends the readings TRL needs in its long point records
    // only: without them a TRL standard would be marked with no data.
    if (row->kind >= kCalKindTrlThru &&
        ChoosePointRecordFormat(g_FirmwareVersion, g_PortCount) == PointRecordFormat::Short)
    {
        ScpiPushError(-200, "TRL not available");
        return;
    }
    if (row->kind == kCalKindTrlReflect)
    {
        // The reflect is measured on the pair of the first two collect
        // ports, so a TRL method must name them first.
        const std::vector<int> pair = channel.GetCollectPorts();
        const std::vector<int> ports = SplitPorts(record.intValue, 1);
        if (ports.empty())
        {
            ScpiPushError(-222);
            return;
        }
        if (pair.size() < 2 || pair[0] == pair[1] || (ports[0] != pair[0] && ports[0] != pair[1]))
        {
            ScpiPushError(-200, "TRL ports not selected");
            return;
        }
        const int low = std::min(pair[0], pair[1]);
        const int high = std::max(pair[0], pair[1]);
        channel.SetTrlPairIndex(GetPortPairHalfIndex(high, low));
        param.port = ports[0];
        param.portPair = {low, high};
    }
    else if (row->kind >= kCalKindTrlThru)
    {
        // TRL thru and line: both directions of the pair, whichever order.
        const std::vector<int> ports = SplitPorts(record.intValue, 2);
        if (ports.empty() || ports[0] == ports[1])
        {
            ScpiPushError(-222);
            return;
        }
        const int low = std::min(ports[0], ports[1]);
        const int high = std::max(ports[0], ports[1]);
        param.port = GetPortPairHalfIndex(high, low);
        param.portPair = {low, high};
    }
    else if (row->twoPort)
    {
        const std::vector<int> ports = SplitPorts(record.intValue, 2);
        // Two equal ports are no path a standard can be measured on.
        if (ports.empty() || ports[0] == ports[1])
        {
            ScpiPushError(-222);
            return;
        }
        // One direction per command: THRU 12 and THRU 21 are the two paths.
        param.port = GetPortPairIndex(ports[0], ports[1]);
        param.portPair = {ports[0], ports[1]};
        param.oneDirection = true;
    }
    else
    {
        const std::vector<int> ports = SplitPorts(record.intValue, 1);
        if (ports.empty())
        {
            ScpiPushError(-222);
            return;
        }
        param.port = ports[0];
        param.portPair = {ports[0], ports[0]};
    }
    // A subclass the kit does not hold gives the kit's first standard of the
    // type; the kits hold no subclasses beyond it, so that is every subclass.
    param.standardOffset = 0;
    if (!Worker().Start(param))
    {
        ScpiPushError(-200, "Calibration in progress");
        return;
    }
    // Measured uncorrected from now on; a calibration (or STAT ON) puts the
    // correction back.
    channel.SetCorrectionOn(0);
}

// The three-port set of three ports in the order 1-2-3, 1-2-4, 1-3-4,
// 2-3-4; any other list is the first.
int ThreePortSet(std::vector<int> ports)
{
    std::sort(ports.begin(), ports.end());
    static const std::vector<int> sets[] = {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}};
    for (int i = 0; i < 4; ++i)
        if (ports == sets[i])
            return i;
    return 0;
}

// The Done of the method, after the selection its page would have set.
int FinishMethod(CGraphDlgContainer& channel, const CCalKit& kit)
{
    const std::vector<int> ports = channel.GetCollectPorts();
    const auto pair = [&] { return GetPortPairIndex(ports[0], ports[1]); };
    const int method = channel.GetCollectMethod();
    switch (method)
    {
    case 1:
        channel.SetResponseOpenPort(ports[0]);
        return FinishResponseOpenCal(channel, kit);
    case 2:
        channel.SetResponseShortPort(ports[0]);
        return FinishResponseShortCal(channel, kit);
    case 3:
        if (ports.size() < 2 || ports[0] == ports[1])
            return 0;
        channel.SetResponseThruPair(pair());
        return FinishResponseThruCal(channel, kit);
    case 4:
        channel.SetOnePortCalPort(ports[0]);
        return FinishOnePortCal(channel, kit);
    case 5:
        if (ports.size() < 2 || ports[0] == ports[1])
            return 0;
        channel.SetTwoPortCalPair(GetPortPairHalfIndex(ports[0], ports[1]));
        return FinishTwoPortCal(channel, kit);
    case 6:
        if (ports.size() < 2 || ports[0] == ports[1])
            return 0;
        channel.SetOnePathPair(pair());
        return FinishOnePathCal(channel, kit);
    case 7:
        if (ports.size() < 3)
            return 0;
        channel.SetThreePortCalSet(ThreePortSet(ports));
        return FinishThreePortCal(channel, kit);
    case 8:
        return FinishFourPortCal(channel, kit);
    case 9:
        if (ports.size() < 2 || ports[0] == ports[1])
            return 0;
        channel.SetTrlPairIndex(GetPortPairHalfIndex(ports[0], ports[1]));
        return FinishTrlCal(channel, kit);
    case 10:
    case 11:
        // Three and four ports: the two-port TRL of the pair measured last.
        if (method == 10)
            channel.SetThreePortCalSet(ThreePortSet(ports));
        return FinishTrlCal(channel, kit);
    default:
        return 0;
    }
}

// PART:SAVE: the standards measured again replace the stored ones of the
// installed calibration of the method (OverWrite); 1 when replaced.
int OverWriteMethod(CGraphDlgContainer& channel)
{
    const std::vector<int> ports = channel.GetCollectPorts();
    switch (channel.GetCollectMethod())
    {
    case 4:
        channel.SetOnePortCalPort(ports[0]);
        return OverWriteOnePortCal(channel);
    case 5:
        if (ports.size() < 2 || ports[0] == ports[1])
            return 0;
        channel.SetTwoPortCalPair(GetPortPairHalfIndex(ports[0], ports[1]));
        return OverWriteTwoPortCal(channel);
    case 7:
        if (ports.size() < 3)
            return 0;
        channel.SetThreePortCalSet(ThreePortSet(ports));
        return OverWriteThreePortCal(channel);
    case 8:
        return OverWriteFourPortCal(channel);
    default:
        return 0;
    }
}

void Save(CGraphDlgContainer& channel, const ScpiCommandRecord& record)
{
    // No method selected: nothing to save.
    if (channel.GetCollectPorts().empty())
        return;
    if (Worker().Busy() || IsCalChannelBusy(record.channel - 1))
    {
        ScpiPushError(-200, "Calibration in progress");
        return;
    }
    const CCalKit* kit = ScpiHost().GetCalKit(channel.GetCalKitIndex());
    int installed = 0;
    {
        ScpiSettingsGuard guard;
        installed = kit ? FinishMethod(channel, *kit) : 0;
    }
    if (!installed)
    {
        // The Done changed nothing: the installed calibration stays.
        ScpiPushError(-200, "Standard missing");
        return;
    }
    ScpiHost().InvalidateChannel(record.channel - 1);
    ScpiHost().RefreshPage("Calibration");
}

// PART:SAVE: complete once the stored standards are replaced.
void SavePartial(CGraphDlgContainer& channel, const ScpiCommandRecord& record)
{
    if (channel.GetCollectPorts().empty())
        return;
    if (Worker().Busy() || IsCalChannelBusy(record.channel - 1))
    {
        ScpiPushError(-200, "Calibration in progress");
        return;
    }
    ScpiHost().SetOpcFlag(0);
    int replaced = 0;
    {
        ScpiSettingsGuard guard;
        replaced = OverWriteMethod(channel);
    }
    if (!replaced)
        ScpiPushError(-200, "No calibration to overwrite");
    else
        ScpiHost().InvalidateChannel(record.channel - 1);
    ScpiHost().SetOpcFlag(1);
}

// SENS:CORR:EXT:AUTO: the port selection, the measurement, the reset and
// the span setting.
void AutoExtension(CGraphDlgContainer& channel, const ScpiCommandRecord& record)
{
    const int ports = std::min(ScpiHost().TestPortCount(), CGraphDlgContainer::kPorts);
    static const char* const kSpans[] = {"CSPN", "AMKR", "USPN"};
    const auto spanText = [&]
    {
        const int span = channel.GetSpanMode();
        return std::string(span >= 0 && span <= 2 ? kSpans[span] : kSpans[0]);
    };
    switch (record.code)
    {
    case kAutoReset:
    {
        // The correction reads the port extensions under the channel's data lock.
        std::lock_guard lock(channel.GetDataCritSect());
        channel.SetPortExtState(0);
        for (int p = 0; p < ports; ++p)
        {
            channel.SetPortExtValue(p, 0);
            channel.SetPortLoss1(p, 0);
            channel.SetPortLoss2(p, 0);
            channel.SetPortFreq1(p, 0);
            channel.SetPortFreq2(p, 0);
            channel.SetPortLossAtDc(p, 0);
            channel.SetPortLoss1On(p, 0);
            channel.SetPortLoss2On(p, 0);
        }
        break;
    }
    case kAutoPort:
    case kAutoPortQuery:
        if (!ScpiCheckPort(record.index1, ports))
            break;
        if (record.code == kAutoPortQuery)
            SendInt("%d", channel.GetAutoPortExtSelected(record.index1 - 1));
        else
        {
            channel.SetAutoPortExtSelected(record.index1 - 1, record.intValue ? 1 : 0);
            ScpiHost().RefreshPage("AutoPortExtension");
        }
        break;
    case kAutoMeasure:
    {
        // An open and a short give the same measurement.
        if (record.text != "OPEN" && record.text != "SHORt" && record.text != "SHOR")
        {
            ScpiPushError(-200);
            break;
        }
        ops::PortExtAutoParam param;
        param.channel = record.channel - 1;
        for (int p = 0; p < ports; ++p)
            if (channel.GetAutoPortExtSelected(p))
                param.ports.push_back(p + 1);
        if (param.ports.empty())
            ScpiPushError(-200, "No port selected");
        else if (!AutoWorker().Start(std::move(param)))
            ScpiPushError(-200, "Calibration in progress");
        break;
    }
    case kAutoMeasureQuery:
        ScpiSendReply("OPEN");
        break;
    case kAutoLossQuery:
        ScpiSendReply("1");
        break;
    case kAutoDcofQuery:
        ScpiSendReply("0");
        break;
    case kAutoConf:
    {
        const auto* it = std::find(std::begin(kSpans), std::end(kSpans), record.text);
        if (it == std::end(kSpans))
        {
            ScpiPushError(-220);
            break;
        }
        channel.SetSpanMode(int(it - std::begin(kSpans)));
        ScpiHost().RefreshPage("PortExtensions");
        ScpiHost().RefreshPage("Calibration");
        break;
    }
    case kAutoConfQuery:
    case kAutoStart + 1:
    case kAutoStopQuery:
        ScpiSendReply(spanText());
        break;
    default: // LOSS, DCOF, STAR and STOP are kept for compatibility: taken, no effect
        break;
    }
}

// COLL:CLE: the measured-standard flags of the selected method.
void ClearCollection(CGraphDlgContainer& channel)
{
    constexpr int kPorts = CGraphDlgContainer::kPorts;
    constexpr int kPaths = CGraphDlgContainer::kPaths;
    std::vector<int> kinds;
    switch (channel.GetCollectMethod())
    {
    case 1:
        kinds = {kCalKindOpen, kCalKindLoad};
        break;
    case 2:
        kinds = {kCalKindShort, kCalKindLoad};
        break;
    case 3:
        kinds = {kCalKindThru, kCalKindIsolation};
        break;
    case 4:
        kinds = {kCalKindOpen, kCalKindShort, kCalKindLoad};
        break;
    default:
        kinds = {kCalKindOpen, kCalKindShort, kCalKindLoad, kCalKindThru, kCalKindIsolation};
        break;
    }
    std::lock_guard lock(channel.GetCritSect());
    for (int kind : kinds)
        for (int i = 0; i < (kind <= kCalKindLoad ? kPorts : kPaths); ++i)
            channel.SetStandardMeasured(kind, i, 0);
}

} // namespace

int ScpiDecodeSenseCorrection(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n == 3 && ScpiNodeContains(2, "CLE"))
    {
        record.code = kClear;
        return 1;
    }
    if (n == 3 && ScpiNodeContains(2, "STAT"))
    {
        if (ScpiIsQuery())
        {
            record.code = kStatQuery;
            return 1;
        }
        record.code = kStat;
        return ScpiParseBool(Node(2), 4, record.intValue);
    }
    // Kept for compatibility: taken, its query answers 0.
    if (n == 3 && ScpiNodeContains(2, "PROP"))
    {
        if (ScpiIsQuery())
        {
            record.code = 820;
            return 1;
        }
        record.code = 819;
        return ScpiParseBool(Node(2), 4, record.intValue);
    }
    if (n == 3 && ScpiNodeContains(2, "INF") && ScpiIsQuery())
    {
        record.code = kInfo;
        return 1;
    }
    if (ScpiNodeContains(2, "IMP"))
        return DecodeImpedance(record);
    if (n >= 4 && ScpiNodeContains(2, "DATA"))
        return -1; // the data queries' rows
    if (ScpiNodeContains(2, "COEF") || ScpiNodeContains(2, "TYPE"))
        return ScpiDecodeSenseCoefficient(record);
    if (ScpiNodeContains(2, "REC") ||
        (n >= 4 && (ScpiNodeContains(2, "RVEL") || ScpiNodeContains(2, "TRIG"))))
        return ScpiDecodeSenseCorrectionFixed(record);
    if (ScpiNodeContains(2, "COLL"))
        return DecodeCollection(record);
    if (ScpiNodeContains(2, "EXT"))
        return DecodeExtension(record);
    if ((n >= 4 &&
         (ScpiNodeContains(2, "OFFS") || ScpiNodeContains(2, "PORT") || ScpiNodeContains(2, "TRAN"))) ||
        (n >= 5 && ScpiNodeContains(2, "VMC") && ScpiNodeContains(3, "COLL")))
        return ScpiDecodeSenseCorrectionFixed(record);
    return ScpiUndefinedHeader();
}

bool ScpiSenseCorrection(ScpiCommandRecord& record)
{
    if (ScpiSenseCorrectionFixed(record))
        return true;
    if (!((record.code >= kExtState && record.code <= kExtWaveLast) ||
          (record.code >= kInfo && record.code <= kImpedanceQuery) ||
          (record.code >= kStat && record.code <= 770) || record.code == kSimSave ||
          record.code == kThruType))
        return false;
    CGraphDlgContainer* channel = ScpiChannel(record.channel);
    if (!channel)
    {
        // A host without channel objects: nothing to act on.
        if (ScpiIsQuery())
            ScpiSendReply("");
        return true;
    }
    if (ScpiSenseKit(*channel, record))
        return true;
    if (record.code >= kAutoDcof && record.code <= kAutoStopQuery)
    {
        AutoExtension(*channel, record);
        return true;
    }
    if (record.code <= kExtWaveLast)
    {
        PortExtension(*channel, record);
        if (record.code == kExtState)
            ScpiHost().RefreshPage("Calibration");
        return true;
    }
    switch (record.code)
    {
    case kInfo:
        ScpiSendReply("1");
        break;
    case kStat:
    {
        std::lock_guard lock(channel->GetCritSect());
        channel->SetCorrectionOn(record.intValue ? 1 : 0);
        channel->RefreshCorrectionState();
    }
        ScpiHost().RefreshPage("Calibration");
        break;
    case kStatQuery:
        SendInt("%d", channel->IsCorrectionOn() ? 1 : 0);
        break;
    case kClear:
        if (IsCalChannelBusy(record.channel - 1))
        {
            ScpiPushError(-200, "Calibration in progress");
            break;
        }
        {
            ScpiSettingsGuard guard;
            channel->ClearAllCalibration();
        }
        ScpiHost().InvalidateChannel(record.channel - 1);
        ScpiHost().RefreshPage("Calibration");
        break;
    case kCollClear:
        ClearCollection(*channel);
        break;
    case kMethQuery:
        SendMethod(*channel);
        break;
    case kSave:
    case kSimSave:
        Save(*channel, record);
        break;
    case kPartSave:
        SavePartial(*channel, record);
        break;
    case kMethTrlMulti:
        break;
    case kMethTrlMultiQuery:
        SendMethod(*channel);
        break;
    case kThruType:
        // 1 the unknown thru, 0 the delay thru: the two the Thru Type key knows.
        if (record.intValue != 0 && record.intValue != 1)
        {
            ScpiPushError(-222);
            break;
        }
        ScpiHost().RunOnUiThread([on = record.intValue == 1]
                                 { ops::SetUnknownThru(on, ScpiHost().SysConfigPath()); });
        ScpiHost().RefreshPage("CalMultiPort");
        break;
    case kSubclass:
        if (record.intValue < 1 || record.intValue > 30)
            ScpiPushError(-222);
        else
            channel->SetCalCollectState(record.intValue - 1);
        break;
    case kSubclassQuery:
        SendInt("%+d", channel->GetCalCollectState() + 1);
        break;
    case kImpedance:
        // One impedance for the instrument: the channel suffix is only checked.
        if (!ScpiCheckRange(record.realValue, 0.001, 1000.0))
            break;
        ScpiHost().RunOnUiThread([z0 = record.realValue] { ScpiHost().SetSystemZ0(z0); });
        break;
    case kImpedanceQuery:
    {
        std::string reply;
        ScpiAppendReal(reply, ScpiHost().SystemZ0());
        ScpiSendReply(reply);
        break;
    }
    default:
        if (MethodOfCode(record.code))
            SetMethod(*channel, record);
        else if (StandardOfCode(record.code))
            StartStandard(*channel, record);
        else
            ScpiPushError(-113);
        break;
    }
    return true;
}

void ScpiJoinCalStandard()
{
    Worker().Join();
    AutoWorker().Join();
}

std::vector<int> ScpiSplitPorts(int value, int count, int portCount)
{
    int low = 1;
    for (int i = 1; i < count; ++i)
        low *= 10;
    if (value < low || value >= low * 10)
        return {};
    std::vector<int> digits(static_cast<std::size_t>(count));
    for (int i = count - 1; i >= 0; --i, value /= 10)
    {
        const int d = value % 10;
        if (d < 1 || d > portCount)
            return {};
        digits[std::size_t(i)] = d;
    }
    return digits;
}
