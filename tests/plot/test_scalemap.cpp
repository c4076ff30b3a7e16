#include <gtest/gtest.h>

#include <cmath>

#include "plot/scalemap.h"

TEST(ScaleMap, ResponseLabelsOfTheDefaultScale)
{
    const PlotRect plot{80, 30, 790, 430};
    const auto labels = ResponseLabels(plot, 10, 0, 10, 5);
    ASSERT_EQ(labels.size(), 11u);
    const char* texts[] = {"50.00",  "40.00",  "30.00",  "20.00",  "10.00", "0.000",
                           "-10.00", "-20.00", "-30.00", "-40.00", "-50.00"};
    for (int k = 0; k <= 10; ++k)
    {
        EXPECT_EQ(labels[k].y, 30 + k * 40) << k;
        EXPECT_EQ(labels[k].text, texts[k]) << k;
        EXPECT_EQ(labels[k].relative, 0);
    }
    // A label value within 1e-12 of zero reads as zero.
    const auto near = ResponseLabels(plot, 10, 3e-13, 1e-1, 10);
    EXPECT_EQ(near[0].text, "0.000");
}

TEST(ScaleMap, FarReferenceGivesOffsetLabels)
{
    const PlotRect plot{80, 30, 790, 430};
    const auto labels = ResponseLabels(plot, 10, 1e9, 1, 5);
    ASSERT_EQ(labels.size(), 11u);
    EXPECT_EQ(labels[0].y, 430);
    EXPECT_EQ(labels[0].text, "-5.000");
    EXPECT_EQ(labels[4].text, "-1.000");
    EXPECT_EQ(labels[5].y, 230);
    EXPECT_EQ(labels[5].text, "1.000G");
    EXPECT_EQ(labels[5].relative, 1);
    EXPECT_EQ(labels[6].text, "+1.000");
    EXPECT_EQ(labels[10].text, "+5.000");
    EXPECT_EQ(labels[10].y, 30);
    EXPECT_EQ(labels[10].relative, 2);
}

TEST(ScaleMap, LogarithmicGridWalk)
{
    const auto f = LogGridFrequencies(1e6, 8.5e9);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.front(), 1e6);
    EXPECT_EQ(f.back(), 8e9);
    // 1..10 MHz, then 20..100 MHz, 200 MHz..1 GHz, 2..8 GHz: each decade
    // starts again at 1 so the decade's first line repeats the last one.
    std::vector<double> expected;
    for (int k = 6; k <= 9; ++k)
        for (int m = 1; m <= 10; ++m)
            if (m * std::pow(10.0, k) <= 8.5e9)
                expected.push_back(m * std::pow(10.0, k));
    EXPECT_EQ(f, expected);
    EXPECT_TRUE(LogGridFrequencies(1e5, 1e9).empty());
    // The start decade's first line may lie left of the start.
    EXPECT_EQ(LogGridFrequencies(2.5e6, 1e7).front(), 2e6);
}

TEST(ScaleMap, StimulusAndValueMapping)
{
    struct Case
    {
        double s;
        int type;
        int x;
    } cases[] = {
        {1e9, 1, 80},   {2e9, 1, 435},  {3e9, 1, 790},  {2e9, 3, 435}, {1e8, 2, 80},
        {1e10, 2, 790}, {0.5e8, 2, 80}, {5e10, 2, 790}, {2e9, 4, -1},
    };
    for (const Case& c : cases)
    {
        const double start = c.type == 2 ? 1e8 : 1e9;
        const double stop = c.type == 2 ? 1e10 : 3e9;
        EXPECT_EQ(MapStimulusToX(c.s, start, stop, 80, 790, c.type), c.x) << c.s << " " << c.type;
    }
    EXPECT_EQ(MapStimulusToX(1e9, 1e8, 1e10, 80, 790, 2), 435);
    // Guarded: no span, no full scale, a value that is not a number.
    EXPECT_EQ(MapStimulusToX(5, 1, 1, 80, 790, 1), 80);
    EXPECT_EQ(MapValueToY(3, 0, 0, 30, 430, true), 30);
    EXPECT_EQ(MapValueToY(std::nan(""), 50, 100, 30, 430, true), 430);
    // Clamping for trace points, none for limit ends.
    EXPECT_EQ(MapValueToY(60, 50, 100, 30, 430, true), 30);
    EXPECT_EQ(MapValueToY(60, 50, 100, 30, 430, false), -10);
    EXPECT_EQ(MapValueToY(0, 50, 100, 30, 430, false), 230);
    EXPECT_EQ(EvenPointX(0, 16, 80, 790), 80);
    EXPECT_EQ(EvenPointX(15, 16, 80, 790), 790);
    EXPECT_EQ(EvenPointX(0, 1, 80, 790), 80);
    EXPECT_EQ(ScaleTopValue(0, 10, 12, 10), -20); // reference above the divisions
}

// Labels closer than their height keep every n-th line, counted from the
// reference line; the relative labels of a far reference thin the same way.
// Start and stop labels under the plot: never over each other, never in the
// legend, never beyond the graph.
TEST(ScaleMap, StimulusLabelsThatDoNotFitAreLeftOut)
{
    struct Case
    {
        PlotRect plot;
        int startWidth, stopWidth, graphRight;
        bool start, stop;
    };
    const Case cases[] = {
        {{80, 30, 790, 455}, 60, 60, 800, true, true},
        {{80, 30, 204, 455}, 60, 60, 214, true, true},  // 4 px apart
        {{80, 30, 203, 455}, 60, 60, 213, true, false}, // 3 px apart
        {{80, 30, 130, 455}, 60, 60, 140, true, false},
        {{80, 30, 63, 455}, 60, 60, 73, false, false}, // the start label would leave the graph
        {{80, 30, 790, 30}, 60, 60, 800, true, true},  // a plot of no height still has its axis
        {{80, 30, 790, 15}, 60, 60, 800, false, false},
    };
    for (const Case& c : cases)
    {
        const StimulusLabelFit fit = FittingStimulusLabels(c.plot, c.startWidth, c.stopWidth, c.graphRight);
        EXPECT_EQ(fit.start, c.start) << c.plot.right << " " << c.plot.bottom;
        EXPECT_EQ(fit.stop, c.stop) << c.plot.right << " " << c.plot.bottom;
    }
}

TEST(ScaleMap, LabelsThatDoNotFitAreThinnedFromTheReferenceLine)
{
    struct Case
    {
        int height;      // of the plot, 10 divisions
        double refValue; // 1e9: relative labels
        int refPosition;
        std::vector<const char*> texts;
    };
    const Case cases[] = {
        {400,
         0,
         5,
         {"50.00", "40.00", "30.00", "20.00", "10.00", "0.000", "-10.00", "-20.00", "-30.00", "-40.00",
          "-50.00"}},
        {100, 0, 5, {"40.00", "20.00", "0.000", "-20.00", "-40.00"}},
        {100, 0, 4, {"60.00", "40.00", "20.00", "0.000", "-20.00", "-40.00"}},
        {60, 0, 5, {"40.00", "0.000", "-40.00"}},
        {100, 1e9, 5, {"-40.00", "-20.00", "1.000G", "+20.00", "+40.00"}},
        // A graph with no room for a plot: all lines on one row.
        {0, 0, 5, {"0.000"}},
        {0, 20, 3, {"20.00"}},
        {-12, 0, 5, {}},
        {0, 1e9, 5, {"1.000G"}},
        // A plot a few pixels high: the rows no longer tell the lines apart.
        {2, 0, 5, {"0.000"}},
        {7, 1e9, 5, {"1.000G"}},
        {30, 0, 5, {"0.000"}},
    };
    for (const Case& c : cases)
    {
        const PlotRect plot{80, 30, 790, 30 + c.height};
        const auto kept = FittingResponseLabels(ResponseLabels(plot, 10, c.refValue, 10, c.refPosition), plot,
                                                10, c.refPosition, 20);
        std::vector<std::string> texts;
        for (const ResponseLabel& l : kept)
            texts.push_back(l.text);
        EXPECT_EQ(texts, std::vector<std::string>(c.texts.begin(), c.texts.end()))
            << c.height << " " << c.refPosition;
    }
}
