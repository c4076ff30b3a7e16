#pragma once

#include <array>
#include <vector>

// One row of a channel's segment-sweep table; the field order is the file
// order (state, then seven doubles).
struct SweepSegment
{
    int nState = 0;
    double dStart = 0;  // Hz
    double dStop = 0;   // Hz
    double dPoints = 2; // a whole number held in a double
    double dIfbw = 70000;
    double dPower = 0; // dBm
    double dDelay = 0;
    double dSpare = 0; // kept in files only

    // A switched-off segment at the instrument's minimum frequency.
    static SweepSegment Default();
};

// Option 1 enables per-segment IF bandwidth, 2 per-segment power, 3
// per-segment delay; 0 and 4 are only stored.
struct SegmentTable
{
    int nCount = 1;
    std::array<int, 5> nOption{};
    std::vector<SweepSegment> segments;

    // One switched-on default segment, all options 0.
    static SegmentTable Default();
};
