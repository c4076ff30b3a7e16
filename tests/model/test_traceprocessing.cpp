// Trace processing: the formatted arrays do not depend on how a sweep is cut
// into blocks; averaging, smoothing windows, phase offset and unwrapping;
// and the limit test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "core/globals.h"
#include "errcorr.h"
#include "model/trace.h"

namespace
{

using CD = std::complex<double>;
constexpr int kN = 201;

std::vector<double> Grid(int n, double f0 = 1e9, double f1 = 2e9)
{
    std::vector<double> f(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        f[size_t(i)] = f0 + (f1 - f0) * i / (n - 1);
    return f;
}

// A delayed, rippled transmission with some noise: phase wraps many times.
std::vector<CD> Data(const std::vector<double>& f)
{
    std::mt19937_64 gen(3);
    std::normal_distribution<double> noise(0.0, 1e-3);
    std::vector<CD> d;
    for (double x : f)
        d.push_back(std::polar(0.5 + 0.1 * std::sin(x / 5e7), -2 * std::numbers::pi * x * 7e-9) +
                    CD(noise(gen), noise(gen)));
    return d;
}

void Feed(CTrace& t, const CErrCorr& calc, const std::vector<double>& f, const std::vector<CD>& d,
          int block)
{
    const int n = int(f.size());
    t.SetPointCount(n);
    for (int first = 0; first < n; first += block)
    {
        const int end = std::min(n, first + block);
        for (int i = first; i < end; ++i)
            t.SetCorrectedPoint(i, d[size_t(i)]);
        t.SetBlockRange(first, end);
        t.ProcessBlock(&calc, f.data());
    }
}

} // namespace

TEST(TraceProcessing, OneBlockOrBlocksOfSevenGiveTheSameFormattedValues)
{
    CErrCorr calc;
    const std::vector<double> f = Grid(kN);
    const std::vector<CD> d = Data(f);
    struct Case
    {
        const char* format;
        bool smoothing;
        double delay;
    } cases[] = {{"Log Mag", true, 0},         {"Phase", true, 1e-9},     {"Expand Phase", false, 0},
                 {"Expand Phase", true, 2e-9}, {"Group Delay", false, 0}, {"Group Delay", true, 3e-9},
                 {"Smith(Re/Im)", true, 0},    {"SWR", false, 0}};
    for (const Case& c : cases)
    {
        CTrace whole(0, 0);
        CTrace blocks(0, 1);
        for (CTrace* t : {&whole, &blocks})
        {
            t->SetFormat(c.format);
            t->SetSmoothingOn(c.smoothing);
            t->SetSmoothingAperture(5.0);
            t->SetElectricalDelay(c.delay);
        }
        Feed(whole, calc, f, d, kN);
        Feed(blocks, calc, f, d, 7);
        for (int i = 0; i < kN; ++i)
        {
            ASSERT_EQ(whole.GetFormattedData()[i], blocks.GetFormattedData()[i]) << c.format << " " << i;
            ASSERT_EQ(whole.GetFormattedData2()[i], blocks.GetFormattedData2()[i]) << c.format << " " << i;
        }
        // A second sweep gives the same again (state carried between sweeps is reset).
        std::vector<double> first(whole.GetFormattedData(), whole.GetFormattedData() + kN);
        Feed(blocks, calc, f, d, 7);
        for (int i = 0; i < kN; ++i)
            ASSERT_EQ(first[size_t(i)], blocks.GetFormattedData()[i]) << c.format << " second sweep " << i;
    }
}

TEST(TraceProcessing, ReformatAppliesMathAndDelayOnce)
{
    CErrCorr calc;
    const std::vector<double> f = Grid(kN);
    const std::vector<CD> d = Data(f);
    CTrace t(0, 0);
    t.SetFormat("Phase");
    t.SetElectricalDelay(7e-9); // cancels the data's own delay
    Feed(t, calc, f, d, kN);
    const std::vector<double> once(t.GetFormattedData(), t.GetFormattedData() + kN);
    t.ReformatTrace(&calc, f.data());
    t.ReformatTrace(&calc, f.data());
    for (int i = 0; i < kN; ++i)
        EXPECT_EQ(t.GetFormattedData()[i], once[size_t(i)]);
    // The delay took the linear phase away: what is left is noise.
    for (int i = 0; i < kN; ++i)
        EXPECT_LT(std::fabs(once[size_t(i)]), 1.0) << i;
}

TEST(TraceProcessing, GroupDelayOfUnevenStepsTakesEachPairsOwnStep)
{
    // A pure delay tau has the group delay tau at every point of any grid:
    // a logarithmic sweep, and two segments of different steps that share
    // their joining frequency (the repeated point has no step of its own).
    CErrCorr calc;
    const double tau = 1e-10;
    std::vector<double> logGrid;
    for (int i = 0; i < 41; ++i)
        logGrid.push_back(1e8 * std::pow(30.0, i / 40.0));
    std::vector<double> segments;
    for (int i = 0; i < 11; ++i)
        segments.push_back(1e9 + i * 1e6);
    for (int i = 0; i < 21; ++i)
        segments.push_back(1.01e9 + i * 7e6);
    for (const std::vector<double>* grid : {&logGrid, &segments})
    {
        const int n = int(grid->size());
        std::vector<CD> d;
        for (double x : *grid)
            d.push_back(std::polar(0.5, -2 * std::numbers::pi * x * tau));
        for (int block : {n, 7})
        {
            CTrace t(0, 0);
            t.SetFormat("Group Delay");
            Feed(t, calc, *grid, d, block);
            for (int i = 0; i < n; ++i)
            {
                const bool repeated = i > 0 && (*grid)[size_t(i)] == (*grid)[size_t(i - 1)];
                EXPECT_NEAR(t.GetFormattedData()[i], repeated ? 0.0 : tau, 1e-3 * tau)
                    << n << " points, blocks of " << block << ", point " << i;
            }
            // The memory, formatted from the same points, alike.
            t.DataToMemory();
            t.SetDisplayMode(1);
            t.ReformatTrace(&calc, grid->data());
            for (int i = 0; i < n; ++i)
                if (i == 0 || (*grid)[size_t(i)] != (*grid)[size_t(i - 1)])
                {
                    EXPECT_NEAR(t.GetFormattedMemory()[i], tau, 1e-3 * tau) << "memory " << n << " " << i;
                }
        }
    }
}

TEST(TraceProcessing, ExpandPhaseIsContinuousAcrossBlocks)
{
    CErrCorr calc;
    const std::vector<double> f = Grid(kN);
    std::vector<CD> d;
    for (int i = 0; i < kN; ++i)
        d.push_back(std::polar(1.0, -std::numbers::pi / 180.0 * (6.0 * i))); // falls 1200 degrees
    CTrace t(0, 0);
    t.SetFormat("Expand Phase");
    Feed(t, calc, f, d, 13);
    for (int i = 1; i < kN; ++i)
        EXPECT_NEAR(t.GetFormattedData()[i] - t.GetFormattedData()[i - 1], -6.0, 1e-4) << i;
    EXPECT_LT(t.GetFormattedData()[kN - 1], -1080.0);
}

// A pure delay on a coarse sweep turns by 100 to 170 degrees a point: the
// expanded phase is the delay's, however the sweep is cut into blocks (a
// step of more than 90 degrees across the seam was once taken for a turn
// the other way).
TEST(TraceProcessing, ExpandPhaseFollowsStepsOfUpToHalfATurn)
{
    CErrCorr calc;
    constexpr int kCoarse = 23;
    const std::vector<double> f = Grid(kCoarse, 1e9, 3.2e9);
    const double df = f[1] - f[0];
    for (double step : {-122.0, 122.0, -100.0, 150.0, -170.0, 170.0, -60.0})
    {
        const double tau = -step / (360.0 * df);
        std::vector<CD> d;
        std::vector<double> want;
        for (double x : f)
        {
            want.push_back(-360.0 * x * tau);
            d.push_back(std::polar(0.9, want.back() * std::numbers::pi / 180.0));
        }
        const double shift = want[0] - std::arg(d[0]) * 180.0 / std::numbers::pi;
        for (int block : {kCoarse, 5, 1})
        {
            CTrace t(0, 0);
            t.SetFormat("Expand Phase");
            Feed(t, calc, f, d, block);
            for (int i = 0; i < kCoarse; ++i)
                EXPECT_NEAR(t.GetFormattedData()[i], want[size_t(i)] - shift, 1e-4)
                    << "step " << step << " block " << block << " point " << i;
        }
    }
}

TEST(TraceProcessing, PhaseOffsetWrapsOnce)
{
    CErrCorr calc;
    const std::vector<double> f = Grid(3);
    const std::vector<CD> d(3, std::polar(1.0, 170.0 * std::numbers::pi / 180.0));
    CTrace t(0, 0);
    t.SetFormat("Phase");
    t.SetPhaseOffset(30.0);
    Feed(t, calc, f, d, 3);
    EXPECT_NEAR(t.GetFormattedData()[1], -160.0, 1e-4);
}

TEST(TraceProcessing, AveragingCountsSweepsUpToTheFactor)
{
    CTrace t(0, 0);
    t.SetPointCount(2);
    t.SetAveraging(true);
    t.RestartAveraging(4, true);
    std::vector<int> counts;
    CD last;
    for (int sweep = 0; sweep < 5; ++sweep)
    {
        for (int p = 0; p < 2; ++p)
        {
            CD v(sweep == 0 ? 1.0 : 0.0, 0.0);
            t.AveragePoint(p, v, false);
            last = v;
        }
        counts.push_back(t.GetAveragingCount());
    }
    EXPECT_EQ(counts, (std::vector<int>{2, 3, 4, 4, 4}));
    // 1 first, then zeros averaged in with 1/n: (1 - 1/2)(1 - 1/3)(1 - 1/4)(1 - 1/4).
    EXPECT_NEAR(last.real(), 0.5 * (2.0 / 3) * 0.75 * 0.75, 1e-12);
}

TEST(TraceProcessing, DataMathMinusMemoryGivesZero)
{
    CErrCorr calc;
    const std::vector<double> f = Grid(5);
    const std::vector<CD> d = Data(f);
    CTrace t(0, 0);
    t.SetFormat("Lin Mag");
    t.SetPointCount(5);
    for (int i = 0; i < 5; ++i)
        t.SetCorrectedPoint(i, d[size_t(i)]);
    t.SetBlockRange(0, 5);
    t.ProcessBlock(&calc, f.data());
    t.DataToMemory();
    t.SetMathOperation(2);
    t.ProcessBlock(&calc, f.data());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(t.GetFormattedData()[i], 0.0);
}

// Data over a memory taken from the same held sweep is 1 (0 dB) at every
// point, at a stimulus that repeats, where two segments meet, too.
TEST(TraceProcessing, DataOverItsOwnMemoryIsZeroDecibelsAtEveryPoint)
{
    CErrCorr calc;
    std::vector<double> f = Grid(kN);
    for (int i : {50, 51, 120})
        f[size_t(i)] = f[size_t(i - 1)];
    const std::vector<CD> d = Data(f);
    for (int block : {kN, 13})
    {
        CTrace t(0, 0);
        t.SetFormat("Log Mag");
        Feed(t, calc, f, d, block);
        t.SetMemoryStored(1);
        t.DataToMemory();
        t.SetMathOperation(0);
        t.ReformatTrace(&calc, f.data());
        for (int i = 0; i < kN; ++i)
            ASSERT_EQ(t.GetFormattedData()[i], 0.0) << "block " << block << " at " << i;
    }
}

// Every data math operation gives its closed form of data and memory, in
// one block and in blocks; without an operation the memory, even one that
// holds no numbers, leaves the data as it is.
TEST(TraceProcessing, DataMathGivesItsClosedFormAndNoneLeavesTheData)
{
    CErrCorr calc;
    const std::vector<double> f = Grid(kN);
    const std::vector<CD> d = Data(f);
    std::vector<CD> memory;
    for (int i = 0; i < kN; ++i)
        memory.push_back(std::polar(0.2 + 0.001 * i, 0.03 * i));
    const struct
    {
        int operation;
        std::function<CD(CD, CD)> expected;
    } cases[] = {{0, [](CD c, CD m) { return c / m; }},
                 {1, [](CD c, CD m) { return c * m; }},
                 {2, [](CD c, CD m) { return c - m; }},
                 {3, [](CD c, CD m) { return c + m; }},
                 {4, [](CD c, CD) { return c; }}};
    for (const auto& c : cases)
        for (int block : {kN, 13})
        {
            CTrace t(0, 0);
            t.SetFormat("Smith(Re/Im)");
            t.SetPointCount(kN);
            for (int i = 0; i < kN; ++i)
                t.GetMemoryData()[i] = c.operation == 4 ? CD(NAN, NAN) : memory[size_t(i)];
            t.SetMathOperation(c.operation);
            Feed(t, calc, f, d, block);
            for (int i = 0; i < kN; ++i)
            {
                const CD want = c.expected(d[size_t(i)], memory[size_t(i)]);
                ASSERT_NEAR(t.GetFormattedData()[i], want.real(), 1e-12) << c.operation << " at " << i;
                ASSERT_NEAR(t.GetFormattedData2()[i], want.imag(), 1e-12) << c.operation << " at " << i;
            }
        }
}

// Each sweep gives the single-stimulus verdict of its own data, also for a
// trace that no graph draws: a failing sweep fails, and a later passing one
// passes again. The value is taken between the two points around the
// stimulus, with the table's offsets.
TEST(LimitTest, EachSweepGivesTheSingleStimulusVerdictOfItsOwnData)
{
    const std::vector<double> f = Grid(21, 1e9, 3e9); // 0.1 GHz steps
    CErrCorr calc;
    CTrace t(0, 0);
    t.SetFormat("Real");
    t.SetPointCount(21);
    t.SetLimitTestOn(1);
    t.AddLimitSegment({3, 1.55e9, 1.55e9, 1, 3});
    struct Case
    {
        double at5, at6, stimulusOffset, responseOffset;
        int passed;
    } cases[] = {
        {2, 2, 0, 0, 1},       {4, 4, 0, 0, 0},      {2, 2, 0, 0, 1},
        {0, 0, 0, 0, 0},       {0, 5, 0, 0, 1},      // 2.5 halfway
        {3, 5, 0, 0, 0},       {4, 4, 0, 2, 1},      // 4 between 3 and 5
        {2, 2, 0, 1.5, 0},     {2, 9, -0.05e9, 0, 1}, // at 1.5 GHz itself
    };
    for (const Case& c : cases)
    {
        std::vector<CD> d(21, CD(-7, 0));
        d[5] = CD(c.at5, 0);
        d[6] = CD(c.at6, 0);
        t.SetLimitStimulusOffset(c.stimulusOffset);
        t.SetLimitResponseOffset(c.responseOffset);
        Feed(t, calc, f, d, 7);
        EXPECT_EQ(t.IsDrawnLimitPassed(), c.passed)
            << c.at5 << " " << c.at6 << " " << c.stimulusOffset << " " << c.responseOffset;
    }
}

// On a Smith or polar chart a single stimulus is tested against the value
// the chart reads out, as every other point of the limit test: resistance,
// magnitude in dB, real part.
TEST(LimitTest, ChartsTestASingleStimulusAgainstTheirReadout)
{
    const std::vector<double> f = Grid(21, 1e9, 3e9);
    CErrCorr calc;
    struct Case
    {
        const char* format;
        double low, high;
        int passed;
    } cases[] = {
        {"Smith(R+jX)", 70, 80, 1},    {"Smith(R+jX)", 0.1, 0.3, 0}, // 75 ohm
        {"Polar(Log)", -15, -13, 1},   {"Polar(Log)", 0.1, 0.3, 0},  // -13.98 dB
        {"Smith(Re/Im)", 0.1, 0.3, 1}, {"Polar(Re/Im)", 70, 80, 0},
    };
    for (const Case& c : cases)
    {
        CTrace t(0, 0);
        t.SetFormat(c.format);
        t.SetPointCount(21);
        t.SetLimitTestOn(1);
        t.AddLimitSegment({3, 1.55e9, 1.55e9, c.low, c.high});
        Feed(t, calc, f, std::vector<CD>(21, CD(0.2, 0)), 21);
        EXPECT_EQ(t.IsDrawnLimitPassed(), c.passed) << c.format << " " << c.low;
        EXPECT_EQ(t.IsLimitPassed(), c.passed) << c.format << " " << c.low;
    }
}

TEST(LimitTest, SegmentsToLimitsAndTheVerdict)
{
    const std::vector<double> f = Grid(21, 1e9, 3e9); // 0.1 GHz steps
    CTrace t(0, 0);
    t.SetPointCount(21);
    t.AddLimitSegment({1, 1e9, 2e9, -10, -10});
    t.BuildLimitArrays(f.data(), 21);
    for (int i = 0; i < 21; ++i)
    {
        EXPECT_EQ(t.GetLimitTypes()[i], i <= 10 ? 1 : 0) << i;
        if (i <= 10)
        {
            EXPECT_EQ(t.GetUpperLimits()[i], -10.0);
        }
    }
    // A point exactly on the limit fails; one below passes.
    for (int i = 0; i < 21; ++i)
        t.SetFormattedPoint(i, i == 5 ? -10.0 : -20.0);
    t.RunLimitTest(21, f.data());
    EXPECT_EQ(t.GetFailFlags()[5], 1);
    EXPECT_EQ(t.GetLimitFailCount(), 1);
    EXPECT_FALSE(t.IsLimitPassed());

    // MAX and MIN over one range give both limits; a sloped MAX interpolates.
    t.ClearLimitSegments();
    t.AddLimitSegment({1, 1e9, 2e9, -10, -20});
    t.AddLimitSegment({2, 1e9, 2e9, -50, -50});
    t.BuildLimitArrays(f.data(), 21);
    EXPECT_EQ(t.GetLimitTypes()[5], 3);
    EXPECT_NEAR(t.GetUpperLimits()[5], -15.0, 1e-12);
    EXPECT_EQ(t.GetLowerLimits()[5], -50.0);

    // A point segment between two points covers both; offsets move segments.
    t.ClearLimitSegments();
    t.AddLimitSegment({1, 1.55e9, 1.55e9, 0, 0});
    t.BuildLimitArrays(f.data(), 21);
    EXPECT_EQ(t.GetLimitTypes()[5], 1);
    EXPECT_EQ(t.GetLimitTypes()[6], 1);
    EXPECT_EQ(t.GetLimitTypes()[4], 0);
    t.SetLimitStimulusOffset(0.1e9);
    t.SetLimitResponseOffset(3.0);
    t.BuildLimitArrays(f.data(), 21);
    EXPECT_EQ(t.GetLimitTypes()[6], 1);
    EXPECT_EQ(t.GetLimitTypes()[5], 0);
    EXPECT_EQ(t.GetUpperLimits()[6], 3.0);

    // Segments wholly outside the sweep cover no point.
    t.SetLimitStimulusOffset(0);
    t.SetLimitResponseOffset(0);
    t.ClearLimitSegments();
    t.AddLimitSegment({1, 4e9, 5e9, 0, 0});
    t.AddLimitSegment({1, 0.1e9, 0.5e9, 0, 0});
    t.BuildLimitArrays(f.data(), 21);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(t.GetLimitTypes()[i], 0) << i;
}

// An upper or lower segment whose start and stop stimulus are one (the table
// lets its stop be edited down to its start) has no slope between its two
// values: it sets no limit on the points around it, instead of one of minus
// infinity on the point below it, which then fails whatever its value.
TEST(LimitTest, ASlopedSegmentOfNoWidthSetsNoLimit)
{
    const std::vector<double> f = Grid(21, 1e9, 3e9);
    for (const int type : {1, 2})
        for (const double at : {1.55e9, 1.5e9})
        {
            CTrace t(0, 0);
            t.SetPointCount(21);
            t.AddLimitSegment({type, at, at, -5, 1000});
            t.BuildLimitArrays(f.data(), 21);
            for (int i = 0; i < 21; ++i)
            {
                t.SetFormattedPoint(i, -20);
                EXPECT_EQ(t.GetLimitTypes()[i], 0) << type << " " << at << " " << i;
            }
            t.RunLimitTest(21, f.data());
            EXPECT_EQ(t.GetLimitFailCount(), 0) << type << " " << at;
        }
    // A flat one still limits the points around it.
    CTrace t(0, 0);
    t.SetPointCount(21);
    t.AddLimitSegment({1, 1.55e9, 1.55e9, -30, -30});
    t.BuildLimitArrays(f.data(), 21);
    for (int i = 0; i < 21; ++i)
        t.SetFormattedPoint(i, -20);
    t.RunLimitTest(21, f.data());
    EXPECT_EQ(t.GetLimitFailCount(), 2);
}

TEST(LimitTest, EveryPointAtASharedFrequencyIsInTheSegmentsThatReachIt)
{
    // Segment sweeps whose rows share 2 GHz, the pair at different places
    // in the list, so that a search meets either point of the pair first.
    const std::vector<std::vector<double>> sweeps = {
        {1e9, 1.5e9, 2e9, 2e9, 2.5e9, 3e9},
        {1e9, 2e9, 2e9, 2.2e9, 2.4e9, 2.6e9, 2.8e9, 3e9},
        {1e9, 1.2e9, 1.4e9, 1.6e9, 1.8e9, 2e9, 2e9, 3e9},
        {1e9, 1.5e9, 2e9, 2e9, 2e9, 3e9},
    };
    // Upper limits ending at, starting at and only at the shared frequency.
    const LimitSegment segments[] = {
        {1, 1e9, 2e9, -10, -10}, {1, 2e9, 3e9, -10, -10}, {1, 2e9, 2e9, -10, -10}};
    for (const auto& f : sweeps)
        for (const LimitSegment& seg : segments)
        {
            const int n = int(f.size());
            CTrace t(0, 0);
            t.SetPointCount(n);
            t.AddLimitSegment(seg);
            t.BuildLimitArrays(f.data(), n);
            for (int i = 0; i < n; ++i)
            {
                const bool covered = seg.dStimulusStart <= f[size_t(i)] && f[size_t(i)] <= seg.dStimulusStop;
                EXPECT_EQ(t.GetLimitTypes()[i], covered ? 1 : 0)
                    << n << " points, " << seg.dStimulusStart << " to " << seg.dStimulusStop << ", point "
                    << i;
            }
        }
}

TEST(LimitTest, SmithFormatsTestTheirReadout)
{
    const std::vector<double> f = Grid(3);
    CTrace t(0, 0);
    t.SetPointCount(3);
    t.SetFormat("Smith(R+jX)");
    t.AddLimitSegment({1, 1e9, 2e9, 60, 60}); // resistance at most 60 ohm
    t.BuildLimitArrays(f.data(), 3);
    const CD gammas[3] = {0.0, 0.2, -0.2}; // 50, 75, 33.3 ohm
    for (int i = 0; i < 3; ++i)
    {
        t.SetFormattedPoint(i, gammas[i].real());
        t.GetFormattedData2()[i] = gammas[i].imag();
    }
    t.RunLimitTest(3, f.data());
    EXPECT_EQ(t.GetFailFlags()[0], 0);
    EXPECT_EQ(t.GetFailFlags()[1], 1);
    EXPECT_EQ(t.GetFailFlags()[2], 0);
}

TEST(LimitTest, SmithImpedanceAndAdmittanceAtTheSystemImpedance)
{
    // A matched point is the system impedance: 70 ohm fails a 60 ohm
    // maximum where 50 ohm passes; its conductance, 1/70 S, passes a 1/60 S
    // maximum that 1/50 S fails.
    struct Case
    {
        const char* format;
        double limit;
        double z0;
        int fail;
    } cases[] = {
        {"Smith(R+jX)", 60.0, 50.0, 0},
        {"Smith(R+jX)", 60.0, 70.0, 1},
        {"Smith(G+jB)", 1.0 / 60.0, 50.0, 1},
        {"Smith(G+jB)", 1.0 / 60.0, 70.0, 0},
    };
    ASSERT_NE(g_pErrCorr, nullptr);
    const double saved = g_pErrCorr->GetSystemZ0();
    const std::vector<double> f = Grid(3);
    for (const Case& c : cases)
    {
        g_pErrCorr->TSetSystemZ0(c.z0);
        CTrace t(0, 0);
        t.SetPointCount(3);
        t.SetFormat(c.format);
        t.AddLimitSegment({1, 1e9, 2e9, c.limit, c.limit});
        t.BuildLimitArrays(f.data(), 3);
        for (int i = 0; i < 3; ++i)
        {
            t.SetFormattedPoint(i, 0.0);
            t.GetFormattedData2()[i] = 0.0;
        }
        t.RunLimitTest(3, f.data());
        EXPECT_EQ(t.GetLimitFailCount(), 3 * c.fail) << c.format << " at " << c.z0;
    }
    g_pErrCorr->TSetSystemZ0(saved);
}

// The parameter conversion before the format: a known load, a series and a
// shunt element read back as their impedances and admittances.
TEST(TraceProcessing, TheParameterConversionsGiveTheClosedForms)
{
    const std::vector<double> f = Grid(11);
    for (double z0 : {50.0, 75.0})
    {
        CErrCorr calc;
        calc.TSetSystemZ0(z0);
        std::vector<CD> z(f.size());
        for (size_t i = 0; i < f.size(); ++i)
            z[i] = CD(10.0 + 7.0 * double(i), -30.0 + 9.0 * double(i));
        auto reflection = [&](CD zl) { return (zl - z0) / (zl + z0); };
        auto series = [&](CD zs) { return 2.0 * z0 / (2.0 * z0 + zs); };
        auto shunt = [&](CD zp) { return 2.0 * zp / (2.0 * zp + z0); };
        const struct
        {
            int function;
            std::function<CD(CD)> s;     // the measured parameter of element z
            std::function<CD(CD)> shown; // what the trace must show
        } cases[] = {
            {0, reflection, [](CD v) { return v; }},
            {1, series, [](CD v) { return v; }},
            {2, reflection, [](CD v) { return 1.0 / v; }},
            {3, series, [](CD v) { return 1.0 / v; }},
            {4, reflection, [&](CD v) { return 1.0 / reflection(v); }},
            {5, shunt, [](CD v) { return v; }},
            {6, shunt, [](CD v) { return 1.0 / v; }},
            {7, reflection, [&](CD v) { return std::conj(reflection(v)); }},
        };
        for (const auto& c : cases)
        {
            CTrace t(0, 0);
            t.SetFormat("Smith(Re/Im)");
            t.SetConversionOn(1);
            t.SetConversionFunction(c.function);
            std::vector<CD> d;
            for (const CD& v : z)
                d.push_back(c.s(v));
            Feed(t, calc, f, d, 4);
            for (size_t i = 0; i < f.size(); ++i)
            {
                const CD got(t.GetFormattedData()[i], t.GetFormattedData2()[i]);
                const CD want = c.shown(z[i]);
                EXPECT_LT(std::abs(got - want), 1e-12 * std::max(1.0, std::abs(want)))
                    << "function " << c.function << ", z0 " << z0 << ", point " << i;
            }
        }
    }
    // Off: the data as they are.
    CErrCorr calc;
    CTrace t(0, 0);
    t.SetFormat("Smith(Re/Im)");
    t.SetConversionFunction(0);
    Feed(t, calc, f, std::vector<CD>(f.size(), CD(0.25, -0.5)), 11);
    EXPECT_EQ(CD(t.GetFormattedData()[3], t.GetFormattedData2()[3]), CD(0.25, -0.5));
}

// A held trace reformatted after its smoothing changed shows its memory
// smoothed as its data is: switched on, with a new aperture and switched off
// again, the formatted memory is the centred moving average of the memory's
// magnitudes (the window cut at both ends) or the magnitudes themselves.
TEST(TraceProcessing, HeldMemoryFollowsTheSmoothingAsTheDataDoes)
{
    CErrCorr calc;
    const std::vector<double> f = Grid(kN);
    const std::vector<CD> d = Data(f);
    std::vector<double> magnitude;
    for (int i = 0; i < kN; ++i)
        magnitude.push_back(0.3 + 0.1 * std::sin(0.2 * i) + 1e-3 * i);
    CTrace t(0, 0);
    t.SetFormat("Lin Mag");
    t.SetPointCount(kN);
    for (int i = 0; i < kN; ++i)
        t.GetMemoryData()[i] = std::polar(magnitude[size_t(i)], 0.01 * i);
    t.SetMemoryStored(1);
    t.SetDisplay(TraceDisplay::DataAndMemory);
    Feed(t, calc, f, d, kN);
    auto movingAverage = [&](int window)
    {
        const int h = window / 2;
        std::vector<double> out;
        for (int k = 0; k < kN; ++k)
        {
            double sum = 0;
            int count = 0;
            for (int j = std::max(k - h, 0); j <= std::min(k + h, kN - 1); ++j, ++count)
                sum += magnitude[size_t(j)];
            out.push_back(sum / count);
        }
        return out;
    };
    // Windows of 201 points: 5 % gives 11 points, 10 % gives 25.
    constexpr int kWindowOfFivePercent = 11;
    constexpr int kWindowOfTenPercent = 25;
    const struct
    {
        bool on;
        double aperture;
        std::vector<double> expected;
    } steps[] = {{true, 5.0, movingAverage(kWindowOfFivePercent)},
                 {true, 10.0, movingAverage(kWindowOfTenPercent)},
                 {false, 10.0, magnitude}};
    for (const auto& step : steps)
    {
        t.SetSmoothingOn(step.on);
        t.SetSmoothingAperture(step.aperture);
        t.ReformatTrace(&calc, f.data());
        for (int i = 0; i < kN; ++i)
            ASSERT_NEAR(t.GetFormattedMemory()[i], step.expected[size_t(i)], 1e-12)
                << "smoothing " << step.on << " aperture " << step.aperture << " at " << i;
    }
}

// A memory equal to the data is formatted as the data are, sweep by sweep in
// blocks and when a query reformats it in the middle of a sweep: the group
// delay of an electrically delayed trace at the first point of every block,
// and a time-domain transform of a sweep that came in several blocks.
TEST(TraceProcessing, AMemoryEqualToTheDataIsFormattedAsTheDataAre)
{
    CErrCorr calc;
    const std::vector<double> f = Grid(kN);
    const std::vector<CD> d = Data(f);
    constexpr int kBlock = 7;
    const struct
    {
        const char* format;
        double delay;
        bool timeDomain;
        bool smoothing;
    } cases[] = {{"Group Delay", 1e-9, false, false},
                 {"Group Delay", 1e-9, false, true},
                 {"Expand Phase", 2e-9, false, false},
                 {"Log Mag", 0, true, false},
                 {"Real", 1e-9, true, true}};
    for (const auto& c : cases)
    {
        CTrace t(0, 0);
        t.SetFormat(c.format);
        t.SetElectricalDelay(c.delay);
        t.SetTimeDomainOn(c.timeDomain);
        t.SetSmoothingOn(c.smoothing);
        t.SetSmoothingAperture(5.0);
        t.SetPointCount(kN);
        for (int i = 0; i < kN; ++i)
            t.GetMemoryData()[i] = d[size_t(i)];
        t.SetMemoryStored(1);
        t.SetDisplay(TraceDisplay::DataAndMemory);
        // Two sweeps: the second starts from the state the first left.
        Feed(t, calc, f, d, kBlock);
        Feed(t, calc, f, d, kBlock);
        for (int i = 0; i < kN; ++i)
        {
            ASSERT_EQ(t.GetFormattedMemory()[i], t.GetFormattedData()[i]) << c.format << " sweep, at " << i;
            ASSERT_EQ(t.GetFormattedMemory2()[i], t.GetFormattedData2()[i]) << c.format << " sweep, at " << i;
        }
        // A query in the middle of the next sweep, after its third block.
        for (int first = 0; first < 3 * kBlock; first += kBlock)
        {
            t.SetBlockRange(first, first + kBlock);
            t.ProcessBlock(&calc, f.data());
        }
        t.ReformatMemory(&calc, f.data());
        for (int i = 0; i < kN; ++i)
        {
            ASSERT_EQ(t.GetFormattedMemory()[i], t.GetFormattedData()[i]) << c.format << " query, at " << i;
            ASSERT_EQ(t.GetFormattedMemory2()[i], t.GetFormattedData2()[i]) << c.format << " query, at " << i;
        }
    }
}

// A gated or transformed sweep is formatted as one block once it is
// complete: its group delay, data and memory, is the same whether the sweep
// came in one block or in many, at its first point too.
TEST(TraceProcessing, AWholeSweepGroupDelayDoesNotDependOnTheBlocks)
{
    CErrCorr calc;
    const std::vector<double> f = Grid(kN);
    const std::vector<CD> d = Data(f);
    for (const bool gating : {true, false})
    {
        CTrace whole(0, 0);
        CTrace blocks(0, 1);
        for (CTrace* t : {&whole, &blocks})
        {
            t->SetFormat("Group Delay");
            t->SetElectricalDelay(1e-9);
            t->SetGatingOn(gating);
            t->SetTimeDomainOn(!gating);
            t->SetPointCount(kN);
            for (int i = 0; i < kN; ++i)
                t->GetMemoryData()[i] = d[size_t(i)];
            t->SetMemoryStored(1);
            t->SetDisplay(TraceDisplay::DataAndMemory);
        }
        Feed(whole, calc, f, d, kN);
        Feed(blocks, calc, f, d, 7);
        for (int i = 0; i < kN; ++i)
        {
            ASSERT_EQ(whole.GetFormattedData()[i], blocks.GetFormattedData()[i])
                << "gating " << gating << " at " << i;
            ASSERT_EQ(whole.GetFormattedMemory()[i], blocks.GetFormattedMemory()[i])
                << "gating " << gating << " at " << i;
        }
    }
}

// A format change while a sweep comes in blocks: the rest of that sweep goes
// on in the new format as a sweep made wholly in it does, data and memory:
// the unwrapping and the group delay across the next block's first point,
// the smoothing, and the limit test at the end of the sweep.
TEST(TraceProcessing, AFormatChangeInTheMiddleOfASweepGoesOnAsASweepInTheNewFormat)
{
    CErrCorr calc;
    const std::vector<double> f = Grid(kN);
    const std::vector<CD> first = Data(f);
    // The next sweep and the memory differ from the first sweep, each with a
    // delay of its own: their phases wrap at other points.
    std::vector<CD> next, memory;
    for (size_t i = 0; i < f.size(); ++i)
    {
        next.push_back(first[i] * std::polar(0.9, -2 * std::numbers::pi * f[i] * 3e-9));
        memory.push_back(first[i] * std::polar(1.1, 2 * std::numbers::pi * f[i] * 2e-9));
    }
    constexpr int kBlock = 7;
    const struct
    {
        const char* from;
        const char* to;
        bool smoothing;
        double delay;
        int blocksBefore; // blocks of the sweep formatted before the change
    } cases[] = {{"Log Mag", "Expand Phase", false, 0, 10},    {"Phase", "Expand Phase", true, 1e-9, 10},
                 {"Group Delay", "Expand Phase", true, 0, 1},  {"Log Mag", "Group Delay", false, 2e-9, 10},
                 {"Expand Phase", "Group Delay", true, 0, 20}, {"Expand Phase", "Phase", true, 1e-9, 10}};
    for (const auto& c : cases)
    {
        CTrace fresh(0, 0);
        CTrace changed(0, 1);
        for (CTrace* t : {&fresh, &changed})
        {
            t->SetSmoothingOn(c.smoothing);
            t->SetSmoothingAperture(5.0);
            t->SetElectricalDelay(c.delay);
            t->SetPointCount(kN);
            for (int i = 0; i < kN; ++i)
                t->GetMemoryData()[i] = memory[size_t(i)];
            t->SetMemoryStored(1);
            t->SetDisplay(TraceDisplay::DataAndMemory);
        }
        // The sweeps made wholly in the new format; a limit line through the
        // middle of their values for both traces.
        fresh.SetFormat(c.to);
        Feed(fresh, calc, f, first, kBlock);
        Feed(fresh, calc, f, next, kBlock);
        std::vector<double> values(fresh.GetFormattedData(), fresh.GetFormattedData() + kN);
        std::nth_element(values.begin(), values.begin() + kN / 2, values.end());
        const double middle = values[kN / 2];
        for (CTrace* t : {&fresh, &changed})
        {
            t->AddLimitSegment({1, f.front(), f.back(), middle, middle});
            t->SetLimitTestOn(1);
        }
        Feed(fresh, calc, f, next, kBlock);

        changed.SetFormat(c.from);
        Feed(changed, calc, f, first, kBlock);
        for (int i = 0; i < kN; ++i)
            changed.SetCorrectedPoint(i, next[size_t(i)]);
        for (int s = 0; s < kN; s += kBlock)
        {
            if (s == c.blocksBefore * kBlock)
            {
                // As the format pages and the format command do.
                changed.SetFormat(c.to);
                changed.ReformatTrace(&calc, f.data());
                changed.ReformatMemory(&calc, f.data());
            }
            changed.SetBlockRange(s, std::min(s + kBlock, kN));
            changed.ProcessBlock(&calc, f.data());
        }
        for (int i = 0; i < kN; ++i)
        {
            ASSERT_EQ(changed.GetFormattedData()[i], fresh.GetFormattedData()[i])
                << c.from << " to " << c.to << " at " << i;
            ASSERT_EQ(changed.GetFormattedData2()[i], fresh.GetFormattedData2()[i])
                << c.from << " to " << c.to << " at " << i;
            ASSERT_EQ(changed.GetFormattedMemory()[i], fresh.GetFormattedMemory()[i])
                << c.from << " to " << c.to << " memory at " << i;
            ASSERT_EQ(changed.GetFailFlags()[i], fresh.GetFailFlags()[i])
                << c.from << " to " << c.to << " at " << i;
        }
        EXPECT_EQ(changed.GetLimitFailCount(), fresh.GetLimitFailCount()) << c.from << " to " << c.to;
        EXPECT_GT(fresh.GetLimitFailCount(), 0) << c.from << " to " << c.to;
        EXPECT_EQ(changed.IsLimitPassed(), fresh.IsLimitPassed()) << c.from << " to " << c.to;
    }
}

TEST(TraceProcessing, LowPassOfAnOpenBehindALineIsZeroUntilItsReflectionThenOne)
{
    // An ideal open behind a matched lossless line, 2.4 ns there and back,
    // measured on the harmonic grid of 25 MHz: the step response reads 0
    // (the line's own impedance) up to the reflection and 1 (the open)
    // after it; the impulse response peaks at 1 at 2.4 ns.
    constexpr double kRoundTrip = 2.4e-9;
    constexpr double kStart = -1.2e-9, kStop = 4.8e-9; // 2.4 ns on the axis
    const std::vector<double> f = Grid(kN, 25e6, 5.025e9);
    std::vector<CD> d;
    for (double x : f)
        d.push_back(std::polar(1.0, -2 * std::numbers::pi * x * kRoundTrip));
    CErrCorr calc;
    const double dt = (kStop - kStart) / (kN - 1);
    for (int type : {1, 2})
    {
        SCOPED_TRACE(type == 1 ? "step" : "impulse");
        CTrace t(0, 0);
        t.SetFormat("Real");
        t.SetTimeDomainType(type);
        t.SetTimeDomainRange(kStart, kStop, (kStart + kStop) / 2, kStop - kStart);
        t.SetTimeDomainOn(true);
        t.RebuildTimeDomainAxis(kN);
        Feed(t, calc, f, d, kN);
        double peak = 0;
        int at = 0;
        for (int i = 0; i < kN; ++i)
        {
            const double v = t.GetFormattedData()[i];
            const double time = kStart + i * dt;
            if (type == 1 && std::abs(time - kRoundTrip) > 0.3e-9)
            {
                EXPECT_NEAR(v, time < kRoundTrip ? 0 : 1, 0.01) << "at " << time;
            }
            if (v > peak)
            {
                peak = v;
                at = i;
            }
        }
        if (type == 2)
        {
            EXPECT_NEAR(kStart + at * dt, kRoundTrip, dt);
            EXPECT_NEAR(peak, 1, 0.005);
        }
    }
}

// The gate works on the time response, which repeats every 1/df: a gate
// moved by one period passes the same part of it. The gated frequency
// response (the transform off) keeps a gate that reaches past 1/df as it is,
// as the transform does, and does not cut it there.
TEST(TraceProcessing, AGatedResponseIsTheSameForAGateOneAliasPeriodAway)
{
    CErrCorr calc;
    constexpr int kPoints = 201;
    constexpr double kAlias = 50e-9; // 1/df of both grids
    const struct
    {
        int type; // 0 band-pass, 2 low-pass impulse
        double f0, f1;
    } cases[] = {{0, 1e9, 5e9}, {2, 20e6, 4.02e9}};
    for (const auto& c : cases)
    {
        const std::vector<double> f = Grid(kPoints, c.f0, c.f1);
        const std::vector<CD> d = Data(f);
        CTrace inside(0, 0);
        CTrace beyond(0, 1);
        const double start = -10e-9, stop = 12e-9;
        for (CTrace* t : {&inside, &beyond})
        {
            const double shift = t == &beyond ? kAlias : 0;
            t->SetFormat("Smith(Re/Im)");
            t->SetTimeDomainType(c.type);
            t->SetGateRange(start + shift, stop + shift, (start + stop) / 2 + shift, stop - start);
            t->SetGatingOn(true);
            Feed(*t, calc, f, d, kPoints);
        }
        // The gate's phases turn with the single-precision pi: one period
        // away is the same gate to about 1e-8.
        double moved = 0;
        for (int i = 0; i < kPoints; ++i)
        {
            EXPECT_NEAR(beyond.GetFormattedData()[i], inside.GetFormattedData()[i], 1e-6)
                << "type " << c.type << " at " << i;
            EXPECT_NEAR(beyond.GetFormattedData2()[i], inside.GetFormattedData2()[i], 1e-6)
                << "type " << c.type << " at " << i;
            moved = std::max(moved, std::abs(CD(inside.GetFormattedData()[i], inside.GetFormattedData2()[i]) -
                                             d[size_t(i)]));
        }
        // The gate takes out part of the response: the case is not the data
        // passed through.
        EXPECT_GT(moved, 0.01) << "type " << c.type;
    }
}
