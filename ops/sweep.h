#pragma once

#include "model/sweepsegment.h"

class CChannel;

// The sweep of a channel: its points, its type, the fixed frequency of a
// power sweep and the segment sweep over the channel's table. The Sweep
// Setup, Sweep Type, Power and Segment Table pages and the SENSe and MMEMory
// commands change them only through these. Each acts on the channel it is
// given and changes the model alone (with the channel's status line); the
// caller shows the change on its pages and the correction indication.
namespace ops
{
enum class SweepStatus
{
    Unchanged, // the channel had the setting already: nothing done
    Refused,   // the channel cannot take it: nothing changed
    Changed,
};

// The most points a sweep takes: the capacity's, within the point arrays.
int MaxSweepPoints();
// Points capped at MaxSweepPoints. A change clears every trace's data math
// and memory and rebuilds the time-domain axes; Refused when the channel
// holds no such count.
SweepStatus SetSweepPoints(CChannel& channel, int points);

// Types 1 linear, 2 logarithmic, 3 segment, 4 power, applied also when the
// channel has the type already. Refused: a segment sweep without a row
// switched on (nothing to show). Unchanged: another value, or a table with
// more points than the channel holds; the type stays, and the caller shows
// the correction indication all the same. After a change the traces follow
// the new x axis: a time-domain transform and a time gate end outside a
// linear sweep, the limit and ripple tests end and the search ranges move
// onto the power axis in a power sweep, and data math and memory are cleared.
SweepStatus SetSweepType(CChannel& channel, int type);
// The correction indication after a sweep-type change: 5 while the type is
// the calibrated one, 4 ("C?") otherwise.
unsigned SweepTypeCorrectionCode(const CChannel& channel);

// The fixed frequency of a power sweep (Hz), in the channel and its sweep
// parameters.
void SetCwFrequency(CChannel& channel, double hz);

// The rows a segment table holds at most.
constexpr int kMaxSegmentRows = kSegmentTableRows;
// The longest delay a segment row holds (s).
constexpr double kMaxSegmentDelay = kMaxSegmentRowDelay;
// A channel in segment sweep sweeps its table again after the table
// changed; false (nothing done) for the other sweep types.
bool ApplySegmentSweep(CChannel& channel);
} // namespace ops
