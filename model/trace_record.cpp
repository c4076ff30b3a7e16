// The trace's record in the channel state file.
#include <algorithm>
#include <mutex>

#include "core/crcfile.h"
#include "core/globals.h"
#include "core/utils.h"
#include "model/recordio.h"
#include "model/trace.h"

namespace
{
// One limit row on disk is a 4-byte type followed by four 8-byte doubles, 36 bytes in all. The
// figure has to follow the row loops in Save and ReadRecord: a field added there without a change
// here gives ReadCount the wrong row size.
constexpr uint64_t kLimitRowBytes = 4 + 4 * 8;
// A ripple row has one double fewer than a limit row, since its limit is a single value: 4 + 24 =
// 28 bytes.
constexpr uint64_t kRippleRowBytes = 4 + 3 * 8;
// A table this long cannot come from an editor; it only guards the reader.
constexpr int kMaxTableRows = 100000;
} // namespace

// Writes the record as a bare sequence of values, with no tags or field names between them.
// Position alone says what a value means, so the order and type of the writes are the file format,
// and a change here needs the same change at the same place in ReadRecord.
void CTrace::Save(CCrcFile& file) const
{
    // Working from a local list keeps the count and the rows in step: both come from the same
    // vector, even if the trace's table is replaced while the record is being written.
    const std::vector<LimitSegment> limits = GetLimitSegments();
    file.WriteInt(int32_t(limits.size()));
    for (const LimitSegment& s : limits)
    {
        file.WriteInt(s.nType);
        for (double v : {s.dStimulusStart, s.dStimulusStop, s.dResponseStart, s.dResponseStop})
            file.WriteDouble(v);
    }
    const std::vector<RippleSegment> ripples = GetRippleSegments();
    file.WriteInt(int32_t(ripples.size()));
    for (const RippleSegment& s : ripples)
    {
        file.WriteInt(s.nType);
        for (double v : {s.dStimulusStart, s.dStimulusStop, s.dRippleLimit})
            file.WriteDouble(v);
    }
    file.WriteInt(m_nMarkerCount);
    // Flags held as ints go out as bools, so a nonzero value other than 1 comes back as 1.
    file.WriteBool(m_bReferenceMarkerOn != 0);
    m_markers.Save(file);
    file.WriteBool(m_bActiveTrace != 0);
    // These flags are loaded explicitly because the braced list needs plain ints, and an atomic
    // cannot be copied into it.
    for (int f : {m_bStatisticsOn.load(), m_bStatisticsRangeOn.load(), m_bBandwidthSearchOn.load()})
        file.WriteBool(f != 0);
    file.WriteInt(m_nBandwidthSearchType);
    file.WriteInt(m_nBandwidthSearchRef);
    file.WriteDouble(m_dBandwidthValue);
    // No element count is written here, so the length of this array is part of the layout and must
    // equal that of targetLineShown in the record.
    for (bool on : m_bTargetLineShown)
        file.WriteBool(on);
    file.WriteBool(m_bTimeDomainOn != 0);
    file.WriteInt(m_nTimeDomainUnit);
    for (double v : {m_dTdStart, m_dTdStop, m_dTdCenter, m_dTdSpan})
        file.WriteDouble(v);
    file.WriteInt(m_nTimeDomainType);
    file.WriteInt(m_nWindowType);
    file.WriteDouble(m_dWindowBeta);
    file.WriteBool(m_bGatingOn != 0);
    for (double v : {m_dGateStart, m_dGateStop, m_dGateCenter, m_dGateSpan})
        file.WriteDouble(v);
    file.WriteInt(m_nGateType);
    file.WriteInt(m_nGateShape);
    file.WriteBool(m_bConversionOn != 0);
    file.WriteInt(m_nConversionFunction);
    for (int f : {m_bLimitTestOn, m_bLimitLineShown, m_bFailSignOn, m_bLimitPassed, m_bDrawnLimitPassed,
                  m_bRippleTestOn, m_bRippleLineShown, m_bRipplePassed})
        file.WriteBool(f != 0);
    file.WriteInt(m_nRippleValueMode);
    file.WriteDouble(m_dRippleValue);
    file.WriteDouble(m_dRippleMargin);
    file.WriteInt(m_nRippleBand);
    file.WriteDouble(m_dLimitStimulusOffset);
    file.WriteDouble(m_dLimitResponseOffset);
    {
        std::lock_guard lock(m_nameLock);
        file.WriteString(m_strParameter);
    }
    file.WriteString(m_strFormat);
    file.WriteInt(m_nDisplayMode);
    file.WriteInt(m_nMathOperation);
    file.WriteBool(m_bMemoryStored != 0);
    // The display type is stored as its enum number, so renumbering the enumerators would change
    // the meaning of files already saved.
    file.WriteInt(int(m_displayType.load()));
    // The four scale values of one format are written together before the next format starts. The
    // number of formats is not stored, so changing kSavedFormats shifts everything that follows in
    // the record.
    for (size_t k = 0; k < size_t(TraceRecord::kSavedFormats); ++k)
    {
        file.WriteInt(m_nDivisions[k]);
        file.WriteDouble(m_dRefValue[k]);
        file.WriteDouble(m_dScalePerDiv[k]);
        file.WriteInt(m_nRefPosition[k]);
    }
    file.WriteDouble(m_dElectricalDelay);
    file.WriteDouble(m_dPhaseOffset);
    file.WriteInt(GetAveragingFactor());
    file.WriteBool(m_bMarkerMemoryValueShown != 0);
    // The complex seed is stored as two doubles, real part first.
    file.WriteDouble(m_carried.groupDelaySeed.real());
    file.WriteDouble(m_carried.groupDelaySeed.imag());
    file.WriteBool(m_bAveragingOn != 0);
    file.WriteBool(m_bSmoothingOn != 0);
    file.WriteDouble(m_dSmoothingAperture);
    file.WriteBool(m_bSearchRangeLinesShown != 0);
    file.WriteBool(m_bSearchRangeOn != 0);
    // Held to the end of the function, so that code changing the arrays under this lock cannot do
    // so between one array and the next. All three are written at the full kPoints length, which
    // is why no length goes with them.
    std::lock_guard lock(TraceDataCritSect);
    recordio::WriteDoubles(file, m_formattedMemory.data(), kPoints);
    recordio::WriteDoubles(file, m_formattedMemory2.data(), kPoints);
    recordio::WriteComplex(file, m_memory.data(), kPoints);
}

// Reads the values in the order Save wrote them and puts them only into r, leaving the trace's own
// members alone. On false, r may be partly filled and must be discarded.
bool CTrace::ReadRecord(CCrcFile& file, TraceRecord& r)
{
    auto flag = [&] { return file.ReadBool() ? 1 : 0; };
    int n = 0;
    // The count has to pass before the table is sized from it, so a damaged number ends the read
    // instead of driving a huge allocation. With a count of 3, the loop below consumes 3 * 36 =
    // 108 bytes.
    if (!recordio::ReadCount(file, kMaxTableRows, kLimitRowBytes, n))
        return false;
    r.limits.assign(size_t(n), LimitSegment());
    for (LimitSegment& s : r.limits)
    {
        s.nType = file.ReadInt();
        // The list holds pointers so that the loop can store into the fields. Their order must
        // match the list of values in Save.
        for (double* v : {&s.dStimulusStart, &s.dStimulusStop, &s.dResponseStart, &s.dResponseStop})
            *v = file.ReadDouble();
    }
    if (!recordio::ReadCount(file, kMaxTableRows, kRippleRowBytes, n))
        return false;
    r.ripples.assign(size_t(n), RippleSegment());
    for (RippleSegment& s : r.ripples)
    {
        s.nType = file.ReadInt();
        for (double* v : {&s.dStimulusStart, &s.dStimulusStop, &s.dRippleLimit})
            *v = file.ReadDouble();
    }
    r.markerCount = file.ReadInt();
    // Both ends are accepted: zero markers is a valid record, and so is exactly kMaxMarkers.
    if (r.markerCount < 0 || r.markerCount > CTraceMarker::kMaxMarkers)
        return false;
    r.referenceMarkerOn = flag();
    if (!r.markers.Load(file))
        return false;
    r.activeTrace = flag();
    r.statisticsOn = flag();
    r.statisticsRangeOn = flag();
    r.bandwidthSearchOn = flag();
    r.bandwidthSearchType = file.ReadInt();
    r.bandwidthSearchRef = file.ReadInt();
    r.bandwidthValue = file.ReadDouble();
    for (bool& on : r.targetLineShown)
        on = file.ReadBool();
    r.timeDomainOn = flag();
    r.timeDomainUnit = file.ReadInt();
    for (double* v : {&r.tdStart, &r.tdStop, &r.tdCenter, &r.tdSpan})
        *v = file.ReadDouble();
    r.timeDomainType = file.ReadInt();
    r.windowType = file.ReadInt();
    r.windowBeta = file.ReadDouble();
    r.gatingOn = flag();
    for (double* v : {&r.gateStart, &r.gateStop, &r.gateCenter, &r.gateSpan})
        *v = file.ReadDouble();
    r.gateType = file.ReadInt();
    r.gateShape = file.ReadInt();
    r.conversionOn = flag();
    r.conversionFunction = file.ReadInt();
    for (int* f : {&r.limitTestOn, &r.limitLineShown, &r.failSignOn, &r.limitPassed, &r.drawnLimitPassed,
                   &r.rippleTestOn, &r.rippleLineShown, &r.ripplePassed})
        *f = flag();
    r.rippleValueMode = file.ReadInt();
    r.rippleValue = file.ReadDouble();
    r.rippleMargin = file.ReadDouble();
    r.rippleBand = file.ReadInt();
    r.limitStimulusOffset = file.ReadDouble();
    r.limitResponseOffset = file.ReadDouble();
    r.parameter = file.ReadString();
    r.format = file.ReadString();
    r.displayMode = file.ReadInt();
    r.mathOperation = file.ReadInt();
    r.memoryStored = flag();
    r.displayType = DisplayType(file.ReadInt());
    for (size_t k = 0; k < size_t(TraceRecord::kSavedFormats); ++k)
    {
        r.divisions[k] = file.ReadInt();
        r.refValue[k] = file.ReadDouble();
        r.scalePerDiv[k] = file.ReadDouble();
        r.refPosition[k] = file.ReadInt();
        // The grid is drawn division by division: a count no page can set
        // is a damaged record, not a grid.
        if (r.divisions[k] < kMinDivisions || r.divisions[k] > kMaxDivisions || r.refPosition[k] < 0 ||
            r.refPosition[k] > kMaxDivisions || !recordio::AllNumbers({r.refValue[k], r.scalePerDiv[k]}))
            return false;
    }
    r.electricalDelay = file.ReadDouble();
    r.phaseOffset = file.ReadDouble();
    // Checked before the record can be accepted, so a delay or phase offset that fails the test
    // does not reach ApplyRecord.
    if (!recordio::AllNumbers({r.electricalDelay, r.phaseOffset}))
        return false;
    r.averagingFactor = file.ReadInt();
    r.markerMemoryValueShown = flag();
    // Two named values fix the order of the reads, real part first as in Save. Written as two
    // arguments of one function call, the reads could run in either order.
    const double seedRe = file.ReadDouble();
    const double seedIm = file.ReadDouble();
    r.groupDelaySeed = {seedRe, seedIm};
    r.averagingOn = flag();
    r.smoothingOn = flag();
    r.smoothingAperture = file.ReadDouble();
    r.searchRangeLinesShown = flag();
    r.searchRangeOn = flag();
    // The readers below fill raw pointers, so the vectors must already have room for kPoints
    // elements.
    r.formattedMemory.resize(kPoints);
    r.formattedMemory2.resize(kPoints);
    r.memory.resize(kPoints);
    // The first array that fails stops the chain. The past-end test comes last because the
    // single-value reads above are not checked one by one; a file that ran out during them is
    // refused here.
    return recordio::ReadDoubles(file, r.formattedMemory.data(), kPoints) &&
           recordio::ReadDoubles(file, r.formattedMemory2.data(), kPoints) &&
           recordio::ReadComplex(file, r.memory.data(), kPoints) && !file.IsReadPastEnd();
}

// Copies a record into the live trace. It checks nothing and cannot report failure, so r must be
// one that ReadRecord has accepted. The locks in the inner blocks are released before the next
// group of fields is set.
void CTrace::ApplyRecord(const TraceRecord& r)
{
    ReplaceLimitSegments(r.limits);
    ReplaceRippleSegments(r.ripples);
    {
        // The sweep's readouts, the graphs and the links use the marker list
        // under the trace-data lock.
        std::lock_guard lists(TraceDataCritSect);
        // The count and the list change under one hold of the lock, so code holding it cannot meet
        // the new count with the old markers.
        m_nMarkerCount = r.markerCount;
        m_bReferenceMarkerOn = r.referenceMarkerOn;
        m_markers.AssignRecord(r.markers);
    }
    m_bActiveTrace = r.activeTrace;
    m_bStatisticsOn = r.statisticsOn;
    m_bStatisticsRangeOn = r.statisticsRangeOn;
    m_bBandwidthSearchOn = r.bandwidthSearchOn;
    m_nBandwidthSearchType = r.bandwidthSearchType;
    m_nBandwidthSearchRef = r.bandwidthSearchRef;
    m_dBandwidthValue = r.bandwidthValue;
    // The copy length comes from the record, so m_bTargetLineShown must have at least as many
    // elements.
    std::copy(r.targetLineShown.begin(), r.targetLineShown.end(), m_bTargetLineShown.begin());
    m_bTimeDomainOn = r.timeDomainOn;
    m_nTimeDomainUnit = r.timeDomainUnit;
    m_dTdStart = r.tdStart;
    m_dTdStop = r.tdStop;
    m_dTdCenter = r.tdCenter;
    m_dTdSpan = r.tdSpan;
    m_nTimeDomainType = r.timeDomainType;
    m_nWindowType = r.windowType;
    m_dWindowBeta = r.windowBeta;
    m_bGatingOn = r.gatingOn;
    m_dGateStart = r.gateStart;
    m_dGateStop = r.gateStop;
    m_dGateCenter = r.gateCenter;
    m_dGateSpan = r.gateSpan;
    m_nGateType = r.gateType;
    m_nGateShape = r.gateShape;
    m_bConversionOn = r.conversionOn;
    m_nConversionFunction = r.conversionFunction;
    m_bLimitTestOn = r.limitTestOn;
    m_bLimitLineShown = r.limitLineShown;
    m_bFailSignOn = r.failSignOn;
    m_bLimitPassed = r.limitPassed;
    m_bDrawnLimitPassed = r.drawnLimitPassed;
    m_bRippleTestOn = r.rippleTestOn;
    m_bRippleLineShown = r.rippleLineShown;
    m_bRipplePassed = r.ripplePassed;
    m_nRippleValueMode = r.rippleValueMode;
    m_dRippleValue = r.rippleValue;
    m_dRippleMargin = r.rippleMargin;
    m_nRippleBand = r.rippleBand;
    SetLimitStimulusOffset(r.limitStimulusOffset);
    SetLimitResponseOffset(r.limitResponseOffset);
    {
        // Both strings are replaced under one hold, so a reader holding m_nameLock gets a
        // parameter and a format from the same record.
        std::lock_guard lock(m_nameLock);
        m_strParameter = r.parameter;
        m_strFormat = r.format;
    }
    // The index is not stored in the file. It is worked out again from the format name, and
    // without this step it would still belong to the previous format.
    m_nFormatIndex = CUtils::GetFormatIndex(r.format);
    SetDisplayMode(r.displayMode);
    SetMathOperation(r.mathOperation);
    m_bMemoryStored = r.memoryStored;
    m_displayType = r.displayType;
    for (size_t k = 0; k < size_t(TraceRecord::kSavedFormats); ++k)
    {
        m_nDivisions[k] = r.divisions[k];
        m_dRefValue[k] = r.refValue[k];
        m_dScalePerDiv[k] = r.scalePerDiv[k];
        m_nRefPosition[k] = r.refPosition[k];
    }
    m_dElectricalDelay = r.electricalDelay;
    // A recalled zero delay must not keep the tag of the delay it replaces.
    SetDelayOn(r.electricalDelay != 0);
    m_dPhaseOffset = r.phaseOffset;
    {
        std::lock_guard lock(m_averagingLock);
        m_nAveragingFactor = r.averagingFactor;
    }
    m_bMarkerMemoryValueShown = r.markerMemoryValueShown;
    m_carried.groupDelaySeed = r.groupDelaySeed;
    m_bAveragingOn = r.averagingOn;
    SetSmoothingOn(r.smoothingOn != 0);
    m_dSmoothingAperture = r.smoothingAperture;
    m_bSearchRangeLinesShown = r.searchRangeLinesShown;
    m_bSearchRangeOn = r.searchRangeOn;
    // Held until return, so the three arrays change as one set for code that takes this lock.
    // ReadRecord has sized each of them to kPoints.
    std::lock_guard lock(TraceDataCritSect);
    m_formattedMemory.Assign(r.formattedMemory.data(), r.formattedMemory.size());
    m_formattedMemory2.Assign(r.formattedMemory2.data(), r.formattedMemory2.size());
    m_memory.Assign(r.memory.data(), r.memory.size());
}

// Loads in two stages: the whole record is read into a local object, and the trace is changed only
// once that has succeeded. After false the trace keeps its earlier settings and data, but the file
// stays wherever reading stopped.
bool CTrace::Load(CCrcFile& file)
{
    TraceRecord record;
    if (!ReadRecord(file, record))
        return false;
    ApplyRecord(record);
    return true;
}
