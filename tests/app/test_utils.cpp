/*
 * Checks the helpers of CUtils and the free functions beside it for names, searches, phase
 * unwrapping, texts, files, images and plane geometry. Most tests run a table of inputs against
 * expected outputs, with output variables preset to impossible values so that a result left
 * unwritten shows. The phase tests generate phases whose unwrapped course is known, wrap them, and
 * compare what each unwrap gives back, in one piece or in two blocks that pass a turn count and a
 * direction flag along. The file tests work in a temporary folder of their own, made before and
 * removed after each test, so no test depends on another having run.
 */
#include "core/magphasehelpers.h"
#include "core/smoothcomplexdata.h"
#include "core/utils.h"
#include "ui/imageresource.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

namespace fs = std::filesystem;

namespace
{

TEST(UtilsNames, SParamNames)
{
    struct Case
    {
        int i, j;
        const char* name;
    };
    // One-digit ports are written side by side; as soon as either port has two digits an
    // underscore parts them. Without it (1, 10) and (11, 0) would both read S110.
    const Case cases[] = {
        {1, 2, "S12"}, {9, 9, "S99"}, {10, 1, "S10_1"}, {1, 10, "S1_10"}, {16, 16, "S16_16"}};
    for (const auto& c : cases)
        EXPECT_EQ(CUtils::FormatSParamName(c.i, c.j), c.name);

    std::string out[4];
    CUtils::GetSParamNames(1, 2, out);
    // The four names come with the second port changing slowest: for ports 1 and 2, S11 and S21
    // before S12 and S22. Code that pairs the array with measured data relies on this order, and
    // the array needs room for four strings.
    EXPECT_EQ(std::vector<std::string>(out, out + 4), (std::vector<std::string>{"S11", "S21", "S12", "S22"}));
    CUtils::GetSParamNames(3, 10, out);
    EXPECT_EQ(std::vector<std::string>(out, out + 4),
              (std::vector<std::string>{"S33", "S10_3", "S3_10", "S10_10"}));
}

TEST(UtilsNames, FormatIndex)
{
    // Matching is exact in case and spacing, so "smith(r+jx)" and "SWR " count as unknown. Unknown
    // names give 0, which is also the code of "Log Mag", so the result alone cannot tell the two
    // apart. No name here maps to 9.
    const std::pair<const char*, int> cases[] = {
        {"Log Mag", 0},       {"SWR", 1},          {"Phase", 2},       {"Expand Phase", 3},
        {"Group Delay", 4},   {"Lin Mag", 5},      {"Real", 6},        {"Imag", 7},
        {"Impedance", 8},     {"Smith(Log)", 10},  {"Smith(Lin)", 11}, {"Smith(Re/Im)", 12},
        {"Smith(R+jX)", 13},  {"Smith(G+jB)", 14}, {"Polar(Log)", 15}, {"Polar(Lin)", 16},
        {"Polar(Re/Im)", 17}, {"smith(r+jx)", 0},  {"SWR ", 0},        {"", 0},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(CUtils::GetFormatIndex(name), code) << name;
}

TEST(UtilsNames, ReceiverAndParameterNames)
{
    struct Case
    {
        const char* name;
        int first, second, result;
    };
    // For the receivers A to D the letter gives the first number (1 to 4) and the bracket the
    // second, so C(2) is 3, 2. R(n) gives n, n, the same pair as the lettered receiver of that
    // port: R(2) equals B(2). The result is 1 for these names alone; S-parameters and wave ratios
    // also fill both numbers but return 0.
    const Case cases[] = {
        {"A(1)", 1, 1, 1},    {"R(1)", 1, 1, 1},    {"B(2)", 2, 2, 1},   {"R(2)", 2, 2, 1},
        {"C(3)", 3, 3, 1},    {"R(3)", 3, 3, 1},    {"D(4)", 4, 4, 1},   {"R(4)", 4, 4, 1},
        {"B(1)", 2, 1, 1},    {"C(1)", 3, 1, 1},    {"D(1)", 4, 1, 1},   {"A(2)", 1, 2, 1},
        {"C(2)", 3, 2, 1},    {"D(2)", 4, 2, 1},    {"A(3)", 1, 3, 1},   {"B(3)", 2, 3, 1},
        {"D(3)", 4, 3, 1},    {"A(4)", 1, 4, 1},    {"B(4)", 2, 4, 1},   {"C(4)", 3, 4, 1},
        {"S34", 3, 4, 0},     {"S21", 2, 1, 0},     {"S12_3", 12, 3, 0}, {"S10_1", 10, 1, 0},
        {"b2/a1,1", 2, 1, 0}, {"a4/b3,2", 4, 3, 0}, {"ab,1", 0, 0, 0},   {"", 0, 0, 0},
        {"a(1)", 0, 0, 0},    {"R(5)", 0, 0, 0},    {"S1", 0, 0, 0},     {"S", 0, 0, 0},
        {"s21", 2, 1, 0},
    };
    for (const auto& c : cases)
    {
        // The presets show that an unrecognised name writes 0 to both outputs and does not leave
        // them as they were.
        int first = -9, second = -9;
        EXPECT_EQ(CUtils::GetReceiverName(c.name, &first, &second), c.result) << c.name;
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(second, c.second) << c.name;
    }
}

TEST(UtilsNames, MeasuredWaveName)
{
    // A single wave is named after its source port, the number behind the comma: b2,1 is receiver
    // B with source 1, hence B(1). An a wave has a name only at the source port itself, so a1,1 is
    // R(1) but a2,1 is empty. A ratio must be b over a, and its source number does not alter the
    // name: b2/a1,1 and b2/a1,2 are both S21. Names already in measured form, such as S21 and
    // A(1), pass through unchanged, and anything malformed gives an empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"b2,1", "B(1)"},   {"b1,1", "A(1)"},   {"b4,3", "D(3)"},   {"a1,1", "R(1)"},     {"a3,3", "R(3)"},
        {"a2,1", ""},       {"b2,0", ""},       {"b5,1", ""},       {"b2,12", ""},        {"c2,1", ""},
        {"b2/a1,1", "S21"}, {"b1/a2,2", "S12"}, {"b3/a3,3", "S33"}, {"b2/a1,2", "S21"},   {"b2/b1,1", ""},
        {"a2/a1,1", ""},    {"a1/b2,1", ""},    {"b2/a1/,1", ""},   {"S21", "S21"},       {"A(1)", "A(1)"},
        {"", ""},           {",1", ""},         {"b2,", ""},        {"Imbalance1,1", ""},
    };
    for (const auto& [name, measured] : cases)
        EXPECT_EQ(CUtils::MeasuredWaveName(name), measured) << name;
}

TEST(UtilsSearch, FindBracket)
{
    const double three[] = {1, 2, 3};
    const double many[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    struct Case
    {
        const double* values;
        int count;
        double x;
        int below, above;
    };
    // The outputs are indices, not values. Between two samples they are the neighbours (2.5 in 1,
    // 2, 3 gives 1 and 2); on a sample both are its index; outside the range both are the nearest
    // end. A count of zero or less gives -1 twice, so a caller must test for that before indexing.
    const Case cases[] = {
        {three, 3, 2.5, 1, 2},  {three, 3, 2, 1, 1}, {three, 3, 0, 0, 0},   {three, 3, 1, 0, 0},
        {three, 3, 9, 2, 2},    {three, 3, 3, 2, 2}, {three, 0, 2, -1, -1}, {three, -1, 2, -1, -1},
        {many, 11, 7.25, 7, 8}, {many, 11, 3, 3, 3}, {many, 11, 0.5, 0, 1}, {many, 11, 9.99, 9, 10},
    };
    for (const auto& c : cases)
    {
        int below = 99, above = 99;
        CUtils::FindBracket(c.values, c.x, c.count, &below, &above);
        EXPECT_EQ(below, c.below) << c.x << " of " << c.count;
        EXPECT_EQ(above, c.above) << c.x << " of " << c.count;
    }
    int below = 99, above = 99;
    // A null array differs from an empty one: the outputs are not written at all, where a count of
    // 0 would set them to -1.
    CUtils::FindBracket(nullptr, 1, 3, &below, &above);
    EXPECT_EQ(below, 99);
    EXPECT_EQ(above, 99);
}

TEST(UtilsSearch, FindCrossing)
{
    // Between 0 and 10 the trace crosses 5 three times and then ends exactly on 5, which tells a
    // true crossing from a mere touch.
    const double v[] = {0, 10, 0, 10, 5};
    struct Case
    {
        double target;
        int start, backward;
        int low, high; // -1: outputs unchanged
    };
    // The target must lie strictly between two neighbours. That is why 10 and 0, the extremes, are
    // never found, and why the backward search for 5 from index 4 passes over the pair (3, 4),
    // whose last value equals 5, and reports (2, 3). A start outside the array is brought to its
    // nearer end: 99 acts like 4, -5 like 0.
    const Case cases[] = {
        {5, 0, 0, 0, 1},    {5, 1, 0, 1, 2},  {7, 3, 0, 3, 4},   {10, 0, 0, -1, -1}, {0, 0, 0, -1, -1},
        {5, 4, 1, 2, 3},    {5, 2, 1, 1, 2},  {5, 1, 1, -1, -1}, // backward never reports (0, 1)
        {20, 3, 1, -1, -1}, {5, 99, 1, 2, 3}, {5, -5, 0, 0, 1},
    };
    for (const auto& c : cases)
    {
        int low = -1, high = -1;
        CUtils::FindCrossing(v, c.target, 5, c.start, &low, &high, c.backward);
        EXPECT_EQ(low, c.low) << c.target << " from " << c.start << (c.backward ? " backward" : "");
        EXPECT_EQ(high, c.high) << c.target << " from " << c.start;
    }
}

TEST(UtilsSearch, InterpolateAtStimulusStaysInsideTheArrays)
{
    // Exactly sized arrays, so a read past the end shows under the sanitizer.
    const std::vector<double> xs = {1, 2, 3, 4};
    const std::vector<double> ys = {10, 20, 40, 80};
    struct Case
    {
        double first, last, x;
        double value;
    };
    // Values between samples are linear: 3.75 lies three quarters of the way from 40 to 80, which
    // gives 70. The first two numbers are the stimulus range passed in; it may disagree with the
    // samples' own positions, and the lookup must still not index past the fourth sample.
    const Case cases[] = {
        {1, 4, 2.5, 30}, {1, 4, 2, 20},   {1, 4, 3.75, 70},
        {1, 4, 1, 10},   {1, 4, 4, 80},   {1, 4, 7, 80}, // at and beyond the end: the last sample
        {1, 9, 4.5, 80}, {1, 9, 9.5, 80},                // stimulus range wider than the samples
        {2, 2, 3, 10},                                   // no span: the first sample
    };
    for (const auto& c : cases)
    {
        double value = -1, left[2] = {}, right[2] = {-1, -1};
        EXPECT_EQ(
            CUtils::InterpolateAtStimulus(c.first, c.last, c.x, xs.data(), ys.data(), 4, &value, left, right),
            0);
        EXPECT_DOUBLE_EQ(value, c.value) << c.x << " in " << c.first << ".." << c.last;
    }
    // With a single sample there is no neighbour to interpolate towards, so its value comes back
    // whatever the stimulus, here 3 against a sample at 5.
    const std::vector<double> one = {5};
    double value = -1, left[2], right[2];
    CUtils::InterpolateAtStimulus(0, 10, 3, one.data(), one.data(), 1, &value, left, right);
    EXPECT_DOUBLE_EQ(value, 5);
}

// The unwraps store phases as the real parts of a complex list. This takes them out and, on the
// way, checks that each imaginary part is zero.
std::vector<double> RealParts(const ComplexList& list)
{
    std::vector<double> out;
    for (const auto& c : list)
    {
        EXPECT_EQ(c.imag(), 0.0);
        out.push_back(c.real());
    }
    return out;
}

// A linear phase ramp wrapped into -180..180, and its unwrapped form.
void Ramp(double step, int n, std::vector<double>& wrapped, std::vector<double>& straight)
{
    // Both vectors are appended to, so callers pass empty ones.
    for (int i = 0; i < n; ++i)
    {
        const double p = i * step;
        straight.push_back(p);
        // std::remainder subtracts the nearest multiple of 360, which puts the result into
        // -180..180: 200 becomes -160 and 400 becomes 40.
        wrapped.push_back(std::remainder(p, 360.0));
    }
}

TEST(UtilsPhase, RampsThroughTheSeamStayContinuous)
{
    for (double step : {50.0, -50.0, 170.0 / 3})
    {
        std::vector<double> wrapped, straight;
        Ramp(step, 40, wrapped, straight);
        // The list starts with a leftover element; the size check below fails if the unwrap
        // appends to old content and does not replace it.
        ComplexList out{{1, 1}};
        CUtils::UnwrapPhase(wrapped.data(), out, 40);
        const auto got = RealParts(out);
        // An ASSERT, not an EXPECT, because the loop after it indexes 40 elements and a shorter
        // list would be read past its end.
        ASSERT_EQ(got.size(), 40u);
        for (int i = 0; i < 40; ++i)
            EXPECT_NEAR(got[i], straight[i], 1e-9) << "step " << step << " point " << i;
    }
    // The sign changes at each point but no step exceeds 40 degrees, so no turn may be added: a
    // change of sign alone is not a passage through the seam.
    const double noise[] = {10, -10, 20, -20};
    ComplexList out;
    CUtils::UnwrapPhase(noise, out, 4);
    EXPECT_EQ(RealParts(out), std::vector<double>(noise, noise + 4));
}

TEST(UtilsPhase, BeginThenContinueEqualsOneUnwrap)
{
    for (double step : {50.0, -50.0})
    {
        std::vector<double> wrapped, straight;
        Ramp(step, 30, wrapped, straight);
        ComplexList head, tail;
        int count = 0, flag = -1;
        // The flag comes back both as the return value and through the pointer: 1 for a rising
        // phase, 0 for a falling one. Together with the count it is all the state that the second
        // block receives from the first.
        const int returned = CUtils::BeginPhaseUnwrap(wrapped.data(), head, 12, &count, &flag);
        EXPECT_EQ(returned, flag);
        // The count is a magnitude, positive for falling ramps too. For 50 degrees a point, point
        // 11 is at 550, and (550 + 180) / 360 rounds down to 2 turns.
        EXPECT_EQ(flag, step > 0 ? 1 : 0) << step;
        // Turns so far, counted in the direction of the flag.
        EXPECT_EQ(count, int(std::floor((11 * std::fabs(step) + 180) / 360)));
        // The pointer is still the start of the whole trace; 12 and 30 are the first index and the
        // end index, so the tail holds 18 points. The count is read and updated: at point 29, or
        // 1450 degrees, it has gone from 2 to 4.
        CUtils::ContinuePhaseUnwrap(wrapped.data(), tail, 12, 30, &count, flag);
        auto got = RealParts(head);
        const auto rest = RealParts(tail);
        got.insert(got.end(), rest.begin(), rest.end());
        ASSERT_EQ(got.size(), 30u);
        for (int i = 0; i < 30; ++i)
            EXPECT_NEAR(got[i], straight[i], 1e-9) << "step " << step << " point " << i;
        EXPECT_EQ(count, int(std::floor((29 * std::fabs(step) + 180) / 360)));
    }
}

TEST(UtilsPhase, StoredStandardsBecomeMagnitudeAndUnwrappedPhase)
{
    // Ramps of +-50 degrees a point through the seam both ways, and a step of
    // more than 90 degrees that stays on one side of it.
    struct Case
    {
        std::vector<double> degrees; // of the rectangular points
        std::vector<double> want;    // stored phases
    };
    // From 150 to -160 the phase falls by 310, which is taken as a rise of 50 through the seam, so
    // -160 is stored as 200. In the third row the turn is taken back when the phase returns. In
    // the fourth, 120 to -60 is exactly half a turn and counts as a passage: 300. In the fifth,
    // the step from -10 to 80 passes zero and not the seam, so nothing is added.
    const Case cases[] = {
        {{100, 150, -160, -110, -60}, {100, 150, 200, 250, 300}},
        {{-100, -150, 160, 110}, {-100, -150, -200, -250}},
        {{170, -170, 170, -170}, {170, 190, 170, 190}},
        {{10, 120, -60}, {10, 120, 300}},
        {{-10, 80}, {-10, 80}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::complex<float>> points;
        for (double d : c.degrees)
            points.push_back(std::complex<float>(std::polar(0.25, d * std::numbers::pi / 180.0)));
        // The conversion works in place: afterwards the real part holds the magnitude and the
        // imaginary part the unwrapped phase in degrees. The array must not be read as rectangular
        // points from here on.
        ConvertToMagnitudePhase(points.data(), int(points.size()));
        for (size_t i = 0; i < points.size(); ++i)
        {
            EXPECT_NEAR(points[i].real(), 0.25, 1e-6);
            EXPECT_NEAR(points[i].imag(), c.want[i], 1e-3) << c.degrees[0] << " point " << i;
            // What the correction reads back is the point itself.
            const std::complex<double> back = InterpolateStoredMagPhase(
                std::complex<double>(points[i]), std::complex<double>(points[i]), 1, 1, 1);
            // Compared with the original angle and not the stored one, since std::arg is wrapped
            // again: a stored 200 returns as -160. The interval between the two points has no
            // length here, so the interpolation also has to cope with equal positions.
            EXPECT_NEAR(std::arg(back) * 180.0 / std::numbers::pi, c.degrees[i], 1e-3);
        }
    }
    // A zero point has no direction; it must stay zero in magnitude and phase. The null call after
    // it must return without touching memory although its count is 5.
    std::complex<float> zero[2] = {};
    ConvertToMagnitudePhase(zero, 2);
    EXPECT_EQ(zero[1], std::complex<float>(0, 0));
    ConvertToMagnitudePhase(nullptr, 5);
}

// A standard behind a long cable turns by more than a quarter turn between
// two calibration points: its stored phase follows it, and the correction
// interpolates the standard between them (once the step of more than 90
// degrees across the seam was taken for a turn the other way: a point
// half-way read the standard's opposite).
TEST(UtilsPhase, StoredStandardsFollowStepsOfUpToHalfATurn)
{
    for (double step : {-144.0, 120.0, -170.0, 100.0, 95.0})
    {
        std::vector<double> wrapped, straight;
        Ramp(step, 12, wrapped, straight);
        std::vector<std::complex<float>> points;
        for (double d : wrapped)
            points.push_back(std::complex<float>(std::polar(0.5, d * std::numbers::pi / 180.0)));
        ConvertToMagnitudePhase(points.data(), int(points.size()));
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_NEAR(points[i].imag(), straight[i], 1e-3) << "step " << step << " point " << i;
        for (size_t i = 0; i + 1 < points.size(); ++i)
        {
            // At -144 degrees a point, points 1 and 2 lie at -144 and -288, the second wrapped to
            // 72. Half-way is -216. Averaging the wrapped values would give -36, exactly opposite,
            // which is why the stored phases have to be continuous before they are interpolated.
            const std::complex<double> half = InterpolateStoredMagPhase(
                std::complex<double>(points[i]), std::complex<double>(points[i + 1]), 0, 0.5, 1);
            // Comparing complex values and not angles makes whole turns in the phase irrelevant.
            const std::complex<double> want =
                std::polar(0.5, (straight[i] + step / 2) * std::numbers::pi / 180.0);
            EXPECT_LT(std::abs(half - want), 1e-5) << "step " << step << " between " << i << " and " << i + 1;
        }
    }
}

// The turn of one step: within half a turn, exactly half a turn across the
// seam taking it.
TEST(UtilsPhase, NextPhaseWrapKeepsEachStepWithinHalfATurn)
{
    struct Case
    {
        double previous, current;
        int turn;
    };
    // 150 to -40 falls by 190, more than half a turn, so it is read as a rise of 170 and the count
    // goes up. 20 to -150 falls by only 170 and leaves the count alone. The second row mirrors the
    // first with the opposite sign.
    const Case cases[] = {
        {100, -80, 1},  {80, -100, 1},  {170, -170, 1},  {10, -100, 0}, {150, -40, 1},  {20, -150, 0},
        {-100, 80, -1}, {-80, 100, -1}, {-170, 170, -1}, {-10, 100, 0}, {-150, 40, -1}, {-20, 150, 0},
        {0, -170, 0},   {-170, -10, 0}, {170, 10, 0},    {5, -5, 0},    {-5, 5, 0},
    };
    // Starting from 3 shows that the turn is added to the count passed in and that the return
    // value is the new total, not the change.
    for (const Case& c : cases)
        EXPECT_EQ(NextPhaseWrap(3, c.previous, c.current), 3 + c.turn) << c.previous << " to " << c.current;
}

// A pure delay tau sampled at f0 + i df: phase -360 f tau. Every unwrap of
// the program gives it back, reduced by whole turns at the first point, for
// steps of up to 170 degrees a point both ways (a step of more than 90
// degrees across the seam was once taken for a turn the other way) and for
// the small steps of a dense sweep.
TEST(UtilsPhase, EveryUnwrapFollowsAPureDelayOfUpToHalfATurnAPoint)
{
    constexpr int kPoints = 40;
    constexpr double kF0 = 1.3e9, kDf = 0.25e9;
    for (double step : {-100.0, 100.0, -122.0, 122.0, -144.0, 144.0, -170.0, 170.0, -89.0, 89.0, -3.6, 3.6})
    {
        // Solved from step = -360 * kDf * tau, so that neighbouring points differ by exactly the
        // step; a rising phase therefore needs a negative delay.
        const double tau = -step / (360.0 * kDf);
        std::vector<double> wrapped, want;
        std::vector<std::complex<float>> points;
        for (int i = 0; i < kPoints; ++i)
        {
            const double phase = -360.0 * (kF0 + i * kDf) * tau;
            const std::complex<double> z = std::polar(0.7, phase * std::numbers::pi / 180.0);
            wrapped.push_back(std::arg(z) * 180.0 / std::numbers::pi);
            points.emplace_back(z);
            want.push_back(phase);
        }
        // An unwrap cannot know how many whole turns came before the first point. At 144 degrees a
        // point the true phase starts at 748.8 and is measured as 28.8, so 720 is taken off every
        // expected value.
        const double shift = want[0] - wrapped[0];
        for (double& w : want)
            w -= shift;

        ComplexList out;
        CUtils::UnwrapPhase(wrapped.data(), out, kPoints);
        std::vector<double> got = RealParts(out);
        ASSERT_EQ(got.size(), size_t(kPoints));
        for (int i = 0; i < kPoints; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-9) << "UnwrapPhase, step " << step << " point " << i;

        // In two blocks, as a sweep hands them over.
        for (int split : {1, 7, 23})
        {
            ComplexList head, tail;
            int count = 0, flag = 0;
            CUtils::BeginPhaseUnwrap(wrapped.data(), head, split, &count, &flag);
            CUtils::ContinuePhaseUnwrap(wrapped.data(), tail, split, kPoints, &count, flag);
            got = RealParts(head);
            const std::vector<double> rest = RealParts(tail);
            got.insert(got.end(), rest.begin(), rest.end());
            ASSERT_EQ(got.size(), size_t(kPoints));
            for (int i = 0; i < kPoints; ++i)
                EXPECT_NEAR(got[i], want[i], 1e-9)
                    << "split " << split << ", step " << step << " point " << i;
        }

        // The (magnitude, phase) forms of the factory arrays, the electronic
        // calibration's characterisation and the stored standards.
        const struct
        {
            const char* name;
            void (*convert)(std::complex<float>*, int);
        } forms[] = {{"ConvertToMagUnwrappedPhase", ConvertToMagUnwrappedPhase},
                     {"SmoothComplexData", SmoothComplexData},
                     {"ConvertToMagnitudePhase", ConvertToMagnitudePhase}};
        for (const auto& form : forms)
        {
            // Each conversion overwrites its input, so each form gets a fresh copy of the
            // rectangular points.
            std::vector<std::complex<float>> pairs = points;
            form.convert(pairs.data(), kPoints);
            for (int i = 0; i < kPoints; ++i)
            {
                EXPECT_NEAR(pairs[size_t(i)].real(), 0.7, 1e-6) << form.name;
                // The tolerance is wider than for the double-precision unwraps because these forms
                // store floats: near 6800 degrees, reached at the steepest ramps, neighbouring
                // floats are already about 0.0005 apart.
                EXPECT_NEAR(pairs[size_t(i)].imag(), want[size_t(i)], 0.01)
                    << form.name << ", step " << step << " point " << i;
            }
        }
    }
}

TEST(UtilsPhase, DirectionFlagOfShortTraces)
{
    struct Case
    {
        std::vector<double> phases;
        int flag;
    };
    // The first step does not settle the direction. 0, 10, 5, 0, -5 rises once but keeps falling
    // after its maximum, so it counts as falling; 10, 20, 5 falls just once after the maximum and
    // stays rising. A single point gives 0.
    const Case cases[] = {
        {{10, 20}, 1},         {{20, 10}, 0},        {{10, 20, 5}, 1},       {{5}, 0},
        {{0, 10, 20, 30}, 1},  {{30, 20, 10, 0}, 0}, {{0, 10, 5, 0, -5}, 0}, {{0, -10, -5, 0, 5}, 1},
        {{0, 10, 5, 8, 9}, 1}, // a maximum not followed by a further fall
    };
    for (const auto& c : cases)
    {
        ComplexList out;
        // Both start at 9 so that a short trace, which never passes the seam, is seen to reset the
        // count to 0 and not keep what the caller had.
        int count = 9, flag = 9;
        CUtils::BeginPhaseUnwrap(c.phases.data(), out, int(c.phases.size()), &count, &flag);
        EXPECT_EQ(flag, c.flag) << c.phases.size() << " points from " << c.phases[0];
        EXPECT_EQ(count, 0);
    }
}

TEST(UtilsText, FormatWithSIPrefix)
{
    struct Case
    {
        double x;
        int width;
        const char* text;
        const char* prefix;
        double factor;
    };
    // The width counts digits, leaving out sign, point and prefix, and surplus digits are cut, not
    // rounded: 123456 gives 123.4k. The returned factor is what the shown number is multiplied by
    // to get back to the value. A prefixed number may be below 1, as with 0.470m. 1e22 would need
    // five digits before the E, so it switches to an exponent with no prefix and factor 1.
    const Case cases[] = {
        {0.00047, 4, "0.470m", "m", 1e-3},
        {-2e12, 4, "-2.000T", "T", 1e12},
        {0, 4, "0.000", "", 1},
        {1500, 4, "1.500k", "k", 1e3},
        {123456, 4, "123.4k", "k", 1e3},
        {2.5e9, 4, "2.500G", "G", 1e9},
        {1, 4, "1.000", "", 1},
        {0.5, 4, "0.500", "", 1},
        {47e-12, 4, "47.00p", "p", 1e-12},
        {5e-18, 4, "5.000a", "a", 1e-18},
        // As many digits as the width before the point, then the exponent.
        {9.999e21, 4, "9999E", "E", 1e18},
        {1e22, 4, "1e22", "", 1},
        {-1e300, 4, "-1e300", "", 1},
        {1.7976931348623157e308, 4, "1.8e308", "", 1},
        {3e-15, 4, "3.000f", "f", 1e-15},
        {-1e-6, 3, "-1.00u", "u", 1e-6},
        {2e15, 4, "2.000P", "P", 1e15},
        {3e18, 4, "3.000E", "E", 1e18},
        {7e-9, 4, "7.000n", "n", 1e-9},
    };
    for (const auto& c : cases)
    {
        std::string prefix = "?", text = "?";
        EXPECT_EQ(CUtils::FormatWithSIPrefix(c.x, prefix, text, c.width), c.factor) << c.x;
        EXPECT_EQ(text, c.text) << c.x;
        EXPECT_EQ(prefix, c.prefix) << c.x;
    }
    // Below the smallest prefix nothing is written: both strings keep their content and the factor
    // is 1. A caller has to set them beforehand if it shows them regardless.
    std::string prefix = "keep", text = "keep";
    EXPECT_EQ(CUtils::FormatWithSIPrefix(1e-20, prefix, text, 4), 1);
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(prefix, "keep");
}

TEST(UtilsText, FitToWidth)
{
    struct Case
    {
        const char* in;
        int width;
        const char* out;
    };
    // Fractions are padded with zeros or cut without rounding until the digits fill the width.
    // Digits before the point are never dropped, so 12345 stays longer than 4, and 1234.5 loses
    // its point together with its fraction.
    const Case cases[] = {
        {"12", 4, "12.00"},      {"12345", 4, "12345"}, {"1234", 4, "1234"}, {"1.5", 4, "1.500"},
        {"123.456", 4, "123.4"}, {"1234.5", 4, "1234"}, {"0", 4, "0.000"},   {"0", 1, "0."},
    };
    for (const auto& c : cases)
    {
        std::string text = c.in;
        CUtils::FitToWidth(text, c.width);
        EXPECT_EQ(text, c.out) << c.in << " to " << c.width;
    }
}

TEST(UtilsText, FrequencyDurationAndTrimTexts)
{
    // The unit follows the magnitude and the sign is kept. Below 1 kHz the fraction is cut towards
    // zero, so 999.9 shows as 999Hz and does not round up to 1000; with a prefix the decimals
    // stay, as in 123.456789MHz.
    const std::pair<double, const char*> frequencies[] = {
        {1500, "1.5kHz"},  {-2.5e9, "-2.5GHz"}, {999.9, "999Hz"}, {1e6, "1MHz"},
        {0, "0Hz"},        {-999.9, "-999Hz"},  {1e3, "1kHz"},    {123456789, "123.456789MHz"},
        {8.5e9, "8.5GHz"}, {-30e3, "-30kHz"},
    };
    for (const auto& [f, text] : frequencies)
        EXPECT_EQ(CUtils::FormatSignedFrequency(f), text) << f;

    // Zeros are removed only behind a decimal point, so 100 is left whole. A point with nothing
    // left behind it goes too, and .000 becomes 0 and not an empty text.
    const std::pair<const char*, const char*> trims[] = {
        {"1.500", "1.5"}, {"2.000", "2"},    {"100", "100"}, {".000", "0"},
        {"10.0", "10"},   {"-2.50", "-2.5"}, {"", ""},
    };
    for (const auto& [in, out] : trims)
        EXPECT_EQ(CUtils::TrimTrailingZeros(in), out) << in;
}

TEST(UtilsText, ByteLanes)
{
    // Each of the three low bytes is halved on its own: FF, 80, 40 become 7F, 40, 20. The bit
    // shifted out of one byte must not enter the next, which 0x01010101 giving 0 shows, and the
    // top byte is cleared.
    const std::pair<int, int> lanes[] = {
        {0x00FF8040, 0x007F4020}, {-1, 0x007F7F7F}, {0x01010101, 0}, {0x12000002, 1}};
    for (const auto& [in, out] : lanes)
        EXPECT_EQ(CUtils::ShiftByteLanes(in), out) << std::hex << in;
}

// Gives each file test a new, empty folder under /tmp, so tests can run in any order or side by
// side without meeting each other's files.
class UtilsFiles : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a pointer to a literal. If it fails, the ASSERT leaves SetUp and the test body
        // is not run.
        char pattern[] = "/tmp/utils-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    // The stream is a temporary that closes at the end of the statement, so the text can be read
    // back at once. Existing content is replaced; the folder must already exist.
    static void Write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string Read(const fs::path& path)
    {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string m_root;
};

TEST_F(UtilsFiles, FolderTests)
{
    Write(m_root + "/file", "x");
    const std::pair<std::string, bool> cases[] = {
        {m_root, true}, {m_root + "/", true}, {m_root + "/file", false}, {m_root + "/none", false},
        {"", false},    {"/", true},
    };
    for (const auto& [path, result] : cases)
        EXPECT_EQ(CUtils::PathIsFolder(path), result) << path;

    const std::string nested = m_root + "/State/a/b/";
    EXPECT_TRUE(CUtils::CreateFolderPath(nested));
    EXPECT_TRUE(fs::is_directory(m_root + "/State/a/b"));
    // Creating a folder that already exists counts as success, so callers need not test first; a
    // path that leads through a regular file, as in the next check, fails.
    EXPECT_TRUE(CUtils::CreateFolderPath(nested));
    EXPECT_FALSE(CUtils::CreateFolderPath(m_root + "/file/sub"));
    // Each name stays below the 255 bytes that common Linux file systems allow, while the whole
    // path exceeds 400 characters: the length of the path is tested, not that of a name.
    const std::string deep = m_root + "/" + std::string(200, 'd') + "/" + std::string(200, 'e');
    EXPECT_TRUE(CUtils::CreateFolderPath(deep)); // longer than the old 259-character limit
}

TEST_F(UtilsFiles, DeleteFolderTreeRemovesOnlyTheTree)
{
    fs::create_directories(m_root + "/tree/sub/deeper");
    Write(m_root + "/tree/a.txt", "a");
    Write(m_root + "/tree/sub/deeper/b.txt", "b");
    fs::create_directory(m_root + "/outside");
    Write(m_root + "/outside/keep.txt", "keep");
    // The link inside the tree leads to a folder outside it. Deletion has to remove the link
    // itself; following it would destroy keep.txt.
    fs::create_directory_symlink(m_root + "/outside", m_root + "/tree/sub/link");

    EXPECT_EQ(CUtils::DeleteFolderTree(m_root + "/tree"), 1);
    EXPECT_FALSE(fs::exists(m_root + "/tree"));
    EXPECT_EQ(Read(m_root + "/outside/keep.txt"), "keep");
    // The result is 0 when there is no such tree, and also for a path naming a regular file, which
    // must be left in place.
    EXPECT_EQ(CUtils::DeleteFolderTree(m_root + "/tree"), 0);
    EXPECT_EQ(CUtils::DeleteFolderTree(m_root + "/outside/keep.txt"), 0);
    EXPECT_TRUE(fs::exists(m_root + "/outside/keep.txt"));
}

TEST_F(UtilsFiles, CopyFileToFolder)
{
    Write(m_root + "/src.cal", "kit");
    // The target is the full path including the file name, not just a folder; neither CalKit nor
    // backup exists yet, so the copy has to create both.
    const std::string target = m_root + "/CalKit/backup/src.cal";
    EXPECT_EQ(CUtils::CopyFileToFolder(m_root + "/src.cal", target, 1), 1);
    EXPECT_EQ(Read(target), "kit");
    Write(m_root + "/src.cal", "new kit");
    // With a last argument of 1 an existing target is kept and the call returns 0; with 0, as
    // below, it is overwritten. So a 0 can mean a target already there as well as a missing
    // source.
    EXPECT_EQ(CUtils::CopyFileToFolder(m_root + "/src.cal", target, 1), 0);
    EXPECT_EQ(Read(target), "kit");
    EXPECT_EQ(CUtils::CopyFileToFolder(m_root + "/src.cal", target, 0), 1);
    EXPECT_EQ(Read(target), "new kit");
    EXPECT_EQ(CUtils::CopyFileToFolder(m_root + "/missing", m_root + "/x", 0), 0);
}

TEST(UtilsSystem, ImageResources)
{
    EXPECT_FALSE(LoadImageResource(nullptr, 402, "PNG"));
    QImage empty;
    EXPECT_FALSE(LoadImageResource(&empty, 65000, "PNG"));
    // An image that already has pixels must be refused, under the same id as in the null case.
    QImage full(2, 2, QImage::Format_RGB32);
    EXPECT_FALSE(LoadImageResource(&full, 402, "PNG"));
}

TEST(UtilsGeometry, PointInRectAndSegmentsIntersect)
{
    const GeoRect r{{10, 0}, {0, 10}}; // corners in any order
    // Points on the border count as inside, so both corners are in, while 11 and -1, one step
    // beyond, are out.
    const std::tuple<int, int, bool> points[] = {
        {0, 0, true}, {10, 10, true}, {5, 5, true}, {11, 5, false}, {5, -1, false}};
    for (const auto& [x, y, in] : points)
        EXPECT_EQ(PointInRect(x, y, r), in) << x << "," << y;

    struct Case
    {
        GeoPoint p1, p2, p3, p4;
        bool crosses;
    };
    // Differences of such coordinates reach 4e9 and a product of two of them 1.6e19, more than
    // even a signed 64-bit integer holds (about 9.2e18). The crossing test therefore needs wider
    // arithmetic than that for its products.
    const int big = 2000000000;
    const Case cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
        {{0, 0}, {10, 10}, {10, 10}, {20, 0}, true}, // touching end points
        {{0, 0}, {10, 0}, {5, 0}, {20, 0}, true},    // collinear overlap
        {{0, 0}, {10, 0}, {0, 5}, {10, 5}, false},
        {{0, 0}, {1, 1}, {3, 0}, {0, 3}, false},
        {{-big, -big}, {big, big}, {-big, big}, {big, -big}, true}, // beyond 32-bit cross products
        {{-big, -big}, {big, big - 1}, {big, -big}, {big, -big + 1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SegmentsIntersect(c.p1, c.p2, c.p3, c.p4), c.crosses)
            << c.p1.x << "," << c.p1.y << " " << c.p2.x << "," << c.p2.y;
}

TEST(UtilsGeometry, LineIntersection)
{
    struct Case
    {
        GeoPoint p1, p2, p3, p4, at;
    };
    // In the collinear row the segments share (5, 5) to (10, 10); the middle, 7.5, is cut to 7.
    // Parallel lines have no common point and yield p1, so a caller that must know the difference
    // has to test for crossing separately.
    const Case cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, {5, 5}},
        {{0, 0}, {-10, -5}, {-3, 10}, {-3, -10}, {-3, -1}}, // (-3, -1.5) truncated toward zero
        {{0, 0}, {10, 10}, {5, 5}, {20, 20}, {7, 7}},       // collinear: middle of the overlap
        {{0, 0}, {10, 0}, {0, 5}, {10, 5}, {0, 0}},         // parallel: the first point
    };
    for (const auto& c : cases)
        EXPECT_EQ(LineIntersection(c.p1, c.p2, c.p3, c.p4), c.at) << c.at.x << "," << c.at.y;
}

// Takes the reference place as doubles, so an integer point can be compared with the exact
// geometric one.
double Distance(GeoPoint a, double x, double y)
{
    return std::hypot(a.x - x, a.y - y);
}

TEST(UtilsGeometry, ClipSegmentToRect)
{
    const GeoRect r{{0, 0}, {100, 100}};
    // The outside point comes first and the inside point second; the result is the place where the
    // segment between them meets the border.
    EXPECT_EQ(BisectToRectEdge({200, 50}, {50, 50}, r), (GeoPoint{100, 50}));

    GeoPoint p{5, 5}, q{50, 60};
    EXPECT_EQ(CUtils::ClipSegmentToRect(0, 0, 100, 100, p, q), 1);
    EXPECT_EQ(p, (GeoPoint{5, 5}));
    EXPECT_EQ(q, (GeoPoint{50, 60}));

    // With just one end inside, the ends come back swapped: p was the inside point (50, 50) but
    // returns as the border point, and q holds the inside one. Callers must not rely on the
    // direction of the segment surviving the clip.
    p = {50, 50};
    q = {200, 50};
    CUtils::ClipSegmentToRect(0, 0, 100, 100, p, q);
    EXPECT_EQ(p, (GeoPoint{100, 50}));
    EXPECT_EQ(q, (GeoPoint{50, 50}));

    // Through the corner region, both ends outside: the line x + y = 40
    // enters at (0, 40) and leaves at (40, 0).
    p = {-10, 50};
    q = {50, -10};
    // The rectangle's corners are passed in reverse, which must make no difference. The results
    // are integer points found near the border, hence the tolerance of 1.5 below.
    CUtils::ClipSegmentToRect(100, 100, 0, 0, p, q);
    EXPECT_TRUE(PointInRect(p.x, p.y, r) && PointInRect(q.x, q.y, r));
    EXPECT_LE(Distance(p, 0, 40), 1.5) << p.x << "," << p.y;
    EXPECT_LE(Distance(q, 40, 0), 1.5) << q.x << "," << q.y;

    p = {150, 0};
    q = {300, 100};
    // The segment lies wholly to the right of the rectangle. Both ends are then set to (0, 0),
    // whatever they held before.
    CUtils::ClipSegmentToRect(0, 0, 100, 100, p, q);
    EXPECT_EQ(p, (GeoPoint{0, 0}));
    EXPECT_EQ(q, (GeoPoint{0, 0}));

    // Along a diagonal: a defined answer, the diagonal's two ends.
    p = {-10, -10};
    q = {110, 110};
    CUtils::ClipSegmentToRect(0, 0, 100, 100, p, q);
    EXPECT_LE(Distance(p, 0, 0), 1.5) << p.x << "," << p.y;
    EXPECT_LE(Distance(q, 100, 100), 1.5) << q.x << "," << q.y;
}

} // namespace
