/*
 * Builds readings from known error terms with a forward model, hands them to CAutoterm's solvers
 * and checks that the same terms come back. Measure models one port, TwoPortModel joins two ports
 * through a thru, and FillSlots arranges the values in the array layout of the two-port call.
 * Further tests cover noise, unsupported state counts, coincident states, tiny divisors and null
 * arrays. The tests share only constants and helpers, so they can run in any order.
 */
#include "autoterm.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <random>

namespace
{
using cd = std::complex<double>;

// The member order matches the solver's output, where ed, es and er are terms 0, 1 and 2; the
// brace initialisers below rely on it too.
struct OnePortTerms
{
    cd ed, es, er;
};

// Gives the raw reading of a true reflection g. With g = 0 it is ed alone, so port 1 reads 0.03 -
// 0.02i; es makes the reading non-linear in g.
cd Measure(const OnePortTerms& t, cd g)
{
    return t.ed + t.er * g / (1.0 - t.es * g);
}

// In both ports es has a magnitude below 0.15, so with the states below the denominator in Measure
// stays well away from zero.
const OnePortTerms kPort1{{0.03, -0.02}, {0.11, 0.07}, {0.92, -0.21}};
const OnePortTerms kPort2{{-0.015, 0.04}, {-0.06, 0.13}, {0.85, 0.33}};

// Characterised states of a module: open-, short- and load-like values and
// two in between.
const std::array<cd, 6> kStates = {cd(0.98, 0.05), cd(-0.97, 0.08), cd(0.02, -0.01),
                                   cd(0.1, 0.6),   cd(-0.3, -0.55), cd(0.45, -0.2)};

void ExpectTerms(const cd* got, const OnePortTerms& want, double tol, const char* what)
{
    EXPECT_LT(std::abs(got[0] - want.ed), tol) << what;
    EXPECT_LT(std::abs(got[1] - want.es), tol) << what;
    EXPECT_LT(std::abs(got[2] - want.er), tol) << what;
}
} // namespace

TEST(AutotermOnePort, StatesGeneratedFromTermsGiveThemBack)
{
    CAutoterm at;
    // Three states determine the three terms exactly; four and six give more equations than
    // unknowns. The readings carry no noise, so all three counts must reach the same answer.
    for (int n : {3, 4, 6})
    {
        cd known[6], readings[6], terms[3];
        for (int k = 0; k < n; ++k)
        {
            known[k] = kStates[k];
            readings[k] = Measure(kPort1, known[k]);
        }
        EXPECT_EQ(at.TGetOnePortECLError(known, readings, terms, n), 0);
        ExpectTerms(terms, kPort1, 1e-12, "in order");

        // The same swap in both arrays changes nothing.
        std::swap(known[0], known[n - 1]);
        std::swap(readings[0], readings[n - 1]);
        cd swapped[3];
        at.TGetOnePortECLError(known, readings, swapped, n);
        ExpectTerms(swapped, kPort1, 1e-12, "swapped");
    }
}

TEST(AutotermOnePort, LeastSquaresAveragesNoise)
{
    // A fixed seed repeats the same noise from run to run. The tolerance of 2e-3 is twenty times
    // the deviation of 1e-4 put on each part.
    std::mt19937 gen(3);
    std::normal_distribution<double> noise(0, 1e-4);
    cd known[6], readings[6], terms[3];
    for (int k = 0; k < 6; ++k)
    {
        known[k] = kStates[k];
        readings[k] = Measure(kPort1, known[k]) + cd(noise(gen), noise(gen));
    }
    CAutoterm at;
    at.TGetOnePortECLError(known, readings, terms, 6);
    ExpectTerms(terms, kPort1, 2e-3, "noisy");
}

// Counts other than 3, 4 and 6 return 0, the same code as success, so a caller cannot tell from
// the result that nothing was solved. The preset values show that the output was left alone.
TEST(AutotermOnePort, OtherCountsWriteNothing)
{
    CAutoterm at;
    cd known[6] = {kStates[0], kStates[1], kStates[2], kStates[3], kStates[4], kStates[5]};
    cd readings[6];
    for (int k = 0; k < 6; ++k)
        readings[k] = Measure(kPort1, known[k]);
    for (int n : {0, 1, 2, 5, 7, -3})
    {
        cd terms[3] = {cd(7, 7), cd(8, 8), cd(9, 9)};
        EXPECT_EQ(at.TGetOnePortECLError(known, readings, terms, n), 0);
        EXPECT_EQ(terms[0], cd(7, 7));
        EXPECT_EQ(terms[2], cd(9, 9));
        cd twelve[12];
        twelve[5] = cd(3, 4);
        // A two-port call uses up to 18 slots, but these arrays hold six, so it has to return
        // before reading them.
        EXPECT_EQ(at.TGetFullTwoPortECLError(known, readings, twelve, n), 0);
        EXPECT_EQ(twelve[5], cd(3, 4));
    }
}

// Two equal states give the same equation twice, which leaves three unknowns without a unique
// solution. The test therefore asks for finite terms and not for particular values.
TEST(AutotermOnePort, CoincidentStatesStayFinite)
{
    CAutoterm at;
    const cd known[3] = {kStates[0], kStates[0], kStates[2]};
    const cd readings[3] = {Measure(kPort1, known[0]), Measure(kPort1, known[0]), Measure(kPort1, known[2])};
    cd terms[3];
    at.TGetOnePortECLError(known, readings, terms, 3);
    for (const cd& t : terms)
        EXPECT_TRUE(std::isfinite(t.real()) && std::isfinite(t.imag()));
}

TEST(AutotermResponse, FlooredDivisors)
{
    CAutoterm at;
    const cd known[1] = {cd(0, 0)};
    const cd readings[2] = {cd(2e-90, 0), cd(0.5, 0.25)};
    cd terms[2];
    // Term 0 is the second reading. Term 1 is the difference of the readings over the known value,
    // whose zero is raised to 1e-90: about -0.5 / 1e-90 = -5e89. The tolerance of 1e76 is thus a
    // tight relative one.
    at.TGetRespIsolECLError(known, readings, terms);
    EXPECT_EQ(terms[0], cd(0.5, 0.25));
    EXPECT_NEAR(terms[1].real(), (2e-90 - 0.5) / 1e-90, 1e76);
    EXPECT_NEAR(terms[1].imag(), -0.25 / 1e-90, 1e76);

    const cd b[1] = {cd(0.5, 0.5)};
    cd out;
    // 1 / (0.5 + 0.5i) = 1 - i.
    at.TGetResponseECLError(cd(1, 0), b, out);
    EXPECT_NEAR(std::abs(out - cd(1, -1)), 0, 1e-15);

    // The floor drops the sign: a small negative divisor becomes +1e-90. The complex form below
    // compares the magnitude, here 5e-91, and returns a purely real floor.
    double tiny = -1e-91;
    CAutoterm::VNA_DOUBLE_VALID(tiny);
    EXPECT_EQ(tiny, 1e-90);
    cd small(3e-91, 4e-91);
    CAutoterm::VNA_DOUBLE_VALID(small);
    EXPECT_EQ(small, cd(1e-90, 0));
    EXPECT_EQ(fnautoterm(), 42);
    EXPECT_EQ(nautoterm, 0);
}

namespace
{
// The order is s11, s21, s12, s22, which the initialisers in the test cases depend on.
struct Thru
{
    cd s11, s21, s12, s22;
};

// In the forward direction elf is the reflection that ends the thru at its far side and etf scales
// what passes through; elr and etr do the same in reverse.
struct TwoPortModel
{
    OnePortTerms p1, p2;
    cd elf, etf, elr, etr;

    // Raw thru readings of the twelve-term model with zero isolation.
    void MeasureThru(const Thru& t, cd& m11, cd& m21, cd& m12, cd& m22) const
    {
        const cd ds = t.s11 * t.s22 - t.s21 * t.s12;
        // The reflection port 1 sees with the thru ended by elf. For an ideal thru it is elf
        // itself.
        const cd g1 = t.s11 + t.s21 * t.s12 * elf / (1.0 - t.s22 * elf);
        m11 = Measure(p1, g1);
        // The denominator is (1 - es * s11)(1 - elf * s22) - es * elf * s21 * s12 multiplied out,
        // with ds collecting the products. An ideal thru has ds = -1, which leaves 1 - es * elf.
        m21 = etf * t.s21 / (1.0 - p1.es * t.s11 - elf * t.s22 + p1.es * elf * ds);
        const cd g2 = t.s22 + t.s21 * t.s12 * elr / (1.0 - t.s11 * elr);
        m22 = Measure(p2, g2);
        m12 = etr * t.s12 / (1.0 - p2.es * t.s22 - elr * t.s11 + p2.es * elr * ds);
    }
};

const TwoPortModel kModel{kPort1, kPort2, {0.08, -0.05}, {0.78, 0.4}, {-0.04, 0.09}, {0.7, -0.45}};

// Known values and readings in the slots of the two-port call.
void FillSlots(const TwoPortModel& model, const Thru& thru, int n, cd* known, cd* readings)
{
    for (int i = 0; i < 18; ++i)
        known[i] = readings[i] = cd(0, 0);
    const int extra1[3] = {12, 13, 14};
    const int extra2[3] = {15, 16, 17};
    for (int s = 0; s < n; ++s)
    {
        // The first three states go to slots 0-2 and 6-8. The fourth of four goes to 12 and 13,
        // while six states use 12-14 and 15-17, so slot 13 changes its port with the count.
        const int slot1 = s < 3 ? s : (n == 4 ? 12 : extra1[s - 3]);
        const int slot2 = s < 3 ? 6 + s : (n == 4 ? 13 : extra2[s - 3]);
        known[slot1] = kStates[s];
        // Shifting by two gives the ports different states at the same position, so a mix-up of
        // their slots shows. Each state is still used once per port.
        known[slot2] = kStates[(s + 2) % n];
        readings[slot1] = Measure(model.p1, known[slot1]);
        readings[slot2] = Measure(model.p2, known[slot2]);
    }
    known[4] = thru.s11;
    known[5] = thru.s21;
    known[10] = thru.s22;
    known[11] = thru.s12;
    // Slots 11 and 10 are passed in that order because MeasureThru returns m12 before m22, while
    // the array holds the 22 value first.
    model.MeasureThru(thru, readings[4], readings[5], readings[11], readings[10]);
    // The isolation slots are not read.
    known[3] = known[9] = cd(5, 5);
    readings[3] = readings[9] = cd(-4, 6);
}

void ExpectModel(const cd* t, const TwoPortModel& m, double tol, const std::string& what)
{
    const cd want[12] = {m.p1.ed, m.p1.es, m.p1.er, 0, m.elf, m.etf,
                         m.p2.ed, m.p2.es, m.p2.er, 0, m.elr, m.etr};
    for (int i = 0; i < 12; ++i)
        EXPECT_LT(std::abs(t[i] - want[i]), tol) << what << " term " << i;
}
} // namespace

TEST(AutotermTwoPort, TermsFromMatchedAndMismatchedThrus)
{
    const cd line = std::polar(0.93, -1.1);
    struct Case
    {
        const char* what;
        Thru thru;
        int n;
    };
    // Three states are paired only with the ideal thru; four and six also meet lossy and
    // mismatched ones.
    const Case cases[] = {
        {"matched, 4 states", {0, line, line, 0}, 4},
        {"matched, 6 states", {0, line, line, 0}, 6},
        {"ideal, 3 states", {0, 1, 1, 0}, 3},
        {"ideal, 4 states", {0, 1, 1, 0}, 4},
        {"one reflection, 4 states", {cd(0.05, 0.02), line, line, 0}, 4},
        {"mismatched, 4 states", {cd(0.06, -0.03), line, line, cd(-0.04, 0.05)}, 4},
        {"mismatched, 6 states", {cd(0.06, -0.03), line, line, cd(-0.04, 0.05)}, 6},
        {"mismatched non-reciprocal, 6 states", {cd(0.2, 0.1), line, 0.9 * line, cd(-0.15, 0.2)}, 6},
    };
    CAutoterm at;
    for (const Case& c : cases)
    {
        cd known[18], readings[18], terms[12];
        FillSlots(kModel, c.thru, c.n, known, readings);
        EXPECT_EQ(at.TGetFullTwoPortECLError(known, readings, terms, c.n), 0);
        ExpectModel(terms, kModel, 1e-11, c.what);
        // The isolation terms must be exactly zero, which is stricter than the tolerance in
        // ExpectModel.
        EXPECT_EQ(terms[3], cd(0, 0));
        EXPECT_EQ(terms[9], cd(0, 0));
    }
}

TEST(AutotermTwoPort, IdealThruVariantsAgree)
{
    CAutoterm at;
    cd results[3][12];
    int row = 0;
    for (int n : {3, 4, 6})
    {
        cd known[18], readings[18];
        FillSlots(kModel, Thru{0, 1, 1, 0}, n, known, readings);
        at.TGetFullTwoPortECLError(known, readings, results[row++], n);
    }
    // The four-state result is the reference for the other two.
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_LT(std::abs(results[0][i] - results[1][i]), 1e-11) << i;
        EXPECT_LT(std::abs(results[2][i] - results[1][i]), 1e-11) << i;
    }
}

TEST(AutotermNullArrays, AreRefusedWithoutWriting)
{
    CAutoterm at;
    cd known[18] = {}, readings[18] = {}, terms[12];
    terms[0] = cd(7, 7);
    // Each call has exactly one null argument, so every check is exercised by itself. Null gives
    // -1, unlike an unsupported count, which gives 0.
    for (int n : {3, 4, 6})
    {
        EXPECT_EQ(at.TGetOnePortECLError(nullptr, readings, terms, n), -1);
        EXPECT_EQ(at.TGetOnePortECLError(known, nullptr, terms, n), -1);
        EXPECT_EQ(at.TGetOnePortECLError(known, readings, nullptr, n), -1);
        EXPECT_EQ(at.TGetFullTwoPortECLError(nullptr, readings, terms, n), -1);
        EXPECT_EQ(at.TGetFullTwoPortECLError(known, nullptr, terms, n), -1);
        EXPECT_EQ(at.TGetFullTwoPortECLError(known, readings, nullptr, n), -1);
    }
    EXPECT_EQ(at.TGetRespIsolECLError(nullptr, readings, terms), -1);
    EXPECT_EQ(at.TGetRespIsolECLError(known, nullptr, terms), -1);
    EXPECT_EQ(at.TGetRespIsolECLError(known, readings, nullptr), -1);
    cd out(3, 3);
    EXPECT_EQ(at.TGetResponseECLError(cd(1, 0), nullptr, out), -1);
    EXPECT_EQ(out, cd(3, 3));
    EXPECT_EQ(terms[0], cd(7, 7));
}
