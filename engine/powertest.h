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
#include <vector>

#include "calparastd.h"

class CGraphDlgContainer;
class IMeasureHost;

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
};

struct PowerTestControl
{
    std::atomic<int> exitFlag{0};
    // Set when the full two-port calibration of the test mode has measured
    // its standards, cleared when the mode ends; the gain is corrected with
    // calData only while it is set.
    std::atomic<int> calibrated{0};
    IPowerTestCalData* calData = nullptr; // null: no calibration data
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

// What the last test measured: [level][frequency index].
const std::vector<std::vector<float>>& PowerTestSourcePower();
const std::vector<std::vector<float>>& PowerTestGain();
