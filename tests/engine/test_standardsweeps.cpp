// The calibration-pair sweep and the storage of standard readings, against
// the simulated instrument.

#include <cstring>

#include "engine/standardacquisition.h"
#include "engine/standardsweeps.h"
#include "engine_fixture.h"
#include "platform/event.h"

namespace
{
using CF = std::complex<float>;

// Calls the sweep directly on the test's thread right after the request, so its result, the stored
// readings and the requester's answer can be checked without waiting.
class StandardSweeps : public EngineFixture
{
  protected:
    // Kind, pairs and mode must all be on the channel before the sweep is called. Returns the
    // sweep's own result, 0 when it completed.
    int SweepPairs(int kind, std::vector<std::pair<int, int>> pairs, int mode = 0)
    {
        m_channel->SetCalMeasureKind(kind);
        m_id = m_channel->RequestStandardMeasurement(pairs, mode);
        return SweepCalibrationPairs(m_host, m_channel.get(), m_channel->GetSweepParameters());
    }
    // Holds the latest request only: the next SweepPairs overwrites it, so an outcome has to be
    // asked for before sweeping again.
    uint32_t m_id = 0;
};
} // namespace

TEST_F(StandardSweeps, ThruRowsFollowTheDirection)
{
    // Source 1, receive 2: row 0 (S21); source 2, receive 1: row 1 (S12).
    m_sim.Model().SetTwoPort(1, 2, sim::standards::Line(100e-12, 1.0));
    // A pair names the receiver first and the source second, so {2, 1} is S21. It fills row 0
    // alone; row 1 stays null until {1, 2} is swept.
    ASSERT_EQ(SweepPairs(4, {{2, 1}}), 0);
    EXPECT_NE(m_channel->GetCollectedThruTransmission(0), nullptr);
    EXPECT_EQ(m_channel->GetCollectedThruTransmission(1), nullptr);
    ASSERT_EQ(SweepPairs(4, {{1, 2}}), 0);
    ASSERT_NE(m_channel->GetCollectedThruTransmission(1), nullptr);
    // Through ideal-enough boxes the ratio is the line's transmission in size.
    m_sim.Model().SetIdealErrorBoxes();
    // Swept again because the reading above was taken through the former error boxes; the pointers
    // are fetched only after this sweep.
    ASSERT_EQ(SweepPairs(4, {{1, 2}}), 0);
    const auto line = sim::standards::Line(100e-12, 1.0);
    const CF* t = m_channel->GetCollectedThruTransmission(1);
    const CF* r = m_channel->GetCollectedThruReflection(1);
    for (int i = 0; i < 201; i += 50)
    {
        EXPECT_NEAR(std::abs(std::complex<double>(t[i]) - line(Stimulus()[i]).s12), 0.0, 1e-5) << i;
        EXPECT_NEAR(std::abs(r[i]), 0.0, 1e-5) << i;
    }
    // Starts at a value not expected from the sweep, so the 0 checked below must have been written
    // by the call.
    int result = -9;
    EXPECT_TRUE(m_channel->IsStandardRequestServed(m_id, &result));
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(m_channel->IsMeasurePending());
}

TEST_F(StandardSweeps, ReflectionKindsAndTheSharedEcalArray)
{
    m_sim.Model().SetIdealErrorBoxes();
    m_sim.Model().SetOnePort(3, sim::standards::Reflect({0.5, 0.25}));
    ASSERT_EQ(SweepPairs(2, {{3, 3}}), 0);
    // Stores are indexed by port minus one, so port 3 is index 2.
    ASSERT_NE(m_channel->GetCollectedShort(2), nullptr);
    EXPECT_NEAR(std::abs(std::complex<double>(m_channel->GetCollectedShort(2)[100]) -
                         std::complex<double>(0.5, 0.25)),
                0.0, 1e-5);
    EXPECT_EQ(m_channel->GetCollectedOpen(2), nullptr);
    // Every module state writes the same array: the last one stays.
    ASSERT_EQ(SweepPairs(6, {{3, 3}}), 0);
    // The device changes between the two kinds so that the shared array tells them apart: its real
    // part is 0.5 after kind 6 and -0.5 after kind 9.
    m_sim.Model().SetOnePort(3, sim::standards::Reflect({-0.5, 0.0}));
    ASSERT_EQ(SweepPairs(9, {{3, 3}}), 0);
    EXPECT_NEAR(m_channel->GetEcalState(2)[7].real(), -0.5, 1e-5);
    // A kind without a store changes nothing and still answers.
    ASSERT_EQ(SweepPairs(10, {{3, 3}}), 0);
    int result = -9;
    EXPECT_TRUE(m_channel->IsStandardRequestServed(m_id, &result));
    EXPECT_EQ(result, 0);
}

TEST_F(StandardSweeps, CheckSweepModeThenTheChannelsSettingsAgain)
{
    ASSERT_EQ(SweepPairs(1, {{1, 1}}, 1), 0);
    const sim::SimSweepSetup check = m_sim.SweepSetup();
    ASSERT_EQ(check.frequencies.size(), 11u);
    EXPECT_DOUBLE_EQ(check.frequencies.front(), 1000e6);
    EXPECT_DOUBLE_EQ(check.frequencies.back(), 1000e6);
    // A completed sweep puts the mode back to 0, whereas one ended by a preset leaves it at 1.
    EXPECT_EQ(m_channel->GetMeasureMode(), 0);
    ASSERT_EQ(SweepPairs(1, {{1, 1}}, 0), 0);
    EXPECT_EQ(m_sim.SweepSetup().frequencies.size(), 201u);
}

TEST_F(StandardSweeps, APresetEndsTheSweepAndReleasesTheRequester)
{
    const platform::EventHandle event = platform::CreateEvent(measure_events::kCalReadOkCompleted);
    // Drains signals left from earlier, or the wait after the sweep could succeed on an old one.
    // The loop ends only because a successful wait consumes the signal.
    while (event->Wait(0) == platform::kWaitSignalled)
    {
    }
    m_host.Requests().preset = 1;
    EXPECT_EQ(SweepPairs(1, {{1, 1}, {2, 2}}, 1), kRequestPreset);
    EXPECT_EQ(m_host.Requests().preset.load(), 0);
    // A requester waiting on this event must be released even though nothing was stored.
    EXPECT_EQ(event->Wait(0), platform::kWaitSignalled);
    EXPECT_EQ(m_channel->GetMeasureMode(), 1); // unchanged when a preset ends it
    int result = 0;
    EXPECT_TRUE(m_channel->IsStandardRequestServed(m_id, &result));
    EXPECT_EQ(result, kRequestPreset);
    EXPECT_EQ(m_channel->GetCollectedOpen(0), nullptr);
}

TEST_F(StandardSweeps, ADeviceErrorIsReportedNotStoredAsAStandard)
{
    m_sim.SetAnswering(false);
    EXPECT_EQ(SweepPairs(3, {{2, 2}}), kSweepDeviceError);
    int result = 0;
    EXPECT_TRUE(m_channel->IsStandardRequestServed(m_id, &result));
    EXPECT_EQ(result, kSweepDeviceError);
    EXPECT_EQ(m_channel->GetCollectedLoad(1), nullptr);
}

TEST_F(StandardSweeps, EachDummySweepTakesItsOwnSweepsFirstSegment)
{
    // A calibration sweep of 0.8-1.2 GHz, then a port-extension sweep of
    // 2-3 GHz: the second one's dummy sweep starts where its own sweep does.
    auto starts = [&]
    {
        std::vector<double> out;
        for (const sim::SimRequest& r : m_sim.Requests())
            if (r.header.command == 24 && r.data.size() >= 24)
            {
                // The start is a double at byte 16, hence the minimum of 24 bytes above; memcpy
                // reads it whatever its alignment.
                double start = 0;
                std::memcpy(&start, r.data.data() + 16, sizeof start);
                out.push_back(start);
            }
        return out;
    };
    m_sim.ClearRequests();
    ASSERT_EQ(SweepPairs(1, {{1, 1}}), 0);
    const std::vector<double> calibration = starts();
    ASSERT_EQ(calibration.size(), 2u); // the dummy sweep, then the sweep
    EXPECT_EQ(calibration[0], calibration[1]);

    m_channel->SetStimulusAll(2e9, 3e9, 2.5e9, 1e9);
    m_channel->SetPortExtensionPorts({{1, 1}});
    m_sim.ClearRequests();
    ASSERT_EQ(SweepPortPairs(m_host, m_channel.get(), m_channel->GetSweepParameters()), 0);
    const std::vector<double> extension = starts();
    ASSERT_EQ(extension.size(), 2u);
    EXPECT_EQ(extension[0], extension[1]);
    // Guards the equality above, which would also hold if both sweeps had kept the calibration's
    // start.
    EXPECT_NE(extension[0], calibration[0]);
}
