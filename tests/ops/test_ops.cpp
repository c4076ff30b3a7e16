// The shared operations on a channel and trace given explicitly: each acts
// on the trace it is handed, never on the channel's active trace, and leaves
// the active trace as it was.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "channelfixture.h"
#include "ops/markers.h"
#include "ops/scale.h"

namespace
{
constexpr int kActive = 0;
constexpr int kTarget = 2;

class OpsOnATrace : public ChannelTest
{
  protected:
    void SetUp() override
    {
        ChannelTest::SetUp();
        channel = MakeChannel();
        channel->SetTraceCount(3);
        channel->SetMarkerCouple(0); // each trace keeps its own markers
        channel->SetActiveTrace(kActive);
    }
    CTrace& Trace(int t) { return *channel->GetTrace(t); }

    std::unique_ptr<CChannel> channel;
};

struct MarkerCase
{
    const char* name;
    std::function<bool(CChannel&)> run; // on kTarget
    bool applied;
    int markers;     // of kTarget afterwards
    bool reference;  // of kTarget afterwards
    int activeMarker; // of kTarget afterwards
};

TEST_F(OpsOnATrace, MarkerOperationsActOnTheTraceGiven)
{
    const std::vector<MarkerCase> cases{
        {"add three", [](CChannel& c) { int n = 0; return ops::AddMarkers(c, kTarget, 3, n) && n == 3; },
         true, 3, false, 3},
        {"add past fifteen stops at fifteen",
         [](CChannel& c) { int n = 0; return ops::AddMarkers(c, kTarget, 20, n) && n == 12; }, true, 15,
         false, 15},
        {"add none", [](CChannel& c) { int n = 0; return ops::AddMarkers(c, kTarget, 0, n); }, false, 15,
         false, 15},
        {"remove the active one", [](CChannel& c) { return ops::RemoveMarker(c, kTarget); }, true, 14,
         false, 14},
        {"reference on",
         [](CChannel& c) { return ops::ToggleReferenceMarker(c, kTarget) == ops::ReferenceChange::Added; },
         true, 14, true, ops::kReferenceMarker},
        {"marker 2 active", [](CChannel& c) { ops::MakeMarkerActive(c, kTarget, 2); return true; }, true,
         14, true, 2},
        {"reference off",
         [](CChannel& c)
         { return ops::ToggleReferenceMarker(c, kTarget) == ops::ReferenceChange::Removed; },
         true, 14, false, 14},
        {"remove all", [](CChannel& c) { return ops::RemoveAllMarkers(c, kTarget); }, true, 0, false, 0},
        {"nothing to remove", [](CChannel& c) { return ops::RemoveMarker(c, kTarget); }, false, 0, false,
         0},
        {"a trace that is not there",
         [](CChannel& c) { return ops::ToggleReferenceMarker(c, 5) != ops::ReferenceChange::None; }, false,
         0, false, 0},
    };
    for (const MarkerCase& c : cases)
    {
        EXPECT_EQ(c.run(*channel), c.applied) << c.name;
        EXPECT_EQ(Trace(kTarget).GetMarkerCount(), c.markers) << c.name;
        EXPECT_EQ(Trace(kTarget).IsReferenceMarkerOn() != 0, c.reference) << c.name;
        EXPECT_EQ(Trace(kTarget).Markers().GetActiveMarker(), c.activeMarker) << c.name;
        EXPECT_EQ(channel->GetActiveTrace(), kActive) << c.name;
        EXPECT_EQ(Trace(kActive).GetMarkerCount(), 0) << c.name;
        EXPECT_EQ(Trace(kActive).IsReferenceMarkerOn(), 0) << c.name;
    }
}

TEST_F(OpsOnATrace, MarkerValuesGoWhereTheMarkerSays)
{
    int added = 0;
    ASSERT_TRUE(ops::AddMarkers(*channel, kTarget, 2, added));
    MarkerPoint p;
    ASSERT_TRUE(ops::MarkerPointOf(*channel, kTarget, 2, p));
    p.value1 = 1.5e-9;
    Trace(kTarget).Markers().Markers()[1] = p;
    // -1: the trace's active marker, the last one added.
    MarkerPoint active;
    ASSERT_TRUE(ops::MarkerPointOf(*channel, kTarget, -1, active));
    EXPECT_EQ(active.value1, 1.5e-9);
    EXPECT_FALSE(ops::MarkerPointOf(*channel, kTarget, 3, p));
    EXPECT_FALSE(ops::MarkerPointOf(*channel, kTarget, ops::kReferenceMarker - 1, p));

    EXPECT_TRUE(ops::MarkerToRefValue(*channel, kTarget, 2));
    EXPECT_EQ(Trace(kTarget).GetRefValue(), 1.5e-9);
    EXPECT_TRUE(ops::MarkerToDelay(*channel, kTarget, 2));
    EXPECT_EQ(Trace(kTarget).GetElectricalDelay(), 1.5e-9);
    EXPECT_FALSE(ops::MarkerToDelay(*channel, kTarget, 3));
    EXPECT_EQ(Trace(kActive).GetElectricalDelay(), 0);
    EXPECT_NE(Trace(kActive).GetRefValue(), 1.5e-9);
}

struct RangeCase
{
    const char* name;
    int markers;
    bool reference;
    int first, second;
    bool stays;
};

TEST_F(OpsOnATrace, StatisticsRangeGoesOffWithoutItsMarkers)
{
    const std::vector<RangeCase> cases{
        {"both there", 3, false, 1, 3, true},
        {"second gone", 2, false, 1, 3, false},
        {"no numbered marker", 0, true, 16, 16, false},
        {"reference as the second", 1, true, 1, 16, true},
        {"reference off", 1, false, 1, 16, false},
    };
    for (const RangeCase& c : cases)
    {
        CTrace& t = Trace(kTarget);
        ops::RemoveAllMarkers(*channel, kTarget);
        int added = 0;
        ops::AddMarkers(*channel, kTarget, c.markers, added);
        if (c.reference)
            ops::ToggleReferenceMarker(*channel, kTarget);
        t.Markers().SetDeltaPair(c.first, c.second);
        t.SetStatisticsRangeOn(1);
        EXPECT_EQ(ops::StatisticsRangeMarkersExist(t), c.stays) << c.name;
        ops::FitStatisticsRange(t);
        EXPECT_EQ(t.IsStatisticsRangeOn() != 0, c.stays) << c.name;
    }
}

struct ScaleCase
{
    const char* name;
    std::function<bool(CChannel&)> run;
    bool changed;
    std::function<bool(const CTrace&)> holds; // on the trace it names
    int trace;
};

TEST_F(OpsOnATrace, ScaleSettersChangeOnlyTheirTrace)
{
    const double perDivision = Trace(kActive).GetScalePerDiv();
    const double refValue = Trace(kActive).GetRefValue();
    const int refPosition = Trace(kActive).GetRefPosition();
    const std::vector<ScaleCase> cases{
        {"per division", [](CChannel& c) { return ops::SetScalePerDivision(c, kTarget, 2.5); }, true,
         [](const CTrace& t) { return t.GetScalePerDiv() == 2.5; }, kTarget},
        {"per division again", [](CChannel& c) { return ops::SetScalePerDivision(c, kTarget, 2.5); },
         false, [](const CTrace& t) { return t.GetScalePerDiv() == 2.5; }, kTarget},
        {"reference value", [](CChannel& c) { return ops::SetRefValue(c, kTarget, -30); }, true,
         [](const CTrace& t) { return t.GetRefValue() == -30; }, kTarget},
        {"reference position", [](CChannel& c) { return ops::SetRefPosition(c, kTarget, 2); }, true,
         [](const CTrace& t) { return t.GetRefPosition() == 2; }, kTarget},
        {"a trace that is not there", [](CChannel& c) { return ops::SetRefValue(c, 7, 1); }, false,
         [](const CTrace&) { return true; }, kTarget},
    };
    for (const ScaleCase& c : cases)
    {
        EXPECT_EQ(c.run(*channel), c.changed) << c.name;
        EXPECT_TRUE(c.holds(Trace(c.trace))) << c.name;
        EXPECT_EQ(Trace(kActive).GetScalePerDiv(), perDivision) << c.name;
        EXPECT_EQ(Trace(kActive).GetRefValue(), refValue) << c.name;
        EXPECT_EQ(Trace(kActive).GetRefPosition(), refPosition) << c.name;
    }
}

// The divisions are the channel's active trace's: odd counts drop by one,
// then 4 to 30.
TEST_F(OpsOnATrace, DivisionsOfTheActiveTrace)
{
    const struct
    {
        int asked, kept;
    } cases[] = {{12, 12}, {13, 12}, {3, 4}, {41, 30}, {-5, 4}};
    for (const auto& c : cases)
    {
        Trace(kActive).SetDivisions(8);
        EXPECT_EQ(ops::SetDivisions(*channel, c.asked), c.kept != 8) << c.asked;
        EXPECT_EQ(ops::Divisions(*channel), c.kept) << c.asked;
        EXPECT_EQ(Trace(kActive).GetDivisions(), c.kept) << c.asked;
    }
    channel->SetActiveTrace(kTarget);
    EXPECT_TRUE(ops::SetDivisions(*channel, 16));
    EXPECT_EQ(Trace(kTarget).GetDivisions(), 16);
    EXPECT_EQ(Trace(kActive).GetDivisions(), 4);
}
} // namespace
