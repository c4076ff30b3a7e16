// A device measured through a fixture on port 1: the simulator serves the
// cascade from a Touchstone file (as "--dut" gives it), the channel's
// fixture simulator de-embeds the fixture's .s2p at port 1, and the traces
// read back the device itself.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/appconfig.h"
#include "fixture/fixturesimulator.h"
#include "sim/touchstone.h"

#include "engine_fixture.h"

namespace
{

using CD = std::complex<double>;
using S2 = std::array<std::array<CD, 2>, 2>; // [receive][source]

// Takes the 2x2 corner out of the simulator's known device, so the expected values and the served
// cascade come from the same source.
S2 Device(double f)
{
    const sim::SMatrix s = KnownDeviceOn({1, 2}, f);
    return {{{s[0][0], s[0][1]}, {s[1][0], s[1][1]}}};
}

// Asymmetric and non-reciprocal on purpose of the check: S21 is 0.91 at phase -t, S12 is 0.93 at
// -t - 0.2, and the reflections differ. Swapped ports or exchanged transmissions would therefore
// change the result. The phase grows with frequency, for example t = 0.2 rad at 1 GHz.
S2 Fixture(double f)
{
    const double t = 2e-10 * f;
    return {{{CD(0.08, -0.03) * std::polar(1.0, -t), std::polar(0.93, -t - 0.2)},
             {std::polar(0.91, -t), CD(-0.05, 0.04)}}};
}

// Chain (T) matrices, [b1; a1] = T [a2; b2]: an independent cascade.
S2 ToT(const S2& s)
{
    // S21 is the divisor, so a device that passes nothing forward has no T matrix. An ideal
    // through (S11 = S22 = 0, S12 = S21 = 1) has det = -1 and gives the identity.
    const CD det = s[0][0] * s[1][1] - s[0][1] * s[1][0];
    return {{{-det / s[1][0], s[0][0] / s[1][0]}, {-s[1][1] / s[1][0], 1.0 / s[1][0]}}};
}

S2 FromT(const S2& t)
{
    // Inverse of ToT: there T11 is 1/S21 and the determinant of T is S12/S21, so det / T11 gives
    // S12 back.
    const CD det = t[0][0] * t[1][1] - t[0][1] * t[1][0];
    return {{{t[0][1] / t[1][1], det / t[1][1]}, {1.0 / t[1][1], -t[1][0] / t[1][1]}}};
}

// Port 2 of a is joined to port 1 of b, so the waves leaving one are those entering the other and
// the T matrices multiply. The order matters: exchanging a and b describes another circuit.
S2 Cascade(const S2& a, const S2& b)
{
    const S2 ta = ToT(a), tb = ToT(b);
    S2 t{};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            t[size_t(i)][size_t(j)] = ta[size_t(i)][0] * tb[0][size_t(j)] + ta[size_t(i)][1] * tb[1][size_t(j)];
    return FromT(t);
}

void WriteS2p(const std::string& path, const double* f, int n, S2 (*at)(double))
{
    std::ofstream out(path, std::ios::binary);
    out << "! written by the test\n# Hz S RI R 50\n";
    // Nine numbers of at most 24 characters each, with their separators, need about 226 bytes.
    // Seventeen significant digits bring each double back exactly, so the text adds no error to
    // the 1e-6 limits.
    char line[512];
    for (int k = 0; k < n; ++k)
    {
        const S2 s = at(f[k]);
        // Touchstone 2-port order: S11 S21 S12 S22.
        std::snprintf(line, sizeof line, "%.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\n", f[k],
                      s[0][0].real(), s[0][0].imag(), s[1][0].real(), s[1][0].imag(), s[0][1].real(),
                      s[0][1].imag(), s[1][1].real(), s[1][1].imag());
        out << line;
    }
}

S2 Behind(double f)
{
    return Cascade(Fixture(f), Device(f));
}

class FixtureDeembedding : public EngineFixture
{
  protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The folder is a setting of the shared configuration, so it is kept here and put back in
        // TearDown.
        m_savedFolder = Config().m_strFixtureSimFolder;
        Config().m_strFixtureSimFolder = m_folder + "/FixtureSim";
        std::filesystem::create_directories(Config().m_strFixtureSimFolder);
        // No calibration is applied in the test, so the error boxes must add nothing to the matrix
        // being served.
        m_sim.Model().SetIdealErrorBoxes();
    }
    void TearDown() override
    {
        Config().m_strFixtureSimFolder = m_savedFolder;
        EngineFixture::TearDown();
    }

    // Holds only for the "Smith(Re/Im)" format, where the two formatted arrays are the real and
    // the imaginary part.
    CD Value(int trace, int i)
    {
        return CD(m_channel->GetTrace(trace)->GetFormattedData()[i],
                  m_channel->GetTrace(trace)->GetFormattedData2()[i]);
    }

    std::string m_savedFolder;
};

TEST_F(FixtureDeembedding, ADeviceBehindAFixtureReadsBackAsTheDevice)
{
    const int n = m_channel->GetPoints();
    const std::string dut = m_folder + "/behind.s2p";
    // Both files are written at the channel's own stimulus points, so the comparison does not
    // depend on interpolation between frequencies.
    WriteS2p(dut, Stimulus(), n, Behind);
    WriteS2p(Config().m_strFixtureSimFolder + "/fixture.s2p", Stimulus(), n, Fixture);
    sim::TouchstoneData data;
    std::string error;
    ASSERT_TRUE(sim::ReadTouchstone(dut, data, error)) << error;
    m_sim.Model().SetMatrix(sim::TouchstoneDevice(data));
    const char* names[4] = {"S11", "S21", "S12", "S22"};
    SetTraces({names[0], names[1], names[2], names[3]}, "Smith(Re/Im)");

    // Without the fixture simulator the traces show the cascade.
    ASSERT_EQ(Sweep(), 0);
    // Trace 1 is S21, hence element [1][0]. This shows that the fixture really is in the
    // measurement; otherwise the second half could pass without any de-embedding.
    double seenBehind = 0;
    for (int i = 0; i < n; ++i)
        seenBehind = std::max(seenBehind, std::abs(Value(1, i) - Behind(Stimulus()[i])[1][0]));
    EXPECT_LT(seenBehind, 1e-6);

    CFixtureSimulator& fixture = *m_channel->GetFixtureSimulator();
    // Port index 0 is port 1, and the bare file name is looked up in the folder set by SetUp.
    ASSERT_TRUE(fixture.SetPortDeembedUserFile(0, "fixture.s2p"));
    fixture.SetPortDeembedEnabled(true);
    fixture.SetEnabled(true);
    ASSERT_EQ(Sweep(), 0);
    double worst[4] = {};
    // The complex data (CALC:DATA:SDAT?) of every trace as well, the first
    // of the port group too.
    double worstData[4] = {};
    for (int i = 0; i < n; ++i)
    {
        const S2 d = Device(Stimulus()[i]);
        // Same order as names, so index t means the same parameter in both arrays.
        const CD want[4] = {d[0][0], d[1][0], d[0][1], d[1][1]};
        for (int t = 0; t < 4; ++t)
        {
            worst[t] = std::max(worst[t], std::abs(Value(t, i) - want[t]));
            worstData[t] =
                std::max(worstData[t], std::abs(m_channel->GetTrace(t)->GetComplexData()[i] - want[t]));
        }
    }
    for (int t = 0; t < 4; ++t)
    {
        EXPECT_LT(worst[t], 1e-6) << names[t];
        EXPECT_LT(worstData[t], 1e-6) << names[t];
    }
}

} // namespace
