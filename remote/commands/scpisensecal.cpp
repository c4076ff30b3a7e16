// SENSe correction: the calibration collection of SENS<ch>:CORR:COLL (the
// method, one standard per command, Save and clear) and the correction
// state; the port extensions are in scpisenseportext.cpp. A standard
// command starts the one remote standard worker and returns; the worker
// measures through the same standard step as the calibration pages and
// completes the operation when the standard is stored, so a client follows
// each standard with *OPC?. Save calls the pages' Done of the selected
// method.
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
#include "engine/enginestate.h"
#include "engine/rawacquisition.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "ops/calibration.h"
#include "ops/portextension.h"
#include "remote/commands/scpimeasure.h"
#include "remote/commands/scpisensecodes.h"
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
    kMethodOpen = 689,
    kMethodShort = 690,
    kMethodThru = 691,
    kMethodEnhancedResponse = 692,
    kMethodSolt1 = 693,
    kMethodSolt2 = 694,
    kMethodSolt3 = 695,
    kMethodSolt4 = 696,
    kMethodTrl2 = 699,
    kMethodTrl3 = 700,
    kMethodTrl4 = 701,
    kMethTrlMultiQuery = 698,
    kMethQuery = 702,
    kTrlLine = 703,
    kTrlThru = 704,
    kTrlReflect = 705,
    kSubclass = 706,
    kSubclassQuery = 707,
    kThruType = 783,
    kSimSave = 784,
    kKitCodesLast = 770, // the kit's codes (scpisensekit.cpp) run here too
};

// Method selection: code, collect method, port digits.
struct MethodRow
{
    std::uint32_t code;
    int method;
    int ports;
};
constexpr MethodRow kMethods[] = {
    {kMethodOpen, 1, 1},  {kMethodShort, 2, 1}, {kMethodThru, 3, 2},  {kMethodEnhancedResponse, 6, 2},
    {kMethodSolt1, 4, 1}, {kMethodSolt2, 5, 2}, {kMethodSolt3, 7, 3}, {kMethodSolt4, 8, 4},
    {kMethodTrl2, 9, 2},  {kMethodTrl3, 10, 3}, {kMethodTrl4, 11, 4},
};

const MethodRow* MethodOfCode(std::uint32_t code)
{
    for (const MethodRow& row : kMethods)
        if (row.code == code)
            return &row;
    return nullptr;
}

// Standards: code, standard kind, two-port.
struct StandardRow
{
    std::uint32_t code;
    int kind;
    bool twoPort;
};
constexpr StandardRow kStandards[] = {
    {kOpen, kCalKindOpen, false},          {kShort, kCalKindShort, false},
    {kLoad, kCalKindLoad, false},          {kThru, kCalKindThru, true},
    {kIsolation, kCalKindIsolation, true}, {kTrlLine, kCalKindTrlLineMatch, true},
    {kTrlThru, kCalKindTrlThru, true},     {kTrlReflect, kCalKindTrlReflect, false},
};

const StandardRow* StandardOfCode(std::uint32_t code)
{
    for (const StandardRow& row : kStandards)
        if (row.code == code)
            return &row;
    return nullptr;
}

std::vector<int> SplitPorts(int value, int count)
{
    return ScpiSplitPorts(value, count, ScpiHost().TestPortCount());
}

using W = ScpiWords;
using P = ScpiParam;
constexpr const char* kAny = nullptr;
constexpr auto kN = kScpiNextRow;
constexpr auto kS = kScpiSetFormOnly;
constexpr auto kU = kScpiUndefined;

// A standard's header with more nodes than its parameter's: its parameter
// is always that of node 4.
int MissingParameter(const ScpiNodeList&, ScpiCommandRecord&)
{
    ScpiPushError(-109);
    return 0;
}

// COLL:METH:RESP:<node 6>: the response methods.
constexpr ScpiHeaderRow kResponseMethodRows[] = {
    {6, false, W{kAny, kAny, kAny, kAny, "OPEN"}, kS, kMethodOpen, P::Int},
    {6, false, W{kAny, kAny, kAny, kAny, "SHOR"}, kS, kMethodShort, P::Int},
    {6, false, W{kAny, kAny, kAny, kAny, "THRU"}, kS, kMethodThru, P::IntNoCommas},
};
constexpr ScpiRowTable kResponseMethodTable{kResponseMethodRows};

// COLL:METH: the method's word in node 5 and its port digits.
constexpr ScpiHeaderRow kMethodRows[] = {
    {5, false, W{kAny, kAny, kAny, "TYPE"}, kMethQuery, kN},
    ScpiHeaderRow{6, false, W{kAny, kAny, kAny, "RESP"}, kU, kU}.Then(kResponseMethodTable),
    // Only the query: it answers the method like METH:TYPE?.
    {6, false, W{kAny, kAny, kAny, "TRL", "MULT"}, kMethTrlMultiQuery, kScpiUndefined},
    {5, false, W{kAny, kAny, kAny, "OPEN"}, kS, kMethodOpen, P::Int},
    {5, false, W{kAny, kAny, kAny, "SHOR"}, kS, kMethodShort, P::Int},
    {5, false, W{kAny, kAny, kAny, "THRU"}, kS, kMethodThru, P::IntNoCommas},
    {5, false, W{kAny, kAny, kAny, "ERES"}, kS, kMethodEnhancedResponse, P::IntNoCommas},
    {5, false, W{kAny, kAny, kAny, "SOLT1"}, kS, kMethodSolt1, P::Int, 5},
    {5, false, W{kAny, kAny, kAny, "SOLT2"}, kS, kMethodSolt2, P::IntNoCommas, 5},
    {5, false, W{kAny, kAny, kAny, "SOLT3"}, kS, kMethodSolt3, P::IntNoCommas, 5},
    {5, false, W{kAny, kAny, kAny, "SOLT4"}, kS, kMethodSolt4, P::IntNoCommas, 5},
    {5, false, W{kAny, kAny, kAny, "TRL2"}, kS, kMethodTrl2, P::IntNoCommas, 5},
    {5, false, W{kAny, kAny, kAny, "TRL3"}, kS, kMethodTrl3, P::IntNoCommas, 5},
    {5, false, W{kAny, kAny, kAny, "TRL4"}, kS, kMethodTrl4, P::IntNoCommas, 5},
};
constexpr ScpiRowTable kMethodTable{kMethodRows};

// Node 4 below CORR:COLL, in the order it is tested; a standard's port
// digits are its node's parameter (commas taken out for a two-port one).
constexpr ScpiHeaderRow kCollectionRows[] = {
    {4, false, W{kAny, kAny, "CLE"}, kU, kCollClear},
    ScpiSubtree(4, W{kAny, kAny, "ECAL"}, kScpiSenseEcalTable),
    ScpiSubtree(4, W{kAny, kAny, "METH"}, kMethodTable),
    ScpiSubtree(4, W{kAny, kAny, "CKIT"}, kScpiSenseKitTable),
    {4, true, W{kAny, kAny, "SAVE"}, kU, kSave},
    {4, false, W{kAny, kAny, "OPEN"}, kS, kOpen, P::Int},
    ScpiHeaderRow{5, true, W{kAny, kAny, "OPEN"}, kS, kOpen}.Reads(MissingParameter),
    {4, false, W{kAny, kAny, "SHOR"}, kS, kShort, P::Int},
    ScpiHeaderRow{5, true, W{kAny, kAny, "SHOR"}, kS, kShort}.Reads(MissingParameter),
    // LOAD and THRU with more nodes are other commands; UTHRU is no standard.
    {4, false, W{kAny, kAny, "LOAD"}, kS, kLoad, P::Int},
    {5, true, W{kAny, kAny, "LOAD"}, kU, kU},
    ScpiHeaderRow{4, true, W{kAny, kAny, "UTHRU"}, kS, kThruType, P::Int}.ParamFrom(3),
    {4, false, W{kAny, kAny, "THRU"}, kS, kThru, P::IntNoCommas},
    {5, true, W{kAny, kAny, "THRU"}, kU, kU},
    {4, false, W{kAny, kAny, "ISOL"}, kS, kIsolation, P::IntNoCommas},
    ScpiHeaderRow{5, true, W{kAny, kAny, "ISOL"}, kS, kIsolation}.Reads(MissingParameter),
    {4, false, W{kAny, kAny, "TRLL"}, kS, kTrlLine, P::IntNoCommas},
    ScpiHeaderRow{5, true, W{kAny, kAny, "TRLL"}, kS, kTrlLine}.Reads(MissingParameter),
    {4, false, W{kAny, kAny, "TRLT"}, kS, kTrlThru, P::IntNoCommas},
    ScpiHeaderRow{5, true, W{kAny, kAny, "TRLT"}, kS, kTrlThru}.Reads(MissingParameter),
    {4, false, W{kAny, kAny, "TRLR"}, kS, kTrlReflect, P::Int},
    ScpiHeaderRow{5, true, W{kAny, kAny, "TRLR"}, kS, kTrlReflect}.Reads(MissingParameter),
    ScpiHeaderRow{4, true, W{kAny, kAny, "SUBC"}, kSubclassQuery, kSubclass, P::IntNoCommas}.ParamFrom(3),
    {5, false, W{kAny, kAny, "SIM", "SAVE"}, kU, kSimSave},
    {5, false, W{kAny, kAny, "PART", "SAVE"}, kU, kPartSave},
};
constexpr ScpiRowTable kCollectionBodyTable{kCollectionRows};

// An ACQ node is a no-op: COLL:ACQ:OPEN 1 is COLL:OPEN 1.
constexpr ScpiStep kSkipAcquire[] = {ScpiEraseStep(3)};
constexpr ScpiHeaderRow kCollectionAcquireRows[] = {
    ScpiSubtree(4, W{kAny, kAny, "ACQ"}, kCollectionBodyTable).Steps(kSkipAcquire),
    ScpiSubtree(1, W{}, kCollectionBodyTable),
};
constexpr ScpiRowTable kCollectionTable{kCollectionAcquireRows};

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
        m_holdsRemoteCal = HoldRemoteCalFlag(); // until the standard is in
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
        ReleaseRemoteCalFlag(m_holdsRemoteCal);
        m_running = false;
        ScpiHost().EndRemoteMeasurement();
    }

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    bool m_holdsRemoteCal = false; // written before the thread starts, read by it
    CalStandardThreadParam m_param;
};

RemoteStandardWorker& Worker()
{
    static RemoteStandardWorker worker;
    return worker;
}

// The standard workers' and the port extension's view of the program: the
// remote host's channels, trigger, kits, status bar, measurement state and
// port-extension request.
class CRemoteCalibrationHost final : public ops::IPortExtensionHost
{
  public:
    CChannel* GetChannel(int index) override { return ScpiHost().GetChannelModel(index); }
    CCalKit* GetCalKit(int index) override { return ScpiHost().GetCalKit(index); }
    int GetTriggerSource() override { return ScpiHost().GetTriggerSource(); }
    void SignalTrigSingle() override { ScpiHost().SignalTrigSingle(); }
    void SetStatusPane(int pane, int shown) override { ScpiHost().SetStatusPane(pane, shown); }
    bool IsMeasurementRunning() override { return ScpiHost().IsMeasurementRunning(); }
    std::atomic<int>& PortExtensionRequest() override { return ScpiHost().PortExtensionRequest(); }
    std::atomic<uint32_t>& PortExtensionServed() override { return ScpiHost().PortExtensionServed(); }
    std::atomic<uint32_t>& PortExtensionFailed() override { return ScpiHost().PortExtensionFailed(); }
};

CRemoteCalibrationHost& CalibrationHost()
{
    static CRemoteCalibrationHost host;
    return host;
}

void SetMethod(CChannel& channel, const ScpiCommandRecord& record)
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

void SendMethod(const CChannel& channel)
{
    static const char* const texts[] = {"RESPO\n", "RESPS\n", "RESPT\n", "SLOT1\n",
                                        "SLOT2\n", "ERES\n",  "SLOT3\n", "SLOT4\n"};
    const int m = channel.GetCollectMethod();
    // The method texts carry their own line feed; they are joined with the
    // other replies of their message as every text reply is.
    if (m >= 1 && m <= 8)
        ScpiSendReply(texts[m - 1]);
    else
        ScpiSendReply("None");
}

void StartStandard(CChannel& channel, const ScpiCommandRecord& record)
{
    const StandardRow* row = StandardOfCode(record.code);
    // With the RF output off the receivers read only noise, which would be
    // marked as the standard: nothing is measured or changed.
    if (!ops::RfOutputOn())
    {
        ScpiPushError(-200, ops::kRfOutputOffText);
        return;
    }
    CalStandardThreadParam param;
    param.mainWindow = &CalibrationHost();
    param.kind = row->kind;
    param.channel = record.channel - 1;
    // The instrument sends the readings TRL needs in its long point records
    // only: without them a TRL standard would be marked with no data.
    if (row->kind >= kCalKindTrlThru &&
        ChoosePointRecordFormat(Instrument().firmwareVersion, Instrument().portCount) ==
            PointRecordFormat::Short)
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
    // A subclass beyond the kit's subclass count of the type gives the kit's
    // first standard of the type. Kits are loaded with every subclass count
    // 0, so SUBC never picks another standard, even in a kit that holds two
    // opens or two shorts.
    param.standardOffset = 0;
    if (!Worker().Start(param))
    {
        ScpiPushError(-200, "Calibration in progress");
        return;
    }
    // Measured uncorrected from now on, as the pane and the Correction key
    // show; a calibration (or STAT ON) puts the correction back.
    channel.SetCorrectionOn(0);
    channel.PaintCorrectionPane(CChannel::kCorrectionPaneOff);
    ScpiHost().RefreshPage("Calibration");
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
int FinishMethod(CChannel& channel, const CCalKit& kit)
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
int OverWriteMethod(CChannel& channel)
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

void Save(CChannel& channel, const ScpiCommandRecord& record)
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
    if (installed == kCalDoneThruTooLong)
    {
        // Nothing installed: the calibration would take the thru on the
        // wrong root. The measured standards stay for a thru measured again.
        ScpiPushError(-200, kThruTooLongText);
        return;
    }
    if (installed != 1)
    {
        // The Done changed nothing: the installed calibration stays.
        ScpiPushError(-200, "Standard missing");
        return;
    }
    ScpiHost().InvalidateChannel(record.channel - 1);
    ScpiHost().RefreshPage("Calibration");
}

// PART:SAVE: complete once the stored standards are replaced.
void SavePartial(CChannel& channel, const ScpiCommandRecord& record)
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

// COLL:CLE: the measured-standard flags of the selected method.
void ClearCollection(CChannel& channel)
{
    constexpr int kPorts = CChannel::kPorts;
    constexpr int kPaths = CChannel::kPaths;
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

ops::IPortExtensionHost& ScpiPortExtensionHost()
{
    return CalibrationHost();
}

namespace
{
// SENS:CORR:IMP <z0> and IMP:INP:MAGN <z0>, with their queries.
constexpr ScpiHeaderRow kImpedanceRows[] = {
    {3, false, W{}, kImpedanceQuery, kImpedance, P::Real, 3},
    {5, false, W{kAny, kAny, "INP", "MAGN"}, kImpedanceQuery, kImpedance, P::Real},
};
constexpr ScpiRowTable kImpedanceTable{kImpedanceRows};

// Node 3 below SENS<ch>:CORR, in the order it is tested.
constexpr ScpiHeaderRow kCorrectionRows[] = {
    {3, false, W{kAny, "CLE"}, kU, kClear},
    {3, false, W{kAny, "STAT"}, kStatQuery, kStat, P::Bool},
    {3, false, W{kAny, "INF"}, kInfo, kN},
    ScpiSubtree(3, W{kAny, "IMP"}, kImpedanceTable),
    // The data queries are the SENS rows'.
    ScpiSubtree(4, W{kAny, "DATA"}, kScpiSenseTable),
    ScpiSubtree(3, W{kAny, "COEF"}, kScpiSenseCoefficientTable),
    ScpiSubtree(3, W{kAny, "TYPE"}, kScpiSenseCoefficientTable),
    ScpiSubtree(3, W{kAny, "COLL"}, kCollectionTable),
    ScpiSubtree(3, W{kAny, "EXT"}, kScpiSenseExtensionTable),
    ScpiSubtree(4, W{kAny, "PORT"}, kScpiSenseFixedTable),
};
} // namespace

constexpr ScpiRowTable kScpiSenseCorrectionTable{kCorrectionRows};

bool ScpiSenseCorrection(const ScpiNodeList& header, ScpiCommandRecord& record)
{
    if (ScpiSenseCorrectionFixed(record))
        return true;
    if (!(ScpiIsPortExtensionCode(record.code) || (record.code >= kInfo && record.code <= kImpedanceQuery) ||
          (record.code >= kStat && record.code <= kKitCodesLast) || record.code == kSimSave ||
          record.code == kThruType))
        return false;
    CChannel* channel = ScpiChannel(record.channel);
    if (!channel)
    {
        // A host without channel objects: nothing to act on.
        if (ScpiIsQuery(header))
            ScpiSendReply("");
        return true;
    }
    if (ScpiSenseKit(*channel, record))
        return true;
    if (ScpiSensePortExtension(*channel, header, record))
        return true;
    switch (record.code)
    {
    case kInfo:
        ScpiSendReply("1");
        break;
    case kStat:
    {
        std::lock_guard lock(channel->GetCritSect());
        channel->SetCorrectionOn(record.intValue ? 1 : 0);
        // Off, the state paints nothing: the channel shows "OFF" itself,
        // whichever channel the Calibration page is on.
        if (channel->IsCorrectionOn())
            channel->RefreshCorrectionState();
        else
            channel->PaintCorrectionPane(CChannel::kCorrectionPaneOff);
    }
        ScpiHost().RefreshPage("Calibration");
        break;
    case kStatQuery:
        ScpiSendNumber("%d", channel->IsCorrectionOn() ? 1 : 0);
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
            channel->PaintCorrectionPane(CChannel::kCorrectionPaneOff);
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
        ScpiSendNumber("%+d", channel->GetCalCollectState() + 1);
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
    ScpiJoinAutoExtension();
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
