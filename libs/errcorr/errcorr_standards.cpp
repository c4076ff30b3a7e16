// Model value of a calibration standard: an offset line terminated in the
// standard's element, referred to the system impedance.

#include "errcorr.h"
#include "errcorr_complex.h"

using errcorr::Complex;
using errcorr::FlooredDiv;
using errcorr::kTwoPi;

namespace
{

// These values are compared with the caller's type field, and their order matters: the model in
// TGetCalStd that is not 0 refuses everything above kThru with one comparison. 4 has no name here
// and ends in the default case, -1.
enum StandardType : uint8_t
{
    kOpen = 0,
    kShort = 1,
    kLoad = 2,
    kThru = 3,
    kThruLike = 5,
    kArbitrary = 6,
};

double Polynomial(const double* c, double s0, double s1, double s2, double s3, double f)
{
    // s0 to s3 scale the stored coefficients to SI units. For an open with c[0] = 50 and the rest
    // zero, 50 * 1e-15 gives 5e-14 F.
    return c[0] * s0 + c[1] * s1 * f + c[2] * s2 * f * f + c[3] * s3 * f * f * f;
}

Complex ReactanceReflection(double x, double z0)
{
    // A pure reactance against a real z0 reflects with magnitude 1, so x only turns the phase; x =
    // 0 gives -z0 / z0 = -1.
    const Complex zt(0.0, x);
    return FlooredDiv(zt - z0, zt + z0);
}

Complex OpenReflection(const CalParaStd& s, double hz, double omega, double z0)
{
    // x is the susceptance omega * C: 5e-14 F at 1 GHz gives about 3.14e-4 S, so a reactance near
    // -3183 ohms. At 0 Hz x is zero, and the floor keeps -1 / x finite.
    double x = Polynomial(s.coef, 1e-15, 1e-27, 1e-36, 1e-45, hz) * omega;
    if (std::fabs(x) < errcorr::kFloor)
        x = errcorr::kFloor;
    double reactance = -1.0 / x;
    if (reactance < kOpenReactanceClip)
        reactance = kOpenReactanceClip;
    return ReactanceReflection(reactance, z0);
}

Complex ShortReflection(const CalParaStd& s, double hz, double omega, double z0)
{
    return ReactanceReflection(omega * Polynomial(s.coef, 1e-12, 1e-24, 1e-33, 1e-42, hz), z0);
}

// Reflection of an offset line (mismatch g1, one-way transmission e)
// terminated in gt.
Complex Terminated(const Complex& g1, const Complex& e, const Complex& gt)
{
    // One round trip inside the line: two reflections at its ends and two passes. The line is
    // symmetric, so s11 and s21 serve both directions; with g1 = 0 the result reduces to e * e *
    // gt.
    const Complex g1e2 = g1 * g1 * e * e;
    const Complex den = 1.0 - g1e2;
    const Complex s11 = FlooredDiv(g1 * (1.0 - e * e), den);
    const Complex s21 = FlooredDiv(e * (1.0 - g1 * g1), den);
    return s11 + FlooredDiv(s21 * s21 * gt, 1.0 - s11 * gt);
}

// Offset-line transmission of the dispersive model. Below the cut-off the
// mode does not propagate: the line only attenuates.
Complex DispersiveTransmission(const CalParaStd& s, double hz, double omega)
{
    const double fc = s.fmin;
    // Tested first because hz = 0 with fc = 0 would make fc / hz 0/0 below.
    if (fc == 0.0)
    {
        const double beta = omega * s.offsetDelay;
        return {std::cos(beta), -std::sin(beta)};
    }
    if (hz >= fc)
    {
        const double r = fc / hz;
        const double beta = omega * s.offsetDelay * std::sqrt(1.0 - r * r);
        return {std::cos(beta), -std::sin(beta)};
    }
    // The same square root with its sign turned, so the phase becomes a decay. Both branches give
    // 1 at hz = fc and meet there.
    return {std::exp(-kTwoPi * s.offsetDelay * std::sqrt(fc * fc - hz * hz)), 0.0};
}

} // namespace

// Returns 1 with out set, or -1 with out untouched for a type the chosen model does not cover. For
// thru types out is a transmission, for the others a reflection. A model other than 0 uses a line
// with skin loss, model 0 the dispersive one.
int CErrCorr::TGetCalStd(const CalParaStd& standard, double hz, Complex& out, int model)
{
    const double omega = kTwoPi * hz;
    if (model != 0)
    {
        double z0 = GetSystemZ0();
        if (z0 <= 0.0)
        {
            z0 = 50.0;
            // The default is written back to the object, so this call can change the impedance
            // later calls work with.
            m_systemZ0.store(z0, std::memory_order_relaxed);
        }
        if (standard.type > kThru)
            return -1;

        const double d = errcorr::Floored(std::sqrt(omega) * standard.offsetZ0 * kSkinLossScale);
        // k is the loss relative to the line's impedance and falls with the square root of
        // frequency. It adds equally to the real part and the negative imaginary part of zc;
        // without offsetLoss, zc is offsetZ0 and e has magnitude 1.
        const double k = standard.offsetLoss / d;
        const Complex zc(standard.offsetZ0 * (1.0 + k), -(standard.offsetZ0 * k));
        const double alpha = omega * standard.offsetDelay * k;
        const double beta = omega * standard.offsetDelay * (1.0 + k);
        const double att = std::exp(-alpha);
        const Complex e(att * std::cos(beta), -(att * std::sin(beta)));
        if (standard.type == kThru)
        {
            out = e;
            return 1;
        }
        const Complex g1 = FlooredDiv(zc - z0, zc + z0);
        if (standard.type == kLoad)
        {
            // A matched element has gt = 0, which leaves just the s11 term of Terminated.
            const Complex g1e2 = g1 * g1 * e * e;
            out = FlooredDiv(g1 * (1.0 - e * e), 1.0 - g1e2);
            return 1;
        }
        const Complex gt = standard.type == kOpen ? OpenReflection(standard, hz, omega, z0)
                                                  : ShortReflection(standard, hz, omega, z0);
        // Without delay there is no line, whatever its impedance: its
        // mismatch of exactly +-1 (offset Z0 0) would give 0/0 for the
        // line's S-parameters and turn the element into a match.
        if (std::fabs(standard.offsetDelay) < errcorr::kFloor)
        {
            out = gt;
            return 1;
        }
        out = Terminated(g1, e, gt);
        return 1;
    }

    const double z0 = GetSystemZ0();
    Complex gt;
    const bool thru = standard.type == kThru || standard.type == kThruLike;
    switch (standard.type)
    {
    case kOpen:
        gt = OpenReflection(standard, hz, omega, z0);
        break;
    case kShort:
        gt = ShortReflection(standard, hz, omega, z0);
        break;
    case kLoad:
        gt = 0.0;
        break;
    case kThru:
    case kThruLike:
        // Serves as the transmission of a thru without delay, returned below; with delay, e
        // replaces it.
        gt = 1.0;
        break;
    case kArbitrary:
    {
        // coef[0] is a plain resistance: 75 ohms in a 50 ohm system gives 25 / 125 = 0.2.
        const double r = standard.coef[0];
        gt = (r - z0) / errcorr::Floored(r + z0);
        break;
    }
    default:
        return -1;
    }
    if (std::fabs(standard.offsetDelay) < errcorr::kFloor)
    {
        out = gt;
        return 1;
    }
    const Complex e = DispersiveTransmission(standard, hz, omega);
    if (thru)
    {
        out = e;
        return 1;
    }
    const Complex g1((standard.offsetZ0 - z0) / errcorr::Floored(standard.offsetZ0 + z0), 0.0);
    out = Terminated(g1, e, gt);
    return 1;
}
