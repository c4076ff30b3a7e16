#pragma once

// One sweep of one channel: the sweep set-up, the block loop with its
// reads, corrections and redraws, and the branches by calibration.

class CChannelSweepParameter;
class CGraphDlgContainer;
class IMeasureHost;
struct SweepSetupRecord;

void BuildSweepSegments(CChannelSweepParameter* params, SweepSetupRecord* setup, CGraphDlgContainer* channel);
// How long one source port's sweep of the channel takes with its settings
// now, in seconds (the instrument's time, without the link's).
double EstimateSweepSeconds(const CGraphDlgContainer& channel);
int MeasureChannel(IMeasureHost& host, CChannelSweepParameter* params);
int RefreshHeldChannel(IMeasureHost& host, CChannelSweepParameter* params);
// MeasureChannel for the host's channel of that index (what the measurement thread calls).
int MeasureChannelOfHost(IMeasureHost& host, int channel);
// One block of raw readings into the channel's raw arrays (0, or the read's status).
int ReadSweepBlock(CGraphDlgContainer* channel, int sourceIndex, int firstPoint, int count, int sourcePort,
                   int ifBandwidthIndex);
// The parameter names a channel's traces and calibration need measured.
void BuildSweepParameterList(CGraphDlgContainer& channel);
