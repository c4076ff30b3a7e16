// Three- and four-port and TRL corrected sweeps against the simulated
// instrument, with calibration sets made from the simulator's own error
// boxes: the corrected traces must show the device itself.

#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <vector>

#include "core/utils.h"
#include "engine_fixture.h"
#include "known_device.h"

namespace
{

using CD = std::complex<double>;

// The same device on ports 1, 2 and 4 only: port 3 is matched and isolated,
// so that what the other three ports show does not depend on how port 3 is
// terminated.
sim::SMatrix KnownThreePort(double f)
{
    return KnownDeviceOn({1, 2, 4}, f);
}

class NPortCorrection : public EngineFixture
{
  protected:
    // The largest error of the traces against the device, relative to the
    // larger of the element and a -60 dB floor.
    double WorstError(const std::vector<std::pair<int, int>>& elements)
    {
        double worst = 0;
        for (size_t t = 0; t < elements.size(); ++t)
            for (int i = 0; i < m_channel->GetPoints(); ++i)
            {
                const CD want = KnownFourPort(
                    Stimulus()[i])[size_t(elements[t].first - 1)][size_t(elements[t].second - 1)];
                worst = std::max(worst, std::abs(Value(int(t), i) - want) / std::max(std::abs(want), 1e-3));
            }
        return worst;
    }
};

TEST_F(NPortCorrection, AFourPortSetRecoversTheDevice)
{
    m_sim.Model().SetMatrix(KnownFourPort);
    const auto elements = TraceEveryElement({1, 2, 3, 4});
    ASSERT_EQ(Sweep(), 0);
    EXPECT_GT(WorstError(elements), 1e-2);

    InstallFourPortCalibration();
    EXPECT_NE(m_channel->GetTrace(1)->GetCorrectionTag(), "");
    m_sim.ClearRequests();
    ASSERT_EQ(Sweep(), 0);
    EXPECT_LT(WorstError(elements), 1e-4);
    // One sweep per source port, each read once.
    int sweeps = 0;
    for (const sim::SimRequest& r : m_sim.Requests())
        sweeps += r.header.command == 24;
    EXPECT_EQ(sweeps, 4);
}

TEST_F(NPortCorrection, AThreePortSetRecoversItsNineElements)
{
    m_sim.Model().SetMatrix(KnownThreePort);
    const auto elements = TraceEveryElement({1, 2, 4});
    InstallThreePortCalibration();
    ASSERT_EQ(Sweep(), 0);
    EXPECT_LT(WorstError(elements), 1e-4);
}

// The TRL standards measured through the simulator's error boxes on the
// channel's points, and a TRL set of them installed as "Done" installs it,
// with the calibration's frequencies.
class TrlCorrection : public NPortCorrection
{
  protected:
    static double TwoPi(double f) { return 2 * std::numbers::pi * f; }

    // The reflect is a short behind a matched lossless line of
    // `shortDelay`, and the kit's short record says so.
    void CalibrateTrl(double shortDelay = 0.0)
    {
        const sim::OnePortFunction reflect = [shortDelay](double f)
        { return -std::exp(CD(0, -2 * TwoPi(f) * shortDelay)); };
        // The TRL standards as the simulator's receivers see them, per point.
        const int n = m_channel->GetPoints();
        struct Standard
        {
            int table;
            sim::CDeviceUnderTest device;
        } standards[3];
        standards[0].table = 0;
        standards[0].device.SetTwoPort(1, 2, sim::standards::Thru());
        standards[1].table = 2;
        standards[1].device.SetOnePort(1, reflect);
        standards[1].device.SetOnePort(2, reflect);
        standards[2].table = 4;
        standards[2].device.SetTwoPort(1, 2, sim::standards::Line(100e-12));
        for (const Standard& s : standards)
        {
            m_sim.Model().SetDevice(s.device);
            for (int i = 0; i < n; ++i)
                for (int source = 1; source <= 2; ++source)
                {
                    const sim::ReceiverWaves w = m_sim.Model().Measure(Stimulus()[i], source);
                    const CD values[4] = {w.b[0], w.a[0], w.b[1], w.a[1]};
                    for (int v = 0; v < 4; ++v)
                        m_channel->SetTrlTablePoint(s.table + source - 1, v, i,
                                                    std::complex<float>(values[v]));
                }
        }
        auto* trl = new CCalSet;
        trl->Init(12, n, 0);
        for (int i = 0; i < n; ++i)
            trl->SetFrequency(i, Stimulus()[i]);
        CalParaStd shortStandard;
        shortStandard.type = 1;
        shortStandard.offsetDelay = shortDelay;
        shortStandard.offsetZ0 = 50.0;
        trl->SetStandard(1, shortStandard);
        m_channel->InstallCalSet(CChannel::CalSlot::Trl, 0, trl);
        m_channel->GetCalPorts() = {{1, 2}};
        m_channel->SetTwoPortPair(0);
        m_channel->UpdateCalTypeMatrix(6);
        m_channel->SetCorrectionOn(1);
        m_channel->SaveCalStimulus();
        m_channel->RefreshCorrectionState();
    }

    // The largest error of the four traces against the filter, relative to
    // the larger of the element and a -60 dB floor.
    double FilterError()
    {
        double worst = 0;
        for (int t = 0; t < 4; ++t)
            for (int i = 0; i < m_channel->GetPoints(); ++i)
            {
                const sim::TwoPortS s = m_filter(Stimulus()[i]);
                const CD all[4] = {s.s11, s.s21, s.s12, s.s22};
                worst = std::max(worst, std::abs(Value(t, i) - all[t]) / std::max(std::abs(all[t]), 1e-3));
            }
        return worst;
    }

    void MeasureFilter()
    {
        sim::CDeviceUnderTest dut;
        dut.SetTwoPort(1, 2, m_filter);
        m_sim.Model().SetDevice(dut);
        SetTraces({"S11", "S21", "S12", "S22"}, "Smith(Re/Im)");
    }

    sim::TwoPortFunction m_filter = sim::standards::Filter(1.0e9, 100.0e6);
};

TEST_F(TrlCorrection, ATrlSetRecoversTheDevice)
{
    MeasureFilter();
    ASSERT_EQ(Sweep(), 0);
    EXPECT_GT(FilterError(), 1e-2);
    CalibrateTrl();
    MeasureFilter();
    EXPECT_EQ(m_channel->GetTrace(1)->GetCorrectionTag(), " [F2]");
    ASSERT_EQ(Sweep(), 0);
    EXPECT_LT(FilterError(), 1e-4);
}

// A reflect whose offset turns it a half turn from a flush short at the
// band's centre: the root is chosen by the kit's model of it, offset and
// all, so the reflections keep their sign across the band.
TEST_F(TrlCorrection, AnOffsetShortAsTheReflectKeepsTheReflectionsSign)
{
    constexpr double kHalfTurnAtOneGigahertz = 250e-12; // 2 x 250 ps at 1 GHz: 180 degrees
    CalibrateTrl(kHalfTurnAtOneGigahertz);
    MeasureFilter();
    ASSERT_EQ(Sweep(), 0);
    EXPECT_LT(FilterError(), 1e-4);
}

// Points and span changed after the calibration: the standards are taken
// between the calibration points around each new point, so the device still
// reads as itself within what interpolating the smooth error boxes costs.
TEST_F(TrlCorrection, APointOrSpanChangeAfterTheCalibrationInterpolatesTheStandards)
{
    CalibrateTrl();
    MeasureFilter();
    const struct
    {
        int points;
        double start, stop;
    } sweeps[] = {{151, 0.8e9, 1.2e9}, {201, 0.85e9, 1.15e9}, {401, 0.8e9, 1.2e9}};
    for (const auto& sweep : sweeps)
    {
        SCOPED_TRACE(sweep.points);
        m_channel->SetStimulusAll(sweep.start, sweep.stop, (sweep.start + sweep.stop) / 2,
                                  sweep.stop - sweep.start);
        m_channel->SetSweepPoints(sweep.points, true);
        ASSERT_EQ(m_channel->GetPoints(), sweep.points);
        ASSERT_EQ(Sweep(), 0);
        EXPECT_LT(FilterError(), 1e-3);
    }
}

} // namespace
