// The channels' corrected thru levels, the effective port power built on
// them, and the power-stepped thru sweep against the simulated instrument.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <tuple>
#include <vector>

#include "app/mainwindow/mainwindow.h"
#include "calibration/thrulevel.h"
#include "engine/correctiondispatch.h"
#include "engine/engine_fixture.h"
#include "engine/standardacquisition.h"
#include "model/channelsweepparameter.h"
#include "model/channel.h"
#include "model/systemcorrection.h"
#include "platform/lebytes.h"

namespace
{
using CD = std::complex<double>;

class FactoryValid
{
  public:
    explicit FactoryValid(int on) : m_saved(g_FactoryValid) { g_FactoryValid = on; }
    ~FactoryValid() { g_FactoryValid = m_saved; }

  private:
    int m_saved;
};

// A factory thru reading per point, so that the response term is not 1.
CD FactoryThruReading(int i)
{
    return std::polar(0.5 + 0.001 * i, 0.02 * i);
}

// Measured points that the response term turns into the given levels (dB)
// with a phase of their own.
std::vector<CD> MeasuredAtLevels(const std::vector<double>& db)
{
    std::vector<CD> m;
    for (size_t i = 0; i < db.size(); ++i)
        m.push_back(FactoryThruReading(int(i)) * std::polar(std::pow(10.0, db[i] / 20.0), 0.3 * double(i)));
    return m;
}
} // namespace

TEST(CorrectedLevel, TruncatedMeanOfTheCorrectedLevels)
{
    const FactoryValid valid(1);
    CChannel ch(0);
    const int n = ch.GetPoints();
    for (int i = 0; i < n; ++i)
        ch.SetFactoryPathPoint(3, i, FactoryThruReading(i));
    struct Case
    {
        double a, b; // the points alternate between the two levels
        double level;
    } cases[] = {
        {-2.5, -4.9, -3.0}, // mean -3.7: truncated toward zero
        {5.4, 6.0, 5.0},    // mean 5.7
        {-0.4, -0.2, 0.0},  // mean -0.3
        {-12.4, -12.4, -12.0},
    };
    for (const Case& c : cases)
    {
        // An even count, so that the mean is exactly (a + b) / 2.
        const int count = n - n % 2;
        std::vector<double> db;
        for (int i = 0; i < count; ++i)
            db.push_back(i % 2 == 0 ? c.a : c.b);
        const std::vector<CD> measured = MeasuredAtLevels(db);
        ComputeCorrectedLevel(ch, measured.data(), count, 3);
        EXPECT_EQ(ch.GetPathLevelOffset(3), c.level) << c.a << " " << c.b;
    }
    EXPECT_EQ(ch.GetPathLevelOffset(2), -100.0) << "the other paths keep no level";
}

TEST(CorrectedLevel, NoLevelWithoutFactoryDataOrInAPowerSweep)
{
    CChannel ch(0);
    const int n = ch.GetPoints();
    for (int i = 0; i < n; ++i)
        ch.SetFactoryPathPoint(0, i, FactoryThruReading(i));
    const std::vector<CD> measured = MeasuredAtLevels(std::vector<double>(size_t(n), -6.4));
    {
        const FactoryValid valid(1);
        ComputeCorrectedLevel(ch, measured.data(), n, 0);
        ASSERT_EQ(ch.GetPathLevelOffset(0), -6.0);
        ComputeCorrectedLevel(ch, measured.data(), n, 1);
        EXPECT_EQ(ch.GetPathLevelOffset(1), -100.0) << "no factory data for the path";
    }
    {
        const FactoryValid invalid(0);
        ComputeCorrectedLevel(ch, measured.data(), n, 0);
        EXPECT_EQ(ch.GetPathLevelOffset(0), -100.0) << "factory data not valid";
    }
    {
        const FactoryValid valid(1);
        ComputeCorrectedLevel(ch, measured.data(), n, 0);
        ASSERT_EQ(ch.GetPathLevelOffset(0), -6.0);
        ch.SetSweepType(4);
        ComputeCorrectedLevel(ch, measured.data(), n, 0);
        EXPECT_EQ(ch.GetPathLevelOffset(0), -100.0) << "a power sweep";
    }
}

TEST(CorrectedLevel, PortPowerTakesTheOwnOrThePartnerLevelAndCapsAt10)
{
    struct Case
    {
        int index;
        double own, partner, power, result;
    } cases[] = {
        {2, -100, -3, -10, -13}, // own absent: the reverse direction's level
        {4, 2, -100, 9, 10},     // capped at 10 dBm
        {3, -100, -4, -10, -14}, // odd index: the partner is index - 1
        {6, -1, -5, -10, -11},   // own present: the partner is not used
        {8, -90, -2, -10, -12},  // -90 counts as absent
        {10, -100, -90, -7, -7}, // neither: the source power
        {0, -100, 5, 8, 10},     // the partner's sum is capped too
        {1, -100, -100, 12, 10}, // the source power alone is capped
        {11, 0, -100, -5, -5},   // 0 dB is a level
    };
    for (const Case& c : cases)
    {
        CChannel ch(0);
        const int partner = c.index % 2 == 0 ? c.index + 1 : c.index - 1;
        ch.SetPathLevelOffset(c.index, c.own);
        ch.SetPathLevelOffset(partner, c.partner);
        ch.GetSweepParameters()->SetPower(c.power);
        EXPECT_DOUBLE_EQ(GetPortPowerLevel(ch, c.index), c.result) << "index " << c.index;
    }
    CChannel ch(0);
    ch.GetSweepParameters()->SetPower(-20);
    EXPECT_DOUBLE_EQ(GetPortPowerLevel(ch, 12), -20) << "an index outside the list: the source power";
    EXPECT_DOUBLE_EQ(GetPortPowerLevel(ch, -1), -20);
}

// The level corrections of a transmission take the power at its own path:
// the source power plus the level its thru stored (or, without one, the
// level of the reverse direction), not the level of another path.
TEST(CorrectedLevel, ATransmissionTakesThePowerAtItsOwnPath)
{
    CChannel ch(0);
    ch.GetSweepParameters()->SetPower(-10);
    for (int i = 0; i < CChannel::kPaths; ++i)
        ch.SetPathLevelOffset(i, -100);
    // Each path's thru stored a level of its own: path k (the list's
    // entry k) -1 - k dB; the pair of ports 3 and 4 stored only S43's.
    for (int i = 0; i < 11; ++i)
        ch.SetPathLevelOffset(i, -1.0 - i);
    struct Case
    {
        int receive, source;
        double power;
    } cases[] = {
        {2, 1, -11}, {1, 2, -12}, {3, 1, -13}, {1, 3, -14}, {4, 1, -15}, {1, 4, -16},
        {3, 2, -17}, {2, 3, -18}, {4, 2, -19}, {2, 4, -20}, {4, 3, -21}, {3, 4, -21},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PathPowerLevel(ch, c.receive, c.source), c.power)
            << "S" << c.receive << c.source;
}

namespace
{
// The caller's table: every value stored, by (kind, step, row, point).
class RecordingTable : public IPowerStepStandardTable
{
  public:
    using Key = std::tuple<char, int, int, int>;
    std::map<Key, std::complex<float>> values;

    void SetOpen(int k, int port, int p, std::complex<float> v) override { values[{'o', k, port, p}] = v; }
    void SetShort(int k, int port, int p, std::complex<float> v) override { values[{'s', k, port, p}] = v; }
    void SetLoad(int k, int port, int p, std::complex<float> v) override { values[{'l', k, port, p}] = v; }
    void SetThruTransmission(int k, int row, int p, std::complex<float> v) override
    {
        values[{'t', k, row, p}] = v;
    }
    void SetThruReflection(int k, int row, int p, std::complex<float> v) override
    {
        values[{'r', k, row, p}] = v;
    }
    void SetIsolation(int k, int row, int p, std::complex<float> v) override { values[{'i', k, row, p}] = v; }
};

class PowerSweepPairs : public EngineFixture
{
  protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // A main window's shut-down in an earlier test leaves them ended.
        EngineState().workerRunFlag = 1;
        EngineState().sweepAbort = 0;
    }
    // (source port value, points, power in dBm) of every sweep set-up sent.
    std::vector<std::tuple<int, uint32_t, double>> SweepSetups() const
    {
        std::vector<std::tuple<int, uint32_t, double>> out;
        for (const sim::SimRequest& r : m_sim.Requests())
            if (r.header.command == 24 && r.data.size() == 1040)
                out.emplace_back(le::GetU16(r.data.data() + 2), le::GetU32(r.data.data() + 16 + 52),
                                 le::GetF64(r.data.data() + 16 + 40));
        return out;
    }
};
} // namespace

TEST_F(PowerSweepPairs, EveryPairIsSweptAtEveryPowerStep)
{
    m_sim.Model().SetIdealErrorBoxes();
    const auto line = sim::standards::Line(100e-12, 1.0);
    m_sim.Model().SetTwoPort(1, 2, line);
    CChannelSweepParameter* params = m_channel->GetSweepParameters();
    params->SetPowerSweepStart(-10.0);
    params->SetPowerSweepStop(0.0);
    params->SetPowerSweepPoints(3);
    m_channel->SetCalMeasureKind(4);
    const uint32_t id = m_channel->RequestStandardMeasurement({{2, 1}, {1, 2}}, 0);
    m_sim.ClearRequests();
    RecordingTable table;

    ASSERT_EQ(MeasurePowerSweepPairs(&table, m_channel.get(), params), 0);

    // Per pair one throw-away sweep, then one set-up per power step.
    const auto setups = SweepSetups();
    ASSERT_EQ(setups.size(), 8u);
    const double levels[] = {-10.0, -5.0, 0.0};
    for (int pair = 0; pair < 2; ++pair)
    {
        EXPECT_EQ(std::get<0>(setups[size_t(4 * pair)]), pair) << "throw-away sweep on the source port";
        EXPECT_EQ(std::get<1>(setups[size_t(4 * pair)]), 9u);
        for (int k = 0; k < 3; ++k)
        {
            const auto& [port, points, power] = setups[size_t(4 * pair + 1 + k)];
            EXPECT_EQ(port, pair);
            EXPECT_EQ(points, 201u);
            EXPECT_DOUBLE_EQ(power, levels[k]) << "pair " << pair << " step " << k;
        }
    }
    EXPECT_DOUBLE_EQ(params->GetPower(), 0.0) << "the channel keeps the last step's power";
    // Every step's layer holds the line's transmission in both directions.
    for (int k = 0; k < 3; ++k)
        for (int row = 0; row < 2; ++row)
            for (int p = 0; p < 201; ++p)
            {
                const auto it = table.values.find({'t', k, row, p});
                ASSERT_NE(it, table.values.end()) << k << " " << row << " " << p;
                const CD expected = row == 0 ? line(Stimulus()[p]).s21 : line(Stimulus()[p]).s12;
                EXPECT_NEAR(std::abs(CD(it->second) - expected), 0.0, 1e-5) << k << " " << row << " " << p;
            }
    int result = -9;
    EXPECT_TRUE(m_channel->IsStandardRequestServed(id, &result));
    EXPECT_EQ(result, 0);
}

TEST_F(PowerSweepPairs, ADeviceErrorEndsTheSweepAndTellsTheRequester)
{
    m_channel->SetCalMeasureKind(4);
    const uint32_t id = m_channel->RequestStandardMeasurement({{2, 1}}, 0);
    RecordingTable table;
    m_sim.SetAnswering(false);
    EXPECT_EQ(MeasurePowerSweepPairs(&table, m_channel.get(), m_channel->GetSweepParameters()),
              kSweepDeviceError);
    int result = -9;
    EXPECT_TRUE(m_channel->IsStandardRequestServed(id, &result));
    EXPECT_EQ(result, kSweepDeviceError);
    EXPECT_TRUE(table.values.empty());
}
