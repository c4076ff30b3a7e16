#pragma once

// The sweep of explicit (receive, source) pairs that a calibration-standard
// step asked for, outside the normal sweep cycle (measurement state 1).

class CChannelSweepParameter;
class CGraphDlgContainer;
class IMeasureHost;
struct SweepSetupRecord;

// A 9-point sweep of the source port whose readings are thrown away: on
// the last calibration sweep's segments, or on the given ones.
void RunDummySweep(int portValue);
void RunDummySweep(const SweepSetupRecord& setup, int portValue);

// Measures the channel's requested pairs block by block into its
// measured-standard arrays, reports the request's outcome to the channel and
// sets "NorvaneCalReadOKCompletedEvent". 0 done; 3 ended by a preset
// request; 4 a device error (the requester is told the standard failed).
int SweepCalibrationPairs(IMeasureHost& host, CGraphDlgContainer* channel, CChannelSweepParameter* params);
// The measurement thread's flow for state 1.
int SweepCalibrationPairsOfHost(IMeasureHost& host, int channel);
