#pragma once

// The sweeps of explicit (receive, source) pairs outside the normal sweep
// cycle: the standards a calibration step asked for (measurement state 1)
// and the ports of an automatic port extension (state 6).

class CChannelSweepParameter;
class CChannel;
class IMeasureHost;
struct SweepSetupRecord;

// A 9-point sweep of the source port on segment 0 of a set-up (by default
// the last sweep set up here), its readings thrown away.
void RunDummySweep(int portValue);
void RunDummySweep(const SweepSetupRecord& setup, int portValue);

// Measures the channel's requested pairs block by block into its
// measured-standard arrays, reports the request's outcome to the channel and
// sets "NorvaneCalReadOKCompletedEvent". 0 done; 3 ended by a preset
// request; 4 a device error (the requester is told the standard failed).
int SweepCalibrationPairs(IMeasureHost& host, CChannel* channel, CChannelSweepParameter* params);
// The sweeps of one request with the set-up given, block by block into the
// measured-standard arrays; the request is neither taken nor answered here.
// 0 done, else the code that ended it (3, 4 or 100).
int MeasureRequestedPairs(IMeasureHost& host, CChannel* channel, CChannelSweepParameter* params,
                          SweepSetupRecord& setup);
// The measurement thread's flow for state 1.
int SweepCalibrationPairsOfHost(IMeasureHost& host, int channel);

// Measures the ports the channel's port-extension request names and runs
// the extension on each; sets "NorvaneCalReadOKCompletedEvent" on every
// exit. 0 done, 4 a device error, or the code of a pending request.
int SweepPortPairs(IMeasureHost& host, CChannel* channel, CChannelSweepParameter* params);
// The measurement thread's flow for state 6.
int SweepPortPairsOfHost(IMeasureHost& host, int channel);
