// The channel object: construction, preset, destruction, colour tables and
// the calibration-standard request.
#include <algorithm>
#include <mutex>
#include <vector>

#include "core/globals.h"
#include "fixture/fixturemath.h"
#include "fixture/fixturesimulator.h"
#include "errcorr.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"

namespace
{
// Built-in trace colours (0x00BBGGRR), data and memory.
constexpr std::array<COLORREF, 16> kDataColors{
    0x0000FFFF, 0x00FFFF00, 0x00FF00FF, 0x0000FF00, 0x0000CCFF, 0x009999FF, 0x00FFCC99, 0x00CCCCFF,
    0x0099CC99, 0x00FF6633, 0x003333FF, 0x0033CCFF, 0x00BF9933, 0x0099FF00, 0x000099FF, 0x00BF3399};
// Entry i is a darker shade of data colour i: 0x0000FFFF goes with 0x0000C4C4.
constexpr std::array<COLORREF, 16> kMemoryColors{
    0x0000C4C4, 0x00C4C400, 0x00C400C4, 0x0000C400, 0x00009DC4, 0x007575C4, 0x00C49D75, 0x009D9DC4,
    0x00759D75, 0x00C45C27, 0x002727C4, 0x00279DC4, 0x00927527, 0x0075C400, 0x000075C4, 0x00922775};

// The process-wide data-trace and memory-trace colour tables, shared by every
// channel; filled by the first channel constructed.
std::vector<COLORREF> g_TraceColorTable;
std::vector<COLORREF> g_MemTraceColorTable;
// Guards both colour tables; they are shared, so a lock belonging to a single channel would not
// do.
std::mutex g_colorLock;

CChannel::CalSetDeleter g_calSetDeleter = nullptr;
// Atomic because it is read and written without a lock; TellFixtureMismatch loads it once, so the
// pointer it tests is the one it calls.
std::atomic<CChannel::FixtureMismatchNotice> g_fixtureMismatchNotice{nullptr};
} // namespace

void CChannel::SetCalSetDeleter(CalSetDeleter deleter)
{
    g_calSetDeleter = deleter;
}

void CChannel::SetFixtureMismatchNotice(FixtureMismatchNotice notice)
{
    g_fixtureMismatchNotice = notice;
}

// The refit comes first in the condition because it has to run even while notices are held back.
// The notice follows only if the refit reports something, no quiet scope is active and a network
// that does not fit is in use.
void CChannel::RefitFixtureNetworks()
{
    // A network dropped while its stage is off is told of when the stage is
    // switched on, not now.
    if (m_pFixtureSim->RefitUserNetworks() == 0 || m_nQuietFixtureRefit > 0 ||
        m_pFixtureSim->UnfitUserNetworksInUse() == 0)
        return;
    TellFixtureMismatch();
}

void CChannel::TellFixtureMismatch() const
{
    if (const FixtureMismatchNotice notice = g_fixtureMismatchNotice.load())
        notice(m_nChannel);
}

// Only an empty table is filled, so a later channel does not undo colours set through an earlier
// one.
void CChannel::FillColorTables()
{
    std::lock_guard lock(g_colorLock);
    if (g_TraceColorTable.empty())
        g_TraceColorTable.assign(kDataColors.begin(), kDataColors.end());
    if (g_MemTraceColorTable.empty())
        g_MemTraceColorTable.assign(kMemoryColors.begin(), kMemoryColors.end());
}

void CChannel::ResetColorTables()
{
    std::lock_guard lock(g_colorLock);
    g_TraceColorTable.assign(kDataColors.begin(), kDataColors.end());
    g_MemTraceColorTable.assign(kMemoryColors.begin(), kMemoryColors.end());
}

COLORREF CChannel::GetTraceColor(int i)
{
    std::lock_guard lock(g_colorLock);
    return i >= 0 && i < int(g_TraceColorTable.size()) ? g_TraceColorTable[size_t(i)] : 0;
}

COLORREF CChannel::GetMemTraceColor(int i)
{
    std::lock_guard lock(g_colorLock);
    return i >= 0 && i < int(g_MemTraceColorTable.size()) ? g_MemTraceColorTable[size_t(i)] : 0;
}

void CChannel::SetTraceColor(int i, COLORREF c)
{
    if (i < 0 || i >= kMaxTraces)
        return;
    {
        std::lock_guard lock(g_colorLock);
        // Gives the table exactly kMaxTraces entries, so the index checked above fits; entries
        // added here start as 0.
        g_TraceColorTable.resize(kMaxTraces);
        g_TraceColorTable[size_t(i)] = c;
    }
    // The table is shared, but only this channel's trace is recoloured, and only after the colour
    // lock has been released.
    if (i < m_nTraceCount)
        if (CTrace* t = GetTrace(i))
            t->SetDataColor(c);
}

void CChannel::SetMemTraceColor(int i, COLORREF c)
{
    if (i < 0 || i >= kMaxTraces)
        return;
    {
        std::lock_guard lock(g_colorLock);
        g_MemTraceColorTable.resize(kMaxTraces);
        g_MemTraceColorTable[size_t(i)] = c;
    }
    if (i < m_nTraceCount)
        if (CTrace* t = GetTrace(i))
            t->SetMemoryColor(c);
}

CChannel::CChannel(int channel)
    : m_nChannel(channel), m_pFixtureSim(std::make_unique<CFixtureSimulator>()),
      m_pSweepParam(std::make_unique<CChannelSweepParameter>())
{
    const InstrumentInfo& instrument = Instrument();
    for (SearchRange& r : m_searchRanges)
        r = {instrument.minFrequency, instrument.maxFrequency};
    m_dPowerSweepStart = instrument.minSourcePower;
    m_dPowerSweepStop = instrument.maxSourcePower;
    for (auto& level : m_dPathLevelOffset)
        level = -100;
    m_calSnapshot = {SweepType::LinearFrequency, instrument.minFrequency, instrument.maxFrequency, 201};
    m_segTable = SegmentTable::Default();
    // User networks of the fixture simulator must fit this channel's sweep.
    m_pFixtureSim->SetSweepSource(
        [this]
        {
            FixtureSweepGrid grid{GetPoints(), GetStartStimulus(), GetStopStimulus(), {}};
            // Held while the stimulus is copied, so that count and values belong together.
            std::lock_guard lock(TraceDataCritSect);
            const int n = std::clamp(m_nStimulusPoints, 0, kPoints);
            // The frequencies are passed on only when the stimulus array matches the points set.
            // When it holds another number, say 201 against 401 set, the list stays empty and only
            // points, start and stop describe the sweep.
            if (n == grid.points)
                grid.frequencies.assign(m_dStimulus.data(), m_dStimulus.data() + n);
            return grid;
        });
    FillColorTables();
}

CChannel::~CChannel()
{
    m_traces.clear();
    m_graphs.clear();
    // The sets are raw pointers, so nothing frees them with the channel unless this call does.
    ReleaseCalSets();
    FreeStandardArrays();
    for (auto& p : PortPairReadings)
        p.reset();
    for (auto& p : PortPairTransmission)
        p.reset();
    for (auto& t : m_pFactoryTerms)
        t.reset();
    for (auto& t : m_pPairTerms)
        t.reset();
}

// Takes the pointer by reference so that the slot itself becomes null; a second release of it then
// does nothing.
void CChannel::ReleaseCalSet(CCalSet*& set)
{
    if (set && g_calSetDeleter)
        g_calSetDeleter(set);
    set = nullptr;
}

void CChannel::ReleaseCalSets()
{
    for (auto* group : {m_pRespSet.data(), m_pOnePortSet.data()})
        for (int i = 0; i < kPorts; ++i)
            ReleaseCalSet(group[i]);
    for (CCalSet*& s : m_pPathSet)
        ReleaseCalSet(s);
    for (CCalSet*& s : m_pPairSet)
        ReleaseCalSet(s);
    // The TRL sets go with the channel too; keeping them would leak.
    for (CCalSet*& s : m_pTrlSet)
        ReleaseCalSet(s);
}

uint32_t CChannel::RequestStandardMeasurement(const std::vector<std::pair<int, int>>& pairs,
                                                        int mode)
{
    // Everything the engine reads is in place before the pending flag.
    {
        std::lock_guard lock(m_sweepPortsLock);
        m_sweepPorts = pairs;
    }
    m_nMeasureMode = mode;
    // fetch_add returns the old value, so with the counter at 7 the request gets 8, the same
    // number the counter now holds.
    const uint32_t id = m_nCalRequestId.fetch_add(1) + 1;
    // The release store pairs with an acquire load of the flag: a thread that sees 1 that way also
    // sees the ports, the mode and the id written above. There is one slot, so a request made
    // before the last was taken replaces its ports and mode.
    m_bMeasurePending.store(1, std::memory_order_release);
    return id;
}

std::vector<std::pair<int, int>> CChannel::GetSweepPortList() const
{
    std::lock_guard lock(m_sweepPortsLock);
    // Returns a copy, which the caller can walk after the lock is gone.
    return m_sweepPorts;
}

std::vector<std::pair<int, int>> CChannel::GetPortExtensionPorts() const
{
    std::lock_guard lock(m_sweepPortsLock);
    return m_portExtensionPorts;
}

void CChannel::SetPortExtensionPorts(std::vector<std::pair<int, int>> pairs)
{
    std::lock_guard lock(m_sweepPortsLock);
    m_portExtensionPorts = std::move(pairs);
}

void CChannel::Preset()
{
    {
        // The trace set changes under the data lock: a remote query on its
        // own thread looks traces up under it.
        std::lock_guard data(m_csData);
        // Traces go before graphs, and both before InitGraphsAndTraces builds the new set; passing
        // the current counts asks for all of them to be removed.
        RemoveTraces(m_nTraceCount);
        RemoveGraphs(m_nGraphCount);
        m_nTraceLayout = 0;
        InitGraphsAndTraces();
    }
    m_nActiveTrace = 0;
    m_bActive = 0;
    m_bStateFlagD = 0;
    m_bMaximizeTrace = 0;
    {
        // The correction reads the port extensions under the data lock.
        std::lock_guard data(m_csData);
        m_bPortExtOn = 0;
        m_dPortExtDelay.fill(0);
        m_bPortLoss1On.fill(0);
        m_bPortLoss2On.fill(0);
        m_dPortLoss1.fill(0);
        m_dPortFreq1.fill(0);
        m_dPortLoss2.fill(0);
        m_dPortFreq2.fill(0);
        m_dPortLossAtDc.fill(0);
    }
    m_bFourPortPortFlag.fill(1);
    m_nSpanMode = 0;
    m_bShowPortStimulus = 0;
    m_bAnnotActiveOnly = 1;
    m_nAnnotAlign = 0;
    m_bStateFlagC = 1;
    m_bShowTitle = 0;
    SetChannelTitle("");
    m_bCorrectionOn = 0;
    m_dPowerSlope = 0;
    m_bPowerSlopeOn = 0;
    m_dCwFreq = 100e6;
    const InstrumentInfo& instrument = Instrument();
    m_dPowerSweepStart = instrument.minSourcePower;
    m_dPowerSweepStop = instrument.maxSourcePower;
    m_pSweepParam->ResetDefaults();
    {
        // The preset resets the fixture simulator below: nothing to tell.
        const QuietFixtureRefit quiet(*this);
        ApplyStimulus();
    }
    m_dCalStart = 0;
    m_dCalStop = 1e15;
    m_bStateFlagB = 0;
    m_bMarkerCouple = 1;
    m_bSearchRangeCouple = 1;
    m_bMeasurePending = 0;
    m_bSweepDataValid = 0;
    m_bReadingOnStimulus = false;
    m_nRespOpenPort = m_nRespShortPort = m_nOnePortCalPort = 1;
    m_nRespThruPair = m_nOnePathPair = m_nTwoPortPair = m_nThreePortSet = m_nTrlCalPair = 0;
    {
        // Held only for the port list and released again before ClearAllCalibration, which takes
        // the calibration lock itself.
        std::lock_guard cal(m_csCal);
        m_calPorts.clear();
    }
    m_nCalKit = 10;
    m_nCalCollectState = 0;
    SetTriggerModeFlags(RunMode::Continuous);
    m_nSegOpt0 = m_nSegOpt1 = m_nSegOpt2 = m_nSegOpt3 = 0;
    m_nPointsBeforeSegments = 0;
    m_nCalMethod = 0;
    ClearAllCalibration(); // also the calibration-type matrix, under the calibration lock
    ReleaseStandardArrays();
    m_segTable = SegmentTable::Default();
    // The reset needs a reference impedance: the system value when the error correction exists,
    // otherwise kNormalOhm.
    m_pFixtureSim->Reset(g_pErrCorr ? g_pErrCorr->GetSystemZ0() : fixturemath::kNormalOhm);
    PaintCorrectionPane(0);
    UpdateStatusLine();
}

int CChannel::IsFixtureSimEnabled() const
{
    return m_pFixtureSim->IsEnabled() ? 1 : 0;
}

void CChannel::SetFixtureSimEnabled(bool on)
{
    CFixtureSimulator& f = *m_pFixtureSim;
    // An unchanged state returns here, so averaging is not set again and no notice is repeated.
    if (f.IsEnabled() == on)
        return;
    const bool singleEnded = f.IsPortDeembedEnabled() || f.IsPortImpedanceEnabled() ||
                             f.IsMatchingEnabled() || f.IsNetworkDeembedEnabled();
    f.SetEnabled(on);
    // Averaging is set again on traces that already have it on, as the switch can alter what they
    // average. Balanced traces are taken in any case, others only when at least one of the four
    // stages above is on.
    for (int i = 0; i < GetTraceCount(); ++i)
        if (CTrace* t = GetTrace(i); t && t->IsAveragingOn() && (t->IsBalanced() || singleEnded))
            t->SetAveraging(true);
    // A user network the sweep left while the simulator was off acts as a
    // thru now that it is on.
    if (on && f.UnfitUserNetworksInUse() > 0)
        TellFixtureMismatch();
}
