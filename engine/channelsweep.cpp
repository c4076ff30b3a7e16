#include "engine/channelsweep.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/appconfig.h"
#include "core/globals.h"
#include "core/threadutils.h"
#include "core/utils.h"
#include "device/devicecommands.h"
#include "engine/balancedparams.h"
#include "engine/correctiondispatch.h"
#include "engine/fixtureports.h"
#include "engine/levelcorrection.h"
#include "engine/measurehost.h"
#include "engine/measurethread.h"
#include "engine/nportcorrection.h"
#include "engine/rawacquisition.h"
#include "engine/refreshqueue.h"
#include "engine/sweepblocks.h"
#include "engine/sweepportplan.h"
#include "engine/sweepstate.h"
#include "engine/tracefill.h"
#include "fixture/fixturesimulator.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/sweepsetuprecord.h"

int MeasuredSParamFlags[4][4] = {};
std::pair<int, int> StimulusBrackets[kPointCapacity] = {};
void BeginCorrectedBlock(int first, int end)
{
    CorrectedStore& s = EngineState().corrected;
    if (!s.blockLocal)
        return;
    first = std::max(first, 0);
    end = std::min(end, kPointCapacity);
    const int n = std::max(end - first, 0);
    if (n > s.capacity)
    {
        s.block.assign(size_t(n) * kSParamMatrix4Values, {});
        s.capacity = n;
        s.written = 0;
    }
    // Consecutive steps on the same block (two corrections of one block, or
    // the passes of a one-block sweep) share what is held.
    if (first != s.first || end != s.end)
        s.written = 0;
    s.first = first;
    s.end = end;
}

CorrectedStorageScope::CorrectedStorageScope(bool blockLocal)
{
    MeasureEngineState& engine = EngineState();
    CorrectedStore& s = engine.corrected;
    s.blockLocal = blockLocal && engine.blockLocalAllowed;
    s.first = s.end = 0;
    s.written = 0;
}

CorrectedStorageScope::~CorrectedStorageScope()
{
    EngineState().corrected.blockLocal = false;
}

void AllowBlockLocalCorrection(bool allowed)
{
    EngineState().blockLocalAllowed = allowed;
}

bool BlockLocalCorrectionSafe(const CChannel& channel)
{
    if (channel.IsFixtureSimEnabled())
        return false;
    auto plain = [](const std::string& name)
    {
        int i = 0;
        int j = 0;
        return CUtils::GetReceiverName(name, &i, &j) == 0 && i >= 1 && i <= 4 && j >= 1 && j <= 4 &&
               name == CUtils::FormatSParamName(i, j);
    };
    if (!std::all_of(SweepParameterList.begin(), SweepParameterList.end(), plain))
        return false;
    for (int t = 0; t < channel.GetTraceCount() && t < CChannel::kMaxTraces; ++t)
    {
        const CTrace* trace = channel.GetTrace(t);
        if (!trace || !plain(TraceParameterName(channel, *trace)))
            return false;
    }
    return true;
}

namespace
{

using BlockProcessing = std::function<void(int first, int count)>;

int PortValueFor(int source)
{
    return EngineState().rfOutputSetting.load() ? source - 1 : 0x80;
}

int SendSweep(const SweepSetupRecord& setup, int source)
{
    SwitchOnAnOutputLeftOff();
    EngineState().portValue = PortValueFor(source);
    return SetSweepParameters(setup, EngineState().portValue) != 0 ? kSweepDeviceError : 0;
}

// A block's read asked for ahead (while the block before it is worked
// through), taken when the loop comes to that block; on every other way
// out of the loop its answer is taken and dropped, so that it never passes
// for the answer to a later request.
class BlockAskedAhead
{
  public:
    BlockAskedAhead() = default;
    BlockAskedAhead(const BlockAskedAhead&) = delete;
    BlockAskedAhead& operator=(const BlockAskedAhead&) = delete;
    ~BlockAskedAhead() { Drop(); }

    void Ask(int first, int count)
    {
        m_first = first;
        m_status = AskSweepBlock(count);
        m_asked = true;
    }
    bool For(int first) const { return m_asked && m_first == first; }
    // The asked block into the channel's rows: 0, or the ask's or the
    // take's failure.
    int Take(CChannel& channel, int sourceIndex, int count, int sourcePort, int ifBandwidthIndex)
    {
        m_asked = false;
        if (m_status != 0)
            return m_status;
        return TakeSweepBlockInto(ChannelRawBlockTarget(&channel), sourceIndex, m_first, count, sourcePort,
                                  ifBandwidthIndex);
    }
    void Drop()
    {
        if (m_asked && m_status == 0)
            DropSweepData();
        m_asked = false;
    }

  private:
    bool m_asked = false;
    int m_first = 0;
    int m_status = 0;
};

struct SweepBlock
{
    int first;
    int count;
    int ifBandwidthIndex;
};

// The blocks of every segment for one source. `read` says whether this
// block is read from the instrument or only processed again. Under any
// trigger but the external one (which waits for the instrument before each
// block) the next block's read is asked for before this block is
// processed, so that the instrument answers while this one is corrected;
// the requests and their order stay as they are.
int BlockLoop(IMeasureHost& host, CChannel& channel, CChannelSweepParameter* params,
              const SweepSetupRecord& setup, int source, const std::function<bool()>& read,
              const BlockProcessing& process)
{
    const int channelIndex = EngineState().currentChannel;
    std::vector<SweepBlock> blocks;
    ForEachSweepBlock(setup,
                      [&](int first, int n, int ifBandwidthIndex)
                      {
                          blocks.push_back({first, n, ifBandwidthIndex});
                          return 0;
                      });
    const auto reads = [&] { return !read || read(); };
    BlockAskedAhead ahead;
    for (size_t b = 0; b < blocks.size(); ++b)
    {
        const auto [first, n, ifBandwidthIndex] = blocks[b];
        const bool asked = ahead.For(first);
        if (!asked && host.TriggerSourceSetting() == TriggerSource::External)
        {
            for (;;)
            {
                if (const int r = CheckPendingRequest(host, channelIndex, params))
                    return r;
                int ready = 0;
                if (PollSweepDone(&ready) != 0)
                    return kSweepDeviceError;
                if (ready)
                    break;
                if (!EngineState().workerRunFlag || EngineState().sweepAbort)
                    return kSweepAborted;
                // A short pause between polls keeps the link free for the instrument.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        else if (const int r = CheckPendingRequest(host, channelIndex, params))
            return r;
        if (asked && !reads())
            ahead.Drop();
        const int port = EngineState().portValue;
        if (asked && ahead.For(first))
        {
            if (ahead.Take(channel, port, n, source, ifBandwidthIndex) != 0)
                return kSweepDeviceError;
        }
        else if (reads())
        {
            if (ReadSweepBlock(&channel, port, first, n, source, ifBandwidthIndex) != 0)
                return kSweepDeviceError;
        }
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (EngineState().sweepAbort)
            return kSweepAborted;
        if (b + 1 < blocks.size() && host.TriggerSourceSetting() != TriggerSource::External && reads())
            ahead.Ask(blocks[b + 1].first, blocks[b + 1].count);
        process(first, n);
    }
    return 0;
}

void ClearSweepBookkeeping(CChannel& channel)
{
    for (auto& row : MeasuredSParamFlags)
        std::fill(std::begin(row), std::end(row), 0);
    for (int r = 0; r < 4; ++r)
        for (int s = 0; s < 4; ++s)
            channel.PairMeasured(r, s) = 0;
    for (SweepPortFlagsRecord& g : SweepPortFlags)
        g.count = 0;
    std::fill(channel.TraceCompleteFlags(), channel.TraceCompleteFlags() + CChannel::kMaxTraces, 0);
}

bool IsReceiverName(const std::string& name, int& receive, int& source)
{
    return CUtils::GetReceiverName(name, &receive, &source) == 1;
}

// Moves this source's receiver parameters that are none of `served` into
// the generally corrected list; true when any was moved.
bool MoveReceiverParameters(CChannel& channel, std::vector<std::string>& work, int source,
                            const std::vector<std::string>& served)
{
    std::lock_guard lock(channel.GetDataCritSect());
    std::vector<std::string>& general = channel.GetCorrectedParams();
    general.clear();
    const std::vector<std::string> snapshot = work;
    for (const std::string& name : snapshot)
    {
        int r = 0;
        int s = 0;
        if (IsReceiverName(name, r, s) && s == source &&
            std::find(served.begin(), served.end(), name) == served.end() &&
            std::find(general.begin(), general.end(), name) == general.end())
            MoveParameterEntries(name, work, general);
    }
    return !general.empty();
}

// The end of a single sweep: the channel holds. Under the internal trigger
// the single sweeps are what INIT asked for, complete once none is left;
// an INIT of another channel arms it under the same lock (ArmSingleSweep),
// so it is either still to come here or clears the completion after it. A
// remote measurement running meanwhile completes the operation at its own
// end (EndRemoteMeasurement, under the same lock).
void EndSingleSweep(IMeasureHost& host, CChannel& channel)
{
    {
        std::lock_guard lock(TriggerLock());
        channel.SetTriggerModeFlags(RunMode::Hold);
        channel.SetRunMode(RunMode::Hold);
        CompleteInitWhenNoSweepIsLeft(host);
    }
    host.RunModesChanged();
    if (!host.IsRemoteMode())
        host.RefreshActivePanel();
}

// Whether every trace still has the parameter the sweep's list took from it:
// a trace given another one while the sweep ran was not filled by it.
bool TracesKeepTheirParameters(const CChannel& channel, const std::vector<std::string>& names)
{
    size_t k = 0;
    for (int t = 0; t < channel.GetTraceCount(); ++t)
    {
        std::lock_guard lock(channel.GetDataCritSect());
        if (const CTrace* trace = channel.GetTrace(t))
            if (k >= names.size() || TraceParameterName(channel, *trace) != names[k++])
                return false;
    }
    return k == names.size();
}

// The end of the first sweep of a channel that turned continuous while it
// owed a single sweep: that sweep began after the single sweep was asked
// for, so it stands for it, with the same completion.
void EndOwedSweep(IMeasureHost& host, CChannel& channel)
{
    std::lock_guard lock(TriggerLock());
    channel.SetSweepOwed(false);
    CompleteInitWhenNoSweepIsLeft(host);
}

// `swept`: a sweep of the instrument, not a held channel's refresh, over the
// traces' parameters `names`. A single sweep asked for after this one began
// is still to come; so is one under the internal trigger when a trace was
// given another parameter while it ran: the next sweep measures it, and
// INIT's operation completes with every trace showing its parameter.
void Tail(IMeasureHost& host, CChannel& channel, CChannelSweepParameter* params, bool swept,
          const std::vector<std::string>& names)
{
    // A held channel's refresh completes no sweep where its readings are of
    // other stimulus points.
    if (swept)
        channel.SetReadingOnStimulus(true);
    if (!channel.IsSweepDataValid() && channel.IsReadingOnStimulus())
    {
        channel.SetSweepDataValid(1);
        host.ResetSweepStatusPane();
    }
    // Then the sweep's end, which a client may act on at once: the channel
    // already shows the completed sweep (a Touchstone store asks for one).
    channel.SetMeasureStatus(1);
    if (swept && params->GetRunModeChanged() == 0)
    {
        // Under the internal trigger a sweep during which a trace was given
        // another parameter did not fill it: the next sweep completes.
        auto filled = [&]
        { return host.TriggerSourceSetting() != TriggerSource::Internal || TracesKeepTheirParameters(channel, names); };
        if (params->RunModeSetting() == RunMode::Single)
        {
            if (filled())
                EndSingleSweep(host, channel);
        }
        else if (channel.IsSweepOwed() && filled())
            EndOwedSweep(host, channel);
    }
    if (host.TriggerSourceSetting() == TriggerSource::Internal && host.Requests().freshSweep.load() == 0)
        SetMeasureEvent(measure_events::kChSweepEnd);
}

struct SweepContext
{
    IMeasureHost& host;
    CChannel& channel;
    CChannelSweepParameter* params;
    SweepSetupRecord setup;
    std::vector<std::string> work;
    bool held = false;                   // no instrument traffic: correct what the channel holds
    std::vector<std::string> traceNames; // each trace's parameter as the list took it
};

int GeneralPath(SweepContext& c)
{
    if (c.work.empty())
        return 0;
    {
        std::lock_guard lock(c.channel.GetDataCritSect());
        c.channel.GetCorrectedParams() = c.work;
    }
    CSweepPortPlan& plan = c.host.SweepPortPlan();
    plan.SetFromParameters(c.work);
    c.work.clear();
    PortPairVector lists[10];
    plan.GetPortLists(lists);
    const int count = plan.CountSources();
    const int total = c.setup.totalPoints;
    for (int k = 0; k < count && k < 4; ++k)
    {
        if (lists[k].empty())
            continue;
        const auto [r, s] = lists[k].front();
        EngineState().portValue = PortValueFor(s);
        if (c.held)
        {
            c.channel.SetPointRange(0, total, {s, s});
            ApplyChannelCorrection(c.channel);
            QueueChannelRefresh(EngineState().currentChannel);
            continue;
        }
        if (c.channel.PairMeasured(r - 1, s - 1) == 0)
            if (const int rc = SendSweep(c.setup, s))
                return rc;
        const int rc = BlockLoop(
            c.host, c.channel, c.params, c.setup, s,
            [&, r = r, s = s] { return c.channel.PairMeasured(r - 1, s - 1) == 0; },
            [&, s = s](int first, int n)
            {
                c.channel.SetPointRange(first, first + n, {s, s});
                ApplyChannelCorrection(c.channel);
                QueueChannelRefresh(EngineState().currentChannel);
            });
        if (rc)
            return rc;
    }
    return 0;
}

int PortPairBranch(SweepContext& c)
{
    const std::vector<std::pair<int, int>> pairs = c.channel.CopyCalPorts();
    for (const auto& [a, b] : pairs)
    {
        if (a < 1 || a > 4 || b < 1 || b > 4 || a == b)
            continue;
        std::string names[4];
        CUtils::GetSParamNames(a, b, names);
        const std::vector<std::string> served(names, names + 4);
        if (std::none_of(served.begin(), served.end(),
                         [&](const std::string& n)
                         { return std::find(c.work.begin(), c.work.end(), n) != c.work.end(); }))
            continue;
        if (c.held)
        {
            RemovePortPairParameters(a, b, c.work);
            c.channel.SetPointRange(0, c.setup.totalPoints, {a, b});
            ApplyTrlCorrection(c.channel);
            QueueChannelRefresh(EngineState().currentChannel);
            continue;
        }
        for (int source : {a, b})
        {
            if (const int rc = SendSweep(c.setup, source))
                return rc;
            bool moved = false;
            // The pair is copied in: clang 14 cannot capture structured bindings.
            const int rc = BlockLoop(c.host, c.channel, c.params, c.setup, source, {},
                                     [&, a = a, b = b](int first, int n)
                                     {
                                         // The pair first: the receivers its fill serves are
                                         // then marked, and the rest are filled after it.
                                         if (source == b)
                                         {
                                             RemovePortPairParameters(a, b, c.work);
                                             c.channel.SetPointRange(first, first + n, {a, b});
                                             ApplyTrlCorrection(c.channel);
                                             QueueChannelRefresh(EngineState().currentChannel);
                                         }
                                         if (first == 0)
                                             moved =
                                                 MoveReceiverParameters(c.channel, c.work, source, served);
                                         if (moved)
                                         {
                                             c.channel.SetPointRange(first, first + n, {source, source});
                                             ApplyReceiverParameters(c.channel);
                                             QueueChannelRefresh(EngineState().currentChannel);
                                         }
                                     });
            if (rc)
                return rc;
        }
    }
    return 0;
}

// Every source port is swept; the last one's blocks correct the whole matrix.
int FourPortBranch(SweepContext& c)
{
    SweepPortFlagsRecord group;
    group.count = 8;
    const int n = std::clamp(Instrument().portCount, 1, 4);
    for (int i = 1; i <= n; ++i)
        group.port[size_t(i - 1)] = i;
    if (c.held)
    {
        c.work.clear();
        c.channel.SetPointRange(0, c.setup.totalPoints, {n, n});
        ApplyFourPortCorrection(c.channel, group);
        QueueChannelRefresh(EngineState().currentChannel);
        return 0;
    }
    for (int i = 1; i <= n; ++i)
    {
        if (const int rc = SendSweep(c.setup, i))
            return rc;
        const int rc = BlockLoop(c.host, c.channel, c.params, c.setup, i, {},
                                 [&, i](int first, int count)
                                 {
                                     if (i != n)
                                         return;
                                     c.work.clear();
                                     c.channel.SetPointRange(first, first + count, {i, i});
                                     ApplyFourPortCorrection(c.channel, group);
                                     QueueChannelRefresh(EngineState().currentChannel);
                                 });
        if (rc)
            return rc;
    }
    return 0;
}

int ThreePortBranch(SweepContext& c)
{
    int p[3] = {0, 0, 0};
    if (!c.channel.GetThreePortList(p[0], p[1], p[2]))
        return 0;
    std::vector<std::string> nine;
    for (int a : p)
        for (int b : p)
            nine.push_back(CUtils::FormatSParamName(a, b));
    const size_t before = c.work.size();
    for (const std::string& name : nine)
        c.work.erase(std::remove(c.work.begin(), c.work.end(), name), c.work.end());
    if (c.work.size() == before)
        return 0;
    SweepPortFlagsRecord group;
    group.count = 7;
    for (int k = 0; k < 3; ++k)
        group.port[size_t(k)] = p[k];
    auto removePairs = [&]
    {
        RemovePortPairParameters(std::min(p[0], p[1]), std::max(p[0], p[1]), c.work);
        RemovePortPairParameters(std::min(p[0], p[2]), std::max(p[0], p[2]), c.work);
        RemovePortPairParameters(std::min(p[1], p[2]), std::max(p[1], p[2]), c.work);
    };
    if (c.held)
    {
        removePairs();
        c.channel.SetPointRange(0, c.setup.totalPoints, {p[2], p[2]});
        ApplyFourPortCorrection(c.channel, group);
        QueueChannelRefresh(EngineState().currentChannel);
        return 0;
    }
    for (int k = 0; k < 3; ++k)
    {
        const int s = p[k];
        if (const int rc = SendSweep(c.setup, s))
            return rc;
        bool moved = false;
        const int rc = BlockLoop(c.host, c.channel, c.params, c.setup, s, {},
                                 [&, k, s](int first, int count)
                                 {
                                     if (k == 2)
                                     {
                                         removePairs();
                                         c.channel.SetPointRange(first, first + count, {s, s});
                                         ApplyFourPortCorrection(c.channel, group);
                                         QueueChannelRefresh(EngineState().currentChannel);
                                     }
                                     if (first == 0)
                                         moved = MoveReceiverParameters(c.channel, c.work, s, nine);
                                     if (moved)
                                     {
                                         c.channel.SetPointRange(first, first + count, {s, s});
                                         ApplyReceiverParameters(c.channel);
                                         QueueChannelRefresh(EngineState().currentChannel);
                                     }
                                 });
        if (rc)
            return rc;
    }
    return 0;
}

int SweepBranches(SweepContext& c)
{
    if (c.channel.IsCorrectionOn())
    {
        int rc = 0;
        switch (c.channel.GetCalMethodCode())
        {
        case 8:
            rc = FourPortBranch(c);
            break;
        case 7:
            rc = ThreePortBranch(c);
            break;
        case 6:
            rc = PortPairBranch(c);
            break;
        default:
            break;
        }
        if (rc)
            return rc;
    }
    return GeneralPath(c);
}

// The channel's power-sweep range and CW frequency into the sweep settings.
// Under a power sweep each copy marks the settings changed, so only a value
// that differs is copied: the same value again would make every sweep stale.
void CopyPowerSweepSettings(const CChannel& channel, CChannelSweepParameter* params)
{
    // The keys and the remote commands write them under the data lock.
    double start = 0, stop = 0, cw = 0;
    {
        std::lock_guard lock(channel.GetDataCritSect());
        start = channel.GetPowerSweepStart();
        stop = channel.GetPowerSweepStop();
        cw = channel.GetCwFrequency();
    }
    if (start != params->GetPowerSweepStart())
        params->SetPowerSweepStart(start);
    if (stop != params->GetPowerSweepStop())
        params->SetPowerSweepStop(stop);
    if (cw != params->GetCWFrequency())
        params->SetCWFrequency(cw);
}

void FillSweepSegments(const CChannelSweepParameter* params, SweepSetupRecord* setup,
                       const CChannel* channel);

void StartSweep(SweepContext& c)
{
    // The sweep begins before it reads any of its settings, the traces'
    // parameters first: a run mode set from here on came after it began, so
    // an INIT that follows a new trace parameter never takes a sweep whose
    // parameter list may have missed it for its single sweep.
    c.params->SetRunModeChanged(0);
    c.channel.CopyFactoryBracketTable(StimulusBrackets);
    ClearSweepBookkeeping(c.channel);
    BuildSweepParameterList(c.channel, &c.traceNames);
    c.work = SweepParameterList;
    CopyPowerSweepSettings(c.channel, c.params);
    FillSweepSegments(c.params, &c.setup, &c.channel);
    EngineState().ifBandwidthIndexWord = static_cast<uint16_t>(c.params->GetIfBandwidthIndex());
}

} // namespace

void SwitchOnAnOutputLeftOff()
{
    if (EngineState().rfOutputSetting.load() != 0 && RfOutputSwitchedOff())
        SetRfOutputOn();
}

void BuildSweepParameterList(CChannel& channel, std::vector<std::string>* traceNames)
{
    SweepParameterInputs in;
    for (int t = 0; t < channel.GetTraceCount(); ++t)
    {
        std::lock_guard lock(channel.GetDataCritSect());
        if (const CTrace* trace = channel.GetTrace(t))
            in.traces.push_back(
                {TraceParameterName(channel, *trace), trace->IsBalanced() && channel.IsFixtureSimEnabled()});
    }
    if (traceNames)
    {
        traceNames->clear();
        for (const auto& trace : in.traces)
            traceNames->push_back(trace.parameter);
    }
    in.fixtureOn = channel.IsFixtureSimEnabled() != 0;
    if (in.fixtureOn)
    {
        const CFixtureSimulator& sim = *channel.GetFixtureSimulator();
        TopologyPort map[3];
        sim.GetBalancedPortMap(map);
        int ports[4] = {};
        int count = 0;
        GetBalancedPortList(sim.GetBalancedTopology(), map, ports, count);
        in.balancedPorts.assign(ports, ports + count);
        const FixturePortStages stages = GetFixturePortStages(&sim);
        for (int k = 0; k < 4; ++k)
            in.stagePorts[k] = stages.stage[k] ? 1 : 0;
        in.networkPorts = stages.networkPorts;
    }
    in.correctionOn = channel.IsCorrectionOn() != 0;
    in.calMethodCode = channel.GetCalMethodCode();
    int p1 = 0, p2 = 0, p3 = 0;
    if (channel.GetThreePortList(p1, p2, p3))
        in.threePortList = {p1, p2, p3};
    in.calibratedPairs = channel.CopyCalPorts();
    SweepParameterList = BuildSweepParameterNames(in);
}

namespace
{
// The setup from the settings as they are, changing nothing.
void FillSweepSegments(const CChannelSweepParameter* params, SweepSetupRecord* setup,
                       const CChannel* channel)
{
    const SweepType type = params->SweepTypeSetting();
    setup->sweepType = CodeOf(type);
    auto one = [&](double start, double stop, double power)
    {
        SweepSegmentRecord& s = setup->segments[0];
        s = SweepSegmentRecord{};
        s.start = start;
        s.stop = stop;
        s.ifBandwidthIndex = params->GetIfBandwidthIndex();
        s.delay = params->GetMeasDelay();
        s.power = power;
        s.points = uint32_t(std::clamp(params->GetPoints(), 0, kPointCapacity));
        s.pointsPerBlock = uint32_t(std::max(params->GetBlockPoints(), 0));
        for (int k = 1; k < kMaxSweepSegments; ++k)
            setup->segments[k] = SweepSegmentRecord{};
        setup->segmentCount = 1;
        setup->totalPoints = uint16_t(s.points);
    };
    if (type == SweepType::LinearFrequency || type == SweepType::LogFrequency)
        one(params->GetStart() / 1e6, params->GetStop() / 1e6, params->GetPower());
    else if (type == SweepType::PowerSweep)
        one(params->GetPowerSweepStart(), params->GetPowerSweepStop(), params->GetCWFrequency() / 1e6);
    else if (type == SweepType::Segment)
    {
        // The pages and the remote commands change the table under "mutex".
        SegmentTable table;
        {
            ThreadUtils::CSyncMutex lock(g_hMutex);
            table = channel->GetSegmentTable();
        }
        const bool ownIf = table.nOption[1] != 0;
        const bool ownPower = table.nOption[2] != 0;
        const bool ownDelay = table.nOption[3] != 0;
        int count = 0;
        uint32_t total = 0;
        for (const SweepSegment& row : table.segments)
        {
            if (row.nState == 0)
                continue;
            // The record holds 16 segments; more are never sent.
            if (count == kMaxSweepSegments)
                break;
            SweepSegmentRecord& s = setup->segments[count];
            s = SweepSegmentRecord{};
            const SegmentRange range = RowRange(row, table.nOption[0]);
            s.start = range.start / 1e6;
            s.stop = range.stop / 1e6;
            const double ifbw = ownIf ? row.dIfbw : params->GetIfBandwidth();
            s.ifBandwidthIndex =
                ownIf ? CChannelSweepParameter::IfBandwidthToIndex(row.dIfbw) : params->GetIfBandwidthIndex();
            s.delay = ownDelay ? row.dDelay : params->GetMeasDelay();
            s.power = ownPower ? row.dPower : params->GetPower();
            const double points =
                std::isfinite(row.dPoints) ? std::clamp(row.dPoints, 0.0, double(kPointCapacity)) : 0.0;
            s.points = uint32_t(points);
            s.pointsPerBlock = uint32_t(
                std::max(CChannelSweepParameter::ComputeBlockPoints(s.delay, ifbw, int(s.points)), 0));
            total += s.points;
            ++count;
        }
        for (int k = count; k < kMaxSweepSegments; ++k)
            setup->segments[k] = SweepSegmentRecord{};
        setup->segmentCount = uint16_t(count);
        setup->totalPoints = uint16_t(std::min<uint32_t>(total, 0xffff));
    }
}
} // namespace

void BuildSweepSegments(CChannelSweepParameter* params, SweepSetupRecord* setup, CChannel* channel)
{
    if (!params || !setup || !channel)
        return;
    params->SetRunModeChanged(0);
    FillSweepSegments(params, setup, channel);
}

double EstimateSweepSeconds(const CChannel& channel)
{
    const CChannelSweepParameter* params = channel.GetSweepParameters();
    if (!params)
        return 0.0;
    SweepSetupRecord setup;
    FillSweepSegments(params, &setup, &channel);
    double seconds = 0.0;
    for (int k = 0; k < setup.segmentCount && k < kMaxSweepSegments; ++k)
    {
        const SweepSegmentRecord& s = setup.segments[k];
        const double ifbw = CChannelSweepParameter::IndexToIfBandwidth(int(s.ifBandwidthIndex));
        seconds += s.points * (1.0 / ifbw + std::max(s.delay, 0.0));
    }
    return seconds;
}

RawBlockTarget ChannelRawBlockTarget(CChannel* channel)
{
    RawBlockTarget target;
    for (int k = 0; k < 4; ++k)
        target.source[size_t(k)] = channel->GetRawComplexArray(k);
    for (int k = 0; k < 12; ++k)
        target.transmission[size_t(k)] = channel->GetRawReceiverArray(k);
    target.markMeasured = [channel](int r, int s) { channel->PairMeasured(r - 1, s - 1) = 1; };
    target.dataLock = &channel->GetDataCritSect();
    target.channelPoints = channel->GetPoints();
    target.stimulus = channel->GetStimulusArray();
    target.brackets = StimulusBrackets;
    return target;
}

int ReadSweepBlock(CChannel* channel, int sourceIndex, int firstPoint, int count, int sourcePort,
                   int ifBandwidthIndex)
{
    return ReadSweepBlockInto(ChannelRawBlockTarget(channel), sourceIndex, firstPoint, count, sourcePort,
                              ifBandwidthIndex);
}

int RefreshHeldChannel(IMeasureHost& host, CChannelSweepParameter* params)
{
    const int index = params->GetChannelNumber() - 1;
    CChannel* channel = host.GetChannel(index);
    if (!channel)
        return 0;
    EngineState().currentChannel = index;
    SweepContext c{host, *channel, params, {}, {}, true, {}};
    StartSweep(c);
    SweepBranches(c);
    Tail(host, *channel, params, false, c.traceNames);
    return 0;
}

int MeasureChannel(IMeasureHost& host, CChannelSweepParameter* params)
{
    const int index = params->GetChannelNumber() - 1;
    EngineState().currentChannel = index;
    MeasureRequests& q = host.Requests();
    const TriggerSource trigger = host.TriggerSourceSetting();
    CChannel* channel = host.GetChannel(index);
    // Nothing to sweep: the pending requests are served, and nothing reports
    // a sweep that did not happen.
    auto idle = [&]
    {
        if (channel && EngineState().heldRefreshFlag.exchange(0) != 0)
            RefreshHeldChannel(host, params);
        const int r = CheckPendingRequest(host, index, params);
        if (r == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5)); // no busy loop
        return r == 0 ? kSweepIdle : r;
    };
    if (!channel)
        return idle();
    if (params->RunModeSetting() == RunMode::Hold)
    {
        if (trigger == TriggerSource::Internal && q.freshSweep.load() == 0)
            SetMeasureEvent(measure_events::kChSweepEnd);
        return idle();
    }
    if (WaitsForTrigger(trigger) && EngineState().sweepTriggered.load() == 0)
        return idle();

    SweepContext c{host, *channel, params, {}, {}, false, {}};
    auto take = [](std::atomic<int>& flag) { return flag.exchange(0) != 0; };
    if (take(q.recall))
        return kRequestRecall;
    if (take(q.save))
        return kRequestSave;
    if (take(q.identityWrite))
        return kRequestIdentityWrite;
    if (take(q.triggerSettings))
        return kRequestTriggerSettings;
    // Cleared before the settings are read: a change from here on, even
    // during the last block, makes this sweep stale. The power-sweep copies
    // are taken first, so that a range changed between sweeps is this sweep's.
    CopyPowerSweepSettings(*channel, params);
    const bool changed = params->IsChanged() != 0;
    params->SetChanged(0);
    if (changed)
        channel->RestartTraceAverages();
    StartSweep(c);
    const CorrectedStorageScope storage(BlockLocalCorrectionSafe(*channel));
    if (const int rc = SweepBranches(c))
        return rc;
    if (SweepParamsChanged(params))
        return kSweepParamsChanged;
    // Under a trigger the channel waits for, a sweep during which a trace was
    // given another parameter did not fill it: the sweep is stale and the
    // trigger is served by the next one, as after a changed setting.
    if (trigger != TriggerSource::Internal && !TracesKeepTheirParameters(*channel, c.traceNames))
        return kSweepParamsChanged;
    Tail(host, *channel, params, true, c.traceNames);
    if (host.IsSimulationMode())
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return 0;
}

int MeasureChannelOfHost(IMeasureHost& host, int channel)
{
    CChannel* c = host.GetChannel(channel);
    if (!c)
        return 0;
    CChannelSweepParameter* params = c->GetSweepParameters();
    if (params->GetChannelNumber() != channel + 1)
        params->SetChannelNumber(channel + 1);
    return MeasureChannel(host, params);
}

bool ChannelStandardRequested(CChannel* channel)
{
    return channel && channel->IsMeasurePending();
}

bool SweepParamsChanged(const CChannelSweepParameter* params)
{
    return params && params->IsChanged() && params->RunModeSetting() != RunMode::Hold;
}

namespace
{
// Whether a channel the cycle sweeps is such: the one channel of the scope
// (or of an electronic calibration) when the cycle sweeps it alone, else any
// channel.
bool SweptChannelWhere(IMeasureHost& host, const std::function<bool(const CChannel&)>& is)
{
    const int count = host.GetChannelCount();
    const int ecal = EngineState().ecalRunning;
    auto in = [&](int i)
    {
        const CChannel* c = host.GetChannel(i);
        return c && is(*c);
    };
    if (count > 0 && (host.IsActiveChannelTrigger() || ecal))
        return in(std::clamp(ecal ? ecal - 1 : host.GetActiveChannel(), 0, count - 1));
    for (int i = 0; i < count; ++i)
        if (in(i))
            return true;
    return false;
}
} // namespace

bool SingleSweepToCome(IMeasureHost& host)
{
    return SweptChannelWhere(host,
                             [](const CChannel& c)
                             {
                                 const RunMode mode = c.GetSweepParameters()->RunModeSetting();
                                 return mode == RunMode::Single || (mode == RunMode::Continuous && c.IsSweepOwed());
                             });
}

bool SomeSweptChannelRuns(IMeasureHost& host)
{
    return SweptChannelWhere(host, [](const CChannel& c)
                             { return c.GetSweepParameters()->RunModeSetting() != RunMode::Hold; });
}

bool SweptChannelStandardRequested(IMeasureHost& host)
{
    return SweptChannelWhere(host, [](const CChannel& c) { return c.IsMeasurePending() != 0; });
}

void RestartChannelAveraging(CChannel* channel)
{
    if (!channel)
        return;
    channel->RestartAveraging();
    channel->RestartTraceAverages();
}

namespace
{
// Whether any trace of any channel satisfies test.
template <typename Test> bool AnyTrace(IMeasureHost& host, Test test)
{
    for (int ch = 0; ch < host.GetChannelCount(); ++ch)
    {
        CChannel* channel = host.GetChannel(ch);
        if (!channel)
            continue;
        for (int t = 0; t < channel->GetTraceCount(); ++t)
        {
            const CTrace* trace = channel->GetTrace(t);
            if (trace && test(*trace))
                return true;
        }
    }
    return false;
}

bool LimitFailed(const CTrace& trace)
{
    return trace.IsLimitTestRunning() && !(trace.IsLimitPassed() && trace.IsDrawnLimitPassed());
}

bool RippleFailed(const CTrace& trace)
{
    return trace.IsRippleTestRunning() && !trace.IsRipplePassed();
}
} // namespace

bool AllTracesPass(IMeasureHost& host)
{
    return !AnyTrace(host, [](const CTrace& t)
                     { return LimitFailed(t) || RippleFailed(t) || t.HasTestNotRunning(); });
}

bool AnyTraceFailed(IMeasureHost& host)
{
    return AnyTrace(host, [](const CTrace& t) { return LimitFailed(t) || RippleFailed(t); });
}
