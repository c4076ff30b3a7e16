#pragma once

// Correction of a channel calibrated as a whole three- or four-port set:
// after every source port of a block has been swept, the raw 4 x 4 ratio
// matrix of each point is corrected at once from the pair-wise 12-term
// error terms of the channel's full two-port sets, then handed to trace
// filling.

struct SweepPortFlagsRecord;
class CChannel;

// group.count: 8 for ports 1..4, 7 for three ports (group.port holds them).
void ApplyFourPortCorrection(CChannel& channel, const SweepPortFlagsRecord& group);
