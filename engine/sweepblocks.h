#pragma once

// The block walk every sweep of a setup makes: for each segment in order,
// blocks of the segment's points per block (the last one shortened to what
// is left), the first point counted from 0 over all segments.

#include <algorithm>
#include <cstdint>

#include "core/globals.h"
#include "device/devicecommands.h"
#include "model/sweepsetuprecord.h"

// `block` (first point, count, IF-bandwidth index) handles one block; a
// non-zero result ends the walk and is returned.
template <typename Block> int ForEachSweepBlock(const SweepSetupRecord& setup, Block block)
{
    int first = 0;
    const int segments = std::min<int>(setup.segmentCount, kMaxSweepSegments);
    for (int k = 0; k < segments; ++k)
    {
        const SweepSegmentRecord& seg = setup.segments[k];
        const int points = int(std::min<uint32_t>(seg.points, kPointCapacity));
        int n = int(std::clamp<uint32_t>(seg.pointsPerBlock, 1, std::max<uint32_t>(seg.points, 1)));
        n = std::min(n, kSweepRecordBufferPoints);
        for (int done = 0; done < points; done += n, first += n)
        {
            n = std::min(n, points - done);
            if (const int rc = block(first, n, int(seg.ifBandwidthIndex)))
                return rc;
        }
    }
    return 0;
}
