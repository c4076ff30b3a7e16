#include <chrono>
#include <mutex>
#include <thread>

#include "calibration/calset.h"
#include "calibration/trlstandardthread.h"
#include "calibration_fixture.h"

namespace
{
using Slot = CChannel::CalSlot;

// The page's side of a TRL step as the later page sees it.
class TrlPageDouble : public ICalStandardPage
{
  public:
    void SetMeasureKeysEnabled(int enable, bool measured) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({enable, measured});
    }
    std::vector<std::pair<int, bool>> Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

  private:
    std::mutex m_mutex;
    std::vector<std::pair<int, bool>> m_calls;
};

// A 35-ohm line of 300 ps and the filter of the demonstration.
const auto kLine = sim::standards::MismatchedLine(35.0, 300e-12);
const auto kFilter = sim::standards::Filter(1.0e9, 100.0e6);
// The line standard: 120 ps longer than the zero-length thru, between 22
// and 130 degrees over the sweep.
constexpr double kLineDelay = 120e-12;

class TrlCalibration : public CalibrationSimTest
{
  protected:
    void SetUp() override
    {
        CalibrationSimTest::SetUp();
        m_channel->SetStimulusAll(0.5e9, 3e9, 1.75e9, 2.5e9);
        m_channel->SetSweepPoints(201, true);
    }

    // One TRL step as the page starts it: the port field is the pair index,
    // or the reflect's port.
    bool MeasureTrl(int kind, int a, int b, int port = -1)
    {
        CalStandardThreadParam param;
        param.mainWindow = this;
        param.kind = kind;
        param.channel = 0;
        param.portPair = {a, b};
        param.port = port >= 0 ? port : GetPortPairHalfIndex(b, a);
        param.page = &m_page;
        std::thread worker(TrlStandardMeasureThread, &param);
        worker.join();
        const std::vector<std::pair<int, bool>> calls = m_page.Calls();
        EXPECT_GE(calls.size(), 2u);
        if (calls.size() < 2)
            return false;
        // Keys disabled for the step, enabled again after it.
        EXPECT_EQ(calls[calls.size() - 2], std::make_pair(0, false));
        EXPECT_EQ(calls.back().first, 1);
        return calls.back().second;
    }

    // Thru, both reflects and the line of pair (a, b) connected and measured;
    // the line as one step or one direction at a time.
    void MeasureTrlStandards(int a, int b, bool lineByDirection)
    {
        m_channel->SetTrlPairIndex(GetPortPairHalfIndex(b, a));
        m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
        m_sim.Model().SetTwoPort(a, b, sim::standards::Thru());
        ASSERT_TRUE(MeasureTrl(kCalKindTrlThru, a, b));
        m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
        // The reflect is the kit's short on both ports, as the set's short
        // record describes it.
        ConnectReflect(kCalKindShort, a);
        ConnectReflect(kCalKindShort, b);
        ASSERT_TRUE(MeasureTrl(kCalKindTrlReflect, a, b, a));
        ASSERT_TRUE(MeasureTrl(kCalKindTrlReflect, a, b, b));
        m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
        m_sim.Model().SetTwoPort(a, b, sim::standards::Line(kLineDelay));
        if (lineByDirection)
        {
            ASSERT_TRUE(MeasureTrl(kCalKindTrlLineForward, a, b));
            ASSERT_TRUE(MeasureTrl(kCalKindTrlLineReverse, a, b));
        }
        else
            ASSERT_TRUE(MeasureTrl(kCalKindTrlLineMatch, a, b));
        m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    }

    // Largest relative error of the pair's four parameters against the device.
    double WorstRelativeError(int a, int b, const sim::TwoPortFunction& dut)
    {
        m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
        m_sim.Model().SetTwoPort(a, b, dut);
        const std::string sa = std::to_string(a), sb = std::to_string(b);
        SetTraces({"S" + sa + sa, "S" + sb + sa, "S" + sa + sb, "S" + sb + sb}, "Smith(Re/Im)");
        EXPECT_EQ(Sweep(), 0);
        double worst = 0;
        for (int i = 0; i < m_channel->GetPoints(); ++i)
        {
            const sim::TwoPortS s = dut(Stimulus()[i]);
            const CD want[4] = {s.s11, s.s21, s.s12, s.s22};
            for (int t = 0; t < 4; ++t)
                worst = std::max(worst, std::abs(Value(t, i) - want[t]) / std::max(std::abs(want[t]), 1e-3));
        }
        return worst;
    }

    TrlPageDouble m_page;
};
} // namespace

TEST_F(TrlCalibration, ThruReflectAndLineThroughTheThreadsRecoverTwoPortDevices)
{
    struct Case
    {
        int a, b;
        bool lineByDirection;
    } cases[] = {{1, 2, false}, {3, 4, true}};
    for (const Case& c : cases)
    {
        const int pair = GetPortPairHalfIndex(c.b, c.a);
        EXPECT_GT(WorstRelativeError(c.a, c.b, kFilter), 1e-2);
        StartEngine();
        MeasureTrlStandards(c.a, c.b, c.lineByDirection);
        StopEngine();
        EXPECT_EQ(m_channel->GetTrlThruMeasured(pair), 1);
        EXPECT_EQ(m_channel->GetTrlReflectMeasured(pair, 0), 1);
        EXPECT_EQ(m_channel->GetTrlReflectMeasured(pair, 1), 1);
        EXPECT_EQ(m_channel->GetTrlLineMeasured(pair, 0), 1);
        EXPECT_EQ(m_channel->GetTrlLineMeasured(pair, 1), 1);

        m_channel->SetTrlPairIndex(pair);
        ASSERT_EQ(FinishTrlCal(*m_channel, Kit()), 1) << c.a << c.b;
        const CCalSet* set = m_channel->GetCalSet(Slot::Trl, pair);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->IsComplete(), 1);
        EXPECT_EQ(set->GetFrequencies()[200], Stimulus()[200]);
        EXPECT_EQ(m_channel->GetCalMethod(), 6);
        EXPECT_EQ(m_channel->IsCorrectionOn(), 1);
        for (int r : {c.a, c.b})
            for (int s : {c.a, c.b})
                EXPECT_EQ(m_channel->GetCalType(r, s), 6);
        EXPECT_EQ(m_channel->GetTrlThruMeasured(pair), 0);
        EXPECT_EQ(m_channel->GetTrlLineMeasured(pair, 1), 0);
        // Done again with nothing measured changes nothing.
        EXPECT_EQ(FinishTrlCal(*m_channel, Kit()), 0);
        EXPECT_EQ(m_channel->GetCalSet(Slot::Trl, pair), set);

        EXPECT_LT(WorstRelativeError(c.a, c.b, kFilter), 1e-4) << c.a << c.b;
        EXPECT_LT(WorstRelativeError(c.a, c.b, kLine), 1e-4) << c.a << c.b;
    }
}

TEST_F(TrlCalibration, UnderAManualOrBusTriggerEveryStepIsMeasuredByTheSweepItRequested)
{
    // Each trigger a step raises is spent before the step goes on.
    TriggerWaitsForItsPass();
    g_CalStandardWaitLimitMs = 60000;
    const int pair = GetPortPairHalfIndex(2, 1);
    for (TriggerSource source : {TriggerSource::Manual, TriggerSource::Bus})
    {
        m_host.SetTriggerSource(CodeOf(source));
        m_singleTriggers = 0;
        StartEngine();
        MeasureTrlStandards(1, 2, true);
        StopEngine();
        ASSERT_FALSE(HasFatalFailure()) << CodeOf(source);
        EXPECT_EQ(m_singleTriggers, 5) << CodeOf(source); // thru, two reflects, two line directions
        m_channel->SetTrlPairIndex(pair);
        ASSERT_EQ(FinishTrlCal(*m_channel, Kit()), 1) << CodeOf(source);
        m_host.SetTriggerSource(CodeOf(TriggerSource::Internal));
        EXPECT_LT(WorstRelativeError(1, 2, kFilter), 1e-4) << CodeOf(source);
    }
}

// TRL steps measured over other points than the sweep's are no steps of
// it: Done finds them missing; with their points back they count again.
TEST_F(TrlCalibration, StepsMeasuredOverOtherPointsCountOnlyOverThem)
{
    StartEngine();
    MeasureTrlStandards(1, 2, true);
    StopEngine();
    m_channel->SetSweepPoints(101, true);
    m_channel->ApplyStimulus();
    EXPECT_EQ(m_channel->GetTrlThruMeasured(0), 0);
    EXPECT_EQ(m_channel->GetTrlReflectMeasured(0, 1), 0);
    EXPECT_EQ(m_channel->GetTrlLineMeasured(0, 1), 0);
    EXPECT_EQ(FinishTrlCal(*m_channel, Kit()), 0);
    m_channel->SetSweepPoints(201, true);
    m_channel->ApplyStimulus();
    EXPECT_EQ(m_channel->GetTrlThruMeasured(0), 1);
    EXPECT_EQ(m_channel->GetTrlReflectMeasured(0, 0), 1);
    EXPECT_EQ(m_channel->GetTrlLineMeasured(0, 0), 1);
    EXPECT_EQ(FinishTrlCal(*m_channel, Kit()), 1);
    EXPECT_LT(WorstRelativeError(1, 2, kFilter), 1e-4);
}

TEST_F(TrlCalibration, TrlSupersedesTheOnePortAndFullTwoPortSetsOfItsPair)
{
    StartEngine();
    MeasureReflects(1);
    MeasureReflects(2);
    ConnectThru(1, 2);
    ASSERT_TRUE(Measure(kCalKindThru, 1));
    m_channel->SetTwoPortCalPair(0);
    ASSERT_EQ(FinishTwoPortCal(*m_channel, Kit()), 1);
    MeasureReflects(1);
    m_channel->SetOnePortCalPort(1);
    ASSERT_EQ(FinishOnePortCal(*m_channel, Kit()), 1);
    MeasureTrlStandards(1, 2, false);
    StopEngine();
    // The two-port calibration selection points elsewhere: the TRL pair counts.
    m_channel->SetTwoPortCalPair(5);
    m_channel->SetTrlPairIndex(0);
    ASSERT_EQ(FinishTrlCal(*m_channel, Kit()), 1);
    EXPECT_EQ(m_channel->GetCalSet(Slot::FullTwoPort, 0)->IsComplete(), 0);
    EXPECT_EQ(m_channel->GetCalSet(Slot::OnePort, 0)->IsComplete(), 0);
    EXPECT_EQ(m_channel->GetCalType(2, 1), 6);
    EXPECT_EQ(m_channel->GetCalType(4, 3), 0);
    EXPECT_EQ(m_channel->GetCalPorts(), (std::vector<std::pair<int, int>>{{1, 2}}));
    EXPECT_LT(WorstRelativeError(1, 2, kFilter), 1e-4);
}

TEST_F(TrlCalibration, AStoppedInstrumentEndsATrlStepWithNoMarkAndNothingInstalled)
{
    m_host.SetReconnectHandler([] { return false; });
    StartEngine();
    MeasureTrlStandards(1, 2, false);
    // The instrument stops answering while the line is measured again: the
    // step fails and the line's earlier marks go, its readings half rewritten.
    m_sim.Model().SetTwoPort(1, 2, sim::standards::Line(kLineDelay));
    m_sim.SetAnswering(false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(MeasureTrl(kCalKindTrlLineMatch, 1, 2));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    StopEngine();
    EXPECT_EQ(m_channel->GetTrlLineMeasured(0, 0), 0);
    EXPECT_EQ(m_channel->GetTrlLineMeasured(0, 1), 0);
    EXPECT_EQ(m_channel->GetTrlThruMeasured(0), 1);
    m_channel->SetTrlPairIndex(0);
    EXPECT_EQ(FinishTrlCal(*m_channel, Kit()), 0);
    EXPECT_EQ(m_channel->GetCalSet(Slot::Trl, 0), nullptr);
    EXPECT_EQ(m_channel->IsCorrectionOn(), 0);
    EXPECT_EQ(m_channel->GetCalType(1, 2), 0);
}

TEST_F(TrlCalibration, WithNoMeasurementThreadAStepFailsAtOnceAndClearsItsMark)
{
    m_channel->SetTrlReflectMeasured(0, 1, 1);
    m_channel->SetTrlPairIndex(0);
    EXPECT_FALSE(MeasureTrl(kCalKindTrlReflect, 1, 2, 2));
    EXPECT_EQ(m_channel->GetTrlReflectMeasured(0, 1), 0);
    EXPECT_FALSE(m_channel->IsMeasurePending());
}

TEST_F(TrlCalibration, AStepWhosePairDisagreesWithItsPortsRequestsNothing)
{
    m_pretendRunning = true;
    g_CalStandardWaitLimitMs = 200;
    struct Case
    {
        int kind, a, b, port;
    } cases[] = {
        {kCalKindTrlThru, 1, 2, 3},      // pair index 3 is (2, 3)
        {kCalKindTrlLineMatch, 2, 1, 0}, // ports out of order
        {kCalKindTrlReflect, 1, 2, 3},   // port 3 is not of the pair
        {kCalKindThru, 1, 2, 0},         // not a TRL kind
    };
    for (const Case& c : cases)
    {
        EXPECT_FALSE(MeasureTrl(c.kind, c.a, c.b, c.port)) << c.kind;
        EXPECT_FALSE(m_channel->IsMeasurePending()) << c.kind;
    }
    EXPECT_EQ(m_channel->GetTrlThruMeasured(3), 0);
}
