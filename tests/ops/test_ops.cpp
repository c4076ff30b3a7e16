// The shared operations on a channel and trace given explicitly: each acts
// on the trace it is handed, never on the channel's active trace, and leaves
// the active trace as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "channelfixture.h"
#include "core/globals.h"
#include "errcorr.h"
#include "ops/markers.h"
#include "engine/enginestate.h"
#include "engine/measurehost.h"
#include "ops/portextension.h"
#include "ops/scale.h"
#include "ops/timedomain.h"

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
    // In the Group Delay format the marker's value is the delay to take.
    Trace(kTarget).SetFormat("Group Delay");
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

// A pure delay: S = exp(-j 2 pi f tau) on every point of the channel's grid,
// formatted again with the trace's delay and the markers read again.
void FeedPureDelay(CChannel& channel, CTrace& t, double tau)
{
    const double* f = channel.GetStimulusArray();
    t.SetPointCount(channel.GetPoints());
    for (int i = 0; i < channel.GetPoints(); ++i)
        t.SetCorrectedPoint(i, std::polar(0.5, -2 * M_PI * f[i] * tau));
    t.ReformatTrace(g_pErrCorr, f);
    t.UpdateMarkerValues(channel);
}

TEST_F(OpsOnATrace, MarkerToDelayTakesTheGroupDelayBeforeTheDelayInEveryFormat)
{
    constexpr double kTau = 3.7e-9;
    int added = 0;
    ASSERT_TRUE(ops::AddMarkers(*channel, kTarget, 1, added));
    CTrace& t = Trace(kTarget);
    const double* f = channel->GetStimulusArray();
    const int n = channel->GetPoints();
    ASSERT_GT(n, 2);
    // Between two points, and on one.
    for (double x : {0.5 * (f[n / 3] + f[n / 3 + 1]), f[n / 2]})
        for (const char* format : {"Log Mag", "Phase", "Group Delay", "Smith(Lin)", "SWR"})
        {
            t.SetFormat(format);
            t.SetElectricalDelay(0);
            t.Markers().SetMarkerStimulus(0, x);
            FeedPureDelay(*channel, t, kTau);
            ASSERT_TRUE(ops::MarkerToDelay(*channel, kTarget, 1)) << format;
            // (The phases are those of the formats: single precision.)
            EXPECT_NEAR(t.GetElectricalDelay(), kTau, kTau * 1e-6) << format << " at " << x;
            // With the delay in force a second press changes nothing.
            const double first = t.GetElectricalDelay();
            FeedPureDelay(*channel, t, kTau);
            ASSERT_TRUE(ops::MarkerToDelay(*channel, kTarget, 1)) << format;
            EXPECT_NEAR(t.GetElectricalDelay(), first, kTau * 1e-6) << format << " second press at " << x;
        }
}

TEST_F(OpsOnATrace, MarkerToDelayStaysWithinTheDelayRange)
{
    int added = 0;
    ASSERT_TRUE(ops::AddMarkers(*channel, kTarget, 1, added));
    CTrace& t = Trace(kTarget);
    t.SetFormat("Group Delay");
    for (double v : {25.0, -25.0})
    {
        t.SetElectricalDelay(0);
        t.Markers().Markers()[0].value1 = v;
        ASSERT_TRUE(ops::MarkerToDelay(*channel, kTarget, 1));
        EXPECT_EQ(t.GetElectricalDelay(), std::copysign(ops::kMaxElectricalDelay, v));
    }
}

// Two segments meeting at 2 GHz, each a pure delay of its own: Marker ->
// Electrical Delay takes what the Group Delay format shows at the marker's
// point, the first of the two where the marker is set by its frequency.
TEST_F(OpsOnATrace, MarkerToDelayAtAFrequencyTwoSegmentsShare)
{
    // Below half a turn over a step of 333 MHz.
    constexpr double kTau1 = 0.4e-9, kTau2 = 1.1e-9, kShared = 2e9;
    SegmentTable& table = channel->GetSegmentTable();
    table.segments.clear();
    for (const auto& [start, stop] : {std::pair{1e9, kShared}, {kShared, 3e9}})
    {
        SweepSegment s = SweepSegment::Default();
        s.nState = 1;
        s.dStart = start;
        s.dStop = stop;
        s.dPoints = 4;
        table.segments.push_back(s);
    }
    ASSERT_EQ(channel->SetSweepType(SweepType::Segment), 1);
    const int n = channel->GetPoints(), first = 3;
    const double* f = channel->GetStimulusArray();
    ASSERT_EQ(n, 8);
    ASSERT_EQ(f[first], kShared);
    ASSERT_EQ(f[first + 1], kShared);
    int added = 0;
    ASSERT_TRUE(ops::AddMarkers(*channel, kTarget, 1, added));
    CTrace& t = Trace(kTarget);
    auto feed = [&]
    {
        t.SetPointCount(n);
        for (int i = 0; i < n; ++i)
            t.SetCorrectedPoint(i, std::polar(0.5, -2 * M_PI * f[i] * (i <= first ? kTau1 : kTau2)));
        t.ReformatTrace(g_pErrCorr, f);
    };
    // The oracle: the Group Delay format's values at the two points.
    t.SetFormat("Group Delay");
    feed();
    const double shown[2] = {t.GetFormattedData()[first], t.GetFormattedData()[first + 1]};
    EXPECT_NEAR(shown[0], kTau1, kTau1 * 1e-5);
    t.SetFormat("Phase");
    for (int k = 0; k < 2; ++k)
    {
        t.SetElectricalDelay(0);
        t.SetDelayOn(false);
        channel->SetMarkerStimulus(kTarget, 0, 1e9);
        channel->SetMarkerStimulus(kTarget, 0, kShared, first + k);
        feed();
        ASSERT_TRUE(ops::MarkerToDelay(*channel, kTarget, 1)) << k;
        EXPECT_NEAR(t.GetElectricalDelay(), shown[k], kTau1 * 1e-5) << "point " << first + k;
    }
    // By its frequency alone: the first point.
    t.SetElectricalDelay(0);
    t.SetDelayOn(false);
    channel->SetMarkerStimulus(kTarget, 0, 1e9);
    channel->SetMarkerStimulus(kTarget, 0, kShared);
    feed();
    ASSERT_TRUE(ops::MarkerToDelay(*channel, kTarget, 1));
    EXPECT_NEAR(t.GetElectricalDelay(), shown[0], kTau1 * 1e-5);
}

TEST_F(OpsOnATrace, DiscreteMarkerLandsOnTheNearestPointWhoeverMovesIt)
{
    int added = 0;
    ASSERT_TRUE(ops::AddMarkers(*channel, kTarget, 1, added));
    ASSERT_TRUE(ops::AddMarkers(*channel, kActive, 1, added));
    const double* f = channel->GetStimulusArray();
    const int n = channel->GetPoints();
    ASSERT_GT(n, 12);
    const double step = f[11] - f[10];
    ASSERT_TRUE(ops::SetMarkerDiscrete(*channel, kTarget, 1, 1));
    struct Case
    {
        double x;
        double expected;
    } cases[] = {{f[10] + 0.3 * step, f[10]},
                 {f[10] + 0.7 * step, f[11]},
                 {f[10], f[10]},
                 {f[n - 1] + 5 * step, f[n - 1]}};
    for (const Case& c : cases)
    {
        channel->SetMarkerStimulus(kTarget, 0, c.x);
        EXPECT_EQ(Trace(kTarget).Markers().GetMarkerStimulus(0), c.expected) << c.x;
    }
    // Coupled: the discrete marker of the other trace lands on a point, the
    // marker that is not discrete stays where it is put.
    channel->SetMarkerCouple(1);
    const double between = f[20] + 0.6 * step;
    channel->SetMarkerStimulus(kActive, 0, between);
    EXPECT_EQ(Trace(kTarget).Markers().GetMarkerStimulus(0), f[21]);
    EXPECT_EQ(Trace(kActive).Markers().GetMarkerStimulus(0), between);
}

TEST_F(OpsOnATrace, TransformSwitchRemapsTheTracesOwnMarkersDiscreteOnesOntoPoints)
{
    int added = 0;
    ASSERT_TRUE(ops::AddMarkers(*channel, kTarget, 2, added));
    ASSERT_TRUE(ops::AddMarkers(*channel, kActive, 1, added));
    CTrace& t = Trace(kTarget);
    const double* f = channel->GetStimulusArray();
    const int n = channel->GetPoints();
    ASSERT_GT(n, 40);
    ASSERT_TRUE(ops::SetMarkerDiscrete(*channel, kTarget, 1, 1));
    channel->SetMarkerStimulus(kActive, 0, f[n / 4]);
    const auto onAxis = [n](const double* axis, double x)
    {
        for (int i = 0; i < n; ++i)
            if (axis[i] == x)
                return true;
        return false;
    };
    // Marker 1 is discrete, marker 2 is not; both start on the same point.
    // The mapping between the axes is a proportion: on some points it does
    // not come out exactly on the other axis's point, and only the discrete
    // marker is put on one.
    int offPoint = 0;
    for (int i = 1; i < n - 1; i += 3)
    {
        channel->SetMarkerStimulus(kTarget, 0, f[i]);
        channel->SetMarkerStimulus(kTarget, 1, f[i]);
        for (bool on : {true, false})
        {
            ASSERT_TRUE(ops::SetTransform(*channel, kTarget, on));
            const double* axis = on ? t.GetTimeDomainAxis() : channel->GetStimulusArray();
            ASSERT_NE(axis, nullptr);
            EXPECT_TRUE(onAxis(axis, t.Markers().GetMarkerStimulus(0)))
                << "discrete marker from point " << i << (on ? " on the time axis" : " back");
            offPoint += !onAxis(axis, t.Markers().GetMarkerStimulus(1));
        }
    }
    EXPECT_GT(offPoint, 0) << "no point whose mapping misses the other axis: the case shows nothing";
    // The active trace, whose transform stayed off, keeps its marker.
    EXPECT_EQ(Trace(kActive).Markers().GetMarkerStimulus(0), f[n / 4]);
}

TEST_F(OpsOnATrace, DiscreteMarkerTargetSearchesStepFromPointToPoint)
{
    int added = 0;
    ASSERT_TRUE(ops::AddMarkers(*channel, kTarget, 1, added));
    CTrace& t = Trace(kTarget);
    const double* f = channel->GetStimulusArray();
    const int n = channel->GetPoints();
    ASSERT_GT(n, 40);
    // Crossings of 0 near points 4.7, 14.7 and 24.7, none on a point.
    for (int i = 0; i < n; ++i)
        t.SetFormattedPoint(i, std::cos(M_PI * (i + 0.3) / 10.0));
    t.Markers().SetTargetValue(0, 0.0);
    t.Markers().SetTargetTransition(0, 2);
    ASSERT_TRUE(ops::SetMarkerDiscrete(*channel, kTarget, 1, 1));
    channel->SetMarkerStimulus(kTarget, 0, f[0]);
    for (int expected : {5, 15, 25})
    {
        channel->MarkerSearchTarget(kTarget, 0, SearchFunction::TargetRight, 0);
        EXPECT_EQ(t.Markers().GetMarkerStimulus(0), f[expected]);
    }
    for (int expected : {24, 14, 4})
    {
        channel->MarkerSearchTarget(kTarget, 0, SearchFunction::TargetLeft, 0);
        EXPECT_EQ(t.Markers().GetMarkerStimulus(0), f[expected]);
    }
    // The plain search takes the point nearest the crossing.
    channel->SetMarkerStimulus(kTarget, 0, f[12]);
    channel->MarkerSearchTarget(kTarget, 0, SearchFunction::Target, 0);
    EXPECT_EQ(t.Markers().GetMarkerStimulus(0), f[15]);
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

// A port extension host whose measurement thread takes each request at
// once: it counts the requests it took, remembers the last one, and serves
// each as failed when `failEach` (a sweep that ended early).
struct PortExtensionTestHost : ops::IPortExtensionHost
{
    CChannel* channel = nullptr;
    int channelIndex = 0;
    bool failEach = false;
    std::atomic<int> request{0};
    std::atomic<uint32_t> served{0};
    std::atomic<uint32_t> failed{0};
    int taken = 0;
    int requests = 0;
    CChannel* GetChannel(int index) override { return index == channelIndex ? channel : nullptr; }
    CCalKit* GetCalKit(int) override { return nullptr; }
    int GetTriggerSource() override { return CodeOf(TriggerSource::Internal); }
    void SignalTrigSingle() override {}
    void SetStatusPane(int, int) override {}
    bool IsMeasurementRunning() override
    {
        if (const int r = request.exchange(0); r != 0)
        {
            taken = r;
            ++requests;
            if (failEach)
                ++failed;
            ++served;
        }
        return true;
    }
    std::atomic<int>& PortExtensionRequest() override { return request; }
    std::atomic<uint32_t>& PortExtensionServed() override { return served; }
    std::atomic<uint32_t>& PortExtensionFailed() override { return failed; }
};

// A channel of 201 points over 0.8-1.2 GHz for the port extension runs.
void SetUpPortExtensionChannel(CChannel& channel)
{
    channel.SetStimulusAll(0.8e9, 1.2e9, 1.0e9, 0.4e9);
    channel.SetSweepPoints(201, true);
}

// A standard request of a calibration on one link waits while another link
// runs the automatic port extension on the same channel: each request keeps
// the ports it asked for. The port extension's list is its own; before, it
// replaced the standard's pairs, and the standard was then measured on the
// port extension's ports.
TEST(PortExtensionRequest, AStandardWaitingMeanwhileKeepsItsPairs)
{
    PortExtensionTestHost host;
    CChannel channel(0);
    SetUpPortExtensionChannel(channel);
    host.channel = &channel;
    const std::vector<std::pair<int, int>> thru = {{2, 1}, {1, 2}};
    channel.RequestStandardMeasurement(thru, 0);

    ASSERT_EQ(ops::RunAutoPortExtension(host, {0, {3, 4}}), 1);
    EXPECT_EQ(channel.GetPortExtensionPorts(), (std::vector<std::pair<int, int>>{{3, 3}, {4, 4}}));
    EXPECT_EQ(channel.GetSweepPortList(), thru) << "the waiting standard's pairs were replaced";
    EXPECT_TRUE(channel.IsMeasurePending());
}

// A run raises the request naming its own channel, not the active one the
// measurement thread would otherwise measure.
TEST(PortExtensionRequest, NamesTheChannelOfTheRun)
{
    PortExtensionTestHost host;
    host.channelIndex = 1;
    CChannel channel(1);
    SetUpPortExtensionChannel(channel);
    host.channel = &channel;

    ASSERT_EQ(ops::RunAutoPortExtension(host, {1, {2}}), 1);
    EXPECT_EQ(PortExtensionRequestChannel(host.taken), 1);
}

// With the RF output off the receivers read only noise: a run measures
// nothing and changes none of the channel's settings.
TEST(PortExtensionRequest, NoneWhileTheRfOutputIsOff)
{
    PortExtensionTestHost host;
    CChannel channel(0);
    SetUpPortExtensionChannel(channel);
    host.channel = &channel;
    struct RfOff
    {
        RfOff() { EngineState().rfOutputSetting = 0; }
        ~RfOff() { EngineState().rfOutputSetting = 1; }
    };
    {
        RfOff off;
        EXPECT_FALSE(ops::CanMeasurePortExtension(channel));
        EXPECT_EQ(ops::RunAutoPortExtension(host, {0, {1}}), 0);
    }
    EXPECT_EQ(host.requests, 0);
    EXPECT_EQ(channel.GetPortExtState(), 0);
    EXPECT_EQ(channel.GetPortLoss1On(0), 0);
    EXPECT_TRUE(ops::CanMeasurePortExtension(channel));
}

// A request whose sweep ended early (a device error) leaves the extensions
// off and the run reports it.
TEST(PortExtensionRequest, ServedWithoutAnEstimateSwitchesNothingOn)
{
    PortExtensionTestHost host;
    host.failEach = true;
    CChannel channel(0);
    SetUpPortExtensionChannel(channel);
    host.channel = &channel;

    EXPECT_EQ(ops::RunAutoPortExtension(host, {0, {1, 2}}), 0);
    EXPECT_EQ(host.served, 1u);
    EXPECT_EQ(channel.GetPortExtState(), 0);
    EXPECT_EQ(channel.GetPortLoss1On(0), 0);
    EXPECT_EQ(channel.GetPortLoss2On(1), 0);
}

} // namespace
