#include "ui/numspinctrl.h"

#include <gtest/gtest.h>

#include <QLineEdit>

#include "ui/valuekinds.h"
#include "uitest.h"

namespace
{

struct StepCase
{
    int kind;
    double step;
    double x;
    int n;
    double next;
};

template <size_t N> void ExpectSteps(const StepCase (&cases)[N])
{
    for (const StepCase& c : cases)
    {
        const double got = NiceStep(c.kind, c.x, c.n, c.step);
        EXPECT_NEAR(got, c.next, std::fabs(c.next) * 1e-12 + 1e-24)
            << "kind " << c.kind << " step " << c.step << " x " << c.x << " n " << c.n;
    }
}

TEST(NiceStep, TablesOfTheKinds)
{
    const StepCase cases[] = {
        // frequency, small step 1: decade-dependent increments
        {0, 1, 100e3, 1, 101e3},
        {0, 1, 500e3, 1, 510e3},
        {0, 1, 2e6, 1, 2.01e6},
        {0, 1, 20e6, 1, 20.1e6},
        {0, 1, 500e6, 1, 501e6},
        {0, 1, 2e9, 1, 2.01e9},
        {0, 1, 2e9, -1, 1.99e9},
        {3, 1, 500, 1, 500}, // below 1 kHz nothing moves
        {33, 1, 1e12, 1, 1e12},
        // frequency, large step: table A
        {0, 5, 1e9, 1, 1.25e9},
        {0, 5, 7.5e9, 1, 10e9},
        {0, 5, 1e6, -1, 750e3},
        {1, 5, 2.2e6, 1, 2.5e6},
        {2, 5, 2.2e6, -1, 2e6},
        {0, 5, 12e6, 1, 12.5e6}, // mantissa 1.2 in the tens decade
        {0, 5, 300e6, 1, 400e6},
        // scale: table A up to step 1, table B above
        {4, 1, 10, 1, 12.5},
        {4, 2, 10, 1, 50},
        {4, 2, 75, 1, 100},
        {4, 2, 1, -1, 0.75},
        // IF bandwidth: table C
        {28, 1, 70e3, 1, 100e3},
        {28, 1, 1e3, -1, 700},
        {28, 1, 10, 1, 15},
        // points
        {34, 5, 201, 1, 250},
        {34, 5, 250, 1, 301},
        {34, 5, 2, -1, 1},
        {34, 5, 20001, 1, 20001},
        {34, 5, 7501, 1, 20001},
        {34, 5, 20001, -1, 7501},
        {34, 5, 100, -1, 75},
        {34, 5, 8, 1, 11},
        {34, 1, 1000, 1, 1001},
        // electrical delay: the fourth significant digit
        {8, 1, 12.34e-9, 1, 12.35e-9},
        {8, 1, 1.234e-9, 1, 1.235e-9},
        {8, 1, 123.4e-9, -1, 123.3e-9},
        {8, 1, 0, 1, 1e-15},
        {104, 1, 2e-15, 1, 3e-15},
        // velocity factor and smoothing aperture
        {30, 0.1, 0.5, 1, 0.6},
        {30, 0.1, 1.37, 1, 2},
        {30, 0.01, 1.37, 1, 1.47},
        {16, 0.01, 0.5, -1, 0.49},
        // counting kinds step by one whatever the step
        {10, 7, 5, 1, 6},
        {140, 7, 5, -1, 4},
        // the rest step linearly
        {31, 0.05, -10, 1, -9.95},
        {36, 1e-3, 0, 1, 1e-3},
        // peak excursion: near-zero values step in picounits
        {37, 1, 0, 1, 1e-11},
        {37, 1, 1e-11, -1, 0},
        {37, 1, 2, 1, 2.5},
        {37, 1, -2, 1, -1.5},
        {37, 5, 5, -1, 1},
    };
    ExpectSteps(cases);
}

// Where the frequency increments change decade and where a table value
// sits in the hundreds of its prefix (the mantissa taken down by 100).
TEST(NiceStep, DecadeAndTableBoundaries)
{
    const StepCase cases[] = {
        {0, 1, 319e3, 1, 320e3},
        {0, 1, 320e3, 1, 330e3},
        {0, 1, 320e3, -1, 310e3},
        {0, 1, 3.19e6, 1, 3.2e6},
        {0, 1, 3.2e6, 1, 3.3e6},
        {0, 1, 31.9e6, 1, 32e6},
        {0, 1, 32e6, 1, 33e6},
        {1, 1, 8.49e9, 1, 8.5e9},
        {2, 1, 999, 1, 999},
        {3, 1, 1e3, -1, 0},
        {0, 5, 150e3, 1, 200e3},
        {0, 5, 150e3, -1, 125e3},
        {0, 5, 100e3, -1, 75e3},
        {0, 5, 220e3, 1, 250e3}, // between two table values
        {0, 5, 220e3, -1, 200e3},
        {33, 5, 6e6, 1, 7.5e6},
        {4, 0.5, 0.1, 1, 0.125},
        {4, 5, 0.5, 1, 0.75},
        {28, 1, 5, 1, 7},
        {28, 1, 7, 1, 10},
        {28, 1, 1e6, 1, 1.5e6},
        {28, 1, 300, -1, 200},
        {34, 5, 3, 1, 5},
        {34, 5, 15, 1, 21},
        {34, 5, 20000, 1, 20001},
        {34, 5, 200, -1, 151},
        {34, 5, 1, 1, 2},
        {34, 5, 20002, 1, 20003},
        {35, 5, 101, 1, 102}, // power points count by one
    };
    ExpectSteps(cases);
}

TEST(NiceStep, NextTableValueRules)
{
    const double t[] = {1, 5, 7.5};
    double f = 1;
    EXPECT_EQ(NextTableValue(t, 3, 0.5, f, 1), 1);
    EXPECT_EQ(NextTableValue(t, 3, 0.5, f, -1), 0); // below the table going down: no rule
    EXPECT_EQ(NextTableValue(t, 3, 3, f, 0), 0);
    EXPECT_EQ(f, 1);
    EXPECT_EQ(NextTableValue(t, 3, 9, f, 1), 1);
    EXPECT_EQ(f, 10);
    f = 1;
    EXPECT_EQ(NextTableValue(t, 3, 9, f, -1), 7.5);
    EXPECT_EQ(NextTableValue(t, 3, 1, f, -1), 7.5);
    EXPECT_EQ(f, 0.1);
}

TEST(NiceStep, RangeEndsKeepTinyOvershootsAndClampOrWrapTheRest)
{
    const double lo = 1e6;
    const double hi = 8.5e9;
    EXPECT_EQ(ClampStep(lo - 0.5e-12, -1, lo, hi, false), lo - 0.5e-12);
    EXPECT_EQ(ClampStep(lo - 1e-6, -1, lo, hi, false), lo);
    EXPECT_EQ(ClampStep(lo - 1e-6, -1, lo, hi, true), hi);
    EXPECT_EQ(ClampStep(hi + 1, 1, lo, hi, false), hi);
    EXPECT_EQ(ClampStep(hi + 1, 1, lo, hi, true), lo);
    EXPECT_EQ(ClampStep(hi, 1, lo, hi, true), hi);
    // Only the direction of the step decides which end is tested.
    EXPECT_EQ(ClampStep(hi + 1, -1, lo, hi, false), hi + 1);
}

class SpinTest : public ::testing::Test, private AppFirst
{
  protected:
    void SetUp() override
    {
        EnsureApp();
        spin.SetBuddy(&edit);
        QObject::connect(&spin, &CNumSpinCtrl::Stepped, [this] { ++stepped; });
    }
    QLineEdit edit;
    CNumSpinCtrl spin;
    int stepped = 0;
};

TEST_F(SpinTest, ClickStepsWriteTheTextAndReport)
{
    spin.SetTargetKey(nullptr, 0);
    spin.SetRange(1e6, 8.5e9, 5);
    edit.setText("7.5G");
    spin.OnDeltaPos(1);
    EXPECT_EQ(edit.text().toStdString(), "8.5G"); // 10 GHz held to the maximum
    EXPECT_EQ(stepped, 1);
    edit.setText("1M");
    spin.OnDeltaPos(-1);
    EXPECT_EQ(edit.text().toStdString(), "1M"); // 750 kHz held to the minimum
    spin.SetWrap(true);
    spin.OnDeltaPos(-1);
    EXPECT_EQ(edit.text().toStdString(), "8.5G");
    EXPECT_EQ(stepped, 3);
}

TEST_F(SpinTest, KnobStepsByCountExceptTheBandwidthTable)
{
    spin.SetTargetKey(nullptr, 36);
    spin.SetRange(0, 1, 1e-3);
    edit.setText("10m");
    spin.StepValue(1, 2);
    EXPECT_EQ(edit.text().toStdString(), "12m");
    spin.StepValue(-5, 1);
    EXPECT_EQ(edit.text().toStdString(), "11m");

    spin.SetValueKind(28);
    spin.SetRange(10, 1e6, 1);
    edit.setText("70k");
    spin.StepValue(1, 2); // one table step whatever the count
    EXPECT_EQ(edit.text().toStdString(), "100k");
}

TEST_F(SpinTest, RangeAndPositionsAndNoBuddy)
{
    spin.SetValueKind(0);
    edit.setText("1.5k");
    spin.SetRange(0, 1e6, 10);
    EXPECT_EQ(spin.GetPositionCount(), 32767);
    spin.SetRange(0, 100, 1);
    EXPECT_EQ(spin.GetPositionCount(), 100);
    EXPECT_EQ(spin.GetPos(), 100); // 1500 lies above the maximum
    edit.setText("25.4");
    spin.SetPosFromValue(spin.GetValue());
    EXPECT_EQ(spin.GetPos(), 25);
    spin.SetRange(5, 6, 0); // a zero step stores the range only
    double lo = 0, hi = 0, step = 1;
    spin.GetRange(lo, hi, step);
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 6);
    EXPECT_EQ(step, 0);
    EXPECT_EQ(spin.GetPositionCount(), 100);

    EXPECT_EQ(spin.SetValueKind(30), 0);
    spin.SetValueText(0.25);
    EXPECT_EQ(edit.text().toStdString(), "0.25"); // kind 30 shows plain decimals

    CNumSpinCtrl alone;
    EXPECT_EQ(alone.GetValue(), 0);
    int count = 0;
    QObject::connect(&alone, &CNumSpinCtrl::Stepped, [&] { ++count; });
    alone.SetValueText(3);
    EXPECT_EQ(count, 0);
}

} // namespace
