// The device model against closed forms of the error-box model.

#include <gtest/gtest.h>

#include <Eigen/Dense>

#include "sim/devicemodel.h"

using namespace sim;

namespace
{

ErrorBoxTerms Box(double k)
{
    ErrorBoxTerms e;
    e.directivity = std::polar(0.03 * k, 0.4 * k);
    e.sourceMatch = std::polar(0.07 * k, -0.9 * k);
    e.forwardTracking = std::polar(0.9 - 0.05 * k, 0.3 * k);
    e.reverseTracking = std::polar(0.8 + 0.03 * k, -0.6 * k);
    e.switchTerm = std::polar(0.05 * k, 1.1 * k);
    return e;
}

// The tolerance bounds the real and imaginary parts separately, not the magnitude of their
// difference.
void ExpectNear(Complex actual, Complex expected, double tolerance = 1e-12)
{
    EXPECT_NEAR(actual.real(), expected.real(), tolerance);
    EXPECT_NEAR(actual.imag(), expected.imag(), tolerance);
}

} // namespace

TEST(DeviceModel, OnePortReadingFollowsTheBilinearErrorModel)
{
    const Complex cases[] = {{1.0, 0.0}, {-1.0, 0.0}, {0.0, 0.0}, {0.3, 0.4}, {-0.2, 0.7}};
    for (double delay : {0.0, 0.37e-9})
    {
        for (Complex g : cases)
        {
            CDeviceModel model(1);
            ErrorBoxTerms e = Box(1.5);
            // A delay makes the tracking depend on frequency, so the expected value below is built
            // from e.At(f) rather than from e itself.
            e.trackingDelay = delay;
            model.SetErrorBox(1, e);
            model.SetOnePort(1, standards::Reflect(g));
            const double f = 2.345e9;
            const ReceiverWaves w = model.Measure(f, 1);
            const ErrorBoxTerms t = e.At(f);
            // With g = 0 the fraction vanishes and the reading is the directivity alone; with g =
            // 1 or -1 the source match term counts most.
            const Complex expected = t.directivity + t.ReflectionTracking() * g / (1.0 - t.sourceMatch * g);
            ExpectNear(w.b[0] / w.a[0], expected);
        }
    }
}

TEST(DeviceModel, TwoPortForwardReadingsFollowTheTwelveTermModelWithSwitchTerms)
{
    CDeviceModel model(2);
    const ErrorBoxTerms e1 = Box(1.0), e2 = Box(2.0);
    model.SetErrorBox(1, e1);
    model.SetErrorBox(2, e2);
    const Complex leak(2e-4, -1e-4);
    model.SetIsolation(2, 1, leak);
    // All four S-parameters differ, so an exchange of s12 and s21 would show in the transmission
    // reading.
    const TwoPortS dut{{0.2, -0.1}, {0.6, 0.3}, {0.55, 0.35}, {-0.15, 0.25}};
    model.SetTwoPort(1, 2, [&](double) { return dut; });
    const ReceiverWaves w = model.Measure(1e9, 1);

    const Complex edf = e1.directivity, esf = e1.sourceMatch, erf = e1.ReflectionTracking();
    // While port 1 drives, port 2 terminates the device, so the load match comes from the box of
    // port 2.
    const Complex elf = e2.LoadMatch();
    // The denominator is the loop between port 2's directivity and its switch term. With k = 2
    // their product has magnitude 0.06 * 0.1 = 0.006, far above the tolerance of 1e-12.
    const Complex etf = e1.forwardTracking * e2.reverseTracking / (1.0 - e2.directivity * e2.switchTerm);
    const Complex delta = dut.s11 * dut.s22 - dut.s21 * dut.s12;
    // Reflection and transmission share this denominator; the leakage stays outside it and is
    // added to the b2 ratio afterwards.
    const Complex d = 1.0 - esf * dut.s11 - elf * dut.s22 + esf * elf * delta;
    ExpectNear(w.b[0] / w.a[0], edf + erf * (dut.s11 - elf * delta) / d);
    ExpectNear(w.b[1] / w.a[0], leak + etf * dut.s21 / d);
    // The switch term is what the idle port's receivers see (before leakage).
    ExpectNear(w.a[1] / (w.b[1] - leak), e2.switchTerm);
}

TEST(DeviceModel, RatioMatrixOfAllSourcesIsTheEightTermCascade)
{
    // B A^-1 over the four source ports equals E00 + E01 S (I - E11 S)^-1 E10,
    // whatever the switch terms.
    CDeviceModel model(4);
    // The four error matrices start at zero and get diagonal entries below, because a box acts on
    // its own port. s has no values until the loop further down fills it.
    Eigen::Matrix4cd e00 = Eigen::Matrix4cd::Zero(), e01 = e00, e10 = e00, e11 = e00, s;
    for (int p = 1; p <= 4; ++p)
    {
        // Ports 1 to 4 get k = 0.9, 1.3, 1.7 and 2.1.
        const ErrorBoxTerms e = Box(0.5 + 0.4 * p);
        model.SetErrorBox(p, e);
        e00(p - 1, p - 1) = e.directivity;
        e01(p - 1, p - 1) = e.reverseTracking;
        e10(p - 1, p - 1) = e.forwardTracking;
        e11(p - 1, p - 1) = e.sourceMatch;
    }
    // The magnitudes run from 0.1 to 0.4 and the matrix is not symmetric: s(0,1) has magnitude
    // 0.15 and s(1,0) 0.3. Transposed indices would therefore fail the comparison.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            s(r, c) = std::polar(0.1 + 0.05 * ((r * 4 + c) % 7), 0.7 * r - 0.3 * c);
    // The callback reads s by reference, so s must stay alive and unchanged while the model
    // measures.
    model.SetMatrix(
        [&](double)
        {
            SMatrix m{};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    m[r][c] = s(r, c);
            return m;
        });
    Eigen::Matrix4cd a, b;
    for (int source = 1; source <= 4; ++source)
    {
        // Each source port fills one column and each receiver port one row; the inverse below
        // needs all four columns.
        const ReceiverWaves w = model.Measure(3e9, source);
        for (int k = 0; k < 4; ++k)
        {
            a(k, source - 1) = w.a[k];
            b(k, source - 1) = w.b[k];
        }
    }
    // Idle ports have non-zero a waves because of their switch terms, so a is not diagonal.
    // Multiplying by its inverse takes their effect out, which dividing by the driven port's a
    // wave alone would not.
    const Eigen::Matrix4cd measured = b * a.inverse();
    const Eigen::Matrix4cd expected =
        e00 + e01 * s * (Eigen::Matrix4cd::Identity() - e11 * s).inverse() * e10;
    EXPECT_LT((measured - expected).norm(), 1e-12);
}

TEST(DeviceModel, LoadMatchSetterInvertsTheSwitchTermRelation)
{
    ErrorBoxTerms e = Box(1.2);
    // This is a round trip on a box whose other terms are already set, since those must not
    // disturb the value read back.
    e.SetLoadMatch({0.12, -0.04});
    ExpectNear(e.LoadMatch(), {0.12, -0.04});
}

TEST(DeviceModel, StandardsChangeWhileRunningAndPortsStayIndependent)
{
    CDeviceModel model(4);
    model.SetOnePort(1, standards::Open());
    EXPECT_NEAR(model.Measure(1e9, 1).b[0].real(), 1.0, 1e-15);
    model.SetOnePort(1, standards::Short());
    EXPECT_NEAR(model.Measure(1e9, 1).b[0].real(), -1.0, 1e-15);
    // A thru 1-2 is broken up when port 2 gets a standard: port 1 is then loaded.
    model.SetTwoPort(1, 2, standards::Thru());
    // The thru also displaces the short on port 1, so the full wave arrives at port 2.
    EXPECT_NEAR(std::abs(model.Measure(1e9, 1).b[1]), 1.0, 1e-15);
    model.SetOnePort(2, standards::Load());
    const ReceiverWaves w = model.Measure(1e9, 1);
    EXPECT_EQ(w.b[0], Complex(0.0));
    EXPECT_EQ(w.b[1], Complex(0.0));
    // No source: nothing on any receiver.
    const ReceiverWaves off = model.Measure(1e9, 0x80);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(off.a[k] + off.b[k], Complex(0.0));
}

TEST(DeviceModel, LineAndFilterStandards)
{
    // At 250 MHz a delay of 1 ns is a quarter period, so S21 turns by -90 degrees, and 6 dB of
    // loss leaves an amplitude of about 0.501.
    const TwoPortS line = standards::Line(1e-9, 6.0)(250e6);
    ExpectNear(line.s21, std::pow(10.0, -0.3) * std::polar(1.0, -2.0 * std::numbers::pi * 0.25));
    const TwoPortS centre = standards::Filter(1e9, 50e6)(1e9);
    ExpectNear(centre.s21, 100.0 / 100.5, 1e-9);
    // 1.025 GHz is the centre plus half the 50 MHz bandwidth, the 3 dB point.
    const TwoPortS edge = standards::Filter(1e9, 50e6)(1.025e9);
    EXPECT_NEAR(std::abs(edge.s21), 1.0 / std::sqrt(2.0), 0.02);
}

TEST(DeviceModel, NoiseIsRepeatableForOneSeed)
{
    auto reading = [](uint64_t seed, double sigma)
    {
        CDeviceModel model(2);
        model.SetOnePort(1, standards::Open());
        model.SetNoise(sigma, seed);
        // The first reading is dropped, so the comparison also covers the noise sequence after it
        // has advanced. A new model for each call restarts it from the seed.
        model.Measure(1e9, 1);
        return model.Measure(1e9, 1).b[0];
    };
    EXPECT_EQ(reading(7, 1e-3), reading(7, 1e-3));
    EXPECT_NE(reading(7, 1e-3), reading(8, 1e-3));
    EXPECT_NEAR(std::abs(reading(7, 1e-3) - 1.0), 0.0, 1e-2);
    EXPECT_EQ(reading(7, 0.0), Complex(1.0));
}
