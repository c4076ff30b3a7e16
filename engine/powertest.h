#pragma once

// The amplifier power test: per frequency of channel 1, the source power at
// which the amplifier's gain S21 has dropped more than 1.1 dB below its
// gain at the second level. First the source power of port 1 is measured
// with the USB power sensor at every frequency and level, then the gain at
// every level; the result replaces trace 1's formatted data. The test page
// continues with "NorvaneStartPowerSensorTestEvent" and ends it with the
// exit flag and the same event.

#include <atomic>
#include <complex>
#include <functional>
#include <mutex>
#include <vector>

#include "calibration/powertestgrid.h"
#include "calparastd.h"

class CChannelSweepParameter;
class CGainCompressionCal;
class CChannel;
class IMeasureHost;


inline constexpr const char* kStartPowerSensorTestEvent = "NorvaneStartPowerSensorTestEvent";
inline constexpr double kCompressionDropDb = 1.1;
inline constexpr int kFirstGainPassLevels = 10;
// What a Start Test on channel 1 in a power sweep is told: the test steps the
// power at every frequency of a frequency sweep.
inline constexpr const char* kPowerTestNeedsFrequencySweep =
    "The power test needs a frequency sweep on channel 1";

// The level whose source power is the result at one frequency: the first
// level j from 2 on whose gain is more than 1.1 dB below level 1's, else the
// last level. gain[j] is the gain at level j; needs at least 2 levels.
int FindCompressionLevel(const std::vector<double>& gain);

// Runs until the exit flag ends a wait; 0, or 4 when a raw read of the gain
// phase fails.
int PowerTestFlow(IMeasureHost& host);
int PowerTestCorrectedGain(IMeasureHost& host, CChannel& channel);
// The flow's standard-measurement state: measures the channel's pending
// calibration request at every level of the test into the gain-compression
// calibration's standards, restores the channel's power, reports the
// request's outcome to the channel and sets "NorvaneCalReadOKCompletedEvent".
// 0 measured, else why not (a device error 4, -4 for more levels than the
// calibration records or no standard of ports 1 and 2, -5 without a store).
int MeasureGainCompressionSweep(IMeasureHost& host, CChannel& channel,
                                CChannelSweepParameter& params);

// What the last test measured: [level][frequency index].
const std::vector<std::vector<float>>& PowerTestSourcePower();
const std::vector<std::vector<float>>& PowerTestGain();
