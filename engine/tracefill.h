#pragma once

// Filling a channel's traces with the block just corrected, then their
// processing for display.

class CGraphDlgContainer;
struct SweepPortFlagsRecord;

void FillChannelTraces(CGraphDlgContainer& channel, int first, int end);
// The ports S(i, j) is processed with (sorted) and their count.
void BuildFixturePortGroup(CGraphDlgContainer& channel, int i, int j, const SweepPortFlagsRecord& group,
                           int ports[4], int& count);
