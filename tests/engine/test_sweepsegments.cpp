// Sweep set-up records from a channel's sweep settings and segment table.

#include <gtest/gtest.h>

#include "engine/channelsweep.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/sweepsetuprecord.h"
#include "platform/lebytes.h"

namespace
{

class SweepSegments : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        Instrument().minFrequency = 1e6;
        Instrument().maxFrequency = 8.5e9;
        m_channel = std::make_unique<CChannel>(0);
        m_params = m_channel->GetSweepParameters();
    }

    SweepSegment Segment(double start, double stop, double points, int on = 1) const
    {
        SweepSegment s;
        s.nState = on;
        s.dStart = start;
        s.dStop = stop;
        s.dPoints = points;
        return s;
    }

    SweepSetupRecord Build()
    {
        SweepSetupRecord setup;
        BuildSweepSegments(m_params, &setup, m_channel.get());
        return setup;
    }

    std::unique_ptr<CChannel> m_channel;
    CChannelSweepParameter* m_params = nullptr;
};

} // namespace

TEST_F(SweepSegments, LinearSweepFromTheChannel)
{
    m_params->SetStart(1e9);
    m_params->SetStop(2e9);
    m_params->SetPoints(1601);
    m_params->SetPower(-5);
    m_params->SetMeasDelay(0);
    m_params->SetRunModeChanged(1);
    const SweepSetupRecord s = Build();
    EXPECT_EQ(m_params->GetRunModeChanged(), 0);
    EXPECT_EQ(s.segmentCount, 1);
    EXPECT_EQ(s.totalPoints, 1601);
    EXPECT_EQ(s.segments[0].start, 1000.0);
    EXPECT_EQ(s.segments[0].stop, 2000.0);
    EXPECT_EQ(s.segments[0].ifBandwidthIndex, 34.0);
    EXPECT_EQ(s.segments[0].power, -5.0);
    EXPECT_EQ(s.segments[0].pointsPerBlock, 401u);
    // A delay of 0 goes on the wire as 5 us (long record) or 0 (short record).
    EXPECT_EQ(le::GetF64(EncodeLongSweepParameters(s, 0).data() + 16 + 24), 5.0);
    EXPECT_EQ(le::GetF64(EncodeShortSweepParameters(s, 0).data() + 24), 0.0);
}

TEST_F(SweepSegments, SegmentTableRows)
{
    SegmentTable& table = m_channel->GetSegmentTable();
    table.segments = {Segment(1e9, 2e9, 250), Segment(2e9, 3e9, 11, 0), Segment(3e9, 4e9, 21)};
    table.segments[2].dIfbw = 10.0;
    table.nOption[1] = 1; // per-segment IF bandwidth
    m_params->SetSweepType(3);
    SweepSetupRecord s = Build();
    ASSERT_EQ(s.segmentCount, 2);
    EXPECT_EQ(s.totalPoints, 271);
    EXPECT_EQ(s.segments[0].start, 1000.0);
    EXPECT_EQ(s.segments[1].start, 3000.0);
    EXPECT_EQ(s.segments[1].pointsPerBlock, 6u); // 10 Hz over USB without delay
    EXPECT_EQ(s.segments[1].ifBandwidthIndex, 7.0);
    EXPECT_EQ(SweepParameterValue(s), 3);
    // In center/span mode the instrument gets each row's start and stop.
    table.nOption[0] = kSegmentCenterSpan;
    table.segments[0] = Segment(1.5e9, 2e8, 250);
    table.segments[2].dStart = 3.5e9;
    table.segments[2].dStop = 1e9;
    s = Build();
    EXPECT_EQ(s.segments[0].start, 1400.0);
    EXPECT_EQ(s.segments[0].stop, 1600.0);
    EXPECT_EQ(s.segments[1].start, 3000.0);
    EXPECT_EQ(s.segments[1].stop, 4000.0);
    table.nOption[0] = kSegmentStartStop;

    // One switched-on segment goes out as a linear sweep.
    table.segments[2].nState = 0;
    s = Build();
    EXPECT_EQ(s.segmentCount, 1);
    EXPECT_EQ(SweepParameterValue(s), 1);
    // All off: nothing to sweep.
    table.segments[0].nState = 0;
    s = Build();
    EXPECT_EQ(s.segmentCount, 0);
    EXPECT_EQ(s.totalPoints, 0);
    // More than 16 switched-on segments: the record takes the first 16.
    table.segments.assign(20, Segment(1e9, 2e9, 2));
    s = Build();
    EXPECT_EQ(s.segmentCount, 16);
    EXPECT_EQ(s.totalPoints, 32);
}

// A row's own power and delay reach its segment of the record when their
// columns are on; with a column off every segment takes the channel's value.
TEST_F(SweepSegments, RowsOwnPowerAndDelayReachTheirSegments)
{
    SegmentTable& table = m_channel->GetSegmentTable();
    table.segments = {Segment(1e9, 2e9, 11), Segment(2e9, 3e9, 11, 0), Segment(3e9, 4e9, 21)};
    table.segments[0].dPower = -12.5;
    table.segments[0].dDelay = 0.0;
    table.segments[2].dPower = 3.0;
    table.segments[2].dDelay = 0.001;
    m_params->SetPower(-7.0);
    m_params->SetMeasDelay(0.0002);
    m_params->SetSweepType(3);
    table.nOption[2] = 1;
    table.nOption[3] = 1;
    SweepSetupRecord s = Build();
    ASSERT_EQ(s.segmentCount, 2);
    EXPECT_EQ(s.segments[0].power, -12.5);
    EXPECT_EQ(s.segments[0].delay, 0.0);
    EXPECT_EQ(s.segments[1].power, 3.0);
    EXPECT_EQ(s.segments[1].delay, 0.001);
    table.nOption[2] = 0;
    table.nOption[3] = 0;
    s = Build();
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_EQ(s.segments[k].power, -7.0) << k;
        EXPECT_EQ(s.segments[k].delay, 0.0002) << k;
    }
}

TEST_F(SweepSegments, PowerSweepCarriesTheRangeAndTheCwFrequency)
{
    m_params->SetSweepType(4);
    m_params->SetPowerSweepStart(-20);
    m_params->SetPowerSweepStop(5);
    m_params->SetCWFrequency(1.5e9);
    const SweepSetupRecord s = Build();
    EXPECT_EQ(s.segments[0].start, -20.0);
    EXPECT_EQ(s.segments[0].stop, 5.0);
    EXPECT_EQ(s.segments[0].power, 1500.0);
}
