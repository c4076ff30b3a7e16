/*
 * Builds calibration standards as functions of frequency that return reflection or transmission.
 * The factories copy their parameters into the returned function and leave the arithmetic until it
 * is called. For the offset standards, Evaluate gives the line's propagation and impedance,
 * InputImpedance carries the termination through the line, and Reflection refers the result to the
 * system impedance.
 */
#include "sim/kitstandards.h"

#include <cmath>
#include <numbers>

namespace sim
{
namespace
{
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Propagation (gamma times length) and impedance of the offset line at f.
struct LineAt
{
    Complex gammaL;
    Complex zc;
};

// With loss 2e9 ohm/s, delay 50 ps and z0 50 ohm, alphaL is 0.001 at 1 GHz and 0.002 at 4 GHz.
LineAt Evaluate(const OffsetLine& line, double f)
{
    const double w = kTwoPi * f;
    const double skin = std::sqrt(f / 1e9);
    // Skin loss: alpha l = loss delay / (2 z0) sqrt(f / 1 GHz); it also adds
    // as much phase and makes the impedance complex.
    const double alphaL = line.loss * line.delay / (2.0 * line.z0) * skin;
    const double betaL = w * line.delay + alphaL;
    Complex zc(line.z0, 0.0);
    // The added term divides by w, so at zero frequency it is left out and zc stays z0.
    if (w > 0)
        zc += Complex(1.0, -1.0) * (line.loss / (2.0 * w)) * skin;
    return {Complex(alphaL, betaL), zc};
}

// An open or short is the limit of the general formula for an infinite or zero load; load is then
// ignored.
Complex InputImpedance(const LineAt& l, Complex load, bool open, bool shorted)
{
    const Complex t = std::tanh(l.gammaL);
    if (open)
        return l.zc / t;
    if (shorted)
        return l.zc * t;
    return l.zc * (load + l.zc * t) / (l.zc + load * t);
}

Complex Reflection(Complex z, double z0)
{
    return (z - z0) / (z + z0);
}

double Cubic(const double k[4], double f)
{
    return k[0] + f * (k[1] + f * (k[2] + f * k[3]));
}
} // namespace

namespace standards
{
OnePortFunction KitOpen(const double c[4], OffsetLine line, double systemZ0)
{
    // The lambda outlives the caller's array, so it holds a copy of the coefficients rather than
    // the pointer.
    const std::array<double, 4> k{c[0], c[1], c[2], c[3]};
    return [k, line, systemZ0](double f)
    {
        const LineAt l = Evaluate(line, f);
        const double w = kTwoPi * f;
        const double cap = Cubic(k.data(), f);
        if (w * cap == 0.0)
            return line.delay == 0.0 ? Complex(1.0, 0.0)
                                     : Reflection(InputImpedance(l, 0.0, true, false), systemZ0);
        const Complex zl = 1.0 / Complex(0.0, w * cap);
        return Reflection(line.delay == 0.0 ? zl : InputImpedance(l, zl, false, false), systemZ0);
    };
}

OnePortFunction KitShort(const double lcoef[4], OffsetLine line, double systemZ0)
{
    const std::array<double, 4> k{lcoef[0], lcoef[1], lcoef[2], lcoef[3]};
    return [k, line, systemZ0](double f)
    {
        const LineAt l = Evaluate(line, f);
        const Complex zl(0.0, kTwoPi * f * Cubic(k.data(), f));
        if (zl == Complex(0.0, 0.0))
            return line.delay == 0.0 ? Complex(-1.0, 0.0)
                                     : Reflection(InputImpedance(l, 0.0, false, true), systemZ0);
        return Reflection(line.delay == 0.0 ? zl : InputImpedance(l, zl, false, false), systemZ0);
    };
}

OnePortFunction KitLoad(OffsetLine line, double systemZ0)
{
    return [line, systemZ0](double f)
    {
        if (line.delay == 0.0)
            return Complex(0.0, 0.0);
        // The termination equals the system impedance, so a reflection arises only where the
        // line's own impedance differs from it.
        return Reflection(InputImpedance(Evaluate(line, f), systemZ0, false, false), systemZ0);
    };
}

TwoPortFunction KitThru(OffsetLine line)
{
    return [line](double f)
    {
        const Complex t = std::exp(-Evaluate(line, f).gammaL);
        return TwoPortS{0.0, t, t, 0.0};
    };
}

TwoPortFunction MismatchedLine(double z, double delay, double systemZ0)
{
    return [z, delay, systemZ0](double f)
    {
        const Complex g = Reflection(z, systemZ0);
        const Complex p = std::polar(1.0, -kTwoPi * f * delay);
        // The denominator sums the repeated reflections between the two ends. For 75 ohm in 50 and
        // a quarter wave, g is 0.2 and p * p is -1, so s11 is 0.4 / 1.04, about 0.385.
        const Complex den = 1.0 - g * g * p * p;
        const Complex s11 = g * (1.0 - p * p) / den;
        const Complex s21 = p * (1.0 - g * g) / den;
        return TwoPortS{s11, s21, s21, s11};
    };
}
} // namespace standards

} // namespace sim
