// The standards of the amplifier gain-compression test's calibration,
// measured by the test's own flow at every power level against the
// simulated instrument, and what their completion leaves for the next
// standard of the channel.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "calibration/gaincompressioncal.h"
#include "calibration_fixture.h"
#include "engine/powertest.h"
#include "model/channelsweepparameter.h"
#include "platform/event.h"
#include "waitlimit.h"

namespace
{

class GainCompressionStandards : public CalibrationSimTest
{
  protected:
    void SetUp() override
    {
        CalibrationSimTest::SetUp();
        GetPowerTestControl().gainCal = &m_store;
        m_channel->SetStimulusAll(0.8e9, 1.2e9, 1.0e9, 0.4e9);
        m_channel->SetSweepPoints(5, true);
        m_channel->SetPowerSweepStart(-20.0);
        m_channel->SetPowerSweepStop(0.0);
        m_channel->GetSweepParameters()->SetPowerSweepPoints(3);
        m_channel->GetSweepParameters()->SetPower(-7.0);
        m_pretendRunning = true;
        EngineState().workerRunFlag = 1; // the fixture's engine stays off: the test serves
    }
    void TearDown() override
    {
        GetPowerTestControl().gainCal = nullptr;
        CalibrationSimTest::TearDown();
    }

    bool IsMeasurementRunning() override
    {
        ++m_runningAsked;
        return CalibrationSimTest::IsMeasurementRunning();
    }

    // A worker as the page starts it, on its own thread.
    std::thread StartWorker(CalStandardThreadParam& param, int kind, int port)
    {
        param.mainWindow = this;
        param.kind = kind;
        param.channel = 0;
        param.port = port;
        param.knownThruOnly = true;
        return std::thread(StandardMeasureThread, &param);
    }

    PowerTestGrid Grid() { return CurrentPowerTestGrid(*m_channel); }

    // Ends a worker that a failed check left waiting: the engine it waits
    // for stops.
    struct JoinWorker
    {
        GainCompressionStandards& test;
        std::thread& worker;
        ~JoinWorker()
        {
            if (!worker.joinable())
                return;
            test.m_pretendRunning = false;
            EngineState().workerRunFlag = 0;
            worker.join();
        }
    };

    CGainCompressionCal m_store;
    std::atomic<int> m_runningAsked{0};
};

} // namespace

// The gain-compression standard is completed by its own completion, and the
// signal it raises does not complete the next request of the channel: that
// worker waits until the engine has measured its own standard.
TEST_F(GainCompressionStandards, ALaterStandardWaitsForItsOwnMeasurement)
{
    CChannelSweepParameter& params = *m_channel->GetSweepParameters();
    ConnectReflect(2, 1);
    CalStandardThreadParam first;
    std::thread worker = StartWorker(first, 2, 1);
    JoinWorker guard{*this, worker};
    ASSERT_TRUE(PollUntil([&] { return m_channel->IsMeasurePending() != 0; }));
    // The flow's standard-measurement state measures it at every level.
    EXPECT_EQ(MeasureGainCompressionSweep(m_host, *m_channel, params), 0);
    worker.join();
    EXPECT_EQ(m_channel->GetStandardMeasured(2, 0), 1);
    EXPECT_TRUE(m_store.HasStandard(CGainCompressionCal::kShort1, Grid()));
    EXPECT_DOUBLE_EQ(params.GetPower(), -7.0) << "the channel's own power again";
    // Whatever the worker consumed, the calibration-read signal may still be
    // up when the next standard starts.
    SetMeasureEvent(measure_events::kCalReadOkCompleted);

    ConnectReflect(1, 1);
    CalStandardThreadParam second;
    worker = StartWorker(second, 1, 1);
    ASSERT_TRUE(PollUntil([&] { return m_channel->IsMeasurePending() != 0; }));
    // The worker has been through several waits on the signal meanwhile.
    const int asked = m_runningAsked.load();
    EXPECT_TRUE(PollUntil([&] { return m_runningAsked.load() >= asked + 3; }))
        << "the worker stopped waiting";
    EXPECT_EQ(m_channel->GetStandardMeasured(1, 0), 0) << "marked before it was measured";
    EXPECT_EQ(m_channel->IsMeasurePending(), 1);
    EXPECT_EQ(SweepCalibrationPairs(m_host, m_channel.get(), &params), 0);
    worker.join();
    EXPECT_EQ(m_channel->GetStandardMeasured(1, 0), 1);
    // The open's readings are the open's, not the short's.
    const auto* open = m_channel->GetCollectedOpen(0);
    const auto* shortData = m_channel->GetCollectedShort(0);
    ASSERT_TRUE(open && shortData);
    for (int k = 0; k < m_channel->GetPoints(); ++k)
        EXPECT_GT(std::abs(open[k] - shortData[k]), 0.5f) << k;
}

// A standard measured on a linear sweep is no standard of a logarithmic one
// over the same range and points: its readings lie at other frequencies.
TEST_F(GainCompressionStandards, AStandardHoldsForTheFrequenciesItWasMeasuredAt)
{
    CChannelSweepParameter& params = *m_channel->GetSweepParameters();
    ConnectReflect(2, 1);
    CalStandardThreadParam param;
    std::thread worker = StartWorker(param, 2, 1);
    JoinWorker guard{*this, worker};
    ASSERT_TRUE(PollUntil([&] { return m_channel->IsMeasurePending() != 0; }));
    EXPECT_EQ(MeasureGainCompressionSweep(m_host, *m_channel, params), 0);
    worker.join();
    ASSERT_TRUE(m_store.HasStandard(CGainCompressionCal::kShort1, Grid()));
    m_channel->SetSweepType(CodeOf(SweepType::LogFrequency));
    ASSERT_EQ(m_channel->GetPoints(), 5);
    EXPECT_FALSE(m_store.HasStandard(CGainCompressionCal::kShort1, Grid()));
    m_channel->SetSweepType(CodeOf(SweepType::LinearFrequency));
    EXPECT_TRUE(m_store.HasStandard(CGainCompressionCal::kShort1, Grid()));
}

// Up to 51 levels are recorded; a test of more levels fails the standard
// and records nothing of it.
TEST_F(GainCompressionStandards, AStandardIsRecordedForUpTo51Levels)
{
    CChannelSweepParameter& params = *m_channel->GetSweepParameters();
    m_channel->SetSweepPoints(3, true);
    ConnectReflect(3, 2);
    for (const auto& [levels, measured] : {std::pair{1, true}, {51, true}, {52, false}})
    {
        params.SetPowerSweepPoints(levels);
        CalStandardThreadParam param;
        std::thread worker = StartWorker(param, 3, 2);
        JoinWorker guard{*this, worker};
        ASSERT_TRUE(PollUntil([&] { return m_channel->IsMeasurePending() != 0; })) << levels;
        EXPECT_EQ(MeasureGainCompressionSweep(m_host, *m_channel, params) == 0, measured) << levels;
        worker.join();
        EXPECT_EQ(m_channel->GetStandardMeasured(3, 1), measured ? 1 : 0) << levels;
        EXPECT_EQ(m_store.HasStandard(CGainCompressionCal::kLoad2, Grid()), measured) << levels;
    }
}

// The standard chosen on the sub-class page is the one recorded, and the
// test's thru is the kit's delay/thru.
TEST_F(GainCompressionStandards, TheChosenStandardsAreRecorded)
{
    CChannelSweepParameter& params = *m_channel->GetSweepParameters();
    const int firstOpen = Kit().FindStandardOfType(CCalKit::kTypeOpen);
    const int thru = Kit().FindStandardOfType(CCalKit::kTypeThru);
    ASSERT_GE(firstOpen, 0);
    ASSERT_GE(thru, 0);
    ASSERT_GE(Kit().m_nClassKindCount[0], 2) << "a kit with a second open";
    const struct
    {
        int kind, port, offset, entry, want;
    } steps[] = {{1, 2, 1, 3, firstOpen + 1}, {4, 1, 0, 12, thru}};
    for (const auto& step : steps)
    {
        if (step.kind == 4)
            ConnectThru(1, 2);
        else
            ConnectReflect(step.kind, step.port);
        CalStandardThreadParam param;
        param.standardOffset = step.offset;
        std::thread worker = StartWorker(param, step.kind, step.port);
        JoinWorker guard{*this, worker};
        ASSERT_TRUE(PollUntil([&] { return m_channel->IsMeasurePending() != 0; }));
        EXPECT_EQ(MeasureGainCompressionSweep(m_host, *m_channel, params), 0);
        worker.join();
        EXPECT_EQ(m_channel->GetStandardIndexTable()[size_t(step.entry)], step.want) << step.kind;
    }
    EXPECT_EQ(m_channel->GetStandardIndexTable()[13], thru);
    EXPECT_TRUE(m_store.HasStandard(CGainCompressionCal::kOpen2, Grid()));
    EXPECT_TRUE(m_store.HasStandard(CGainCompressionCal::kThru, Grid()));
}
