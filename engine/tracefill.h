#pragma once

// Filling a channel's traces with the block just corrected, then their
// processing for display.

#include <string>

class CChannel;
class CTrace;
struct SweepPortFlagsRecord;

// The parameter a trace measures: its balanced name while it is balanced
// and the channel's fixture simulator is on, else its single-ended one.
std::string TraceParameterName(const CChannel& channel, const CTrace& trace);

void FillChannelTraces(CChannel& channel, int first, int end);
// Only the receiver traces of the block whose (receive, source) is marked in
// receivers[receive - 1][source - 1]: their readings are there; no other
// trace is touched.
void FillReceiverTraces(CChannel& channel, int first, int end, const int receivers[4][4]);
// The ports S(i, j) is processed with (sorted) and their count.
void BuildFixturePortGroup(CChannel& channel, int i, int j, const SweepPortFlagsRecord& group,
                           int ports[4], int& count);
