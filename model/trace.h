#pragma once

#include <array>
#include <atomic>
#include <complex>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CErrCorr;

#include "core/pointarray.h"
#include "core/relaxedatomic.h"
#include "core/traceformat.h"
#include "model/displaytype.h"
#include "model/limitsegment.h"
#include "model/tracedisplay.h"
#include "model/traceformatconverter.h"
#include "model/tracemarker.h"
#include "model/tracerecord.h"

class CCrcFile;

class CChannel;

// One trace of a channel: what it measures, how it is shown, every per-point
// array of its processing chain, its limit and ripple tables, time-domain and
// gating settings, averaging and smoothing state and its markers.
//
// Locks: TraceDataCritSect (process-wide) guards the per-point arrays (the
// getters take it while they fetch an address; callers that walk an array
// take it themselves); the segment mutex guards the two segment tables, the
// block range and the point count; the averaging lock the averaging state
// and tag; the name lock the names and tags. The settings of one word, which
// the pages and the remote links set while the sweep and the paint read
// them, are RelaxedAtomic.
class CTrace
{
  public:
    using Complex = std::complex<double>;
    static constexpr int kPoints = 20001;
    // One per-format setting for each format code (code 9 is not used).
    static constexpr int kFormatCount = int(TraceFormat::PolarReIm) + 1;
    // The vertical divisions the Scale page allows; a reference position
    // is a division index within them.
    static constexpr int kMinDivisions = 4;
    static constexpr int kMaxDivisions = 30;

    CTrace(int channel, int trace);
    virtual ~CTrace();
    CTrace(const CTrace&) = delete;
    CTrace& operator=(const CTrace&) = delete;

    // Whether channel n's fixture simulator is on; the main window installs
    // the query (none: off), which decides whether a trace shows its
    // balanced parameter.
    using FixtureQuery = bool (*)(int channel);
    static void SetFixtureQuery(FixtureQuery query);

    int GetChannelIndex() const { return m_nChannel; }
    int GetTraceIndex() const { return m_nTrace; }

    // Format and scale (entries of the current format)
    void SetFormat(const std::string& name);
    std::string GetFormatName() const
    {
        std::lock_guard lock(m_nameLock);
        return m_strFormat;
    }
    TraceFormat GetFormatCode() const;
    int GetDivisions() const;
    void SetDivisions(int n);
    double GetRefValue() const;
    void SetRefValue(double v);
    double GetScalePerDiv() const;
    void SetScalePerDiv(double v);
    int GetRefPosition() const;
    void SetRefPosition(int v);
    void SetScale(double scalePerDiv, double refValue, int refPosition, int divisions);
    DisplayType GetDisplayType() const { return m_displayType; }
    void SetDisplayType(DisplayType type) { m_displayType = type; }
    bool IsPolarOrSmith() const;
    // The Smith and polar formats whose statistics and searches go by one
    // value of each point (magnitude, resistance or conductance), and that
    // value; the first component for every other format.
    static bool HasChartScalar(TraceFormat format);
    static double ChartScalar(TraceFormat format, double first, double second);
    int IsLimitLineShown() const;
    int IsRippleLineShown() const;

    // Parameter and title
    std::string GetParameterName() const;
    void SetParameterName(const std::string& name);
    std::string GetBalancedParameterName() const;
    void SetBalancedParameterName(const std::string& name);
    void SetBalanced(int on);
    int IsBalanced() const { return m_bBalanced; }
    std::string GetTitle() const { return m_strTitle; }
    void SetTitle(const std::string& title) { m_strTitle = title; }
    void SetActiveTraceFlag(int on) { m_bActiveTrace = on; }
    int IsActiveTrace() const { return m_bActiveTrace; }
    void SetTitleRect(int left, int top, int right, int bottom) { m_titleRect = {left, top, right, bottom}; }
    ScreenRect GetTitleRect() const { return m_titleRect; }
    std::string GetScaleLabel() const { return m_strScaleLabel; }
    std::string GetRefLabel() const { return m_strRefLabel; }

    // Title line above the graph
    std::string BuildTitleLine(bool allowCorrectionTag, bool suppressCorrectionTag);
    std::string GetMemoryMathTag() const;

    // Data buffers (address fetched under TraceDataCritSect)
    Complex* GetComplexData();
    Complex* GetMemoryData();
    double* GetFormattedData();
    double* GetFormattedData2();
    double* GetFormattedMemory();
    double* GetFormattedMemory2();
    int* GetFailFlags();
    double* GetTimeDomainAxis();
    double* GetSearchValues();
    double* GetUpperLimits();
    double* GetLowerLimits();
    int* GetLimitTypes();
    Complex* GetCurrentData();
    double* GetFormattedDataSnapshot();
    void SetInputPoint(int i, Complex v);
    void CopyFailFlags(int* dst, int n);
    void DataToMemory();
    void SetMemoryStored(int on) { m_bMemoryStored = on; }
    int IsMemoryStored() const { return m_bMemoryStored; }
    void SetFormattedPoint(int i, double v) { m_formatted[size_t(i)] = v; }
    void SetCorrectedPoint(int i, Complex v);
    // Points first .. end - 1 of a block under one lock: the input values
    // (none when input is null) and the corrected ones, element p - first.
    void StoreBlock(int first, int end, const Complex* input, const Complex* corrected);
    void SetBlockRange(int start, int end);
    void GetBlockRange(int& start, int& end) const;
    void SetPointCount(int n);
    // The sweep's working arrays from point n on are given back (zero
    // afterwards); the memory trace and the time axis stay. Under
    // TraceDataCritSect, when the channel's points have become fewer.
    void ReleasePointsBeyond(int n);
    int GetPointCount() const;

    // Display mode, math, delay, correction tag, colours
    void SetDisplayMode(int mode);
    int GetDisplayMode() const { return m_nDisplayMode; }
    void SetDisplay(TraceDisplay display) { SetDisplayMode(CodeOf(display)); }
    TraceDisplay DisplaySetting() const { return ToTraceDisplay(m_nDisplayMode); }
    void SetMathOperation(int op);
    int GetMathOperation() const { return m_nMathOperation; }
    void SetDelayOn(bool on)
    {
        std::lock_guard lock(m_nameLock);
        m_strDelayTag = on ? "[Del]" : "";
    }
    void SetElectricalDelay(double s) { m_dElectricalDelay = s; }
    double GetElectricalDelay() const { return m_dElectricalDelay; }
    void SetPhaseOffset(double deg) { m_dPhaseOffset = deg; }
    double GetPhaseOffset() const { return m_dPhaseOffset; }
    // A calibration's end sets it on the remote commands' thread while the
    // graphs paint the title line: under the name lock.
    void SetCorrectionTag(const std::string& code)
    {
        std::string tag = code.empty() ? "" : " [" + code + "]";
        std::lock_guard lock(m_nameLock);
        m_strCorrectionTag = std::move(tag);
    }
    std::string GetCorrectionTag() const
    {
        std::lock_guard lock(m_nameLock);
        return m_strCorrectionTag;
    }
    void SetDataColor(uint32_t c) { m_dataColor = c; }
    void SetMemoryColor(uint32_t c) { m_memoryColor = c; }
    uint32_t GetColor() const { return m_dataColor; }
    uint32_t GetMemoryColor() const { return m_memoryColor; }

    // Averaging and smoothing
    void SetAveraging(bool on);
    void RestartAveraging(int factor, bool force);
    int IsAveragingOn() const { return m_bAveragingOn; }
    int GetAveragingFactor() const;
    int GetAveragingCount() const;
    std::string GetAveragingTag() const;
    void SetSmoothingOn(bool on);
    int IsSmoothingOn() const { return m_bSmoothingOn; }
    void SetSmoothingAperture(double percent) { m_dSmoothingAperture = percent; }
    double GetSmoothingAperture() const { return m_dSmoothingAperture; }

    // Time domain and gating
    void SetTimeDomainOn(bool on);
    int IsTimeDomainOn() const { return m_bTimeDomainOn; }
    void SetTimeDomainUnit(int unit) { m_nTimeDomainUnit = unit; }
    int GetTimeDomainUnit() const { return m_nTimeDomainUnit; }
    TimeAxisUnit TimeDomainUnitSetting() const { return static_cast<TimeAxisUnit>(m_nTimeDomainUnit.load()); }
    void SetTimeDomainRange(double start, double stop, double center, double span);
    void GetTimeDomainRange(double& start, double& stop, double& center, double& span) const;
    double GetTimeDomainStart() const { return m_dTdStart; }
    double GetTimeDomainStop() const { return m_dTdStop; }
    void SetVelocityFactor(double v) { m_dVelocityFactor = v; }
    double GetVelocityFactor() const { return m_dVelocityFactor; }
    void SetTimeDomainType(int t) { m_nTimeDomainType = t; }
    int GetTimeDomainType() const { return m_nTimeDomainType; }
    void SetWindowType(int t) { m_nWindowType = t; }
    void SetWindowBeta(double beta) { m_dWindowBeta = beta; }
    double GetWindowBeta() const { return m_dWindowBeta; }
    void RebuildTimeDomainAxis(int n);
    void SetTimeDomainPoints(int n);
    void GetTimeDomainRangeText(std::string& start, std::string& stop) const;
    void SetGatingOn(bool on) { m_bGatingOn = on; }
    int IsGatingOn() const { return m_bGatingOn; }
    void SetGateRange(double start, double stop, double center, double span);
    void GetGateRange(double& start, double& stop, double& center, double& span) const;
    void SetGateType(int t) { m_nGateType = t; }
    int GetGateType() const { return m_nGateType; }
    void SetGateShape(int s) { m_nGateShape = s; }
    int GetGateShape() const { return m_nGateShape; }

    // Limit and ripple settings
    int GetLimitSegmentCount() const;
    LimitSegment GetLimitSegment(int index) const;
    void SetLimitSegment(int type, double stimulusStart, double stimulusStop, double responseStart,
                         double responseStop, int index);
    void AddLimitSegment(const LimitSegment& segment);
    void ClearLimitSegments();
    int GetRippleSegmentCount() const;
    RippleSegment GetRippleSegment(int index) const;
    void AddRippleSegment(const RippleSegment& segment);
    void ClearRippleSegments();
    void SetLimitTestOn(int on) { m_bLimitTestOn = on; }
    int IsLimitTestOn() const { return m_bLimitTestOn; }
    int GetLimitTestState() const { return m_bLimitTestOn; }
    void SetLimitLineOn(int on) { m_bLimitLineShown = on; }
    void SetFailSignOn(int on) { m_bFailSignOn = on; }
    int IsFailSignOn() const { return m_bFailSignOn; }
    void SetLimitPassed(int on) { m_bLimitPassed = on; }
    // Passed until the next test, with no failing point left to report.
    void ResetLimitResult();
    int IsLimitPassed() const { return m_bLimitPassed; }
    // The limit test is on and runs at the end of a sweep: not while the
    // trace shows the time domain, whose axis the table does not describe.
    // Only then do the limit results say anything about the data shown.
    int IsLimitTestRunning() const { return m_bLimitTestOn && !m_bTimeDomainOn; }
    void SetDrawnLimitPassed(int on) { m_bDrawnLimitPassed = on; }
    int IsDrawnLimitPassed() const { return m_bDrawnLimitPassed; }
    int GetLimitFailCount() const { return m_nLimitFailCount; }
    void SetLimitStimulusOffset(double v);
    double GetLimitStimulusOffset() const { return m_dLimitStimulusOffset; }
    void SetLimitResponseOffset(double v);
    double GetLimitResponseOffset() const { return m_dLimitResponseOffset; }
    void SetRippleTestOn(int on) { m_bRippleTestOn = on; }
    int IsRippleTestOn() const { return m_bRippleTestOn; }
    // The ripple test is on and evaluates the data: not while the trace
    // shows the time domain, since its bands are stimulus ranges of the
    // sweep. Only then do the ripple results say anything about the data.
    int IsRippleTestRunning() const { return m_bRippleTestOn && !m_bTimeDomainOn; }
    void SetRippleLineOn(int on) { m_bRippleLineShown = on; }
    void SetRipplePassed(int on) { m_bRipplePassed = on; }
    // Passed until the next test, with no band reported failed.
    void ResetRippleResult();
    int IsRipplePassed() const { return m_bRipplePassed; }
    void SetRippleBand(int band) { m_nRippleBand = band; }
    int GetRippleBand() const { return m_nRippleBand; }
    // The selected band's ripple value and margin; tested is 0 when the last
    // evaluation did not compute that band (off, missing or outside the
    // sweep), and value and margin then mean nothing.
    void SetRippleResult(double value, double margin, int tested = 1);
    void GetRippleResult(double& value, double& margin) const;
    int IsRippleBandTested() const { return m_bRippleBandTested; }
    // One flag per band (1 failed), as the last ripple evaluation left them;
    // bands past the twelfth carry none.
    static constexpr int kRippleFlagBands = 12;
    void SetRippleFailFlags(const std::vector<int>& flags);
    int GetRippleFailFlag(int band) const;
    void SetRippleValueMode(const std::string& text);
    int GetRippleValueMode() const { return m_nRippleValueMode; }
    int IsAnyTestFailed() const;
    int IsAllTestsPassed() const;
    int HasTestFailure() const;
    int HasTestPass() const;
    // A limit or ripple test is on but does not run (time domain): the
    // trace then has no pass to report.
    int HasTestNotRunning() const;

    // Marker settings kept in the trace
    CTraceMarker& Markers() { return m_markers; }
    const CTraceMarker& Markers() const { return m_markers; }
    int GetMarkerCount() const { return m_nMarkerCount; }
    void SetMarkerCount(int n) { m_nMarkerCount = n; }
    int IsReferenceMarkerOn() const { return m_bReferenceMarkerOn; }
    void SetReferenceMarkerOn(int on) { m_bReferenceMarkerOn = on; }
    void SetMarkerMemoryValueShown(int on) { m_bMarkerMemoryValueShown = on; }
    int GetMarkerMemoryValueShown() const { return m_bMarkerMemoryValueShown; }
    void SetTargetLineShown(int i, bool on) { m_bTargetLineShown[size_t(i)] = on; }
    bool IsTargetLineShown(int i) const { return m_bTargetLineShown[size_t(i)]; }
    void SetSearchRangeState(int on) { m_bSearchRangeOn = m_bSearchRangeLinesShown = on; }
    void SetSearchRangeFlags(int on, int lines)
    {
        m_bSearchRangeOn = on;
        m_bSearchRangeLinesShown = lines;
    }
    void GetSearchRangeState(int& on, int& linesShown) const;
    void SetStatisticsOn(int on) { m_bStatisticsOn = on; }
    int IsStatisticsOn() const { return m_bStatisticsOn; }
    void SetStatisticsRangeOn(int on) { m_bStatisticsRangeOn = on; }
    int IsStatisticsRangeOn() const { return m_bStatisticsRangeOn; }
    void SetBandwidthSearchState(int on) { m_bBandwidthSearchOn = on; }
    int GetBandwidthSearchState() const { return m_bBandwidthSearchOn; }
    void SetBandwidthSearchType(int t) { m_nBandwidthSearchType = t; }
    int GetBandwidthSearchType() const { return m_nBandwidthSearchType; }
    void SetBandwidthSearchRef(int r) { m_nBandwidthSearchRef = r; }
    int GetBandwidthSearchRef() const { return m_nBandwidthSearchRef; }
    void SetBandwidthValue(double v) { m_dBandwidthValue = v; }
    double GetBandwidthValue() const { return m_dBandwidthValue; }
    // Recomputes every marker's readout from the displayed arrays, and the
    // statistics when they are on (tracemarker_stats.cpp).
    void UpdateMarkerValues(const CChannel& channel);
    // The readouts alone: after each block of a sweep.
    void UpdateMarkerReadouts(const CChannel& channel);
    // The statistics alone, when they are on: once a sweep is complete.
    void UpdateStatistics(const CChannel& channel);

    // Parameter conversion, applied before the format: 0 Z reflection,
    // 1 Z transmission, 2 Y reflection, 3 Y transmission, 4 1/S, 5 Z
    // trans-shunt, 6 Y trans-shunt, 7 conjugate; shown as a title tag.
    void SetConversionOn(int on) { m_bConversionOn = on; }
    int IsConversionOn() const { return m_bConversionOn; }
    void SetConversionFunction(int f) { m_nConversionFunction = f; }
    int GetConversionFunction() const { return m_nConversionFunction; }

    // The trace's record in the channel state file. Load takes it only
    // when it is whole and reports whether it did; a refused record leaves
    // the trace as it was. The channel reads every record of a state first
    // (ReadRecord) and applies them (ApplyRecord) once the whole state read.
    void Save(CCrcFile& file) const;
    bool Load(CCrcFile& file);
    static bool ReadRecord(CCrcFile& file, TraceRecord& record);
    void ApplyRecord(const TraceRecord& record);

    // Whole-table replacement, under the segment mutex (the file loaders).
    void ReplaceLimitSegments(const std::vector<LimitSegment>& segments);
    void ReplaceRippleSegments(const std::vector<RippleSegment>& segments);
    std::vector<LimitSegment> GetLimitSegments() const;
    std::vector<RippleSegment> GetRippleSegments() const;

    CTraceFormatConverter& GetFormatConverter() { return m_converter; }

    // --- processing (trace_processing.cpp): averaging and the chain
    // from corrected points to formatted values. One chain runs at a time
    // per trace (the measurement thread's blocks and a format change).
    void AveragePoint(int index, Complex& value, bool polar);
    // fixedFrequency: the frequency of every point when the stimulus is no
    // frequency (the CW frequency of a power sweep), 0 when each point's
    // stimulus is its frequency; the electrical delay turns the phase at it,
    // the memory's reformat too.
    void ProcessBlock(const CErrCorr* calc, const double* stimulus, double fixedFrequency = 0.0);
    void ReformatTrace(const CErrCorr* calc, const double* stimulus, double fixedFrequency = 0.0);
    // The group delay the Group Delay format shows at stimulus x (between two
    // points, drawn on between theirs) from the data as the chain has it
    // before the electrical delay: after conversion and trace math. At a
    // stimulus two points share, that of point `placed` where it is one of
    // them (a marker placed there), else that of the first. False with fewer
    // than two points.
    bool GroupDelayBeforeDelay(const CErrCorr* calc, const double* stimulus, double x, double& delay,
                               int placed = -1);
    // The whole memory formatted anew in the trace's settings, whatever the
    // display shows (nothing while the memory's first points are zero).
    void ReformatMemory(const CErrCorr* calc, const double* stimulus);

    // --- limit test (trace_limittest.cpp)
    void BuildLimitArrays(const double* stimulus, int n);
    void RunLimitTest(int n, const double* stimulus);
    // The limit arrays no longer fit the channel's stimulus: the next
    // complete sweep builds them again before its test, as it does after an
    // edit of the table or its offsets.
    void InvalidateLimitArrays();

  private:
    // 1 when the tested values (the formatted data, or a chart's readout)
    // at every single-stimulus segment of the table lie between its two
    // response values (called under the segment mutex).
    int SingleStimulusLimitsPass(int n, const double* stimulus, const double* values) const;
    // The "[Avg]" tag of the present count and factor; under m_averagingLock.
    void SetAveragingTag();
    int FormatIndex() const;
    bool LimitArraysStale() const;
    void RunChain(const CErrCorr* calc, const double* stimulus, int s, int e, bool markers);
    void MemoryHalf(const CErrCorr* calc, const double* stimulus, int s, int e, bool honourDisplayMode);
    // The parameter conversion of a point in the system impedance z0, when on.
    Complex ConvertParameter(const Complex& s, double z0) const;
    // Formats the points [s, e) of a block (in[0] is point s) and stores
    // their values from index s in the data or the memory arrays. Each
    // point keeps the value of its own measurement, also where two points
    // share a frequency (the join of two segments), whichever block either
    // arrived in. stimulus: the sweep's frequencies, whose steps the group
    // delay takes (null: every step is df). False when the conversion gives
    // nothing (nothing stored).
    bool FormatAndStore(const CErrCorr* calc, const Complex* in, int s, int e, double df, bool memory,
                        const double* stimulus = nullptr);
    void ApplyPhaseOffset(const CErrCorr* calc, TraceFormat format, Complex* v, size_t count, int s, int e,
                          bool memory);
    // smoothing: whether the data's store smooths (the memory's takes the
    // data's last choice).
    void StoreFormatted(const Complex* v, size_t count, int k, bool memory, bool smoothing);
    // Smoothing active as it is switched, with the window of its aperture over
    // n points (under TraceDataCritSect).
    void TakeSmoothingSetting(int n);
    void SmoothStep(double v, int i, double* input, double* output, int n, int slot);
    void ApplyDelay(const CErrCorr* calc, Complex* data, const double* stimulus, int s, int e) const;
    // The seed of the next block from this one, point s at block[0]: the
    // data's or the memory's.
    void SeedGroupDelay(const Complex* block, int s, int e, Complex& seed);
    // The time-domain step over a whole sweep, from in to out (the same
    // array or two): into the time domain (gated first when the gate is on),
    // or, with the transform off, the gated frequency response: through the
    // gate and back.
    void TransformToTime(const Complex* in, Complex* out, const double* stimulus)
    {
        RunTimeDomain(in, out, stimulus, true);
    }
    void GateFrequencyResponse(const Complex* in, Complex* out, const double* stimulus)
    {
        RunTimeDomain(in, out, stimulus, false);
    }
    void RunTimeDomain(const Complex* in, Complex* out, const double* stimulus, bool toTime);

    // Limit and ripple tables, under the segment mutex
    std::vector<std::unique_ptr<LimitSegment>> m_limitSegments;
    bool m_bLimitArraysStale = true; // the table or offsets changed since the last build
    std::vector<std::unique_ptr<RippleSegment>> m_rippleSegments;
    RelaxedAtomic<int> m_nRippleBand = 1;
    std::array<int, kRippleFlagBands> m_rippleFailFlags{}; // under the segment mutex
    CTraceMarker m_markers;
    RelaxedAtomic<int> m_nMarkerCount = 0;
    RelaxedAtomic<int> m_bReferenceMarkerOn = 0;
    mutable std::mutex m_segmentMutex;
    RelaxedAtomic<int> m_bBalanced = 0;
    RelaxedAtomic<int> m_bActiveTrace = 0;

    PointArray<Complex> m_input{kPoints};
    PointArray<double> m_formatted{kPoints};
    PointArray<double> m_formatted2{kPoints};
    PointArray<double> m_searchValues{kPoints};
    int m_nSmoothWindow = 1;
    int m_nChannel;
    int m_nTrace;
    int m_nAveragingPoints = 201;
    PointArray<double> m_smoothInput{kPoints};
    PointArray<double> m_smoothInput2{kPoints};
    PointArray<double> m_smoothMemInput{kPoints};
    PointArray<double> m_smoothMemInput2{kPoints};
    PointArray<Complex> m_averageAccumulator{kPoints};
    bool m_bAveragingArmed = false;
    bool m_bAveragingFirstSweep = true;
    int m_nAveragingFactor = 1;
    int m_nAveragingCount = 1;
    mutable std::recursive_mutex m_averagingLock;
    PointArray<double> m_formattedMemory{kPoints};
    PointArray<double> m_formattedMemory2{kPoints};
    PointArray<Complex> m_current{kPoints};
    PointArray<Complex> m_memory{kPoints};
    PointArray<double> m_upperLimit{kPoints};
    PointArray<double> m_lowerLimit{kPoints};
    PointArray<double> m_formattedSnapshot{kPoints};
    PointArray<int32_t> m_failFlags{kPoints};
    PointArray<int32_t> m_limitTypes{kPoints};
    RelaxedAtomic<int> m_bLimitTestOn = 0;
    RelaxedAtomic<int> m_bLimitLineShown = 0;
    RelaxedAtomic<int> m_bFailSignOn = 0;
    RelaxedAtomic<int> m_bLimitPassed = 1;
    RelaxedAtomic<int> m_bDrawnLimitPassed = 1;
    RelaxedAtomic<int> m_bRippleTestOn = 0;
    RelaxedAtomic<int> m_bRippleLineShown = 0;
    RelaxedAtomic<int> m_bRipplePassed = 1;
    RelaxedAtomic<int> m_nRippleValueMode = 0;
    RelaxedAtomic<double> m_dRippleValue = 0;
    RelaxedAtomic<double> m_dRippleMargin = 0;
    RelaxedAtomic<int> m_bRippleBandTested = 0;
    RelaxedAtomic<int> m_nLimitFailCount = 0;
    RelaxedAtomic<int> m_bStatisticsOn = 0;
    RelaxedAtomic<int> m_bStatisticsRangeOn = 0;
    std::atomic<int> m_bBandwidthSearchOn{0}; // set by a page or a command, read by the paint
    RelaxedAtomic<int> m_nBandwidthSearchType = 0;
    RelaxedAtomic<int> m_nBandwidthSearchRef = 0;
    RelaxedAtomic<double> m_dBandwidthValue = -1.0;
    std::array<RelaxedAtomic<bool>, 16> m_bTargetLineShown{};
    RelaxedAtomic<int> m_bTimeDomainOn = 0;
    RelaxedAtomic<int> m_nTimeDomainUnit = 0;
    RelaxedAtomic<double> m_dTdStart = -1e-8;
    RelaxedAtomic<double> m_dTdStop = 1e-8;
    RelaxedAtomic<double> m_dTdCenter = 0;
    RelaxedAtomic<double> m_dTdSpan = 2e-8;
    RelaxedAtomic<double> m_dVelocityFactor = 1.0;
    RelaxedAtomic<int> m_nTimeDomainType = 0;
    RelaxedAtomic<int> m_nWindowType = 1;
    RelaxedAtomic<double> m_dWindowBeta = 6.0;
    PointArray<double> m_timeAxis{kPoints};
    RelaxedAtomic<int> m_bGatingOn = 0;
    RelaxedAtomic<double> m_dGateStart = -1e-8;
    RelaxedAtomic<double> m_dGateStop = 1e-8;
    RelaxedAtomic<double> m_dGateCenter = 0;
    RelaxedAtomic<double> m_dGateSpan = 2e-8;
    RelaxedAtomic<int> m_nGateType = 1;
    RelaxedAtomic<int> m_nGateShape = 2;
    std::array<ScreenRect, 3> m_annotRects{};
    RelaxedAtomic<int> m_bConversionOn = 0;
    RelaxedAtomic<int> m_nConversionFunction = 0;
    RelaxedAtomic<double> m_dLimitStimulusOffset = 0;
    RelaxedAtomic<double> m_dLimitResponseOffset = 0;
    ScreenRect m_titleRect;
    std::string m_strTitle;
    // The parameter names, the format name, the display-mode, math, smoothing,
    // delay and correction tags are read by the measurement thread and the
    // paint while the pages set them: each is written under this lock and read
    // under it (taken last, never held for more), the format name also
    // without it by the sweep, which holds the channel's data lock that a
    // format change takes too.
    mutable std::mutex m_nameLock;
    std::string m_strParameter = "S11";
    std::string m_strBalancedParameter = "Sdd11";
    std::string m_strFormat = "Log Mag";
    RelaxedAtomic<int> m_nFormatIndex = int(TraceFormat::LogMag); // of m_strFormat
    std::string m_strScaleLabel = "10.00dB/";
    std::string m_strRefLabel = "-200.0dB";
    std::string m_strSmoothTag;
    std::string m_strAveragingTag;
    std::string m_strDelayTag;
    std::atomic<int> m_nDisplayMode{0}; // set by the pages, read by the engine's statistics
    std::string m_strDisplayModeTag;
    std::atomic<int> m_nMathOperation{4}; // set by the pages, read by the sweep's chain
    std::string m_strMathTag;
    RelaxedAtomic<int> m_bMemoryStored = 0;
    std::string m_strCorrectionTag;
    RelaxedAtomic<DisplayType> m_displayType = DisplayType::Rectangular;
    RelaxedAtomic<uint32_t> m_dataColor = 0x00FFFF;
    RelaxedAtomic<uint32_t> m_memoryColor = 0x00FFFF;
    std::array<RelaxedAtomic<int>, kFormatCount> m_nDivisions{};
    std::array<RelaxedAtomic<double>, kFormatCount> m_dRefValue{};
    std::array<RelaxedAtomic<double>, kFormatCount> m_dScalePerDiv{};
    std::array<RelaxedAtomic<int>, kFormatCount> m_nRefPosition{};
    RelaxedAtomic<double> m_dElectricalDelay = 0;
    double m_dDelayFrequency = 0; // the last fixedFrequency, under m_processingLock
    RelaxedAtomic<double> m_dPhaseOffset = 0;
    RelaxedAtomic<int> m_bMarkerMemoryValueShown = 0;
    std::atomic<int> m_bAveragingOn{0}; // set under m_averagingLock, read by the pages without it
    RelaxedAtomic<int> m_bSmoothingOn = 0;
    bool m_bSmoothingActive = false;
    RelaxedAtomic<double> m_dSmoothingAperture = 1.0;
    RelaxedAtomic<int> m_bSearchRangeLinesShown = 0;
    RelaxedAtomic<int> m_bSearchRangeOn = 0;
    CTraceFormatConverter m_converter;
    int m_nBlockStart = 0;
    int m_nBlockEnd = 0;
    int m_nPoints = 0;
    std::unique_ptr<double[]> m_pStatistics; // allocated on first statistics computation
    PointArray<Complex> m_corrected{kPoints};
    // The corrected data after data math and electrical delay: the chain
    // works here, so that reprocessing never applies math or delay twice.
    PointArray<Complex> m_processed{kPoints};
    mutable std::recursive_mutex m_processingLock;
    // Running window sums of the smoothing: data, data 2, memory, memory 2.
    struct RunningSum
    {
        int index = -2;
        int window = 0;
        double sum = 0.0;
    };
    // What one block of a sweep hands the next: the unwrapping of data and
    // memory, the data's group-delay seed and the smoothing's running sums.
    struct CarriedState
    {
        int unwrapTurns = 0;
        int unwrapDirection = 1;
        int memoryUnwrapTurns = 0;
        int memoryUnwrapDirection = 1;
        Complex groupDelaySeed{0, 0};
        std::array<RunningSum, 4> smoothSums{};
    };
    CarriedState m_carried;
    // Where the sweep under way goes on: the end of the last block it
    // processed, 0 once a sweep is complete (under m_processingLock).
    int m_nSweepResume = 0;
    PointArray<Complex> m_workingMemory{kPoints};
    PointArray<double> m_unwrapInput{kPoints};
    // The memory's own group-delay seed and unwrap state, so that showing
    // the memory beside the data changes neither from block to block.
    Complex m_memoryGroupDelaySeed{0, 0};
    PointArray<double> m_memoryUnwrapInput{kPoints};
};
