/*
 * Exercises a channel from its defaults through the dealing of traces to graphs, preset and
 * calibration storage to the moments when a trace's average starts over. The tests change a
 * channel through its setters and read the effect back from the channel, its graphs or its traces.
 * Some state lies outside the channel: the instrument data, the trace capacity and the colour
 * tables shared by all channels, so tests set these before the call that reads them. The averaging
 * tests share one helper that applies a change, feeds sweeps and works out the expected mean by
 * itself.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "channelfixture.h"
#include "fixture/fixturesimulator.h"
#include "model/trace.h"

namespace
{

TEST_F(ChannelTest, FreshChannelHasNoGraphOrTraceAndItsDefaults)
{
    // Built directly, since a channel from MakeChannel already has a trace and this test wants the
    // state before any is added.
    CChannel ch(3);
    EXPECT_EQ(ch.GetChannelIndex(), 3);
    EXPECT_EQ(ch.GetTraceCount(), 0);
    EXPECT_EQ(ch.GetGraphCount(), 0);
    EXPECT_EQ(ch.GetTrace(0), nullptr);
    ASSERT_NE(ch.GetSweepParameters(), nullptr);
    EXPECT_EQ(ch.GetPoints(), 201);
    EXPECT_EQ(ch.GetCwFrequency(), 100e6);
    EXPECT_EQ(ch.GetCalStart(), 0.0);
    EXPECT_EQ(ch.GetCalStop(), 1e15);
    EXPECT_EQ(ch.GetCalKit(), 10);
    EXPECT_EQ(ch.IsMarkerCouple(), 1);
    EXPECT_EQ(ch.IsTriggerContinuous(), 1);
    EXPECT_EQ(ch.IsTriggerSingle(), 0);
    EXPECT_EQ(ch.IsTriggerHold(), 0);
    EXPECT_EQ(ch.IsCorrectionOn(), 0);
    // The power limits come from the instrument data, not from fixed numbers, so they follow the
    // instrument the fixture describes.
    EXPECT_EQ(ch.GetPowerSweepStart(), Instrument().minSourcePower);
    EXPECT_EQ(ch.GetPowerSweepStop(), Instrument().maxSourcePower);
    // Slot 15 is the last of the 16 trace slots; its range is set although the channel has no
    // trace yet.
    EXPECT_EQ(ch.GetSearchRange(15).start, 1e6);
    EXPECT_EQ(ch.GetSearchRange(15).stop, 8.5e9);
    EXPECT_EQ(ch.GetPathLevelOffset(11), -100.0);
    EXPECT_EQ(ch.GetMeasureStatus(), 0);
    const SegmentTable& seg = ch.GetSegmentTable();
    // The size is asserted because the lines below read segment 0 and would run past an empty
    // table.
    ASSERT_EQ(seg.segments.size(), 1u);
    EXPECT_EQ(seg.segments[0].nState, 1);
    EXPECT_EQ(seg.segments[0].dStart, 1e6);
    EXPECT_EQ(seg.segments[0].dPoints, 2);
    EXPECT_EQ(seg.segments[0].dIfbw, 70000);
    // Port extensions: all zero and off, every port selected for the automatic extension.
    EXPECT_EQ(ch.GetPortExtState(), 0);
    for (int p = 0; p < 4; ++p)
    {
        EXPECT_EQ(ch.GetPortExtValue(p), 0.0);
        EXPECT_EQ(ch.GetPortLoss1On(p), 0);
        EXPECT_EQ(ch.GetPortLoss2On(p), 0);
        EXPECT_EQ(ch.GetPortLoss1(p), 0.0);
        EXPECT_EQ(ch.GetPortFreq2(p), 0.0);
        EXPECT_EQ(ch.GetPortLossAtDc(p), 0.0);
        EXPECT_EQ(ch.GetAutoPortExtSelected(p), 1);
    }
    EXPECT_EQ(ch.SetPortLoss2(2, 1.5), 2);
    EXPECT_EQ(ch.GetPortLoss2(2), 1.5);
}

TEST_F(ChannelTest, ColourTablesAreFilledOnceAndApplyToTraces)
{
    // The first channel sees to it that the shared tables are filled; the static getters then read
    // them without a channel.
    auto first = MakeChannel(0);
    EXPECT_EQ(CChannel::GetTraceColor(0), 0x0000FFFFu);
    EXPECT_EQ(CChannel::GetMemTraceColor(15), 0x00922775u);
    // Set through one channel, but stored in the table for all. The trace that first already has
    // takes the new colour too, as checked below.
    first->SetTraceColor(0, 0x00123456);
    // Building another channel must not fill the tables again, or slot 0 would be back at
    // 0x0000FFFF and the user's colour lost.
    auto second = MakeChannel(1);
    EXPECT_EQ(CChannel::GetTraceColor(0), 0x00123456u);
    EXPECT_EQ(second->GetTrace(0)->GetColor(), 0x00123456u);
    EXPECT_EQ(first->GetTrace(0)->GetColor(), 0x00123456u);
    // The added trace is at index 1 and takes the colours of slot 1, which nobody has changed.
    second->AddTraces(1);
    EXPECT_EQ(second->GetTrace(1)->GetColor(), 0x00FFFF00u);
    EXPECT_EQ(second->GetTrace(1)->GetMemoryColor(), 0x00C4C400u);
}

TEST_F(ChannelTest, AddTracesTakesParametersByPortCount)
{
    // The order with four ports: the first index runs fastest, so S11 to S41 come before S12.
    const std::vector<std::string> four{"S11", "S21", "S31", "S41", "S12", "S22", "S32", "S42",
                                        "S13", "S23", "S33", "S43", "S14", "S24", "S34", "S44"};
    struct Case
    {
        int ports, traces;
        std::vector<std::string> expected;
    };
    // With two ports there are four parameters, so the fifth trace begins again at S11. With one
    // port, and here with three, each trace gets S11.
    const Case cases[] = {
        {4, 16, four},
        {2, 5, {"S11", "S21", "S12", "S22", "S11"}},
        {1, 3, {"S11", "S11", "S11"}},
        {3, 2, {"S11", "S11"}},
    };
    for (const Case& c : cases)
    {
        // Has to be set before AddTraces, which picks the parameters by it.
        Instrument().portCount = c.ports;
        CChannel ch(0);
        ch.AddTraces(c.traces);
        ASSERT_EQ(ch.GetTraceCount(), c.traces);
        for (int i = 0; i < c.traces; ++i)
        {
            const CTrace* t = ch.GetTrace(i);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->GetParameterName(), c.expected[size_t(i)]) << c.ports << " ports, trace " << i;
            // Titles count from 1 while indexes count from 0: trace 0 is "Tr1".
            EXPECT_EQ(t->GetTitle(), "Tr" + std::to_string(i + 1));
            EXPECT_EQ(t->GetFormatName(), "Log Mag");
            EXPECT_EQ(t->GetDisplayType(), DisplayType::Rectangular);
        }
    }
    // Beyond 16 traces the colour tables end: no 17th trace.
    Instrument().portCount = 4;
    // The port count was set back to 4 because the last case left it at 3. Of the 20 traces asked
    // for, 16 are made.
    CChannel ch(0);
    ch.AddTraces(20);
    EXPECT_EQ(ch.GetTraceCount(), 16);
}

TEST_F(ChannelTest, GraphCountForLayoutTable)
{
    // The index is the layout code and the value its number of graphs. Several codes share a
    // number, as 3, 4 and 5 all give three graphs, so a code cannot be found from a graph count.
    const int expected[16] = {1, 2, 2, 3, 3, 3, 4, 4, 6, 6, 8, 8, 9, 12, 12, 16};
    for (int code = 0; code < 16; ++code)
        EXPECT_EQ(CChannel::GraphCountForLayout(code), expected[code]) << code;
    // Codes outside 0 to 15 give 0 graphs.
    EXPECT_EQ(CChannel::GraphCountForLayout(-1), 0);
    EXPECT_EQ(CChannel::GraphCountForLayout(16), 0);
}

TEST_F(ChannelTest, TracesAreDealtToGraphsRoundRobin)
{
    auto ch = MakeChannel();
    // Despite its name the method takes a layout code: code 7 stands for four graphs.
    ch->SetGraphCount(7);
    ch->SetTraceCount(6);
    ASSERT_EQ(ch->GetGraphCount(), 4);
    // Trace i goes to graph i modulo 4, so trace 4 is back in graph 0 and trace 5 in graph 1.
    EXPECT_EQ(ch->GetGraph(0)->traces, (std::vector<int>{0, 4}));
    EXPECT_EQ(ch->GetGraph(1)->traces, (std::vector<int>{1, 5}));
    EXPECT_EQ(ch->GetGraph(2)->traces, (std::vector<int>{2}));
    EXPECT_EQ(ch->GetGraph(3)->traces, (std::vector<int>{3}));
    // Graph 1 does not hold the channel's active trace, so its own active trace is the lowest it
    // has, 1 of {1, 5}.
    EXPECT_EQ(ch->GetGraph(1)->activeTrace, 1);

    // Two traces in four graphs: the last two stay empty and hidden.
    ch->SetTraceCount(2);
    EXPECT_TRUE(ch->GetGraph(2)->traces.empty());
    EXPECT_FALSE(ch->GetGraph(2)->shown);
    EXPECT_TRUE(ch->GetGraph(1)->shown);

    // An unknown layout leaves the graphs as they are.
    ch->SetGraphCount(16);
    // Code 16 is one past the table. Neither the graphs nor the stored layout code may change, or
    // the two would no longer agree.
    EXPECT_EQ(ch->GetGraphCount(), 4);
    EXPECT_EQ(ch->GetTraceLayout(), 7);
}

TEST_F(ChannelTest, TheGraphOfTheActiveTraceKeepsItWhenTracesAreDealtAgain)
{
    // Four traces in four graphs with trace 4 active; the graph that takes
    // trace 4 in a new deal has it as its active trace, not its lowest one.
    auto ch = MakeChannel();
    // Code 6 gives four graphs, so each has one trace and trace 3 is alone in the last.
    ch->SetGraphCount(6);
    ch->SetTraceCount(4);
    ch->SetActiveTrace(3);
    // Code 0 puts all four traces into one graph. Its lowest is 0, but the channel's active trace
    // 3 takes precedence.
    ch->SetGraphCount(0);
    ASSERT_EQ(ch->GetGraphCount(), 1);
    EXPECT_EQ(ch->GetGraph(0)->activeTrace, 3);
    // Code 1 deals {0, 2} and {1, 3}. Trace 3 moves to graph 1 and stays active there, while graph
    // 0 falls back to its lowest, 0.
    ch->SetGraphCount(1);
    EXPECT_EQ(ch->GetGraph(0)->activeTrace, 0);
    EXPECT_EQ(ch->GetGraph(1)->activeTrace, 3);
    // A new trace count deals again too: six traces in two graphs.
    ch->SetTraceCount(6);
    EXPECT_EQ(ch->GetGraph(1)->traces, (std::vector<int>{1, 3, 5}));
    EXPECT_EQ(ch->GetGraph(1)->activeTrace, 3);
    EXPECT_EQ(ch->GetGraph(0)->activeTrace, 0);
}

TEST_F(ChannelTest, ShrinkingTheTraceCountMovesTheActiveTrace)
{
    auto ch = MakeChannel();
    ch->SetTraceCount(4);
    ch->SetActiveTrace(3);
    ch->SetMaximizeTrace(1);
    // Earlier calls may have raised the counter, so the test compares with its value just before
    // the change.
    const int notices = ch->ViewRequests().activeChannelNotices;
    ch->SetTraceCount(2);
    EXPECT_EQ(ch->GetTraceCount(), 2);
    // Active trace 3 is gone with the count of 2, so the last remaining trace, index 1, takes
    // over. The view hears of it in exactly one notice that carries the new index.
    EXPECT_EQ(ch->GetActiveTrace(), 1);
    EXPECT_EQ(ch->ViewRequests().activeChannelNotices, notices + 1);
    EXPECT_EQ(ch->ViewRequests().lastActiveTrace, 1);
    EXPECT_EQ(ch->GetTrace(2), nullptr);
    EXPECT_EQ(ch->IsMaximizeTrace(), 0);
    // The same count again still re-deals and leaves maximize mode.
    ch->SetMaximizeTrace(1);
    ch->SetTraceCount(2);
    EXPECT_EQ(ch->IsMaximizeTrace(), 0);
    // Requests beyond the capacity are clamped.
    g_MaxTraces = 9;
    // The capacity is a global read at the time of the call: 40 requested traces become 9, not an
    // error and not an unchanged count.
    ch->SetTraceCount(40);
    EXPECT_EQ(ch->GetTraceCount(), 9);
}

TEST_F(ChannelTest, PresetReturnsToOneGraphAndOneTrace)
{
    auto ch = MakeChannel();
    // Everything from here to Preset moves a value off its default, so that each check below can
    // fail if Preset forgets it.
    ch->SetGraphCount(6);
    ch->SetTraceCount(4);
    ch->SetActiveTrace(2);
    ch->SetPortExtState(1);
    ch->SetPortExtValue(1, 1e-9);
    ch->SetStartStimulus(2e9, true);
    ch->SetTriggerModeFlags(0, 0, 1);
    ch->SetCorrectionOn(1);
    ch->Preset();
    EXPECT_EQ(ch->GetGraphCount(), 1);
    EXPECT_EQ(ch->GetTraceCount(), 1);
    EXPECT_EQ(ch->GetTraceLayout(), 0);
    EXPECT_EQ(ch->GetActiveTrace(), 0);
    EXPECT_EQ(ch->GetTrace(0)->GetParameterName(), "S11");
    EXPECT_EQ(ch->GetTrace(0)->IsActiveTrace(), 1);
    EXPECT_EQ(ch->GetPortExtState(), 0);
    EXPECT_EQ(ch->GetPortExtValue(1), 0.0);
    EXPECT_EQ(ch->GetStartStimulus(), 1e6);
    // The stimulus array must be worked out again as well; a start value reset alone would leave
    // the sweep points at the old 2 GHz.
    EXPECT_EQ(ch->GetStimulusArray()[0], 1e6);
    EXPECT_EQ(ch->IsTriggerContinuous(), 1);
    EXPECT_EQ(ch->IsTriggerHold(), 0);
    EXPECT_EQ(ch->IsCorrectionOn(), 0);
}

TEST_F(ChannelTest, DestroyingAChannelThatNeverAllocatedCalibration)
{
    auto ch = std::make_unique<CChannel>(0);
    EXPECT_EQ(ch->GetInstalledOpen(0), nullptr);
    // Freed twice without a single array allocated, and then once more by way of the destructor.
    // Each pass has to cope with null pointers and leave nothing that the next would free again.
    ch->FreeStandardArrays();
    ch->FreeStandardArrays();
    ch.reset();
}

TEST_F(ChannelTest, LazyArraysAppearOnFirstWriteWithOtherPointsZero)
{
    CChannel ch(0);
    EXPECT_EQ(ch.GetCollectedOpen(2), nullptr);
    // The first write allocates the array for port 2 of this standard only: port 1 and the short
    // stay null, as checked below.
    ch.SetCollectedOpenPoint(2, 7, {1.5f, -2.f});
    const auto* open = ch.GetCollectedOpen(2);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open[7], std::complex<float>(1.5f, -2.f));
    EXPECT_EQ(open[6], std::complex<float>(0, 0));
    // The array has its full length from the start, not just up to the point written, and a far
    // point reads zero.
    EXPECT_EQ(open[20000], std::complex<float>(0, 0));
    EXPECT_EQ(ch.GetCollectedOpen(1), nullptr);
    EXPECT_EQ(ch.GetCollectedShort(2), nullptr);

    // Each ECal state overwrites the port's one array.
    for (int state = 1; state <= 4; ++state)
        ch.SetEcalStatePoint(0, 3, {float(state), 0});
    EXPECT_EQ(ch.GetEcalState(0)[3], std::complex<float>(4, 0));

    // Two readings share a point and are stored side by side at 2 * point and 2 * point + 1, so
    // point 10 is found at 20 and 21.
    ch.SetPortPairReadingPoint(1, 10, {1, 2}, {3, 4});
    EXPECT_EQ(ch.GetPortPairReadings(1)[20], std::complex<double>(1, 2));
    EXPECT_EQ(ch.GetPortPairReadings(1)[21], std::complex<double>(3, 4));

    // Here the index is used as given, without doubling.
    ch.SetRawSourcePoint(3, 40001, {5, 6});
    EXPECT_EQ(ch.GetRawComplexArray(3)[40001], std::complex<float>(5, 6));
    ch.SetRawTransmissionPoint(11, 20000, {7, 8});
    EXPECT_EQ(ch.GetRawReceiverArray(11)[20000], std::complex<float>(7, 8));
}

TEST_F(ChannelTest, TrlReadingsMapTablesToGroups)
{
    CChannel ch(0);
    const int pair = 2, point = 5;
    // Each value tells where it was written: table 3, reading 2 holds 32. The readings of pair 2
    // lie in slots 8 to 11, from 4 * pair + s.
    for (int table = 0; table < 6; ++table)
        for (int s = 0; s < 4; ++s)
            ch.SetTrlTablePoint(table, 4 * pair + s, point, {float(10 * table + s), 0});
    std::complex<double> a[8], b[8], c[8];
    // Two tables feed each group, the even one its first four places and the odd one its last
    // four. The 32 from table 3 must thus arrive in b[6].
    ch.GetTrlReadings(pair, point, a, b, c);
    for (int s = 0; s < 4; ++s)
    {
        EXPECT_EQ(a[s].real(), 0 + s);
        EXPECT_EQ(a[4 + s].real(), 10 + s);
        EXPECT_EQ(b[s].real(), 20 + s);
        EXPECT_EQ(b[4 + s].real(), 30 + s);
        EXPECT_EQ(c[s].real(), 40 + s);
        EXPECT_EQ(c[4 + s].real(), 50 + s);
    }
}

TEST_F(ChannelTest, TrlFlagsArePerPairAndReadingsCompleteOnlyWithEveryTable)
{
    CChannel ch(0);
    ch.SetTrlThruMeasured(4, 1);
    ch.SetTrlReflectMeasured(4, 1, 1);
    ch.SetTrlLineMeasured(4, 0, 1);
    EXPECT_EQ(ch.GetTrlThruMeasured(4), 1);
    EXPECT_EQ(ch.GetTrlThruMeasured(3), 0);
    EXPECT_EQ(ch.GetTrlReflectMeasured(4, 0), 0);
    EXPECT_EQ(ch.GetTrlReflectMeasured(4, 1), 1);
    EXPECT_EQ(ch.GetTrlLineMeasured(4, 0), 1);
    EXPECT_EQ(ch.GetTrlLineMeasured(4, 1), 0);
    // Indexes outside the pairs and sides read 0 and change nothing.
    ch.SetTrlThruMeasured(6, 1);
    ch.SetTrlReflectMeasured(-1, 0, 1);
    ch.SetTrlLineMeasured(0, 2, 1);
    EXPECT_EQ(ch.GetTrlThruMeasured(6), 0);
    EXPECT_EQ(ch.GetTrlLineMeasured(0, 2), 0);
    ch.ClearTrlMeasured(4);
    // The three flags set above are added up, so one that was not cleared makes the sum differ
    // from 0.
    EXPECT_EQ(ch.GetTrlThruMeasured(4) + ch.GetTrlReflectMeasured(4, 1) + ch.GetTrlLineMeasured(4, 0), 0);
    // The pair index keeps to 0..5.
    ch.SetTrlPairIndex(3);
    // A bad index is ignored, not clamped: 6 would otherwise give 5 and -1 would give 0, and the
    // index would not stay at 3.
    ch.SetTrlPairIndex(6);
    ch.SetTrlPairIndex(-1);
    EXPECT_EQ(ch.GetTrlPairIndex(), 3);

    EXPECT_FALSE(ch.HasTrlReadings(1));
    // Pair 1 uses slots 4 to 7 in each of six tables, 24 in all. Everything but slot 7 of table 5
    // is written, and that one gap must keep the pair incomplete. A single point per slot is
    // enough.
    for (int table = 0; table < 6; ++table)
        for (int s = 0; s < 4; ++s)
            if (table != 5 || s != 3)
                ch.SetTrlTablePoint(table, 4 + s, 0, {1, 0});
    EXPECT_FALSE(ch.HasTrlReadings(1));
    ch.SetTrlTablePoint(5, 7, 0, {1, 0});
    EXPECT_TRUE(ch.HasTrlReadings(1));
    EXPECT_FALSE(ch.HasTrlReadings(0));
    EXPECT_FALSE(ch.HasTrlReadings(6));
}

TEST_F(ChannelTest, ClearAllCalibrationKeepsInstalledArrays)
{
    CChannel ch(0);
    // A value other than zero shows afterwards that the array kept its contents and was not merely
    // allocated again.
    ch.SetInstalledLoadPoint(0, 0, {1, 0});
    ch.SetCorrectionOn(1);
    ch.ClearAllCalibration();
    EXPECT_EQ(ch.IsCorrectionOn(), 0);
    ASSERT_NE(ch.GetInstalledLoad(0), nullptr);
    EXPECT_EQ(ch.GetInstalledLoad(0)[0], std::complex<float>(1, 0));
}

TEST_F(ChannelTest, CalPairQueries)
{
    CChannel ch(0);
    int p1 = -1, p2 = -1, p3 = -1;
    // Three ports need all three pairs among them; here {2, 4} is missing. A failed query returns
    // 0 and leaves the caller's variables alone, so p1 is still -1.
    ch.GetCalPorts() = {{1, 2}, {1, 4}};
    EXPECT_EQ(ch.GetThreePortList(p1, p2, p3), 0);
    EXPECT_EQ(p1, -1);
    ch.GetCalPorts() = {{1, 2}, {1, 4}, {2, 4}};
    EXPECT_EQ(ch.GetThreePortList(p1, p2, p3), 1);
    EXPECT_EQ(std::vector<int>({p1, p2, p3}), (std::vector<int>{1, 2, 4}));
    // A fourth pair brings in port 3, so this is no longer a set of three ports, even though the
    // three pairs before it are still there.
    ch.GetCalPorts() = {{1, 2}, {1, 4}, {2, 4}, {3, 4}};
    p1 = -1;
    EXPECT_EQ(ch.GetThreePortList(p1, p2, p3), 0);
    EXPECT_EQ(p1, -1);

    std::pair<int, int> pair{0, 0};
    int member = 0;
    // Port 4 is in three of the four pairs, and the first in the list is returned. member gets the
    // port number, 4, not the position in the pair.
    EXPECT_EQ(ch.FindCalPairWithPort(4, 0, pair, member), 1);
    EXPECT_EQ(pair, std::make_pair(1, 4));
    EXPECT_EQ(member, 4);
    // No pair has port 5, so pair keeps what the last successful query put there.
    EXPECT_EQ(ch.FindCalPairWithPort(5, 0, pair, member), 0);
    EXPECT_EQ(pair, std::make_pair(1, 4));

    ch.SetPointRange(100, 500, {2, 2});
    int first, last, span;
    ch.GetPointRange(first, last, span);
    EXPECT_EQ(first, 100);
    EXPECT_EQ(last, 500);
    // The span is last minus first, 400, which is one less than the number of points from 100 to
    // 500.
    EXPECT_EQ(span, 400);
    EXPECT_EQ(ch.GetCurrentPair(), std::make_pair(2, 2));
}

TEST_F(ChannelTest, StandardMeasurementRequestAndRunMode)
{
    CChannel ch(0);
    ch.SetCalMeasureKind(4);
    // The pairs are kept in the order given, {2, 1} before {1, 2}, and the kind set beforehand
    // survives the request.
    ch.RequestStandardMeasurement({{2, 1}, {1, 2}}, 1);
    EXPECT_EQ(ch.IsMeasurePending(), 1);
    EXPECT_EQ(ch.GetMeasureMode(), 1);
    EXPECT_EQ(ch.GetCalMeasureKind(), 4);
    EXPECT_EQ(ch.GetSweepPortList(), (std::vector<std::pair<int, int>>{{2, 1}, {1, 2}}));
    // Cleared first, so the checks below show that a new run mode raises its own flag and not the
    // general one.
    ch.GetSweepParameters()->SetChanged(0);
    ch.SetRunMode(0);
    EXPECT_EQ(ch.GetSweepParameters()->GetRunMode(), 0);
    EXPECT_EQ(ch.GetSweepParameters()->GetRunModeChanged(), 1);
    EXPECT_EQ(ch.GetSweepParameters()->IsChanged(), 0);
}

} // namespace

// A new averaging factor restarts the traces that average and shows in their
// tags; traces that do not average keep their own factor.
// A change of the correction between a trace's sweeps and its average: the
// channel's first trace averaging two-point sweeps of one value at a time.
struct AverageAcrossChanges
{
    // One step of a sequence: the change to apply and whether the average must start over because
    // of it. Steps build on each other, as the channel is not reset between them.
    struct Case
    {
        const char* what;
        std::function<void()> change;
        bool restarts;
    };

    // Two sweeps of `value`; the value the trace then shows.
    static double Sweeps(CTrace& t, double value)
    {
        // AveragePoint takes the new value in this variable and puts the average back into it, so
        // it must be loaded again before each call. What returns is the last point after the
        // second sweep.
        CTrace::Complex shown;
        for (int sweep = 0; sweep < 2; ++sweep)
            for (int i = 0; i < 2; ++i)
            {
                shown = CTrace::Complex(value, 0.0);
                t.AveragePoint(i, shown, false);
            }
        return shown.real();
    }

    // After each change two sweeps of a new level: on their own after a
    // restart, else in the running average of four.
    static void Check(CChannel& ch, const std::vector<Case>& cases)
    {
        // The factor is set first, because RestartAveraging below takes it from the channel. The
        // two points fit the loop in Sweeps.
        ch.SetAverageFactor(4);
        CTrace& t = *ch.GetTrace(0);
        t.SetPointCount(2);
        t.RestartAveraging(ch.GetAveragingFactor(), false);
        t.SetAveraging(true);
        // Fills the average with two sweeps of 1.0, which is where mean and count below begin. A
        // fatal check like this leaves only this function, which must return void for it.
        ASSERT_DOUBLE_EQ(Sweeps(t, 1.0), 1.0);
        double level = 1.0;
        double mean = 1.0;
        int count = 2;
        for (const Case& c : cases)
        {
            c.change();
            // Every step uses a new level, so sweeps left over from before a change would show in
            // the result.
            level += 2.0;
            const double shown = Sweeps(t, level);
            if (c.restarts)
            {
                // After a restart both sweeps have the same level, so their mean is the level
                // itself and two sweeps are counted.
                mean = level;
                count = 2;
            }
            else
                for (int sweep = 0; sweep < 2; ++sweep)
                {
                    // The weight of a new sweep is 1/n, with n held at the factor 4. From mean 1
                    // after two sweeps, level 3 gives 3/3 + 2/3 * 1 = 1.667 and then 3/4 + 3/4 *
                    // 1.667 = 2. A restart would show 3 instead.
                    const double n = std::min(++count, 4);
                    mean = level / n + (1.0 - 1.0 / n) * mean;
                }
            EXPECT_DOUBLE_EQ(shown, mean) << c.what;
        }
    }
};

// The port extensions correct the data before they are averaged: sweeps
// corrected with other extensions are not averaged in with the new ones.
TEST_F(ChannelTest, ChangedPortExtensionsRestartTheAverage)
{
    auto ch = MakeChannel();
    // The order of the steps matters. Values set while the extensions are off do not touch the
    // data, so the average goes on until they are switched on. From then on each real change
    // restarts it, while setting the same state or delay again does not.
    AverageAcrossChanges::Check(
        *ch, {
                 {"delay while off", [&] { ch->SetPortExtValue(0, 1e-9); }, false},
                 {"loss while off", [&] { ch->SetPortLoss1(0, 2.0); }, false},
                 {"switched on", [&] { ch->SetPortExtState(1); }, true},
                 {"the same state", [&] { ch->SetPortExtState(1); }, false},
                 {"delay", [&] { ch->SetPortExtValue(0, 2e-9); }, true},
                 {"the same delay", [&] { ch->SetPortExtValue(0, 2e-9); }, false},
                 {"loss 1 switched", [&] { ch->SetPortLoss1On(1, 1); }, true},
                 {"loss 1", [&] { ch->SetPortLoss1(1, 0.5); }, true},
                 {"frequency 1", [&] { ch->SetPortFreq1(1, 1e9); }, true},
                 {"loss 2 switched", [&] { ch->SetPortLoss2On(2, 1); }, true},
                 {"loss 2", [&] { ch->SetPortLoss2(2, 0.7); }, true},
                 {"frequency 2", [&] { ch->SetPortFreq2(2, 2e9); }, true},
                 {"loss at DC", [&] { ch->SetPortLossAtDc(3, 0.1); }, true},
                 {"switched off", [&] { ch->SetPortExtState(0); }, true},
             });
}

// Corrected and uncorrected sweeps are not averaged together.
TEST_F(ChannelTest, SwitchedCorrectionRestartsTheAverage)
{
    auto ch = MakeChannel();
    // Clearing the calibration switches the correction off and so counts as a change, but only
    // while it was on; the second clearing finds it off already and the average goes on.
    AverageAcrossChanges::Check(*ch, {
                                         {"switched on", [&] { ch->SetCorrectionOn(1); }, true},
                                         {"on again", [&] { ch->SetCorrectionOn(1); }, false},
                                         {"switched off", [&] { ch->SetCorrectionOn(0); }, true},
                                         {"off again", [&] { ch->SetCorrectionOn(0); }, false},
                                         {"on", [&] { ch->SetCorrectionOn(1); }, true},
                                         {"cleared", [&] { ch->ClearAllCalibration(); }, true},
                                         {"cleared again", [&] { ch->ClearAllCalibration(); }, false},
                                     });
}

TEST_F(ChannelTest, AverageFactorRestartsTheAveragingTraces)
{
    auto ch = MakeChannel();
    ch->SetTraceCount(2);
    // Both traces start with factor 16, but only trace 0 averages, so the new factor has to reach
    // one and pass the other by.
    ch->GetTrace(0)->RestartAveraging(16, false);
    ch->GetTrace(0)->SetAveraging(true);
    ch->GetTrace(1)->RestartAveraging(16, false);
    ch->SetAverageFactor(7);
    EXPECT_EQ(ch->GetAveragingFactor(), 7);
    EXPECT_EQ(ch->GetTrace(0)->GetAveragingFactor(), 7);
    // The count in the tag starts again at 1 along with the new factor; a trace that does not
    // average has an empty tag.
    EXPECT_EQ(ch->GetTrace(0)->GetAveragingTag(), "[Avg1/7]");
    EXPECT_EQ(ch->GetTrace(1)->GetAveragingFactor(), 16);
    EXPECT_EQ(ch->GetTrace(1)->GetAveragingTag(), "");
}

// A trace added to a channel takes the first balanced parameter of the
// channel's topology: SE-Bal and SE-SE-Bal have no "Sdd11", which would read
// zero there once the trace is made balanced. The traces there before keep
// theirs.
TEST_F(ChannelTest, AnAddedTraceTakesTheFirstBalancedParameterOfTheTopology)
{
    auto ch = MakeChannel();
    ch->SetTraceCount(1);
    // No topology below has this name as its first, so it would show if adding traces renamed the
    // one already there.
    ch->GetTrace(0)->SetBalancedParameterName("Scc11");
    for (auto [topology, first] : {std::pair{1, "Sss11"}, std::pair{2, "Sdd11"}, std::pair{3, "Sss11"},
                                   std::pair{4, "Sdd11"}})
    {
        // Set before the count is raised, because a trace takes its name at the moment it is
        // added.
        ch->GetFixtureSimulator()->SetBalancedTopology(topology);
        ch->SetTraceCount(3);
        EXPECT_EQ(ch->GetTrace(1)->GetBalancedParameterName(), first) << topology;
        EXPECT_EQ(ch->GetTrace(2)->GetBalancedParameterName(), first) << topology;
        EXPECT_EQ(ch->GetTrace(0)->GetBalancedParameterName(), "Scc11") << topology;
        // Drops traces 1 and 2 so that the next pass makes them anew; kept, they would still carry
        // the name from the topology before.
        ch->SetTraceCount(1);
    }
}
