#pragma once

// The grid of a power test, the calibration data it corrects with and the
// control record of a running test, shared by the gain-compression
// calibration and the engine's power-test flow.

#include <atomic>
#include <complex>
#include <mutex>
#include <vector>

#include "calparastd.h"

class CGainCompressionCal;
class CChannel;

// The grid of one test: the channel's points over its start and stop
// frequencies, and the power-sweep levels. The frequencies are those of the
// points, which a logarithmic or segment sweep spaces unevenly.
struct PowerTestGrid
{
    int points = 0;
    int levels = 0;
    double startHz = 0, stopHz = 0;
    double startDbm = 0, stopDbm = 0;
    std::vector<double> frequencies;
    bool operator==(const PowerTestGrid&) const = default;
};
// The grid a test of channel `channel` runs on now.
PowerTestGrid CurrentPowerTestGrid(const CChannel& channel);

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
