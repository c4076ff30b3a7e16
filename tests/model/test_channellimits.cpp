// The limit test of a channel's trace follows every change that moves its
// points or its limit line: a trace 10 dB over its line fails after each.
#include <functional>
#include <string>

#include "channelfixture.h"
#include "core/crcfile.h"
#include "errcorr.h"
#include "testfolder.h"

namespace
{

class ChannelLimits : public ChannelTest
{
  public:
    // A 0 dB trace with its test on against an upper line at -10 dB from
    // 2.5 to 3.5 GHz, on a sweep of 1 to 2 GHz that the line does not reach.
    std::unique_ptr<CChannel> Baseline()
    {
        auto ch = MakeChannel();
        ch->SetStimulusAll(1e9, 2e9, 1.5e9, 1e9);
        ch->SetSweepPoints(21, true);
        CTrace* t = ch->GetTrace(0);
        t->SetFormat("Log Mag");
        t->AddLimitSegment({1, 2.5e9, 3.5e9, -10, -10});
        t->SetLimitTestOn(1);
        return ch;
    }

    // One complete sweep of a flat 0 dB response through the trace's chain;
    // true when its limit test passes.
    static bool SweepPasses(CChannel& ch)
    {
        CTrace* t = ch.GetTrace(0);
        const int n = ch.GetPoints();
        t->SetPointCount(n);
        for (int i = 0; i < n; ++i)
            t->SetCorrectedPoint(i, {1.0, 0.0});
        t->SetBlockRange(0, n);
        CErrCorr calc;
        t->ProcessBlock(&calc, ch.GetStimulusArray());
        return t->IsLimitPassed() != 0;
    }

    void SaveLimitFile(const std::string& path, const LimitSegment& row)
    {
        auto source = MakeChannel(1);
        source->GetTrace(0)->AddLimitSegment(row);
        CCrcFile f(true, path);
        ASSERT_TRUE(f.Open());
        source->SaveLimitTable(f, 0);
        f.Close();
    }

    TestFolder folder;
};

TEST_F(ChannelLimits, EveryChangeThatBringsTheLineOverTheTraceFailsIt)
{
    const struct
    {
        const char* change;
        std::function<void(ChannelLimits&, CChannel&)> apply;
    } cases[] = {
        {"span", [](ChannelLimits&, CChannel& ch) { ch.SetStimulusAll(2e9, 3e9, 2.5e9, 1e9); }},
        {"stop", [](ChannelLimits&, CChannel& ch) { ch.SetStopStimulus(3e9, true); }},
        {"stop, then the stimulus menus' rebuild",
         [](ChannelLimits&, CChannel& ch)
         {
             ch.SetStopStimulus(3e9, false);
             ch.ApplyStimulus();
             ch.RecalcTraceAxes();
         }},
        {"segment sweep",
         [](ChannelLimits&, CChannel& ch)
         {
             SweepSegment s;
             s.nState = 1;
             s.dStart = 2.6e9;
             s.dStop = 3e9;
             s.dPoints = 5;
             ch.GetSegmentTable().segments = {s};
             ASSERT_EQ(ch.SetSweepType(3), 1);
         }},
        {"segment edited", [](ChannelLimits&, CChannel& ch)
         { ch.GetTrace(0)->SetLimitSegment(1, 1e9, 2e9, -10, -10, 0); }},
        {"segment added",
         [](ChannelLimits&, CChannel& ch) {
             ch.GetTrace(0)->AddLimitSegment({1, 1e9, 2e9, -10, -10});
         }},
        {"table replaced",
         [](ChannelLimits&, CChannel& ch) {
             ch.GetTrace(0)->ReplaceLimitSegments({{1, 1e9, 2e9, -10, -10}});
         }},
        {"stimulus offset",
         [](ChannelLimits&, CChannel& ch) { ch.GetTrace(0)->SetLimitStimulusOffset(-1.5e9); }},
        {"table file loaded",
         [](ChannelLimits& test, CChannel& ch)
         {
             const std::string path = test.folder.File("over.lim");
             test.SaveLimitFile(path, {1, 1e9, 2e9, -10, -10});
             CCrcFile f(false, path);
             ASSERT_TRUE(f.Open());
             ASSERT_EQ(ch.LoadLimitTable(f, 0), 1);
         }},
        {"state recalled",
         [](ChannelLimits& test, CChannel& ch)
         {
             // The same trace and line, saved from a sweep of 2 to 3 GHz.
             auto source = test.Baseline();
             source->SetStimulusAll(2e9, 3e9, 2.5e9, 1e9);
             const std::string path = test.folder.File("over.sta");
             {
                 CCrcFile f(true, path);
                 ASSERT_TRUE(f.Open());
                 source->SaveChannelState(f, 0);
                 ASSERT_TRUE(f.Flush());
                 f.Close();
             }
             CCrcFile f(false, path);
             ASSERT_TRUE(f.Open());
             f.Load();
             ASSERT_EQ(ch.LoadChannelState(f, 0), 1);
         }},
    };
    for (const auto& c : cases)
    {
        auto ch = Baseline();
        ASSERT_TRUE(SweepPasses(*ch)) << c.change;
        c.apply(*this, *ch);
        EXPECT_FALSE(SweepPasses(*ch)) << c.change;
        EXPECT_GT(ch->GetTrace(0)->GetLimitFailCount(), 0) << c.change;
        // The line moved 20 dB up lies above the trace again.
        ch->GetTrace(0)->SetLimitResponseOffset(20);
        EXPECT_TRUE(SweepPasses(*ch)) << c.change;
    }
}

// Fewer points: the limits of the former points must not stay in place. The
// line covers only the last point of 1 to 3 GHz, which is point 4 of five
// and point 2 of three.
TEST_F(ChannelLimits, FewerPointsMoveTheLimitsWithTheirStimulus)
{
    auto ch = Baseline();
    ch->SetStimulusAll(1e9, 3e9, 2e9, 2e9);
    ch->SetSweepPoints(5, true);
    ch->GetTrace(0)->ReplaceLimitSegments({{1, 2.9e9, 3.5e9, -10, -10}});
    EXPECT_FALSE(SweepPasses(*ch));
    ch->SetSweepPoints(3, true);
    EXPECT_FALSE(SweepPasses(*ch));
    EXPECT_EQ(ch->GetTrace(0)->GetLimitTypes()[2], 1);
    EXPECT_EQ(ch->GetTrace(0)->GetFailFlags()[2], 1);
    ch->GetTrace(0)->SetLimitResponseOffset(20);
    EXPECT_TRUE(SweepPasses(*ch));
}

// A trace whose test was off while the stimulus changed tests against the
// new points once it is switched on.
TEST_F(ChannelLimits, ATestSwitchedOnLaterUsesTheCurrentPoints)
{
    auto ch = Baseline();
    ASSERT_TRUE(SweepPasses(*ch));
    ch->GetTrace(0)->SetLimitTestOn(0);
    ch->SetStimulusAll(2e9, 3e9, 2.5e9, 1e9);
    ch->GetTrace(0)->SetLimitTestOn(1);
    EXPECT_FALSE(SweepPasses(*ch));
}

} // namespace
