// The channel's record in a saved instrument or channel state, and the TRL
// auxiliary arrays saved beside it.
//
// A record is read in full into a StateRecord before anything reaches the
// channel, so a damaged record, or one that does not fit this channel's
// capacity, is refused and leaves the channel as it was.
//
// Whether the record carries the calibration block follows the save type.
// The first flag of item 14 (a flag no feature uses) holds a mark of its
// own, which a reader of the plain layout reads as false: it says whether
// the block follows, so a recall under another save type stays in step. A
// record without the mark (written elsewhere) is read by the current save
// type.
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/crcfile.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/utils.h"
#include "errcorr.h"
#include "model/calsetview.h"
#include "model/channel.h"
#include "model/recordio.h"

namespace
{
constexpr int32_t kNoCalBlockMark = 0x304C4143; // "CAL0"
constexpr int32_t kCalBlockMark = 0x314C4143;   // "CAL1"
constexpr int kMaxGraphs = 16;
constexpr int kMaxCalPairs = 12;
constexpr int kMaxKitIndex = 32;
constexpr uint64_t kSegmentBytes = 4 + 7 * 8;
constexpr uint64_t kCalSetStandardBytes = 12 * (9 * 8 + 4);

CChannel::CalSetIo g_calSetIo;
CChannel::SaveTypeQuery g_saveTypeQuery = nullptr;

bool CarriesCalBlock(int saveType)
{
    return saveType == 1 || saveType == 3;
}

bool CalIoInstalled()
{
    const auto& io = g_calSetIo;
    return io.isComplete && io.pointCount && io.hasStoredTerms && io.save && io.load && io.create;
}
} // namespace

// A set read from the file, owned here until the record is applied.
struct StagedCalSet
{
    bool present = false;
    CCalSet* set = nullptr;
};

struct CChannel::StateRecord
{
    // Made as the channel keeps it, on the thread that reads the file, and
    // taken over whole when the record is applied; null: absent in the file.
    using InstalledArray = LazyF;

    int traceLayout = 0;
    std::vector<std::vector<int>> graphTraces;
    std::vector<int> graphActive;
    std::vector<GraphStateRecord> graphs;
    std::vector<TraceRecord> traces;
    int stateFlagB = 0, markerCouple = 0, maximizeTrace = 0, annotActiveOnly = 0;
    int annotAlign = 0;
    int showTitle = 0;
    std::string title;
    int stateFlagC = 0, stateFlagD = 0, showPortStimulus = 0;
    double port1Start = 0, port1Stop = 0, port2Start = 0, port2Stop = 0;
    int channel = 0, activeTrace = 0;
    std::string note;
    int active = 0, portExtOn = 0;
    std::array<double, kPorts> extDelay{}, loss1{}, freq1{}, loss2{}, freq2{}, lossAtDc{};
    std::array<int, kPorts> loss1On{}, loss2On{};
    int trigContinuous = 0, trigSingle = 0, trigHold = 0;
    CChannelSweepParameter sweep;
    std::vector<double> stimulus;
    double powerSlope = 0, cwFreq = 0;
    int correctionOn = 0, powerSlopeOn = 0;
    double powerSweepStart = 0, powerSweepStop = 0, calStart = 0, calStop = 0;
    std::array<SearchRange, kSearchRanges> searchRanges{};
    SegmentTable segments;
    int calMethod = 0;
    bool calBlock = false;
    std::array<std::array<int, 4>, 4> calType{};
    std::array<StagedCalSet, kPorts> respSets, onePortSets;
    std::array<StagedCalSet, kPaths> pathSets;
    std::array<StagedCalSet, kPairs> pairSets;
    int lastSetPoints = -1;
    // The point count of the last set read per kind: response, one-port,
    // transmission, two-port (-1 when the file holds none of that kind).
    std::array<int, 4> lastKindPoints{-1, -1, -1, -1};
    std::array<InstalledArray, kPorts> stdOpen, stdShort, stdLoad;
    std::array<InstalledArray, kPaths> stdThruTrans, stdIsol, stdThruRefl;
    std::array<bool, kPaths> isolationMeasured{}; // the stored isolation array is not all zero
    std::vector<std::pair<int, int>> calPorts;
    int calKit = 0;
    // Worked out ahead (PrepareStagedPairTables); the apply hands them on.
    std::array<PreparedPairTable, kPairs> preparedPairs;

    ~StateRecord()
    {
        for (auto* group : {respSets.data(), onePortSets.data()})
            for (int i = 0; i < kPorts; ++i)
                ReleaseCalSet(group[i].set);
        for (StagedCalSet& s : pathSets)
            ReleaseCalSet(s.set);
        for (StagedCalSet& s : pairSets)
            ReleaseCalSet(s.set);
    }
};

const CChannel::CalSetIo& CChannel::GetCalSetIo()
{
    return g_calSetIo;
}

void CChannel::SetCalSetIo(const CalSetIo& io)
{
    g_calSetIo = io;
}

CChannel::SaveTypeQuery CChannel::SetSaveTypeQuery(SaveTypeQuery query)
{
    return std::exchange(g_saveTypeQuery, query);
}

int CChannel::GetSaveType()
{
    return g_saveTypeQuery ? g_saveTypeQuery() : 0;
}

// ---------------------------------------------------------------- save

void CChannel::SaveChannelState(CCrcFile& file)
{
    SaveChannelState(file, GetSaveType());
}

void CChannel::SaveChannelState(CCrcFile& file, int saveType)
{
    std::lock_guard lock(m_csData);
    const bool calBlock = CarriesCalBlock(saveType);
    file.WriteInt(m_nTraceLayout);
    file.WriteInt(int32_t(m_graphs.size()));
    for (const auto& g : m_graphs)
    {
        GraphStateRecord state = g->state;
        state.markerFontSize = g_MarkerFontSize;
        GraphStateRecord::Save(file, g->traces, g->activeTrace, state);
    }
    file.WriteInt(int32_t(m_traces.size()));
    for (const auto& [index, trace] : m_traces)
        trace->Save(file);
    for (int f : {m_bStateFlagB.load(), m_bMarkerCouple.load(), m_bMaximizeTrace.load(), m_bAnnotActiveOnly.load()})
        file.WriteBool(f != 0);
    file.WriteInt(m_nAnnotAlign);
    file.WriteBool(m_bShowTitle != 0);
    file.WriteString(GetChannelTitle());
    for (int f : {m_bStateFlagC, m_bStateFlagD, m_bShowPortStimulus})
        file.WriteBool(f != 0);
    for (double v : {m_dPort1Start, m_dPort1Stop, m_dPort2Start, m_dPort2Stop})
        file.WriteDouble(v);
    file.WriteInt(m_nChannel);
    file.WriteInt(m_nActiveTrace);
    file.WriteString(m_strChannelNote);
    file.WriteInt(calBlock ? kCalBlockMark : kNoCalBlockMark);
    file.WriteBool(m_bActive != 0);
    file.WriteBool(m_bPortExtOn != 0);
    for (size_t p = 0; p < kPorts; ++p)
    {
        file.WriteDouble(m_dPortExtDelay[p]);
        file.WriteBool(m_bPortLoss1On[p] != 0);
        file.WriteBool(m_bPortLoss2On[p] != 0);
        for (double v :
             {m_dPortLoss1[p], m_dPortFreq1[p], m_dPortLoss2[p], m_dPortFreq2[p], m_dPortLossAtDc[p]})
            file.WriteDouble(v);
    }
    for (int f : {m_bTrigContinuous.load(), m_bTrigSingle.load(), m_bTrigHold.load()})
        file.WriteBool(f != 0);
    m_pSweepParam->Save(file);
    {
        std::lock_guard data(TraceDataCritSect);
        recordio::WriteDoubles(file, m_dStimulus.data(), kPoints);
    }
    file.WriteDouble(m_dPowerSlope);
    file.WriteDouble(m_dCwFreq);
    file.WriteBool(m_bCorrectionOn != 0);
    file.WriteBool(m_bPowerSlopeOn != 0);
    for (double v :
         {m_dPowerSweepStart.load(), m_dPowerSweepStop.load(), m_dCalStart.load(), m_dCalStop.load()})
        file.WriteDouble(v);
    for (const SearchRange& r : m_searchRanges)
    {
        file.WriteDouble(r.start);
        file.WriteDouble(r.stop);
    }
    WriteSegmentTable(file, m_segTable);
    file.WriteInt(m_nCalMethod);
    if (calBlock)
        SaveCalBlock(file);
    // A calibration finished from another thread changes the pairs under the
    // calibration lock: they are written from a copy taken under it.
    const std::vector<std::pair<int, int>> calPorts = CopyCalPorts();
    file.WriteInt(int32_t(calPorts.size()));
    for (const auto& [a, b] : calPorts)
    {
        file.WriteInt(a);
        file.WriteInt(b);
    }
    file.WriteInt(m_nCalKit);
}

void CChannel::SaveCalBlock(CCrcFile& file)
{
    std::lock_guard cal(m_csCal);
    for (const auto& row : m_nCalType)
        for (int v : row)
            file.WriteInt(v);
    const bool io = CalIoInstalled();
    auto present = [&](const CCalSet* s) { return io && s && g_calSetIo.isComplete(s); };
    auto writeSet = [&](const CCalSet* s, bool withStoredFlag)
    {
        file.WriteBool(present(s));
        if (!present(s))
            return;
        if (withStoredFlag)
            file.WriteBool(g_calSetIo.hasStoredTerms(s));
        file.WriteInt(g_calSetIo.pointCount(s));
        g_calSetIo.save(s, file);
    };
    for (size_t p = 0; p < kPorts; ++p)
    {
        writeSet(m_pRespSet[p], false);
        writeSet(m_pOnePortSet[p], true);
    }
    for (const CCalSet* s : m_pPathSet)
        writeSet(s, false);
    for (const CCalSet* s : m_pPairSet)
        writeSet(s, true);
    auto writeArray = [&](const LazyF& a)
    {
        file.WriteBool(a != nullptr);
        if (a)
            recordio::WriteComplexF(file, a->data(), kPoints);
    };
    for (size_t p = 0; p < kPorts; ++p)
    {
        writeArray(m_pStdOpen[p]);
        writeArray(m_pStdShort[p]);
        writeArray(m_pStdLoad[p]);
    }
    for (size_t k = 0; k < kPaths; ++k)
    {
        writeArray(m_pStdThruTrans[k]);
        writeArray(m_pStdIsol[k]);
        writeArray(m_pStdThruRefl[k]);
    }
}

// ---------------------------------------------------------------- load

int CChannel::LoadChannelState(CCrcFile& file)
{
    return LoadChannelState(file, GetSaveType());
}

int CChannel::LoadChannelState(CCrcFile& file, int saveType)
{
    auto record = std::make_unique<StateRecord>();
    if (!ReadStateRecord(file, saveType, *record))
        return 0;
    std::lock_guard lock(m_csData);
    ApplyStateRecord(*record, CarriesCalBlock(saveType));
    return 1;
}

std::shared_ptr<CChannel::StateRecord> CChannel::ReadChannelState(CCrcFile& file, int saveType)
{
    auto record = std::make_shared<StateRecord>();
    if (!ReadStateRecord(file, saveType, *record))
        return nullptr;
    return record;
}

void CChannel::ApplyChannelState(StateRecord& record, int saveType)
{
    std::lock_guard lock(m_csData);
    ApplyStateRecord(record, CarriesCalBlock(saveType));
}

CChannel::StimulusChange CChannel::ApplyChannelStateTermsLater(StateRecord& record, int saveType)
{
    std::lock_guard lock(m_csData);
    StimulusChange change;
    ApplyStateRecord(record, CarriesCalBlock(saveType), &change);
    return change;
}

int CChannel::GetStagedTraceCount(const StateRecord& record)
{
    return int(record.traces.size());
}

int CChannel::GetStagedActiveMarker(const StateRecord& record, int trace)
{
    return trace >= 0 && size_t(trace) < record.traces.size()
               ? record.traces[size_t(trace)].markers.GetActiveMarker()
               : 0;
}

int CChannel::GetStagedHighestPort(const StateRecord& record)
{
    // Port numbers are the single digits of the names ("S31", "b2/a1,1").
    int highest = 0;
    for (const TraceRecord& t : record.traces)
        for (const char c : t.parameter)
            if (c >= '1' && c <= '9')
                highest = std::max(highest, c - '0');
    return highest;
}

bool CChannel::ReadStateRecord(CCrcFile& file, int saveType, StateRecord& r)
{
    auto flag = [&] { return file.ReadBool() ? 1 : 0; };
    const int traceCapacity = std::clamp(g_MaxTraces, 1, kMaxTraces);
    const int pointCapacity = std::clamp(g_MaxPoints, 1, kPoints);
    int n = 0;

    if (!recordio::HasBytes(file, 8))
        return false;
    r.traceLayout = file.ReadInt();
    if (GraphCountForLayout(r.traceLayout) == 0)
        return false;
    if (!recordio::ReadCount(file, kMaxGraphs, 4, n) || n < 1)
        return false;
    r.graphs.resize(size_t(n));
    r.graphTraces.resize(size_t(n));
    r.graphActive.resize(size_t(n));
    for (size_t i = 0; i < size_t(n); ++i)
        if (!GraphStateRecord::Read(file, kMaxTraces, r.graphTraces[i], r.graphActive[i], r.graphs[i]))
            return false;

    if (!recordio::ReadCount(file, traceCapacity, 4, n) || n < 1)
        return false;
    r.traces.resize(size_t(n));
    for (TraceRecord& t : r.traces)
        if (!CTrace::ReadRecord(file, t))
            return false;

    r.stateFlagB = flag();
    r.markerCouple = flag();
    r.maximizeTrace = flag();
    r.annotActiveOnly = flag();
    r.annotAlign = file.ReadInt();
    r.showTitle = flag();
    r.title = file.ReadString();
    r.stateFlagC = flag();
    r.stateFlagD = flag();
    r.showPortStimulus = flag();
    for (double* v : {&r.port1Start, &r.port1Stop, &r.port2Start, &r.port2Stop})
        *v = file.ReadDouble();
    r.channel = file.ReadInt();
    r.activeTrace = file.ReadInt();
    r.note = file.ReadString();
    const int32_t mark = file.ReadInt();
    r.calBlock = mark == kCalBlockMark ? true : mark == kNoCalBlockMark ? false : CarriesCalBlock(saveType);
    r.active = flag();
    r.portExtOn = flag();
    for (size_t p = 0; p < kPorts; ++p)
    {
        r.extDelay[p] = file.ReadDouble();
        r.loss1On[p] = flag();
        r.loss2On[p] = flag();
        for (double* v : {&r.loss1[p], &r.freq1[p], &r.loss2[p], &r.freq2[p], &r.lossAtDc[p]})
            *v = file.ReadDouble();
    }
    r.trigContinuous = flag();
    r.trigSingle = flag();
    r.trigHold = flag();
    r.sweep.Load(file);
    if (file.IsReadPastEnd() || r.sweep.GetPoints() < 1 || r.sweep.GetPoints() > pointCapacity)
        return false;
    // The settings the instrument is sent.
    const CChannelSweepParameter& sweep = r.sweep;
    if (!recordio::AllNumbers({sweep.GetStart(), sweep.GetStop(), sweep.GetCenter(), sweep.GetSpan(),
                               sweep.GetIfBandwidth(), sweep.GetPower(), sweep.GetMeasDelay()}) ||
        sweep.GetMeasDelay() < 0.0 || sweep.GetMeasDelay() > kMaxMeasDelay)
        return false;

    r.stimulus.resize(kPoints);
    if (!recordio::ReadDoubles(file, r.stimulus.data(), kPoints))
        return false;
    r.powerSlope = file.ReadDouble();
    r.cwFreq = file.ReadDouble();
    r.correctionOn = flag();
    r.powerSlopeOn = flag();
    for (double* v : {&r.powerSweepStart, &r.powerSweepStop, &r.calStart, &r.calStop})
        *v = file.ReadDouble();
    if (!recordio::AllNumbers({r.powerSlope, r.cwFreq, r.powerSweepStart, r.powerSweepStop}))
        return false;
    for (SearchRange& s : r.searchRanges)
    {
        s.start = file.ReadDouble();
        s.stop = file.ReadDouble();
    }

    // A table holds at most kSegmentTableRows rows.
    if (!recordio::ReadCount(file, kSegmentTableRows, kSegmentBytes, n))
        return false;
    if (!ReadSegmentRows(
            n, pointCapacity, [&] { return file.ReadBool(); }, [&] { return file.ReadDouble(); }, r.segments))
        return false;
    r.calMethod = file.ReadInt();

    if (r.calBlock && !ReadCalBlock(file, r))
        return false;

    if (!recordio::ReadCount(file, kMaxCalPairs, 8, n))
        return false;
    for (int k = 0; k < n; ++k)
    {
        const int a = file.ReadInt();
        const int b = file.ReadInt();
        if (a < 1 || a > kPorts || b < 1 || b > kPorts)
            return false;
        r.calPorts.emplace_back(a, b);
    }
    r.calKit = file.ReadInt();
    return !file.IsReadPastEnd();
}

bool CChannel::ReadCalBlock(CCrcFile& file, StateRecord& r)
{
    for (auto& row : r.calType)
        for (int& v : row)
            v = file.ReadInt();
    auto readSet = [&](StagedCalSet& slot, int terms, bool withStoredFlag, int kind)
    {
        if (!recordio::HasBytes(file, 4))
            return false;
        slot.present = file.ReadBool();
        if (!slot.present)
            return true;
        // A set needs the calibration code to be read at all.
        if (!CalIoInstalled())
            return false;
        const bool stored = withStoredFlag && file.ReadBool();
        int points = 0;
        if (!recordio::ReadCount(file, kPoints, 8, points) ||
            !recordio::HasBytes(file, 4 + kCalSetStandardBytes + uint64_t(points) * 8))
            return false;
        slot.set = g_calSetIo.create(terms, points, stored);
        if (!slot.set || !g_calSetIo.load(slot.set, file) || file.IsReadPastEnd())
            return false;
        r.lastSetPoints = points;
        r.lastKindPoints[size_t(kind)] = points;
        return true;
    };
    for (size_t p = 0; p < kPorts; ++p)
        if (!readSet(r.respSets[p], 1, false, 0) || !readSet(r.onePortSets[p], 3, true, 1))
            return false;
    for (StagedCalSet& s : r.pathSets)
        if (!readSet(s, 2, false, 2))
            return false;
    for (StagedCalSet& s : r.pairSets)
        if (!readSet(s, 12, true, 3))
            return false;
    std::vector<ComplexF> values; // read here, then placed as the channel keeps them
    auto readArray = [&](StateRecord::InstalledArray& a)
    {
        if (!recordio::HasBytes(file, 4))
            return false;
        if (!file.ReadBool())
            return true;
        values.resize(kPoints);
        if (!recordio::ReadComplexF(file, values.data(), kPoints))
            return false;
        AssignLazy(a, values.data(), kPoints);
        return true;
    };
    for (size_t p = 0; p < kPorts; ++p)
        if (!readArray(r.stdOpen[p]) || !readArray(r.stdShort[p]) || !readArray(r.stdLoad[p]))
            return false;
    for (size_t k = 0; k < kPaths; ++k)
    {
        if (!readArray(r.stdThruTrans[k]) || !readArray(r.stdIsol[k]) || !readArray(r.stdThruRefl[k]))
            return false;
        // The file has no isolation flags; a calibration made without
        // isolation stores a zero isolation array, so a stored one that is
        // not all zero was measured and the recalled calibration uses it.
        const ComplexF* iso = Data(r.stdIsol[k]);
        r.isolationMeasured[k] =
            iso && std::any_of(iso, iso + kPoints, [](const ComplexF& v) { return v != ComplexF(); });
    }
    return !file.IsReadPastEnd();
}

void CChannel::PrepareStagedPairTables(StateRecord& r, const CErrCorr& math)
{
    // As BuildFullTwoPortTermTable will find the channel once the record's
    // sets, standards and switches are in place, before its factory terms.
    if (!r.calBlock || r.sweep.SweepTypeSetting() == SweepType::PowerSweep)
        return;
    const int n = std::clamp(r.sweep.GetPoints(), 1, kPoints);
    for (int pair = 0; pair < kPairs; ++pair)
    {
        const CCalSet* set = r.pairSets[size_t(pair)].set;
        if (!set || !CalSetView(set).IsComplete() || CalSetView(set).PointCount() <= 0)
            continue;
        const std::pair<int, int> ports = GetPortPair(2 * pair + 1);
        const size_t a = size_t(ports.first - 1);
        const size_t b = size_t(ports.second - 1);
        const size_t forward = size_t(2 * pair);
        const size_t reverse = forward + 1;
        PairTableInputs in;
        in.set = set;
        if (!(CalSetView(set).HasTerms() && CalSetView(set).TermCount() == 12))
        {
            in.standards = {Data(r.stdOpen[a]),           Data(r.stdShort[a]),          Data(r.stdLoad[a]),
                            Data(r.stdIsol[forward]),     Data(r.stdThruRefl[forward]), Data(r.stdThruTrans[forward]),
                            Data(r.stdOpen[b]),           Data(r.stdShort[b]),          Data(r.stdLoad[b]),
                            Data(r.stdIsol[reverse]),     Data(r.stdThruRefl[reverse]), Data(r.stdThruTrans[reverse])};
            // A standard the record lacks is the channel's own: not known here.
            if (!HasPairStandards(in.standards))
                continue;
        }
        in.x = r.stimulus.data();
        in.n = n;
        in.noIsolation = !r.isolationMeasured[forward];
        in.unknownThru = CalSetView(set).IsUnknownThru();
        PreparedPairTable& prepared = r.preparedPairs[size_t(pair)];
        prepared.table = WorkOutPairTable(in, math);
        prepared.inputs = in;
        prepared.systemZ0 = math.GetSystemZ0();
    }
}

void CChannel::PrepareStagedFactoryTerms(const StateRecord& r, const ChannelFactoryData& data)
{
    // A power sweep's terms are those of its CW frequency, worked out apart.
    if (r.sweep.SweepTypeSetting() != SweepType::PowerSweep)
        PrepareFactoryTermsOn(data, r.stimulus.data(), std::clamp(r.sweep.GetPoints(), 1, kPoints));
}

void CChannel::ApplyStateRecord(StateRecord& r, bool applyCal, StimulusChange* termsLater)
{
    // The recalled fixture block, applied after this, names the networks
    // that act: those of the settings before it are not worth a message.
    const QuietFixtureRefit quiet(*this);
    // Graph windows and traces change only as far as their counts differ.
    m_nTraceLayout = r.traceLayout;
    const int g = int(r.graphs.size());
    if (g > int(m_graphs.size()))
        CreateGraphs(g - int(m_graphs.size()));
    else
        RemoveGraphs(int(m_graphs.size()) - g);
    m_nGraphCount = g;
    for (size_t i = 0; i < size_t(g); ++i)
    {
        ChannelGraph& graph = *m_graphs[i];
        graph.traces = r.graphTraces[i];
        graph.activeTrace = r.graphActive[i];
        graph.state = r.graphs[i];
        g_MarkerFontSize = r.graphs[i].markerFontSize;
    }
    const int t = int(r.traces.size());
    {
        // The trace set changes under the data lock (remote queries look
        // traces up under it).
        std::lock_guard data(m_csData);
        if (t > m_nTraceCount)
            AddTraces(t - m_nTraceCount);
        else
            RemoveTraces(m_nTraceCount - t);
        m_nTraceCount = t;
    }
    for (int i = 0; i < t; ++i)
        GetTrace(i)->ApplyRecord(r.traces[size_t(i)]);
    SyncTraceAveraging();
    AssignTracesToGraphs();
    ShowGraphs(t);
    LayoutGraphs();

    m_bStateFlagB = r.stateFlagB;
    m_bMarkerCouple = r.markerCouple;
    m_bMaximizeTrace = r.maximizeTrace;
    m_bAnnotActiveOnly = r.annotActiveOnly;
    m_nAnnotAlign = r.annotAlign;
    m_bShowTitle = r.showTitle;
    SetChannelTitle(r.title);
    m_bStateFlagC = r.stateFlagC;
    m_bStateFlagD = r.stateFlagD;
    m_bShowPortStimulus = r.showPortStimulus;
    m_dPort1Start = r.port1Start;
    m_dPort1Stop = r.port1Stop;
    m_dPort2Start = r.port2Start;
    m_dPort2Stop = r.port2Stop;
    m_nChannel = r.channel;
    // An active trace the record does not hold would select no trace.
    m_nActiveTrace = r.activeTrace >= 0 && r.activeTrace < t ? r.activeTrace : 0;
    // The traces were dealt before the record's active trace was known: the
    // graph that shows it takes it as its own, as a dealing after it would.
    if (!m_graphs.empty() && m_nActiveTrace < t)
        m_graphs[size_t(m_nActiveTrace % int(m_graphs.size()))]->activeTrace = m_nActiveTrace;
    m_strChannelNote = r.note;
    m_bActive = r.active;
    m_bPortExtOn = r.portExtOn;
    m_dPortExtDelay = r.extDelay;
    m_bPortLoss1On = r.loss1On;
    m_bPortLoss2On = r.loss2On;
    m_dPortLoss1 = r.loss1;
    m_dPortFreq1 = r.freq1;
    m_dPortLoss2 = r.loss2;
    m_dPortFreq2 = r.freq2;
    m_dPortLossAtDc = r.lossAtDc;
    m_bTrigContinuous = r.trigContinuous;
    m_bTrigSingle = r.trigSingle;
    m_bTrigHold = r.trigHold;
    m_pSweepParam->AssignRecord(r.sweep);
    const int points = m_pSweepParam->GetPoints();
    for (auto& [index, trace] : m_traces)
        trace->SetTimeDomainPoints(points);
    // Coupled by the recalled switch from the recalled active trace: the
    // channel's own earlier switch and trace would overwrite the markers of
    // an uncoupled state with those of whatever trace was active before.
    // The copy comes after the recalled sweep range, which it maps a time
    // axis onto; the range the channel had before would move the markers.
    if (m_bMarkerCouple)
        CopyCoupledMarkers(t);

    {
        std::lock_guard data(m_csData);
        std::lock_guard trace(TraceDataCritSect);
        // The readings are of the points swept last: over other recalled
        // points they are no sweep of these, and a Touchstone save would
        // write them against the recalled frequencies. (The stimulus worked
        // out from the recalled sweep below is compared with these.)
        if (m_bReadingOnStimulus)
        {
            const int had = std::clamp(m_nStimulusPoints, 0, kPoints);
            const int now = std::clamp(points, 1, std::clamp(g_MaxPoints, 1, kPoints));
            if (had != now || size_t(now) > r.stimulus.size() ||
                !std::equal(m_dStimulus.data(), m_dStimulus.data() + had, r.stimulus.data()))
            {
                m_bReadingOnStimulus = false;
                m_bSweepDataValid = 0;
            }
        }
        // Pages of zeros beyond the points (as saved from released pages)
        // are released rather than written.
        m_dStimulus.Assign(r.stimulus.data(), r.stimulus.size());
    }
    m_dPowerSlope = r.powerSlope;
    m_dCwFreq = r.cwFreq;
    m_bCorrectionOn = r.correctionOn;
    m_bPowerSlopeOn = r.powerSlopeOn;
    m_dPowerSweepStart = r.powerSweepStart;
    m_dPowerSweepStop = r.powerSweepStop;
    m_dCalStart = r.calStart;
    m_dCalStop = r.calStop;

    m_searchRanges = r.searchRanges;
    m_segTable = std::move(r.segments);
    m_nPointsBeforeSegments = 0; // the recalled sweep's own points stand
    m_nCalMethod = r.calMethod;
    if (applyCal && r.calBlock)
        ApplyCalBlock(r);
    {
        std::lock_guard cal(m_csCal);
        m_calPorts = r.calPorts;
    }
    // Kits 0..32 exist; anything else takes the default user kit.
    m_nCalKit = r.calKit < 0 || r.calKit > kMaxKitIndex ? 11 : r.calKit;

    // The recalled sweep's points, and the recalled traces' limits over them.
    if (termsLater)
    {
        *termsLater = ApplyStimulusPoints();
        // The sets and standards the tables were worked out from are the
        // channel's now; the pair tables that follow take them (a power
        // sweep, which has none, builds none).
        if (applyCal && r.calBlock && !termsLater->powerSweep)
        {
            std::lock_guard cal(m_csCal);
            m_preparedPairs = std::move(r.preparedPairs);
        }
        return;
    }
    ApplyStimulus();
    UpdateStatusLine();
}

void CChannel::ApplyCalBlock(StateRecord& r)
{
    std::lock_guard data(TraceDataCritSect);
    std::lock_guard cal(m_csCal);
    m_nCalType = r.calType;
    auto take = [](StagedCalSet& staged, CCalSet*& slot)
    {
        if (!staged.present)
            return;
        ReleaseCalSet(slot);
        slot = staged.set;
        staged.set = nullptr;
    };
    for (size_t p = 0; p < kPorts; ++p)
    {
        take(r.respSets[p], m_pRespSet[p]);
        take(r.onePortSets[p], m_pOnePortSet[p]);
    }
    for (size_t k = 0; k < kPaths; ++k)
        take(r.pathSets[k], m_pPathSet[k]);
    for (size_t k = 0; k < kPairs; ++k)
        take(r.pairSets[k], m_pPairSet[k]);
    // Files of earlier versions may hold sets left complete under cells a
    // later calibration cleared or gave to another method; the correction
    // would still take them for a parameter that shows no such calibration.
    RetireSupersededSets();
    // An array absent in the file leaves the channel's as it was.
    auto store = [](StateRecord::InstalledArray& a, LazyF& to)
    {
        if (a)
            to = std::move(a);
    };
    for (size_t p = 0; p < kPorts; ++p)
    {
        store(r.stdOpen[p], m_pStdOpen[p]);
        store(r.stdShort[p], m_pStdShort[p]);
        store(r.stdLoad[p], m_pStdLoad[p]);
    }
    for (int k = 0; k < kPaths; ++k)
    {
        m_bPathIsolOn[size_t(k)] = r.isolationMeasured[size_t(k)] ? 1 : 0;
        store(r.stdThruTrans[size_t(k)], m_pStdThruTrans[size_t(k)]);
        store(r.stdIsol[size_t(k)], m_pStdIsol[size_t(k)]);
        store(r.stdThruRefl[size_t(k)], m_pStdThruRefl[size_t(k)]);
    }
    // The calibration stimulus is that of the calibration the recalled method
    // names: a set of another kind may be kept from an older calibration at
    // another point count, and taking its count would mark the stimulus as
    // changed and send the current calibration through the factory
    // pre-correction.
    const int kind = r.calMethod == 1 || r.calMethod == 2   ? 0
                     : r.calMethod == 4                     ? 1
                     : r.calMethod == 3 || r.calMethod == 5 ? 2
                     : r.calMethod >= 6 && r.calMethod <= 8 ? 3
                                                            : -1;
    const int methodPoints = kind >= 0 ? r.lastKindPoints[size_t(kind)] : -1;
    if (methodPoints >= 0)
        m_nCalPoints = methodPoints;
    else if (r.lastSetPoints >= 0)
        m_nCalPoints = r.lastSetPoints;
}

// ---------------------------------------------------------------- TRL arrays

void CChannel::SaveTrlArray(CCrcFile& file, int pair) const
{
    static const std::vector<double> kZeros(kPoints, 0.0);
    const double* data = pair >= 0 && pair < kPairs ? GetTrlData(pair) : nullptr;
    recordio::WriteDoubles(file, data ? data : kZeros.data(), kPoints);
}

int CChannel::LoadTrlArray(CCrcFile& file, int pair)
{
    std::vector<double> values(kPoints);
    if (pair < 0 || pair >= kPairs || !recordio::ReadDoubles(file, values.data(), kPoints))
        return 0;
    AssignLazy(m_pTrlData[size_t(pair)], values.data(), values.size());
    return 1;
}
