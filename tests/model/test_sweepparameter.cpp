/*
 * Pins down the channel sweep settings through their public calls: the values of a new object, two
 * static calculations, the changed flag and the file record. The tests with an object build their
 * own, so no state passes from one test to the next. A new object starts with its changed flag
 * set, so the tests that watch the flag first clear it with SetChanged(0). The record test goes
 * through a CCrcFile in a TestFolder: save, flush and close, then open, load the file and last
 * load the object from it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/crcfile.h"
#include "model/channelsweepparameter.h"
#include "testfolder.h"

namespace
{

TEST(ChannelSweepParameter, NewObjectHoldsTheDefaults)
{
    CChannelSweepParameter p;
    EXPECT_EQ(p.GetChannelNumber(), 1);
    EXPECT_EQ(p.GetPoints(), 201);
    EXPECT_EQ(p.GetAveragingFactor(), 16);
    EXPECT_EQ(p.GetStart(), 1e6);
    EXPECT_EQ(p.GetStop(), 8.5e9);
    // Follows from start and stop: (1e6 + 8.5e9) / 2 = 4.2505e9, and the span is 8.5e9 - 1e6 =
    // 8.499e9. These are whole numbers that a double holds exactly, so plain equality is enough.
    EXPECT_EQ(p.GetCenter(), (1e6 + 8.5e9) / 2);
    EXPECT_EQ(p.GetSpan(), 8.5e9 - 1e6);
    EXPECT_EQ(p.GetIfBandwidth(), 70000);
    EXPECT_EQ(p.GetIfBandwidthIndex(), 34);
    EXPECT_EQ(p.SweepTypeSetting(), SweepType::LinearFrequency);
    EXPECT_EQ(p.GetRunMode(), 2);
    EXPECT_EQ(p.GetPowerSweepPoints(), 21);
    // A fresh object counts as changed before any setter has run.
    EXPECT_EQ(p.IsChanged(), 1);
}

TEST(ChannelSweepParameter, IfBandwidthIndexIsTheLargestEntryNotAbove)
{
    // Between two entries the lower one wins, with no rounding to the nearest: 69999 gives 33 and
    // 34 begins at 70000. Outside the table the index is clamped, so 0.5 and -3 give 0, and 1e7
    // gives 47 just as 5e6 does.
    const std::pair<double, int> cases[] = {{0.5, 0},    {1, 0},       {1.4, 0},  {1.5, 1},  {69999, 33},
                                            {70000, 34}, {4.99e6, 46}, {5e6, 47}, {1e7, 47}, {-3, 0}};
    for (const auto& [hz, index] : cases)
        EXPECT_EQ(CChannelSweepParameter::IfBandwidthToIndex(hz), index) << hz;
}

TEST(ChannelSweepParameter, BlockPointsFollowBandwidthLinkAndDelay)
{
    struct Case
    {
        double delay, ifbw;
        int points;
        bool lan;
        int expected;
    };
    // The sweep's own points cap the block: at 70000 without delay, 1601 points give 401, or 201
    // with lan set, but a 201-point sweep gives 201 either way. Delay and a narrow bandwidth
    // shrink it: a delay of 0.01 brings 401 down to 150, a bandwidth of 100 down to 51. The lowest
    // result is one point, reached with the delay of 2 and the bandwidth of 2.9.
    const Case cases[] = {
        {0, 70000, 201, false, 201}, {0, 70000, 201, true, 201},      {0, 70000, 1601, false, 401},
        {0, 70000, 1601, true, 201}, {0.01, 70000, 1601, false, 150}, {2, 70000, 1601, false, 1},
        {0, 2.9, 1601, false, 1},    {0, 50, 1601, true, 41},         {0, 100, 1601, false, 51}};
    for (const Case& c : cases)
        EXPECT_EQ(CChannelSweepParameter::ComputeBlockPoints(c.delay, c.ifbw, c.points, c.lan), c.expected)
            << c.delay << " " << c.ifbw << " " << c.points << " " << c.lan;
}

TEST(ChannelSweepParameter, OnlyMarkingSettersRaiseTheChangedFlag)
{
    struct Case
    {
        const char* name;
        std::function<void(CChannelSweepParameter&)> set;
        bool marks;
    };
    const Case cases[] = {
        {"points", [](auto& p) { p.SetPoints(11); }, true},
        {"start", [](auto& p) { p.SetStart(2e6); }, true},
        {"stop", [](auto& p) { p.SetStop(2e9); }, true},
        {"center", [](auto& p) { p.SetCenter(1e9); }, true},
        {"span", [](auto& p) { p.SetSpan(1e9); }, true},
        {"ifbw", [](auto& p) { p.SetIfBandwidth(1000); }, true},
        {"power", [](auto& p) { p.SetPower(-5); }, true},
        {"delay", [](auto& p) { p.SetMeasDelay(1e-3); }, true},
        {"type", [](auto& p) { p.SetSweepType(2); }, true},
        {"averaging", [](auto& p) { p.SetAveragingFactor(3); }, false},
        {"run mode", [](auto& p) { p.SetRunMode(0); }, false},
        {"channel", [](auto& p) { p.SetChannelNumber(3); }, false},
        {"power points", [](auto& p) { p.SetPowerSweepPoints(5); }, false},
        {"power start, linear", [](auto& p) { p.SetPowerSweepStart(-10); }, false},
        {"cw, linear", [](auto& p) { p.SetCWFrequency(1e9); }, false},
        {"power start, power sweep",
         [](auto& p)
         {
             // SetSweepType raises the flag itself, so it is cleared again before the call under
             // test; otherwise this case would pass even if SetPowerSweepStart marked nothing. The
             // same call leaves the flag alone in the linear sweep that a new object starts with.
             p.SetSweepType(4);
             p.SetChanged(0);
             p.SetPowerSweepStart(-10);
         },
         true},
    };
    for (const Case& c : cases)
    {
        CChannelSweepParameter p;
        // Without this the flag would still be 1 from construction: the cases with false would
        // fail and those with true would prove nothing.
        p.SetChanged(0);
        c.set(p);
        EXPECT_EQ(p.IsChanged(), c.marks ? 1 : 0) << c.name;
    }
}

TEST(ChannelSweepParameter, ResetDefaultsKeepsPowerSweepValues)
{
    CChannelSweepParameter p;
    p.SetPoints(5);
    p.SetPowerSweepPoints(7);
    p.SetPowerSweepStart(-3);
    p.SetRunModeChanged(1);
    p.SetChanged(0);
    // Resets a part of the object: the points go from 5 back to 201, while the power sweep values
    // and the run mode's own changed flag stay as set. The reset itself counts as a change, which
    // shows because the flag was cleared just before.
    p.ResetDefaults();
    EXPECT_EQ(p.GetPoints(), 201);
    EXPECT_EQ(p.GetPowerSweepPoints(), 7);
    EXPECT_EQ(p.GetPowerSweepStart(), -3);
    EXPECT_EQ(p.GetRunModeChanged(), 1);
    EXPECT_EQ(p.IsChanged(), 1);
}

TEST(ChannelSweepParameter, RecordRoundTripsAndLeavesTheChangedFlag)
{
    TestFolder folder;
    CChannelSweepParameter a;
    // The values read back below differ from the defaults (channel 1, 201 points, start 1e6, run
    // mode 2), so a field that got lost on the way would show in b.
    a.SetChannelNumber(3);
    a.SetPoints(1601);
    a.SetStart(10e6);
    a.SetIfBandwidth(1000);
    a.SetMeasDelay(0.5e-3);
    a.SetRunMode(1);
    a.SetSweepType(2);
    a.SetRunModeChanged(1);
    {
        CCrcFile f(true, folder.File("a.dat"));
        ASSERT_TRUE(f.Open());
        a.Save(f);
        ASSERT_TRUE(f.Flush());
        f.Close();
    }
    // 3 ints, 7 doubles, 4 flags, 2 ints, 1 flag behind the 12-byte header.
    EXPECT_EQ(Slurp(folder.File("a.dat")).size(), 12u + 3 * 4 + 7 * 8 + 4 * 4 + 2 * 4 + 4);

    CChannelSweepParameter b;
    // The record of a carries a set flag while b starts at 0, so the 0 found after loading shows
    // that Load does not take the flag over.
    b.SetChanged(0);
    {
        CCrcFile f(false, folder.File("a.dat"));
        ASSERT_TRUE(f.Open());
        // The file's own Load comes before the object takes its fields from it, and 0 is its
        // success value.
        ASSERT_EQ(f.Load(), 0);
        b.Load(f);
    }
    EXPECT_EQ(b.IsChanged(), 0);
    EXPECT_EQ(b.GetChannelNumber(), 3);
    EXPECT_EQ(b.GetPoints(), 1601);
    EXPECT_EQ(b.GetStart(), 10e6);
    EXPECT_EQ(b.GetRunMode(), 1);
    EXPECT_EQ(b.SweepTypeSetting(), SweepType::LogFrequency);
    EXPECT_EQ(b.GetRunModeChanged(), 1);
    {
        CCrcFile f(true, folder.File("b.dat"));
        ASSERT_TRUE(f.Open());
        b.Save(f);
        ASSERT_TRUE(f.Flush());
        f.Close();
    }
    // The changed flag is written as held (set on a, clear on b).
    std::string ra = Slurp(folder.File("a.dat")), rb = Slurp(folder.File("b.dat"));
    // Of the 108 bytes, substr skips the 12 of the header and the last 4, so the 92 bytes between
    // them must match exactly.
    ASSERT_EQ(ra.size(), rb.size());
    EXPECT_EQ(ra.substr(12, ra.size() - 16), rb.substr(12, rb.size() - 16));
}

} // namespace
