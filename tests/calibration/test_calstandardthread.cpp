/*
 * Exercises one calibration step, from the choice of a kit standard to the served measurement, and
 * the Done step that turns measured standards into a correction. A step writes its standard into
 * the channel's index table, leaves a request on the channel and waits until it is served, fails
 * or reaches a time limit. The tests run this with an engine on a simulated instrument, or with no
 * engine or a pretended one to reach the failing ends. The channel is the shared state: its index
 * table, pending request and measured marks show what a step left behind.
 */
#include <chrono>

#include "calibration_fixture.h"

namespace
{
using Pairs = std::vector<std::pair<int, int>>;

// Adds nothing to the fixture; it gives these tests a suite name of their own, while set-up and
// helpers such as Measure and ConnectReflect are inherited.
class StandardThread : public CalibrationSimTest
{
};
} // namespace

TEST(StandardPathList, PairsOfEachKind)
{
    // The open, load, thru and isolation kinds are driven by port, which is a port from 1 to 4 or
    // a path from 0 to 11, and their pair {1, 1} is a filler. The TRL kinds take their ports from
    // pair. An empty list is the answer to an unknown kind or a number outside the range.
    struct Case
    {
        int kind, port;
        std::pair<int, int> pair;
        bool oneDirection;
        Pairs want;
    } cases[] = {
        {kCalKindOpen, 3, {1, 1}, false, {{3, 3}}},
        {kCalKindLoad, 4, {1, 1}, false, {{4, 4}}},
        {kCalKindEcalLoad2, 2, {1, 1}, false, {{2, 2}}},
        {kCalKindThru, 1, {1, 1}, false, {{2, 1}, {1, 2}}},      // path 1 is (1, 2)
        {kCalKindIsolation, 9, {1, 1}, false, {{4, 2}, {2, 4}}}, // path 9 is (2, 4)
        {kCalKindThru, 0, {1, 1}, true, {{2, 1}}},               // S21 only
        {kCalKindTrlThru, 0, {1, 3}, false, {{3, 1}, {1, 3}}},
        {kCalKindTrlLineMatch, 0, {2, 4}, false, {{4, 2}, {2, 4}}},
        {kCalKindTrlThru2, 0, {1, 2}, false, {{2, 1}, {1, 2}}},
        {kCalKindTrlReflect, 1, {1, 2}, false, {{2, 1}}},
        {kCalKindTrlReflect, 2, {1, 2}, false, {{1, 2}}},
        {kCalKindTrlLineForward, 0, {1, 2}, false, {{2, 1}}},
        {kCalKindTrlLineReverse, 0, {1, 2}, false, {{1, 2}}},
        {kCalKindOpen, 5, {1, 1}, false, {}},
        {kCalKindThru, 12, {1, 1}, false, {}},
        {10, 1, {1, 2}, false, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StandardPathList(c.kind, c.port, c.pair, c.oneDirection), c.want)
            << c.kind << " " << c.port;
}

TEST(SubCalRequestRecord, PageSetsOnlyWhatItNeeds)
{
    SubCalRequest r;
    r.requestId = 23;
    r.kind = 1;
    r.portOrPair = 2;
    EXPECT_EQ(r.position, 0);
    EXPECT_EQ(r.portPair, std::make_pair(1, 1));
    const CalStandardThreadParam p;
    EXPECT_EQ(p.mainWindow, nullptr);
    EXPECT_EQ(p.kind, 0);
    // No channel is chosen by default, so a caller has to set one; the tests below use 0.
    EXPECT_EQ(p.channel, -1);
    EXPECT_EQ(p.port, 0);
    EXPECT_EQ(p.standardOffset, 0);
    EXPECT_EQ(p.portPair, std::make_pair(1, 1));
}

TEST_F(StandardThread, SelectionsAfterConstructionAndPresetAndOutsideValues)
{
    auto expectDefaults = [&]
    {
        EXPECT_EQ(m_channel->GetResponseOpenPort(), 1);
        EXPECT_EQ(m_channel->GetResponseShortPort(), 1);
        EXPECT_EQ(m_channel->GetOnePortCalPort(), 1);
        EXPECT_EQ(m_channel->GetResponseThruPair(), 0);
        EXPECT_EQ(m_channel->GetOnePathPairIndex(), 0);
        EXPECT_EQ(m_channel->GetTwoPortCalPair(), 0);
        EXPECT_EQ(m_channel->GetThreePortCalSet(), 0);
    };
    expectDefaults();
    // Valid values other than the defaults come first, so a refused value that reset a selection
    // would be noticed. Several are the top of their range: port 4, two-port pair 5, three-port
    // set 3 and thru path 11.
    m_channel->SetResponseOpenPort(4);
    m_channel->SetOnePortCalPort(3);
    m_channel->SetTwoPortCalPair(5);
    m_channel->SetThreePortCalSet(3);
    m_channel->SetResponseThruPair(11);
    // Values from outside the ranges (remote commands) change nothing.
    m_channel->SetResponseOpenPort(5);
    m_channel->SetOnePortCalPort(0);
    m_channel->SetTwoPortCalPair(6);
    m_channel->SetThreePortCalSet(-1);
    m_channel->SetResponseThruPair(12);
    EXPECT_EQ(m_channel->GetResponseOpenPort(), 4);
    EXPECT_EQ(m_channel->GetOnePortCalPort(), 3);
    EXPECT_EQ(m_channel->GetTwoPortCalPair(), 5);
    EXPECT_EQ(m_channel->GetThreePortCalSet(), 3);
    EXPECT_EQ(m_channel->GetResponseThruPair(), 11);
    m_channel->Preset();
    expectDefaults();
}

TEST_F(StandardThread, ReplacedRequestIsNoMeasurementOfTheFirst)
{
    const uint32_t first = m_channel->RequestStandardMeasurement({{1, 1}}, 0);
    const uint32_t second = m_channel->RequestStandardMeasurement({{2, 2}}, 0);
    int result = 5;
    EXPECT_FALSE(m_channel->IsStandardRequestServed(first, &result));
    // Only one request is held at a time: the second took the first one's place, and taking it
    // leaves nothing pending.
    EXPECT_EQ(m_channel->TakeStandardRequest(), second);
    EXPECT_FALSE(m_channel->IsMeasurePending());
    m_channel->CompleteStandardRequest(second, 0);
    EXPECT_TRUE(m_channel->IsStandardRequestServed(second, &result));
    EXPECT_EQ(result, 0);
    // Serving the second also ends the wait for the first, but with -1, so its caller does not
    // take the other standard's sweep for its own.
    EXPECT_TRUE(m_channel->IsStandardRequestServed(first, &result));
    EXPECT_EQ(result, -1);
    // Taken requests can no longer be withdrawn.
    EXPECT_FALSE(m_channel->WithdrawStandardRequest(second));
}

TEST_F(StandardThread, TriggerSignalledOnlyOutsideInternalAndAfterTheRequest)
{
    // The measurement thread waiting for a trigger looks at its requests
    // once per trigger, so the request must be there when the trigger comes.
    m_pretendRunning = true;
    g_CalStandardWaitLimitMs = 50;
    for (int source : {0, 1, 2, 3})
    {
        m_host.SetTriggerSource(source);
        m_singleTriggers = 0;
        m_pendingAtTrigger = false;
        EXPECT_FALSE(Measure(kCalKindOpen, 1));
        // Source 0 is the internal trigger, which needs no signal; each of the others gets exactly
        // one.
        EXPECT_EQ(m_singleTriggers, source == 0 ? 0 : 1) << source;
        if (source != 0)
        {
            // The pending state was noted at the moment of the trigger; if the step signalled
            // first and requested afterwards, this would be false.
            EXPECT_TRUE(m_pendingAtTrigger) << source;
        }
    }
}

TEST_F(StandardThread, AnEngineThatNeverServesEndsTheStepAtTheLimit)
{
    m_pretendRunning = true;
    g_CalStandardWaitLimitMs = 200;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Measure(kCalKindShort, 2));
    const auto spent = std::chrono::steady_clock::now() - start;
    // The lower bound proves that the step really waited for its limit; the upper one is wide to
    // allow for a slow machine.
    EXPECT_GE(spent, std::chrono::milliseconds(200));
    EXPECT_LT(spent, std::chrono::seconds(5));
    // The request is taken back, so no later sweep measures it unasked.
    EXPECT_FALSE(m_channel->IsMeasurePending());
    // The marks are indexed by standard class and port - 1, so this is the short (2) of port 2.
    EXPECT_EQ(m_channel->GetStandardMeasured(2, 1), 0);
}

TEST_F(StandardThread, NoMeasurementThreadFailsAtOnce)
{
    // Neither an engine nor the pretended one is set up here, so the step has to notice this
    // itself instead of waiting for its limit, and it must leave no request behind.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Measure(kCalKindLoad, 1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_FALSE(m_channel->IsMeasurePending());
}

TEST_F(StandardThread, AStoppedInstrumentEndsTheStepWithNoSetInstalled)
{
    // Reconnecting fails at once, so the lost instrument stays lost for the rest of the test.
    m_host.SetReconnectHandler([] { return false; });
    StartEngine();
    ConnectReflect(1, 1);
    ASSERT_TRUE(Measure(kCalKindOpen, 1));
    ConnectReflect(2, 1);
    ASSERT_TRUE(Measure(kCalKindShort, 1));
    ConnectReflect(3, 1);
    ASSERT_TRUE(Measure(kCalKindLoad, 1));
    // The instrument stops answering during a re-measured load: the step
    // fails and the load's earlier mark goes, its array now half rewritten.
    m_sim.SetAnswering(false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Measure(kCalKindLoad, 1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    StopEngine();
    // Only the load's mark is gone; the open measured before it is still good. Done needs all
    // three, so it returns 0 and installs nothing.
    EXPECT_EQ(m_channel->GetStandardMeasured(3, 0), 0);
    EXPECT_EQ(m_channel->GetStandardMeasured(1, 0), 1);
    m_channel->SetOnePortCalPort(1);
    EXPECT_EQ(FinishOnePortCal(*m_channel, Kit()), 0);
    EXPECT_EQ(m_channel->GetCalSet(CChannel::CalSlot::OnePort, 0), nullptr);
    EXPECT_EQ(m_channel->IsCorrectionOn(), 0);
    EXPECT_EQ(m_channel->GetCalType(1, 1), 0);
}

TEST_F(StandardThread, DoneWithAMissingStandardKeepsTheCorrectionAsItWas)
{
    StartEngine();
    MeasureReflects(1);
    m_channel->SetOnePortCalPort(1);
    ASSERT_EQ(FinishOnePortCal(*m_channel, Kit()), 1);
    // Port 2 gets only its open, so Done for it has to fail while port 1 is already corrected.
    ConnectReflect(1, 2);
    ASSERT_TRUE(Measure(kCalKindOpen, 2));
    StopEngine();
    m_channel->SetOnePortCalPort(2);
    EXPECT_EQ(FinishOnePortCal(*m_channel, Kit()), 0);
    EXPECT_EQ(m_channel->IsCorrectionOn(), 1);
    // Port 1 keeps the calibration type its own Done gave it; the failed one neither switches the
    // correction off nor replaces the set.
    EXPECT_EQ(m_channel->GetCalType(1, 1), 4);
    EXPECT_EQ(m_channel->GetCalSet(CChannel::CalSlot::OnePort, 1), nullptr);
    // The measured open waits for its short and load.
    EXPECT_EQ(m_channel->GetStandardMeasured(1, 1), 1);
}

TEST_F(StandardThread, TheOffsetNamesTheStandardOfTheKindTheSubClassKeyShowsWhereTheyLieApart)
{
    // Kit order: open, short, open, short, load, thru, load, unknown thru.
    // The Sub-class page's n-th key names the n-th standard of its kind;
    // counted by position from the first, the second open would be the
    // short behind it.
    CCalKit& kit = *GetCalKit(m_channel->GetCalKitIndex());
    // The kit is changed through a reference, so the step finds these types when it looks up the
    // channel's kit.
    kit.SetStandardType(1, CCalKit::kTypeShort);
    kit.SetStandardType(2, CCalKit::kTypeOpen);
    // Raised before the next two lines so that indexes 6 and 7 exist when their types are set.
    kit.SetStandardCount(8);
    kit.SetStandardType(6, CCalKit::kTypeLoad);
    kit.SetStandardType(7, CCalKit::kTypeUnknownThru);
    struct Case
    {
        int kind, port, offset;
        bool oneDirection, knownThruOnly;
        std::vector<int> entries;
        int want;
    } cases[] = {
        {kCalKindOpen, 1, 0, false, false, {0}, 0},
        {kCalKindOpen, 1, 1, false, false, {0}, 2},
        {kCalKindShort, 2, 1, false, false, {4}, 3},
        {kCalKindLoad, 3, 1, false, false, {8}, 6},
        {kCalKindThru, 1, 1, false, false, {12, 13}, 7},
        {kCalKindThru, 2, 0, true, true, {14}, 5},
        // More keys than standards of the kind: on by position, as before.
        {kCalKindOpen, 4, 2, false, false, {9}, 2},
    };
    for (const Case& c : cases)
    {
        // Clears the entry to a value no choice gives, so a result left over from an earlier case
        // cannot pass.
        for (int e : c.entries)
            m_channel->SetStandardIndexEntry(e, -1);
        CalStandardThreadParam param;
        param.mainWindow = this;
        param.kind = c.kind;
        param.channel = 0;
        param.port = c.port;
        param.standardOffset = c.offset;
        param.oneDirection = c.oneDirection;
        param.knownThruOnly = c.knownThruOnly;
        // The result is ignored because the measurement is bound to fail; the index entry is
        // written before that and is all that counts here.
        StandardMeasureThread(&param); // no measurement thread: the choice alone
        for (int e : c.entries)
            EXPECT_EQ(m_channel->GetStandardIndexTable()[size_t(e)], c.want)
                << "kind " << c.kind << " offset " << c.offset << " entry " << e;
    }
}

TEST_F(StandardThread, KitStandardsAreChosenWithTheOffsetAndSanitisedByDone)
{
    StartEngine();
    CalStandardThreadParam param;
    param.mainWindow = this;
    param.kind = kCalKindOpen;
    param.channel = 0;
    param.port = 2;
    param.standardOffset = 1; // the second open of the kit ("Open -F-")
    ConnectReflect(1, 2);
    ASSERT_EQ(StandardMeasureThread(&param), 1);
    // Port 2's open is entry (2 - 1) * 3 = 3, and the kit's second open is standard 1.
    EXPECT_EQ(m_channel->GetStandardIndexTable()[3], 1);
    param.kind = kCalKindThru;
    param.port = 1;
    param.standardOffset = 0;
    ConnectThru(1, 2);
    ASSERT_EQ(StandardMeasureThread(&param), 1);
    StopEngine();
    const int thru = Kit().FindStandardOfType(CCalKit::kTypeThru);
    EXPECT_EQ(m_channel->GetStandardIndexTable()[12], thru);
    EXPECT_EQ(m_channel->GetStandardIndexTable()[13], thru);
    EXPECT_EQ(m_channel->GetStandardMeasured(4, 0), 1);
    EXPECT_EQ(m_channel->GetStandardMeasured(4, 1), 1);
    // An entry naming no standard of the kit becomes standard 0.
    m_channel->SetStandardIndexEntry(5, Kit().GetStandardCount());
    m_channel->SetStandardIndexEntry(20, -3);
    m_channel->SanitizeStandardIndexTable(Kit().GetStandardCount());
    EXPECT_EQ(m_channel->GetStandardIndexTable()[5], 0);
    EXPECT_EQ(m_channel->GetStandardIndexTable()[20], 0);
    // A valid entry passes through unchanged; only those outside the kit are reset.
    EXPECT_EQ(m_channel->GetStandardIndexTable()[3], 1);
}
