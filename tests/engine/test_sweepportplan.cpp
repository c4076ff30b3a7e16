// The sweep port plan: parameter lists from traces and calibration, and the
// per-source lists made from them.

#include <gtest/gtest.h>

#include "engine/sweepportplan.h"

namespace
{

using Names = std::vector<std::string>;

// Wraps each name as an unbalanced trace (the false flag). Everything else keeps its default, so a
// test sets only the calibration or fixture fields it is about.
SweepParameterInputs Traces(const Names& names)
{
    SweepParameterInputs in;
    for (const auto& n : names)
        in.traces.push_back({n, false});
    return in;
}

std::vector<PortPairVector> Plan(const Names& names, int* result = nullptr)
{
    CSweepPortPlan plan;
    const int r = plan.SetFromParameters(names);
    if (result)
        *result = r;
    // GetPortLists fills this array from the front and CountSources tells how many slots count, so
    // a plan used here must not exceed ten sources.
    PortPairVector out[10];
    plan.GetPortLists(out);
    return std::vector<PortPairVector>(out, out + plan.CountSources());
}

} // namespace

TEST(SweepPortPlan, ParameterListsFromTracesAndCalibration)
{
    EXPECT_EQ(BuildSweepParameterNames(Traces({"S21"})), (Names{"S11", "S21"}));
    // Wave traces at sources 1 and 2 bring in the full two-port set, and their own names follow
    // the S-parameters.
    EXPECT_EQ(BuildSweepParameterNames(Traces({"A(1)", "B(2)"})),
              (Names{"S11", "S12", "S21", "S22", "A(1)", "B(2)"}));
    EXPECT_EQ(BuildSweepParameterNames(Traces({"S21", "S21", "S11"})), (Names{"S11", "S21"}));

    SweepParameterInputs four = Traces({"S11"});
    four.correctionOn = true;
    four.calMethodCode = 8;
    // 16 is the full 4x4 set, though only S11 is traced. With correction off, the same method code
    // adds nothing.
    EXPECT_EQ(BuildSweepParameterNames(four).size(), 16u);
    four.correctionOn = false;
    EXPECT_EQ(BuildSweepParameterNames(four), (Names{"S11"}));

    SweepParameterInputs pairs = Traces({"S31"});
    pairs.correctionOn = true;
    pairs.calMethodCode = 6;
    // Only the pair holding the traced ports 1 and 3 is expanded; {1, 2} adds no names.
    pairs.calibratedPairs = {{1, 2}, {1, 3}};
    EXPECT_EQ(BuildSweepParameterNames(pairs), (Names{"S11", "S13", "S31", "S33"}));

    // Balanced traces use the topology's ports and are not listed themselves.
    SweepParameterInputs balanced;
    balanced.traces = {{"Sdd21", true}};
    balanced.fixtureOn = true;
    // Given out of order to show that the names still come out by ascending port.
    balanced.balancedPorts = {3, 1};
    EXPECT_EQ(BuildSweepParameterNames(balanced), (Names{"S11", "S13", "S31", "S33"}));
}

TEST(SweepPortPlan, ListsBySourceThenReceiver)
{
    // Each pair is {receiver, source}, so S21 becomes {2, 1}.
    EXPECT_EQ(Plan({"S11", "S21"}), (std::vector<PortPairVector>{{{1, 1}, {2, 1}}}));
    EXPECT_EQ(Plan({"S11", "S12", "S21", "S22", "A(1)", "B(2)"}),
              (std::vector<PortPairVector>{{{1, 1}, {2, 1}}, {{1, 2}, {2, 2}}}));
    // Sources 1 and 3 leave no empty lists, and receiver 3 sorts ahead of 4 although S44 came
    // first.
    EXPECT_EQ(Plan({"S12", "S44", "S34"}), (std::vector<PortPairVector>{{{1, 2}}, {{3, 4}, {4, 4}}}));
    EXPECT_EQ(Plan({"R(2)", "B(2)"}), (std::vector<PortPairVector>{{{2, 2}}}));
    // The underscore form parses as {1, 2}, while the other three entries yield no pair.
    EXPECT_EQ(Plan({"S1_2", "S55", "", "X"}), (std::vector<PortPairVector>{{{1, 2}}}));
    int r = -1;
    EXPECT_TRUE(Plan({}, &r).empty());
    EXPECT_EQ(r, 0);
}

TEST(SweepPortPlan, EditingTheWorkingList)
{
    Names from = {"S11", "A(1)", "S21", "A(1)", "S22"};
    Names to = {"B(2)"};
    // Both duplicates move, landing after what the target already held.
    MoveParameterEntries("A(1)", from, to);
    EXPECT_EQ(from, (Names{"S11", "S21", "S22"}));
    EXPECT_EQ(to, (Names{"B(2)", "A(1)", "A(1)"}));
    Names list = {"S11", "S31", "S21", "S13", "S33", "S12"};
    // Reflections S11 and S33 go along with S31 and S13; names involving port 2 stay, in order.
    RemovePortPairParameters(1, 3, list);
    EXPECT_EQ(list, (Names{"S21", "S12"}));
}
