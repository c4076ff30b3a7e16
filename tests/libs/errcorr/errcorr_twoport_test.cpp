// Twelve-term two-port terms and correction.

#include <vector>

#include "errcorr_test_util.h"

using namespace errcorr_test;

namespace
{

// Passed both to the code that makes the synthetic readings and to the solver, so the two model a
// standard alike. If they differed, the recovered terms would no longer match the ones put in.
constexpr int kLossy = 1;

// Index of a term in the array of twelve. The forward six come first and the reverse six repeat
// their order, so 6 * dir + k is the same kind of term in either direction: ELF is 4 and ELR is
// 10.
enum Term
{
    EDF,
    ESF,
    ERF,
    EXF,
    ELF,
    ETF,
    EDR,
    ESR,
    ERR,
    EXR,
    ELR,
    ETR
};

// Members stand in the order of the readings and of the selector of TFullTwoPortCorrect, with s21
// before s12. The braced initialisers below depend on it.
struct Device
{
    Complex s11, s21, s12, s22;
};

// Readings of a device through the twelve-term model: S11m, S21m, S12m, S22m.
void Measure(const Complex* e, const Device& d, Complex* m)
{
    const Complex ds = d.s11 * d.s22 - d.s21 * d.s12;
    // Reflection seen at port 1 while the forward load match terminates port 2. For a matched thru
    // it shrinks to s21 * s12 * ELF, which is how the load match shows up in the calibration
    // readings.
    const Complex g1 = d.s11 + d.s21 * d.s12 * e[ELF] / (1.0 - d.s22 * e[ELF]);
    const Complex g2 = d.s22 + d.s21 * d.s12 * e[ELR] / (1.0 - d.s11 * e[ELR]);
    m[0] = e[EDF] + e[ERF] * g1 / (1.0 - e[ESF] * g1);
    // The denominator is (1 - ESF s11)(1 - ELF s22) - ESF ELF s21 s12 multiplied out, with the
    // last two products gathered in ds.
    m[1] = e[EXF] + e[ETF] * d.s21 / (1.0 - e[ESF] * d.s11 - e[ELF] * d.s22 + e[ESF] * e[ELF] * ds);
    // In reverse the ports swap roles: the source match now meets s22 and the load match s11.
    m[2] = e[EXR] + e[ETR] * d.s12 / (1.0 - e[ESR] * d.s22 - e[ELR] * d.s11 + e[ESR] * e[ELR] * ds);
    m[3] = e[EDR] + e[ERR] * g2 / (1.0 - e[ESR] * g2);
}

// The ranges keep the model invertible. Trackings stay at 0.3 or more because a correction has to
// divide by them. With matches up to 0.3 and the devices below, a transmission denominator is at
// least 1 - 0.27 - 0.27 - 0.09 * 1.81, about 0.30 in magnitude.
void RandomTerms(Rng& rng, Complex* e, bool isolation)
{
    for (int dir = 0; dir < 2; ++dir)
    {
        Complex* t = e + 6 * dir;
        t[0] = rng.Polar(0.0, 0.2);                                   // directivity
        t[1] = rng.Polar(0.0, 0.3);                                   // source match
        t[2] = rng.Polar(0.3, 1.2);                                   // reflection tracking
        t[3] = isolation ? rng.Polar(1e-5, 1e-2) : Complex(0.0, 0.0); // isolation
        t[4] = rng.Polar(0.0, 0.3);                                   // load match
        t[5] = rng.Polar(0.3, 1.2);                                   // transmission tracking
    }
}

Device RandomDevice(Rng& rng)
{
    // A braced list is evaluated left to right, so the four values are drawn in a fixed order. The
    // device need be neither reciprocal nor passive, as the model asks for neither.
    return {rng.Polar(0.0, 0.9), rng.Polar(0.05, 1.0), rng.Polar(0.05, 1.0), rng.Polar(0.0, 0.9)};
}

// The twelve calibration readings through the model: reflections of the
// standards, isolation, and the thru (matched, transmission t both ways).
void CalReadings(CErrCorr& ec, const CalParaStd* stds, double hz, const Complex* e, Complex* r)
{
    for (int dir = 0; dir < 2; ++dir)
    {
        // One base serves the terms, the records and the readings, since all three hold six
        // entries per direction.
        const int base = 6 * dir;
        for (int i = 0; i < 3; ++i)
            r[base + i] = OnePortReading(e + base, ModelValue(ec, stds[base + i], hz, kLossy));
    }
    // The transmission comes from records 5 and 11. Records 3, 4, 9 and 10 add nothing to the
    // readings.
    const Complex tf = ModelValue(ec, stds[5], hz, kLossy);
    const Complex tr = ModelValue(ec, stds[11], hz, kLossy);
    Complex m[4];
    Measure(e, {0.0, tf, tr, 0.0}, m);
    // An isolation reading is the leakage alone, which is what Measure gives for s21 = 0.
    r[3] = e[EXF];
    r[4] = m[0];
    r[5] = m[1];
    r[9] = e[EXR];
    // Measure orders its results S11, S21, S12, S22, while the readings go by direction with
    // reflection before transmission. The reverse pair is therefore m[3], then m[2].
    r[10] = m[3];
    r[11] = m[2];
}

void KitStandards(CalParaStd* s)
{
    const CalParaStd six[6] = {KitOpen(), KitShort(), KitLoad(), KitLoad(), KitThru(), KitThru()};
    for (int i = 0; i < 12; ++i)
        s[i] = six[i % 6];
    // Without this difference, a solver that took port 1's open for port 2 would still pass.
    s[6].coef[0] = 41.0; // port 2 has its own open
}

// The readings equal the ideal standards' own values (open 1, short -1, load 0, thru 1), so the
// network must come out transparent: trackings 1 and the other terms 0.
TEST(ErrCorrTwoPort, IdealStandardsAndReadingsGiveIdentityTerms)
{
    CErrCorr ec;
    ec.TSetSystemZ0(50.0);
    const CalParaStd six[6] = {Standard(0), Standard(1), Standard(2), Standard(2), Standard(3), Standard(3)};
    CalParaStd stds[12];
    for (int i = 0; i < 12; ++i)
        stds[i] = six[i % 6];
    const TwoPortCalMeasurements r = {1.0, -1.0, 0.0, 0.0, 0.0, 1.0, 1.0, -1.0, 0.0, 0.0, 0.0, 1.0};
    TwoPortErrorTerms e;
    ASSERT_EQ(ec.TGetFullTwoPortCalError(stds, 1e9, r, e, false, kLossy), 0);
    const Complex want[12] = {0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0};
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(Near(e[i], want[i], 1e-14)) << "term " << i;
    // Through identity terms a correction has to hand each reading back as it is.
    const Complex m[4] = {{0.1, 0.2}, {0.7, -0.3}, {0.6, 0.25}, {-0.4, 0.05}};
    for (int which = 0; which < 4; ++which)
    {
        Complex out;
        ASSERT_EQ(ec.TFullTwoPortCorrect(which, m, e, out), 0);
        EXPECT_TRUE(Near(out, m[which], 1e-14)) << "which " << which;
    }
}

// Random twelve-term error models with kit standards, with and without
// isolation: the terms come back, and every S-parameter of random devices is
// restored.
TEST(ErrCorrTwoPort, RemovesSyntheticErrorNetworks)
{
    Rng rng(9001);
    CErrCorr ec;
    ec.TSetSystemZ0(50.0);
    CalParaStd stds[12];
    KitStandards(stds);
    for (int iter = 0; iter < 200; ++iter)
    {
        const bool noIsolation = iter % 2 == 1;
        const double hz = rng.Uniform(1e6, 20e9);
        Complex truth[12];
        RandomTerms(rng, truth, !noIsolation);
        Complex r[12];
        CalReadings(ec, stds, hz, truth, r);
        if (noIsolation)
        {
            // CalReadings left zeros here because the true isolation is 0. Non-zero values make
            // the test fail if the solver still uses them.
            r[3] = rng.Polar(0.01, 0.1); // ignored
            r[9] = rng.Polar(0.01, 0.1);
        }
        Complex e[12];
        ASSERT_EQ(ec.TGetFullTwoPortCalError(stds, hz, r, e, noIsolation, kLossy), 0);
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE(Near(e[i], truth[i])) << "term " << i << " iteration " << iter;
        if (noIsolation)
        {
            // Compared exactly: Near would let a residue of up to 1e-15 pass as zero.
            EXPECT_EQ(e[EXF], Complex(0.0, 0.0));
            EXPECT_EQ(e[EXR], Complex(0.0, 0.0));
        }
        for (int k = 0; k < 4; ++k)
        {
            const Device d = RandomDevice(rng);
            Complex m[4];
            // Readings are made with the true terms and corrected with the solved ones, so an
            // error in either step shows.
            Measure(truth, d, m);
            const Complex want[4] = {d.s11, d.s21, d.s12, d.s22};
            for (int which = 0; which < 4; ++which)
            {
                Complex out;
                ASSERT_EQ(ec.TFullTwoPortCorrect(which, m, e, out), 0);
                EXPECT_TRUE(Near(out, want[which])) << "which " << which << " iteration " << iter;
            }
        }
    }
}

// Records that differ only in their reserved bytes model the same standard
// but share no evaluation: the terms of such a set are the ones every record
// modelled on its own gives.
void OneEvaluationPerRecord(const CalParaStd* stds, CalParaStd* apart)
{
    for (int i = 0; i < 12; ++i)
    {
        apart[i] = stds[i];
        // Twelve distinct values, 1 to 12, so that no two records are equal byte for byte.
        apart[i].reserved[0] = uint8_t(i + 1);
    }
}

// Solves each point in three ways: the array call, the single call on shared records, and the
// single call on records told apart. The comparison is exact, as sharing an evaluation must not
// change even the last bit.
TEST(ErrCorrTwoPort, ArrayFormModelsSharedStandardsOnceWithTheSameTerms)
{
    Rng rng(77);
    CErrCorr ec;
    ec.TSetSystemZ0(50.0);
    CalParaStd stds[12];
    KitStandards(stds);
    CalParaStd apart[12];
    OneEvaluationPerRecord(stds, apart);
    constexpr int kPoints = 64;
    std::vector<double> hz(kPoints);
    // Twelve consecutive values per point: term w of point p sits at 12 * p + w.
    std::vector<Complex> readings(12 * kPoints), terms(12 * kPoints);
    for (int p = 0; p < kPoints; ++p)
    {
        hz[size_t(p)] = rng.Uniform(1e6, 20e9);
        Complex truth[12];
        RandomTerms(rng, truth, p % 2 == 0);
        CalReadings(ec, stds, hz[size_t(p)], truth, &readings[size_t(12 * p)]);
    }
    for (bool noIsolation : {false, true})
    {
        ASSERT_EQ(ec.TGetFullTwoPortCalErrors(stds, hz.data(), kPoints, readings.data(), terms.data(),
                                              noIsolation, kLossy),
                  0);
        for (int p = 0; p < kPoints; ++p)
        {
            Complex want[12], single[12];
            ASSERT_EQ(ec.TGetFullTwoPortCalError(apart, hz[size_t(p)], &readings[size_t(12 * p)], want,
                                                 noIsolation, kLossy),
                      0);
            ASSERT_EQ(ec.TGetFullTwoPortCalError(stds, hz[size_t(p)], &readings[size_t(12 * p)], single,
                                                 noIsolation, kLossy),
                      0);
            for (int w = 0; w < 12; ++w)
            {
                EXPECT_EQ(terms[size_t(12 * p + w)], want[w]) << "point " << p << " term " << w;
                EXPECT_EQ(single[w], want[w]) << "point " << p << " term " << w;
            }
        }
    }
}

// Skipping isolation does not skip the check of its record. Both the array and the single form
// must refuse the set and leave the output alone, for the second point too.
TEST(ErrCorrTwoPort, AnUnknownStandardInAnUnusedRecordStillFails)
{
    CErrCorr ec;
    ec.TSetSystemZ0(50.0);
    CalParaStd stds[12];
    KitStandards(stds);
    stds[9].type = 7; // the reverse isolation record, whose model no term uses
    const double hz[2] = {1e9, 2e9};
    Complex readings[24], terms[24];
    for (Complex& r : readings)
        r = Complex(0.1, 0.2);
    for (Complex& t : terms)
        t = Complex(5.0, 5.0);
    EXPECT_LT(ec.TGetFullTwoPortCalErrors(stds, hz, 2, readings, terms, true, kLossy), 0);
    EXPECT_LT(ec.TGetFullTwoPortCalError(stds, hz[0], readings, terms, true, kLossy), 0);
    for (const Complex& t : terms)
        EXPECT_EQ(t, Complex(5.0, 5.0));
}

// The first solve supplies the directivity exactly as the solver computes it. Fed back as the thru
// reflection, it cancels to an exact zero, whereas the true value could leave a rounding residue.
TEST(ErrCorrTwoPort, ThruReflectionEqualToDirectivityGivesNoLoadMatch)
{
    Rng rng(5);
    CErrCorr ec;
    ec.TSetSystemZ0(50.0);
    CalParaStd stds[12];
    KitStandards(stds);
    Complex truth[12];
    RandomTerms(rng, truth, true);
    Complex r[12];
    CalReadings(ec, stds, 2e9, truth, r);
    Complex e[12];
    ASSERT_EQ(ec.TGetFullTwoPortCalError(stds, 2e9, r, e, false, kLossy), 0);
    r[4] = e[EDF];
    r[10] = e[EDR];
    ASSERT_EQ(ec.TGetFullTwoPortCalError(stds, 2e9, r, e, false, kLossy), 0);
    EXPECT_EQ(e[ELF], Complex(0.0, 0.0));
    EXPECT_EQ(e[ELR], Complex(0.0, 0.0));
}

TEST(ErrCorrTwoPort, RejectedStandardInAnyRoleLeavesTermsUntouched)
{
    CErrCorr ec;
    ec.TSetSystemZ0(50.0);
    const Complex sentinel(3.0, -3.0);
    const Complex r[12] = {1.0, -1.0, 0.0, 0.0, 0.0, 1.0, 1.0, -1.0, 0.0, 0.0, 0.0, 1.0};
    // Records 3, 4, 9 and 10 are modelled only to be checked.
    for (int bad = 0; bad < 12; ++bad)
    {
        // Built anew for each round, so that a single record is bad at a time.
        CalParaStd stds[12];
        KitStandards(stds);
        stds[bad].type = 6; // not known to the lossy model
        Complex e[12];
        for (Complex& v : e)
            v = sentinel;
        EXPECT_EQ(ec.TGetFullTwoPortCalError(stds, 1e9, r, e, false, kLossy), -1) << "record " << bad;
        for (const Complex& v : e)
            EXPECT_EQ(v, sentinel) << "record " << bad;
    }
}

TEST(ErrCorrTwoPort, BadSelectorLeavesOutputUntouched)
{
    CErrCorr ec;
    const Complex m[4] = {0.1, 0.2, 0.3, 0.4};
    const Complex e[12] = {0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0, 0.0, 0.0, 1.0};
    // Tries both neighbours of the valid range 0 to 3 and both far sides. The smallest int is
    // written as a difference because 2147483648 does not fit in an int.
    for (int which : {-1, 4, 100, -2147483647 - 1})
    {
        Complex out(5.0, 6.0);
        EXPECT_EQ(ec.TFullTwoPortCorrect(which, m, e, out), -1);
        EXPECT_EQ(out, Complex(5.0, 6.0));
    }
}

} // namespace
