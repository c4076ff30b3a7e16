/*
 * Builds the default segment rows and works out the frequencies a row sweeps between.
 */
#include "model/sweepsegment.h"

#include "model/instrumentvalues.h"

SweepSegment SweepSegment::Default()
{
    SweepSegment s;
    s.dStart = Instrument().minFrequency;
    s.dStop = Instrument().minFrequency;
    return s;
}

SegmentTable SegmentTable::Default()
{
    SegmentTable t;
    SweepSegment first = SweepSegment::Default();
    first.nState = 1;
    t.segments.push_back(first);
    t.nCount = 1;
    return t;
}

SegmentRange RowRange(const SweepSegment& s, int frequencyMode)
{
    // A center of 100 with a span of 20 gives 90 to 110; other modes take both values as they are.
    if (frequencyMode == kSegmentCenterSpan)
        return {s.dStart - s.dStop / 2, s.dStart + s.dStop / 2};
    return {s.dStart, s.dStop};
}
