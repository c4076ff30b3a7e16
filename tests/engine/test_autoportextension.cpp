// Automatic port extension against the simulated instrument: an open at the
// end of a known line behind a calibrated port.

#include <cmath>
#include <complex>
#include <numbers>

#include "core/globals.h"
#include "engine/autoportextension.h"
#include "engine/standardsweeps.h"
#include "errcorr.h"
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
    m_channel->RequestStandardMeasurement({{1, 1}}, 0);
    platform::EventHandle done = platform::CreateEvent("NorvaneCalReadOKCompletedEvent");
    done->Reset();
    ASSERT_EQ(SweepPortPairs(m_host, m_channel.get(), m_channel->GetSweepParameters()), 0);
    EXPECT_EQ(done->Wait(0), platform::kWaitSignalled);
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
    m_channel->RequestStandardMeasurement({{2, 2}}, 0);
    m_channel->SetMeasurePending(0);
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

TEST_F(AutoPortExtension, MeanDelayAndAFlatPhaseKeepTheEstimate)
{
    const CD gd[4] = {{2e-10, 1}, {4e-10, 0}, {6e-10, 0}, {9e-10, 0}};
    EXPECT_DOUBLE_EQ(OneWayMeanDelay(gd, 3), 2e-10);
    EXPECT_EQ(OneWayMeanDelay(gd, 0), 0.0);
    // A reflection of phase exactly 0 everywhere: the group-delay estimate
    // (0) is kept, no refinement step is taken.
    const int n = m_channel->GetPoints();
    for (int i = 0; i < n; ++i)
        m_channel->SetPortPairReadingPoint(0, i, CD(0.5, 0), CD(1, 0));
    m_channel->SetCorrectionOn(0);
    m_sim.Model().SetIdealErrorBoxes();
    AutoPortExtensionOnePort(*m_channel, *g_pErrCorr, 1);
    EXPECT_NEAR(m_channel->GetPortExtValue(0), 0.0, 1e-15);
    EXPECT_NEAR(m_channel->GetPortLoss1(0), -20 * std::log10(0.5) / 2, 1e-9);
}

} // namespace
