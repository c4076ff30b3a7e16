/*
 * Checks the conversion of a single-ended 4-port matrix into mixed-mode values against sums
 * written out by hand for four topologies. Convert runs the chain in the order it needs: the
 * topology and its port map give the balanced ports, these give the port group, and
 * ApplyBalancedFixture takes the group through the stages into a mixed-mode matrix.
 * ComputeBalancedParameter then gets that matrix, the single-ended one and a name. The later tests
 * take the steps apart: how a group is formed, which elements reach the balanced stage, and what
 * stays untouched when the conversion is refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

#include "engine/balancedparams.h"
#include "fixture/balancedstages.h"
#include "fixture/fixturesimulator.h"

namespace
{

using C = std::complex<double>;

// A known 4-port: no symmetry, so every mode term differs.
struct KnownDevice
{
    C s[16];
    KnownDevice()
    {
        // The real parts rise in equal steps, so they cancel in a sum such as S31 - S32 - S41 +
        // S42. The remainder modulo 11 makes the imaginary parts uneven, which is why Sdd21 comes
        // out as -0.165i and not as zero.
        for (int i = 0; i < 16; ++i)
            s[i] = C(0.05 * (i + 1) - 0.3, 0.03 * ((i * 7) % 11) - 0.12);
    }
    // Ports are 1-based and the array runs row by row: S(2, 1) is s[4], the value (-0.05, 0.06).
    C S(int i, int j) const { return s[(i - 1) * 4 + (j - 1)]; }
};

const int kAllMeasured[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};

// The program's own stages: a fixture simulator with its master switch on
// (its single-ended entries then publish the 50 ohm reference impedances)
// and only the balanced section in use. The single-ended calls are
// counted, so that a test sees whether the group reached them.
struct SimulatorHolder
{
    CFixtureSimulator simulator;
};

// SimulatorHolder must stay first in the base list. Bases are built in that order and before any
// member, so the simulator already exists when the CFixtureSimulatorStages constructor receives
// it; as a plain member it would be built too late.
class SimulatorStages : private SimulatorHolder, public CFixtureSimulatorStages
{
  public:
    SimulatorStages(int topology, const TopologyPort map[3]) : CFixtureSimulatorStages(simulator)
    {
        simulator.SetEnabled(true);
        simulator.SetBalancedTopology(topology);
        // All three rows are read whatever the topology, so the map needs three entries; the tests
        // fill unused rows with {}.
        for (int r = 0; r < 3; ++r)
            simulator.SetTopologyPort(r, map[r]);
    }

    // The three overrides share one counter and then forward to the program's own stage, so
    // counting does not change the results.
    void Apply2Port(int point, double f, int a, int b, const SParam2x2& in, SParam2x2& out) override
    {
        ++m_singleEndedCalls;
        CFixtureSimulatorStages::Apply2Port(point, f, a, b, in, out);
    }
    void Apply3Port(int point, double f, int a, int b, int c, const SParamMatrix3& in,
                    SParamMatrix3& out) override
    {
        ++m_singleEndedCalls;
        CFixtureSimulatorStages::Apply3Port(point, f, a, b, c, in, out);
    }
    void Apply4Port(int point, double f, int a, int b, int c, int d, const SParamMatrix4& in,
                    SParamMatrix4& out) override
    {
        ++m_singleEndedCalls;
        CFixtureSimulatorStages::Apply4Port(point, f, a, b, c, d, in, out);
    }

    // Single-ended calls made so far (2-, 3- and 4-port together).
    int SingleEndedCalls() const { return m_singleEndedCalls; }

  private:
    int m_singleEndedCalls = 0;
};

void ExpectNear(C got, C want, const std::string& what)
{
    // The bound is absolute, not relative. It leaves room for rounding when the code adds the
    // terms in another order than the hand-written sum.
    EXPECT_LT(std::abs(got - want), 1e-14) << what << ": " << got << " vs " << want;
}

// Runs the fixture stages and the mode conversion of a topology over the
// known device and returns the mixed-mode matrix.
SParamMatrix4 Convert(int topology, const TopologyPort map[3], const KnownDevice& d, C store[16])
{
    // Room for four ports, the largest case; n receives how many are filled.
    int balanced[4], n = 0;
    GetBalancedPortList(topology, map, balanced, n);
    // Default settings add no further ports, so the group is just the balanced ports.
    BalancedGroupSettings settings;
    int group[4], count = 0;
    BuildBalancedPortGroup(settings, balanced, topology, group, count);
    SimulatorStages stages(topology, map);
    SParamMatrix4 mixed;
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. After a failure the caller still goes on with the returned matrix.
    EXPECT_TRUE(ApplyBalancedFixture(stages, 0, 1e9, balanced, topology, group, count, kAllMeasured, d.s,
                                     store, mixed));
    return mixed;
}

TEST(BalancedParameters, BalBalEqualsHandComputedMixedModes)
{
    KnownDevice d;
    // Each row gives the number of legs and then the ports, "+" leg first: {2, 1, 2} is the pair
    // (1, 2).
    TopologyPort map[3] = {{2, 1, 2}, {2, 3, 4}, {}};
    C store[16] = {};
    const SParamMatrix4 m = Convert(kTopologyBalBal, map, d, store);
    auto S = [&](int i, int j) { return d.S(i, j); };
    auto value = [&](const char* name)
    { return ComputeBalancedParameter(name, kTopologyBalBal, map, d.s, m); };
    // Each balanced side brings a factor of sqrt(1/2), so two of them give the division by 2. Here
    // Sdd21 is -0.165i and Scc21 is 0.55 + 0.045i.
    const C sdd21 = (S(3, 1) - S(3, 2) - S(4, 1) + S(4, 2)) / 2.0;
    const C scc21 = (S(3, 1) + S(3, 2) + S(4, 1) + S(4, 2)) / 2.0;
    ExpectNear(value("Sdd11"), (S(1, 1) - S(1, 2) - S(2, 1) + S(2, 2)) / 2.0, "Sdd11");
    ExpectNear(value("Sdd12"), (S(1, 3) - S(1, 4) - S(2, 3) + S(2, 4)) / 2.0, "Sdd12");
    ExpectNear(value("Sdd21"), sdd21, "Sdd21");
    ExpectNear(value("Sdd22"), (S(3, 3) - S(3, 4) - S(4, 3) + S(4, 4)) / 2.0, "Sdd22");
    ExpectNear(value("Scc21"), scc21, "Scc21");
    ExpectNear(value("Scc11"), (S(1, 1) + S(1, 2) + S(2, 1) + S(2, 2)) / 2.0, "Scc11");
    // The first mode letter is the response and the second the stimulus: Sdc21 subtracts the rows
    // of ports 3 and 4 and adds the columns of ports 1 and 2. Scd21 does the reverse.
    ExpectNear(value("Sdc21"), (S(3, 1) + S(3, 2) - S(4, 1) - S(4, 2)) / 2.0, "Sdc21");
    ExpectNear(value("Scd21"), (S(3, 1) - S(3, 2) + S(4, 1) - S(4, 2)) / 2.0, "Scd21");
    ExpectNear(value("Sdc11"), (S(1, 1) + S(1, 2) - S(2, 1) - S(2, 2)) / 2.0, "Sdc11");
    ExpectNear(value("Scd12"), (S(1, 3) - S(1, 4) + S(2, 3) - S(2, 4)) / 2.0, "Scd12");
    ExpectNear(value("Sdd21/Scc21"), sdd21 / scc21, "CMRR");
    // The minus sign makes a perfect pair read 1, since its legs then carry equal and opposite
    // values.
    ExpectNear(value("Imbalance1"), -(S(1, 3) - S(1, 4)) / (S(2, 3) - S(2, 4)), "Imbalance1");
    ExpectNear(value("Imbalance2"), -(S(3, 1) - S(3, 2)) / (S(4, 1) - S(4, 2)), "Imbalance2");
    // Names that belong to another topology give exactly zero; both of these have values under
    // SE-SE-BAL.
    EXPECT_EQ(value("Imbalance3"), C(0, 0));
    EXPECT_EQ(value("Sss21"), C(0, 0));
    // The single-ended stages wrote the group back into the store.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(store[k], d.s[k]);
}

TEST(BalancedParameters, SeBalEqualsHandComputedMixedModes)
{
    KnownDevice d;
    TopologyPort map[3] = {{1, 1, 0}, {2, 2, 3}, {}};
    C store[16] = {};
    const SParamMatrix4 m = Convert(kTopologySeBal, map, d, store);
    auto S = [&](int i, int j) { return d.S(i, j); };
    auto value = [&](const char* name)
    { return ComputeBalancedParameter(name, kTopologySeBal, map, d.s, m); };
    // Only one side of these terms is balanced, so the factor appears once. It cancels in
    // Sds21/Scs21.
    const double r = std::sqrt(0.5);
    ExpectNear(value("Sss11"), S(1, 1), "Sss11");
    ExpectNear(value("Sds21"), (S(2, 1) - S(3, 1)) * r, "Sds21");
    ExpectNear(value("Scs21"), (S(2, 1) + S(3, 1)) * r, "Scs21");
    ExpectNear(value("Ssd12"), (S(1, 2) - S(1, 3)) * r, "Ssd12");
    ExpectNear(value("Ssc12"), (S(1, 2) + S(1, 3)) * r, "Ssc12");
    ExpectNear(value("Sdd22"), (S(2, 2) - S(2, 3) - S(3, 2) + S(3, 3)) / 2.0, "Sdd22");
    ExpectNear(value("Scc22"), (S(2, 2) + S(2, 3) + S(3, 2) + S(3, 3)) / 2.0, "Scc22");
    ExpectNear(value("Sds21/Scs21"), (S(2, 1) - S(3, 1)) / (S(2, 1) + S(3, 1)), "Sds21/Scs21");
    ExpectNear(value("Imbalance"), -S(2, 1) / S(3, 1), "Imbalance");
    EXPECT_EQ(value("Sdd21"), C(0, 0));
}

TEST(BalancedParameters, SeSeBalEqualsHandComputedMixedModes)
{
    KnownDevice d;
    TopologyPort map[3] = {{1, 1, 0}, {1, 2, 0}, {2, 3, 4}};
    C store[16] = {};
    const SParamMatrix4 m = Convert(kTopologySeSeBal, map, d, store);
    auto S = [&](int i, int j) { return d.S(i, j); };
    auto value = [&](const char* name)
    { return ComputeBalancedParameter(name, kTopologySeSeBal, map, d.s, m); };
    const double r = std::sqrt(0.5);
    ExpectNear(value("Sss21"), S(2, 1), "Sss21");
    ExpectNear(value("Sds31"), (S(3, 1) - S(4, 1)) * r, "Sds31");
    ExpectNear(value("Scs32"), (S(3, 2) + S(4, 2)) * r, "Scs32");
    ExpectNear(value("Ssd23"), (S(2, 3) - S(2, 4)) * r, "Ssd23");
    ExpectNear(value("Scc33"), (S(3, 3) + S(3, 4) + S(4, 3) + S(4, 4)) / 2.0, "Scc33");
    ExpectNear(value("Sds31/Scs31"), (S(3, 1) - S(4, 1)) / (S(3, 1) + S(4, 1)), "Sds31/Scs31");
    ExpectNear(value("Imbalance1"), -(S(1, 3) - S(1, 4)) / (S(2, 3) - S(2, 4)), "Imbalance1");
    ExpectNear(value("Imbalance2"), -(S(3, 1) - S(3, 2)) / (S(4, 1) - S(4, 2)), "Imbalance2");
    // With a single-ended stimulus the ratio needs one element per leg, unlike Imbalance1 and
    // Imbalance2, which take differences over two columns.
    ExpectNear(value("Imbalance3"), -S(3, 1) / S(4, 1), "Imbalance3");
    ExpectNear(value("Imbalance4"), -S(3, 2) / S(4, 2), "Imbalance4");
}

TEST(BalancedParameters, BalTakesRowZeroAndAnyOtherNameIsSdd11)
{
    KnownDevice d;
    TopologyPort map[3] = {{2, 1, 2}, {}, {}};
    C store[16] = {};
    const SParamMatrix4 m = Convert(kTopologyBal, map, d, store);
    auto S = [&](int i, int j) { return d.S(i, j); };
    auto value = [&](const char* name) { return ComputeBalancedParameter(name, kTopologyBal, map, d.s, m); };
    const C sdd11 = (S(1, 1) - S(1, 2) - S(2, 1) + S(2, 2)) / 2.0;
    ExpectNear(value("Sdd11"), sdd11, "Sdd11");
    ExpectNear(value("Scd11"), (S(1, 1) - S(1, 2) + S(2, 1) - S(2, 2)) / 2.0, "Scd11");
    ExpectNear(value("Sdc11"), (S(1, 1) + S(1, 2) - S(2, 1) - S(2, 2)) / 2.0, "Sdc11");
    ExpectNear(value("Scc11"), (S(1, 1) + S(1, 2) + S(2, 1) + S(2, 2)) / 2.0, "Scc11");
    // This topology has one logical port, so a name it does not know falls back to Sdd11 where the
    // others return zero. Imbalance is the exception and stays zero.
    ExpectNear(value("Sdd21"), sdd11, "Sdd21");
    EXPECT_EQ(value("Imbalance"), C(0, 0));
}

TEST(BalancedParameters, PortListsAndGroups)
{
    int ports[4], n = 0;
    TopologyPort seBal[3] = {{1, 3, 0}, {2, 1, 2}, {}};
    GetBalancedPortList(kTopologySeBal, seBal, ports, n);
    ASSERT_EQ(n, 3);
    // The list comes out in ascending port order, not in the map's order of 3, 1, 2.
    EXPECT_EQ((std::vector<int>(ports, ports + n)), (std::vector<int>{1, 2, 3}));

    struct Case
    {
        int topology;
        std::vector<int> balanced;
        BalancedGroupSettings settings;
        std::vector<int> group;
    };
    BalancedGroupSettings stageOn4;
    // The index is zero-based, so this is port 4.
    stageOn4.portStage[3] = true;
    BalancedGroupSettings calibrated;
    calibrated.correctionOn = true;
    // Port 3 is listed as a partner of 4 to show that partners are not followed further: from {1,
    // 2}, port 2 brings in 4, but 4 does not bring in 3.
    calibrated.calibratedPairs = {{2, 4}, {3, 4}};
    BalancedGroupSettings calibratedOff = calibrated;
    // The same pairs must add nothing while correction is off.
    calibratedOff.correctionOn = false;
    const Case cases[] = {
        {kTopologyBal, {1, 2}, {}, {1, 2}},
        {kTopologyBal, {1, 2}, stageOn4, {1, 2, 4}},
        {kTopologyBal, {1, 2}, calibrated, {1, 2, 4}}, // 2 is in the group: its partner 4 joins
        {kTopologyBal, {1, 2}, calibratedOff, {1, 2}},
        {kTopologySeBal, {1, 2, 3}, calibrated, {1, 2, 3, 4}},
        {kTopologyBalBal, {1, 2, 3, 4}, stageOn4, {1, 2, 3, 4}},
        {0, {1, 2}, stageOn4, {}},
    };
    for (const Case& c : cases)
    {
        int group[4], count = 0;
        BuildBalancedPortGroup(c.settings, c.balanced.data(), c.topology, group, count);
        EXPECT_EQ((std::vector<int>(group, group + count)), c.group) << c.topology;
    }
}

// Stages that hand the balanced stage what it got, so that a test sees
// which elements of the group reached it.
class RecordingStages : public SimulatorStages
{
  public:
    using SimulatorStages::SimulatorStages;
    void ApplyBal(int, double, const SParam2x2& in, SParam2x2& out) override
    {
        balIn = in;
        out = in;
    }
    SParam2x2 balIn;
};

TEST(BalancedParameters, PairPositionsInsideALargerGroup)
{
    KnownDevice d;
    TopologyPort map[3] = {{2, 1, 4}, {}, {}};
    RecordingStages stages(kTopologyBal, map);
    const int balanced[2] = {1, 4};
    // Port 4 is third in the group but second in the pair. Picking elements by pair position would
    // deliver those of port 2 instead.
    const int group[3] = {1, 2, 4};
    C store[16] = {};
    SParamMatrix4 mixed;
    ASSERT_TRUE(ApplyBalancedFixture(stages, 0, 1e9, balanced, kTopologyBal, group, 3, kAllMeasured, d.s,
                                     store, mixed));
    EXPECT_EQ(stages.balIn.s[0], d.S(1, 1));
    // The 2-port order is S11, S21, S12, S22, so the transmission from port 1 to port 4 comes
    // second, unlike the row order of KnownDevice.
    EXPECT_EQ(stages.balIn.s[1], d.S(4, 1));
    EXPECT_EQ(stages.balIn.s[2], d.S(1, 4));
    EXPECT_EQ(stages.balIn.s[3], d.S(4, 4));
    // The whole three-port group goes through in one call, not pair by pair.
    EXPECT_EQ(stages.SingleEndedCalls(), 1);
}

TEST(BalancedParameters, AnUnmeasuredPortLeavesEverythingAsItWas)
{
    KnownDevice d;
    TopologyPort map[3] = {{2, 1, 2}, {2, 3, 4}, {}};
    SimulatorStages stages(kTopologyBalBal, map);
    // Only S44 is missing, and that alone must refuse the whole group.
    int measured[4][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 0}};
    const int ports[4] = {1, 2, 3, 4};
    C store[16] = {};
    SParamMatrix4 mixed;
    // A marker no conversion of this device would give, so that a write to the matrix shows up.
    mixed.at(1, 0) = C(9, 9);
    EXPECT_FALSE(
        ApplyBalancedFixture(stages, 0, 1e9, ports, kTopologyBalBal, ports, 4, measured, d.s, store, mixed));
    EXPECT_EQ(mixed.at(1, 0), C(9, 9));
    EXPECT_EQ(store[0], C(0, 0));
    // The refusal comes before any stage runs, not after a partial pass.
    EXPECT_EQ(stages.SingleEndedCalls(), 0);
    // A group of one port is refused too, even with every element measured.
    EXPECT_FALSE(ApplyBalancedFixture(stages, 0, 1e9, ports, kTopologyBalBal, ports, 1, kAllMeasured, d.s,
                                      store, mixed));
}

} // namespace
