/*
 * Checks the corrections of Clineref against synthetic measurements whose answer is known. A
 * seeded random fixture places a thru, a line, a reflect and a device between two error two-ports
 * and computes the raw readings. CorTRL2Port must then give back the device from these readings
 * and the descriptions of the standards. Further tests cover a line that cannot be told from the
 * thru, unusable frequencies and null arrays, the twelve-term correction against its own forward
 * model, and the floor put under small divisors.
 */
#include "lineref.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>

namespace
{
using cd = std::complex<double>;

// A two-port as S11, S21, S12, S22.
struct SMatrix
{
    cd s11, s21, s12, s22;
};

// Connects port 2 of a to port 1 of b.
SMatrix Cascade(const SMatrix& a, const SMatrix& b)
{
    // Sums the endless reflections between the two facing ports: 1 + x + x^2 + ... = 1 / (1 - x)
    // with x = a.s22 * b.s11. If either facing port is matched, d is 1 and the transmissions
    // simply multiply.
    const cd d = 1.0 - a.s22 * b.s11;
    return {a.s11 + a.s12 * b.s11 * a.s21 / d, b.s21 * a.s21 / d, a.s12 * b.s12 / d,
            b.s22 + b.s21 * a.s22 * b.s12 / d};
}

SMatrix Matched(cd transmission)
{
    return {0, transmission, transmission, 0};
}

// Two error two-ports (analyzer side first for port 1, device side first for
// port 2) and the reflections that terminate the idle port in each direction.
struct Fixture
{
    SMatrix port1, port2;
    // Each is the ratio of the wave returned to the idle port to the wave leaving it: switchF at
    // port 2 while port 1 drives, switchR at port 1 while port 2 drives.
    cd switchF, switchR;

    // The six raw ratios of a two-port between the error two-ports.
    void Raw(const SMatrix& dut, cd* r) const
    {
        const SMatrix m = Cascade(Cascade(port1, dut), port2);
        // With a1 = 1, the wave out of port 2 is b2 = s21 + s22 * a2, and the termination returns
        // a2 = switchF * b2. Solved for a2, s21 = 0.8, s22 = 0.1 and switchF = 0.2 give 0.16 /
        // 0.98, about 0.163.
        const cd a2a1 = switchF * m.s21 / (1.0 - switchF * m.s22);
        const cd a1a2 = switchR * m.s12 / (1.0 - switchR * m.s11);
        // In order: b1/a1, b2/a1, b1/a2, b2/a2, then a2/a1 and a1/a2. The last two let a solver
        // find the terminations, as r[4] / r[1] is a2/b2 = switchF.
        r[0] = m.s11 + m.s12 * a2a1;
        r[1] = m.s21 + m.s22 * a2a1;
        r[2] = m.s12 + m.s11 * a1a2;
        r[3] = m.s22 + m.s21 * a1a2;
        r[4] = a2a1;
        r[5] = a1a2;
    }

    // Layout of the twenty values: 0 to 5 the thru, 6 to 11 the line, 12 to 15 the reflect, 16 to
    // 19 the device.
    std::array<cd, 20> Readings(const SMatrix& thru, const SMatrix& line, cd reflect,
                                const SMatrix& dut) const
    {
        std::array<cd, 20> r{};
        Raw(thru, &r[0]);
        Raw(line, &r[6]);
        r[12] = port1.s11 + port1.s12 * port1.s21 * reflect / (1.0 - port1.s22 * reflect);
        // Nothing passes between the ports while each sees its own reflect.
        r[13] = r[14] = 0;
        // The device side of the second error two-port is its port 1, so the reflect meets s11 and
        // the reading is taken at s22.
        r[15] = port2.s22 + port2.s21 * port2.s12 * reflect / (1.0 - port2.s11 * reflect);
        cd raw[6];
        // Only four of the six ratios are handed on. The device readings still contain the effect
        // of the terminations, which has to be worked out from the thru or the line.
        Raw(dut, raw);
        r[16] = raw[0];
        r[17] = raw[1];
        r[18] = raw[2];
        r[19] = raw[3];
        return r;
    }
};

// Draws from a square and not a disc, so the magnitude can reach radius * sqrt(2): 0.7 allows
// about 0.99.
cd Random(std::mt19937& gen, double radius)
{
    std::uniform_real_distribution<double> u(-radius, radius);
    return {u(gen), u(gen)};
}

Fixture RandomFixture(unsigned seed)
{
    std::mt19937 gen(seed);
    Fixture f;
    // Small deviations around large transmissions keep these well away from zero; the smallest,
    // around 0.8, stays above 0.65. Forward and reverse differ, so a solution that assumes
    // reciprocal error two-ports fails.
    f.port1 = {Random(gen, 0.1), std::polar(0.9, 0.4) + Random(gen, 0.1),
               std::polar(0.85, -1.2) + Random(gen, 0.1), Random(gen, 0.15)};
    f.port2 = {Random(gen, 0.15), std::polar(0.8, 2.1) + Random(gen, 0.1),
               std::polar(0.95, 0.7) + Random(gen, 0.1), Random(gen, 0.1)};
    f.switchF = Random(gen, 0.2);
    f.switchR = Random(gen, 0.2);
    return f;
}

SMatrix RandomDevice(unsigned seed)
{
    std::mt19937 gen(seed);
    return {Random(gen, 0.7), Random(gen, 0.9), Random(gen, 0.9), Random(gen, 0.7)};
}

// The order is fixed: thru, line, reflect. Values not set here keep their initial state.
std::array<CalParaStd, 3> Standards(double thruDelay, double lineDelay)
{
    std::array<CalParaStd, 3> s{};
    s[0].offsetZ0 = 50;
    s[0].type = 3;
    s[0].offsetDelay = thruDelay;
    s[1].offsetZ0 = 50;
    s[1].type = 4;
    s[1].offsetDelay = lineDelay;
    s[2].offsetZ0 = 50;
    s[2].type = 1; // a short without inductance: -1
    return s;
}

// The tolerance is absolute. A NaN result fails as well, because a comparison with NaN is false.
void ExpectDevice(const cd* got, const SMatrix& want, double tol, unsigned seed)
{
    EXPECT_LT(std::abs(got[0] - want.s11), tol) << "seed " << seed;
    EXPECT_LT(std::abs(got[1] - want.s21), tol) << "seed " << seed;
    EXPECT_LT(std::abs(got[2] - want.s12), tol) << "seed " << seed;
    EXPECT_LT(std::abs(got[3] - want.s22), tol) << "seed " << seed;
}
} // namespace

// The seeds include a fixture whose port quadratic is nearly linear (seed 13),
// which the square-root-free branch of the root finder solves.
TEST(Trl, ZeroLengthThruRecoversTheDevice)
{
    const auto standards = Standards(0, 0);
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        const Fixture f = RandomFixture(seed);
        // The phase runs from 1.35 to 2.3 rad over the seeds, clear of 0 and pi, where a line adds
        // no information to the thru. The standards state a line delay of 0, so the line's true
        // length and loss have to come from the readings.
        const SMatrix line = Matched(std::polar(0.98, 1.3 + 0.05 * seed));
        // Deliberately not the -1 of the modelled short. The model only has to be near enough to
        // pick the right root.
        const cd reflect = std::polar(0.97, std::numbers::pi - 0.06);
        const SMatrix dut = RandomDevice(100 + seed);
        const auto r = f.Readings(Matched(1), line, reflect, dut);
        cd corrected[4];
        Clineref trl;
        // Success is 1 here, while Full2PortCor reports it as 0.
        EXPECT_EQ(trl.CorTRL2Port(standards.data(), 2e9, r.data(), corrected, 50, true), 1);
        ExpectDevice(corrected, dut, 1e-9, seed);
    }
}

// A reflect without offset delay has no offset line, whatever offset
// impedance its kit gives (0 included, where the line's mismatch is -1 and
// its S-parameters 0/0): its estimate is the element itself, which picks the
// root of the solution. An estimate of 0 would leave the choice to chance.
TEST(Trl, ReflectWithoutDelayIsItsElementWhateverItsOffsetImpedance)
{
    struct Case
    {
        const char* name;
        uint8_t type;
        double offsetZ0;
        cd actual;
    };
    const Case cases[] = {
        {"short, offset Z0 0", 1, 0.0, cd(-1, 0)},
        {"open, offset Z0 0", 0, 0.0, cd(1, 0)},
        {"short, offset Z0 75", 1, 75.0, cd(-1, 0)},
    };
    for (const Case& c : cases)
    {
        auto standards = Standards(0, 0);
        standards[2].type = c.type;
        standards[2].offsetZ0 = c.offsetZ0;
        for (unsigned seed = 1; seed <= 20; ++seed)
        {
            const Fixture f = RandomFixture(seed);
            const SMatrix line = Matched(std::polar(0.98, 1.3 + 0.05 * seed));
            const SMatrix dut = RandomDevice(300 + seed);
            // The reflect measured is the bare element, +1 for the open and -1 for the short. An
            // estimate of the wrong sign would pick the other root and miss the device.
            const auto r = f.Readings(Matched(1), line, c.actual, dut);
            cd corrected[4];
            Clineref trl;
            EXPECT_EQ(trl.CorTRL2Port(standards.data(), 2e9, r.data(), corrected, 50, true), 1) << c.name;
            ExpectDevice(corrected, dut, 1e-9, seed);
        }
    }
}

// At 1 GHz the thru turns the phase by 7.2 degrees and the line by 61.2, which leaves 54 degrees
// between them to solve with. The device sits directly between the error two-ports, so the result
// must refer to their faces and not to the middle of the thru.
TEST(Trl, ThruWithDelayRecoversTheDeviceAtTheBoxes)
{
    const double f = 1e9, thruDelay = 20e-12, lineDelay = 170e-12;
    const double omega = 2 * std::numbers::pi * f;
    const auto standards = Standards(thruDelay, lineDelay);
    for (unsigned seed = 1; seed <= 10; ++seed)
    {
        const Fixture fx = RandomFixture(seed);
        const SMatrix thru = Matched(std::polar(1.0, -omega * thruDelay));
        const SMatrix line = Matched(std::polar(1.0, -omega * lineDelay));
        const SMatrix dut = RandomDevice(200 + seed);
        const auto r = fx.Readings(thru, line, cd(-1, 0), dut);
        cd corrected[4];
        Clineref trl;
        EXPECT_EQ(trl.CorTRL2Port(standards.data(), f, r.data(), corrected, 50, false), 1);
        ExpectDevice(corrected, dut, 1e-9, seed);
    }
}

TEST(Trl, DegenerateStandardsReportNegativeStatus)
{
    const auto standards = Standards(0, 0);
    const Fixture f = RandomFixture(5);
    const SMatrix dut = RandomDevice(9);
    Clineref trl;
    cd corrected[4];

    // A line identical to the thru leaves the equations without a solution.
    const auto r = f.Readings(Matched(1), Matched(1), cd(-1, 0), dut);
    EXPECT_LT(trl.CorTRL2Port(standards.data(), 1e9, r.data(), corrected, 50, true), 0);
    // The array starts as zeros, so a NaN in it must have been written by the call. A caller has
    // to look at the status before using the values.
    bool anyNaN = false;
    for (const cd& v : corrected)
        anyNaN = anyNaN || std::isnan(v.real()) || std::isnan(v.imag());
    EXPECT_TRUE(anyNaN);
}

// The reflect model and the line loss need a real, non-negative frequency;
// a NaN one used to give finite values far off with a success status.
TEST(Trl, FrequenciesThatAreNotUsableAndNullArraysAreRefused)
{
    const auto standards = Standards(20e-12, 170e-12);
    const Fixture f = RandomFixture(3);
    const auto r = f.Readings(Matched(1), Matched(std::polar(0.98, 1.3)), cd(-1, 0), RandomDevice(4));
    Clineref trl;
    const double inf = std::numeric_limits<double>::infinity();
    // Includes a negative value close to zero, so a check with a margin around 0 would be noticed.
    for (double hz : {std::nan(""), -1e9, -1e-3, inf, -inf})
    {
        cd corrected[4] = {cd(7, 7), cd(7, 7), cd(7, 7), cd(7, 7)};
        EXPECT_EQ(trl.CorTRL2Port(standards.data(), hz, r.data(), corrected, 50, true), -1) << hz;
    }
    cd corrected[4];
    // One null at a time with the other arguments valid, so each pointer needs its own check.
    EXPECT_EQ(trl.CorTRL2Port(nullptr, 1e9, r.data(), corrected, 50, true), -1);
    EXPECT_EQ(trl.CorTRL2Port(standards.data(), 1e9, nullptr, corrected, 50, true), -1);
    EXPECT_EQ(trl.CorTRL2Port(standards.data(), 1e9, r.data(), nullptr, 50, true), -1);
    const cd terms[12] = {};
    EXPECT_EQ(trl.Full2PortCor(nullptr, terms, corrected), -1);
    EXPECT_EQ(trl.Full2PortCor(r.data(), nullptr, corrected), -1);
    EXPECT_EQ(trl.Full2PortCor(r.data(), terms, nullptr), -1);
}

TEST(Trl, TwelveTermCorrectionUndoesTheModel)
{
    // Six forward terms, then six reverse ones, each as directivity, source match, reflection
    // tracking, isolation, load match and transmission tracking.
    const cd terms[12] = {cd(0.02, 0.01), cd(0.1, -0.05), cd(0.9, 0.1),    cd(0.001, 0),
                          cd(0.05, 0.03), cd(0.8, -0.3),  cd(-0.03, 0),    cd(0.07, 0.02),
                          cd(0.85, -0.2), cd(0, 0.002),   cd(-0.04, 0.06), cd(0.75, 0.35)};
    const SMatrix s = RandomDevice(77);
    const cd ds = s.s11 * s.s22 - s.s21 * s.s12;
    // The device's input reflection with the other port ending in that direction's load match,
    // term 4 forward and term 10 in reverse.
    const cd g1 = s.s11 + s.s21 * s.s12 * terms[4] / (1.0 - s.s22 * terms[4]);
    const cd g2 = s.s22 + s.s21 * s.s12 * terms[10] / (1.0 - s.s11 * terms[10]);
    // Ordered S11, S21, S12, S22, so the two reverse readings appear with the transmission first.
    const cd measured[4] = {
        terms[0] + terms[2] * g1 / (1.0 - terms[1] * g1),
        terms[3] + terms[5] * s.s21 / (1.0 - terms[1] * s.s11 - terms[4] * s.s22 + terms[1] * terms[4] * ds),
        terms[9] +
            terms[11] * s.s12 / (1.0 - terms[7] * s.s22 - terms[10] * s.s11 + terms[7] * terms[10] * ds),
        terms[6] + terms[8] * g2 / (1.0 - terms[7] * g2)};
    cd corrected[4];
    Clineref trl;
    EXPECT_EQ(trl.Full2PortCor(measured, terms, corrected), 0);
    ExpectDevice(corrected, s, 1e-12, 77);
}

TEST(Trl, FloorsAndExports)
{
    // A value below the floor becomes +1e-100 whatever its sign, so the result is a usable divisor
    // but the sign is lost.
    double x = -1e-101;
    Clineref::DEVISOR_VALID(x);
    EXPECT_EQ(x, 1e-100);
    // Exactly at the floor in magnitude, so it is kept, sign included.
    double y = -1e-100;
    Clineref::DEVISOR_VALID(y);
    EXPECT_EQ(y, -1e-100);
    // Magnitude 5e-101, below the floor: the whole value is replaced by a real 1e-100 and its
    // phase is dropped.
    cd z(3e-101, 4e-101);
    Clineref::DEVISOR_VALID(z);
    EXPECT_EQ(z, cd(1e-100, 0));
    // Magnitude about 1.41e-100, above the floor, so both parts stay as they are.
    cd w(1e-100, 1e-100);
    Clineref::DEVISOR_VALID(w);
    EXPECT_EQ(w, cd(1e-100, 1e-100));
    EXPECT_EQ(fnlineref(), 42);
    EXPECT_EQ(nlineref, 0);
}
