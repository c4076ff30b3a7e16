// The marker record inside a trace's record of the channel state file.
#include "core/crcfile.h"
#include "model/recordio.h"
#include "model/tracemarker.h"

// The order and widths here must match Load and RecordSize. An entry counts 40 bytes, 32 for its
// numbers and 4 for each bool; a record with 2 markers takes 720 + 2 * 32 = 784 bytes.
void CTraceMarker::Save(CCrcFile& file) const
{
    file.WriteInt(m_nAnnotX);
    file.WriteInt(m_nAnnotY);
    for (size_t i = 0; i < kSlots; ++i)
    {
        // The spare word of each entry keeps the point its marker stands on
        // where two points share its stimulus, plus one (0: none), so that a
        // recalled marker reads that point again; older files hold 0 there.
        const MarkerPoint* marker = i == size_t(kReferenceIndex) ? &m_reference
                                    : i < m_markers.size()       ? &m_markers[i]
                                                                 : nullptr;
        file.WriteInt(m_nPeakPolarity[i]);
        file.WriteInt(m_nTargetTransition[i]);
        file.WriteDouble(m_dPeakExcursion[i]);
        file.WriteDouble(m_dTargetValue[i]);
        file.WriteInt(int(m_searchFunction[i]));
        // Point 3 is stored as 4; a negative point or a slot without a marker is stored as 0.
        file.WriteInt(marker && marker->point >= 0 ? marker->point + 1 : 0);
        file.WriteBool(m_bTracking[i] != 0);
        file.WriteBool(m_bDiscrete[i] != 0);
    }
    file.WriteInt(m_nActiveMarker);
    file.WriteInt(int32_t(m_markers.size()));
    // Four doubles make the 32 bytes a marker; the point index travels in the entries above, and
    // the state is not written.
    auto writePoint = [&](const MarkerPoint& p)
    {
        for (double v : {p.stimulus, p.value1, p.value2, p.value3})
            file.WriteDouble(v);
    };
    for (const MarkerPoint& p : m_markers)
        writePoint(p);
    // The reference marker always follows the list and is not part of the count.
    writePoint(m_reference);
    file.WriteDouble(m_dSearchStart);
    file.WriteDouble(m_dSearchStop);
    file.WriteInt(m_nSearchLineStartX);
    file.WriteInt(m_nSearchLineStopX);
    file.WriteInt(m_delta.nFirst);
    file.WriteInt(m_delta.nSecond);
}

// Reads into a copy and assigns it only at the end, so a failure at any step leaves this object
// unchanged, though the file's read position may have moved.
bool CTraceMarker::Load(CCrcFile& file)
{
    // 720 bytes, the size without listed markers, is the least a record can have.
    if (!recordio::HasBytes(file, RecordSize(0)))
        return false;
    CTraceMarker r(*this);
    // The point indexes come before the markers they belong to, so they wait here until the list
    // has been read.
    std::array<int32_t, kSlots> points{};
    r.m_nAnnotX = file.ReadInt();
    r.m_nAnnotY = file.ReadInt();
    for (size_t i = 0; i < kSlots; ++i)
    {
        r.m_nPeakPolarity[i] = file.ReadInt();
        r.m_nTargetTransition[i] = file.ReadInt();
        r.m_dPeakExcursion[i] = file.ReadDouble();
        r.m_dTargetValue[i] = file.ReadDouble();
        r.m_searchFunction[i] = SearchFunction(file.ReadInt());
        const int32_t placed = file.ReadInt();
        // Undoes the plus one of Save: 4 becomes point 3, while 0 or a negative word becomes
        // kNoPoint.
        points[i] = placed >= 1 ? placed - 1 : MarkerPoint::kNoPoint;
        r.m_bTracking[i] = file.ReadBool() ? 1 : 0;
        r.m_bDiscrete[i] = file.ReadBool() ? 1 : 0;
    }
    r.m_nActiveMarker = file.ReadInt();
    // More than 15 markers would pass the per-marker settings arrays.
    int m = 0;
    if (!recordio::ReadCount(file, kMaxMarkers, 32, m))
        return false;
    auto readPoint = [&]
    {
        MarkerPoint p;
        p.stimulus = file.ReadDouble();
        p.value1 = file.ReadDouble();
        p.value2 = file.ReadDouble();
        p.value3 = file.ReadDouble();
        return p;
    };
    // The copy still holds the current markers, which would otherwise stay in front of the loaded
    // ones.
    r.m_markers.clear();
    for (int k = 0; k < m; ++k)
    {
        r.m_markers.push_back(readPoint());
        r.m_markers.back().point = points[size_t(k)];
    }
    // readPoint returns a fresh MarkerPoint and the record holds no state, so the reference
    // marker's state is carried across by hand.
    const int32_t referenceState = r.m_reference.state;
    r.m_reference = readPoint();
    r.m_reference.state = referenceState;
    r.m_reference.point = points[kReferenceIndex];
    r.m_dSearchStart = file.ReadDouble();
    r.m_dSearchStop = file.ReadDouble();
    r.m_nSearchLineStartX = file.ReadInt();
    r.m_nSearchLineStopX = file.ReadInt();
    r.m_delta.nFirst = file.ReadInt();
    r.m_delta.nSecond = file.ReadInt();
    // Checked once after the last read and before anything is assigned, so values from a record
    // cut short never reach the markers.
    if (file.IsReadPastEnd())
        return false;
    AssignRecord(r);
    return true;
}

// Must list each field that Save writes and Load reads: one left out here would be read and then
// lost. Readout rectangles, brackets and the bandwidth result are not in the record and stay as
// they are.
void CTraceMarker::AssignRecord(const CTraceMarker& o)
{
    m_nAnnotX = o.m_nAnnotX;
    m_nAnnotY = o.m_nAnnotY;
    m_nPeakPolarity = o.m_nPeakPolarity;
    m_nTargetTransition = o.m_nTargetTransition;
    m_dPeakExcursion = o.m_dPeakExcursion;
    m_dTargetValue = o.m_dTargetValue;
    m_searchFunction = o.m_searchFunction;
    m_bTracking = o.m_bTracking;
    m_bDiscrete = o.m_bDiscrete;
    m_nActiveMarker = o.m_nActiveMarker;
    m_markers = o.m_markers;
    // The reference marker keeps this object's state, whereas the listed markers are copied whole,
    // with theirs.
    const int32_t referenceState = m_reference.state;
    m_reference = o.m_reference;
    m_reference.state = referenceState;
    m_dSearchStart = o.m_dSearchStart;
    m_dSearchStop = o.m_dSearchStop;
    m_nSearchLineStartX = o.m_nSearchLineStartX;
    m_nSearchLineStopX = o.m_nSearchLineStopX;
    // Only the pair is taken; the statistics and text in m_delta remain this object's own.
    m_delta.nFirst = o.m_delta.nFirst;
    m_delta.nSecond = o.m_delta.nSecond;
}
