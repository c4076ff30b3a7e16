/*
 * Holds a channel's sweep settings, fills them with defaults, saves and loads them as a
 * fixed-order record, and derives the transfer block size from them. Two macros generate the plain
 * getters and setters, each locking the mutex for one call, so two calls in a row are not one
 * atomic step. Setters whose `marks` condition holds also raise m_bChanged, which none of these
 * functions clears. Start and stop are stored apart from center and span, and setting one pair
 * leaves the other as it was.
 */
#include "model/channelsweepparameter.h"

#include <algorithm>
#include <array>

#include "core/crcfile.h"
#include "core/settings.h"
#include "model/instrumentvalues.h"

namespace
{
// Module type whose sweeps start at 100 kHz after a preset.
constexpr int kLowStartModule = 1002;

// IF bandwidths of the instrument's index 0..47: 1, 1.5, 2, 3, 4, 5, 7 per decade.
constexpr std::array<double, 48> kIfBandwidths{
    1,      1.5,    2,      3,      4,      5,      7,     10,    15,    20,    30,    40,
    50,     70,     100,    150,    200,    300,    400,   500,   700,   1000,  1500,  2000,
    3000,   4000,   5000,   7000,   10000,  15000,  20000, 30000, 40000, 50000, 70000, 100000,
    150000, 200000, 300000, 400000, 500000, 700000, 1e6,   1.5e6, 2e6,   3e6,   4e6,   5e6};

// One step of the block table. The lookup takes the first row whose `atLeast` the bandwidth
// reaches, so rows must stay in descending order: 700 Hz skips the rows for 10000, 3000 and 1000
// and gets 251 points on USB or 131 on LAN.
struct BlockRow
{
    double atLeast;
    int usb;
    int lan;
};
// Points per transfer block by IF bandwidth; slower bandwidths move fewer.
constexpr std::array<BlockRow, 11> kBlockRows{{{10000, 401, 201},
                                               {3000, 401, 151},
                                               {1000, 401, 151},
                                               {500, 251, 131},
                                               {300, 151, 131},
                                               {100, 51, 91},
                                               {50, 26, 41},
                                               {30, 16, 21},
                                               {10, 6, 11},
                                               {5, 3, 5},
                                               {3, 1, 3}}};
} // namespace

// Starts on the instrument's full range, so Instrument() must already describe the connected
// model. A range of 1 to 9 MHz gives a center of 5 MHz and a span of 8 MHz.
CChannelSweepParameter::CChannelSweepParameter()
{
    const InstrumentInfo& instrument = Instrument();
    m_dStart = instrument.minFrequency;
    m_dStop = instrument.maxFrequency;
    m_dCenter = (m_dStart + m_dStop) / 2;
    m_dSpan = m_dStop - m_dStart;
}

CChannelSweepParameter::~CChannelSweepParameter() = default;

// Puts the record back to its preset and marks it changed. The power sweep fields, the CW
// frequency, m_bRunModeChanged and m_bSpare1 are not touched and keep their values.
void CChannelSweepParameter::ResetDefaults()
{
    std::lock_guard lock(m_mutex);
    m_nChannel = 1;
    m_bSpare3 = 1;
    m_nPoints = 201;
    m_sweepType = SweepType::LinearFrequency;
    m_nAveragingFactor = 16;
    const InstrumentInfo& instrument = Instrument();
    // Start and stop are settled first because center and span are computed from them below.
    m_dStart = instrument.identity.moduleType == kLowStartModule ? 100000.0 : instrument.minFrequency;
    m_dStop = instrument.maxFrequency;
    m_dCenter = (m_dStart + m_dStop) / 2;
    m_dSpan = m_dStop - m_dStart;
    m_dIfBandwidth = 70000;
    m_dPower = 0;
    m_dMeasDelay = 0;
    m_bSpare2 = 0;
    m_runMode = RunMode::Continuous;
    m_bChanged = 1;
}

// Writes three ints, seven doubles, four flags, the two mode codes and the changed flag. The order
// is the file format: Load reads by position, so a field moved or added here must change there
// too. Power sweep settings and the CW frequency are not part of the record.
void CChannelSweepParameter::Save(CCrcFile& file) const
{
    std::lock_guard lock(m_mutex);
    file.WriteInt(m_nChannel);
    file.WriteInt(m_nPoints);
    file.WriteInt(m_nAveragingFactor);
    for (double v : {m_dStart, m_dStop, m_dCenter, m_dSpan, m_dIfBandwidth, m_dPower, m_dMeasDelay})
        file.WriteDouble(v);
    for (int f : {m_bRunModeChanged, m_bSpare1, m_bSpare2, m_bSpare3})
        file.WriteBool(f != 0);
    file.WriteInt(CodeOf(m_runMode));
    file.WriteInt(CodeOf(m_sweepType));
    file.WriteBool(m_bChanged != 0);
}

// Reads the fields in exactly the order Save writes them. The last flag is read although its value
// is dropped, so that the file position ends after the whole record.
void CChannelSweepParameter::Load(CCrcFile& file)
{
    m_nChannel = file.ReadInt();
    m_nPoints = file.ReadInt();
    m_nAveragingFactor = file.ReadInt();
    for (double* v : {&m_dStart, &m_dStop, &m_dCenter, &m_dSpan, &m_dIfBandwidth, &m_dPower, &m_dMeasDelay})
        *v = file.ReadDouble();
    // Flags pass through the file as booleans, so any non-zero value comes back as 1.
    for (int* f : {&m_bRunModeChanged, &m_bSpare1, &m_bSpare2, &m_bSpare3})
        *f = file.ReadBool() ? 1 : 0;
    m_runMode = ToRunMode(file.ReadInt());
    m_sweepType = ToSweepType(file.ReadInt());
    (void)file.ReadBool(); // the changed flag in memory stays as it is
}

// Copies the same fields that Load restores. This object's changed flag, power sweep settings and
// CW frequency stay its own.
void CChannelSweepParameter::AssignRecord(const CChannelSweepParameter& other)
{
    if (&other == this)
        return;
    // The values go through a local copy so that only one object's mutex is held at a time.
    // Holding both could deadlock when two threads assign a pair of objects to each other.
    CChannelSweepParameter copy;
    {
        std::lock_guard lock(other.m_mutex);
        copy.m_nChannel = other.m_nChannel;
        copy.m_nPoints = other.m_nPoints;
        copy.m_nAveragingFactor = other.m_nAveragingFactor;
        copy.m_dStart = other.m_dStart;
        copy.m_dStop = other.m_dStop;
        copy.m_dCenter = other.m_dCenter;
        copy.m_dSpan = other.m_dSpan;
        copy.m_dIfBandwidth = other.m_dIfBandwidth;
        copy.m_dPower = other.m_dPower;
        copy.m_dMeasDelay = other.m_dMeasDelay;
        copy.m_bRunModeChanged = other.m_bRunModeChanged;
        copy.m_bSpare1 = other.m_bSpare1;
        copy.m_bSpare2 = other.m_bSpare2;
        copy.m_bSpare3 = other.m_bSpare3;
        copy.m_runMode = other.m_runMode;
        copy.m_sweepType = other.m_sweepType;
    }
    std::lock_guard lock(m_mutex);
    m_nChannel = copy.m_nChannel;
    m_nPoints = copy.m_nPoints;
    m_nAveragingFactor = copy.m_nAveragingFactor;
    m_dStart = copy.m_dStart;
    m_dStop = copy.m_dStop;
    m_dCenter = copy.m_dCenter;
    m_dSpan = copy.m_dSpan;
    m_dIfBandwidth = copy.m_dIfBandwidth;
    m_dPower = copy.m_dPower;
    m_dMeasDelay = copy.m_dMeasDelay;
    m_bRunModeChanged = copy.m_bRunModeChanged;
    m_bSpare1 = copy.m_bSpare1;
    m_bSpare2 = copy.m_bSpare2;
    m_bSpare3 = copy.m_bSpare3;
    m_runMode = copy.m_runMode;
    m_sweepType = copy.m_sweepType;
}

// `member` may be a whole expression, evaluated under the lock. Functions called in it must not
// lock m_mutex themselves.
#define SWEEP_GET(type, name, member)                                                                        \
    type CChannelSweepParameter::name() const                                                                \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        return member;                                                                                       \
    }
// `marks` is evaluated after the assignment and under the same lock, so it can test other fields.
#define SWEEP_SET(type, name, member, marks)                                                                 \
    void CChannelSweepParameter::name(type v)                                                                \
    {                                                                                                        \
        std::lock_guard lock(m_mutex);                                                                       \
        member = v;                                                                                          \
        if (marks)                                                                                           \
            m_bChanged = 1;                                                                                  \
    }

// The `false` setters change values without raising the changed flag, as for averaging and run
// mode. Power sweep limits and the CW frequency raise it only while the sweep type is PowerSweep.
// GetBlockPoints reads delay, bandwidth and point count under one lock, so the three belong
// together.
SWEEP_GET(int, GetChannelNumber, m_nChannel)
SWEEP_SET(int, SetChannelNumber, m_nChannel, false)
SWEEP_GET(int, GetPoints, m_nPoints)
SWEEP_SET(int, SetPoints, m_nPoints, true)
SWEEP_GET(int, GetAveragingFactor, m_nAveragingFactor)
SWEEP_SET(int, SetAveragingFactor, m_nAveragingFactor, false)
SWEEP_GET(double, GetStart, m_dStart)
SWEEP_SET(double, SetStart, m_dStart, true)
SWEEP_GET(double, GetStop, m_dStop)
SWEEP_SET(double, SetStop, m_dStop, true)
SWEEP_GET(double, GetCenter, m_dCenter)
SWEEP_SET(double, SetCenter, m_dCenter, true)
SWEEP_GET(double, GetSpan, m_dSpan)
SWEEP_SET(double, SetSpan, m_dSpan, true)
SWEEP_GET(double, GetIfBandwidth, m_dIfBandwidth)
SWEEP_SET(double, SetIfBandwidth, m_dIfBandwidth, true)
SWEEP_GET(int, GetIfBandwidthIndex, IfBandwidthToIndex(m_dIfBandwidth))
SWEEP_GET(double, GetPower, m_dPower)
SWEEP_SET(double, SetPower, m_dPower, true)
SWEEP_GET(double, GetMeasDelay, m_dMeasDelay)
SWEEP_SET(double, SetMeasDelay, m_dMeasDelay, true)
SWEEP_GET(SweepType, SweepTypeSetting, m_sweepType)
SWEEP_SET(SweepType, SetSweepType, m_sweepType, true)
SWEEP_GET(RunMode, RunModeSetting, m_runMode)
SWEEP_SET(RunMode, SetRunMode, m_runMode, false)
SWEEP_GET(int, GetRunModeChanged, m_bRunModeChanged)
SWEEP_SET(int, SetRunModeChanged, m_bRunModeChanged, false)
SWEEP_GET(int, GetPowerSweepPoints, m_nPowerSweepPoints)
SWEEP_SET(int, SetPowerSweepPoints, m_nPowerSweepPoints, false)
SWEEP_GET(double, GetPowerSweepStart, m_dPowerSweepStart)
SWEEP_SET(double, SetPowerSweepStart, m_dPowerSweepStart, m_sweepType == SweepType::PowerSweep)
SWEEP_GET(double, GetPowerSweepStop, m_dPowerSweepStop)
SWEEP_SET(double, SetPowerSweepStop, m_dPowerSweepStop, m_sweepType == SweepType::PowerSweep)
SWEEP_GET(double, GetCWFrequency, m_dCwFrequency)
SWEEP_SET(double, SetCWFrequency, m_dCwFrequency, m_sweepType == SweepType::PowerSweep)
SWEEP_GET(int, GetBlockPoints, ComputeBlockPoints(m_dMeasDelay, m_dIfBandwidth, m_nPoints))

#undef SWEEP_GET
#undef SWEEP_SET

int CChannelSweepParameter::GetSweepType() const
{
    // No lock is taken here, since SweepTypeSetting takes it; the int overloads below likewise
    // leave locking to their enum versions.
    return CodeOf(SweepTypeSetting());
}
void CChannelSweepParameter::SetSweepType(int type)
{
    SetSweepType(ToSweepType(type));
}
int CChannelSweepParameter::GetRunMode() const
{
    return CodeOf(RunModeSetting());
}
void CChannelSweepParameter::SetRunMode(int mode)
{
    SetRunMode(ToRunMode(mode));
}

// Gives the last table entry not above `hz`, which relies on the table ascending. 70000 gives 34,
// 69999 falls back to 33 (50000), and anything below 1 gives 0.
int CChannelSweepParameter::IfBandwidthToIndex(double hz)
{
    int index = 0;
    for (int i = 0; i < int(kIfBandwidths.size()); ++i)
        if (kIfBandwidths[size_t(i)] <= hz)
            index = i;
    return index;
}

// Out-of-range indices are clamped: -3 gives 1 Hz and 60 gives 5 MHz. A bandwidth between two
// table steps therefore comes back rounded down after a trip through IfBandwidthToIndex.
double CChannelSweepParameter::IndexToIfBandwidth(int index)
{
    return kIfBandwidths[size_t(std::clamp(index, 0, int(kIfBandwidths.size()) - 1))];
}

int CChannelSweepParameter::ComputeBlockPoints(double delay, double ifBandwidth, int points)
{
    // Link mode 0 selects the LAN column. The mode is read on each call, so a changed link counts
    // from the next query.
    return ComputeBlockPoints(delay, ifBandwidth, points, g_LinkMode == 0);
}

// Picks a block size by bandwidth and link, shortens it for long delays, then caps it at the
// sweep's point count. At 70000 Hz over USB without delay, a 201-point sweep starts from 401 and
// ends at 201.
int CChannelSweepParameter::ComputeBlockPoints(double delay, double ifBandwidth, int points, bool lanLink)
{
    // Bandwidths below the last row's 3 Hz match nothing and move one point at a time.
    int n = 1;
    for (const BlockRow& row : kBlockRows)
        if (ifBandwidth >= row.atLeast)
        {
            n = lanLink ? row.lan : row.usb;
            break;
        }
    // Keeps a block's summed delay within 1.5. A delay of 0.125 cuts 401 points to 12, and a delay
    // of 2 would give 0, which is raised to 1. The delay is above zero inside this branch, so the
    // division is defined.
    if (n * delay > 1.5)
    {
        n = int(1.5 / delay);
        if (n == 0)
            n = 1;
    }
    return n < points ? n : points;
}
