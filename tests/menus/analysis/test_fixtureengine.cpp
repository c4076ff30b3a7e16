// The fixture simulator set up through its keys as a user does, then swept
// by the engine against the simulated instrument: the simulator holds what
// the keys said, and the traces equal the device computed independently
// (closed-form fixture cascade, power-wave renormalisation, mixed modes).
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <QApplication>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>

#include "analysistesthost.h"
#include "core/appconfig.h"
#include "device/deviceconnect.h"
#include "device/versionblock.h"
#include "engine/channelsweep.h"
#include "engine/measureengine.h"
#include "engine/measurethread.h"
#include "fixture/fixturesimulator.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/analysis/dlgfixture.h"
#include "menus/analysis/dlgfixturetopology.h"
#include "menus/common/pages.h"
#include "model/instrumentvalues.h"
#include "ops/saverecallhost.h"
#include "sim/simulated_instrument.h"
#include "testfolder.h"

namespace
{
using CD = std::complex<double>;
using M4 = Eigen::Matrix<CD, 4, 4>;

// A device with no symmetry, every element moving with frequency.
M4 Device(double f)
{
    // The magnitudes differ between directions, so swapped indices show up: S21 has 0.07 + 0.04 *
    // 4 = 0.23, but S12 has 0.07 + 0.04 * 1 = 0.11. The diagonal elements all come to 0.19.
    M4 s;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            s(i, j) = std::polar(0.07 + 0.04 * ((i * 4 + j) % 5) + (i == j ? 0.12 : 0.0),
                                 -2e-9 * 3.14159 * f * (0.3 + 0.11 * i + 0.05 * j) + 0.4 * j);
    return s;
}

// The fixture on test port 3: port 1 to the analyzer, port 2 to the device.
std::array<CD, 4> Fixture(double f) // F11, F21, F12, F22
{
    // Phase grows with frequency, and F21 and F12 differ in both magnitude and phase, so a fixture
    // applied the wrong way round cannot give the right answer.
    const double t = 2e-10 * f;
    return {CD(0.06, -0.02) * std::polar(1.0, -t), std::polar(0.92, -t - 0.2), std::polar(0.9, -t),
            CD(-0.04, 0.05)};
}

// The device seen through the fixture on port k (0-based), in closed form.
M4 Behind(double f, int k)
{
    const M4 d = Device(f);
    const auto [f11, f21, f12, f22] = Fixture(f);
    // Sums the endless reflections between the fixture's device side and device port k, as a
    // geometric series. The product of F22 and d(k, k) is about 0.012 in magnitude, so the series
    // converges quickly.
    const CD loop = 1.0 / (1.0 - f22 * d(k, k));
    M4 s;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
        {
            // Four cases: reflection at the fixture's port, waves leaving through it (F12), waves
            // entering through it (F21), and paths between the other ports, which still change
            // because part of the wave bounces off the fixture.
            if (i == k && j == k)
                s(i, j) = f11 + f12 * d(k, k) * f21 * loop;
            else if (i == k)
                s(i, j) = f12 * d(k, j) * loop;
            else if (j == k)
                s(i, j) = d(i, k) * f21 * loop;
            else
                s(i, j) = d(i, j) + d(i, k) * f22 * d(k, j) * loop;
        }
    return s;
}

// Power waves from 50 ohm everywhere to the real impedances r.
M4 Renormalised(const M4& s, const std::array<double, 4>& r)
{
    const M4 one = M4::Identity();
    // Goes through the impedance matrix, which does not depend on the reference; this needs 1 - s
    // to be invertible. With 50 in all four places of r the function gives s back.
    const M4 z = 50.0 * (one - s).inverse() * (one + s);
    // Diagonal matrices of r, its square root and the inverse root. The values of r must be
    // positive, as they are divided by after the root.
    M4 rz = M4::Zero(), root = M4::Zero(), rootInverse = M4::Zero();
    for (int i = 0; i < 4; ++i)
    {
        rz(i, i) = r[size_t(i)];
        root(i, i) = std::sqrt(r[size_t(i)]);
        rootInverse(i, i) = 1.0 / std::sqrt(r[size_t(i)]);
    }
    return rootInverse * (z - rz) * (z + rz).inverse() * root;
}

// Joins the menu host, whose keys set up the simulator, to the measuring engine, which sweeps the
// same channel against the simulated instrument.
class FixtureKeysWithEngine : public simtest::SimulatorFixture
{
  protected:
    void SetUp() override
    {
        SimulatorFixture::SetUp();
        m_sim.SetFirmwareVersion("2.04.70");
        m_sim.SetSweepTimeScale(0.0);
        m_sim.Model().SetIdealErrorBoxes();
        // The simulated instrument sees the device with the fixture already in front of port 3
        // (index 2), so de-embedding has something real to remove.
        m_sim.Model().SetMatrix(
            [](double f)
            {
                const M4 b = Behind(f, 2);
                sim::SMatrix s{};
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j)
                        s[size_t(i)][size_t(j)] = b(i, j);
                return s;
            });
        ASSERT_EQ(ConnectAndBootCheck(), 0);
        DeriveFirmwareVersion();
        m_savedFolder = Config().m_strFixtureSimFolder;
        // The fixture file is written to this temporary folder, and files are picked from the
        // configured one, so both must be the same.
        Config().m_strFixtureSimFolder = m_folder.Path();
        m_host = std::make_unique<AnalysisTestHost>();
        EngineState().linkConnected = 1;
        CChannel& c = m_host->Channel();
        // Start, stop, centre and span agree with each other: 0.8 to 1.2 GHz around 1.0 GHz. With
        // 101 points the step is 4 MHz.
        c.SetStimulusAll(0.8e9, 1.2e9, 1.0e9, 0.4e9);
        c.SetSweepPoints(101, true);
        // The engine is given the address of the host's own channel, so no sweep may run after the
        // host is reset in TearDown.
        m_engine.SetChannels({&c});
    }
    void TearDown() override
    {
        // Drops the handler that captured this test object, also when the test stopped early.
        SetFileChoiceHandler({});
        EngineState().linkConnected = 0;
        m_host.reset();
        Config().m_strFixtureSimFolder = m_savedFolder;
        SimulatorFixture::TearDown();
    }

    int Sweep() { return MeasureChannel(m_engine, m_host->Channel().GetSweepParameters()); }
    CChannel& Channel() { return m_host->Channel(); }
    const double* Stimulus() { return Channel().GetStimulusArray(); }

    // The fixture's .s2p at the channel's points.
    void WriteFixture(const std::string& name)
    {
        // Uses the channel's present points, so the stimulus must be set before this is called and
        // not changed afterwards.
        std::ofstream out(m_folder.File(name));
        out << "# Hz S RI R 50\n";
        char line[400];
        for (int i = 0; i < Channel().GetPoints(); ++i)
        {
            const double f = Stimulus()[i];
            const auto [f11, f21, f12, f22] = Fixture(f);
            // The two-port column order is S11, S21, S12, S22. Seventeen significant digits bring
            // each double back exactly when read, so the file adds no rounding to the comparison.
            std::snprintf(line, sizeof line, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", f,
                          f11.real(), f11.imag(), f21.real(), f21.imag(), f12.real(), f12.imag(), f22.real(),
                          f22.imag());
            out << line;
        }
    }

    // The bool says whether the name is a balanced parameter; the two kinds of name are stored
    // through different setters.
    void SetTraces(const std::vector<std::pair<std::string, bool>>& traces)
    {
        Channel().SetTraceCount(int(traces.size()));
        for (size_t t = 0; t < traces.size(); ++t)
        {
            CTrace* trace = Channel().GetTrace(int(t));
            trace->SetBalanced(traces[t].second ? 1 : 0);
            if (traces[t].second)
                trace->SetBalancedParameterName(traces[t].first);
            else
                trace->SetParameterName(traces[t].first);
            // Gives real and imaginary parts, which Worst joins to a complex number again.
            trace->SetFormat("Smith(Re/Im)");
        }
    }

    // The largest distance of trace t from want over the sweep.
    template <class Want> double Worst(int t, Want want)
    {
        // `want` is called with the frequency of each point. Taking the largest distance means
        // that one bad point is enough to fail.
        CTrace* trace = Channel().GetTrace(t);
        double worst = 0;
        for (int i = 0; i < Channel().GetPoints(); ++i)
        {
            const CD got(trace->GetFormattedData()[i], trace->GetFormattedData2()[i]);
            worst = std::max(worst, std::abs(got - want(Stimulus()[i])));
        }
        return worst;
    }

    std::unique_ptr<AnalysisTestHost> m_host;
    CBasicMeasureHost m_engine;
    TestFolder m_folder;
    std::string m_savedFolder;
};

TEST_F(FixtureKeysWithEngine, SeSeBalWithAPortDeembeddedAndAPortAt75OhmFromTheKeys)
{
    MenuTestHost& host = *m_host;
    WriteFixture("port3.s2p");
    // Analysis > Fixture Simulator ON.
    ASSERT_TRUE(host.Press(1045));
    ASSERT_TRUE(host.Press(1046));
    ASSERT_TRUE(host.Press(1864));
    // Topology SE-SE-Bal, the balanced port on 1-2.
    ASSERT_TRUE(host.Press(1865));
    ASSERT_TRUE(host.Press(1864));
    ASSERT_TRUE(host.Press(1866));
    ASSERT_TRUE(host.Press(1180));
    ASSERT_TRUE(host.Press(1178));
    host.PressTitle();
    ASSERT_EQ(host.Active(), Pages::Find<CDlgAnalysis_Fixture>());
    // Port 3 de-embedded with the fixture's file picked in the dialog.
    ASSERT_TRUE(host.Press(1872));
    // Opens the port choice, where 1180 stands for port 3; the file picked next belongs to that
    // port.
    ASSERT_TRUE(host.Press(1190));
    ASSERT_TRUE(host.Press(1180));
    SetFileChoiceHandler([this](const FileChoice& c) -> std::optional<std::string>
                         {
                             EXPECT_TRUE(c.open);
                             return m_folder.File("port3.s2p");
                         });
    ASSERT_TRUE(host.Press(1867));
    // Choosing a file sets the port's type, but de-embedding as a whole has its own switch.
    ASSERT_TRUE(host.Press(1864));
    host.PressTitle();
    // Port 2 at 75 ohm.
    ASSERT_TRUE(host.Press(1871));
    ASSERT_TRUE(host.Press(1867));
    host.Type("75\n");
    ASSERT_TRUE(host.Press(1864));
    host.PressTitle();

    const CFixtureSimulator& f = *Channel().GetFixtureSimulator();
    EXPECT_TRUE(f.IsEnabled());
    EXPECT_EQ(f.GetBalancedTopology(), kTopologySeSeBal);
    // Kind, then the two legs, which are equal for a single-ended port. The default was 1, 2 and
    // 3-4; giving 1-2 to the pair pushes the single-ended ports to 3 and 4.
    const TopologyPort want[3] = {{1, 3, 3}, {1, 4, 4}, {2, 1, 2}};
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_EQ(f.GetTopologyPort(r).kind, want[r].kind) << r;
        EXPECT_EQ(f.GetTopologyPort(r).portA, want[r].portA) << r;
        EXPECT_EQ(f.GetTopologyPort(r).portB, want[r].portB) << r;
    }
    EXPECT_TRUE(f.IsPortDeembedEnabled());
    // Only the chosen port may have changed.
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(f.GetPortDeembedType(p), p == 2 ? CFixtureSimulator::kTypeUser : 0) << p;
    EXPECT_NE(f.GetPortDeembedFileName(2).find("port3.s2p"), std::string::npos);
    EXPECT_TRUE(f.IsPortImpedanceEnabled());
    for (int p = 0; p < 4; ++p)
    {
        std::complex<double> z;
        f.GetPortImpedance(p, z);
        EXPECT_EQ(z, std::complex<double>(p == 1 ? 75 : 50, 0)) << p;
    }
    EXPECT_FALSE(f.IsMatchingEnabled());

    // Single-ended traces: the device without the fixture, referred to 75
    // ohm at port 2 (which moves every element of a coupled device).
    const std::pair<int, int> elements[] = {{2, 2}, {2, 0}, {1, 1}, {1, 0}, {3, 2}};
    // In the order of `elements`, whose indices count from 0: S31 is row 2, column 0.
    SetTraces({{"S33", false}, {"S31", false}, {"S22", false}, {"S21", false}, {"S43", false}});
    ASSERT_EQ(Sweep(), 0);
    const std::array<double, 4> z75{50, 75, 50, 50};
    for (int t = 0; t < 5; ++t)
    {
        const auto [i, j] = elements[t];
        EXPECT_LT(Worst(t, [&](double x) { return Renormalised(Device(x), z75)(i, j); }), 1e-6) << i << j;
    }
    // Without de-embedding port 3 shows the fixture in front of the device.
    EXPECT_GT(Worst(0, [](double x) { return Behind(x, 2)(2, 2); }), 1e-3);

    // Port 1 at 75 ohm as well: both legs of the pair alike, so the mixed
    // modes are taken at 150 ohm differential, 37.5 ohm common.
    ASSERT_TRUE(host.Press(1871));
    ASSERT_TRUE(host.Press(1865));
    host.Type("75\n");
    host.PressTitle();
    // The digits are logical ports: 1 is test port 3, 2 is test port 4, and 3 is the pair 1-2.
    // Single-ended S44 keeps its test port number and is swept along with the balanced ones.
    SetTraces({{"Sdd33", true}, {"Sss21", true}, {"Sds31", true}, {"Scc33", true}, {"S44", false}});
    ASSERT_EQ(Sweep(), 0);
    const std::array<double, 4> z75x2{75, 75, 50, 50};
    const double r = std::sqrt(0.5);
    EXPECT_LT(Worst(0,
                    [&](double x)
                    {
                        const M4 s = Renormalised(Device(x), z75x2);
                        // Differential in and out of the pair: each side contributes a factor of
                        // the root of one half, hence the division by 2.
                        return (s(0, 0) - s(0, 1) - s(1, 0) + s(1, 1)) / 2.0;
                    }),
              1e-6);
    // Logical 1 to logical 2 is test port 3 to test port 4, so the element is (3, 2).
    EXPECT_LT(Worst(1, [&](double x) { return Renormalised(Device(x), z75x2)(3, 2); }), 1e-6);
    EXPECT_LT(Worst(2,
                    [&](double x)
                    {
                        const M4 s = Renormalised(Device(x), z75x2);
                        // Only the outgoing side is a pair here, so the factor appears once.
                        return (s(0, 2) - s(1, 2)) * r;
                    }),
              1e-6);
    EXPECT_LT(Worst(3,
                    [&](double x)
                    {
                        const M4 s = Renormalised(Device(x), z75x2);
                        // Common mode adds the legs where the differential one subtracts them,
                        // with the same factor.
                        return (s(0, 0) + s(0, 1) + s(1, 0) + s(1, 1)) / 2.0;
                    }),
              1e-6);
    EXPECT_LT(Worst(4, [&](double x) { return Renormalised(Device(x), z75x2)(3, 3); }), 1e-6);
}
} // namespace
