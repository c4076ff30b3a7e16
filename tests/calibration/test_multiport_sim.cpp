// Calibrations of several pairs at once and of one path, made end to end
// against the simulator's default non-ideal error boxes: every standard is
// measured through the standard threads and "Done" installs the sets.

#include "calibration/thrudelay.h"
#include "calibration_fixture.h"
#include "engine/known_device.h"
#include "model/systemcorrection.h"

namespace
{
using CD = std::complex<double>;
using Slot = CChannel::CalSlot;

// The factory-correction switches a test sets, back as they were at its end.
struct FactorySwitches
{
    int valid = g_FactoryValid, setting = g_SystemCorrectionSetting;
    ~FactorySwitches() { g_FactoryValid = valid, g_SystemCorrectionSetting = setting; }
};

class MultiPortCalibration : public CalibrationSimTest
{
  protected:
    void TearDown() override
    {
        g_UnknownThruSwitch = 0;
        CalibrationSimTest::TearDown();
    }

    // One thru or isolation step of a multi-port page for pair (a, b).
    bool MeasurePair(int kind, int a, int b)
    {
        CalStandardThreadParam param;
        param.mainWindow = this;
        param.kind = kind;
        param.channel = 0;
        param.port = GetPortPairIndex(a, b);
        param.knownThruOnly = true;
        std::thread worker(StandardMeasureThread, &param);
        worker.join();
        return m_channel->GetStandardMeasured(kind, param.port) == 1;
    }

    // Every standard of the pair selections: reflections of their ports,
    // thru and isolation (both ports loaded) of each pair.
    void MeasureStandards(const std::vector<int>& ports, const std::vector<std::pair<int, int>>& pairs,
                          const sim::TwoPortFunction& thru)
    {
        for (int p : ports)
            MeasureReflects(p);
        for (const auto& [a, b] : pairs)
        {
            m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
            m_sim.Model().SetTwoPort(a, b, thru);
            ASSERT_TRUE(MeasurePair(kCalKindThru, a, b)) << a << b;
            m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
            ConnectReflect(3, a);
            ConnectReflect(3, b);
            ASSERT_TRUE(MeasurePair(kCalKindIsolation, a, b)) << a << b;
        }
        m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    }

    // The reflections of ports 1 and 2 and the kit's thru between them.
    void MeasurePairOneTwo()
    {
        StartEngine();
        MeasureReflects(1);
        MeasureReflects(2);
        ConnectThru(1, 2);
        EXPECT_TRUE(Measure(kCalKindThru, 1));
        StopEngine();
    }

    sim::TwoPortFunction KitThru()
    {
        const int i = Kit().FindStandardOfType(CCalKit::kTypeThru);
        return sim::standards::KitThru(LineOf(Kit(), i));
    }

    static std::vector<std::pair<int, int>> PairsOf(const std::vector<int>& ports)
    {
        std::vector<std::pair<int, int>> pairs;
        for (size_t i = 0; i < ports.size(); ++i)
            for (size_t j = i + 1; j < ports.size(); ++j)
                pairs.push_back({ports[i], ports[j]});
        return pairs;
    }

    // Sweeps the known device on `ports` and returns the largest error of
    // every element among them, relative to the larger of the element and 1e-3.
    double WorstError(const std::vector<int>& ports)
    {
        m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
        m_sim.Model().SetMatrix([ports](double f) { return KnownDeviceOn(ports, f); });
        std::vector<std::string> names;
        for (int i : ports)
            for (int j : ports)
                names.push_back(CUtils::FormatSParamName(i, j));
        SetTraces(names, "Smith(Re/Im)");
        EXPECT_EQ(Sweep(), 0);
        double worst = 0;
        int t = 0;
        for (int i : ports)
            for (int j : ports)
            {
                for (int k = 0; k < m_channel->GetPoints(); ++k)
                {
                    const CD want = KnownDeviceOn(ports, Stimulus()[k])[size_t(i - 1)][size_t(j - 1)];
                    worst = std::max(worst, std::abs(Value(t, k) - want) / std::max(std::abs(want), 1e-3));
                }
                ++t;
            }
        return worst;
    }
};

} // namespace

TEST_F(MultiPortCalibration, FullThreePortOnTwoTriplesRecoversTheDevice)
{
    struct Case
    {
        int code;
        std::vector<int> ports;
    } cases[] = {{1, {1, 2, 4}}, {0, {1, 2, 3}}};
    for (const Case& c : cases)
    {
        EXPECT_GT(WorstError(c.ports), 1e-2) << c.code; // uncorrected (or calibrated on another triple)
        StartEngine();
        MeasureStandards(c.ports, PairsOf(c.ports), KitThru());
        StopEngine();
        m_channel->SetThreePortCalSet(c.code);
        ASSERT_EQ(FinishThreePortCal(*m_channel, Kit()), 1) << c.code;
        EXPECT_EQ(m_channel->GetCalMethod(), 7);
        EXPECT_EQ(m_channel->GetCalPorts(), PairsOf(c.ports));
        EXPECT_EQ(m_channel->GetThreePortCalMarker(c.code), 1);
        for (int r = 1; r <= 4; ++r)
            for (int s = 1; s <= 4; ++s)
            {
                const bool in = std::count(c.ports.begin(), c.ports.end(), r) &&
                                std::count(c.ports.begin(), c.ports.end(), s);
                EXPECT_EQ(m_channel->GetCalType(r, s), in ? 7 : 0) << c.code << " " << r << s;
            }
        // Done consumed what it used.
        EXPECT_EQ(m_channel->GetStandardMeasured(1, c.ports[0] - 1), 0);
        EXPECT_EQ(m_channel->GetCollectedOpen(c.ports[0] - 1), nullptr);
        EXPECT_LT(WorstError(c.ports), 1e-4) << c.code;
    }
}

TEST_F(MultiPortCalibration, FullFourPortRecoversTheDevice)
{
    const std::vector<int> ports = {1, 2, 3, 4};
    EXPECT_GT(WorstError(ports), 1e-2);
    StartEngine();
    MeasureStandards(ports, PairsOf(ports), KitThru());
    StopEngine();
    ASSERT_EQ(FinishFourPortCal(*m_channel, Kit()), 1);
    EXPECT_EQ(m_channel->GetCalMethod(), 8);
    EXPECT_EQ(m_channel->GetFourPortCalMarker(), 1);
    EXPECT_EQ(m_channel->GetCalPorts().size(), 6u);
    for (int r = 1; r <= 4; ++r)
        for (int s = 1; s <= 4; ++s)
            EXPECT_EQ(m_channel->GetCalType(r, s), 8) << r << s;
    for (int k = 0; k < 6; ++k)
    {
        ASSERT_NE(m_channel->GetCalSet(Slot::FullTwoPort, k), nullptr);
        EXPECT_EQ(m_channel->GetCalSet(Slot::FullTwoPort, k)->IsComplete(), 1);
        EXPECT_EQ(m_channel->GetCalSet(Slot::FullTwoPort, k)->GetTermCount(), 12);
    }
    EXPECT_LT(WorstError(ports), 1e-4);
}

TEST_F(MultiPortCalibration, AMissingStandardInstallsNothing)
{
    const std::vector<int> ports = {1, 2, 3, 4};
    std::vector<std::pair<int, int>> pairs = PairsOf(ports);
    pairs.pop_back(); // no thru between ports 3 and 4
    StartEngine();
    MeasureStandards(ports, pairs, KitThru());
    StopEngine();
    EXPECT_EQ(FinishFourPortCal(*m_channel, Kit()), 0);
    m_channel->SetThreePortCalSet(2); // 1-3-4 lacks its (3, 4) thru as well
    EXPECT_EQ(FinishThreePortCal(*m_channel, Kit()), 0);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(m_channel->GetCalSet(Slot::FullTwoPort, k), nullptr) << k;
    EXPECT_TRUE(m_channel->GetCalPorts().empty());
    EXPECT_EQ(m_channel->IsCorrectionOn(), 0);
    EXPECT_EQ(m_channel->GetCalMethod(), 0);
    // The measured standards wait for the missing one.
    EXPECT_EQ(m_channel->GetStandardMeasured(1, 3), 1);
    EXPECT_NE(m_channel->GetCollectedOpen(3), nullptr);
    // With it measured, the same standards make the calibration.
    StartEngine();
    m_sim.Model().SetTwoPort(3, 4, KitThru());
    ASSERT_TRUE(MeasurePair(kCalKindThru, 3, 4));
    StopEngine();
    EXPECT_EQ(FinishFourPortCal(*m_channel, Kit()), 1);
}

TEST_F(MultiPortCalibration, OnePathCorrectsTheForwardReflection)
{
    // Path 0: port 1 drives, port 2 receives (S11 and S21).
    StartEngine();
    MeasureReflects(1);
    ConnectThru(1, 2);
    ASSERT_TRUE(Measure(kCalKindThru, 0, true));
    m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    ConnectReflect(3, 1);
    ConnectReflect(3, 2);
    ASSERT_TRUE(Measure(kCalKindIsolation, 0, true));
    StopEngine();
    m_channel->SetOnePathPair(0);
    ASSERT_EQ(FinishOnePathCal(*m_channel, Kit()), 1);
    EXPECT_EQ(m_channel->GetCalMethod(), 5);
    EXPECT_EQ(m_channel->GetCalType(1, 1), 5);
    EXPECT_EQ(m_channel->GetCalType(2, 1), 5);
    EXPECT_EQ(m_channel->GetCalType(1, 2), 0);
    EXPECT_EQ(m_channel->GetCalSet(Slot::OnePort, 0)->GetTermCount(), 3);
    EXPECT_EQ(m_channel->GetCalSet(Slot::Path, 0)->GetTermCount(), 2);

    // What the source port sees is corrected in full; through a two-port
    // device the receiving port's own match would still show (no reverse
    // standards were measured to remove it).
    const auto reflection = sim::standards::Reflect(std::polar(0.4, 0.7));
    m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    m_sim.Model().SetOnePort(1, reflection);
    SetTraces({"S11"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    const Error e = Compare(0, reflection);
    EXPECT_LT(e.magnitude, 1e-4);
    EXPECT_LT(e.phase, 0.01);
    m_channel->SetCorrectionOn(0);
    ASSERT_EQ(Sweep(), 0);
    EXPECT_GT(Compare(0, reflection).complex, 1e-2);
}

TEST_F(MultiPortCalibration, OnePathRecoversTheForwardTransmissionThroughMatchedBoxes)
{
    // The path's transmission is corrected for its tracking and leakage; with
    // boxes whose ports are matched that is the whole error.
    UseTrackingOnlyBoxes();
    StartEngine();
    MeasureReflects(3);
    ConnectThru(3, 4);
    ASSERT_TRUE(Measure(kCalKindThru, 11, true)); // path 11: (3, 4), port 4 drives
    StopEngine();
    ASSERT_TRUE(m_channel->GetStandardMeasured(4, 11));
    ASSERT_EQ(m_channel->GetStandardMeasured(1, 3), 0);
    m_channel->SetOnePathPair(11);
    EXPECT_EQ(FinishOnePathCal(*m_channel, Kit()), 0); // the reflections of port 4 are missing
    StartEngine();
    MeasureReflects(4);
    StopEngine();
    ASSERT_EQ(FinishOnePathCal(*m_channel, Kit()), 1);

    const auto line = sim::standards::MismatchedLine(35.0, 300e-12);
    m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    m_sim.Model().SetTwoPort(4, 3, line); // s11 at port 4
    SetTraces({"S44", "S34"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    const Error reflection = Compare(0, [&](double f) { return line(f).s11; });
    const Error transmission = Compare(1, [&](double f) { return line(f).s21; });
    for (const Error& e : {reflection, transmission})
    {
        EXPECT_LT(e.magnitude, 1e-4);
        EXPECT_LT(e.phase, 0.01);
    }
}

TEST_F(MultiPortCalibration, UnknownThruDelayIsEstimatedFromTheStandards)
{
    // The thru connected is 40 ps longer than the kit says; with the switch
    // on, every pair's set gets the delay of the thru actually measured.
    const int i = Kit().FindStandardOfType(CCalKit::kTypeThru);
    sim::OffsetLine longer = LineOf(Kit(), i);
    longer.delay += 40e-12;
    const std::vector<int> ports = {1, 2, 3, 4};
    StartEngine();
    MeasureStandards(ports, PairsOf(ports), sim::standards::KitThru(longer));
    StopEngine();
    g_UnknownThruSwitch = 1;
    ASSERT_EQ(FinishFourPortCal(*m_channel, Kit()), 1);
    for (int k = 0; k < 6; ++k)
    {
        const CCalSet* set = m_channel->GetCalSet(Slot::FullTwoPort, k);
        EXPECT_NEAR(set->GetThruDelay(), longer.delay, 1e-12) << k;
        CalParaStd thru;
        set->GetStandard(4, thru);
        EXPECT_EQ(thru.offsetDelay, set->GetThruDelay());
    }
}

// With the switch on the thrus of a four-port calibration are unknown in
// loss as in delay: 1 dB lossy thrus leave none of their loss in the
// device's transmissions.
TEST_F(MultiPortCalibration, FourPortUnknownThrusWithLossRecoverTheDevice)
{
    const std::vector<int> ports = {1, 2, 3, 4};
    constexpr double kThruDelay = 40e-12, kThruLossDb = 1.0;
    StartEngine();
    MeasureStandards(ports, PairsOf(ports), sim::standards::Line(kThruDelay, kThruLossDb));
    StopEngine();
    g_UnknownThruSwitch = 1;
    ASSERT_EQ(FinishFourPortCal(*m_channel, Kit()), 1);
    for (int k = 0; k < 6; ++k)
    {
        const CCalSet* set = m_channel->GetCalSet(Slot::FullTwoPort, k);
        EXPECT_NEAR(set->GetThruDelay(), kThruDelay, 1e-12) << k;
        EXPECT_EQ(set->IsUnknownThru(), 1) << k;
        const double* level = m_channel->GetTrlData(k);
        ASSERT_NE(level, nullptr) << k;
        double worst = 0;
        for (int p = 0; p < m_channel->GetPoints(); ++p)
            worst = std::max(worst, std::abs(level[p] + kThruLossDb));
        EXPECT_LT(worst, 2e-3) << k; // the simulator's leakage, 1e-4 of the thru
    }
    EXPECT_LT(WorstError(ports), 1e-3);
}

TEST_F(MultiPortCalibration, TwoPortWithAnUnknownThruTakesTheMeasuredDelay)
{
    // The kit's thru made one of unknown delay; the thru connected is 40 ps
    // longer than its offset says.
    const int i = Kit().FindStandardOfType(CCalKit::kTypeThru);
    sim::OffsetLine longer = LineOf(Kit(), i);
    longer.delay += 40e-12;
    m_kits[size_t(m_channel->GetCalKitIndex())].SetStandardType(i, CCalKit::kTypeUnknownThru);
    StartEngine();
    MeasureReflects(1);
    MeasureReflects(2);
    m_sim.Model().SetTwoPort(1, 2, sim::standards::KitThru(longer));
    ASSERT_TRUE(Measure(kCalKindThru, 1));
    StopEngine();
    m_channel->SetTwoPortCalPair(0);
    ASSERT_EQ(FinishTwoPortCal(*m_channel, Kit()), 1);
    const CCalSet* set = m_channel->GetCalSet(Slot::FullTwoPort, 0);
    EXPECT_EQ(set->IsUnknownThru(), 1);
    EXPECT_NEAR(set->GetThruDelay(), longer.delay, 1e-12);
    // The thru is lossless: its level is 0 dB but for the simulator's
    // leakage, 1e-4 of the thru, which no isolation standard took out.
    const double* level = m_channel->GetTrlData(0);
    ASSERT_NE(level, nullptr);
    for (int p = 0; p < m_channel->GetPoints(); ++p)
        ASSERT_NEAR(level[p], 0.0, 2e-3) << p;
    m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    m_sim.Model().SetTwoPort(1, 2, sim::standards::Line(100e-12));
    SetTraces({"S21", "S12"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    for (int t = 0; t < 2; ++t)
        for (int p = 0; p < m_channel->GetPoints(); ++p)
            ASSERT_NEAR(std::abs(Value(t, p)), 1.0, 1e-3) << t << " " << p;
}

// An unknown thru with loss, 40 ps longer than the kit's, while the factory
// correction is on: the factory thru is the flush thru's reading, so the
// ports' match that stays in it is not the lossy thru's. The thru's level
// comes from the raw readings alone and the device's transmission comes
// back on the calibration's points, on twice as many and on a narrower span:
// the terms take the thru connected, not the set's lossless model.
TEST_F(MultiPortCalibration, TwoPortUnknownThruWithLossGivesTheDevicesTransmission)
{
    const FactorySwitches saved;
    g_FactoryValid = 1;
    g_SystemCorrectionSetting = 1;
    constexpr double kThruDelay = 40e-12, kThruLossDb = 1.0;
    StartEngine();
    ConnectThru(1, 2);
    ASSERT_TRUE(Measure(kCalKindThru, 1));
    for (int path : {0, 1})
        for (int p = 0; p < m_channel->GetPoints(); ++p)
            m_channel->SetFactoryPathPoint(path, p, CD(m_channel->GetCollectedThruTransmission(path)[p]));
    const int i = Kit().FindStandardOfType(CCalKit::kTypeThru);
    m_kits[size_t(m_channel->GetCalKitIndex())].SetStandardType(i, CCalKit::kTypeUnknownThru);
    MeasureReflects(1);
    MeasureReflects(2);
    m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    m_sim.Model().SetTwoPort(1, 2, sim::standards::Line(kThruDelay, kThruLossDb));
    ASSERT_TRUE(Measure(kCalKindThru, 1));
    StopEngine();
    m_channel->SetTwoPortCalPair(0);
    ASSERT_EQ(FinishTwoPortCal(*m_channel, Kit()), 1);
    EXPECT_NEAR(m_channel->GetCalSet(Slot::FullTwoPort, 0)->GetThruDelay(), kThruDelay, 1e-12);
    const double* level = m_channel->GetTrlData(0);
    ASSERT_NE(level, nullptr);
    double worstLevel = 0;
    for (int p = 0; p < m_channel->GetPoints(); ++p)
        worstLevel = std::max(worstLevel, std::abs(level[p] + kThruLossDb));
    EXPECT_LT(worstLevel, 2e-3); // the simulator's leakage, 1e-4 of the thru

    // A mismatched device: the thru's load matches count as much as its level.
    const auto line = sim::standards::MismatchedLine(35.0, 150e-12);
    auto worstTransmission = [&]
    {
        m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
        m_sim.Model().SetTwoPort(1, 2, line);
        SetTraces({"S21", "S12"}, "Smith(Re/Im)");
        EXPECT_EQ(Sweep(), 0);
        double worst = 0;
        for (int t = 0; t < 2; ++t)
            for (int p = 0; p < m_channel->GetPoints(); ++p)
                worst = std::max(worst, std::abs(Value(t, p) - line(Stimulus()[p]).s21));
        return worst;
    };
    EXPECT_LT(worstTransmission(), 5e-4); // the leakage in the thru and the device
    // Between the calibration's points the terms are interpolated.
    ASSERT_EQ(m_channel->SetSweepPoints(401, true), 1);
    EXPECT_LT(worstTransmission(), 3e-3);
    m_channel->SetStimulusAll(0.5e9, 2.5e9, 1.5e9, 2e9);
    ASSERT_EQ(m_channel->SetSweepPoints(201, true), 1);
    EXPECT_LT(worstTransmission(), 3e-3);
}

TEST_F(MultiPortCalibration, TwoPortWithADelayThruHasNoMeanThruLevel)
{
    MeasurePairOneTwo();
    m_channel->SetTwoPortCalPair(0);
    ASSERT_EQ(FinishTwoPortCal(*m_channel, Kit()), 1);
    EXPECT_EQ(m_channel->GetCalSet(Slot::FullTwoPort, 0)->IsUnknownThru(), 0);
    EXPECT_EQ(m_channel->GetTrlData(0), nullptr);
}

TEST_F(MultiPortCalibration, TwoPortOverWriteOfARemeasuredThruTakesItsCorrectedLevel)
{
    // The factory data are the first thru's own readings (the engine does
    // not apply them): the first thru's corrected level is 0 dB. The thru
    // measured again through a 6.5 dB pad must come out at -6 dB (the mean
    // truncated toward zero) on both paths.
    const FactorySwitches saved;
    g_FactoryValid = 1;
    g_SystemCorrectionSetting = 0;
    UseTrackingOnlyBoxes();
    MeasurePairOneTwo();
    const int n = m_channel->GetPoints();
    for (int path : {0, 1})
        for (int i = 0; i < n; ++i)
            m_channel->SetFactoryPathPoint(path, i, CD(m_channel->GetCollectedThruTransmission(path)[i]));
    m_channel->SetTwoPortCalPair(0);
    ASSERT_EQ(FinishTwoPortCal(*m_channel, Kit()), 1);
    for (int path : {0, 1})
        EXPECT_EQ(m_channel->GetPathLevelOffset(path), 0.0) << path;

    const sim::TwoPortFunction kit = KitThru();
    const double pad = std::pow(10.0, -6.5 / 20.0);
    StartEngine();
    m_sim.Model().SetDevice(sim::CDeviceUnderTest{});
    m_sim.Model().SetTwoPort(1, 2,
                             [&](double f)
                             {
                                 sim::TwoPortS s = kit(f);
                                 s.s21 *= pad;
                                 s.s12 *= pad;
                                 return s;
                             });
    ASSERT_TRUE(Measure(kCalKindThru, 1));
    StopEngine();
    ASSERT_EQ(OverWriteTwoPortCal(*m_channel), 1);
    for (int path : {0, 1})
        EXPECT_EQ(m_channel->GetPathLevelOffset(path), -6.0) << path;
}

// An unknown thru whose phase turns by more than half a turn from one point
// to the next is seen turning the other way: its delay estimate comes out a
// period of the point spacing short. Done installs nothing then, on the
// four- as on the three-port wizard (the kit's-thru calibration made before
// stays and corrects as before); over points close enough for the same
// thru it installs, with the thru's own delay.
TEST_F(MultiPortCalibration, UnknownThruTooLongForThePointSpacingInstallsNothing)
{
    // 201 points over 10 MHz to 3 GHz step by 14.95 MHz: a period of 66.9 ns,
    // half of it a 33 ns delay from port to port (error boxes included).
    constexpr double kLong = 40e-9;
    const std::vector<int> four = {1, 2, 3, 4}, triple = {1, 2, 4};
    StartEngine();
    MeasureStandards(four, PairsOf(four), KitThru());
    StopEngine();
    ASSERT_EQ(FinishFourPortCal(*m_channel, Kit()), 1);
    const double before = WorstError(four);
    ASSERT_LT(before, 1e-3);
    const CCalSet* installed = m_channel->GetCalSet(Slot::FullTwoPort, 0);

    g_UnknownThruSwitch = 1;
    StartEngine();
    MeasureStandards(four, PairsOf(four), sim::standards::Line(kLong, 0.5));
    StopEngine();
    EXPECT_EQ(FinishFourPortCal(*m_channel, Kit()), kCalDoneThruTooLong);
    m_channel->SetThreePortCalSet(1);
    EXPECT_EQ(FinishThreePortCal(*m_channel, Kit()), kCalDoneThruTooLong);
    EXPECT_EQ(m_channel->GetCalMethod(), 8);
    EXPECT_EQ(m_channel->GetCalSet(Slot::FullTwoPort, 0), installed);
    EXPECT_EQ(m_channel->GetFourPortCalMarker(), 1);
    EXPECT_EQ(m_channel->IsCorrectionOn(), 1);
    EXPECT_EQ(m_channel->GetStandardMeasured(kCalKindThru, 1), 1); // kept for a thru measured again
    EXPECT_EQ(WorstError(four), before);

    // Four times the points: a period of 268 ns.
    m_channel->SetSweepPoints(801, true);
    StartEngine();
    MeasureStandards(four, PairsOf(four), sim::standards::Line(kLong, 0.5));
    StopEngine();
    ASSERT_EQ(FinishFourPortCal(*m_channel, Kit()), 1);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(m_channel->GetCalSet(Slot::FullTwoPort, k)->GetThruDelay(), kLong, 1e-12) << k;
    EXPECT_LT(WorstError(four), 1e-3);
}

// The full two-port with a kit thru of unknown delay takes the same care: a
// thru too long for the points installs nothing, and the pair's set stays.
TEST_F(MultiPortCalibration, TwoPortUnknownThruTooLongForThePointSpacingInstallsNothing)
{
    const int i = Kit().FindStandardOfType(CCalKit::kTypeThru);
    m_kits[size_t(m_channel->GetCalKitIndex())].SetStandardType(i, CCalKit::kTypeUnknownThru);
    m_channel->SetTwoPortCalPair(0);
    struct Case
    {
        double delay;
        int done;
    } cases[] = {{40e-12, 1}, {40e-9, kCalDoneThruTooLong}};
    for (const Case& c : cases)
    {
        StartEngine();
        MeasureReflects(1);
        MeasureReflects(2);
        m_sim.Model().SetTwoPort(1, 2, sim::standards::Line(c.delay));
        ASSERT_TRUE(Measure(kCalKindThru, 1));
        StopEngine();
        const CCalSet* before = m_channel->GetCalSet(Slot::FullTwoPort, 0);
        ASSERT_EQ(FinishTwoPortCal(*m_channel, Kit()), c.done) << c.delay;
        if (c.done == 1)
            EXPECT_NEAR(m_channel->GetCalSet(Slot::FullTwoPort, 0)->GetThruDelay(), c.delay, 1e-12);
        else
            EXPECT_EQ(m_channel->GetCalSet(Slot::FullTwoPort, 0), before);
        EXPECT_EQ(m_channel->IsCorrectionOn(), 1) << c.delay;
    }
}
