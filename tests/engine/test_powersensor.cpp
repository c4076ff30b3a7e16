#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include "device/powersensor.h"
#include "platform/powersensorlib.h"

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

} // namespace
