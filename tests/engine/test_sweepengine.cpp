// Sweeps of a channel against the simulated instrument: what the traces
// show uncorrected through ideal error boxes, and corrected with
// calibration sets that know the simulator's own error boxes.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "core/utils.h"
#include "device/devicecommands.h"
#include "device/devicecommandtable.h"
#include "engine/sweepstate.h"
#include "platform/event.h"

#include "engine_fixture.h"
#include "waitlimit.h"
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>

namespace
{

using CD = std::complex<double>;

double Db(CD v)
{
    return 20.0 * std::log10(std::abs(v));
}

double Degrees(CD v)
{
    return std::arg(v) * 180.0 / std::numbers::pi;
}

class SweepEngine : public EngineFixture
{
  protected:
    // Ideal error boxes and a reflection of 0.5 at 0.3 rad on port 1.
    CD IdealBoxesAndAReflectionOnPort1()
    {
        m_sim.Model().SetIdealErrorBoxes();
        const CD gamma = std::polar(0.5, 0.3);
        sim::CDeviceUnderTest dut;
        dut.SetOnePort(1, sim::standards::Reflect(gamma));
        m_sim.Model().SetDevice(dut);
        return gamma;
    }

    // Channel 1 measuring S21 on the host beside `second`, held on its own
    // range (0.8 to 1.2 GHz, 201 points).
    void BesideAHeldSecondChannel(CBasicMeasureHost& host, CChannel& second)
    {
        second.SetStimulusAll(0.8e9, 1.2e9, 1.0e9, 0.4e9);
        second.SetSweepPoints(201, true);
        second.InitGraphsAndTraces();
        host.SetChannels({m_channel.get(), &second});
        SetTraces({"S21"});
        second.SetRunMode(0);
    }

    // The next sweep completes INIT's operation and holds the channel, with
    // trace 1 showing the filter's S21.
    void NextSweepCompletesWithS21Shown()
    {
        ASSERT_EQ(Sweep(), 0);
        EXPECT_EQ(m_host.OpcCount(), 1);
        EXPECT_EQ(m_channel->GetSweepParameters()->GetRunMode(), 0);
        const auto filter = sim::standards::Filter(1.0e9, 100.0e6);
        const std::complex<double>* s21 = m_channel->GetTrace(0)->GetComplexData();
        for (int i = 0; i < m_channel->GetPoints(); ++i)
            ASSERT_LT(std::abs(s21[i] - filter(Stimulus()[i]).s21), 1e-4) << i;
    }
};

} // namespace

TEST_F(SweepEngine, IdealBoxesShowTheDeviceInMagnitudeAndPhase)
{
    m_sim.Model().SetIdealErrorBoxes();
    SetTraces({"S21", "S21", "S11"});
    m_channel->GetTrace(1)->SetFormat("Phase");
    ASSERT_EQ(Sweep(), 0);
    const auto filter = sim::standards::Filter(1.0e9, 100.0e6);
    const double* mag = m_channel->GetTrace(0)->GetFormattedData();
    const double* phase = m_channel->GetTrace(1)->GetFormattedData();
    const double* s11 = m_channel->GetTrace(2)->GetFormattedData();
    for (int i = 0; i < 201; ++i)
    {
        const sim::TwoPortS s = filter(Stimulus()[i]);
        // Readings are 32-bit integers and ratios single precision.
        EXPECT_NEAR(mag[i], Db(s.s21), 2e-5 + 1e-6 * std::fabs(Db(s.s21))) << i;
        EXPECT_NEAR(phase[i], Degrees(s.s21), 1e-4) << i;
        EXPECT_NEAR(s11[i], Db(s.s11), 1e-3 * std::max(1.0, std::fabs(Db(s.s11)))) << i;
    }
}

TEST_F(SweepEngine, OnePortSetsOnEveryPortCorrectTheReflections)
{
    const CD gamma[4] = {std::polar(0.5, 0.3), std::polar(0.9, -1.2), std::polar(0.2, 2.0),
                         std::polar(0.7, 0.0)};
    sim::CDeviceUnderTest dut;
    for (int p = 1; p <= 4; ++p)
        dut.SetOnePort(p, sim::standards::Reflect(gamma[p - 1]));
    m_sim.Model().SetDevice(dut);
    SetTraces({"S11", "S22", "S33", "S44"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    double uncorrected = 0;
    for (int p = 1; p <= 4; ++p)
    {
        const double* re = m_channel->GetTrace(p - 1)->GetFormattedData();
        const double* im = m_channel->GetTrace(p - 1)->GetFormattedData2();
        uncorrected =
            std::max(uncorrected, std::abs(CD(re[100], im[100]) - gamma[p - 1]) / std::abs(gamma[p - 1]));
    }
    EXPECT_GT(uncorrected, 1e-2);

    InstallOnePortCalibrations();
    EXPECT_EQ(m_channel->GetTrace(0)->GetCorrectionTag(), " [F1]");
    ASSERT_EQ(Sweep(), 0);
    for (int p = 1; p <= 4; ++p)
    {
        const double* re = m_channel->GetTrace(p - 1)->GetFormattedData();
        const double* im = m_channel->GetTrace(p - 1)->GetFormattedData2();
        for (int i = 0; i < 201; ++i)
            EXPECT_LT(std::abs(CD(re[i], im[i]) - gamma[p - 1]) / std::abs(gamma[p - 1]), 1e-4)
                << p << " " << i;
    }
}

TEST_F(SweepEngine, AFullTwoPortSetCorrectsAllFourParameters)
{
    const auto filter = sim::standards::Filter(1.0e9, 100.0e6);
    SetTraces({"S11", "S21", "S12", "S22"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    auto value = [&](int t, int i) {
        return CD(m_channel->GetTrace(t)->GetFormattedData()[i],
                  m_channel->GetTrace(t)->GetFormattedData2()[i]);
    };
    auto want = [&](int t, int i)
    {
        const sim::TwoPortS s = filter(Stimulus()[i]);
        const CD all[4] = {s.s11, s.s21, s.s12, s.s22};
        return all[t];
    };
    EXPECT_GT(std::abs(value(1, 100) - want(1, 100)) / std::abs(want(1, 100)), 1e-2);

    InstallTwoPortCalibration();
    EXPECT_EQ(m_channel->GetTrace(1)->GetCorrectionTag(), " [F2]");
    ASSERT_EQ(Sweep(), 0);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 201; ++i)
        {
            const CD w = want(t, i);
            // Relative to the larger of the value and a -60 dB floor.
            EXPECT_LT(std::abs(value(t, i) - w) / std::max(std::abs(w), 1e-3), 1e-4) << t << " " << i;
        }
}

using Values = std::map<std::string, std::vector<CD>>;

// Receiver traces beside a multiport calibration, in sweeps of several
// blocks: every S-parameter trace shows, bit for bit, what it shows without
// them, and every receiver trace the readings it shows on an uncorrected
// channel.
class ReceiversBesideMultiport : public SweepEngine
{
  protected:
    void SetUp() override
    {
        SweepEngine::SetUp();
        m_channel->GetSweepParameters()->SetIfBandwidth(100);
        ASSERT_LT(m_channel->GetSweepParameters()->GetBlockPoints(), 201);
    }

    // Each trace's data after one sweep with these traces.
    Values SweepTraces(const std::vector<std::string>& traces)
    {
        SetTraces(traces, "Smith(Re/Im)");
        EXPECT_EQ(Sweep(), 0);
        Values out;
        for (size_t t = 0; t < traces.size(); ++t)
        {
            const CD* data = m_channel->GetTrace(int(t))->GetComplexData();
            out[traces[t]].assign(data, data + 201);
        }
        return out;
    }

    void ExpectUnchanged(const std::vector<std::vector<std::string>>& cases, const Values& corrected,
                         const Values& readings)
    {
        for (const std::vector<std::string>& traces : cases)
        {
            std::string what;
            for (const std::string& t : traces)
                what += t + " ";
            SCOPED_TRACE(what);
            for (const auto& [name, values] : SweepTraces(traces))
            {
                const std::vector<CD>& want = name[0] == 'S' ? corrected.at(name) : readings.at(name);
                EXPECT_EQ(std::memcmp(values.data(), want.data(), sizeof(CD) * values.size()), 0) << name;
                EXPECT_EQ(values[100], want[100]) << name;
            }
        }
    }
};

TEST_F(ReceiversBesideMultiport, APairCalibrationKeepsItsFourParameters)
{
    const Values readings = SweepTraces({"A(1)", "B(1)", "R(1)", "A(2)", "B(2)", "R(2)", "C(1)"});
    InstallTwoPortCalibration();
    const Values corrected = SweepTraces({"S11", "S21", "S12", "S22", "S31"});
    const auto filter = sim::standards::Filter(1.0e9, 100.0e6);
    for (int i = 0; i < 201; ++i)
    {
        const sim::TwoPortS s = filter(Stimulus()[i]);
        EXPECT_LT(std::abs(corrected.at("S21")[size_t(i)] - s.s21) / std::max(std::abs(s.s21), 1e-3), 1e-4)
            << i;
    }
    ExpectUnchanged(
        {
            {"S21", "B(1)"},
            {"B(1)", "S21"},
            {"S12", "A(2)"},
            {"S21", "A(2)", "S12"},
            {"A(1)", "S11", "R(2)", "S22", "B(2)", "S21", "R(1)", "S12"},
            {"S31", "C(1)", "S21"},
        },
        corrected, readings);

    // A held channel refreshed from the readings it holds shows the same.
    SetTraces({"B(1)", "S21", "A(2)"}, "Smith(Re/Im)");
    ASSERT_EQ(Sweep(), 0);
    m_channel->GetSweepParameters()->SetRunMode(0);
    EngineState().heldRefreshFlag = 1;
    ASSERT_EQ(Sweep(), kSweepIdle);
    EXPECT_EQ(EngineState().heldRefreshFlag.load(), 0);
    for (int t = 0; t < 3; ++t)
    {
        const std::string name = m_channel->GetTrace(t)->GetParameterName();
        const std::vector<CD>& want = name[0] == 'S' ? corrected.at(name) : readings.at(name);
        EXPECT_EQ(
            std::memcmp(m_channel->GetTrace(t)->GetComplexData(), want.data(), sizeof(CD) * want.size()), 0)
            << "held " << name;
    }
}

// A wave of the Waves dialog is the receiver that sees it, and a wave ratio
// b(i)/a(j) is S(i,j): each trace holds what its twin holds.
TEST_F(ReceiversBesideMultiport, WavesMeasureTheirReceiversAndRatiosTheirSParameters)
{
    const Values readings = SweepTraces({"A(1)", "B(1)", "R(1)", "A(2)", "R(2)", "D(2)"});
    InstallTwoPortCalibration();
    const Values corrected = SweepTraces({"S21", "S12", "S11"});
    const std::pair<const char*, const char*> twins[] = {
        {"b2,1", "B(1)"}, {"a1,1", "R(1)"},   {"b1,1", "A(1)"},   {"b1,2", "A(2)"},   {"a2,2", "R(2)"},
        {"b4,2", "D(2)"}, {"b2/a1,1", "S21"}, {"b1/a2,2", "S12"}, {"b1/a1,1", "S11"}, {"b2/a1,2", "S21"},
    };
    std::vector<std::string> names;
    for (const auto& [wave, twin] : twins)
        names.push_back(wave);
    const Values waves = SweepTraces(names);
    for (const auto& [wave, twin] : twins)
    {
        const std::vector<CD>& want = twin[0] == 'S' ? corrected.at(twin) : readings.at(twin);
        const std::vector<CD>& got = waves.at(wave);
        EXPECT_NE(want[100], CD(0, 0)) << twin;
        EXPECT_EQ(std::memcmp(got.data(), want.data(), sizeof(CD) * want.size()), 0)
            << wave << " as " << twin;
    }
}

TEST_F(ReceiversBesideMultiport, AThreePortCalibrationKeepsItsNineParameters)
{
    const Values readings = SweepTraces({"B(1)", "A(2)", "D(2)", "A(4)", "R(4)", "C(4)"});
    InstallThreePortCalibration();
    const Values corrected = SweepTraces({"S21", "S12", "S42", "S14", "S44"});
    ExpectUnchanged(
        {
            {"S21", "B(1)"},
            {"S12", "A(2)", "D(2)", "S42"},
            {"A(4)", "S14", "R(4)", "S44", "C(4)"},
        },
        corrected, readings);
}

// With sweep averaging and noise, a receiver trace beside a multiport
// calibration takes each sweep's reading once: it averages, bit for bit, as
// on an uncorrected channel that reads the same sources in the same order.
TEST_F(ReceiversBesideMultiport, AveragedReceiversTakeEachSweepOnce)
{
    auto averaged = [&](const std::vector<std::string>& traces)
    {
        SetTraces(traces, "Smith(Re/Im)");
        m_channel->SetAverageFactor(4);
        for (size_t t = 0; t < traces.size(); ++t)
            m_channel->GetTrace(int(t))->SetAveraging(true);
        m_sim.Model().SetNoise(1e-2, 5);
        for (int sweep = 0; sweep < 3; ++sweep)
            EXPECT_EQ(Sweep(), 0);
        Values out;
        for (size_t t = 0; t < traces.size(); ++t)
        {
            EXPECT_EQ(m_channel->GetTrace(int(t))->GetAveragingCount(), 4) << traces[t];
            // The averaged data, before any data math.
            const CD* data = m_channel->GetTrace(int(t))->GetCurrentData();
            out[traces[t]].assign(data, data + 201);
        }
        return out;
    };
    struct Case
    {
        std::function<void()> calibrate;
        std::vector<std::string> traces;
        std::vector<std::string> receivers;
    };
    const Case cases[] = {
        {[&] { InstallTwoPortCalibration(); }, {"S21", "A(2)", "B(1)"}, {"A(2)", "B(1)"}},
        {[&] { InstallTwoPortCalibration(); }, {"B(2)", "S21", "R(2)", "C(2)"}, {"B(2)", "R(2)", "C(2)"}},
        // Ports 1, 2 and 4; the last source is 4.
        {[&] { InstallThreePortCalibration(); },
         {"S21", "S12", "A(4)", "S14", "B(4)", "C(4)", "D(4)", "R(4)"},
         {"A(4)", "B(4)", "C(4)", "D(4)", "R(4)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.traces.front() + " " + c.traces.back());
        m_channel->SetCorrectionOn(0);
        const Values plain = averaged(c.traces);
        c.calibrate();
        const Values beside = averaged(c.traces);
        m_channel->GetCalPorts().clear();
        m_channel->RefreshCorrectionState();
        for (const std::string& name : c.receivers)
        {
            const std::vector<CD>& want = plain.at(name);
            const std::vector<CD>& got = beside.at(name);
            EXPECT_EQ(std::memcmp(got.data(), want.data(), sizeof(CD) * want.size()), 0) << name;
            EXPECT_EQ(got[50], want[50]) << name;
        }
    }
}

TEST_F(SweepEngine, AnIncompleteTrlSetLeavesThePairUncorrected)
{
    SetTraces({"S21"});
    auto* trl = new CCalSet;
    trl->Init(12, 2, 0);
    m_channel->InstallCalSet(CChannel::CalSlot::Trl, 0, trl);
    m_channel->GetCalPorts() = {{1, 2}};
    m_channel->SetTwoPortPair(0);
    m_channel->UpdateCalTypeMatrix(6);
    trl->SetComplete(0);
    m_channel->SetCorrectionOn(1);
    m_channel->RefreshCorrectionState();
    EXPECT_EQ(m_channel->GetTrace(0)->GetCorrectionTag(), "");
    ASSERT_EQ(Sweep(), 0);
    // The raw ratio, uncorrected: what the trace holds equals the raw reading's ratio.
    const CD raw = CD(m_channel->GetRawReceiverArray(0)[50]) / CD(m_channel->GetRawComplexArray(0)[100]);
    EXPECT_NEAR(m_channel->GetTrace(0)->GetFormattedData()[50], Db(raw), 1e-4);
}

TEST_F(SweepEngine, AMissingStandardNeverYieldsZeroTerms)
{
    // A full two-port set without stored terms and without measured standards.
    auto* set = new CCalSet;
    set->Init(12, 201, 0);
    m_channel->InstallCalSet(CChannel::CalSlot::FullTwoPort, 0, set);
    set->SetComplete(1);
    m_channel->BuildFullTwoPortTermTable(0);
    CD terms[12];
    EXPECT_FALSE(m_channel->GetCalTermsLocked(0, set, 1e9, terms, 0));
}

TEST_F(SweepEngine, BlocksOfTheSweepAreReadAsTheSegmentSays)
{
    SetTraces({"S21"});
    m_channel->GetSweepParameters()->SetIfBandwidth(100.0); // 51 points per block over USB
    m_sim.ClearRequests();
    ASSERT_EQ(Sweep(), 0);
    std::vector<uint32_t> reads;
    for (const sim::SimRequest& r : m_sim.Requests())
        if (r.header.command == 25)
            reads.push_back(r.header.length / 64);
    EXPECT_EQ(reads, (std::vector<uint32_t>{51, 51, 51, 48}));
    EXPECT_EQ(m_sim.SweepSetup().portValue, 0); // one source: port 1
}

TEST_F(SweepEngine, RfOffSweepsWithoutASourceAndReadsOnce)
{
    SetTraces({"S11", "S22"});
    EngineState().rfOutputSetting = 0;
    m_sim.ClearRequests();
    const int r = Sweep();
    EngineState().rfOutputSetting = 1;
    ASSERT_EQ(r, 0);
    int setups = 0;
    for (const sim::SimRequest& q : m_sim.Requests())
        if (q.header.command == 24)
        {
            ++setups;
            EXPECT_EQ(sim::GetU16(q.data.data() + 2), 0x80);
        }
    EXPECT_EQ(setups, 1);
}

// The remote command switched the instrument's output off; the Power page,
// a preset or a recall switched the setting on again: the next sweep
// switches the output on before it drives a source, and only once.
TEST_F(SweepEngine, AnOutputLeftOffIsSwitchedOnWhenTheSettingIsOn)
{
    SetTraces({"S21"});
    ASSERT_EQ(SetRfOutputOff(), 0);
    // A write gets no answer: the simulator may take it after the call.
    ASSERT_TRUE(PollUntil([this] { return !m_sim.RfOutputOn(); }));
    EngineState().rfOutputSetting = 1;
    m_sim.ClearRequests();
    ASSERT_EQ(Sweep(), 0);
    EXPECT_TRUE(m_sim.RfOutputOn());
    ASSERT_EQ(Sweep(), 0);
    std::vector<std::vector<uint8_t>> switches;
    for (const sim::SimRequest& q : m_sim.Requests())
        if (q.header.command == devicecmd::kRfOutput)
            switches.push_back(q.data);
    EXPECT_EQ(switches, (std::vector<std::vector<uint8_t>>{{0}})) << "one switch on, before the first sweep";
}

TEST_F(SweepEngine, TracesMoveBetweenSweepsOnlyWithNoise)
{
    SetTraces({"S21"});
    auto sweepValues = [&]
    {
        EXPECT_EQ(Sweep(), 0);
        const double* d = m_channel->GetTrace(0)->GetFormattedData();
        return std::vector<double>(d, d + 201);
    };
    const std::vector<double> a = sweepValues();
    EXPECT_EQ(sweepValues(), a);
    m_sim.Model().SetNoise(1e-3, 11);
    const std::vector<double> b = sweepValues();
    const std::vector<double> c = sweepValues();
    EXPECT_NE(b, c);
    for (int i = 0; i < 201; ++i)
        EXPECT_NEAR(b[size_t(i)], a[size_t(i)], 3.0) << i; // noise, not nonsense
}

TEST_F(SweepEngine, ATransmissionResponseSetDividesOutTheTracking)
{
    // A thru response on path (2, 1): the installed thru reading is the tracking itself.
    const CD tracking = std::polar(0.8, 0.7);
    InstallThruResponse(std::complex<float>(tracking), std::complex<float>(tracking));
    const CD s21(0.3, -0.2);
    const CD corrected = m_channel->CorrectPoint(s21 * tracking, 2, 1, 1e9, 100);
    EXPECT_LT(std::abs(corrected - s21), 1e-6);
    // Correction off: unchanged.
    m_channel->SetCorrectionOn(0);
    EXPECT_EQ(m_channel->CorrectPoint(s21, 2, 1, 1e9, 100), s21);
}

TEST_F(SweepEngine, HoldAndUntriggeredSweepsSendNothing)
{
    SetTraces({"S21"});
    CChannelSweepParameter* params = m_channel->GetSweepParameters();
    params->SetRunMode(0);
    m_sim.ClearRequests();
    auto ended = platform::CreateEvent(measure_events::kChSweepEnd);
    ended->Reset();
    EXPECT_EQ(Sweep(), kSweepIdle);
    EXPECT_TRUE(m_sim.Requests().empty());
    EXPECT_EQ(ended->Wait(0), platform::kWaitSignalled); // a held channel with internal trigger is "done"
    params->SetRunMode(2);
    params->SetChanged(0);
    m_host.SetTriggerSource(3);
    EngineState().triggerFired = 0;
    EXPECT_EQ(Sweep(), kSweepIdle); // waits for its trigger
    EXPECT_TRUE(m_sim.Requests().empty());
    m_host.SetTriggerSource(0);
}

namespace
{
// Runs `change` when the simulator receives the sweep's first block read.
void AtFirstRead(sim::CInstrumentSim& sim, std::function<void()> change)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    sim.SetRequestSink(
        [done, change = std::move(change)](const sim::SimRequest& r)
        {
            if (r.header.command == 25 && !done->exchange(true))
                change();
        });
}

int SweepSetups(const sim::CInstrumentSim& sim)
{
    int n = 0;
    for (const sim::SimRequest& q : sim.Requests())
        n += q.header.command == 24;
    return n;
}
} // namespace

// A setting changed after the sweep read them, in its last block or between
// its source ports, leaves data of the old settings: the sweep is stale, the
// single sweep is still to come, and the next one shows the new stimulus.
TEST_F(SweepEngine, ASettingChangedDuringTheSweepMakesItStale)
{
    m_sim.Model().SetIdealErrorBoxes();
    const auto filter = sim::standards::Filter(1.0e9, 100.0e6);
    CChannelSweepParameter* params = m_channel->GetSweepParameters();
    for (const std::vector<std::string>& traces : {std::vector<std::string>{"S21"}, {"S21", "S12"}})
    {
        SetTraces(traces);
        m_channel->SetStimulusAll(0.8e9, 1.2e9, 1.0e9, 0.4e9);
        m_channel->SetRunMode(1);
        AtFirstRead(m_sim,
                    [params]
                    {
                        params->SetStart(0.9e9);
                        params->SetStop(1.1e9);
                    });
        EXPECT_EQ(Sweep(), kSweepParamsChanged) << traces.size();
        m_sim.SetRequestSink(nullptr);
        EXPECT_EQ(params->GetRunMode(), 1) << traces.size();
        // The setter ends with the channel's stimulus.
        m_channel->SetStimulusAll(0.9e9, 1.1e9, 1.0e9, 0.2e9);
        ASSERT_EQ(Sweep(), 0);
        EXPECT_EQ(params->GetRunMode(), 0);
        ASSERT_EQ(Stimulus()[0], 0.9e9);
        const std::complex<double>* s21 = m_channel->GetTrace(0)->GetComplexData();
        for (int i = 0; i < 201; ++i)
            ASSERT_LT(std::abs(s21[i] - filter(Stimulus()[i]).s21), 1e-5) << i << " of " << traces.size();
    }
}

// A sweep on changed settings starts the average again, however the change
// reached it (here between sweeps, as under a trigger that waits): averaged
// with the sweeps before, it would mix in another stimulus.
TEST_F(SweepEngine, ASweepOnChangedSettingsStartsTheAverageAgain)
{
    SetTraces({"S21", "S21"});
    m_channel->SetAverageFactor(4);
    CTrace& averaged = *m_channel->GetTrace(0);
    CTrace& single = *m_channel->GetTrace(1);
    averaged.SetAveraging(true);
    m_sim.Model().SetNoise(1e-2, 7);
    auto same = [&]
    {
        const CD* a = averaged.GetCurrentData();
        const CD* b = single.GetCurrentData();
        return std::equal(a, a + 201, b);
    };
    for (int sweep = 0; sweep < 3; ++sweep)
        ASSERT_EQ(Sweep(), 0);
    ASSERT_EQ(averaged.GetAveragingCount(), 4);
    ASSERT_FALSE(same());
    const std::function<void()> changes[] = {
        [&] { m_channel->SetStimulusAll(0.9e9, 1.1e9, 1.0e9, 0.2e9); },
        [&] { m_channel->GetSweepParameters()->SetPower(-5.0); },
        [&] { m_channel->GetSweepParameters()->SetIfBandwidth(10000.0); },
    };
    for (size_t k = 0; k < std::size(changes); ++k)
    {
        ASSERT_EQ(Sweep(), 0);
        ASSERT_FALSE(same()) << k;
        changes[k]();
        ASSERT_EQ(Sweep(), 0);
        EXPECT_TRUE(same()) << k;
        EXPECT_EQ(averaged.GetAveragingCount(), 2) << k;
    }
}

TEST_F(SweepEngine, APowerSweepEndsAndMeasuresAtItsCwFrequency)
{
    m_sim.Model().SetIdealErrorBoxes();
    const auto filter = sim::standards::Filter(1.0e9, 100.0e6);
    SetTraces({"S21"});
    m_channel->SetSweepPoints(11, true);
    ASSERT_EQ(m_channel->SetSweepType(4), 1);
    CChannelSweepParameter* params = m_channel->GetSweepParameters();
    // The first sweep and one after the range and the CW frequency changed
    // between sweeps: each is complete, none is stale.
    for (const auto& [start, stop, cw] : {std::tuple{-20.0, 0.0, 1.02e9}, std::tuple{-15.0, -5.0, 0.97e9}})
    {
        m_channel->SetPowerSweepStart(start);
        m_channel->SetPowerSweepStop(stop);
        m_channel->SetCwFrequency(cw);
        m_channel->SetRunMode(1);
        ASSERT_EQ(Sweep(), 0) << cw;
        EXPECT_EQ(params->GetRunMode(), 0) << cw;
        EXPECT_EQ(params->IsChanged(), 0) << cw;
        EXPECT_EQ(params->GetPowerSweepStart(), start);
        EXPECT_EQ(params->GetPowerSweepStop(), stop);
        EXPECT_EQ(params->GetCWFrequency(), cw);
        const std::complex<double>* s21 = m_channel->GetTrace(0)->GetComplexData();
        for (int i = 0; i < 11; ++i)
            ASSERT_LT(std::abs(s21[i] - filter(cw).s21), 1e-5) << i << " at " << cw;
    }
}

// A power sweep's stimulus is a power: the port extension and the trace's
// electrical delay turn the phase by their delays at the CW frequency, the
// same on every point.
TEST_F(SweepEngine, APowerSweepDelaysAtItsCwFrequency)
{
    const CD gamma = IdealBoxesAndAReflectionOnPort1();
    SetTraces({"S11"}, "Phase");
    m_channel->SetSweepPoints(11, true);
    ASSERT_EQ(m_channel->SetSweepType(4), 1);
    m_channel->SetPowerSweepStart(-20.0);
    m_channel->SetPowerSweepStop(0.0);
    const double cw = 1.1e9;
    const double delay = 0.1e-9;
    m_channel->SetCwFrequency(cw);
    m_channel->SetPortExtValue(0, delay);
    m_channel->SetPortExtState(1);
    ASSERT_EQ(Sweep(), 0);
    // The round trip through port 1 is twice its delay.
    const double turned = Degrees(gamma * std::polar(1.0, 2.0 * std::numbers::pi * cw * 2.0 * delay));
    const double* phase = m_channel->GetTrace(0)->GetFormattedData();
    for (int i = 0; i < 11; ++i)
        ASSERT_NEAR(phase[i], turned, 1e-3) << i;
    // The trace's electrical delay turns it at the same frequency.
    m_channel->SetPortExtState(0);
    m_channel->GetTrace(0)->SetElectricalDelay(3.0 * delay);
    ASSERT_EQ(Sweep(), 0);
    const double delayed = Degrees(gamma * std::polar(1.0, 2.0 * std::numbers::pi * cw * 3.0 * delay));
    for (int i = 0; i < 11; ++i)
        ASSERT_NEAR(phase[i], delayed, 1e-3) << i;
}

TEST_F(SweepEngine, ASingleSweepAskedForDuringASweepIsTheNextOne)
{
    SetTraces({"S21"});
    CChannelSweepParameter* params = m_channel->GetSweepParameters();
    m_channel->SetRunMode(2);
    AtFirstRead(m_sim, [this] { m_channel->SetRunMode(1); });
    EXPECT_EQ(Sweep(), 0);
    m_sim.SetRequestSink(nullptr);
    EXPECT_EQ(params->GetRunMode(), 1);
    EXPECT_EQ(m_host.OpcCount(), 0);
    m_sim.ClearRequests();
    EXPECT_EQ(Sweep(), 0);
    EXPECT_EQ(SweepSetups(m_sim), 1);
    EXPECT_EQ(params->GetRunMode(), 0);
    EXPECT_EQ(m_channel->IsTriggerHold(), 1);
    // Under the internal trigger the single sweep is the operation INIT asked for.
    EXPECT_EQ(m_host.OpcCount(), 1);
}

// A client's new trace parameter and its INIT (CALC1:PAR1:DEF S21, INIT1)
// that come while a continuous sweep reads its parameter list, after it has
// read the trace's parameter: that sweep measures the old one, so it is not
// INIT's single sweep; the next one is, and it completes the operation with
// the new parameter measured. The two come here on the sweep's own thread,
// from the one trace read of the list that a test can reach (a trace marked
// balanced asks whether its fixture is on), in the order a link gives them.
namespace
{
std::function<void()> g_whileTheListIsRead;

bool FixtureOffAfterTheHook(int)
{
    if (auto hook = std::exchange(g_whileTheListIsRead, nullptr))
        hook();
    return false;
}
} // namespace

TEST_F(SweepEngine, AnInitWhileTheSweepReadsItsParametersIsServedByTheNextSweep)
{
    m_sim.Model().SetIdealErrorBoxes();
    SetTraces({"S11", "S11"});
    CChannelSweepParameter* params = m_channel->GetSweepParameters();
    m_channel->SetRunMode(2);
    params->SetChanged(0);
    m_channel->GetTrace(1)->SetBalanced(1); // the fixture stays off: read single-ended
    CTrace::SetFixtureQuery(&FixtureOffAfterTheHook);
    struct Restore
    {
        ~Restore()
        {
            CTrace::SetFixtureQuery(nullptr);
            g_whileTheListIsRead = nullptr;
        }
    } restore;
    g_whileTheListIsRead = [this]
    {
        m_channel->GetTrace(0)->SetParameterName("S21");
        ArmSingleSweep(
            [this]
            {
                m_channel->SetTriggerModeFlags(0, 1, 0);
                m_channel->SetRunMode(1);
            });
    };
    ASSERT_EQ(Sweep(), 0);
    ASSERT_EQ(g_whileTheListIsRead, nullptr) << "the sweep read no parameter of trace 2";
    EXPECT_EQ(m_host.OpcCount(), 0) << "a sweep of the old parameter completed INIT's operation";
    EXPECT_EQ(params->GetRunMode(), 1);

    NextSweepCompletesWithS21Shown();
}

// INIT's single sweep under the internal trigger, and then the trace given
// another parameter while it runs (INIT1, CALC1:PAR1:DEF S21 mid-sweep): that
// sweep measured the old one and left the trace as it was, so the channel
// sweeps once more before it holds, and the operation completes with the
// trace showing S21.
TEST_F(SweepEngine, ATraceGivenAnotherParameterDuringTheSingleSweepIsSweptBeforeTheChannelHolds)
{
    m_sim.Model().SetIdealErrorBoxes();
    SetTraces({"S11"});
    CChannelSweepParameter* params = m_channel->GetSweepParameters();
    m_channel->SetTriggerModeFlags(0, 1, 0);
    m_channel->SetRunMode(1);
    params->SetChanged(0);
    AtFirstRead(m_sim, [this] { m_channel->GetTrace(0)->SetParameterName("S21"); });
    ASSERT_EQ(Sweep(), 0);
    m_sim.SetRequestSink(nullptr);
    EXPECT_EQ(m_host.OpcCount(), 0) << "the operation completed with the trace showing S11";
    EXPECT_EQ(params->GetRunMode(), 1);

    NextSweepCompletesWithS21Shown();
}

TEST_F(SweepEngine, ABusTriggerSweepsOnceAndAWakeWithoutOneSweepsNothing)
{
    SetTraces({"S21"});
    m_host.SetTriggerSource(3);
    m_sim.ClearRequests();
    // A new parameter of a channel waiting for its trigger wakes the thread:
    // the held data follow, and nothing is swept or reported complete.
    m_channel->GetTrace(0)->SetParameterName("S11");
    EngineState().heldRefreshFlag = 1;
    SetMeasureEvent(measure_events::kTrigSingle);
    MeasureThreadStep(m_host);
    EXPECT_EQ(EngineState().heldRefreshFlag.load(), 0);
    EXPECT_EQ(SweepSetups(m_sim), 0);
    EXPECT_EQ(m_host.OpcCount(), 0);
    RaiseTrigger();
    MeasureThreadStep(m_host);
    EXPECT_EQ(SweepSetups(m_sim), 1);
    EXPECT_EQ(m_host.OpcCount(), 1);
    EXPECT_EQ(EngineState().triggerFired.load(), 0);
    m_host.SetTriggerSource(0);
    platform::CreateEvent(measure_events::kTrigSingle)->Reset();
}

// Under the bus and the external trigger, a trace given another parameter of
// another source port while the triggered sweep runs (TRIG:SING, then
// CALC1:PAR1:DEF S12 mid-sweep): that sweep measured the old one, so it
// serves no trigger; the next cycle sweeps again without another software
// trigger and completes the operation with the trace showing S12.
TEST_F(SweepEngine, ATraceGivenAnotherParameterDuringATriggeredSweepIsSweptAgain)
{
    for (const TriggerSource source : {TriggerSource::Bus, TriggerSource::External})
    {
        SCOPED_TRACE(int(source));
        m_sim.Model().SetIdealErrorBoxes();
        SetTraces({"S11"});
        m_host.SetTriggerSource(int(source));
        const int completed = m_host.OpcCount();
        if (source == TriggerSource::Bus)
            RaiseTrigger();
        m_sim.ClearRequests();
        AtFirstRead(m_sim, [this] { m_channel->GetTrace(0)->SetParameterName("S12"); });
        MeasureThreadStep(m_host);
        m_sim.SetRequestSink(nullptr);
        EXPECT_EQ(SweepSetups(m_sim), 1);
        EXPECT_EQ(m_host.OpcCount(), completed) << "the operation completed with the trace showing S11";
        if (source == TriggerSource::Bus)
            ASSERT_EQ(EngineState().triggerFired.load(), 1) << "no cycle of its own left for the trigger";

        MeasureThreadStep(m_host);
        EXPECT_EQ(m_host.OpcCount(), completed + 1);
        EXPECT_EQ(EngineState().triggerFired.load(), 0);
        const auto filter = sim::standards::Filter(1.0e9, 100.0e6);
        const std::complex<double>* s12 = m_channel->GetTrace(0)->GetComplexData();
        for (int i = 0; i < m_channel->GetPoints(); ++i)
            ASSERT_LT(std::abs(s12[i] - filter(Stimulus()[i]).s12), 1e-4) << i;
    }
    m_host.SetTriggerSource(0);
    platform::CreateEvent(measure_events::kTrigSingle)->Reset();
}

// A remote measurement (a calibration standard) beside the sweep a client
// asked for (INIT under the internal trigger, TRIG:SING under the bus
// trigger): the operation is complete once both have ended, whichever ends
// first. Neither the sweep's end while the measurement holds the remote
// calibration flag nor the measurement's end while the sweep is still to
// come reports it.
TEST_F(SweepEngine, ARemoteMeasurementBesideAnAskedSweepCompletesOnceBothHaveEnded)
{
    struct Case
    {
        TriggerSource source;
        std::function<void()> ask;
    };
    const Case cases[] = {
        {TriggerSource::Internal,
         [this]
         {
             ArmSingleSweep(
                 [this]
                 {
                     m_channel->SetTriggerModeFlags(0, 1, 0);
                     m_channel->SetRunMode(1);
                 });
         }},
        {TriggerSource::Bus, [] { RaiseTrigger(); }},
    };
    struct Lower
    {
        ~Lower() { EngineState().remoteCalFlag = 0; }
    } lower;
    SetTraces({"S21"});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.source));
        m_host.SetTriggerSource(int(c.source));
        m_channel->SetTriggerModeFlags(1, 0, 0);
        m_channel->SetRunMode(2);
        const int completed = m_host.OpcCount();

        // The sweep ends first, while the measurement runs.
        c.ask();
        m_channel->SetMeasureStatus(0);
        const bool held = HoldRemoteCalFlag();
        ASSERT_TRUE(held);
        MeasureThreadStep(m_host);
        EXPECT_EQ(m_channel->GetMeasureStatus(), 1) << "the sweep did not end";
        EXPECT_EQ(m_host.OpcCount(), completed) << "the sweep's end reported the measurement complete";
        ReleaseRemoteCalFlag(held);
        EndRemoteMeasurement(m_host);
        EXPECT_EQ(m_host.OpcCount(), completed + 1);

        // The measurement ends first, with the sweep still to come.
        c.ask();
        EndRemoteMeasurement(m_host);
        EXPECT_EQ(m_host.OpcCount(), completed + 1) << "the measurement's end reported the sweep complete";
        m_channel->SetMeasureStatus(0);
        MeasureThreadStep(m_host);
        EXPECT_EQ(m_channel->GetMeasureStatus(), 1) << "the sweep did not end";
        EXPECT_EQ(m_host.OpcCount(), completed + 2);
    }
    m_host.SetTriggerSource(0);
    platform::CreateEvent(measure_events::kTrigSingle)->Reset();
}

// A remote measurement that ends while the cycle of a client's trigger runs
// (TRIG:SING under the bus trigger, or given under it before a switch to the
// internal trigger) leaves the completion to that cycle's end: the trigger
// is being served, not yet complete.
TEST_F(SweepEngine, ARemoteMeasurementEndingDuringATriggeredCycleLeavesTheCompletionToIt)
{
    struct Lower
    {
        ~Lower() { EngineState().remoteCalFlag = 0; }
    } lower;
    SetTraces({"S21"});
    for (const TriggerSource source : {TriggerSource::Bus, TriggerSource::Internal})
    {
        SCOPED_TRACE(int(source));
        m_host.SetTriggerSource(int(TriggerSource::Bus));
        RaiseTrigger();
        m_host.SetTriggerSource(int(source));
        const int completed = m_host.OpcCount();
        const bool held = HoldRemoteCalFlag();
        ASSERT_TRUE(held);
        std::atomic<int> duringCycle{-1};
        AtFirstRead(m_sim,
                    [&]
                    {
                        ReleaseRemoteCalFlag(held);
                        EndRemoteMeasurement(m_host);
                        duringCycle = m_host.OpcCount();
                    });
        MeasureThreadStep(m_host);
        m_sim.SetRequestSink(nullptr);
        EXPECT_EQ(duringCycle, completed) << "the measurement's end reported the trigger's sweep complete";
        EXPECT_EQ(m_host.OpcCount(), completed + 1);
        EXPECT_EQ(EngineState().triggerFired.load(), 0);
    }
    m_host.SetTriggerSource(0);
    platform::CreateEvent(measure_events::kTrigSingle)->Reset();
}

TEST_F(SweepEngine, ARequestRaisedMidSweepEndsItAtTheNextBlock)
{
    SetTraces({"S21"});
    m_channel->GetSweepParameters()->SetIfBandwidth(100.0); // blocks of 51 points
    m_sim.ClearRequests();
    // The request comes while the first block is being read, however slowly
    // this machine runs the threads; once (the next block's read, asked for
    // ahead and dropped when the sweep ends, must not raise it again).
    AtFirstRead(m_sim, [this] { m_host.Requests().save = 1; });
    const int r = Sweep();
    m_sim.SetRequestSink(nullptr);
    int reads = 0;
    for (const sim::SimRequest& q : m_sim.Requests())
        reads += q.header.command == 25;
    EXPECT_EQ(r, kRequestSave);
    EXPECT_EQ(m_host.Requests().save.load(), 0);
    EXPECT_GE(reads, 1);
    EXPECT_LT(reads, 4); // the sweep had four blocks
}

TEST_F(SweepEngine, AFailingStatusPollUnderExternalTriggerIsADeviceError)
{
    SetTraces({"S21"});
    m_host.SetTriggerSource(1);
    ::setenv("ORVIX_USB_TIMEOUT_MS", "200", 1);
    CloseInstrumentLink();
    ASSERT_EQ(ConnectAndBootCheck(), 0);
    m_sim.SetStallAfter(2); // the sweep set-up goes through; the status poll gets no answer
    EXPECT_EQ(Sweep(), kSweepDeviceError);
    m_host.SetTriggerSource(0);
}

TEST_F(SweepEngine, AHeldChannelFollowsANewParameterFromTheDataItHolds)
{
    SetTraces({"S11", "S21"});
    ASSERT_EQ(Sweep(), 0);
    const double* s21 = m_channel->GetTrace(1)->GetFormattedData();
    const std::vector<double> measured(s21, s21 + 201);
    CChannelSweepParameter* params = m_channel->GetSweepParameters();
    params->SetRunMode(0);
    m_channel->GetTrace(0)->SetParameterName("S21");
    EngineState().heldRefreshFlag = 1;
    m_sim.ClearRequests();
    ASSERT_EQ(Sweep(), kSweepIdle);
    EXPECT_EQ(EngineState().heldRefreshFlag.load(), 0);
    for (const sim::SimRequest& q : m_sim.Requests())
        EXPECT_NE(q.header.command, 25); // no instrument reads
    const double* now = m_channel->GetTrace(0)->GetFormattedData();
    for (int i = 0; i < 201; ++i)
        EXPECT_EQ(now[i], measured[size_t(i)]) << i;
}

// The passband of the simulated filter (about 0 dB at 1 GHz) against an
// upper line at -10 dB: the sweep's limit test fails once the stimulus, the
// sweep type or the line brings the line over the passband, and passes once
// the line lies above it.
TEST_F(SweepEngine, ALimitLineOverThePassbandFailsAfterEachChange)
{
    m_sim.Model().SetIdealErrorBoxes();
    SetTraces({"S21"});
    CTrace* trace = m_channel->GetTrace(0);
    trace->AddLimitSegment({1, 0.99e9, 1.01e9, -10, -10});
    trace->SetLimitTestOn(1);
    auto passes = [&]
    {
        EXPECT_EQ(Sweep(), 0);
        return trace->IsLimitPassed() != 0;
    };
    const auto away = [&] { m_channel->SetStimulusAll(1.5e9, 2e9, 1.75e9, 0.5e9); };
    away();
    EXPECT_TRUE(passes());
    m_channel->SetStimulusAll(0.8e9, 1.2e9, 1e9, 0.4e9);
    EXPECT_FALSE(passes()) << "stimulus";

    away();
    ASSERT_TRUE(passes());
    SweepSegment s;
    s.nState = 1;
    s.dStart = 0.995e9;
    s.dStop = 1.005e9;
    s.dPoints = 11;
    m_channel->GetSegmentTable().segments = {s};
    ASSERT_EQ(m_channel->SetSweepType(3), 1);
    EXPECT_FALSE(passes()) << "segment sweep";
    ASSERT_EQ(m_channel->SetSweepType(1), 1);

    away();
    ASSERT_TRUE(passes());
    trace->SetLimitSegment(1, 1.5e9, 2e9, -200, -200, 0);
    EXPECT_FALSE(passes()) << "line edited";

    trace->SetLimitResponseOffset(300);
    EXPECT_TRUE(passes()) << "line above";
}

// A page changes a port's loss on its own thread while the engine sweeps and
// corrects; the sweep after the last change shows the reflection raised by
// the round trip's loss, twice the port's.
TEST_F(SweepEngine, PortLossesChangedWhileSweepingReachTheNextSweep)
{
    const CD gamma = IdealBoxesAndAReflectionOnPort1();
    SetTraces({"S11"});
    m_channel->SetPortExtState(1);
    m_channel->SetPortLoss1On(0, 1);
    std::atomic<bool> stop{false};
    std::thread page(
        [&]
        {
            for (int i = 0; !stop.load(); ++i)
            {
                m_channel->SetPortLoss1(0, 0.25 * (i % 8));
                m_channel->SetPortExtState(1);
                std::this_thread::yield();
            }
        });
    for (int sweep = 0; sweep < 3; ++sweep)
        EXPECT_EQ(Sweep(), 0) << sweep;
    stop = true;
    page.join();

    const double lossDb = 1.5;
    m_channel->SetPortLoss1(0, lossDb);
    ASSERT_EQ(Sweep(), 0);
    const double* mag = m_channel->GetTrace(0)->GetFormattedData();
    for (int i = 0; i < 201; ++i)
        ASSERT_NEAR(mag[i], Db(gamma) + 2 * lossDb, 1e-3) << i;
}

// A single sweep under the internal trigger completes its operation once
// the channel shows a completed sweep: a client's store after INIT;*OPC?
// (a Touchstone file, which needs one) finds it, and a wait for the
// channel's sweep end finds the sweep measured.
TEST_F(SweepEngine, ASingleSweepCompletesItsOperationWithTheSweepIn)
{
    struct Host : CBasicMeasureHost
    {
        CChannel* channel = nullptr;
        int validAtEnd = -1, measuredAtEnd = -1;
        void SignalOpcTaskEnd() override
        {
            validAtEnd = channel->IsSweepDataValid();
            measuredAtEnd = channel->GetMeasureStatus();
            CBasicMeasureHost::SignalOpcTaskEnd();
        }
    } host;
    host.channel = m_channel.get();
    host.SetChannels({m_channel.get()});
    SetTraces({"S11", "S21"});
    CChannelSweepParameter* params = m_channel->GetSweepParameters();
    m_channel->SetSweepPoints(101, true); // no completed sweep of these points yet
    ASSERT_EQ(m_channel->IsSweepDataValid(), 0);
    m_channel->SetMeasureStatus(0);
    m_channel->SetRunMode(1);
    params->SetChanged(0);
    ASSERT_EQ(MeasureChannel(host, params), 0);
    ASSERT_EQ(host.OpcCount(), 1);
    EXPECT_EQ(host.validAtEnd, 1);
    EXPECT_EQ(host.measuredAtEnd, 1);
    EXPECT_EQ(params->GetRunMode(), 0); // held after it
}

// The sweep-data flag that the Touchstone save asks for: set by a sweep;
// cleared when the stimulus points change, and then not set again by a held
// channel's refresh, which works over readings of the old points.
TEST_F(SweepEngine, ReadingsOfOtherStimulusPointsAreNoCompletedSweep)
{
    SetTraces({"S11", "S21"});
    ASSERT_EQ(Sweep(), 0);
    ASSERT_EQ(m_channel->IsSweepDataValid(), 1);
    CChannelSweepParameter* params = m_channel->GetSweepParameters();
    params->SetRunMode(0);
    auto heldRefresh = [&]
    {
        EngineState().heldRefreshFlag = 1;
        ASSERT_EQ(Sweep(), kSweepIdle);
        ASSERT_EQ(EngineState().heldRefreshFlag.load(), 0);
    };
    // The same points again, and a refresh over readings of these points.
    m_channel->SetStartStimulus(m_channel->GetStartStimulus(), true);
    heldRefresh();
    EXPECT_EQ(m_channel->IsSweepDataValid(), 1);

    const struct
    {
        const char* change;
        std::function<void()> apply;
    } changes[] = {
        {"points", [&] { m_channel->SetSweepPoints(101, true); }},
        {"start", [&] { m_channel->SetStartStimulus(m_channel->GetStartStimulus() + 1e6, true); }},
        {"sweep type", [&] { m_channel->SetSweepType(SweepType::LogFrequency); }},
    };
    for (const auto& c : changes)
    {
        c.apply();
        EXPECT_EQ(m_channel->IsSweepDataValid(), 0) << c.change;
        heldRefresh();
        EXPECT_EQ(m_channel->IsSweepDataValid(), 0) << c.change << ": a refresh is no sweep";
        m_channel->SetRunMode(1);
        params->SetChanged(0);
        ASSERT_EQ(Sweep(), 0) << c.change;
        EXPECT_EQ(m_channel->IsSweepDataValid(), 1) << c.change;
        params->SetRunMode(0);
    }
}

// Channel 1's single sweep ends under the internal trigger just as another
// link's INIT arms channel 2: that INIT's operation is complete only once
// channel 2 has swept. The INIT here comes in the worst place, after channel
// 1's end has found no single sweep left and before it reports the operation
// complete; it runs on a thread of its own, as a link's command does.
TEST_F(SweepEngine, AnInitArmedAsAnotherChannelsSingleSweepEndsWaitsForItsOwnSweep)
{
    struct Host : CBasicMeasureHost
    {
        std::atomic<int> opcFlag{1}; // what *OPC? reads
        std::function<void()> beforeFirstReport;
        void SignalOpcTaskEnd() override
        {
            if (auto before = std::exchange(beforeFirstReport, nullptr))
                before();
            opcFlag = 1;
            CBasicMeasureHost::SignalOpcTaskEnd();
        }
    } host;
    CChannel second(1);
    BesideAHeldSecondChannel(host, second);

    // INIT1: channel 1 armed, its completion cleared.
    ArmSingleSweep(
        [&]
        {
            host.opcFlag = 0;
            m_channel->SetTriggerModeFlags(0, 1, 0);
            m_channel->SetRunMode(1);
        });
    std::mutex lock;
    std::condition_variable changed;
    bool initDone = false;
    std::thread init;
    host.beforeFirstReport = [&]
    {
        init = std::thread(
            [&]
            {
                // INIT2 on another link.
                ArmSingleSweep(
                    [&]
                    {
                        host.opcFlag = 0;
                        second.SetTriggerModeFlags(0, 1, 0);
                        second.SetRunMode(1);
                    });
                std::lock_guard hold(lock);
                initDone = true;
                changed.notify_all();
            });
        // An INIT that can slip in does so at once; one held off until the
        // report is made cannot end within any wait. The bound only sets how
        // long a racing INIT is given: it can never fail a sound build.
        std::unique_lock hold(lock);
        changed.wait_for(hold, std::chrono::milliseconds(500), [&] { return initDone; });
    };
    ASSERT_EQ(MeasureChannelOfHost(host, 0), 0);
    ASSERT_TRUE(init.joinable()) << "channel 1's single sweep reported no completion";
    init.join();
    EXPECT_EQ(m_channel->GetSweepParameters()->GetRunMode(), 0);
    ASSERT_EQ(second.GetSweepParameters()->GetRunMode(), 1);
    EXPECT_EQ(host.opcFlag.load(), 0) << "INIT2's operation completed before channel 2 swept";

    // Channel 2's sweep completes it.
    ASSERT_EQ(MeasureChannelOfHost(host, 1), 0);
    EXPECT_EQ(second.GetSweepParameters()->GetRunMode(), 0);
    EXPECT_EQ(host.opcFlag.load(), 1);
}

// INIT1 and then INIT1:CONT ON (or ABOR) before the single sweep began: the
// channel sweeps on continuously, and its first sweep, begun after both,
// completes INIT's operation; a sweep begun before the change does not, nor
// does another channel's single sweep while channel 1's is still owed.
TEST_F(SweepEngine, ASingleSweepTurnedContinuousIsCompletedByTheChannelsNextSweep)
{
    CBasicMeasureHost host;
    CChannel second(1);
    BesideAHeldSecondChannel(host, second);
    CChannelSweepParameter* params = m_channel->GetSweepParameters();
    auto sweep = [&](int channel)
    {
        const int before = host.OpcCount();
        EXPECT_EQ(MeasureChannelOfHost(host, channel), 0);
        return host.OpcCount() - before;
    };
    auto continuous = [&] { m_channel->SetRunMode(RunMode::Continuous); };

    // Armed and turned continuous before the sweep began.
    m_channel->SetRunMode(RunMode::Single);
    continuous();
    EXPECT_TRUE(SingleSweepToCome(host));
    EXPECT_EQ(sweep(0), 1);
    EXPECT_EQ(params->GetRunMode(), 2); // still continuous
    EXPECT_FALSE(SingleSweepToCome(host));
    EXPECT_EQ(sweep(0), 0) << "a continuous sweep completes only the sweep owed";

    // Turned continuous while a sweep ran: that sweep may have begun before
    // INIT, the one after it stands for INIT's.
    AtFirstRead(m_sim,
                [&]
                {
                    m_channel->SetRunMode(RunMode::Single);
                    continuous();
                });
    EXPECT_EQ(sweep(0), 0);
    m_sim.SetRequestSink(nullptr);
    EXPECT_EQ(sweep(0), 1);

    // With channel 2 armed too, its single sweep leaves channel 1's to come.
    m_channel->SetRunMode(RunMode::Single);
    second.SetRunMode(RunMode::Single);
    continuous();
    EXPECT_EQ(sweep(1), 0);
    EXPECT_EQ(second.GetSweepParameters()->GetRunMode(), 0);
    EXPECT_EQ(sweep(0), 1);

    // A hold withdraws the sweep: nothing is owed once it sweeps again.
    m_channel->SetRunMode(RunMode::Single);
    m_channel->SetRunMode(RunMode::Hold);
    continuous();
    EXPECT_FALSE(SingleSweepToCome(host));
    EXPECT_EQ(sweep(0), 0);
}

// INIT1:CONT OFF while channel 1's single sweep was to come withdraws it:
// with no other single sweep to come the operation is complete at once (it
// once stayed pending past every later sweep); with channel 2's still to
// come, channel 2's end completes it. A hold of a channel that owed nothing,
// or one under the bus trigger, completes nothing.
TEST_F(SweepEngine, AHoldWithdrawsTheSingleSweepAChannelOwed)
{
    CBasicMeasureHost host;
    CChannel second(1);
    BesideAHeldSecondChannel(host, second);
    auto hold = [&](CChannel& channel)
    {
        const int before = host.OpcCount();
        WithdrawSingleSweep(host,
                            [&]
                            {
                                const bool owed = channel.IsSweepOwed();
                                channel.SetRunMode(RunMode::Hold);
                                return owed;
                            });
        return host.OpcCount() - before;
    };
    const struct
    {
        const char* what;
        RunMode before;
        bool turnedContinuous;
        TriggerSource source;
        int completions;
    } cases[] = {
        {"armed", RunMode::Single, false, TriggerSource::Internal, 1},
        {"armed, then continuous", RunMode::Single, true, TriggerSource::Internal, 1},
        {"continuous", RunMode::Continuous, false, TriggerSource::Internal, 0},
        {"held", RunMode::Hold, false, TriggerSource::Internal, 0},
        {"armed under the bus trigger", RunMode::Single, false, TriggerSource::Bus, 0},
    };
    for (const auto& c : cases)
    {
        host.SetTriggerSource(CodeOf(c.source));
        m_channel->SetRunMode(c.before);
        if (c.turnedContinuous)
            m_channel->SetRunMode(RunMode::Continuous);
        EXPECT_EQ(hold(*m_channel), c.completions) << c.what;
        EXPECT_FALSE(m_channel->IsSweepOwed()) << c.what;
    }
    host.SetTriggerSource(CodeOf(TriggerSource::Internal));

    m_channel->SetRunMode(RunMode::Single);
    second.SetRunMode(RunMode::Single);
    EXPECT_EQ(hold(*m_channel), 0) << "channel 2's sweep is still to come";
    const int before = host.OpcCount();
    EXPECT_EQ(MeasureChannelOfHost(host, 1), 0);
    EXPECT_EQ(host.OpcCount() - before, 1);
}
