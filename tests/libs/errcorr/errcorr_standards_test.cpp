// Model values of the calibration standards.

#include <algorithm>
#include <cmath>

#include "errcorr_test_util.h"

using namespace errcorr_test;

namespace
{

constexpr double kGHz = 1e9;
// Twice pi rounded to single precision, about 2.8e-8 (relative) above the true value. The models
// use the same constant, so the reference formulas must too: with the double-precision value, the
// comparisons at 1e-11 and 1e-12 would fail on phase alone.
constexpr double kTwoPiF = 6.2831854820251465;
// This model also takes types 5 and 6, and treats a standard's fmin as a waveguide cut-off
// frequency.
constexpr int kLossless = 0;
constexpr int kLossy = 1;

struct ValueCase
{
    const char* name;
    CalParaStd standard;
    int model;
    Complex want;
    double tol; // 0: exact
};

// Takes the standard by value, so the caller's record is unchanged. The unit of the leading
// coefficient depends on the type: fF for an open (0), pH for a short (1), ohms for type 6.
CalParaStd WithCoef(CalParaStd s, double c0)
{
    s.coef[0] = c0;
    return s;
}

// Several values can be checked by hand. The 0.1 ns thru turns by 36 degrees at 1 GHz, giving cos
// 36 = 0.809017 and -sin 36 = -0.587785. The 25 ohm termination gives (25 - 50) / (25 + 50) =
// -1/3. For 100 fF, x = 2 pi f C * 50 = 0.0314159, and (1 - jx) / (1 + jx) = 0.998028 - 0.062770j.
TEST(ErrCorrStandards, ValuesAtOneGigahertz)
{
    // Values given to six digits are compared to that; the rest exactly.
    const ValueCase cases[] = {
        {"open C=0 lossy", Standard(0), kLossy, {1.0, -6.871945420260694e-18}, 1e-12},
        {"open C=0 lossless", Standard(0), kLossless, {1.0, -6.871945420260694e-18}, 1e-12},
        {"short L=0", Standard(1), kLossy, {-1.0, 0.0}, 0.0},
        {"short L=0 lossless", Standard(1), kLossless, {-1.0, 0.0}, 0.0},
        {"thru 0.1 ns lossy", Standard(3, 50.0, 1e-10), kLossy, {0.809017, -0.587785}, 1e-6},
        {"thru 0.1 ns lossless", Standard(3, 50.0, 1e-10), kLossless, {0.809017, -0.587785}, 1e-6},
        {"arbitrary 25 ohm", WithCoef(Standard(6), 25.0), kLossless, {-1.0 / 3.0, 0.0}, 1e-15},
        {"type 5, no delay", Standard(5), kLossless, {1.0, 0.0}, 0.0},
        {"open 100 fF", WithCoef(Standard(0), 100.0), kLossless, {0.998028, -0.062770}, 1e-6},
        {"load behind 40 ohm line", Standard(2, 40.0, 1e-10), kLossless, {-0.078309, -0.105155}, 1e-6},
    };
    for (const ValueCase& c : cases)
    {
        // A fresh calculator per case, because a term computation can change the stored system
        // impedance.
        CErrCorr ec = Calculator();
        int rc = 0;
        const Complex g = ModelValue(ec, c.standard, kGHz, c.model, &rc);
        EXPECT_EQ(rc, 0) << c.name;
        if (c.tol == 0.0)
        {
            EXPECT_EQ(g.real(), c.want.real()) << c.name;
            EXPECT_EQ(g.imag(), c.want.imag()) << c.name;
        }
        else
        {
            EXPECT_NEAR(g.real(), c.want.real(), c.tol) << c.name;
            EXPECT_NEAR(g.imag(), c.want.imag(), c.tol) << c.name;
        }
    }
}

// A model value of exactly 0 meets the divisor floor: T = 1 / 1e-100.
TEST(ErrCorrStandards, LoadWithoutDelayIsExactlyMatched)
{
    // Without delay, the offset impedance and loss must drop out, so all six combinations give the
    // same result. The huge expected term is a sharp test for zero: a rounding residue of 1e-17 in
    // the model value would give 1e17 instead of 1e100.
    for (double offsetZ0 : {50.0, 30.0, 75.0})
        for (double loss : {0.0, 2e9})
        {
            CErrCorr ec = Calculator();
            const Complex one(1.0, 0.0);
            Complex t;
            ASSERT_EQ(ec.TGetResponseCalError(Standard(2, offsetZ0, 0.0, loss), kGHz, &one, &t, kLossy), 0);
            EXPECT_EQ(t.real(), 1.0 / 1e-100);
            EXPECT_EQ(t.imag(), 0.0);
        }
}

// Input reflection of a line of impedance zc and propagation gl (alpha + j
// beta) terminated in zl, from the telegrapher solution.
Complex LineInput(Complex zc, Complex gl, Complex zl, double z0)
{
    // At zero length tanh is 0 and zin is zl; with zl equal to zc the line has no effect at any
    // length. Both make quick checks when editing the formula.
    const Complex th = std::tanh(gl);
    const Complex zin = zc * (zl + zc * th) / (zc + zl * th);
    // The reflection is referred to the system impedance z0, not to the line's zc, so a mismatched
    // line shows even when its termination is z0.
    return (zin - z0) / (zin + z0);
}

// Impedance that ends the offset line. Types without a branch fall through to z0; in the test
// below that is the load, since the thru is compared by its transmission and does not come here.
Complex Element(const CalParaStd& s, double hz, double z0)
{
    const double w = kTwoPiF * hz;
    if (s.type == 0)
    {
        // Capacitance as a cubic in frequency. Coefficients 88.3, 168.9, -7.2 and 0.05 at 3 GHz
        // give 88.3 + 0.5067 - 0.0648 + 0.0014 = 88.743 fF.
        const double c = s.coef[0] * 1e-15 + s.coef[1] * 1e-27 * hz + s.coef[2] * 1e-36 * hz * hz +
                         s.coef[3] * 1e-45 * hz * hz * hz;
        return Complex(0.0, -1.0 / (w * c));
    }
    if (s.type == 1)
    {
        // Inductance, with the same cubic form but powers of ten scaled for pH. Coefficients 2.1,
        // -140, 11 and -0.3 at 3 GHz give 2.1 - 0.42 + 0.099 - 0.0081 = 1.7709 pH.
        const double l = s.coef[0] * 1e-12 + s.coef[1] * 1e-24 * hz + s.coef[2] * 1e-33 * hz * hz +
                         s.coef[3] * 1e-42 * hz * hz * hz;
        return Complex(0.0, w * l);
    }
    if (s.type == 6)
        return s.coef[0];
    return z0;
}

// Random offset standards against the transmission-line solution.
TEST(ErrCorrStandards, OffsetLinesMatchTelegrapherSolution)
{
    Rng rng(20240611);
    const double z0 = 50.0;
    for (int iter = 0; iter < 300; ++iter)
    {
        const uint8_t types[] = {0, 1, 2, 3, 6};
        // The type cycles on every iteration and the model changes every five, so each type meets
        // both models: iterations 0 to 4 are lossy, 5 to 9 lossless.
        const uint8_t type = types[iter % 5];
        const int model = (iter / 5) % 2 == 0 ? kLossy : kLossless;
        // The lossy model refuses type 6, so every tenth iteration is skipped.
        if (type == 6 && model == kLossy)
            continue;
        // Loss is zero for the lossless model because the reference below has no loss term in that
        // branch.
        CalParaStd s = Standard(type, rng.Uniform(20.0, 90.0), rng.Uniform(5e-12, 200e-12),
                                model == kLossy ? rng.Uniform(0.0, 5e9) : 0.0);
        // Type 6 reads this coefficient as ohms, hence the wider range; an open or short reads it
        // as fF or pH.
        s.coef[0] = type == 6 ? rng.Uniform(5.0, 200.0) : rng.Uniform(1.0, 60.0);
        s.coef[1] = rng.Uniform(-300.0, 300.0);
        s.coef[2] = rng.Uniform(-30.0, 30.0);
        s.coef[3] = rng.Uniform(-0.5, 0.5);
        // A third of the lossless iterations have no cut-off, which reduces the line to a plain
        // TEM one.
        if (model == kLossless)
            s.fmin = iter % 3 == 0 ? 0.0 : rng.Uniform(0.5e9, 3e9);
        // Staying 1% above the cut-off keeps the square root for q real. The 1e7 floor applies
        // when fmin is 0 and keeps the frequency, a divisor below, away from zero.
        const double hz = rng.Uniform(std::max(s.fmin * 1.01, 1e7), 20e9);

        const double w = kTwoPiF * hz;
        Complex zc = s.offsetZ0;
        Complex gl;
        if (model == kLossy)
        {
            // Relative skin-loss correction, falling with the square root of frequency. For 50
            // ohm, 2e9 ohm/s and 1 GHz, k = 0.00318, so zc = 50.159 - 0.159j. A delay of 0.1 ns
            // then gives gl = 0.0020 + 0.6303j: the same k feeds the attenuation and the extra
            // phase.
            const double k = s.offsetLoss / (std::sqrt(w) * s.offsetZ0 * 158533.0);
            zc = Complex(s.offsetZ0 * (1.0 + k), -s.offsetZ0 * k);
            gl = Complex(w * s.offsetDelay * k, w * s.offsetDelay * (1.0 + k));
        }
        else
        {
            // Waveguide dispersion: the phase shrinks towards the cut-off. With fmin = 3 GHz at 5
            // GHz, q = sqrt(1 - 0.36) = 0.8.
            const double q = std::sqrt(1.0 - (s.fmin / hz) * (s.fmin / hz));
            gl = Complex(0.0, w * s.offsetDelay * q);
        }
        // A thru is compared by its transmission, which does not involve zc; the other types are
        // compared by their input reflection.
        const Complex want = type == 3 ? std::exp(-gl) : LineInput(zc, gl, Element(s, hz, z0), z0);

        CErrCorr ec = Calculator(z0);
        int rc = 0;
        const Complex got = ModelValue(ec, s, hz, model, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_TRUE(Near(got, want, 1e-11))
            << "iteration " << iter << " type " << int(type) << " model " << model;
    }
}

// The lossy model against scikit-rf on the same kit values: each offset a
// line of the skin-loss characteristic impedance and propagation (loss
// delay / (2 Z0) sqrt(f / 1 GHz) nepers), renormalised from it to 50 ohm
// with pseudo-waves, ending in the shunt capacitance, series inductance or
// 50 ohm load the coefficients give; the thru is the line's transmission.
TEST(ErrCorrStandards, LossyModelMatchesScikitRfOnKitValues)
{
    // One kit standard at one frequency, with the reference value stored as a constant. Unlike the
    // random test above, the expected numbers do not come from formulas in this file, so a mistake
    // shared by the model and LineInput would still show.
    struct SkrfCase
    {
        const char* name;
        uint8_t type;
        double offsetZ0, delay, loss;
        double coef[4];
        double hz;
        Complex want;
    } cases[] = {
        {"kit 85054D open",
         0,
         50.0,
         5.793e-11,
         930000000.0,
         {88.3, 168.9, -7.2, 0.05},
         500000000.0,
         {0.924215337110255, -0.3818171103812939}},
        {"kit 85054D open",
         0,
         50.0,
         5.793e-11,
         930000000.0,
         {88.3, 168.9, -7.2, 0.05},
         3000000000.0,
         {-0.7032882446454144, -0.7089308889598701}},
        {"kit 85054D open",
         0,
         50.0,
         5.793e-11,
         930000000.0,
         {88.3, 168.9, -7.2, 0.05},
         9000000000.0,
         {0.7183254034865494, -0.6912171493132433}},
        {"short with inductance",
         1,
         50.0,
         6.304e-11,
         930000000.0,
         {2.1, -140.0, 11.0, -0.3},
         500000000.0,
         {-0.9203337926142602, 0.386925821020037}},
        {"short with inductance",
         1,
         50.0,
         6.304e-11,
         930000000.0,
         {2.1, -140.0, 11.0, -0.3},
         3000000000.0,
         {0.7221956010599868, 0.6879043386713443}},
        {"short with inductance",
         1,
         50.0,
         6.304e-11,
         930000000.0,
         {2.1, -140.0, 11.0, -0.3},
         9000000000.0,
         {-0.6545895477441193, 0.7508429202652738}},
        {"open on a 75 ohm offset",
         0,
         75.0,
         2e-11,
         2500000000.0,
         {40.0, 0.0, 0.0, 0.0},
         500000000.0,
         {0.9953523688703448, -0.0962867453137082}},
        {"open on a 75 ohm offset",
         0,
         75.0,
         2e-11,
         2500000000.0,
         {40.0, 0.0, 0.0, 0.0},
         3000000000.0,
         {0.8259711782385168, -0.563502375478441}},
        {"open on a 75 ohm offset",
         0,
         75.0,
         2e-11,
         2500000000.0,
         {40.0, 0.0, 0.0, 0.0},
         9000000000.0,
         {-0.7025319554844345, -0.708096736436043}},
        {"offset load of 40 ohm",
         2,
         40.0,
         3e-11,
         2000000000.0,
         {0.0, 0.0, 0.0, 0.0},
         500000000.0,
         {-0.0015847362571428654, -0.020680805151356826}},
        {"offset load of 40 ohm",
         2,
         40.0,
         3e-11,
         2000000000.0,
         {0.0, 0.0, 0.0, 0.0},
         3000000000.0,
         {-0.063929165007202, -0.09986735501439237}},
        {"offset load of 40 ohm",
         2,
         40.0,
         3e-11,
         2000000000.0,
         {0.0, 0.0, 0.0, 0.0},
         9000000000.0,
         {-0.21454879481278427, 0.025609387244111548}},
        {"lossy thru",
         3,
         50.0,
         1e-10,
         1500000000.0,
         {0.0, 0.0, 0.0, 0.0},
         500000000.0,
         {0.9497203544081587, -0.30969691068710187}},
        {"lossy thru",
         3,
         50.0,
         1e-10,
         1500000000.0,
         {0.0, 0.0, 0.0, 0.0},
         3000000000.0,
         {-0.3106786497157386, -0.9477848388931722}},
        {"lossy thru",
         3,
         50.0,
         1e-10,
         1500000000.0,
         {0.0, 0.0, 0.0, 0.0},
         9000000000.0,
         {0.8080095912568085, 0.5815160180166055}},
    };
    for (const SkrfCase& c : cases)
    {
        CalParaStd s = Standard(c.type, c.offsetZ0, c.delay, c.loss);
        // All four coefficients are replaced, so nothing from the helper's default record remains
        // in them.
        std::copy(c.coef, c.coef + 4, s.coef);
        // The reference values are renormalised to 50 ohm, so the system impedance is stated
        // rather than left to the helper's default.
        CErrCorr ec = Calculator(50.0);
        int rc = 0;
        const Complex got = ModelValue(ec, s, c.hz, kLossy, &rc);
        ASSERT_EQ(rc, 0) << c.name;
        // The largest effect is on the short at 9 GHz: its round trip is 2 * 2 pi f * 63.04 ps =
        // 7.13 rad, and 2.8e-8 of that is 2e-7, well inside the limit.
        EXPECT_LT(std::abs(got - c.want), 1e-6) // the model's 2 pi is single-precision: 3e-8 of the phase
            << c.name << " at " << c.hz << " Hz: " << got << " vs " << c.want;
    }
}

// A standard without offset delay has no offset line, whatever offset
// impedance and loss its kit gives: an open or a short then reflects as its
// own element. An offset impedance of 0 (or one the size of the system
// impedance, negated) makes the line's mismatch +-1 exactly, where the line's
// S-parameters are 0/0: it must not turn the open into a match.
TEST(ErrCorrStandards, StandardWithoutDelayReflectsAsItsElement)
{
    struct Case
    {
        const char* name;
        uint8_t type;
        double coef0;
        double offsetZ0;
        double loss;
        int model;
    };
    // With an offset impedance of 0 the line's mismatch is (0 - 50) / (0 + 50) = -1. The rows with
    // 75 and 30 ohm have an ordinary mismatch and check that it has no influence either when the
    // delay is zero.
    const Case cases[] = {
        {"open, offset Z0 0, lossy", 0, 100.0, 0.0, 0.0, kLossy},
        {"open, offset Z0 0, loss, lossy", 0, 100.0, 0.0, 2e9, kLossy},
        {"open, offset Z0 0, lossless", 0, 100.0, 0.0, 0.0, kLossless},
        {"short, offset Z0 0, lossy", 1, 20.0, 0.0, 0.0, kLossy},
        {"short, offset Z0 0, lossless", 1, 20.0, 0.0, 0.0, kLossless},
        {"open, offset Z0 75, loss, lossy", 0, 100.0, 75.0, 2e9, kLossy},
        {"short, offset Z0 30, lossy", 1, 20.0, 30.0, 0.0, kLossy},
    };
    for (const Case& c : cases)
        for (double hz : {1e6, 1e9, 20e9, 500e9})
        {
            CErrCorr ec = Calculator();
            // The zero delay is the condition under test; impedance and loss vary around it.
            CalParaStd s = Standard(c.type, c.offsetZ0, 0.0, c.loss);
            s.coef[0] = c.coef0;
            const double omega = kTwoPiF * hz;
            // Closed form of the element alone, referred to 50 ohm.
            const Complex zt = c.type == 0 ? Complex(0.0, -1.0 / (omega * c.coef0 * 1e-15))
                                           : Complex(0.0, omega * c.coef0 * 1e-12);
            // At 1 GHz, 100 fF is -1591.5j ohm and reflects as 0.998028 - 0.062770j; 20 pH is
            // 0.126j ohm and reflects as about -1 + 0.005j.
            const Complex want = (zt - 50.0) / (zt + 50.0);
            int rc = 0;
            const Complex got = ModelValue(ec, s, hz, c.model, &rc);
            ASSERT_EQ(rc, 0) << c.name;
            EXPECT_LT(std::abs(got - want), 1e-12) << c.name << " at " << hz << " Hz: " << got << " vs " << want;
        }
}

// Types 0 to 3 work in both models, 5 and 6 in the lossless one alone, and the other codes listed
// in neither. A refusal must return -1 and leave the output as it was; for accepted types this
// test checks the status and leaves the values to the tests above.
TEST(ErrCorrStandards, TypeCodesAcceptedByEachModel)
{
    struct Case
    {
        uint8_t type;
        bool lossy;
        bool lossless;
    };
    const Case cases[] = {
        {0, true, true},  {1, true, true},  {2, true, true},   {3, true, true},    {4, false, false},
        {5, false, true}, {6, false, true}, {7, false, false}, {99, false, false}, {255, false, false},
    };
    const Complex one(1.0, 0.0);
    const Complex sentinel(123.0, -456.0);
    for (const Case& c : cases)
        for (int model : {kLossy, kLossless})
        {
            CErrCorr ec = Calculator();
            CalParaStd s = Standard(c.type, 50.0, 1e-11);
            // Gives type 6 a usable resistance, so that a refusal can come from the type code
            // alone.
            s.coef[0] = 25.0;
            Complex t = sentinel;
            const int rc = ec.TGetResponseCalError(s, kGHz, &one, &t, model);
            const bool accepted = model == kLossy ? c.lossy : c.lossless;
            if (accepted)
            {
                EXPECT_EQ(rc, 0) << int(c.type) << " model " << model;
            }
            else
            {
                EXPECT_EQ(rc, -1) << int(c.type) << " model " << model;
                EXPECT_EQ(t, sentinel) << int(c.type) << " model " << model;
            }
        }
}

// Equality is exact, so both codes must go through the same arithmetic. The lossy model has no
// such alias: it refuses type 5.
TEST(ErrCorrStandards, TypeFiveIsAThruInTheLosslessModel)
{
    CErrCorr ec = Calculator();
    const Complex thru = ModelValue(ec, Standard(3, 50.0, 1e-10), 2.5e9, kLossless);
    const Complex five = ModelValue(ec, Standard(5, 50.0, 1e-10), 2.5e9, kLossless);
    EXPECT_EQ(thru, five);
}

// The impedance is replaced inside the calculator and stays replaced after the call.
// GetSmithR(0.0) shows it: zero reflection corresponds to the system impedance itself, so it reads
// 0 after a lossless call and 50 after a lossy one.
TEST(ErrCorrStandards, ZeroSystemImpedanceBecomesFiftyInTheLossyModelOnly)
{
    const Complex one(1.0, 0.0);
    Complex t;
    CErrCorr lossless = Calculator(0.0);
    lossless.TGetResponseCalError(Standard(1), kGHz, &one, &t, kLossless);
    EXPECT_EQ(lossless.GetSmithR(0.0), 0.0);

    CErrCorr lossy = Calculator(0.0);
    lossy.TGetResponseCalError(Standard(1), kGHz, &one, &t, kLossy);
    EXPECT_EQ(lossy.GetSmithR(0.0), 50.0);
    // A second call must find the 50 already stored and keep it.
    lossy.TGetResponseCalError(Standard(1), kGHz, &one, &t, kLossy);
    EXPECT_EQ(lossy.GetSmithR(0.0), 50.0);

    // A negative impedance is replaced in the same way as zero, not negated: the result is 50, not
    // 75.
    CErrCorr negative = Calculator(-75.0);
    negative.TGetResponseCalError(Standard(0), kGHz, &one, &t, kLossy);
    EXPECT_EQ(negative.GetSmithR(0.0), 50.0);
}

// Below the cut-off the waveguide mode is evanescent: the offset only
// attenuates, with exp(-2 pi delay sqrt(fc^2 - f^2)), and stays finite.
TEST(ErrCorrStandards, WaveguideBelowCutOffAttenuates)
{
    CErrCorr ec = Calculator();
    CalParaStd thru = Standard(3, 50.0, 50e-12);
    thru.fmin = 6.5e9;
    // Zero frequency is included because a formula using fmin / hz would divide by zero there. At
    // 0 Hz the value is exp(-2 pi * 50e-12 * 6.5e9) = exp(-2.042) = 0.130; at 6.499 GHz, just
    // below the cut-off, it has risen to about 0.965.
    for (double hz : {0.0, 1e9, 6e9, 6.499e9})
    {
        const Complex e = ModelValue(ec, thru, hz, kLossless);
        const double want = std::exp(-kTwoPiF * 50e-12 * std::sqrt(6.5e9 * 6.5e9 - hz * hz));
        EXPECT_NEAR(e.real(), want, 1e-14) << hz;
        // Exactly zero: an evanescent mode has no phase rotation, so the imaginary part must not
        // pick up even a rounding residue.
        EXPECT_EQ(e.imag(), 0.0) << hz;
    }
    CalParaStd open = Standard(0, 50.0, 50e-12);
    open.fmin = 6.5e9;
    const Complex g = ModelValue(ec, open, 3e9, kLossless);
    EXPECT_TRUE(std::isfinite(g.real()) && std::isfinite(g.imag()));
    // An open behind a passive offset cannot reflect more than it receives; the small margin is
    // for rounding.
    EXPECT_LE(std::abs(g), 1.0 + 1e-12);
}

} // namespace
