// Balanced traces filled from live sweeps: a known 4-port behind the
// simulator's error boxes, corrected with a four-port set made from the
// simulator's own terms, converted by the channel's fixture simulator.
// Every value is compared with the mixed-mode value computed by hand from
// the device's single-ended matrix.

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <vector>

#include "fixture/fixturesimulator.h"

#include "engine_fixture.h"

namespace
{

using CD = std::complex<double>;

struct Expected
{
    std::string name;
    std::function<CD(const sim::SMatrix&)> value;
};

class BalancedFill : public EngineFixture
{
  protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_sim.Model().SetMatrix(KnownFourPort);
        InstallFourPortCalibration();
    }

    CFixtureSimulator& Fixture() { return *m_channel->GetFixtureSimulator(); }

    // Balanced traces with these names, then one single-ended "S21".
    void SetBalancedTraces(const std::vector<Expected>& expected)
    {
        std::vector<std::string> names(expected.size(), "S11");
        names.push_back("S21");
        SetTraces(names, "Smith(Re/Im)");
        for (size_t t = 0; t < expected.size(); ++t)
        {
            CTrace* trace = m_channel->GetTrace(int(t));
            trace->SetBalanced(1);
            trace->SetBalancedParameterName(expected[t].name);
        }
    }

    CD Value(int trace, int i)
    {
        return CD(m_channel->GetTrace(trace)->GetFormattedData()[i],
                  m_channel->GetTrace(trace)->GetFormattedData2()[i]);
    }

    // The largest error of each trace against its expected value, in the
    // displayed data and in the complex data that remote queries read.
    void ExpectTraces(const std::vector<Expected>& expected)
    {
        for (size_t t = 0; t < expected.size(); ++t)
        {
            double worst = 0;
            double worstComplex = 0;
            const CD* complexData = m_channel->GetTrace(int(t))->GetComplexData();
            for (int i = 0; i < m_channel->GetPoints(); ++i)
            {
                const sim::SMatrix s = KnownFourPort(Stimulus()[i]);
                const CD want = expected[t].value(s);
                const double scale = std::max(std::abs(want), 1e-3);
                worst = std::max(worst, std::abs(Value(int(t), i) - want) / scale);
                worstComplex = std::max(worstComplex, std::abs(complexData[i] - want) / scale);
            }
            EXPECT_LT(worst, 1e-4) << expected[t].name;
            EXPECT_LT(worstComplex, 1e-4) << expected[t].name << " (complex data)";
        }
        // The single-ended trace beside them shows the device's S21.
        const int se = int(expected.size());
        for (int i = 0; i < m_channel->GetPoints(); i += 50)
            EXPECT_LT(std::abs(Value(se, i) - KnownFourPort(Stimulus()[i])[1][0]), 1e-4) << i;
    }
};

// S(i, j) of the device, 1-based.
CD S(const sim::SMatrix& s, int i, int j)
{
    return s[size_t(i - 1)][size_t(j - 1)];
}

TEST_F(BalancedFill, BalBalTracesEqualTheHandComputedMixedModes)
{
    Fixture().SetEnabled(true);
    Fixture().SetBalancedTopology(kTopologyBalBal); // pairs (1, 2) and (3, 4)
    const std::vector<Expected> expected = {
        {"Sdd21",
         [](const sim::SMatrix& s) { return (S(s, 3, 1) - S(s, 3, 2) - S(s, 4, 1) + S(s, 4, 2)) / 2.0; }},
        {"Scc11",
         [](const sim::SMatrix& s) { return (S(s, 1, 1) + S(s, 1, 2) + S(s, 2, 1) + S(s, 2, 2)) / 2.0; }},
        {"Sdc12",
         [](const sim::SMatrix& s) { return (S(s, 1, 3) + S(s, 1, 4) - S(s, 2, 3) - S(s, 2, 4)) / 2.0; }},
        {"Scd22",
         [](const sim::SMatrix& s) { return (S(s, 3, 3) - S(s, 3, 4) + S(s, 4, 3) - S(s, 4, 4)) / 2.0; }},
        {"Imbalance1",
         [](const sim::SMatrix& s) { return -(S(s, 1, 3) - S(s, 1, 4)) / (S(s, 2, 3) - S(s, 2, 4)); }},
        {"Sdd21/Scc21",
         [](const sim::SMatrix& s)
         {
             return (S(s, 3, 1) - S(s, 3, 2) - S(s, 4, 1) + S(s, 4, 2)) /
                    (S(s, 3, 1) + S(s, 3, 2) + S(s, 4, 1) + S(s, 4, 2));
         }},
    };
    SetBalancedTraces(expected);
    ASSERT_EQ(Sweep(), 0);
    ExpectTraces(expected);
}

// A pair the user assigned: ports 1 and 3 ("+" on port 1). The group takes
// in the calibrated partners, so the pair sits inside a four-port group.
TEST_F(BalancedFill, BalOnAnAssignedPairFollowsItsLegs)
{
    Fixture().SetEnabled(true);
    Fixture().SetBalancedTopology(kTopologyBal);
    Fixture().SetTopologyPort(0, {2, 1, 3});
    const std::vector<Expected> expected = {
        {"Sdd11",
         [](const sim::SMatrix& s) { return (S(s, 1, 1) - S(s, 1, 3) - S(s, 3, 1) + S(s, 3, 3)) / 2.0; }},
        {"Scd11",
         [](const sim::SMatrix& s) { return (S(s, 1, 1) - S(s, 1, 3) + S(s, 3, 1) - S(s, 3, 3)) / 2.0; }},
        {"Sdc11",
         [](const sim::SMatrix& s) { return (S(s, 1, 1) + S(s, 1, 3) - S(s, 3, 1) - S(s, 3, 3)) / 2.0; }},
        {"Scc11",
         [](const sim::SMatrix& s) { return (S(s, 1, 1) + S(s, 1, 3) + S(s, 3, 1) + S(s, 3, 3)) / 2.0; }},
    };
    SetBalancedTraces(expected);
    ASSERT_EQ(Sweep(), 0);
    ExpectTraces(expected);
}

TEST_F(BalancedFill, SeBalTracesAndTheImbalance)
{
    Fixture().SetEnabled(true);
    Fixture().SetBalancedTopology(kTopologySeBal); // port 1 single-ended, pair (2, 3)
    const double r = std::sqrt(0.5);
    const std::vector<Expected> expected = {
        {"Sss11", [](const sim::SMatrix& s) { return S(s, 1, 1); }},
        {"Sds21", [r](const sim::SMatrix& s) { return (S(s, 2, 1) - S(s, 3, 1)) * r; }},
        {"Scs21", [r](const sim::SMatrix& s) { return (S(s, 2, 1) + S(s, 3, 1)) * r; }},
        {"Sdd22",
         [](const sim::SMatrix& s) { return (S(s, 2, 2) - S(s, 2, 3) - S(s, 3, 2) + S(s, 3, 3)) / 2.0; }},
        {"Imbalance", [](const sim::SMatrix& s) { return -S(s, 2, 1) / S(s, 3, 1); }},
    };
    SetBalancedTraces(expected);
    ASSERT_EQ(Sweep(), 0);
    ExpectTraces(expected);
}

// For a test's lifetime the channel's fixture simulator decides what a
// balanced trace measures, as in the main window.
const CChannel* QueriedChannel = nullptr;
struct ScopedFixtureQuery
{
    explicit ScopedFixtureQuery(const CChannel* channel)
    {
        QueriedChannel = channel;
        CTrace::SetFixtureQuery([](int)
                                { return QueriedChannel && QueriedChannel->IsFixtureSimEnabled() != 0; });
    }
    ~ScopedFixtureQuery()
    {
        CTrace::SetFixtureQuery(nullptr);
        QueriedChannel = nullptr;
    }
    ScopedFixtureQuery(const ScopedFixtureQuery&) = delete;
    ScopedFixtureQuery& operator=(const ScopedFixtureQuery&) = delete;
};

// A trace whose balanced name or balanced flag changes measures something
// else: its average starts again, so that the first sweep after the change
// shows the new parameter alone, as after a change of its parameter name.
TEST_F(BalancedFill, ChangingWhatAnAveragedTraceMeasuresStartsItsAverageAgain)
{
    const ScopedFixtureQuery query(m_channel.get());
    Fixture().SetEnabled(true);
    Fixture().SetBalancedTopology(kTopologyBalBal); // pairs (1, 2) and (3, 4)
    const Expected sdd21 = {"Sdd21", [](const sim::SMatrix& s)
                            { return (S(s, 3, 1) - S(s, 3, 2) - S(s, 4, 1) + S(s, 4, 2)) / 2.0; }};
    const Expected scc11 = {"Scc11", [](const sim::SMatrix& s)
                            { return (S(s, 1, 1) + S(s, 1, 2) + S(s, 2, 1) + S(s, 2, 2)) / 2.0; }};
    const Expected s11 = {"S11", [](const sim::SMatrix& s) { return S(s, 1, 1); }};
    SetBalancedTraces({sdd21});
    m_channel->SetAverageFactor(8);
    CTrace* trace = m_channel->GetTrace(0);
    trace->SetAveraging(true);
    for (int sweep = 0; sweep < 3; ++sweep)
        ASSERT_EQ(Sweep(), 0);
    ExpectTraces({sdd21});
    struct Step
    {
        std::function<void()> change;
        Expected now;
    };
    const Step steps[] = {
        {[&] { trace->SetBalancedParameterName("Scc11"); }, scc11},
        {[&] { trace->SetBalanced(0); }, s11},
        {[&] { trace->SetBalanced(1); }, scc11},
    };
    for (const Step& step : steps)
    {
        step.change();
        ASSERT_EQ(Sweep(), 0);
        ExpectTraces({step.now});
        EXPECT_EQ(trace->GetAveragingCount(), 2) << step.now.name;
    }
}

// The master switch changes what a balanced trace measures, and what the
// other traces measure while a single-ended stage is on: those averages
// start again; a trace it leaves as it was keeps averaging. A stage changed
// while the simulator is on starts them all again.
TEST_F(BalancedFill, TheMasterSwitchStartsTheAveragesOfTheTracesItChanges)
{
    const ScopedFixtureQuery query(m_channel.get());
    m_channel->SetFixtureSimEnabled(true);
    Fixture().SetBalancedTopology(kTopologyBalBal);
    const Expected sdd21 = {"Sdd21", [](const sim::SMatrix& s)
                            { return (S(s, 3, 1) - S(s, 3, 2) - S(s, 4, 1) + S(s, 4, 2)) / 2.0; }};
    const Expected s11 = {"S11", [](const sim::SMatrix& s) { return S(s, 1, 1); }};
    SetBalancedTraces({sdd21});
    m_channel->SetAverageFactor(8);
    CTrace* balanced = m_channel->GetTrace(0);
    CTrace* single = m_channel->GetTrace(1);
    balanced->SetAveraging(true);
    single->SetAveraging(true);
    for (int sweep = 0; sweep < 3; ++sweep)
        ASSERT_EQ(Sweep(), 0);
    struct Step
    {
        const char* what;
        std::function<void()> change;
        const Expected* now; // null: the single-ended trace measures through a stage
        int balancedCount;
        bool singleRestarts;
    };
    const Step steps[] = {
        {"off", [&] { m_channel->SetFixtureSimEnabled(false); }, &s11, 2, false},
        {"on", [&] { m_channel->SetFixtureSimEnabled(true); }, &sdd21, 2, false},
        // A stage changed under the switch restarts every average.
        {"port Z on",
         [&]
         {
             Fixture().SetPortImpedanceEnabled(true);
             Fixture().SetPortImpedance(0, {75, 0});
         },
         nullptr, 2, true},
        {"on again", [&] { m_channel->SetFixtureSimEnabled(true); }, nullptr, 3, false},
        {"off with port Z on", [&] { m_channel->SetFixtureSimEnabled(false); }, &s11, 2, true},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        const int singleBefore = single->GetAveragingCount();
        step.change();
        ASSERT_EQ(Sweep(), 0);
        if (step.now)
            ExpectTraces({*step.now});
        EXPECT_EQ(balanced->GetAveragingCount(), step.balancedCount);
        EXPECT_EQ(single->GetAveragingCount(), step.singleRestarts ? 2 : std::min(singleBefore + 1, 8));
    }
}

// With the simulator off the same traces measure their single-ended names.
TEST_F(BalancedFill, WithTheSimulatorOffTracesStaySingleEnded)
{
    Fixture().SetBalancedTopology(kTopologyBalBal);
    const std::vector<Expected> expected = {{"Sdd21", [](const sim::SMatrix& s) { return S(s, 1, 1); }}};
    SetBalancedTraces(expected);
    ASSERT_EQ(Sweep(), 0);
    ExpectTraces(expected);
}

} // namespace
