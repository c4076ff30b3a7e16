// Response, response-with-isolation and one-port terms and correction.

#include "errcorr_test_util.h"

using namespace errcorr_test;

namespace
{

// Passed as the model argument throughout this file's tests. This model takes standard types 0 to
// 3 and refuses 5 and 6, which is why the rejection tests can use those two codes as bad types.
constexpr int kLossy = 1;

// A reading equal to the model value gives unit tracking, and correcting that
// reading gives the model value back (1 for an ideal thru).
TEST(ErrCorrResponse, ReadingEqualToModelGivesUnitTracking)
{
    CErrCorr ec = Calculator();
    for (const CalParaStd& s : {Standard(3), Standard(1)}) // ideal thru 1, ideal short -1
    {
        const Complex g = ModelValue(ec, s, 1e9, kLossy);
        Complex term;
        // The term is the reading divided by the model value. Both are the same number here, 1 or
        // -1, so the quotient is exactly 1 and exact comparison is justified.
        ASSERT_EQ(ec.TGetResponseCalError(s, 1e9, &g, &term, kLossy), 0);
        EXPECT_EQ(term, Complex(1.0, 0.0));
        Complex out;
        EXPECT_EQ(ec.TResponseCorrect(g, &term, out), 0);
        EXPECT_EQ(out, g);
    }
    // The loop would also pass with another nonzero model value, so the thru is pinned to 1
    // separately.
    EXPECT_EQ(ModelValue(ec, Standard(3), 1e9, kLossy), Complex(1.0, 0.0));
}

// The reading is tracking times model value, so dividing by the model value must give the tracking
// back, and correction divides a device reading by it. With tracking 0.5, a device of 0.4 reads
// 0.2, and 0.2 / 0.5 restores 0.4.
TEST(ErrCorrResponse, TrackingOfAnOffsetThruIsRemoved)
{
    Rng rng(7);
    CErrCorr ec = Calculator();
    for (int i = 0; i < 50; ++i)
    {
        const double hz = rng.Uniform(1e6, 20e9);
        // The lower bound of 0.2 keeps the tracking away from zero, since correction divides by
        // it.
        const Complex tracking = rng.Polar(0.2, 1.5);
        const Complex g = ModelValue(ec, KitThru(), hz, kLossy);
        const Complex reading = tracking * g;
        Complex term;
        ASSERT_EQ(ec.TGetResponseCalError(KitThru(), hz, &reading, &term, kLossy), 0);
        EXPECT_TRUE(Near(term, tracking));
        const Complex dut = rng.Polar(0.0, 1.0);
        Complex out = tracking * dut;
        ec.TResponseCorrect(out, &term, out); // the output may be the reading
        EXPECT_TRUE(Near(out, dut));
    }
}

// Worked by hand: the load reading 0.01 is the isolation, and the thru reading less the isolation,
// 0.9+0.1j - 0.01 = 0.89+0.1j, is the tracking because the ideal thru is 1. Correction subtracts
// the first term and divides by the second.
TEST(ErrCorrResponse, IsolationExample)
{
    CErrCorr ec = Calculator();
    // Order matters: thru first, then load, with the readings at the same indices. The terms come
    // back the other way round, isolation in terms[0] and tracking in terms[1].
    const CalParaStd standards[2] = {Standard(3), Standard(2)};
    const Complex readings[2] = {{0.9, 0.1}, {0.01, 0.0}};
    Complex terms[2];
    ASSERT_EQ(ec.TGetRespIsolCalError(standards, 1e9, readings, terms, kLossy), 0);
    EXPECT_EQ(terms[0], Complex(0.01, 0.0));
    EXPECT_TRUE(Near(terms[1], Complex(0.89, 0.1), 1e-15));
    Complex out;
    EXPECT_EQ(ec.TResponseIsolCorrect(readings[0], terms, out), 0);
    EXPECT_TRUE(Near(out, 1.0, 1e-15));
    ec.TResponseIsolCorrect(readings[1], terms, out);
    // Exact, because the load reading minus the isolation taken from that same reading is exactly
    // zero before the division.
    EXPECT_EQ(out, Complex(0.0, 0.0));
}

// With reflections 1, -1 and 0, the model m = t0 + t2 g / (1 - t1 g) solves by hand. The load
// reading is t0; the other two then give t1 and t2. For readings 0.9, -0.5 and 0.1, t1 = (0.4 -
// 0.2) / 1.4 = 0.142857 and t2 = 0.8 * 0.857143 = 0.685714.
TEST(ErrCorrOnePort, IdealStandardsClosedForm)
{
    CErrCorr ec = Calculator();
    const CalParaStd standards[3] = {Standard(0), Standard(1), Standard(2)};
    // A zero-capacitance open is 1 - 6.9e-18j, close enough to 1 here.
    Rng rng(11);
    for (int i = 0; i < 20; ++i)
    {
        const Complex m[3] = {rng.Polar(0.5, 1.0), rng.Polar(0.5, 1.0), rng.Polar(0.0, 0.2)};
        Complex t[3];
        // Success is 1 for the one-port terms but 0 for the response terms; a refusal is -1 in
        // both.
        ASSERT_EQ(ec.TGetOnePortCalError(standards, 1e9, m, t, kLossy), 1);
        const Complex es = (m[0] + m[1] - 2.0 * m[2]) / (m[0] - m[1]);
        EXPECT_TRUE(Near(t[0], m[2], 1e-12));
        EXPECT_TRUE(Near(t[1], es, 1e-12));
        EXPECT_TRUE(Near(t[2], (m[0] - m[2]) * (1.0 - es), 1e-12));
    }
}

// Readings equal to the model values mean that nothing stands between the instrument and the
// standards, so the terms must be 0, 0 and 1, and correction must return its input. The kit
// standards have to be modelled consistently for this to hold, but their values need not be ideal.
TEST(ErrCorrOnePort, PerfectReflectometerChangesNothing)
{
    CErrCorr ec = Calculator();
    const CalParaStd standards[3] = {KitOpen(), KitShort(), KitLoad()};
    Complex m[3];
    for (int i = 0; i < 3; ++i)
        m[i] = ModelValue(ec, standards[i], 3e9, kLossy);
    Complex t[3];
    ASSERT_EQ(ec.TGetOnePortCalError(standards, 3e9, m, t, kLossy), 1);
    EXPECT_TRUE(Near(t[0], 0.0, 1e-13));
    EXPECT_TRUE(Near(t[1], 0.0, 1e-13));
    EXPECT_TRUE(Near(t[2], 1.0, 1e-13));
    for (const Complex r : {Complex(0.3, -0.2), Complex(-0.9, 0.1), Complex(0.0, 0.0)})
    {
        Complex out;
        ec.TOnePortCorrect(r, t, out);
        EXPECT_TRUE(Near(out, r, 1e-12));
    }
}

// Random error boxes seen through modelled kit standards: the terms come back
// and random devices are restored.
TEST(ErrCorrOnePort, RemovesSyntheticErrorNetworks)
{
    Rng rng(424242);
    CErrCorr ec = Calculator();
    // Standards and readings are paired by index, so both orders must give the same terms. The
    // loop alternates between the two rows.
    const CalParaStd order[][3] = {
        {KitOpen(), KitShort(), KitLoad()},
        {KitLoad(), KitOpen(), KitShort()}, // any order of three distinct standards
    };
    for (int iter = 0; iter < 200; ++iter)
    {
        const CalParaStd* standards = order[iter % 2];
        const double hz = rng.Uniform(1e6, 20e9);
        // Same order as the computed terms. A second term of at most 0.3 keeps 1 - t1 g at 0.7 or
        // more in size for reflections up to 1, and a third term of at least 0.3 keeps the
        // readings dependent on the device.
        const Complex truth[3] = {rng.Polar(0.0, 0.2), rng.Polar(0.0, 0.3), rng.Polar(0.3, 1.2)};
        Complex m[3];
        for (int i = 0; i < 3; ++i)
            m[i] = OnePortReading(truth, ModelValue(ec, standards[i], hz, kLossy));
        Complex t[3];
        ASSERT_EQ(ec.TGetOnePortCalError(standards, hz, m, t, kLossy), 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(Near(t[i], truth[i])) << "term " << i << " iteration " << iter;
        for (int k = 0; k < 5; ++k)
        {
            const Complex dut = rng.Polar(0.0, 1.0);
            Complex out;
            // The reading is made with the true terms but corrected with the computed ones, so an
            // error in the terms shows up here as well as in the direct comparison.
            EXPECT_EQ(ec.TOnePortCorrect(OnePortReading(truth, dut), t, out), 0);
            EXPECT_TRUE(Near(out, dut)) << "iteration " << iter;
        }
    }
}

// Puts a refused type at each of the three positions in turn. With the bad one last, two good
// standards come before it, so terms written before all three are accepted would be caught by the
// sentinel.
TEST(ErrCorrOnePort, RejectedStandardLeavesTermsUntouched)
{
    const Complex sentinel(7.0, 8.0);
    // Ideal open, short and load readings, so the changed type is the one thing that can make the
    // call fail.
    const Complex m[3] = {{1.0, 0.0}, {-1.0, 0.0}, {0.0, 0.0}};
    for (int bad = 0; bad < 3; ++bad)
        for (uint8_t type : {uint8_t(6), uint8_t(4), uint8_t(5), uint8_t(200)})
        {
            CErrCorr ec = Calculator();
            CalParaStd standards[3] = {Standard(0), Standard(1), Standard(2)};
            standards[bad].type = type;
            Complex t[3] = {sentinel, sentinel, sentinel};
            EXPECT_EQ(ec.TGetOnePortCalError(standards, 1e9, m, t, kLossy), -1);
            for (const Complex& v : t)
                EXPECT_EQ(v, sentinel);
        }
}

TEST(ErrCorrResponse, RejectedStandardLeavesTermsUntouched)
{
    CErrCorr ec = Calculator();
    const Complex sentinel(7.0, 8.0);
    const Complex readings[2] = {{0.9, 0.1}, {0.01, 0.0}};
    Complex term = sentinel;
    // One reading is enough for this call; the array is shared with the isolation pair below.
    EXPECT_EQ(ec.TGetResponseCalError(Standard(4), 1e9, readings, &term, kLossy), -1);
    EXPECT_EQ(term, sentinel);
    // Either record of the isolation pair fails the call.
    for (int bad = 0; bad < 2; ++bad)
    {
        CalParaStd standards[2] = {Standard(3), Standard(2)};
        standards[bad].type = 9;
        Complex terms[2] = {sentinel, sentinel};
        EXPECT_EQ(ec.TGetRespIsolCalError(standards, 1e9, readings, terms, kLossy), -1);
        EXPECT_EQ(terms[0], sentinel);
        EXPECT_EQ(terms[1], sentinel);
    }
}

} // namespace

// Several ports' readings at one frequency: each port's terms are the ones
// its own call gives, bit for bit; an unknown standard fails them all.
TEST(ErrCorrOnePort, SetsAtOneFrequencyGiveEachSetsOwnTerms)
{
    CErrCorr ec = Calculator();
    CalParaStd standards[3] = {KitOpen(), KitShort(), KitLoad()};
    Rng rng(31);
    // The sets share the standards and the frequency and differ in readings. Set k occupies
    // elements 3k to 3k + 2 in both arrays: set 2 is elements 6, 7 and 8.
    constexpr int kSets = 4;
    for (int iter = 0; iter < 20; ++iter)
    {
        const double hz = rng.Uniform(1e6, 20e9);
        Complex m[3 * kSets], t[3 * kSets];
        for (Complex& v : m)
            v = rng.Polar(0.0, 1.0);
        ASSERT_EQ(ec.TGetOnePortCalErrors(standards, hz, kSets, m, t, kLossy), 1);
        for (int k = 0; k < kSets; ++k)
        {
            Complex own[3];
            // The single-set call on the same three readings is the reference. Comparing with
            // EXPECT_EQ rather than a tolerance means the two paths must round identically.
            ASSERT_EQ(ec.TGetOnePortCalError(standards, hz, m + 3 * k, own, kLossy), 1);
            for (int w = 0; w < 3; ++w)
                EXPECT_EQ(t[3 * k + w], own[w]) << "set " << k << " term " << w;
        }
    }
    standards[2].type = 7;
    // Six elements are the two sets of three that the call below asks for. Only the sign of the
    // status is checked.
    Complex m[6] = {}, t[6] = {};
    EXPECT_LT(ec.TGetOnePortCalErrors(standards, 1e9, 2, m, t, kLossy), 0);
}
