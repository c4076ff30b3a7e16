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

// The rows a segment table holds at most.
constexpr int kSegmentTableRows = 11;
// The longest delay a segment row holds (s): the instrument waits it at
// every point of the row.
constexpr double kMaxSegmentRowDelay = 0.001;

// Option 0 is the frequency mode (SegmentFrequencyMode: what a row's two
// frequencies are); 1 enables per-segment IF bandwidth, 2 per-segment
// power, 3 per-segment delay; 4 is only stored.
struct SegmentTable
{
    int nCount = 1;
    std::array<int, 5> nOption{};
    std::vector<SweepSegment> segments;

    // One switched-on default segment, all options 0.
    static SegmentTable Default();
};

// The table options that give the rows columns of their own.
enum SegmentColumnOption
{
    kIfBandwidthColumn = 1, // each row sweeps at its dIfbw
    kPowerColumn = 2,       // each row sweeps at its dPower
    kDelayColumn = 3,       // each row waits its dDelay at every point
};

enum SegmentFrequencyMode
{
    kSegmentStartStop = 0,  // dStart and dStop are the row's start and stop
    kSegmentCenterSpan = 1, // dStart is its center, dStop its span
};

// The frequencies a row sweeps from and to, in Hz, by the table's mode.
struct SegmentRange
{
    double start = 0;
    double stop = 0;
};
SegmentRange RowRange(const SweepSegment& s, int frequencyMode);
