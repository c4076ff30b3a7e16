#include "td_oracle.h"
#include "timedomaintrans.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using tdoracle::cd;
using tdoracle::kTwoPi;

// A run reuses what the previous run on its thread computed for the same
// settings, and keeps parts that do not depend on a moved gate or time
// window. Whatever it reuses, the result must be the very bits of a run that
// computed everything afresh.
namespace
{
struct Settings
{
    bool lowPass;
    bool gate;
    bool trans;
    int stimulus;
    int gateType;
    int gateShape;
    double gateStart;
    double transSpan;
    double beta;
    int points;
};

std::vector<cd> Input(int points, double f0, double df)
{
    std::vector<cd> y(points);
    for (int i = 0; i < points; ++i)
    {
        const double f = f0 + i * df;
        y[i] = 0.5 * tdoracle::Phasor(-kTwoPi * f * 2e-9) + 0.2 * tdoracle::Phasor(-kTwoPi * f * 7e-9) +
               cd(1e-3 * i / points, 0);
    }
    return y;
}

std::vector<cd> RunWith(const Settings& s)
{
    const double stop = 6e9;
    const double start = s.lowPass ? stop / s.points : 1e9;
    const double span = s.lowPass ? (s.points - 1) * start : stop - start;
    std::vector<cd> data = Input(s.points, start, span / (s.points - 1));
    CTimeDomainTrans td;
    td.TSetTimeGateParam(s.gateStart, 3e-9, s.gateType, s.gateShape, 0, start, span, -2e-9, s.transSpan,
                         s.points, s.beta, s.stimulus, s.lowPass ? 0 : 1);
    td.SetGateState(s.gate ? 1 : 0);
    td.SetTransTimeState(-2e-9, s.transSpan, s.trans ? 1 : 0);
    EXPECT_EQ(td.TStartTransform(data.data(), 0), 0);
    return data;
}

// Everything computed afresh: a new thread has nothing to reuse.
std::vector<cd> RunOnFreshThread(const Settings& s)
{
    std::vector<cd> result;
    std::thread t([&] { result = RunWith(s); });
    t.join();
    return result;
}

bool SameBits(const std::vector<cd>& a, const std::vector<cd>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(cd)) == 0;
}
} // namespace

TEST(TdReuse, RepeatedAndNudgedRunsEqualFreshRunsBitForBit)
{
    const Settings base[] = {
        {true, false, true, 1, 1, 2, 1e-9, 1.2e-8, 6.0, 1601},
        {true, false, true, 0, 1, 2, 1e-9, 1.2e-8, 6.0, 1601},
        {true, true, true, 1, 1, 0, 1e-9, 1.2e-8, 6.0, 1601},
        {true, true, false, 1, 0, 3, 1e-9, 1.2e-8, 6.0, 1601},
        {false, false, true, 1, 1, 2, 1e-9, 1.2e-8, 6.0, 1601},
        {false, true, true, 1, 0, 1, 1e-9, 1.2e-8, 9.0, 1601},
        {false, true, false, 1, 1, 2, 1e-9, 1.2e-8, 6.0, 201},
        {false, true, true, 1, 1, 2, 1e-9, 1.2e-8, 0.0, 4096},
    };
    for (const Settings& s : base)
    {
        // The same settings with the gate moved, then the time window and the
        // window beta changed: the points and the gate shape stay, so some of
        // what was computed before still fits.
        Settings moved = s;
        moved.gateStart *= 1.5;
        Settings rewindowed = moved;
        rewindowed.transSpan *= 1.25;
        rewindowed.beta += 1;

        const auto fresh = RunOnFreshThread(s);
        const auto freshMoved = RunOnFreshThread(moved);
        const auto freshRewindowed = RunOnFreshThread(rewindowed);
        std::vector<cd> first, repeated, afterMove, afterRewindow, back;
        std::thread t(
            [&]
            {
                first = RunWith(s);
                repeated = RunWith(s);
                afterMove = RunWith(moved);
                afterRewindow = RunWith(rewindowed);
                back = RunWith(s);
            });
        t.join();
        const std::string what = std::string(s.lowPass ? "low-pass" : "band-pass") +
                                 (s.gate ? " gated" : "") + (s.trans ? " transform" : "") + " points " +
                                 std::to_string(s.points);
        EXPECT_TRUE(SameBits(first, fresh)) << what;
        EXPECT_TRUE(SameBits(repeated, fresh)) << what;
        EXPECT_TRUE(SameBits(afterMove, freshMoved)) << what;
        EXPECT_TRUE(SameBits(afterRewindow, freshRewindowed)) << what;
        EXPECT_TRUE(SameBits(back, fresh)) << what;
        if (s.gate)
        {
            EXPECT_FALSE(SameBits(freshMoved, fresh)) << what << ": moving the gate changes nothing";
        }
        if (s.trans)
        {
            EXPECT_FALSE(SameBits(freshRewindowed, freshMoved)) << what << ": the new window changes nothing";
        }
    }
}

TEST(TdReuse, ShorterOutputAfterLongerRunGetsZerosPastTheInput)
{
    // A zero-span gate leaves the data alone; with the transform off the
    // places past the input are handed out and must not carry an earlier run.
    const int points = 201;
    std::vector<cd> longer(points + 40, cd(0.75, -0.5));
    {
        CTimeDomainTrans td;
        td.TSetDTFParam(1e9, 1e9, -1e-8, 2e-8, points, 6.0, 1, 1);
        ASSERT_EQ(td.TStartTransform(longer.data(), points + 40), 0);
    }
    std::vector<cd> data(points + 20, cd(0, 0));
    for (int i = 0; i < points; ++i)
        data[i] = cd(0.25, 0.125);
    CTimeDomainTrans td;
    td.TSetTimeGateParam(0, 0, 1, 2, 0, 1e9, 1e9, -1e-8, 2e-8, points, 6.0, 1, 1);
    td.SetTransTimeState(0);
    ASSERT_EQ(td.TStartTransform(data.data(), points + 20), 0);
    for (int i = 0; i < points; ++i)
        ASSERT_EQ(data[i], cd(0.25, 0.125)) << i;
    for (int i = points; i < points + 20; ++i)
        ASSERT_EQ(data[i], cd(0, 0)) << i;
}
