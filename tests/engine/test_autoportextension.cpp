// Automatic port extension against the simulated instrument: an open at the
// end of a known line behind a calibrated port.

#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <vector>

#include "core/globals.h"
#include "engine/autoportextension.h"
#include "engine/standardsweeps.h"
#include "errcorr.h"
#include "model/sweepmodes.h"
#include "platform/event.h"

#include "engine_fixture.h"

namespace
{

using CD = std::complex<double>;

constexpr double kLineDelay = 123e-12;

// One-way loss of the line in dB, growing with the square root of frequency.
double LineLossDb(double f)
{
    return 0.3 * std::sqrt(f / 1e9);
}

// The open seen through the line: twice its delay and loss.
CD OpenBehindLine(double f)
{
    return std::polar(std::pow(10.0, -2 * LineLossDb(f) / 20), -2 * std::numbers::pi * f * 2 * kLineDelay);
}

class AutoPortExtension : public EngineFixture
{
  protected:
    void CalibrateOnePort(int port)
    {
        m_channel->InstallCalSet(CChannel::CalSlot::OnePort, port - 1,
                                 StoredSet(3, [&](double f) { return OnePortTerms(port, f); }));
        m_channel->SetOnePortCalPort(port);
        m_channel->UpdateCalTypeMatrix(4);
        m_channel->SetCorrectionOn(1);
        m_channel->SaveCalStimulus();
        m_channel->RefreshCorrectionState();
    }

    // The loss points as computed from the model: minus half the mean dB of each half.
    void ExpectLossPoints(int port)
    {
        const int n = m_channel->GetPoints();
        double low = 0, high = 0;
        for (int i = 0; i < n / 2; ++i)
        {
            low += 20 * std::log10(std::abs(OpenBehindLine(Stimulus()[i])));
            high += 20 * std::log10(std::abs(OpenBehindLine(Stimulus()[n - 1 - i])));
        }
        EXPECT_NEAR(m_channel->GetPortLoss1(port - 1), -(low / (n / 2)) / 2, 0.01);
        EXPECT_NEAR(m_channel->GetPortLoss2(port - 1), -(high / (n / 2)) / 2, 0.01);
        EXPECT_DOUBLE_EQ(m_channel->GetPortFreq1(port - 1), 0.8e9 + 0.4e9 / 4);
        EXPECT_DOUBLE_EQ(m_channel->GetPortFreq2(port - 1), 1.2e9 - 0.4e9 / 4);
    }
};

TEST_F(AutoPortExtension, FindsTheDelayOfAnOpenBehindALine)
{
    sim::CDeviceUnderTest dut;
    dut.SetOnePort(1, OpenBehindLine);
    m_sim.Model().SetDevice(dut);
    CalibrateOnePort(1);
    m_channel->SetPortExtensionPorts({{1, 1}});
    platform::EventHandle done = platform::CreateEvent("NorvaneCalReadOKCompletedEvent");
    done->Reset();
    const uint32_t failed = m_host.Requests().portExtensionFailed;
    ASSERT_EQ(SweepPortPairs(m_host, m_channel.get(), m_channel->GetSweepParameters()), 0);
    EXPECT_EQ(done->Wait(0), platform::kWaitSignalled);
    EXPECT_EQ(m_host.Requests().portExtensionFailed, failed);
    // Between the whole picoseconds: the zero of the mean phase.
    EXPECT_NEAR(m_channel->GetPortExtValue(0), kLineDelay, 0.05e-12);
    ExpectLossPoints(1);
    // The other ports keep their settings.
    EXPECT_EQ(m_channel->GetPortExtValue(1), 0.0);
}

TEST_F(AutoPortExtension, ACalibratedPairExtendsEitherOfItsPorts)
{
    sim::CDeviceUnderTest dut;
    dut.SetOnePort(2, OpenBehindLine);
    m_sim.Model().SetDevice(dut);
    InstallTwoPortCalibration();
    // The port-extension request names the ports; it is not a standard request.
    m_channel->SetPortExtensionPorts({{2, 2}});
    m_sim.ClearRequests();
    ASSERT_EQ(SweepPortPairs(m_host, m_channel.get(), m_channel->GetSweepParameters()), 0);
    EXPECT_NEAR(m_channel->GetPortExtValue(1), kLineDelay, 1e-12);
    ExpectLossPoints(2);
    // Both sources of the pair were swept, each after its dummy sweep.
    int sweeps = 0;
    for (const sim::SimRequest& r : m_sim.Requests())
        sweeps += r.header.command == 24;
    EXPECT_EQ(sweeps, 4);
}

TEST_F(AutoPortExtension, NoReadingsChangeNothing)
{
    m_channel->SetPortExtValue(0, 5e-12);
    AutoPortExtensionOnePort(*m_channel, *g_pErrCorr, 1);
    AutoPortExtensionTwoPort(*m_channel, *g_pErrCorr, 1, 2, 1);
    EXPECT_EQ(m_channel->GetPortExtValue(0), 5e-12);
    const int n = m_channel->GetPoints();
    for (int i = 0; i < n; ++i)
        m_channel->SetPortPairReadingPoint(0, i, i == 7 ? CD(0, 0) : CD(1, 0), CD(1, 0));
    AutoPortExtensionOnePort(*m_channel, *g_pErrCorr, 1);
    EXPECT_EQ(m_channel->GetPortExtValue(0), 5e-12);
}

TEST_F(AutoPortExtension, AFlatPhaseGivesNoDelay)
{
    // A reflection of phase exactly 0 everywhere: no delay, no refinement.
    const int n = m_channel->GetPoints();
    for (int i = 0; i < n; ++i)
        m_channel->SetPortPairReadingPoint(0, i, CD(0.5, 0), CD(1, 0));
    m_channel->SetCorrectionOn(0);
    m_sim.Model().SetIdealErrorBoxes();
    m_channel->SetPortExtValue(0, 5e-12);
    AutoPortExtensionOnePort(*m_channel, *g_pErrCorr, 1);
    EXPECT_NEAR(m_channel->GetPortExtValue(0), 0.0, 1e-15);
    EXPECT_NEAR(m_channel->GetPortLoss1(0), -20 * std::log10(0.5) / 2, 1e-9);
}

// The delay of a line from the phase slope and a few refinement steps, for
// an open and a short, over a sweep of 4001 points where the phase turns
// many times, and with a segment sweep's uneven steps.
TEST(PortExtensionEstimate, FindsTheLineDelayOfOpensAndShorts)
{
    struct Case
    {
        double delay;
        double start, stop;
        int points;
        double reflection; // +1 open, -1 short
    };
    const Case cases[] = {
        {123e-12, 0.8e9, 1.2e9, 201, 1},  {5e-9, 1e6, 8.5e9, 4001, 1}, {5e-9, 1e6, 8.5e9, 4001, -1},
        {-40e-12, 3e8, 3e9, 11, 1},       {0.0, 1e9, 2e9, 2, 1},       {80e-9, 10e6, 1e9, 1601, -1},
    };
    for (const Case& c : cases)
    {
        std::vector<CD> v(size_t(c.points));
        std::vector<double> f(size_t(c.points));
        for (int i = 0; i < c.points; ++i)
        {
            // Uneven steps: the second half twice as dense.
            const double t = double(i) / (c.points - 1);
            f[size_t(i)] = c.start + (c.stop - c.start) * (t < 0.5 ? t * 4 / 3 : 2.0 / 3 + (t - 0.5) * 2 / 3);
            v[size_t(i)] = c.reflection * std::polar(0.9, -2 * std::numbers::pi * f[size_t(i)] * 2 * c.delay);
        }
        const std::optional<PortExtensionEstimate> e = EstimatePortExtension(*g_pErrCorr, v, f);
        ASSERT_TRUE(e.has_value()) << c.delay;
        EXPECT_NEAR(e->delay, c.delay, 0.01e-12) << c.delay << " " << c.points << " " << c.reflection;
        EXPECT_NEAR(e->loss1, -20 * std::log10(0.9) / 2, 1e-9);
        EXPECT_DOUBLE_EQ(e->freq1, c.start + (c.stop - c.start) / 4);
    }
}

// No delay can be told from one frequency (a power sweep), from fewer than
// two points or from values that are no numbers: no estimate, and the
// port's settings stay.
TEST(PortExtensionEstimate, NoneWithoutAFrequencySpan)
{
    const std::vector<CD> v(4001, std::polar(0.9, 0.3));
    EXPECT_FALSE(EstimatePortExtension(*g_pErrCorr, v, std::vector<double>(4001, 100e3)));
    EXPECT_FALSE(EstimatePortExtension(*g_pErrCorr, {CD(1, 0)}, {1e9}));
    EXPECT_FALSE(EstimatePortExtension(*g_pErrCorr, {CD(1, 0), CD(std::nan(""), 0)}, {1e9, 2e9}));
    EXPECT_FALSE(EstimatePortExtension(*g_pErrCorr, {CD(1, 0), CD(1, 0)}, {1e9}));
}

// A device error ends the sweep: the requester is released and told, and
// the port keeps its settings.
TEST_F(AutoPortExtension, ADeviceErrorIsCountedAsNotMeasured)
{
    sim::CDeviceUnderTest dut;
    dut.SetOnePort(1, OpenBehindLine);
    m_sim.Model().SetDevice(dut);
    CalibrateOnePort(1);
    m_channel->SetPortExtValue(0, 5e-12);
    m_channel->SetPortExtensionPorts({{1, 1}});
    const uint32_t served = m_host.Requests().portExtensionServed;
    const uint32_t failed = m_host.Requests().portExtensionFailed;
    m_sim.SetAnswering(false);
    EXPECT_NE(SweepPortPairs(m_host, m_channel.get(), m_channel->GetSweepParameters()), 0);
    m_sim.SetAnswering(true);
    EXPECT_EQ(m_host.Requests().portExtensionServed, served + 1);
    EXPECT_EQ(m_host.Requests().portExtensionFailed, failed + 1);
    EXPECT_EQ(m_channel->GetPortExtValue(0), 5e-12);
}

TEST_F(AutoPortExtension, APowerSweepChangesNothing)
{
    sim::CDeviceUnderTest dut;
    dut.SetOnePort(1, OpenBehindLine);
    m_sim.Model().SetDevice(dut);
    CalibrateOnePort(1);
    ASSERT_EQ(m_channel->SetSweepType(SweepType::PowerSweep), 1);
    m_channel->SetPortExtValue(0, 5e-12);
    m_channel->SetPortLoss1(0, 0.25);
    m_channel->SetPortExtensionPorts({{1, 1}});
    ASSERT_EQ(SweepPortPairs(m_host, m_channel.get(), m_channel->GetSweepParameters()), 0);
    EXPECT_EQ(m_channel->GetPortExtValue(0), 5e-12);
    EXPECT_EQ(m_channel->GetPortLoss1(0), 0.25);
}

} // namespace
