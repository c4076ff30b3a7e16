#pragma once

// One sweep of one channel: the sweep set-up, the block loop with its
// reads, corrections and redraws, and the branches by calibration.

#include <string>
#include <vector>

#include "engine/rawacquisition.h"

class CChannelSweepParameter;
class CChannel;
class IMeasureHost;
struct SweepSetupRecord;

void BuildSweepSegments(CChannelSweepParameter* params, SweepSetupRecord* setup, CChannel* channel);
// How long one source port's sweep of the channel takes with its settings
// now, in seconds (the instrument's time, without the link's).
double EstimateSweepSeconds(const CChannel& channel);
int MeasureChannel(IMeasureHost& host, CChannelSweepParameter* params);
int RefreshHeldChannel(IMeasureHost& host, CChannelSweepParameter* params);
// MeasureChannel for the host's channel of that index (what the measurement thread calls).
int MeasureChannelOfHost(IMeasureHost& host, int channel);
// Where a block of point records goes in the channel: its raw arrays, its
// measured marks, its stimulus and the sweep's level brackets.
RawBlockTarget ChannelRawBlockTarget(CChannel* channel);
// One block of raw readings into the channel's raw arrays (0, or the read's status).
int ReadSweepBlock(CChannel* channel, int sourceIndex, int firstPoint, int count, int sourcePort,
                   int ifBandwidthIndex);
// The remote command switches the instrument's output off; the Power page,
// a preset and a recall only switch the setting. With the setting on, an
// output the instrument was last told to switch off is switched on again
// before a sweep drives a source.
void SwitchOnAnOutputLeftOff();
// The parameter names a channel's traces and calibration need measured;
// with `traceNames`, also each trace's parameter as the list took it.
void BuildSweepParameterList(CChannel& channel, std::vector<std::string>* traceNames = nullptr);

// Whether the correction steps of a sweep of the channel may keep their
// values for the current block only: true when no fixture simulator is on
// and every parameter measured and shown is a plain S-parameter, so that each
// fill reads only elements the same correction step wrote for the same block
// (a fixture stage or a balanced trace combines elements of several source
// passes; a receiver parameter adds general corrections to a pair's passes).
// Decided from the channel's settings and SweepParameterList.
bool BlockLocalCorrectionSafe(const CChannel& channel);

// The corrected-value store of one sweep: the block store when `blockLocal`
// (and not disallowed), the sweep-long store again when the scope ends.
class CorrectedStorageScope
{
  public:
    explicit CorrectedStorageScope(bool blockLocal);
    ~CorrectedStorageScope();
    CorrectedStorageScope(const CorrectedStorageScope&) = delete;
    CorrectedStorageScope& operator=(const CorrectedStorageScope&) = delete;
};

// Tests: false keeps every sweep on the sweep-long store, the reference the
// block store must match.
void AllowBlockLocalCorrection(bool allowed);
