#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <filesystem>
#include <string>
#include <vector>

#include "device/powersensor.h"
#include "platform/powersensorlib.h"
#include "sim/instrumentsim.h"
#include "sim/simpowersensor.h"

namespace
{

class PowerSensorTest : public ::testing::Test
{
  protected:
    void Use(platform::SimulatedPowerSensor::Reading reading)
    {
        m_lib = std::make_shared<platform::SimulatedPowerSensor>(std::move(reading));
        platform::SetPowerSensorDriver(m_lib);
        m_sensor.SetSleep([this](int ms) { m_sleptMs += ms; });
    }
    void TearDown() override { platform::SetPowerSensorDriver(nullptr); }

    std::shared_ptr<platform::SimulatedPowerSensor> m_lib;
    PowerSensor m_sensor;
    long m_sleptMs = 0;
};

TEST_F(PowerSensorTest, ReadingsInDbm)
{
    double watts = 0.0;
    Use([&] { return std::optional<double>(watts); });
    ASSERT_EQ(m_sensor.Open(), 1);
    EXPECT_EQ(m_lib->LastResource(), "USB::0x0aad::0x0178");
    struct
    {
        double watts, dBm;
    } cases[] = {{1e-3, 0.0}, {1.0, 30.0}, {0.0, -290.0}, {-1e-3, 0.0}, {2e-6, -26.9897}};
    for (const auto& c : cases)
    {
        watts = c.watts;
        float dBm = 0;
        EXPECT_EQ(m_sensor.Measure(&dBm), 1);
        EXPECT_NEAR(dBm, c.dBm, 1e-3) << c.watts;
    }
    // Opening an open sensor keeps its handle.
    const int handle = m_sensor.Handle();
    EXPECT_EQ(m_sensor.Open(), 1);
    EXPECT_EQ(m_sensor.Handle(), handle);
    EXPECT_EQ(m_lib->InitCalls(), 1);
}

TEST_F(PowerSensorTest, NoSensorDoesNotOpen)
{
    Use({});
    EXPECT_EQ(m_sensor.Open(), 0);
    EXPECT_EQ(m_sensor.Handle(), 0);
}

TEST_F(PowerSensorTest, NeverReadyTimesOutAfterFiveSecondsAndReopens)
{
    Use([] { return std::optional<double>(); });
    ASSERT_EQ(m_sensor.Open(), 1);
    float dBm = 0;
    EXPECT_EQ(m_sensor.Measure(&dBm), 0);
    EXPECT_EQ(dBm, 12.0f);
    // 501 polls 10 ms apart, then 100 ms before the re-open.
    EXPECT_EQ(m_sleptMs, 501 * 10 + 100);
    EXPECT_EQ(m_lib->InitCalls(), 2);
    EXPECT_NE(m_sensor.Handle(), 0);
}

TEST_F(PowerSensorTest, ImplausibleReadingIsIgnored)
{
    double watts = std::numeric_limits<double>::quiet_NaN();
    Use([&] { return std::optional<double>(watts); });
    ASSERT_EQ(m_sensor.Open(), 1);
    float dBm = 0;
    EXPECT_EQ(m_sensor.Measure(&dBm), 0);
    EXPECT_EQ(dBm, 12.0f);
    watts = 1e6;
    EXPECT_EQ(m_sensor.Measure(&dBm), 0);
    watts = 1e-3;
    EXPECT_EQ(m_sensor.Measure(&dBm), 1);
    EXPECT_NEAR(dBm, 0.0, 1e-4);
}

TEST_F(PowerSensorTest, ARemovedSensorCostsOneTimeOutAndIsTakenBackWhenPluggedIn)
{
    Use([] { return std::optional<double>(1e-3); });
    ASSERT_EQ(m_sensor.Open(), 1);
    m_lib->SetPresent(false);
    float dBm = 0;
    // The reading under way when the cable went: the full wait, then a
    // re-open that finds no sensor.
    EXPECT_EQ(m_sensor.Measure(&dBm), 0);
    EXPECT_EQ(dBm, 12.0f);
    EXPECT_EQ(m_sensor.Handle(), 0);
    const long firstWait = m_sleptMs;
    EXPECT_EQ(firstWait, 501 * 10 + 100);
    // Without a sensor no reading waits for one: each is refused at once.
    for (int i = 0; i < 3; ++i)
    {
        dBm = 0;
        EXPECT_EQ(m_sensor.Measure(&dBm), 0);
        EXPECT_EQ(dBm, 12.0f);
    }
    EXPECT_EQ(m_sleptMs, firstWait);
    EXPECT_EQ(m_lib->Initiations(), 0);
    // Plugged in again, the next reading opens it and measures.
    m_lib->SetPresent(true);
    EXPECT_EQ(m_sensor.Measure(&dBm), 1);
    EXPECT_NEAR(dBm, 0.0, 1e-4);
    EXPECT_NE(m_sensor.Handle(), 0);
}

// The simulator's sensor through the program's socket-linked library: what
// the bench makes the sensor do is what a measurement gives.
class SocketPowerSensorTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orvix-sensor-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
        ASSERT_TRUE(m_server.Start(m_folder + "/sensor.sock"));
        platform::SetPowerSensorDriver(platform::CreateSocketPowerSensor(m_folder + "/sensor.sock"));
        m_sensor.SetSleep([this](int ms) { m_sleptMs += ms; });
    }
    void TearDown() override
    {
        platform::SetPowerSensorDriver(nullptr);
        m_server.Stop();
        std::filesystem::remove_all(m_folder);
    }
    void Bench(std::vector<std::string> words) { ASSERT_EQ(m_server.Command(words), "ok"); }

    sim::CInstrumentSim m_instrument;
    sim::CPowerSensorServer m_server{m_instrument};
    std::string m_folder;
    PowerSensor m_sensor;
    long m_sleptMs = 0;
};

TEST_F(SocketPowerSensorTest, ReadingsPluggingAndBrokenReplies)
{
    Bench({"unplug"});
    EXPECT_EQ(m_sensor.Open(), 0);
    Bench({"plug"});
    ASSERT_EQ(m_sensor.Open(), 1);
    Bench({"reading", "2e-3"});
    float dBm = 0;
    EXPECT_EQ(m_sensor.Measure(&dBm), 1);
    EXPECT_NEAR(dBm, 3.0103, 1e-4);
    // No sweep sources port 1: the sensor's noise floor, less nothing.
    Bench({"model"});
    EXPECT_EQ(m_sensor.Measure(&dBm), 1);
    EXPECT_NEAR(dBm, -70.0, 1e-4);
    EXPECT_EQ(m_sleptMs, 2 * (10 + 5));
    // Replies that are no power the sensor can read give no result.
    for (const char* broken : {"nan", "inf", "1e6"})
    {
        Bench({"reading", broken});
        dBm = 0;
        EXPECT_EQ(m_sensor.Measure(&dBm), 0) << broken;
        EXPECT_EQ(dBm, 12.0f) << broken;
    }
    // Never ready: the time-out, then a re-open that finds it still there.
    Bench({"silent"});
    m_sleptMs = 0;
    EXPECT_EQ(m_sensor.Measure(&dBm), 0);
    EXPECT_EQ(m_sleptMs, 501 * 10 + 100);
    EXPECT_NE(m_sensor.Handle(), 0);
    // Pulled out: one reading is lost, the next ones are refused at once,
    // and plugged in again it measures.
    Bench({"model"});
    Bench({"unplug"});
    EXPECT_EQ(m_sensor.Measure(&dBm), 0);
    EXPECT_EQ(m_sensor.Handle(), 0);
    m_sleptMs = 0;
    EXPECT_EQ(m_sensor.Measure(&dBm), 0);
    EXPECT_EQ(m_sleptMs, 0);
    Bench({"plug"});
    EXPECT_EQ(m_sensor.Measure(&dBm), 1);
    EXPECT_NEAR(dBm, -70.0, 1e-4);
}

TEST(SimPowerSensorBench, RefusesWhatItCannotDo)
{
    sim::CInstrumentSim instrument;
    sim::CPowerSensorServer server(instrument);
    for (std::vector<std::string> words : std::vector<std::vector<std::string>>{
             {}, {"loss"}, {"loss", "-1"}, {"loss", "101"}, {"reading", "x"}, {"plug", "1"}, {"other"}})
        EXPECT_EQ(server.Command(words).rfind("error: ", 0), 0u);
    // The wire's answers without a connection: an unknown request has no result.
    EXPECT_EQ(server.Answer("INIT"), "OK");
    EXPECT_EQ(server.Answer("WHAT"), "NONE");
    ASSERT_EQ(server.Command({"unplug"}), "ok");
    EXPECT_EQ(server.Answer("MEAS"), "ABSENT");
}

} // namespace
