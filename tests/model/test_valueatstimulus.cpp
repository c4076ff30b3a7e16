// The value the limit test and the graph both take of a trace at a
// single stimulus.

#include <vector>

#include <gtest/gtest.h>

#include "core/valueatstimulus.h"

namespace
{

TEST(ValueAtStimulus, InterpolatesBetweenThePointsAroundTheStimulus)
{
    // Exactly sized arrays, so that a read past either end shows under the
    // sanitizer. The join of two segments of a segment sweep measures 2 GHz
    // twice; a power sweep's points are its powers in dBm, below zero.
    const std::vector<double> freq = {1e9, 2e9, 2e9, 4e9};
    const std::vector<double> data = {0, 2, 6, 10};
    const std::vector<double> power = {-20, -15, -10, -5, 0};
    const std::vector<double> gain = {10, 11, 13, 12, 8};
    const std::vector<double> one = {3e9};
    const std::vector<double> oneValue = {-7};
    struct Case
    {
        const char* what;
        const std::vector<double>& xs;
        const std::vector<double>& values;
        double x;
        double value;
    } const cases[] = {
        {"first point", freq, data, 1e9, 0},
        {"below the first point", freq, data, 0.5e9, 0},
        {"between points", freq, data, 1.5e9, 1},
        {"on a stimulus two points share: the last of them", freq, data, 2e9, 6},
        {"past the shared stimulus", freq, data, 3e9, 8},
        {"last point", freq, data, 4e9, 10},
        {"beyond the last point", freq, data, 9e9, 10},
        {"power: first point", power, gain, -20, 10},
        {"power: exact inner point", power, gain, -10, 13},
        {"power: between points", power, gain, -12.5, 12},
        {"power: between the last two", power, gain, -1.25, 9},
        {"power: last point", power, gain, 0, 8},
        {"one point, below it", one, oneValue, 1e9, -7},
        {"one point, on it", one, oneValue, 3e9, -7},
        {"one point, above it", one, oneValue, 5e9, -7},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ValueAtStimulus(c.xs.data(), c.values.data(), int(c.xs.size()), c.x), c.value) << c.what;
}

TEST(ValueAtStimulus, NoPointsGiveZero)
{
    const std::vector<double> xs = {1, 2};
    EXPECT_EQ(ValueAtStimulus(xs.data(), xs.data(), 0, 1.5), 0);
    EXPECT_EQ(ValueAtStimulus(nullptr, xs.data(), 2, 1.5), 0);
    EXPECT_EQ(ValueAtStimulus(xs.data(), nullptr, 2, 1.5), 0);
}

} // namespace
