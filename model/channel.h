#pragma once

#include <array>
#include <atomic>
#include <complex>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "calparastd.h"
#include "core/colorref.h"
#include "core/pointarray.h"
#include "core/relaxedatomic.h"
#include "model/channelsweepparameter.h"
#include "model/channelview.h"
#include "model/errortermtable.h"
#include "model/graphstaterecord.h"
#include "model/searchfunction.h"
#include "model/sweepsegment.h"
#include "model/traceformatconverter.h"
#include "model/trace.h"

class CCalSet;
class CErrCorr;
class CCrcFile;
class CFixtureSimulator;
class CGraphView;
struct ChannelFactoryData;

// What the channel asked its window to show since the counters were last
// read. The channel's window and graphs belong to the plot; until a window
// is attached the channel only records the requests, so every operation runs
// without a display. Counted by whichever thread changes the channel.
struct ChannelViewRequests
{
    std::atomic<int> layoutGraphs{0};
    std::atomic<int> statusLine{0};
    std::atomic<int> markerMenu{0};
    std::atomic<int> searchPanels{0};
    std::atomic<int> correctionState{0};
    std::atomic<int> correctionPane{-1};      // last code painted into status pane 1
    std::atomic<int> activeChannelNotices{0}; // the main window was told of a new active trace
    std::atomic<int> lastActiveTrace{-1};
    std::atomic<int> graphRepaints{0};  // marker moves asked the graphs to repaint
    std::atomic<int> forcedRepaints{0}; // one-off repaints while screen updates are off
};

// One graph window of a channel as the channel sees it: the traces it shows
// (trace t sits in graph t mod graph count), its active trace and whether it
// is shown. The widget is the plot's and stays null without a display.
struct ChannelGraph
{
    std::vector<int> traces;
    int activeTrace = 0;
    bool shown = false;
    GraphStateRecord state;
    CGraphView* widget = nullptr;
};

struct SearchRange
{
    // Set by a page or a link while the searches and the paint read them.
    RelaxedAtomic<double> start = 0;
    RelaxedAtomic<double> stop = 0;
};

// Calibration-time sweep recorded with the installed calibration.
struct CalSnapshot
{
    SweepType sweepType = SweepType::LinearFrequency;
    double start = 0;
    double stop = 0;
    int points = 201;
};

// One measurement channel: sweep settings, stimulus, traces and graphs,
// port extensions, calibration data and the raw and measured buffers of the
// engine. Constructible without a display.
//
// Locks, in the order they may be taken: m_csData (measured and corrected
// data, the trace set, the port-extension settings), then the process-wide
// TraceDataCritSect (trace buffers), then m_csCal (calibration terms and
// sets); m_dStimulus is written under both m_csData and TraceDataCritSect and
// read under either; the
// sweep parameters' own mutex is innermost. Marker moves take the named
// "TraceMutex" (after "mutex" where both are held) before TraceDataCritSect,
// so no thread holds TraceDataCritSect while it moves a marker.
class CChannel
{
  public:
    using ComplexF = std::complex<float>;
    using ComplexD = std::complex<double>;
    static constexpr int kPoints = 20001;
    static constexpr int kPorts = 4;
    static constexpr int kPaths = 12;
    static constexpr int kPairs = 6;
    // Calibration method codes, also the cells of the calibration-type matrix.
    static constexpr int kCalMethodResponseOpen = 1;
    static constexpr int kCalMethodResponseShort = 2;
    static constexpr int kCalMethodResponseThru = 3;
    static constexpr int kCalMethodFullOnePort = 4;
    static constexpr int kCalMethodOnePath = 5;
    static constexpr int kMaxTraces = 16;
    static constexpr int kSearchRanges = 16;
    static constexpr int kPeakListSize = 10000;

    explicit CChannel(int channel);
    virtual ~CChannel();
    CChannel(const CChannel&) = delete;
    CChannel& operator=(const CChannel&) = delete;

    // Calibration sets belong to the calibration code, which installs how
    // they are released (none installed: no set can exist).
    using CalSetDeleter = void (*)(CCalSet*);
    static void SetCalSetDeleter(CalSetDeleter deleter);

    // Who tells the user that a sweep change left user networks of a
    // channel's fixture simulator (by 0-based channel index) without data
    // that fit the sweep. Called on the thread that changed the sweep, under
    // the channel's data locks: it must only queue its message.
    using FixtureMismatchNotice = void (*)(int channel);
    static void SetFixtureMismatchNotice(FixtureMismatchNotice notice);

    // How the channel state file stores calibration sets; the calibration
    // code installs it. Without it no set can exist, so a state saved here
    // holds none and a state holding one is refused.
    struct CalSetIo
    {
        bool (*isComplete)(const CCalSet*) = nullptr;
        int (*pointCount)(const CCalSet*) = nullptr;
        bool (*hasStoredTerms)(const CCalSet*) = nullptr;
        // CCalSet::Save and CCalSet::Load with the frequency array.
        void (*save)(const CCalSet*, CCrcFile&) = nullptr;
        bool (*load)(CCalSet*, CCrcFile&) = nullptr;
        // new CCalSet, then CCalSet::Init (term count, point count, stored-terms flag).
        CCalSet* (*create)(int terms, int points, bool storedTerms) = nullptr;
        // What the correction reads and marks of a set; without them a set
        // is never used for correction.
        int (*termCount)(const CCalSet*) = nullptr;
        const double* (*frequencies)(const CCalSet*) = nullptr;
        const std::complex<float>* (*pointTerms)(const CCalSet*, int point) = nullptr;
        const CalParaStd* (*standards)(const CCalSet*) = nullptr;
        void (*setComplete)(CCalSet*, int complete) = nullptr;
        // A full two-port set calibrated with an unknown thru.
        bool (*isUnknownThru)(const CCalSet*) = nullptr;
    };
    static void SetCalSetIo(const CalSetIo& io);
    static const CalSetIo& GetCalSetIo();

    // The save type of the save-type page (0 State, 1 State & Cal, 2 State
    // & Trace, 3 All); the page installs the query (none: 0). Returns the
    // query it replaces, for one who installs its own for a while.
    using SaveTypeQuery = int (*)();
    static SaveTypeQuery SetSaveTypeQuery(SaveTypeQuery query);
    static int GetSaveType();

    // --- channel state file (channel_statefile.cpp)
    // Appends the channel record; the calibration block goes with save types 1 and 3.
    void SaveChannelState(CCrcFile& file);
    void SaveChannelState(CCrcFile& file, int saveType);
    // Reads the record from a loaded file and rebuilds the channel: 1, or 0
    // with the channel unchanged when the record is damaged or does not fit.
    int LoadChannelState(CCrcFile& file);
    int LoadChannelState(CCrcFile& file, int saveType);
    void SaveTrlArray(CCrcFile& file, int pair) const;
    // 1, or 0 (nothing stored) when the pair or the data is not whole.
    int LoadTrlArray(CCrcFile& file, int pair);
    // The two steps of LoadChannelState, for a reader that checks a whole
    // file before it changes anything: the record read in full (null when
    // damaged or not fitting this channel), then applied.
    struct StateRecord;
    // Reads no member: a record can be read before any channel exists.
    static std::shared_ptr<StateRecord> ReadChannelState(CCrcFile& file, int saveType);
    void ApplyChannelState(StateRecord& record, int saveType);
    // What a change of the stimulus points leaves for its terms.
    struct StimulusChange
    {
        int points = 0;
        bool fewer = false; // fewer points than before
        bool powerSweep = false;
    };
    // ApplyChannelState without the terms of the recalled stimulus and the
    // status line: ApplyStimulusTerms(change), then UpdateStatusLine, finish it.
    StimulusChange ApplyChannelStateTermsLater(StateRecord& record, int saveType);
    static int GetStagedTraceCount(const StateRecord& record);
    // Work on a staged record ahead of its apply, on any thread (nothing of
    // a channel is read): the full two-port term tables of the pairs the
    // record brings, on the stimulus it stores, with `math`'s settings; and
    // the factory terms of that stimulus from `data` (kept where channels on
    // it find them). The apply takes what still fits and works out the rest.
    static void PrepareStagedPairTables(StateRecord& record, const CErrCorr& math);
    static void PrepareStagedFactoryTerms(const StateRecord& record, const ChannelFactoryData& data);
    static int GetStagedActiveMarker(const StateRecord& record, int trace);
    // The highest port a recalled trace's parameter names (an S-parameter's
    // two ports, a wave's receivers and its source); 0 for none.
    static int GetStagedHighestPort(const StateRecord& record);

    // --- limit and ripple table files (channel_limitfiles.cpp)
    void SaveLimitTable(CCrcFile& file, int trace);
    // Verifies the opened file: 1 and the table replaced, or 0 and the table kept.
    int LoadLimitTable(CCrcFile& file, int trace);
    void SaveRippleTable(CCrcFile& file, int trace);
    int LoadRippleTable(CCrcFile& file, int trace);
    // Limit arrays over the channel's stimulus: built now for a trace whose
    // limit test is on, before its next test for any other.
    void RebuildTraceLimits();
    void RebuildTraceLimits(CTrace& trace);

    // --- object (channel.cpp)
    void Preset();
    // Sets the calibration request (pairs, mode, then the pending flag) and
    // returns its number, which the engine reports back when it served it.
    uint32_t RequestStandardMeasurement(const std::vector<std::pair<int, int>>& pairs, int mode);
    void SetCalMeasureKind(int kind) { m_nMeasureKind = kind; }
    int GetCalMeasureKind() const { return m_nMeasureKind; }
    void SetChannelIndex(int channel) { m_nChannel = channel; }
    ChannelViewRequests& ViewRequests() { return m_view; }
    static COLORREF GetTraceColor(int i);
    static COLORREF GetMemTraceColor(int i);
    void SetTraceColor(int i, COLORREF c);
    void SetMemTraceColor(int i, COLORREF c);
    // Puts back the built-in colours (the configuration loader writes its own).
    static void ResetColorTables();

    // --- traces and graphs (channel_traces.cpp)
    void AddTraces(int n);
    void RemoveTraces(int n);
    void CreateGraphs(int n);
    void RemoveGraphs(int n);
    void AssignTracesToGraphs();
    static int GraphCountForLayout(int code);
    void InitGraphsAndTraces();
    void ShowGraphs(int n);
    void SetTraceCount(int n);
    void SetGraphCount(int code);
    ChannelGraph* GetActiveTraceGraph();
    ChannelGraph* GetGraph(int i);
    int GetGraphCount() const { return m_nGraphCount; }
    int GetTraceLayout() const { return m_nTraceLayout; }
    void SetTraceDisplayType(int trace, DisplayType type);
    void NotifyMarkerMenu();
    int GetActiveTrace() const { return m_nActiveTrace; }
    void SetActiveTrace(int trace) { m_nActiveTrace = trace; }
    CTrace* GetTrace(int index);
    const CTrace* GetTrace(int index) const;
    void ResetTraceScale(int index);

    // --- filled in with the calibration state and window
    //     (channel_calibration.cpp, channel_window.cpp); until then they
    //     record the request
    void RefreshCorrectionState();
    void LayoutGraphs();
    void UpdateStatusLine();
    // Repaints the graphs (any thread; nothing without a window).
    void InvalidateGraphs();
    // One repaint whether screen updates are on or off.
    void RepaintGraphsOnce();
    // The channel's window; null without a display. The window detaches
    // itself before it goes.
    void SetView(CChannelView* view) { m_pView.store(view); }
    CChannelView* GetView() const { return m_pView.load(); }

    // --- stimulus and ranges (channel_stimulus.cpp)
    double GetStartStimulus() const;
    double GetStopStimulus() const;
    double GetCenterStimulus() const;
    double GetSpanStimulus() const;
    void SetStartStimulus(double hz, bool apply);
    void SetStopStimulus(double hz, bool apply);
    void SetCenterStimulus(double hz, bool apply);
    void SetSpanStimulus(double hz, bool apply);
    // Points beyond the instrument's point capacity are refused (0).
    int SetSweepPoints(int n, bool apply);
    void SetStimulusAll(double start, double stop, double center, double span);
    double GetDisplayStartX(int trace) const;
    double GetDisplayStopX(int trace) const;
    void ApplyStimulus();
    // ApplyStimulus in two steps, for a recall that works out the terms of
    // many channels at once after the points: the points and limits, then
    // the factory and pair terms on them (safe on another thread while
    // nothing else changes the channel and the sweep is parked).
    StimulusChange ApplyStimulusPoints();
    void ApplyStimulusTerms(const StimulusChange& change);
    // ApplyStimulusTerms in its two parts, for a caller that shares them
    // out: the factory terms (false: no pair tables follow, a power sweep),
    // then the pair tables, which never read the factory terms (the two may
    // run side by side).
    bool ApplyStimulusFactoryTerms(const StimulusChange& change);
    void BuildPairTermTables();
    void ApplyPowerSweepTerms();
    // 1 done, 0 refused (a segment table whose points pass the capacity).
    int SetSweepType(SweepType type);
    SweepType SweepTypeSetting() const;
    // The same as the type's code (files, remote commands).
    int SetSweepType(int type);
    int GetSweepType() const;
    void CheckCalRange(double start, double stop);
    void ClampMarkersToSpan();
    void ClampSearchRanges();
    void RecalcTraceAxes();
    void SaveSegmentTable(CCrcFile& file) const;
    // Reads an opened file: 1 and the table replaced, or 0 and nothing
    // changed (damaged file, truncated table, a table no sweep can hold).
    int LoadSegmentTable(CCrcFile& file);
    int FindStimulusBracket(double* x, const double* const arrays[3], double a, double b, double lo[3],
                            double hi[3]) const;
    const double* GetStimulusArray() const { return m_dStimulus.data(); }
    // Points the stimulus array holds (the sweep's point count, bounded by capacity).
    int GetStimulusPointCount() const;
    SegmentTable& GetSegmentTable() { return m_segTable; }
    const SegmentTable& GetSegmentTable() const { return m_segTable; }
    // Points of the switched-on segments, -1 when one is not a usable count
    // or more segments are on than one sweep carries.
    static long SegmentPointTotal(const SegmentTable& table);
    // The options and rows of a segment table that follow its row count, as
    // the segment file and a channel record both hold them (per row its
    // state, then seven values), each field taken by the caller's own reads
    // so that each file keeps its own account of data cut short. False when
    // the count is negative or above kSegmentTableRows, a value is no number,
    // a row's own delay (with the delay column on) lies outside 0 to
    // kMaxSegmentRowDelay, or the switched-on rows are no points a channel of
    // pointCapacity sweeps.
    static bool ReadSegmentRows(int count, long pointCapacity, const std::function<bool()>& readBool,
                                const std::function<double()>& readDouble, SegmentTable& table);
    // The table as both files hold it: its row count, then what
    // ReadSegmentRows reads.
    static void WriteSegmentTable(CCrcFile& file, const SegmentTable& table);
    double GetCwFrequency() const { return m_dCwFreq; }
    void SetCwFrequency(double hz);
    // The frequency of every point when the stimulus is no frequency (the CW
    // frequency of a power sweep, whose stimulus is a power), else 0: each
    // point's stimulus is its frequency.
    double GetFixedPointFrequency() const;
    double GetPowerSweepStart() const { return m_dPowerSweepStart; }
    double GetPowerSweepStop() const { return m_dPowerSweepStop; }
    void SetPowerSweepStart(double dbm);
    void SetPowerSweepStop(double dbm);
    void SetFactoryData(const ChannelFactoryData* data)
    {
        m_pFactoryData = data;
        m_factoryTermsStimulus.clear();
    }
    std::pair<int, int> GetFactoryIndex(int point) const { return m_factoryIndex[size_t(point)]; }
    const CErrorTermTable* GetFactoryTerms(int port) const { return m_pFactoryTerms[size_t(port)].get(); }
    SearchRange GetSearchRange(int i) const { return m_searchRanges[size_t(i)]; }
    void SetSearchRange(int i, SearchRange r) { m_searchRanges[size_t(i)] = r; }
    double GetCalStart() const { return m_dCalStart; }
    double GetCalStop() const { return m_dCalStop; }
    void SetCalRange(double start, double stop);
    int IsCorrectionOn() const { return m_bCorrectionOn; }
    // Switched, correction starts every averaging trace's average again.
    void SetCorrectionOn(int on);
    // Rebuilds a pair's full two-port term table from its calibration (or
    // takes the one worked out ahead from the record it was recalled with,
    // when that was made from the same inputs).
    void BuildFullTwoPortTermTable(int pair);
    int GetTermTableBuilds() const { return m_nTermTableBuilds; }
    // Of those, the builds that took a table worked out ahead of a recall.
    int GetPreparedPairTablesTaken() const { return m_nPreparedPairTablesTaken; }

    // --- calibration state (channel_calibration.cpp)
    enum class CalSlot
    {
        Response,    // per port - 1
        OnePort,     // per port - 1
        Path,        // per path index
        FullTwoPort, // per pair index
        Trl,         // per pair index
    };
    // The set of a slot (null when none); installing replaces and frees the old one.
    CCalSet* GetCalSet(CalSlot slot, int index) const;
    void InstallCalSet(CalSlot slot, int index, CCalSet* set);
    void SetCalMethod(int method) { m_nCalMethod = method; }
    void UpdateCalTypeMatrix(int method);
    // The method-6 update for a TRL calibration of pair index 0..5.
    void UpdateTrlCalTypeMatrix(int pair);
    int GetCalType(int receiver, int source) const
    {
        return m_nCalType[size_t(receiver - 1)][size_t(source - 1)];
    }
    int GetCalMethodCode() const;
    int ClearPortCal(int a, int b);
    void SaveCalStimulus();
    void UpdateCorrectionStatus(unsigned code);
    // Paints a status code into the correction pane whatever the switch:
    // preset and recall show "OFF" this way.
    void PaintCorrectionPane(int code);
    static constexpr int kCorrectionPaneOff = 0; // "OFF"
    // True while a calibration corrects some parameter of the channel.
    bool HasCalibration() const;
    void SetResponseOpenPort(int port)
    {
        m_nRespOpenPort = port >= 1 && port <= kPorts ? port : m_nRespOpenPort.load();
    }
    void SetResponseShortPort(int port)
    {
        m_nRespShortPort = port >= 1 && port <= kPorts ? port : m_nRespShortPort.load();
    }
    void SetOnePortCalPort(int port)
    {
        m_nOnePortCalPort = port >= 1 && port <= kPorts ? port : m_nOnePortCalPort.load();
    }
    void SetResponseThruPair(int path)
    {
        m_nRespThruPair = path >= 0 && path < kPaths ? path : m_nRespThruPair.load();
    }
    void SetOnePathPair(int path) { m_nOnePathPair = path >= 0 && path < kPaths ? path : m_nOnePathPair.load(); }
    void SetTwoPortPair(int pair) { m_nTwoPortPair = pair >= 0 && pair < kPairs ? pair : m_nTwoPortPair.load(); }
    void SetThreePortSet(int set) { m_nThreePortSet = set >= 0 && set < 4 ? set : m_nThreePortSet.load(); }
    void SetTrlPairIndex(int pair) { m_nTrlCalPair = pair >= 0 && pair < kPairs ? pair : m_nTrlCalPair.load(); }
    int GetTrlPairIndex() const { return m_nTrlCalPair; }
    void GetOnePathPair(int& sourcePort, int& path) const;
    void GetTwoPortPair(int& lowPort, int& highPort) const;
    void GetThreePortSet(int& p1, int& p2, int& p3) const;
    void SetPathIsolation(int path, int on) { m_bPathIsolOn[size_t(path)] = on ? 1 : 0; }
    bool IsPathIsolationOn(int path) const
    {
        return path >= 0 && path < kPaths && m_bPathIsolOn[size_t(path)];
    }
    // The adapter delay (s) in the thru of pair selection 0..5; 0 none.
    void SetThruTime(int pair, double s);
    double GetThruTime(int pair) const
    {
        return pair >= 0 && pair < kPairs ? m_dThruTime[size_t(pair)] : 0.0;
    }
    void RestartAveraging();
    // Every trace that averages starts its average again with the channel's
    // factor: the sweeps in it measured the settings before a change.
    void RestartTraceAverages();
    // The channel's averaging factor; every trace that averages starts over
    // with it and shows it in its "[Avg n/f]" tag.
    void SetAverageFactor(int factor);
    // Whether the calibration of S(receiver, source) can correct it: false
    // for a pair (port pair, three- or four-port set) whose set is missing
    // or incomplete, so that it is shown uncorrected.
    bool IsCorrectionPathAvailable(int receiver, int source) const;
    int GetCorrectionPaneCode() const { return m_nCorrectionPane; }

    // --- calibration requests, measured standards, standard choices and
    //     port selections (channel_calrequest.cpp)
    // The engine takes a pending request (clearing the flag) and reports its
    // number with the outcome (0 measured, else the failure) before it
    // sets the calibration-read event.
    uint32_t TakeStandardRequest();
    void CompleteStandardRequest(uint32_t id, int result);
    // True once request `id` was served; its outcome goes to *result.
    bool IsStandardRequestServed(uint32_t id, int* result) const;
    // Takes back a request the engine has not taken yet; true when it was.
    bool WithdrawStandardRequest(uint32_t id);
    // Measured flags: kinds 1 open, 2 short, 3 load by port 1..4; 4 thru and
    // 5 isolation by path 0..11. Other kinds or indexes read 0 and change nothing.
    // A flag counts over the stimulus points it was set over: once the points
    // are others, the standard reads as not measured (its reading belongs to
    // another sweep), and again as measured when the same points come back.
    int GetStandardMeasured(int kind, int index) const;
    void SetStandardMeasured(int kind, int index, int on);
    // Frees the measured array(s) of a standard (a thru has two).
    void FreeMeasuredStandard(int kind, int index);
    // The standard-index table: 3(p-1) + 0..2 open, short, load of port p;
    // 12 + v the thru of path v.
    std::array<int, 24> GetStandardIndexTable() const;
    void SetStandardIndexEntry(int entry, int standard);
    // Entries that name no standard of a kit with `count` standards become 0.
    void SanitizeStandardIndexTable(int count);
    // One entry as SanitizeStandardIndexTable leaves it.
    static int SanitizedStandardIndex(int entry, int count);
    void SetCalKitIndex(int index); // 0..32, others ignored
    int GetCalKitIndex() const { return m_nCalKit; }
    void SetPairCalDone(int pair, int on);
    // 1 while the three-port calibration of set 0..3, or the four-port
    // calibration, is installed; cleared with the channel's calibration.
    int GetThreePortCalMarker(int set) const
    {
        return set >= 0 && set < 4 ? m_nThreePortMarker[size_t(set)] : 0;
    }
    void SetThreePortCalMarker(int set, int on)
    {
        if (set >= 0 && set < 4)
            m_nThreePortMarker[size_t(set)] = on ? 1 : 0;
    }
    int GetFourPortCalMarker() const { return m_nFourPortMarker; }
    void SetFourPortCalMarker(int on) { m_nFourPortMarker = on ? 1 : 0; }
    int GetResponseOpenPort() const { return m_nRespOpenPort; }
    int GetResponseShortPort() const { return m_nRespShortPort; }
    int GetOnePortCalPort() const { return m_nOnePortCalPort; }
    int GetResponseThruPair() const { return m_nRespThruPair; }
    int GetOnePathPairIndex() const { return m_nOnePathPair; }
    int GetTwoPortCalPair() const { return m_nTwoPortPair; }
    int GetThreePortCalSet() const { return m_nThreePortSet; }
    void SetTwoPortCalPair(int pair) { SetTwoPortPair(pair); }
    void SetThreePortCalSet(int set) { SetThreePortSet(set); }
    // TRL measured flags of pair index 0..5: the thru; the reflect on the
    // pair's lower (side 0) and higher (side 1) port; the line forward
    // (direction 0) and reverse (1). Other indexes read 0 and change nothing.
    // Like the other standards' flags, each counts over its own stimulus points only.
    int GetTrlThruMeasured(int pair) const;
    void SetTrlThruMeasured(int pair, int on);
    int GetTrlReflectMeasured(int pair, int side) const;
    void SetTrlReflectMeasured(int pair, int side, int on);
    int GetTrlLineMeasured(int pair, int direction) const;
    void SetTrlLineMeasured(int pair, int direction, int on);
    // The five flags of the pair cleared.
    void ClearTrlMeasured(int pair);
    // Whether every TRL reading array of the pair holds data.
    bool HasTrlReadings(int pair) const;

    // --- per-point correction (channel_correction.cpp)
    ComplexD CorrectPoint(ComplexD value, int receiver, int source, double stimulus, int point);
    void GetOnePortTerms(int port0, const CCalSet* set, double stimulus, ComplexD terms[3], int point);
    int GetResponseTerm(int port0, const CCalSet* set, double stimulus, ComplexD term[1], int point);
    int GetTransmissionTerms(int path, const CCalSet* set, double stimulus, ComplexD terms[2], int point);
    void GetFactoryOnePortTerms(int port0, double stimulus, ComplexD terms[3], int point);
    void GetFactoryTransmissionTerm(int path, double frequency, ComplexD term[1], int point);
    // false when the pair has no term table (nothing written).
    bool GetCalTermsLocked(int pair, const CCalSet* set, double stimulus, ComplexD terms[12], int point);
    int IsCalStimulusChanged() const;
    int IsPairCalibrated(int receiver, int source) const;
    int IsPairInCalPairList(int a, int b) const;
    // A pair's extension delay and loss; the caller holds the data lock.
    double GetPortPairDelay(int a, int b) const;
    double GetPortPairLoss(int a, int b, double frequency) const;
    void CopyFactoryBracketTable(std::pair<int, int>* destination);

    // --- system correction (channel_systemcorrection.cpp)
    ComplexD SystemCorrectPoint(ComplexD value, int receiver, int source, double hz, int point);
    // The same over the points [first, end), values[p - first] for point p:
    // the settings and the terms are taken once for the block.
    void SystemCorrectBlock(ComplexD* values, int receiver, int source, int first, int end);
    void SystemCorrectStandards(int port1, int port2, ComplexD* standards, int count, double hz, int point);

    // --- data accessors (channel_dataaccess.cpp)
    int GetSpanMode() const { return m_nSpanMode; }
    void SetSpanMode(int mode) { m_nSpanMode = mode; }
    int GetMeasureStatus() const { return m_nMeasureStatus; }
    void SetMeasureStatus(int status) { m_nMeasureStatus = status; }
    int GetCalCollectState() const { return m_nCalCollectState; }
    void SetCalCollectState(int state) { m_nCalCollectState = state; }
    // The method and ports of a remote calibration (SENS:CORR:COLL:METH),
    // which its Save reads: 1-3 response open/short/thru, 4 full one-port,
    // 5 full two-port, 6 one-path, 7/8 full three/four-port, 9-11 TRL.
    int GetCollectMethod() const { return m_nCollectMethod; }
    void SetCollectMethod(int method) { m_nCollectMethod = method; }
    const std::vector<int>& GetCollectPorts() const { return m_collectPorts; }
    void SetCollectPorts(std::vector<int> ports) { m_collectPorts = std::move(ports); }
    int GetCalMethod() const { return m_nCalMethod; }
    void SetPointRange(int first, int end, std::pair<int, int> pair);
    void GetPointRange(int& first, int& last, int& span) const;
    std::pair<int, int> GetCurrentPair() const { return m_curPair; }
    int GetThreePortList(int& p1, int& p2, int& p3) const;
    int FindCalPairWithPort(int port, int unused, std::pair<int, int>& pair, int& member) const;
    // The calibrated pairs: changed only under the calibration lock
    // (GetCritSect), which the readers below take; every other reader,
    // the sweep among them, takes a copy (CopyCalPorts).
    std::vector<std::pair<int, int>>& GetCalPorts() { return m_calPorts; }
    std::vector<std::pair<int, int>> CopyCalPorts() const;

    // --- calibration and raw data arrays (channel_caldata.cpp)
    void SetCollectedOpenPoint(int port, int point, ComplexF v);
    void SetCollectedShortPoint(int port, int point, ComplexF v);
    void SetCollectedLoadPoint(int port, int point, ComplexF v);
    void SetCollectedThruTransmissionPoint(int path, int point, ComplexF v);
    void SetCollectedThruReflectionPoint(int path, int point, ComplexF v);
    void SetCollectedIsolationPoint(int path, int point, ComplexF v);
    void SetEcalStatePoint(int port, int point, ComplexF v);
    // table 0..5 for T1..T6, row = 4 x pair + S-parameter index
    void SetTrlTablePoint(int table, int row, int point, ComplexF v);
    void SetFactoryPathPoint(int path, int point, ComplexD v);
    void SetPortPairTransmissionPoint(int path, int point, ComplexD v);
    void SetPortPairReadingPoint(int port, int point, ComplexD test, ComplexD reference);
    void SetRawTransmissionPoint(int path, int point, ComplexF v);
    void SetRawSourcePoint(int port, int index, ComplexF v);
    void SetInstalledOpenPoint(int port, int point, ComplexF v);
    void SetInstalledShortPoint(int port, int point, ComplexF v);
    void SetInstalledLoadPoint(int port, int point, ComplexF v);
    void SetInstalledThruTransmissionPoint(int path, int point, ComplexF v);
    void SetInstalledThruReflectionPoint(int path, int point, ComplexF v);
    void SetInstalledIsolationPoint(int path, int point, ComplexF v);
    // Which installed standard: a port's open, short or load, a path's thru
    // transmission, thru reflection or isolation.
    enum class InstalledStandard
    {
        Open,
        Short,
        Load,
        ThruTransmission,
        ThruReflection,
        Isolation
    };
    // A measured standard of n points (zero without one) installed as a
    // whole, in its stored form: magnitude and unwrapped phase.
    void InstallStandard(InstalledStandard which, int index, const ComplexF* measured, int n);
    void SetTrlDataPoint(int pair, int point, double v);
    const ComplexF* GetCollectedOpen(int port) const;
    const ComplexF* GetCollectedShort(int port) const;
    const ComplexF* GetCollectedLoad(int port) const;
    const ComplexF* GetCollectedThruTransmission(int path) const;
    const ComplexF* GetCollectedThruReflection(int path) const;
    const ComplexF* GetCollectedIsolation(int path) const;
    const ComplexF* GetEcalState(int port) const;
    const ComplexF* GetInstalledOpen(int port) const;
    const ComplexF* GetInstalledShort(int port) const;
    const ComplexF* GetInstalledLoad(int port) const;
    const ComplexF* GetInstalledThruTransmission(int path) const;
    const ComplexF* GetInstalledThruReflection(int path) const;
    const ComplexF* GetInstalledIsolation(int path) const;
    const double* GetTrlData(int pair) const;
    const ComplexD* GetFactoryPointsA(int port) const;
    const ComplexD* GetFactoryPathData(int path) const;
    // Factory path k's reading at a point; zero (no term) beyond the points
    // its array holds: a sweep set up on more points than the terms were
    // last worked out for (the points set, the stimulus still to follow).
    ComplexD FactoryPathReading(int path, int point) const;
    const ComplexD* GetPortPairTransmission(int path) const;
    const ComplexD* GetPortPairReadings(int port) const;
    ComplexF* GetRawReceiverArray(int path);
    ComplexF* GetRawComplexArray(int port);
    double GetPathLevelOffset(int path) const { return m_dPathLevelOffset[size_t(path)]; }
    void SetPathLevelOffset(int path, double db) { m_dPathLevelOffset[size_t(path)] = db; }
    void GetTrlReadings(int pair, int point, ComplexD a[8], ComplexD b[8], ComplexD c[8]);
    void FreeStandardArrays();
    // The collected and installed standards of the calibrations whose done
    // marks ClearAllCalibration clears read as zero afterwards and their
    // memory goes back (TRL's and the ECal states, whose marks stay, are
    // kept); with the measurement thread parked.
    void ReleaseStandardArrays();
    void ClearAllCalibration();
    // The channel's S-parameter store: array 4 (i - 1) + (j - 1) holds S(i, j).
    ComplexD* GetSParamArray(int index) { return m_sParam.data() + size_t(index) * kPoints; }
    int* TraceCompleteFlags() { return m_bTraceComplete.data(); }
    int& PairMeasured(int receiver, int source) { return m_bPairMeasured[size_t(receiver)][size_t(source)]; }

    // --- port extensions (channel_portext.cpp); ports 0..3, not validated
    // The port-extension settings: written by the pages, the remote commands
    // and the automatic port extension (on the measurement thread), read by
    // the correction, all under the data lock.
    int GetPortExtState() const;
    // The same for a caller that holds the data lock (the per-point correction).
    int GetPortExtStateLocked() const { return m_bPortExtOn; }
    int SetPortExtState(int on);
    double GetPortExtValue(int port) const;
    int SetPortExtValue(int port, double s);
    int GetPortLoss1On(int port) const;
    int SetPortLoss1On(int port, int on);
    double GetPortLoss1(int port) const;
    int SetPortLoss1(int port, double db);
    double GetPortFreq1(int port) const;
    int SetPortFreq1(int port, double hz);
    int GetPortLoss2On(int port) const;
    int SetPortLoss2On(int port, int on);
    double GetPortLoss2(int port) const;
    int SetPortLoss2(int port, double db);
    double GetPortFreq2(int port) const;
    int SetPortFreq2(int port, double hz);
    double GetPortLossAtDc(int port) const;
    int SetPortLossAtDc(int port, double db);
    int GetAutoPortExtSelected(int port) const { return m_bAutoPortExtSel[size_t(port)]; }
    int SetAutoPortExtSelected(int port, int on);

    // --- accessors and marker remapping (channel_accessors.cpp)
    int GetPoints() const;
    int GetAveragingFactor() const;
    double GetIfBandwidth() const;
    void SetIfBandwidth(double hz);
    double GetMeasDelay() const;
    void SetMeasDelay(double s);
    CChannelSweepParameter* GetSweepParameters() { return m_pSweepParam.get(); }
    const CChannelSweepParameter* GetSweepParameters() const { return m_pSweepParam.get(); }
    std::recursive_mutex& GetCritSect() { return m_csCal; }
    std::recursive_mutex& GetCritSect() const { return m_csCal; }
    std::recursive_mutex& GetDataCritSect() const { return m_csData; }
    int GetChannelIndex() const { return m_nChannel; }
    int GetTraceCount() const { return m_nTraceCount; }
    CTraceFormatConverter& GetFormatConverter() { return m_formatConverter; }
    int IsTriggerContinuous() const { return m_bTrigContinuous; }
    int IsTriggerSingle() const { return m_bTrigSingle; }
    int IsTriggerHold() const { return m_bTrigHold; }
    void SetTriggerModeFlags(int continuous, int single, int hold);
    // The one flag of the run mode set, the others cleared.
    void SetTriggerModeFlags(RunMode mode);
    // Single arms a sweep the channel then owes; hold withdraws it.
    void SetRunMode(RunMode mode);
    void SetRunMode(int mode); // the mode's code
    // A single sweep was asked for and no sweep begun after it has ended yet;
    // it stays owed when the channel turns continuous meanwhile, and its
    // first continuous sweep then pays it.
    bool IsSweepOwed() const { return m_bSweepOwed; }
    void SetSweepOwed(bool owed) { m_bSweepOwed = owed; }
    void SetMarkerAnnotationAlign(int align) { m_nAnnotAlign = align; }
    // The (receive, source) pairs of the standard request last raised
    // (RequestStandardMeasurement); a copy, taken under the lists' lock.
    std::vector<std::pair<int, int>> GetSweepPortList() const;
    // The (receive, source) pairs the next port-extension request sweeps: a
    // list of its own, so that a standard request waiting meanwhile (another
    // link's calibration) keeps the pairs it asked for.
    std::vector<std::pair<int, int>> GetPortExtensionPorts() const;
    void SetPortExtensionPorts(std::vector<std::pair<int, int>> pairs);
    void GetSweepRange(double& start, double& stop) const;
    // Moves the markers of a trace (the active one by default) onto the axis
    // its time-domain switch now gives: time values after switching on,
    // frequencies after switching off.
    void RemapMarkersForTimeDomain(int trace = -1);
    // Linear frequency/time mapping of a trace's axis: direction 1 frequency
    // to time, 0 time to frequency.
    double MapFrequencyTime(int trace, double x, int direction) const;
    void FitMarkersToTimeRange(int trace);
    int IsMarkerCouple() const { return m_bMarkerCouple; }
    void SetMarkerCouple(int on) { m_bMarkerCouple = on; }
    int IsMeasurePending() const { return m_bMeasurePending; }
    int GetMeasureMode() const { return m_nMeasureMode; }
    int GetCalKit() const { return m_nCalKit; }
    int IsActive() const { return m_bActive; }
    void SetActive(int on) { m_bActive = on; }
    int IsMaximizeTrace() const { return m_bMaximizeTrace; }
    void SetMaximizeTrace(int on) { m_bMaximizeTrace = on; }
    int IsFixtureSimEnabled() const;
    // The fixture simulator's master switch. Switching it changes what the
    // balanced traces measure (balanced or single-ended parameter) and what
    // the others measure while a single-ended stage is on: the averages of
    // those traces start again.
    void SetFixtureSimEnabled(bool on);
    void SetMeasurePending(int on) { m_bMeasurePending = on; }
    void SetMeasureMode(int mode) { m_nMeasureMode = mode; }
    int IsSweepDataValid() const { return m_bSweepDataValid; }
    void SetSweepDataValid(int on) { m_bSweepDataValid = on; }
    // The readings the channel holds were swept on its present stimulus
    // points. A sweep sets it; a change of the points' number or values
    // clears it together with the sweep-data flag, and a held channel's
    // refresh, which works over those readings, then sets neither.
    bool IsReadingOnStimulus() const { return m_bReadingOnStimulus; }
    void SetReadingOnStimulus(bool on) { m_bReadingOnStimulus = on; }
    // A digest of the present stimulus points (their number and values):
    // equal digests, the same points.
    uint64_t GetStimulusDigest() const { return m_stimulusDigest.load(); }
    std::vector<std::string>& GetCorrectedParams() { return m_correctedParams; }
    // Options 0..3 of the segment table as copied when a segment file was loaded.
    int GetSegmentOptionCopy(int i) const;
    // The status line's copy of one option when the table's own changes.
    void SetSegmentOptionCopy(int i, int value);
    int IsSearchRangeCouple() const { return m_bSearchRangeCouple; }
    int IsAnnotActiveOnly() const { return m_bAnnotActiveOnly; }
    void SetAnnotActiveOnly(int on) { m_bAnnotActiveOnly = on ? 1 : 0; }
    int GetMarkerAnnotationAlign() const { return m_nAnnotAlign; }
    // "Frequency": the marker readouts show the stimulus text.
    int IsAnnotStimulusShown() const { return m_bAnnotShowStimulus; }
    void SetAnnotStimulusShown(int on) { m_bAnnotShowStimulus = on ? 1 : 0; }
    int IsTitleShown() const { return m_bShowTitle; }
    void SetTitleShown(int on) { m_bShowTitle = on; }
    // Set on the interface thread while a link's query copies it: both under
    // the title's own lock.
    std::string GetChannelTitle() const
    {
        std::lock_guard lock(m_titleLock);
        return m_strTitle;
    }
    void SetChannelTitle(const std::string& title)
    {
        std::lock_guard lock(m_titleLock);
        m_strTitle = title;
    }
    int IsPortStimulusShown() const { return m_bShowPortStimulus; }
    void SetPortStimulusShown(int on) { m_bShowPortStimulus = on; }
    void GetPortStimulus(double& start1, double& stop1, double& start2, double& stop2) const;
    void SetPortStimulus(double start1, double stop1, double start2, double stop2);
    CFixtureSimulator* GetFixtureSimulator() { return m_pFixtureSim.get(); }
    const CFixtureSimulator* GetFixtureSimulator() const { return m_pFixtureSim.get(); }

    // --- marker operations, coupling and readouts (channel_markers.cpp)
    // Moves marker m (15 = reference) of a trace, clamped to a linear or
    // power sweep's axis; with coupling on every trace's marker m follows.
    // A discrete marker lands on a measured point of the trace's x axis: the
    // nearest one. point: the measured point the marker is placed on, kept
    // where x is the stimulus of two points (the join of two sweep segments)
    // so that the readout is that point's; by default, and wherever the
    // move or a clamp changes x, the readout is taken from x alone, which at
    // a shared stimulus is the first of its points. A move to the stimulus
    // the marker stands at keeps its point.
    void SetMarkerStimulus(int trace, int marker, double x, int point = MarkerPoint::kNoPoint);
    // The point a marker was placed on at a stimulus two points share (see
    // SetMarkerStimulus), or -1 where its readout is taken from its stimulus
    // alone: also when the trace's x axis no longer has that point there.
    int PlacedPoint(const CTrace& trace, const MarkerPoint& marker) const;
    // The measured point marker m (15 = reference) of the trace stands on:
    // its placed point, else the first point whose stimulus is the marker's;
    // -1 when it lies between points.
    int MarkerPointIndex(int trace, int marker) const;
    // Which measured point MeasuredPointNear takes.
    enum class PointSnap
    {
        Nearest,
        AtOrBelow, // the first point when x is below the axis
        AtOrAbove, // the last point when x is above the axis
    };
    // The stimulus of a measured point of the trace's x axis (the stimulus
    // array, or the time-domain axis while its transform is on) near x; x
    // itself without the trace or points.
    double MeasuredPointNear(int trace, double x, PointSnap snap);
    // Whether marker m (15 = reference) of the trace moves only to measured
    // points.
    bool IsMarkerDiscreteOn(int trace, int marker) const;
    void AddMarkers(int n);
    void RemoveMarkers(int n);
    void RemoveAllMarkers();
    void AddReferenceMarker();
    void RemoveReferenceMarker();
    void ApplyMarkerCoupling(int on);
    void MarkerSearchByMode(int trace, int marker, SearchFunction function);
    void MarkerSearchPeak(int trace, int marker, SearchFunction function, int tracking);
    void MarkerSearchTarget(int trace, int marker, SearchFunction function, int tracking);
    void EditActiveMarker();
    int HasBalancedTrace();
    void CopyMarkersToOtherTraces(int source);
    void CopyCoupledMarkers(int n);
    // The positions of the source's markers on the x axis of the trace
    // `destination` (its time axis while its transform is on).
    void CopyMarkerPositions(int source, int destination, int n, int refFlag, std::vector<MarkerPoint>& list,
                             MarkerPoint& ref) const;
    // Linear interpolation of y at x0 over the channel's points: 1, or 0
    // (the first point's value) when start equals stop.
    int ValueAtStimulus(double start, double stop, const double* x, double x0, const double* y, double& value,
                        double lower[2], double upper[2]) const;
    void RecomputeMarkerValues(int trace);
    // Readouts of a trace's markers from its displayed arrays.
    void UpdateMarkerValues(int trace);
    void ShowMarkerEntry(double value);
    void SyncTraceAveraging();
    // Averaging on or off for every trace, restarted with the channel's factor.
    void SetTraceAveraging(bool on);

    // The numeric entry bar as the marker operations drive it; the user
    // interface installs it (none: no entry is shown).
    struct MarkerEntryRequest
    {
        std::string title;
        double minimum = 0, maximum = 0, smallStep = 0, largeStep = 0, value = 0;
        int valueKind = 43; // marker stimulus
        // The channel whose active trace's marker the entry moves.
        CChannel* channel = nullptr;
    };
    class MarkerEntryBar
    {
      public:
        virtual ~MarkerEntryBar() = default;
        virtual void Show(const MarkerEntryRequest& request) = 0;
        // Shows the value in the bar while the bar is shown and edits a
        // marker stimulus (value kind 43). Called from any thread: the bar
        // asks what it edits on its own thread, where the user opens
        // another entry.
        virtual void ShowMarkerStimulus(double value) = 0;
    };
    static void SetMarkerEntryBar(MarkerEntryBar* bar);
    // Whether screen updates are on; the display settings install the
    // query (none: on). Tracking, bandwidth results and repaints follow it.
    using DisplayUpdateQuery = bool (*)();
    static void SetDisplayUpdateQuery(DisplayUpdateQuery query);
    static bool IsDisplayUpdateOn();

    // --- marker search ranges (channel_searchranges.cpp)
    // What a range line dragged on a graph sets, as it is, on the active
    // marker's range of a trace: code 100 the start, 101 the stop, 102 both.
    // Without multiple ranges the coupled traces take it too.
    void SetSearchRangeLimit(int trace, int code, double value);
    // With the couple flag on, value becomes the single-range start (which
    // bit 1) and/or stop (bit 2) of every trace.
    void ApplySearchLimitToCoupledTraces(int which, double value);
    // The range and range-lines flags of a trace; with the couple flag on,
    // of every trace.
    void SetSearchRangeFlags(int trace, int on, int lines);
    // The couple flag; turned on, every trace takes the trace's range
    // flags, limits, multiple-ranges flag and its markers' range indices.
    void SetSearchRangeCouple(int trace, int on);
    void SetMultipleRanges(int trace, int on);
    // The stored range (0 to 15) marker slot s of a trace searches in; with
    // the couple flag on, the same slot of every trace that has the marker.
    void SetMarkerTargetRange(int trace, int slot, int range);
    // A limit as the entry bar gives it: clamped to the x range; a start
    // above the stop (a stop below the start) moves both.
    void SetSearchLimitClamped(int trace, bool start, double value);
    // A limit of stored range k, clamped to the x range and held at the
    // range's other limit.
    void SetStoredRangeLimitClamped(int k, bool start, double value);

    // --- marker search and tracking (channel_markersearch.cpp)
    void SearchMaximum(int& index, double& stimulus, double& value, int trace, int marker);
    void SearchMinimum(int& index, double& stimulus, double& value, int trace, int marker);
    // False when an array is missing.
    bool GetMarkerSearchData(int trace, int marker, double& start, double& stop, const double*& x,
                             const double*& y, double& valueAtStart, double& valueAtStop);
    void SearchPeak(int trace, int marker, int point, double& stimulus, int polarity);
    void SearchPeakLeft(int trace, int marker, int point, double& stimulus, int polarity);
    void SearchPeakRight(int trace, int marker, int point, double& stimulus, int polarity);
    void SearchNearestPeak(int trace, int marker, int point, double& stimulus, int polarity);
    void GetPeakSearchRange(int trace, int& first, int& last, const double*& x, const double*& y);
    void SearchTarget(int trace, int marker, double& stimulus, int transition);
    void SearchTargetLeft(int trace, int marker, double& stimulus, int transition);
    void SearchTargetRight(int trace, int marker, double& stimulus, int transition);
    void SearchNearestTarget(int trace, int marker, double& stimulus, int transition);
    void GetTargetSearchData(int trace, double& start, double& stop, const double*& x, const double*& y);
    void UpdateTraceMarkers(int trace);
    void TrackMarkers(int trace);
    void BandwidthSearch(int trace);
    int FindCrossingRight(int trace, int start, double level, double& stimulus);
    int FindCrossingLeft(int trace, int start, double level, double& stimulus);

    // --- source settings the power pages change
    double GetPowerSlope() const { return m_dPowerSlope; }
    void SetPowerSlope(double dbPerGhz) { m_dPowerSlope = dbPerGhz; }
    int GetPowerSlopeState() const { return m_bPowerSlopeOn; }
    void SetPowerSlopeState(int on) { m_bPowerSlopeOn = on ? 1 : 0; }
    // The sweep type in force when the calibration was completed (kept under
    // the calibration lock).
    int GetCalSweepType() const;

  private:
    // What a pair's full two-port term table is worked out from: the set,
    // its standards (in the pair's order, null where missing; unused when
    // the set stores its terms) and the n stimulus points x.
    struct PairTableInputs
    {
        const CCalSet* set = nullptr;
        std::array<const ComplexF*, 12> standards{};
        const double* x = nullptr;
        int n = 0;
        bool noIsolation = false;
        bool powerSweep = false;
        double cwFreq = 0;
        bool unknownThru = false; // the set's mark: the terms take the thru connected
    };
    // A table worked out ahead of a recall, with its inputs but the
    // stimulus (the table's frequencies are that).
    struct PreparedPairTable
    {
        PairTableInputs inputs;
        double systemZ0 = 0;
        std::unique_ptr<CErrorTermTable> table;
        bool Fits(const PairTableInputs& in, double z0) const;
    };
    // The factory terms of data on the n points x, kept in data's cache.
    static void PrepareFactoryTermsOn(const ChannelFactoryData& data, const double* x, int n);
    // Whether the standards a table is worked out from are all there (the
    // isolation arrays may be missing).
    static bool HasPairStandards(const std::array<const ComplexF*, 12>& standards);
    // The table of the inputs, null when none can be made (too many points).
    // The standards are taken as measured, never through the factory terms:
    // a one-port correction of their reflections would leave them off the
    // 12-term model (the transmissions keep the raw source match), so the
    // pair's raw points are corrected with these terms alone.
    static std::unique_ptr<CErrorTermTable> WorkOutPairTable(const PairTableInputs& in, const CErrCorr& math);
    // SetTraceCount's work under the channel's lock; true when the active
    // trace went with the removed traces.
    bool ResizeTraces(int n);
    static bool ReadStateRecord(CCrcFile& file, int saveType, StateRecord& r);
    // With termsLater, the stimulus terms and the status line are left to the caller.
    void ApplyStateRecord(StateRecord& r, bool applyCal, StimulusChange* termsLater = nullptr);
    void SaveCalBlock(CCrcFile& file);
    static bool ReadCalBlock(CCrcFile& file, StateRecord& r);
    void ApplyCalBlock(StateRecord& r);
    enum class PeakSide
    {
        Any,
        Left,
        Right,
        Nearest
    };
    // found (when given) receives the index of the measured point the
    // search chose, -1 for a position between points.
    void RunPeakSearch(int trace, int marker, int point, double& stimulus, int polarity, PeakSide side,
                       int* found = nullptr);
    void RunTargetSearch(int trace, int marker, double& stimulus, int transition, PeakSide side,
                         int* found = nullptr);
    void SearchExtreme(int& index, double& stimulus, double& value, int trace, int marker, bool maximum);
    void InvalidateTraceGraphs(int trace);
    double MarkerAxisMiddle() const;
    // A marker-list edit of the active trace under "mutex", then the coupled
    // copy; the edit returns false when it changed nothing.
    template <class Edit> void EditActiveMarkerList(Edit edit);
    void EndMarkerListEdit();

    using LazyF = std::unique_ptr<PointArray<ComplexF>>;
    using LazyD = std::unique_ptr<PointArray<ComplexD>>;
    static void StoreLazy(LazyF& array, int point, ComplexF v);
    static void StoreLazy(LazyD& array, int point, ComplexD v);
    // The array (made when missing) takes the count values, as StoreLazy of
    // each would give it; pages of zeros cost no memory.
    template <typename T> static void AssignLazy(std::unique_ptr<PointArray<T>>& array, const T* values, size_t count)
    {
        if (!array)
            array = std::make_unique<PointArray<T>>(kPoints);
        array->Assign(values, count);
    }
    // AssignLazy of points 0 to n-1 from values; nothing (no array made)
    // for n 0.
    static void StoreLazyRun(LazyF& array, const ComplexF* values, size_t n);
    static void StoreLazyRun(LazyD& array, const ComplexD* values, size_t n);
    static const ComplexF* Data(const LazyF& array) { return array ? array->data() : nullptr; }
    static const ComplexD* Data(const LazyD& array) { return array ? array->data() : nullptr; }
    static void FillColorTables();
    static void ReleaseCalSet(CCalSet*& set);
    void ReleaseCalSets();
    // Calls f with every array of collected and installed standards (not
    // TRL's or the ECal states).
    template <typename F> void ForEachStandardArray(F f);
    void RemapMarkers(double fromLo, double fromHi, double toLo, double toHi, double whenFlat);
    void FillStimulus(int n, double x0, double x1, SweepType type);
    // The factory terms on the n frequencies x (kept while they stay).
    void RebuildFactoryTerms(const double* x, int n);
    // n points at the CW frequency: where a power sweep measures each.
    std::vector<double> CwPoints(int n) const;
    // Where a point of the current sweep (its stimulus value) lies on a
    // calibration's grid. A power sweep measures every point at the CW
    // frequency: a calibration made in a frequency sweep is taken there, one
    // made in a power sweep, whose grid holds that sweep's powers, at the
    // point's own power.
    double CalGridPoint(const CCalSet* set, double stimulus) const;
    // The calibration's grid holds powers: values below any frequency the
    // instrument sweeps.
    static bool CalGridHoldsPowers(const CCalSet* set);
    // ApplyStimulus' parts: the points (under the data lock and
    // TraceDataCritSect), the factory terms (under the data lock; true when
    // the pair tables are to be built again) and the pair tables.
    StimulusChange FillStimulusPoints();
    // The fixture simulator's user networks read again for a changed sweep;
    // the user is told when one no longer fits while its stage is on, unless
    // a preset or a recall (which set the fixture simulator afterwards) is
    // under way.
    void RefitFixtureNetworks();
    void TellFixtureMismatch() const;
    struct QuietFixtureRefit
    {
        explicit QuietFixtureRefit(CChannel& c) : channel(c) { ++channel.m_nQuietFixtureRefit; }
        ~QuietFixtureRefit() { --channel.m_nQuietFixtureRefit; }
        QuietFixtureRefit(const QuietFixtureRefit&) = delete;
        QuietFixtureRefit& operator=(const QuietFixtureRefit&) = delete;
        CChannel& channel;
    };
    std::atomic<int> m_nQuietFixtureRefit{0};
    bool ApplyFactoryTerms(const StimulusChange& change);
    // The per-point arrays of the sweep (the channel's and its traces') from
    // point n on are given back; under the data lock and TraceDataCritSect.
    void ReleasePointsBeyond(int n);
    void ClampToSpan(CTrace& trace, double lo, double hi);
    // The method-6 update of the calibration-type matrix for pair (a, b),
    // 0-based ports; the set of the pair completed.
    void UpdateTwoPortCalType(int a, int b, CCalSet* set);
    // The cells of the calibration-type matrix for `method`, as
    // UpdateCalTypeMatrix records it before the sets are brought in line.
    void UpdateCalTypeCells(int method);
    // The response, one-port and path sets that no cell of the matrix names
    // any more retired, so that only the calibration a parameter shows corrects it.
    void RetireSupersededSets();

    // Window, graphs and traces. The settings of one word are set by the
    // pages and the remote links while the sweep, the paint and the other
    // link read them: RelaxedAtomic.
    std::vector<std::unique_ptr<ChannelGraph>> m_graphs;
    std::map<int, std::unique_ptr<CTrace>> m_traces;
    std::string m_strChannelNote;
    RelaxedAtomic<int> m_nTraceLayout = 0;
    RelaxedAtomic<int> m_nGraphCount = 0;
    // Changed under the data lock; the measurement thread reads it between
    // its holds of that lock.
    std::atomic<int> m_nTraceCount{0};
    // Set by a recall while a link's command reads it.
    RelaxedAtomic<int> m_nChannel;
    RelaxedAtomic<int> m_nActiveTrace = 0;
    RelaxedAtomic<int> m_bStateFlagA = 0;
    RelaxedAtomic<int> m_bActive = 0;
    RelaxedAtomic<int> m_bStateFlagB = 0;
    RelaxedAtomic<int> m_bMarkerCouple = 1;
    RelaxedAtomic<int> m_bSearchRangeCouple = 1;
    std::atomic<int> m_bMaximizeTrace{0}; // read by the graph windows on the UI thread
    RelaxedAtomic<int> m_bAnnotActiveOnly = 1;
    RelaxedAtomic<int> m_bAnnotShowStimulus = 1;
    RelaxedAtomic<int> m_nAnnotAlign = 0;
    RelaxedAtomic<int> m_bShowTitle = 0;
    mutable std::mutex m_titleLock;
    std::string m_strTitle; // under m_titleLock
    RelaxedAtomic<int> m_bStateFlagC = 1;
    RelaxedAtomic<int> m_bStateFlagD = 0;
    RelaxedAtomic<int> m_bShowPortStimulus = 0;
    double m_dPort1Start = 0, m_dPort1Stop = 0, m_dPort2Start = 0, m_dPort2Stop = 0;
    std::unique_ptr<CFixtureSimulator> m_pFixtureSim;
    ChannelViewRequests m_view;
    std::atomic<CChannelView*> m_pView{nullptr};

    // Port extensions and trigger
    RelaxedAtomic<int> m_bPortExtOn = 0;
    std::array<double, kPorts> m_dPortExtDelay{};
    std::array<int, kPorts> m_bPortLoss1On{};
    std::array<int, kPorts> m_bPortLoss2On{};
    std::array<double, kPorts> m_dPortLoss1{};
    std::array<double, kPorts> m_dPortFreq1{};
    std::array<double, kPorts> m_dPortLoss2{};
    std::array<double, kPorts> m_dPortFreq2{};
    std::array<double, kPorts> m_dPortLossAtDc{};
    RelaxedAtomic<int> m_nSpanMode = 0;
    std::array<RelaxedAtomic<int>, kPorts> m_bAutoPortExtSel{1, 1, 1, 1};
    // Set by the keys and remote commands and by the measurement thread at the
    // end of a single sweep; read by the pages.
    std::atomic<int> m_bTrigContinuous{1}, m_bTrigSingle{0}, m_bTrigHold{0};
    std::atomic<bool> m_bSweepOwed{false};

    // Sweep and stimulus
    CTraceFormatConverter m_formatConverter;
    std::unique_ptr<CChannelSweepParameter> m_pSweepParam;
    PointArray<std::pair<int, int>> m_factoryIndex{kPoints};
    PointArray<double> m_dStimulus{kPoints};
    std::array<SearchRange, kSearchRanges> m_searchRanges{};
    RelaxedAtomic<double> m_dPowerSlope = 0;
    // The CW frequency and the power-sweep range: set by the keys and remote
    // commands under the data lock, shown by the pages without it.
    std::atomic<double> m_dCwFreq{100e6};
    std::atomic<int> m_bCorrectionOn{0}; // set by the pages, read per point by the engine
    RelaxedAtomic<int> m_bPowerSlopeOn = 0;
    std::atomic<double> m_dPowerSweepStart{0};
    std::atomic<double> m_dPowerSweepStop{0};
    // The calibration's stimulus: written by the calibration's end under the
    // calibration lock, compared by the sweep at every point without it.
    std::atomic<double> m_dCalStart{0};
    // Points of the frequency or power sweep while a segment sweep is shown
    // (0: none kept, as after a recall made in segment sweep).
    int m_nPointsBeforeSegments = 0;
    std::atomic<double> m_dCalStop{1e15};
    std::atomic<int> m_nCalPoints{0};
    PointArray<int> m_peakIndexA{kPeakListSize};
    PointArray<double> m_peakValueA{kPeakListSize};
    PointArray<int> m_peakIndexB{kPeakListSize};
    PointArray<double> m_peakValueB{kPeakListSize};
    int m_nCollectMethod = 4;
    std::vector<int> m_collectPorts;
    const ChannelFactoryData* m_pFactoryData = nullptr;
    int m_nStimulusPoints = 0;
    int m_nTermTableBuilds = 0;
    int m_nPreparedPairTablesTaken = 0;
    // Pair tables a recall worked out ahead, until BuildFullTwoPortTermTable
    // takes (or drops) them.
    std::array<PreparedPairTable, kPairs> m_preparedPairs;

    // Calibration data (lazy arrays: null until their first point is written)
    std::array<std::array<int, 3>, kPorts> m_nStdIndex{};
    std::array<int, kPaths> m_nThruStdIndex{};
    std::array<LazyF, kPorts> m_pMeasOpen, m_pMeasShort, m_pMeasLoad;
    std::array<LazyF, kPaths> m_pMeasThruTrans, m_pMeasThruRefl, m_pMeasIsol;
    std::array<LazyF, kPorts> m_pStdOpen, m_pStdShort, m_pStdLoad;
    std::array<LazyF, kPaths> m_pStdThruTrans, m_pStdThruRefl, m_pStdIsol;
    std::array<LazyF, kPorts> m_pEcalState;
    // Set by the pages and the calibration's end, read by the sweep.
    std::array<std::atomic<double>, kPaths> m_dPathLevelOffset{};
    std::array<std::array<LazyF, 24>, 6> m_pTrlRaw;
    std::array<std::unique_ptr<PointArray<double>>, kPairs> m_pTrlData;
    // The factory terms on the stimulus, in place in the block every channel
    // on that stimulus shares (FactoryTermsOnStimulus); null for none.
    using SharedTermsD = std::shared_ptr<const ComplexD>;
    std::array<SharedTermsD, kPorts> m_pFactoryTermA;
    std::array<SharedTermsD, kPaths> m_pFactoryPath;
    // A path's own copy once written point by point (copy on write), and
    // the points the shared array it came from holds.
    std::array<std::shared_ptr<PointArray<ComplexD>>, kPaths> m_pFactoryPathOwn;
    std::array<int, kPaths> m_factoryPathPoints{};
    std::array<LazyD, kPaths> m_pSparePath; // never written; only cleared and freed
    std::array<std::unique_ptr<PointArray<ComplexD>>, kPorts> PortPairReadings; // 2 x 20001 per port
    std::array<LazyD, kPaths> PortPairTransmission;
    std::array<double, kPairs> m_dThruTime{};
    int m_nCalMethod = 0;
    std::array<std::array<int, 4>, 4> m_nCalType{};
    int m_nMeasureKind = 0;
    std::atomic<int> m_bMeasurePending{0}; // set last by the requester, read first by the engine
    std::atomic<uint32_t> m_nCalRequestId{0};
    std::atomic<uint32_t> m_nCalServedId{0};
    std::atomic<int> m_nCalServedResult{0};
    int m_nMeasureMode = 0;
    // The requesters' workers set the lists while the measurement thread
    // copies them out.
    mutable std::mutex m_sweepPortsLock;
    std::vector<std::pair<int, int>> m_sweepPorts;
    std::vector<std::pair<int, int>> m_portExtensionPorts;
    std::array<CCalSet*, kPorts> m_pRespSet{};
    std::array<CCalSet*, kPorts> m_pOnePortSet{};
    std::array<CCalSet*, kPaths> m_pPathSet{};
    std::array<CCalSet*, kPairs> m_pPairSet{};
    std::array<CCalSet*, kPairs> m_pTrlSet{};
    std::vector<std::pair<int, int>> m_calPorts;
    std::array<int, kPairs> m_bPairCalDone{};
    std::array<int, 4> m_nThreePortMarker{};
    int m_nFourPortMarker = 0;
    std::array<int, 3> m_nPortSetSel{};
    int m_nPortSetMode = 0;
    RelaxedAtomic<int> m_nCalKit = 10;
    int m_nCalCollectState = 0;
    CalSnapshot m_calSnapshot;
    std::array<std::shared_ptr<const CErrorTermTable>, kPorts> m_pFactoryTerms; // shared as the arrays above
    // The stimulus and the port and path counts the factory terms were last
    // worked out for; empty until then and after new factory data.
    std::vector<double> m_factoryTermsStimulus;
    int m_factoryTermsPorts = -1;
    int m_factoryTermsPaths = -1;
    std::array<std::unique_ptr<CErrorTermTable>, kPairs> m_pPairTerms;
    RelaxedAtomic<int> m_nCorrectionPane = 0;

    // Measured data of the current sweep
    PointArray<ComplexF> RawSourceReadings{size_t(kPorts) * 2 * kPoints};
    PointArray<ComplexF> RawTransmissionReadings{size_t(kPaths) * kPoints};
    std::array<int, kMaxTraces> m_bTraceComplete{};
    int m_nFirstPoint = 0, m_nLastPoint = 0, m_nBlockSpan = 0;
    std::array<std::array<int, 4>, 4> m_bPairMeasured{};
    PointArray<ComplexD> m_sParam{size_t(16) * kPoints};
    std::vector<std::string> m_correctedParams;
    std::pair<int, int> m_curPair{0, 0};
    std::atomic<int> m_bSweepDataValid{0}; // set by the engine, cleared by the pages
    std::atomic<bool> m_bReadingOnStimulus{false};

    // Calibration selections and segment table
    RelaxedAtomic<int> m_nRespOpenPort = 1;
    RelaxedAtomic<int> m_nRespShortPort = 1;
    RelaxedAtomic<int> m_nOnePortCalPort = 1;
    RelaxedAtomic<int> m_nRespThruPair = 0;
    RelaxedAtomic<int> m_nOnePathPair = 0;
    RelaxedAtomic<int> m_nTwoPortPair = 0;
    RelaxedAtomic<int> m_nThreePortSet = 0;
    RelaxedAtomic<int> m_nTrlCalPair = 0;
    SegmentTable m_segTable;
    int m_nSegOpt0 = 0, m_nSegOpt1 = 0, m_nSegOpt2 = 0, m_nSegOpt3 = 0;
    // The measured flags of the standards: set by the standard workers, read
    // by the pages.
    std::array<std::atomic<int>, kPorts> m_bOpenDone{}, m_bShortDone{}, m_bLoadDone{};
    std::array<std::atomic<int>, kPaths> m_bThruDone{}, m_bIsolDone{};
    // A digest of the stimulus points (FillStimulusPoints), and the digest
    // each standard's flag was set over, by kind 1..5 and port or path.
    std::atomic<uint64_t> m_stimulusDigest{0};
    std::array<std::array<std::atomic<uint64_t>, kPaths>, 5> m_measuredOver{};
    std::array<std::atomic<uint64_t>, kPairs> m_trlThruOver{};
    std::array<std::array<std::atomic<uint64_t>, 2>, kPairs> m_trlReflectOver{}, m_trlLineOver{};
    std::array<int, kPaths> m_bPathIsolOn{};
    std::array<std::atomic<int>, kPairs> m_bTrlThruDone{};
    std::array<std::array<std::atomic<int>, 2>, kPairs> m_bTrlReflectDone{}, m_bTrlLineDone{};
    std::array<int, kPorts> m_bFourPortPortFlag{1, 1, 1, 1};
    mutable std::recursive_mutex m_csData;
    mutable std::recursive_mutex m_csCal;
    std::atomic<int> m_nMeasureStatus{0}; // polled by remote control without a lock
};
