#include "calibration_fixture.h"
#include "core/crcfile.h"
#include "core/globals.h"
#include "errcorr.h"
#include "formats/statefiles.h"
#include "model/calsetview.h"
#include "model/channelfactorydata.h"
#include "model/systemcorrection.h"
#include "savetypescope.h"
#include "termreference.h"

namespace
{
using CD = std::complex<double>;

// Reflections that differ per port.
sim::OnePortFunction Reflection(int port)
{
    return sim::standards::Reflect(std::polar(0.25 + 0.15 * port, 0.7 * port));
}

// A 35-ohm line of 300 ps between the ports, and the filter of the demonstration.
const auto kLine = sim::standards::MismatchedLine(35.0, 300e-12);
const auto kFilter = sim::standards::Filter(1.0e9, 100.0e6);

using Get = CD (*)(const sim::TwoPortS&);
CD Part11(const sim::TwoPortS& s)
{
    return s.s11;
}
CD Part21(const sim::TwoPortS& s)
{
    return s.s21;
}
CD Part12(const sim::TwoPortS& s)
{
    return s.s12;
}
CD Part22(const sim::TwoPortS& s)
{
    return s.s22;
}

class CalibrationSim : public CalibrationSimTest
{
  protected:
    // The channel's state with its calibration ("State & Cal") in a file.
    std::string SaveChannelStateWithCalibration()
    {
        const std::string path = m_kitFolder.File("channel.sta");
        CCrcFile file(true, path);
        EXPECT_TRUE(file.Open());
        m_channel->SaveChannelState(file, 1);
        EXPECT_TRUE(file.Flush());
        file.Close();
        return path;
    }

    // Ports 1 and 2 each with a reflection, traces S11 and S22 in Smith.
    void ReflectionsOnPortsOneAndTwo()
    {
        m_sim.Model().SetOnePort(2, Reflection(2));
        m_sim.Model().SetOnePort(1, Reflection(1));
        SetTraces({"S11", "S22"}, "Smith(Re/Im)");
    }
    // One sweep's values of both traces, trace after trace.
    std::vector<CD> SweepBothTraces()
    {
        EXPECT_EQ(Sweep(), 0);
        std::vector<CD> values;
        for (int t = 0; t < 2; ++t)
            for (int i = 0; i < m_channel->GetPoints(); ++i)
                values.push_back(Value(t, i));
        return values;
    }
    // The largest distance of a trace's values from the wanted ones.
    double Worst(const std::vector<CD>& got, const std::vector<CD>& want, int trace) const
    {
        const int n = m_channel->GetPoints();
        double w = 0;
        for (int i = 0; i < n; ++i)
            w = std::max(w, std::abs(got[size_t(trace * n + i)] - want[size_t(trace * n + i)]));
        return w;
    }
    void ResponseOpen(int port)
    {
        ConnectReflect(1, port);
        ASSERT_TRUE(Measure(kCalKindOpen, port));
        m_channel->SetResponseOpenPort(port);
        ASSERT_EQ(FinishResponseOpenCal(*m_channel, Kit()), 1);
        m_sim.Model().SetOnePort(port, Reflection(port));
    }
    // With ReflectionsOnPortsOneAndTwo: both traces uncorrected, then
    // corrected by a response open of port 2 alone.
    std::pair<std::vector<CD>, std::vector<CD>> SweepsAroundAResponseOpen()
    {
        ReflectionsOnPortsOneAndTwo();
        std::vector<CD> uncorrected = SweepBothTraces();
        StartEngine();
        ResponseOpen(2);
        StopEngine();
        return {std::move(uncorrected), SweepBothTraces()};
    }
    // A response open of port 2 made after a full one-port of it.
    void ResponseOpenAfterAFullOnePort()
    {
        CalibrateOnePort(2);
        m_sim.Model().SetOnePort(2, Reflection(2));
        ResponseOpen(2);
    }
    // A response open of port 1, a full two-port, then a response thru that
    // clears the two-port.
    void TwoPortClearedByAResponseThru()
    {
        ResponseOpen(1);
        CalibrateTwoPort(0);
        ConnectThru(1, 2);
        ASSERT_TRUE(Measure(kCalKindThru, 0, true));
        m_channel->SetResponseThruPair(0);
        ASSERT_EQ(FinishResponseThruCal(*m_channel, Kit()), 1);
        m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
        m_sim.Model().SetOnePort(1, Reflection(1));
        m_sim.Model().SetOnePort(2, Reflection(2));
    }

    // A new channel (with the factory data given) that has read the channel
    // state file back; null (and a failure) when it could not.
    static std::unique_ptr<CChannel> ChannelReadFrom(const std::string& path,
                                                     const ChannelFactoryData* factory = nullptr)
    {
        auto loaded = std::make_unique<CChannel>(0);
        if (factory)
            loaded->SetFactoryData(factory);
        loaded->InitGraphsAndTraces();
        CCrcFile file(false, path);
        if (!file.Open() || file.Load() != 0 || loaded->LoadChannelState(file, 1) != 1)
        {
            ADD_FAILURE() << "the channel state was not read back from " << path;
            return nullptr;
        }
        return loaded;
    }

    // Factory terms far from ideal (a reflection tracking of 0.5), so that a
    // pre-correction of the standards' readings changes the terms.
    static ChannelFactoryData FarFromIdealFactoryData()
    {
        ChannelFactoryData factory;
        factory.grid = {1e6, 1e9, 9e9};
        factory.tableFrequencies = factory.grid;
        for (size_t p = 0; p < 4; ++p)
        {
            factory.termA[p].assign(3, {0.5, 0.0});
            factory.termB[p].assign(3, {0.5, 180.0});
            factory.termC[p].assign(3, {0.0, 0.0});
        }
        for (int i = 0; i < 3; ++i)
        {
            factory.standards[size_t(i)].type = i;
            factory.standards[size_t(i)].offsetZ0 = 50.0;
        }
        return factory;
    }

    // The full one-port calibration of `port`, measured and installed.
    void CalibrateOnePort(int port)
    {
        MeasureReflects(port);
        m_channel->SetOnePortCalPort(port);
        ASSERT_EQ(FinishOnePortCal(*m_channel, Kit()), 1);
    }

    // Response (Open) on port 2, Response (Short) on port 3 and Response
    // (Thru) of path 0 (S21), each measured and installed.
    void ResponseCalibrations()
    {
        StartEngine();
        ConnectReflect(1, 2);
        ASSERT_TRUE(Measure(kCalKindOpen, 2));
        m_channel->SetResponseOpenPort(2);
        ASSERT_EQ(FinishResponseOpenCal(*m_channel, Kit()), 1);
        ConnectReflect(2, 3);
        ASSERT_TRUE(Measure(kCalKindShort, 3));
        m_channel->SetResponseShortPort(3);
        ASSERT_EQ(FinishResponseShortCal(*m_channel, Kit()), 1);
        ConnectThru(1, 2);
        ASSERT_TRUE(Measure(kCalKindThru, 0, true));
        m_channel->SetResponseThruPair(0);
        ASSERT_EQ(FinishResponseThruCal(*m_channel, Kit()), 1);
        StopEngine();
    }

    void CalibrateTwoPort(int pair)
    {
        const auto [a, b] = GetPortPair(2 * pair + 1);
        MeasureReflects(a);
        MeasureReflects(b);
        ConnectThru(a, b);
        ASSERT_TRUE(Measure(kCalKindThru, 2 * pair + 1));
        // Isolation with both ports loaded: the leakage between the ports.
        m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
        ConnectReflect(3, a);
        ConnectReflect(3, b);
        ASSERT_TRUE(Measure(kCalKindIsolation, 2 * pair + 1));
        m_channel->SetTwoPortCalPair(pair);
        ASSERT_EQ(FinishTwoPortCal(*m_channel, Kit()), 1);
    }

    // Sweeps the two-port device between a and b and compares all four parameters.
    void ExpectTwoPortRecovered(int a, int b, const sim::TwoPortFunction& dut, const char* name,
                                double limitMag, double limitDeg)
    {
        m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
        m_sim.Model().SetTwoPort(a, b, dut);
        const std::string sa = std::to_string(a), sb = std::to_string(b);
        SetTraces({"S" + sa + sa, "S" + sb + sa, "S" + sa + sb, "S" + sb + sb}, "Smith(Re/Im)");
        ASSERT_EQ(Sweep(), 0);
        const Get part[4] = {Part11, Part21, Part12, Part22};
        for (int t = 0; t < 4; ++t)
        {
            const Error e = Compare(t, [&](double f) { return part[t](dut(f)); });
            EXPECT_LT(e.magnitude, limitMag) << name << " " << a << "-" << b << " trace " << t;
            EXPECT_LT(e.phase, limitDeg) << name << " " << a << "-" << b << " trace " << t;
        }
    }
};

} // namespace

TEST_F(CalibrationSim, UncorrectedTheBoxesAreFarFromTheDevice)
{
    m_sim.Model().SetTwoPort(1, 2, kLine);
    SetTraces({"S11", "S21"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    EXPECT_GT(Compare(0, [](double f) { return kLine(f).s11; }).complex, 0.02);
    EXPECT_GT(Compare(1, [](double f) { return kLine(f).s21; }).magnitude, 0.02);
}

TEST_F(CalibrationSim, FullOnePortOnEachPortRecoversReflections)
{
    StartEngine();
    for (int p = 1; p <= 4; ++p)
        CalibrateOnePort(p);
    StopEngine();
    // The cal-type matrix holds a one-port calibration on each port, nothing else.
    for (int r = 1; r <= 4; ++r)
        for (int s = 1; s <= 4; ++s)
            EXPECT_EQ(m_channel->GetCalType(r, s), r == s ? 4 : 0) << r << s;

    for (int p = 1; p <= 4; ++p)
        m_sim.Model().SetOnePort(p, Reflection(p));
    SetTraces({"S11", "S22", "S33", "S44"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    for (int p = 1; p <= 4; ++p)
    {
        const auto want = Reflection(p);
        const Error e = Compare(p - 1, want);
        EXPECT_LT(e.magnitude, 1e-4) << p;
        EXPECT_LT(e.phase, 0.01) << p;
    }
}

TEST_F(CalibrationSim, AnIdealKitModelLeavesTheStandardsParasiticsInTheResult)
{
    // Measured with the kit's non-ideal standards but computed as ideal ones,
    // the open's capacitance and offsets show up as an error far above 1e-4:
    // the kit's models are what removes them above.
    StartEngine();
    MeasureReflects(1);
    StopEngine();
    m_channel->SetOnePortCalPort(1);
    ASSERT_EQ(FinishOnePortCal(*m_channel, m_kits[0]), 1);
    m_sim.Model().SetOnePort(1, Reflection(1));
    SetTraces({"S11"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    EXPECT_GT(Compare(0, Reflection(1)).complex, 1e-2);
}

TEST_F(CalibrationSim, ResponseOpenShortAndThruOnTheirStandards)
{
    // A response calibration removes the tracking alone; what it recovers
    // exactly through the default boxes is the standard it was made with.
    ResponseCalibrations();
    EXPECT_EQ(m_channel->GetCalType(2, 2), 1);
    EXPECT_EQ(m_channel->GetCalType(3, 3), 2);
    EXPECT_EQ(m_channel->GetCalType(2, 1), 3);

    m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    ConnectReflect(1, 2);
    ConnectReflect(2, 3);
    SetTraces({"S22", "S33"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    const auto open = Standard(Kit(), Kit().FindStandardOfType(0));
    const auto shrt = Standard(Kit(), Kit().FindStandardOfType(1));
    std::vector<Error> errors = {Compare(0, open), Compare(1, shrt)};
    m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    ConnectThru(1, 2);
    SetTraces({"S21"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    errors.push_back(Compare(0, [](double) { return CD(1.0, 0.0); }));
    for (const Error& e : errors)
    {
        EXPECT_LT(e.magnitude, 1e-4);
        EXPECT_LT(e.phase, 0.01);
    }
    // The channel's last calibration was the thru; the short of port 3 is
    // still corrected with its own short.
    EXPECT_EQ(m_channel->GetCalMethod(), 3);
}

TEST_F(CalibrationSim, OnlyTheCalibrationAParameterShowsCorrectsIt)
{
    // A calibration made later than another of the same parameter corrects
    // it alone, and a parameter whose calibration a later one cleared is not
    // corrected by the sets that calibration left.
    const auto [uncorrected, openOnly] = SweepsAroundAResponseOpen();

    struct Case
    {
        const char* what;
        std::function<void()> calibrate;
        int trace;
        const std::vector<CD>& want;
        int type;
    };
    const Case cases[] = {
        {"a response open after a full one-port of the port", [&] { ResponseOpenAfterAFullOnePort(); }, 1,
         openOnly, 1},
        {"a full two-port cleared by a response thru, over a response open",
         [&] { TwoPortClearedByAResponseThru(); }, 0, uncorrected, 0},
    };
    for (const Case& c : cases)
    {
        StartEngine();
        c.calibrate();
        StopEngine();
        EXPECT_EQ(m_channel->GetCalType(c.trace + 1, c.trace + 1), c.type) << c.what;
        EXPECT_LT(Worst(SweepBothTraces(), c.want, c.trace), 1e-6) << c.what;
    }
}

// A state saved by an earlier version that left a set complete under a cell
// a later calibration took over: the recalled channel corrects with what its
// calibration-type matrix shows, and the left-over set no more.
TEST_F(CalibrationSim, RecallRetiresSetsNoCellNames)
{
    const auto [uncorrected, openOnly] = SweepsAroundAResponseOpen();

    struct Case
    {
        const char* what;
        std::function<void()> calibrate;
        CChannel::CalSlot slot; // of the set an earlier version left complete
        int index;
        int trace;
        const std::vector<CD>& want;
    };
    const Case cases[] = {
        {"a full one-port of the port under a response open", [&] { ResponseOpenAfterAFullOnePort(); },
         CChannel::CalSlot::OnePort, 1, 1, openOnly},
        {"a response open under a full two-port a response thru cleared",
         [&] { TwoPortClearedByAResponseThru(); }, CChannel::CalSlot::Response, 0, 0, uncorrected},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StartEngine();
        c.calibrate();
        StopEngine();
        ASSERT_LT(Worst(SweepBothTraces(), c.want, c.trace), 1e-6);
        // As an earlier version left it: the set complete beside the matrix.
        CCalSet* leftOver = m_channel->GetCalSet(c.slot, c.index);
        ASSERT_NE(leftOver, nullptr);
        ASSERT_FALSE(CalSetView(leftOver).IsComplete());
        CalSetView::Complete(leftOver);
        ASSERT_GT(Worst(SweepBothTraces(), c.want, c.trace), 1e-3) << "the left-over set corrects";

        std::unique_ptr<CChannel> loaded = ChannelReadFrom(SaveChannelStateWithCalibration());
        ASSERT_NE(loaded, nullptr);
        const CCalSet* recalled = loaded->GetCalSet(c.slot, c.index);
        ASSERT_NE(recalled, nullptr) << "the file holds the set";
        EXPECT_FALSE(CalSetView(recalled).IsComplete());
        m_channel = std::move(loaded);
        m_host.SetChannels({m_channel.get()});
        SetTraces({"S11", "S22"}, "Smith(Re/Im)");
        EXPECT_LT(Worst(SweepBothTraces(), c.want, c.trace), 1e-6);
    }
}

TEST_F(CalibrationSim, ResponseRecoversDevicesThroughTrackingOnlyBoxes)
{
    // Boxes with the default tracking and cable delays but no directivity,
    // match or leakage: here the response calibration is exact.
    UseTrackingOnlyBoxes();
    ResponseCalibrations();
    const auto line = sim::standards::Line(200e-12, 3.0);
    m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    m_sim.Model().SetOnePort(2, Reflection(2));
    m_sim.Model().SetOnePort(3, Reflection(3));
    m_sim.Model().SetTwoPort(1, 4, line); // port 2 sees its reflection, port 1 the line
    SetTraces({"S22", "S33"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    const Error uncorrectedPort2 = [&]
    {
        m_channel->SetCorrectionOn(0);
        Sweep();
        const Error e = Compare(0, Reflection(2));
        m_channel->SetCorrectionOn(1);
        Sweep();
        return e;
    }();
    EXPECT_GT(uncorrectedPort2.complex, 0.05);
    for (int t : {0, 1})
    {
        const Error e = Compare(t, Reflection(t + 2));
        EXPECT_LT(e.magnitude, 1e-4) << t;
        EXPECT_LT(e.phase, 0.01) << t;
    }
    m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    m_sim.Model().SetTwoPort(1, 2, line);
    SetTraces({"S21"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    const Error e = Compare(0, [&](double f) { return line(f).s21; });
    EXPECT_LT(e.magnitude, 1e-4);
    EXPECT_LT(e.phase, 0.01);
}

TEST_F(CalibrationSim, FullTwoPortOnEachPairRecoversALineAndAFilter)
{
    for (int pair = 0; pair < 6; ++pair)
    {
        const auto [a, b] = GetPortPair(2 * pair + 1);
        m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
        StartEngine();
        CalibrateTwoPort(pair);
        StopEngine();
        EXPECT_EQ(m_channel->GetCalType(a, b), 6);
        EXPECT_EQ(m_channel->GetCalType(b, a), 6);
        EXPECT_EQ(m_channel->GetCalType(a, a), 6);
        ExpectTwoPortRecovered(a, b, kLine, "line", 1e-4, 0.01);
        ExpectTwoPortRecovered(a, b, kFilter, "filter", 1e-4, 0.01);
    }
}

TEST_F(CalibrationSim, UnderEachTriggerSourceEveryStandardIsMeasuredByTheSweepItRequested)
{
    // Each trigger a step raises is spent before the step goes on, as by an
    // engine that wakes at once: a step whose trigger came before its request
    // would wait for ever under a manual or bus trigger.
    TriggerWaitsForItsPass();
    g_CalStandardWaitLimitMs = 60000;
    struct Case
    {
        TriggerSource source;
        RunMode runMode;
        bool clientTriggers; // a client's trigger before the calibration and with every step
    };
    const Case cases[] = {
        {TriggerSource::Manual, RunMode::Continuous, false},
        {TriggerSource::Bus, RunMode::Continuous, false},
        {TriggerSource::Manual, RunMode::Hold, false},
        {TriggerSource::Bus, RunMode::Continuous, true},
        {TriggerSource::External, RunMode::Continuous, false},
        {TriggerSource::Internal, RunMode::Hold, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "source " << CodeOf(c.source) << " run mode " << CodeOf(c.runMode)
                                        << " client triggers " << c.clientTriggers);
        m_host.SetTriggerSource(CodeOf(c.source));
        m_channel->GetSweepParameters()->SetRunMode(c.runMode);
        m_alongTrigger = c.clientTriggers ? std::function<void()>([] { RaiseTrigger({}); }) : nullptr;
        m_singleTriggers = 0;
        m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
        StartEngine();
        if (c.clientTriggers)
            RaiseTrigger({});
        CalibrateTwoPort(0);
        StopEngine();
        ASSERT_FALSE(HasFatalFailure());
        // Six reflections, both directions of the thru and of the isolation
        // in one step each: one trigger per step outside the internal source.
        EXPECT_EQ(m_singleTriggers, c.source == TriggerSource::Internal ? 0 : 8);
        m_host.SetTriggerSource(CodeOf(TriggerSource::Internal));
        m_channel->GetSweepParameters()->SetRunMode(RunMode::Continuous);
        ExpectTwoPortRecovered(1, 2, kLine, "line", 1e-4, 0.01);
    }
}

TEST_F(CalibrationSim, WithNoiseTheErrorStaysWithinTheNoise)
{
    // Readings with a noise of sigma (of the source's incident wave): the
    // corrected device is off by the noise the standards and the device
    // sweep carry, amplified by the correction, and no more.
    const double sigma = 1e-5;
    m_sim.Model().SetNoise(sigma, 7);
    StartEngine();
    CalibrateTwoPort(0);
    StopEngine();
    m_sim.Model().SetTwoPort(1, 2, kLine);
    SetTraces({"S11", "S21", "S12", "S22"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    const Get part[4] = {Part11, Part21, Part12, Part22};
    double worst = 0;
    for (int t = 0; t < 4; ++t)
        worst = std::max(worst, Compare(t, [&](double f) { return part[t](kLine(f)); }).complex);
    EXPECT_LT(worst, 25 * sigma);
    EXPECT_GT(worst, sigma); // the noise is there
}

// After a stimulus change the factory correction, which the one-port and
// response calibrations take on their standards and on the device alike, is
// left out of a full two-port pair: a one-port correction of its reflections
// alone does not fit the 12-term model (their source match no longer is the
// one the transmissions carry). On every other calibration point nothing is
// interpolated, so the device comes back as on the calibration's own points.
TEST_F(CalibrationSim, FullTwoPortOnAnotherStimulusIgnoresTheFactoryTerms)
{
    StartEngine();
    CalibrateTwoPort(0); // 201 points
    StopEngine();
    // Factory readings (magnitude, degrees) of open, short and load with a
    // source match in them.
    ChannelFactoryData factory = FarFromIdealFactoryData();
    for (size_t p = 0; p < 4; ++p)
    {
        factory.termA[p].assign(3, {0.6, 20.0});
        factory.termB[p].assign(3, {0.45, 170.0});
        factory.termC[p].assign(3, {0.08, 40.0});
    }
    const int factoryValid = g_FactoryValid;
    const int setting = g_SystemCorrectionSetting;
    g_FactoryValid = 1;
    g_SystemCorrectionSetting = 1;
    m_channel->SetFactoryData(&factory);
    ASSERT_EQ(m_channel->SetSweepPoints(101, true), 1);
    ASSERT_EQ(m_channel->IsCalStimulusChanged(), 1);
    ASSERT_NE(m_channel->GetFactoryTerms(0), nullptr);
    ExpectTwoPortRecovered(1, 2, kLine, "line", 1e-4, 0.01);
    ExpectTwoPortRecovered(1, 2, kFilter, "filter", 1e-4, 0.01);
    m_channel->SetFactoryData(nullptr);
    g_FactoryValid = factoryValid;
    g_SystemCorrectionSetting = setting;
}

TEST_F(CalibrationSim, CalTypeMatrixAfterEachCalibration)
{
    auto expectMatrix = [&](const int(&m)[4][4], const char* step)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(m_channel->GetCalType(r + 1, c + 1), m[r][c]) << step << " " << r + 1 << c + 1;
    };
    StartEngine();
    CalibrateTwoPort(0);
    const int afterPair[4][4] = {{6, 6, 0, 0}, {6, 6, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    expectMatrix(afterPair, "two-port 1-2");
    CalibrateOnePort(3);
    const int afterPort3[4][4] = {{6, 6, 0, 0}, {6, 6, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 0}};
    expectMatrix(afterPort3, "one-port 3");
    // A one-port calibration of a port of the pair ends the pair's.
    CalibrateOnePort(2);
    const int afterPort2[4][4] = {{0, 0, 0, 0}, {0, 4, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 0}};
    expectMatrix(afterPort2, "one-port 2");
    StopEngine();
    EXPECT_EQ(m_channel->GetCalMethod(), 4);
}

TEST_F(CalibrationSim, CalibrationSavedAndLoadedWithTheChannelStateCorrectsAsBefore)
{
    StartEngine();
    CalibrateOnePort(1);
    CalibrateTwoPort(5); // ports 3 and 4
    StopEngine();
    m_sim.Model().SetOnePort(1, Reflection(1));
    m_sim.Model().SetTwoPort(3, 4, kLine);
    SetTraces({"S11", "S33", "S43", "S34", "S44"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    auto values = [&]
    {
        std::vector<CD> v;
        for (int t = 0; t < 5; ++t)
            for (int i = 0; i < m_channel->GetPoints(); ++i)
                v.push_back(Value(t, i));
        return v;
    };
    const std::vector<CD> before = values();

    // State & Cal into a file, read back into a new channel that replaces this one.
    std::unique_ptr<CChannel> loaded = ChannelReadFrom(SaveChannelStateWithCalibration());
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetCalSet(CChannel::CalSlot::OnePort, 0), nullptr);
    ASSERT_NE(loaded->GetCalSet(CChannel::CalSlot::FullTwoPort, 5), nullptr);
    m_channel = std::move(loaded);
    m_host.SetChannels({m_channel.get()});
    SetTraces({"S11", "S33", "S43", "S34", "S44"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    const std::vector<CD> after = values();
    ASSERT_EQ(after.size(), before.size());
    double worst = 0;
    for (size_t k = 0; k < after.size(); ++k)
        worst = std::max(worst, std::abs(after[k] - before[k]));
    EXPECT_LT(worst, 1e-6);
    EXPECT_LT(Compare(0, Reflection(1)).complex, 1e-4);
    EXPECT_LT(Compare(2, [](double f) { return kLine(f).s21; }).complex, 1e-4);
}

// A two-port set kept from an older calibration at another point count does
// not decide the calibration stimulus of a recalled one-port calibration.
TEST_F(CalibrationSim, RecalledCalibrationStimulusIsThatOfTheRecalledMethod)
{
    StartEngine();
    CalibrateTwoPort(0); // ports 1 and 2, 201 points
    StopEngine();
    m_channel->SetSweepPoints(101, true);
    StartEngine();
    CalibrateOnePort(1); // 101 points, the channel's method now
    StopEngine();
    ASSERT_EQ(m_channel->GetCalMethod(), 4);
    ASSERT_NE(m_channel->GetCalSet(CChannel::CalSlot::FullTwoPort, 0), nullptr);
    ASSERT_EQ(m_channel->IsCalStimulusChanged(), 0);

    ChannelFactoryData factory = FarFromIdealFactoryData();
    std::unique_ptr<CChannel> loaded = ChannelReadFrom(SaveChannelStateWithCalibration(), &factory);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->GetFactoryTerms(0), nullptr);
    ASSERT_EQ(loaded->GetPoints(), 101);
    ASSERT_EQ(loaded->GetCalMethod(), 4);
    EXPECT_EQ(loaded->IsCalStimulusChanged(), 0);

    // With the factory correction on, the one-port terms read back are the
    // terms the calibration was saved with.
    const CCalSet* saved = m_channel->GetCalSet(CChannel::CalSlot::OnePort, 0);
    const CCalSet* read = loaded->GetCalSet(CChannel::CalSlot::OnePort, 0);
    ASSERT_NE(saved, nullptr);
    ASSERT_NE(read, nullptr);
    const int factoryValid = g_FactoryValid;
    const int setting = g_SystemCorrectionSetting;
    g_FactoryValid = 1;
    g_SystemCorrectionSetting = 1;
    double worst = 0;
    for (int k = 0; k < 101; ++k)
    {
        const double x = m_channel->GetStimulusArray()[k];
        CD a[3], b[3];
        m_channel->GetOnePortTerms(0, saved, x, a, k);
        loaded->GetOnePortTerms(0, read, x, b, k);
        for (int w = 0; w < 3; ++w)
            worst = std::max(worst, std::abs(a[w] - b[w]));
    }
    g_FactoryValid = factoryValid;
    g_SystemCorrectionSetting = setting;
    EXPECT_LT(worst, 1e-9);
}

namespace
{
// A main window of the given channels for an instrument state file.
class ChannelsHost : public IStateFileHost
{
  public:
    explicit ChannelsHost(std::vector<CChannel*> channels) : m_channels(std::move(channels)) {}
    GlobalStateItems GetGlobalItems() const override
    {
        GlobalStateItems g;
        g.layout = g.channelCount = int(m_channels.size());
        return g;
    }
    int MaxChannels() const override { return 16; }
    int ChannelCountOfLayout(int layout) const override { return layout; }
    int GetChannelCount() const override { return int(m_channels.size()); }
    CChannel* GetChannel(int i) override
    {
        return i >= 0 && i < int(m_channels.size()) ? m_channels[size_t(i)] : nullptr;
    }
    int IsRfOn() const override { return 1; }
    void ApplyGlobalItems(const GlobalStateItems&) override {}
    void ApplyRf(int) override {}
    void FinishRecall() override {}

  private:
    std::vector<CChannel*> m_channels;
};
} // namespace

// An instrument state of calibrated channels, some on the calibration's
// stimulus and some on others (their factory terms far from ideal), gives
// every channel the factory and pair terms that the channel's own recall and
// stimulus change give it, bit for bit.
TEST_F(CalibrationSim, InstrumentStateRecallGivesEveryChannelTheTermsOfItsOwnRecall)
{
    StartEngine();
    CalibrateTwoPort(0);
    StopEngine();
    const std::string channelPath = SaveChannelStateWithCalibration();
    ChannelFactoryData factory = FarFromIdealFactoryData();
    const int factoryValid = g_FactoryValid;
    const int setting = g_SystemCorrectionSetting;
    g_FactoryValid = 1;
    g_SystemCorrectionSetting = 1;
    const SaveTypeQueryScope query([] { return 1; });

    constexpr int kChannels = 6;
    auto makeChannels = [&]
    {
        std::vector<std::unique_ptr<CChannel>> out;
        for (int i = 0; i < kChannels; ++i)
        {
            out.push_back(std::make_unique<CChannel>(i));
            out.back()->SetFactoryData(&factory);
            out.back()->InitGraphsAndTraces();
        }
        return out;
    };
    auto pointers = [](const std::vector<std::unique_ptr<CChannel>>& v)
    {
        std::vector<CChannel*> out;
        for (const auto& c : v)
            out.push_back(c.get());
        return out;
    };
    // One by one: each channel recalls the calibrated channel, and every
    // other one then takes a stimulus of its own.
    std::vector<std::unique_ptr<CChannel>> own = makeChannels();
    for (int i = 0; i < kChannels; ++i)
    {
        CCrcFile file(false, channelPath);
        ASSERT_TRUE(file.Open());
        ASSERT_EQ(file.Load(), 0);
        ASSERT_EQ(own[size_t(i)]->LoadChannelState(file, 1), 1);
        if (i % 2)
        {
            ASSERT_EQ(own[size_t(i)]->SetSweepPoints(101 + 10 * i, true), 1);
        }
    }
    ChannelsHost ownHost(pointers(own));
    const std::string statePath = m_kitFolder.File("state.sta");
    {
        CCrcFile file(true, statePath);
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(SaveInstrumentState(file, ownHost));
        ASSERT_TRUE(file.Close());
    }
    // All at once, into channels that start from their defaults: as it
    // stands, and with the terms worked out ahead from the staged state
    // (with this calculator's settings, which the channels on the
    // calibration's stimulus take, and with another system impedance, which
    // none may take).
    enum class Ahead
    {
        None,
        Same,
        OtherZ0,
    };
    for (Ahead ahead : {Ahead::None, Ahead::Same, Ahead::OtherZ0})
    {
        SCOPED_TRACE(int(ahead));
        std::vector<std::unique_ptr<CChannel>> recalled = makeChannels();
        ChannelsHost recalledHost(pointers(recalled));
        {
            CCrcFile file(false, statePath);
            ASSERT_TRUE(file.Open());
            ASSERT_EQ(file.Load(), 0);
            std::shared_ptr<StagedInstrumentState> staged = ReadInstrumentState(file);
            ASSERT_NE(staged, nullptr);
            CErrCorr math(*g_pErrCorr);
            if (ahead == Ahead::OtherZ0)
                math.TSetSystemZ0(math.GetSystemZ0() + 25.0);
            if (ahead != Ahead::None)
                PrepareInstrumentStateTerms(*staged, math, &factory);
            ASSERT_TRUE(ApplyInstrumentState(*staged, recalledHost));
        }
        for (int i = 0; i < kChannels; ++i)
        {
            CChannel& a = *own[size_t(i)];
            CChannel& b = *recalled[size_t(i)];
            const int n = a.GetPoints();
            ASSERT_EQ(b.GetPoints(), n) << i;
            // Both kinds are here: on the calibration's stimulus and off it.
            ASSERT_EQ(a.IsCalStimulusChanged(), i % 2) << i;
            ASSERT_EQ(b.IsCalStimulusChanged(), i % 2) << i;
            // The pair tables read no factory terms: on any stimulus the
            // table worked out ahead with the same settings is taken.
            EXPECT_EQ(b.GetPreparedPairTablesTaken(), ahead == Ahead::Same ? 1 : 0) << i;
            int differing = 0;
            for (int k = 0; k < n; ++k)
            {
                differing += a.GetStimulusArray()[k] != b.GetStimulusArray()[k];
                CD ta[12], tb[12];
                ASSERT_TRUE(a.GetCalTermsLocked(0, nullptr, 0.0, ta, k)) << i;
                ASSERT_TRUE(b.GetCalTermsLocked(0, nullptr, 0.0, tb, k)) << i;
                for (int w = 0; w < 12; ++w)
                    differing += ta[w] != tb[w];
                for (int p = 0; p < 4; ++p)
                {
                    ASSERT_NE(b.GetFactoryTerms(p), nullptr) << i;
                    CD fa[3], fb[3];
                    a.GetFactoryTerms(p)->GetRow(k, fa);
                    b.GetFactoryTerms(p)->GetRow(k, fb);
                    for (int w = 0; w < 3; ++w)
                        differing += fa[w] != fb[w];
                }
            }
            EXPECT_EQ(differing, 0) << "channel " << i;
        }
    }
    g_FactoryValid = factoryValid;
    g_SystemCorrectionSetting = setting;
}

TEST_F(CalibrationSim, OverWriteOfATwoPortSetFollowsTheStandardsMeasuredAgain)
{
    m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    StartEngine();
    CalibrateTwoPort(0);
    EXPECT_EQ(OverWriteTwoPortCal(*m_channel), 0) << "nothing measured again";
    // A 6 dB pad measured as the thru: afterwards the thru reads 6 dB of gain.
    m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    m_sim.Model().SetTwoPort(1, 2, sim::standards::Line(0.0, 6.0));
    ASSERT_TRUE(Measure(kCalKindThru, 1));
    ASSERT_EQ(OverWriteTwoPortCal(*m_channel), 1);
    EXPECT_EQ(m_channel->GetStandardMeasured(kCalKindThru, 0), 0);
    EXPECT_EQ(m_channel->GetStandardMeasured(kCalKindThru, 1), 0);
    EXPECT_EQ(m_channel->GetCollectedThruTransmission(1), nullptr);
    EXPECT_EQ(m_channel->IsCorrectionOn(), 1);
    StopEngine();
    const sim::TwoPortFunction thru =
        sim::standards::KitThru(LineOf(Kit(), Kit().FindStandardOfType(CCalKit::kTypeThru)));
    const sim::TwoPortFunction gain = [&](double f)
    {
        sim::TwoPortS s = thru(f);
        s.s21 *= std::pow(10.0, 6.0 / 20.0);
        s.s12 *= std::pow(10.0, 6.0 / 20.0);
        return s;
    };
    m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    m_sim.Model().SetTwoPort(1, 2, thru);
    SetTraces({"S21", "S12"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    EXPECT_LT(Compare(0, [&](double f) { return gain(f).s21; }).complex, 0.05);
    EXPECT_LT(Compare(1, [&](double f) { return gain(f).s12; }).complex, 0.05);
    // The thru measured again as it is: the line is recovered as before.
    StartEngine();
    ConnectThru(1, 2);
    ASSERT_TRUE(Measure(kCalKindThru, 1));
    ASSERT_EQ(OverWriteTwoPortCal(*m_channel), 1);
    StopEngine();
    ExpectTwoPortRecovered(1, 2, kLine, "line", 1e-4, 0.01);
}

// A standard measured over other points than the sweep's is no standard of
// it: Done finds it missing and installs nothing; the same points back, it
// counts again.
TEST_F(CalibrationSim, AStandardMeasuredOverOtherPointsCountsOnlyOverThem)
{
    m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    StartEngine();
    m_channel->SetOnePortCalPort(1);
    m_channel->SetSweepPoints(101, true);
    m_channel->ApplyStimulus();
    ConnectReflect(kCalKindOpen, 1);
    ASSERT_TRUE(Measure(kCalKindOpen, 1));
    m_channel->SetSweepPoints(201, true);
    m_channel->ApplyStimulus();
    EXPECT_EQ(m_channel->GetStandardMeasured(kCalKindOpen, 0), 0) << "measured over 101 points";
    for (int kind : {kCalKindShort, kCalKindLoad})
    {
        ConnectReflect(kind, 1);
        ASSERT_TRUE(Measure(kind, 1));
    }
    EXPECT_EQ(FinishOnePortCal(*m_channel, Kit()), 0);
    EXPECT_EQ(m_channel->GetCalSet(CChannel::CalSlot::OnePort, 0), nullptr);
    m_channel->SetSweepPoints(101, true);
    m_channel->ApplyStimulus();
    EXPECT_EQ(m_channel->GetStandardMeasured(kCalKindOpen, 0), 1) << "its own points again";
    EXPECT_EQ(m_channel->GetStandardMeasured(kCalKindShort, 0), 0);
    StopEngine();
}

// A standard measured again over another sweep than the calibration's holds
// other points: OverWrite refuses it and leaves the stored standards as
// they are, until the sweep is the calibration's again.
TEST_F(CalibrationSim, OverWriteRefusesAStandardMeasuredOverAnotherSweep)
{
    m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    StartEngine();
    CalibrateTwoPort(0);
    const std::vector<ComplexF> stored(m_channel->GetInstalledThruTransmission(1),
                                       m_channel->GetInstalledThruTransmission(1) + 201);
    const struct
    {
        const char* what;
        double start, stop;
        int points;
    } sweeps[] = {
        {"fewer points", 10e6, 3e9, 101},
        {"a shifted start", 20e6, 3e9, 201},
    };
    for (const auto& sweep : sweeps)
    {
        m_channel->SetStimulusAll(sweep.start, sweep.stop, (sweep.start + sweep.stop) / 2,
                                  sweep.stop - sweep.start);
        m_channel->SetSweepPoints(sweep.points, true);
        m_channel->ApplyStimulus();
        ConnectThru(1, 2);
        ASSERT_TRUE(Measure(kCalKindThru, 1)) << sweep.what;
        EXPECT_FALSE(PairOverWriteFits(*m_channel, {0})) << sweep.what;
        EXPECT_EQ(OverWriteTwoPortCal(*m_channel), 0) << sweep.what;
        EXPECT_EQ(m_channel->GetStandardMeasured(kCalKindThru, 1), 1) << sweep.what << ": nothing changed";
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), m_channel->GetInstalledThruTransmission(1)))
            << sweep.what;
    }
    m_channel->SetStimulusAll(10e6, 3e9, 1.505e9, 2.99e9);
    m_channel->SetSweepPoints(201, true);
    m_channel->ApplyStimulus();
    EXPECT_TRUE(PairOverWriteFits(*m_channel, {0}));
    ASSERT_TRUE(Measure(kCalKindThru, 1));
    EXPECT_EQ(OverWriteTwoPortCal(*m_channel), 1);
    StopEngine();
}

// Behind ideal error boxes the source match, directivity and crosstalk terms
// are the small differences of nearly equal values, whose single-precision
// parts a unit in the last place of a standard can change: the table is
// still, to the bit, the terms worked out from the runtime's sine and cosine
// of the stored standards.
TEST_F(CalibrationSim, IdealBoxesGiveTheTermsOfTheStoredStandardsToTheBit)
{
    m_sim.Model().SetIdealErrorBoxes();
    m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    StartEngine();
    CalibrateTwoPort(0);
    StopEngine();
    ASSERT_FALSE(IsSystemCorrectionOn() && m_channel->IsCalStimulusChanged());
    const CCalSet* set = m_channel->GetCalSet(CChannel::CalSlot::FullTwoPort, 0);
    ASSERT_NE(set, nullptr);
    const int n = m_channel->GetPoints();
    const auto arrays = termreference::StoredArrays(*m_channel);
    std::vector<std::vector<std::complex<float>>> stored;
    for (const auto* a : arrays)
    {
        ASSERT_NE(a, nullptr);
        stored.emplace_back(a, a + n);
    }
    const auto want = termreference::ReferenceTerms(*m_channel, *set, stored, true);
    int small = 0;
    for (int i = 0; i < n; ++i)
    {
        CD got[termreference::kRecords];
        ASSERT_TRUE(m_channel->GetCalTermsLocked(0, nullptr, 0.0, got, i));
        for (int w = 0; w < termreference::kRecords; ++w)
        {
            const CD ref(want[size_t(termreference::kRecords * i + w)]);
            ASSERT_EQ(got[w], ref) << "point " << i << " term " << w;
            small += std::abs(ref) < 1e-6 ? 1 : 0;
        }
    }
    // The case this is about: many terms near zero.
    EXPECT_GT(small, n);
}
