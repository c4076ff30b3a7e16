// The amplifier power test against the simulated instrument with a
// simulated power sensor on port 1 and an amplifier in compression.

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/deviceconnect.h"
#include "device/powersensor.h"
#include "engine/powertest.h"
#include "platform/event.h"
#include "platform/messagebox.h"
#include "platform/powersensorlib.h"
#include "sim/amplifier.h"
#include "sim/simpowersensor.h"

#include "engine_fixture.h"
#include "waitlimit.h"

namespace
{

TEST(PowerTestCompression, FirstLevelFromTheThirdOnThatDropsMoreThanTheLimit)
{
    EXPECT_EQ(FindCompressionLevel({10, 10, 9.5, 8.8, 7}), 3);
    EXPECT_EQ(FindCompressionLevel({10, 10, 9.5}), 2); // three levels: only level 2 is looked at
    EXPECT_EQ(FindCompressionLevel({10, 10, 8.8}), 2);
    EXPECT_EQ(FindCompressionLevel({10, 9}), 1);            // two levels: none is searched
    EXPECT_EQ(FindCompressionLevel({10, 10, 9.9, 9.0}), 3); // never drops: the last level
    EXPECT_EQ(FindCompressionLevel({5, 10, 8.9, 7.0}), 3);  // relative to level 1, not level 0
}

class PowerTest : public EngineFixture
{
  protected:
    static constexpr double kCableLossDb = 0.5;

    void SetUp() override
    {
        EngineFixture::SetUp();
        m_savedRun = EngineState().workerRunFlag.load();
        EngineState().workerRunFlag = 1;
        m_sim.Model().SetIdealErrorBoxes();
        m_amplifier.ConnectTo(m_sim.Model(), 1, 2);
        m_sensorLibrary =
            std::make_shared<platform::SimulatedPowerSensor>(sim::SourcePowerReading(m_sim, 1, kCableLossDb));
        platform::SetPowerSensorDriver(m_sensorLibrary);
        // The program's one sensor object starts closed for each test.
        GetPowerSensor() = PowerSensor();
        GetPowerSensor().SetSleep([](int) {});
        m_previousHandler = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned)
            {
                std::lock_guard lock(m_lock);
                m_messages.push_back(text);
                return 1;
            });
        m_channel->SetSweepPoints(5, true);
        m_channel->SetPowerSweepStart(-20.0);
        m_channel->SetPowerSweepStop(0.0);
        m_channel->GetSweepParameters()->SetPowerSweepPoints(11);
    }

    void TearDown() override
    {
        GetPowerTestControl().calData = nullptr;
        platform::SetMessageBoxHandler(m_previousHandler);
        platform::SetPowerSensorDriver(nullptr);
        GetPowerSensor() = PowerSensor();
        EngineState().workerRunFlag = m_savedRun;
        EngineFixture::TearDown();
    }

    bool WaitForMessage(const std::string& text)
    {
        return PollUntil(
            [&]
            {
                std::lock_guard lock(m_lock);
                return !m_messages.empty() && m_messages.back() == text;
            });
    }

    // The flow on a thread of its own, let past its first wait on `go`;
    // what it returns goes into `code`.
    std::thread StartFlow(std::atomic<int>& code, const platform::EventHandle& go)
    {
        // The flow resets the event first, then clears the exit flag: the
        // flag tells when continuing can no longer be lost.
        GetPowerTestControl().exitFlag = 2;
        std::thread flow([this, &code] { code = PowerTestFlow(m_host); });
        EXPECT_TRUE(PollUntil([] { return GetPowerTestControl().exitFlag == 0; })) << "the flow's start";
        go->Set();
        return flow;
    }

    // One pass of the test, continued once and then ended; true when it
    // got to "Done". result: what the flow returned.
    bool RunOnePass(int* result = nullptr)
    {
        std::atomic<int> code{-1};
        platform::EventHandle go = platform::CreateEvent(kStartPowerSensorTestEvent);
        std::thread flow = StartFlow(code, go);
        const bool done = WaitForMessage("Done");
        GetPowerTestControl().exitFlag = 1;
        go->Set();
        flow.join();
        if (result)
            *result = code.load();
        return done;
    }

    sim::AmplifierModel m_amplifier;
    std::shared_ptr<platform::SimulatedPowerSensor> m_sensorLibrary;
    platform::MessageBoxHandler m_previousHandler;
    std::mutex m_lock;
    std::vector<std::string> m_messages;
    int m_savedRun = 0;
};

TEST_F(PowerTest, FindsTheAmplifiersCompressionLevelAtEveryFrequency)
{
    m_channel->GetSweepParameters()->SetPower(-7.5);
    int result = -1;
    ASSERT_TRUE(RunOnePass(&result));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(m_channel->GetSweepParameters()->GetPower(), -7.5) << "the channel's own power after the pass";
    {
        std::lock_guard lock(m_lock);
        EXPECT_EQ(m_messages,
                  (std::vector<std::string>{"Port 1 is connected to a power meter",
                                            "Ports 1 and 2 are connected to the amplifier", "Done"}));
    }
    ASSERT_EQ(m_channel->GetPoints(), 5);
    EXPECT_EQ(m_channel->GetTrace(0)->GetParameterName(), "S21");
    // Trace 1 keeps one marker, left at the last frequency the source-power
    // phase measured, reading the result there.
    const CTraceMarker& markers = m_channel->GetTrace(0)->Markers();
    ASSERT_EQ(markers.Markers().size(), 1u);
    EXPECT_EQ(markers.GetActiveMarker(), 1);
    EXPECT_DOUBLE_EQ(markers.Markers()[0].stimulus, 1.2e9);
    EXPECT_NEAR(markers.Markers()[0].value1, m_channel->GetTrace(0)->GetFormattedData()[4], 1e-9);
    EXPECT_EQ(m_channel->GetTraceCount(), 1);
    const double* result1 = m_channel->GetTrace(0)->GetFormattedData();
    for (int k = 0; k < 5; ++k)
    {
        const double f = 0.8e9 + k * 0.1e9;
        EXPECT_DOUBLE_EQ(Stimulus()[k], f);
        std::vector<double> gain;
        for (int j = 0; j < 11; ++j)
            gain.push_back(m_amplifier.GainDb(f, -20.0 + 2.0 * j));
        const int c = FindCompressionLevel(gain);
        ASSERT_GT(c, 1) << k;
        ASSERT_LT(c, 10) << k; // the amplifier compresses inside the levels
        // The sensor's reading of that level, not the level set.
        EXPECT_NEAR(result1[k], -20.0 + 2.0 * c - kCableLossDb, 1e-4) << k;
        // The gain the test measured follows the amplifier's.
        for (int j = 0; j < 11; ++j)
            EXPECT_NEAR(PowerTestGain()[size_t(j)][size_t(k)] - PowerTestGain()[0][size_t(k)],
                        gain[size_t(j)] - gain[0], 2e-3)
                << k << " " << j;
    }
}

// Power-test calibration data from ideal standards whose thru reads
// `thru` both ways: the twelve terms are ideal but for transmission tracking
// `thru`, so the corrected gain is the raw gain less 20 log10 |thru|. Level
// `missing` has no readings and keeps its raw gain.
class IdealCalData : public IPowerTestCalData
{
  public:
    IdealCalData(std::complex<double> thru, int missing) : m_thru(thru), m_missing(missing)
    {
        const uint8_t types[6] = {0, 1, 2, 2, 3, 3}; // open, short, load, load, thru, thru
        for (int i = 0; i < 12; ++i)
        {
            m_standards[i].type = types[i % 6];
            m_standards[i].offsetZ0 = 50.0;
        }
    }
    bool IsValid() const override { return true; }
    const CalParaStd* Standards() const override { return m_standards; }
    bool LevelReadings(int level, int, std::complex<double> r[12]) const override
    {
        if (level == m_missing)
            return false;
        const std::complex<double> one[6] = {1.0, -1.0, 0.0, 0.0, 0.0, m_thru};
        for (int i = 0; i < 12; ++i)
            r[i] = one[i % 6];
        return true;
    }

  private:
    CalParaStd m_standards[12];
    std::complex<double> m_thru;
    int m_missing;
};

TEST_F(PowerTest, CalibrationDataCorrectsTheGainOfEveryLevel)
{
    IdealCalData cal({0.5, 0.0}, 3);
    GetPowerTestControl().calData = &cal;
    GetPowerTestControl().calibrated = 1;
    const bool done = RunOnePass();
    GetPowerTestControl().calibrated = 0;
    GetPowerTestControl().calData = nullptr;
    ASSERT_TRUE(done);
    const double trackingDb = 20 * std::log10(2.0);
    for (int k = 0; k < 5; ++k)
    {
        const double f = 0.8e9 + k * 0.1e9;
        for (int j = 0; j < 11; ++j)
        {
            const double raw = m_amplifier.GainDb(f, -20.0 + 2.0 * j);
            const double want = j == 3 ? raw : raw + trackingDb;
            EXPECT_NEAR(PowerTestGain()[size_t(j)][size_t(k)], want, 2e-3) << k << " " << j;
        }
    }
}

// The instrument stops answering when the test shows a message, or that
// many requests later: while it steps the source for the power meter, in
// the first gain pass, or in the corrected gain pass after it. The test ends at the first request
// that fails, without "Done", and the channel has its own range again.
// Going on, the source steps waited out a transfer for every frequency and
// level (hours on a real link) and then asked for the amplifier, and the
// corrected gain pass ended in "Done" with the gain of the levels before.
TEST_F(PowerTest, AnInstrumentThatStopsAnsweringEndsTheTestAtItsFirstFailedRequest)
{
    ::setenv("ORVIX_USB_TIMEOUT_MS", "200", 1);
    ASSERT_EQ(ConnectAndBootCheck(), 0);
    const std::string meter = "Port 1 is connected to a power meter";
    const std::string amplifier = "Ports 1 and 2 are connected to the amplifier";
    // The first gain pass: a set-up and a block read per level.
    constexpr uint64_t kFirstPassRequests = 2 * kFirstGainPassLevels;
    const struct
    {
        std::string stallAt;
        uint64_t requestsAnswered; // after the message
        bool calibrated;
        std::vector<std::string> messages;
    } cases[] = {
        {meter, 0, false, {meter}},
        {amplifier, 0, false, {meter, amplifier}},
        {amplifier, 0, true, {meter, amplifier}},
        {amplifier, kFirstPassRequests, true, {meter, amplifier}},
    };
    const double start = m_channel->GetStartStimulus(), stop = m_channel->GetStopStimulus();
    for (const auto& c : cases)
    {
        IdealCalData cal({0.5, 0.0}, 3);
        GetPowerTestControl().calData = &cal;
        GetPowerTestControl().calibrated = c.calibrated ? 1 : 0;
        m_messages.clear();
        platform::SetMessageBoxHandler(
            [&](const std::string& text, const std::string&, unsigned)
            {
                std::lock_guard lock(m_lock);
                m_messages.push_back(text);
                if (text == c.stallAt)
                    m_sim.SetStallAfter(c.requestsAnswered + 1);
                return 1;
            });
        std::atomic<int> code{-1};
        platform::EventHandle go = platform::CreateEvent(kStartPowerSensorTestEvent);
        std::thread flow = StartFlow(code, go);
        const bool ended = PollUntil([&] { return code.load() != -1; });
        if (!ended)
        {
            // A flow that went on: the instrument answers, the pass ends.
            m_sim.SetStallAfter(0);
            WaitForMessage("Done");
            GetPowerTestControl().exitFlag = 1;
            go->Set();
        }
        flow.join();
        m_sim.SetStallAfter(0);
        GetPowerTestControl().calibrated = 0;
        GetPowerTestControl().calData = nullptr;
        // The instrument answering again is connected afresh, as after a reconnect.
        ASSERT_EQ(ConnectAndBootCheck(), 0);
        EXPECT_TRUE(ended) << c.stallAt << " " << c.requestsAnswered << " " << c.calibrated;
        EXPECT_EQ(code.load(), kSweepDeviceError)
            << c.stallAt << " " << c.requestsAnswered << " " << c.calibrated;
        {
            std::lock_guard lock(m_lock);
            EXPECT_EQ(m_messages, c.messages)
                << c.stallAt << " " << c.requestsAnswered << " " << c.calibrated;
        }
        EXPECT_EQ(m_channel->GetStartStimulus(), start)
            << c.stallAt << " " << c.requestsAnswered << " " << c.calibrated;
        EXPECT_EQ(m_channel->GetStopStimulus(), stop)
            << c.stallAt << " " << c.requestsAnswered << " " << c.calibrated;
        EXPECT_EQ(m_channel->GetPoints(), 5) << c.stallAt << " " << c.requestsAnswered << " " << c.calibrated;
    }
}

TEST_F(PowerTest, WithoutASensorTheSetLevelsStandIn)
{
    platform::SetPowerSensorDriver(std::make_shared<platform::SimulatedPowerSensor>());
    const bool done = RunOnePass();
    ASSERT_TRUE(done);
    for (int j = 0; j < 11; ++j)
        EXPECT_EQ(PowerTestSourcePower()[size_t(j)][2], float(-20.0 + 2.0 * j));
}

// Exit Mode pressed while a pass runs (here: as the operator confirms a
// prompt) stops the pass before its next sweep: no more prompts, no
// compression values, the channel's points, stimulus and power as before,
// and the flow ends without another Start Test.
TEST_F(PowerTest, ExitModeStopsAPassBetweenTwoSweeps)
{
    struct Case
    {
        const char* exitAt;
        bool sourcePowerMeasured;
    };
    for (const Case& c : {Case{"Port 1 is connected to a power meter", false},
                          Case{"Ports 1 and 2 are connected to the amplifier", true}})
    {
        SCOPED_TRACE(c.exitAt);
        m_channel->SetSweepPoints(7, true);
        m_channel->GetSweepParameters()->SetPower(-7.5);
        {
            std::lock_guard lock(m_lock);
            m_messages.clear();
        }
        platform::EventHandle go = platform::CreateEvent(kStartPowerSensorTestEvent);
        platform::SetMessageBoxHandler(
            [&](const std::string& text, const std::string&, unsigned)
            {
                {
                    std::lock_guard lock(m_lock);
                    m_messages.push_back(text);
                }
                if (text == c.exitAt)
                {
                    GetPowerTestControl().exitFlag = 1;
                    go->Set();
                }
                return 1;
            });
        std::atomic<int> code{-1};
        std::thread flow = StartFlow(code, go);
        flow.join();
        EXPECT_EQ(code.load(), 0);
        {
            std::lock_guard lock(m_lock);
            EXPECT_EQ(m_messages.back(), c.exitAt) << "no prompt after the exit";
        }
        EXPECT_EQ(GetPowerTestControl().exitFlag, 0);
        EXPECT_EQ(m_channel->GetPoints(), 7);
        EXPECT_DOUBLE_EQ(Stimulus()[0], 0.8e9);
        EXPECT_DOUBLE_EQ(Stimulus()[6], 1.2e9);
        EXPECT_EQ(m_channel->GetSweepParameters()->GetPower(), -7.5);
        for (const std::vector<float>& level : PowerTestGain())
            for (float g : level)
                EXPECT_EQ(g, 0.0f) << "no gain measured after the exit";
        EXPECT_EQ(PowerTestSourcePower()[0][6], c.sourcePowerMeasured ? -20.5f : 0.0f);
    }
}


// The frequencies of the one-frequency sweeps the source-power phase sends:
// the start of each 5-point record with start and stop alike, in Hz.
std::vector<double> SourcePowerFrequencies(const std::vector<sim::SimRequest>& requests)
{
    constexpr size_t kSegments = 16, kPointsAt = 52;
    std::vector<double> hz;
    for (const sim::SimRequest& r : requests)
    {
        if (r.header.command != 24 || r.data.size() < kSegments + 64)
            continue;
        double start = 0, stop = 0;
        uint32_t points = 0;
        std::memcpy(&start, r.data.data() + kSegments, sizeof start);
        std::memcpy(&stop, r.data.data() + kSegments + 8, sizeof stop);
        std::memcpy(&points, r.data.data() + kSegments + kPointsAt, sizeof points);
        if (points == 5 && start == stop && (hz.empty() || hz.back() != start * 1e6))
            hz.push_back(start * 1e6);
    }
    return hz;
}

// The source power is measured where the gain is: at the points the
// channel sweeps, also when they are not evenly spaced from start to stop.
TEST_F(PowerTest, TheSourcePowerIsMeasuredAtTheFrequenciesTheChannelSweeps)
{
    for (const SweepType type : {SweepType::LinearFrequency, SweepType::LogFrequency, SweepType::Segment})
    {
        SCOPED_TRACE(CodeOf(type));
        SegmentTable table = SegmentTable::Default();
        table.segments.clear();
        for (const auto& [start, stop, points] : {std::tuple{0.8e9, 0.9e9, 3.0}, std::tuple{1.15e9, 1.2e9, 2.0}})
        {
            SweepSegment row = SweepSegment::Default();
            row.nState = 1;
            row.dStart = start;
            row.dStop = stop;
            row.dPoints = points;
            table.segments.push_back(row);
        }
        table.nCount = int(table.segments.size());
        m_channel->GetSegmentTable() = table;
        m_channel->SetSweepType(CodeOf(type));
        ASSERT_EQ(m_channel->GetPoints(), 5);
        const std::vector<double> swept(Stimulus(), Stimulus() + 5);
        m_sim.ClearRequests();
        {
            std::lock_guard lock(m_lock);
            m_messages.clear();
        }
        ASSERT_TRUE(RunOnePass());
        const std::vector<double> measured = SourcePowerFrequencies(m_sim.Requests());
        ASSERT_EQ(measured.size(), swept.size());
        for (size_t k = 0; k < swept.size(); ++k)
            EXPECT_NEAR(measured[k], swept[k], 1e-3) << k;
        EXPECT_EQ(m_channel->SweepTypeSetting(), type);
        EXPECT_EQ(std::vector<double>(Stimulus(), Stimulus() + 5), swept) << "the channel sweeps as before";
        m_channel->SetSweepType(CodeOf(SweepType::LinearFrequency));
    }
}

// A power sweep has no frequency axis to test along: a pass is not run, and
// the operator is told why; the channel stays as it was.
TEST_F(PowerTest, APowerSweepOnTheChannelRunsNoPass)
{
    m_channel->SetSweepType(CodeOf(SweepType::PowerSweep));
    const std::vector<double> levels(Stimulus(), Stimulus() + 5);
    m_sim.ClearRequests();
    platform::EventHandle go = platform::CreateEvent(kStartPowerSensorTestEvent);
    std::atomic<int> code{-1};
    std::thread flow = StartFlow(code, go);
    EXPECT_TRUE(WaitForMessage(kPowerTestNeedsFrequencySweep));
    GetPowerTestControl().exitFlag = 1;
    go->Set();
    flow.join();
    EXPECT_EQ(code.load(), 0);
    {
        std::lock_guard lock(m_lock);
        EXPECT_EQ(m_messages, std::vector<std::string>{kPowerTestNeedsFrequencySweep});
    }
    for (const sim::SimRequest& r : m_sim.Requests())
    {
        EXPECT_NE(r.header.command, 24u) << "no sweep is sent";
    }
    EXPECT_EQ(m_channel->SweepTypeSetting(), SweepType::PowerSweep);
    EXPECT_EQ(m_channel->GetPoints(), 5);
    EXPECT_EQ(std::vector<double>(Stimulus(), Stimulus() + 5), levels);
}

} // namespace
