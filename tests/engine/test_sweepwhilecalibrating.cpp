// Calibrations finished while the measurement thread sweeps: each finish
// replaces (and frees) the sets the sweep corrects with. The sweep takes what
// it needs of them under the calibration lock; after the last finish the
// corrected traces show the device. A sanitizer build (address or thread)
// reports a sweep that read a replaced set.

#include <atomic>
#include <complex>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "calibration/calfinish.h"
#include "core/globals.h"
#include "core/utils.h"
#include "engine/autoportextension.h"
#include "engine/measurethread.h"
#include "engine/standardsweeps.h"
#include "errcorr.h"
#include "waitlimit.h"

#include "engine_fixture.h"

namespace
{

using CD = std::complex<double>;
using CF = std::complex<float>;

// Finishes of each calibration while the engine sweeps.
constexpr int kFinishes = 40;

class SweepWhileCalibrating : public EngineFixture
{
  protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        EngineState().workerRunFlag = 0;
        Flows().measureChannel = [this, inner = Flows().measureChannel](IMeasureHost& host, int channel)
        {
            const int r = inner(host, channel);
            {
                std::lock_guard lock(m_passLock);
                ++m_passes;
            }
            m_passEnded.notify_all();
            return r;
        };
    }

    void TearDown() override
    {
        StopEngine();
        ResetFlows();
        EngineFixture::TearDown();
    }

    // True once the engine has ended `count` more sweeps of the channel.
    bool WaitForPasses(int count)
    {
        std::unique_lock lock(m_passLock);
        const int until = m_passes + count;
        return m_passEnded.wait_for(lock, kWaitLimit, [&] { return m_passes >= until; });
    }

    // The largest error of the traces against the known device on `ports`,
    // relative to the larger of the element and a -60 dB floor.
    double WorstError(const std::vector<int>& ports, const std::vector<std::pair<int, int>>& elements)
    {
        double worst = 0;
        for (size_t t = 0; t < elements.size(); ++t)
            for (int i = 0; i < m_channel->GetPoints(); ++i)
            {
                const CD want = KnownDeviceOn(
                    ports, Stimulus()[i])[size_t(elements[t].first - 1)][size_t(elements[t].second - 1)];
                worst = std::max(worst, std::abs(Value(int(t), i) - want) / std::max(std::abs(want), 1e-3));
            }
        return worst;
    }

    // Term columns over the channel's stimulus, as a coefficient transfer
    // sends them: terms(f)[k] for column k.
    template <typename TermsAt> std::vector<std::vector<CF>> Columns(int count, TermsAt terms)
    {
        std::vector<std::vector<CF>> columns(size_t(count), std::vector<CF>(size_t(m_channel->GetPoints())));
        for (int i = 0; i < m_channel->GetPoints(); ++i)
        {
            const std::vector<CD> t = terms(Stimulus()[i]);
            for (int k = 0; k < count; ++k)
                columns[size_t(k)][size_t(i)] = CF(t[size_t(k)]);
        }
        return columns;
    }

    CBasicMeasureHost& Host() { return m_host; }

    std::mutex m_passLock;
    std::condition_variable m_passEnded;
    int m_passes = 0;
};

} // namespace

TEST_F(SweepWhileCalibrating, PairCalibrationsFinishedWhileSweepingLeaveTheLastOneInEffect)
{
    struct Case
    {
        std::vector<int> ports;
        int method; // 6 full two-port, 7 three-port, 8 four-port
    };
    const Case cases[] = {{{1, 2}, 6}, {{1, 2, 4}, 7}, {{1, 2, 3, 4}, 8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.method);
        m_sim.Model().SetMatrix([ports = c.ports](double f) { return KnownDeviceOn(ports, f); });
        if (c.method == 7)
            m_channel->SetThreePortSet(1); // ports 1, 2, 4
        std::vector<int> selections;
        std::vector<std::vector<std::vector<CF>>> data;
        for (size_t x = 0; x < c.ports.size(); ++x)
            for (size_t y = x + 1; y < c.ports.size(); ++y)
            {
                const int a = c.ports[x], b = c.ports[y];
                selections.push_back(GetPortPairHalfIndex(b, a));
                data.push_back(Columns(12, [&](double f) { return TwoPortTerms(a, b, f); }));
            }
        std::vector<PairTermColumns> columns(selections.size());
        for (size_t s = 0; s < selections.size(); ++s)
            for (size_t k = 0; k < 12; ++k)
                columns[s][k] = data[s][k].data();
        const auto elements = TraceEveryElement(c.ports);
        ASSERT_EQ(InstallPairTerms(*m_channel, selections, columns, c.method), 1);

        StartEngine();
        for (int i = 0; i < kFinishes; ++i)
        {
            ASSERT_EQ(InstallPairTerms(*m_channel, selections, columns, c.method), 1);
            if (i % 8 == 0)
            {
                ASSERT_TRUE(WaitForPasses(1)) << "the engine sweeps on";
            }
        }
        ASSERT_TRUE(WaitForPasses(1));
        StopEngine();

        ASSERT_EQ(Sweep(), 0);
        EXPECT_LT(WorstError(c.ports, elements), 1e-4);
    }
}

TEST_F(SweepWhileCalibrating, OnePortCalibrationsFinishedWhileSweepingLeaveTheLastOneInEffect)
{
    // A reflection of its own on each port, nothing between the ports.
    auto reflection = [](int port) { return std::polar(0.2 + 0.15 * port, 0.7 * port); };
    sim::CDeviceUnderTest dut;
    for (int p = 1; p <= 4; ++p)
        dut.SetOnePort(p, [=](double) { return reflection(p); });
    m_sim.Model().SetDevice(dut);
    SetTraces({"S11", "S22", "S33", "S44"}, "Smith(Re/Im)");
    std::vector<std::vector<std::vector<CF>>> data;
    for (int p = 1; p <= 4; ++p)
        data.push_back(Columns(3, [&](double f) { return OnePortTerms(p, f); }));
    auto install = [&](int p)
    {
        const auto& d = data[size_t(p - 1)];
        return InstallOnePortTerms(*m_channel, p, {d[0].data(), d[1].data(), d[2].data()});
    };
    for (int p = 1; p <= 4; ++p)
        ASSERT_EQ(install(p), 1);

    StartEngine();
    for (int i = 0; i < kFinishes; ++i)
    {
        ASSERT_EQ(install(1 + i % 4), 1);
        if (i % 8 == 0)
        {
            ASSERT_TRUE(WaitForPasses(1)) << "the engine sweeps on";
        }
    }
    ASSERT_TRUE(WaitForPasses(1));
    StopEngine();

    ASSERT_EQ(Sweep(), 0);
    for (int p = 1; p <= 4; ++p)
        for (int i = 0; i < m_channel->GetPoints(); ++i)
            ASSERT_LT(std::abs(Value(p - 1, i) - reflection(p)), 1e-4) << p << " " << i;
}

TEST_F(SweepWhileCalibrating, AutomaticPortExtensionWhileTheCalibrationIsFinishedAgainFindsTheLine)
{
    // An open behind a 123 ps line on port 1, port 2 matched.
    constexpr double kLineDelay = 123e-12;
    sim::CDeviceUnderTest dut;
    dut.SetOnePort(1, [](double f) { return std::polar(1.0, -2 * std::numbers::pi * f * 2 * kLineDelay); });
    m_sim.Model().SetDevice(dut);
    InstallTwoPortCalibration();
    const auto pair = Columns(12, [&](double f) { return TwoPortTerms(1, 2, f); });
    PairTermColumns pairColumns;
    for (size_t k = 0; k < 12; ++k)
        pairColumns[k] = pair[k].data();
    const auto one = Columns(3, [&](double f) { return OnePortTerms(1, f); });

    // The readings of both ports of the pair, as the port extension's sweep takes them.
    m_channel->SetPortExtensionPorts({{1, 1}});
    ASSERT_EQ(SweepPortPairs(Host(), m_channel.get(), m_channel->GetSweepParameters()), 0);
    ASSERT_NEAR(m_channel->GetPortExtValue(0), kLineDelay, 1e-12);

    // The estimates run while calibrations of the pair and of port 1 finish.
    std::atomic<bool> finishing{true};
    std::thread estimates(
        [&]
        {
            while (finishing)
            {
                AutoPortExtensionTwoPort(*m_channel, *g_pErrCorr, 1, 2, 1);
                AutoPortExtensionOnePort(*m_channel, *g_pErrCorr, 1);
            }
        });
    for (int i = 0; i < kFinishes; ++i)
    {
        EXPECT_EQ(InstallOnePortTerms(*m_channel, 1, {one[0].data(), one[1].data(), one[2].data()}), 1);
        EXPECT_EQ(InstallPairTerms(*m_channel, {0}, {pairColumns}, 6), 1);
    }
    finishing = false;
    estimates.join();

    m_channel->SetPortExtValue(0, 0.0);
    AutoPortExtensionTwoPort(*m_channel, *g_pErrCorr, 1, 2, 1);
    EXPECT_NEAR(m_channel->GetPortExtValue(0), kLineDelay, 1e-12);
}
