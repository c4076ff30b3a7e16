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

#include "calparastd.h"

class CChannelSweepParameter;
class CGainCompressionCal;
class CGraphDlgContainer;
class IMeasureHost;

// The grid of one test: the channel's points over its start and stop
// frequencies, and the power-sweep levels.
struct PowerTestGrid
{
    int points = 0;
    int levels = 0;
    double startHz = 0, stopHz = 0;
    double startDbm = 0, stopDbm = 0;
    bool operator==(const PowerTestGrid&) const = default;
};
// The grid a test of channel `channel` runs on now.
PowerTestGrid CurrentPowerTestGrid(const CGraphDlgContainer& channel);

// The power-test calibration data: twelve standard records and, per level,
// the full two-port standard readings of ports 1 and 2.
class IPowerTestCalData
{
  public:
    virtual ~IPowerTestCalData() = default;
    virtual bool IsValid() const = 0;
    virtual const CalParaStd* Standards() const = 0;
    // The readings of level j at point k in the order the two-port error
    // computation takes them; false when that level has none.
    virtual bool LevelReadings(int level, int point, std::complex<double> readings[12]) const = 0;
    // Whether the data were measured on the test's grid.
    virtual bool Covers(const PowerTestGrid&) const { return true; }
};

struct PowerTestControl
{
    std::atomic<int> exitFlag{0};
    // Set when the full two-port calibration of the test mode has measured
    // its standards, cleared when the mode ends; the gain is corrected with
    // calData only while it is set.
    std::atomic<int> calibrated{0};
    IPowerTestCalData* calData = nullptr; // null: no calibration data
    // Where the standards of that calibration are recorded as the flow
    // measures them (null: the flow measures none).
    CGainCompressionCal* gainCal = nullptr;
    // Held by the flow for each test pass: the calibration's Done, which
    // replaces the data a pass reads, is refused while a pass runs.
    std::mutex passLock;
};
PowerTestControl& GetPowerTestControl();

inline constexpr const char* kStartPowerSensorTestEvent = "NorvaneStartPowerSensorTestEvent";
inline constexpr double kCompressionDropDb = 1.1;
inline constexpr int kFirstGainPassLevels = 10;

// The level whose source power is the result at one frequency: the first
// level j from 2 on whose gain is more than 1.1 dB below level 1's, else the
// last level. gain[j] is the gain at level j; needs at least 2 levels.
int FindCompressionLevel(const std::vector<double>& gain);

// Runs until the exit flag ends a wait; 0, or 4 when a raw read of the gain
// phase fails.
int PowerTestFlow(IMeasureHost& host);
int PowerTestCorrectedGain(IMeasureHost& host, CGraphDlgContainer& channel);
// The flow's standard-measurement state: measures the channel's pending
// calibration request at every level of the test into the gain-compression
// calibration's standards, restores the channel's power, reports the
// request's outcome to the channel and sets "NorvaneCalReadOKCompletedEvent".
// 0 measured, else why not (a device error 4, -4 for more levels than the
// calibration records or no standard of ports 1 and 2, -5 without a store).
int MeasureGainCompressionSweep(IMeasureHost& host, CGraphDlgContainer& channel,
                                CChannelSweepParameter& params);

// What the last test measured: [level][frequency index].
const std::vector<std::vector<float>>& PowerTestSourcePower();
const std::vector<std::vector<float>>& PowerTestGain();
