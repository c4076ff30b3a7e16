/*
 * Solves twelve error terms from the standards' readings at one frequency and applies them to the
 * device readings. CorTRL2Port sets the reference impedance first, because SolveTerms reads it
 * from m_trlZ0, then hands the terms to Full2PortCor. SolveTerms removes the switch terms, finds
 * the roots of two quadratics, settles phase and sign from the standards' delays and reflect
 * model, and changes the impedance last.
 */
#include "lineref.h"
#include "lineref_math.h"

#include <cmath>

using namespace lineref_math;

namespace
{
enum Reading
{
    ThruS11 = 0,
    ThruS21 = 1,
    ThruS12 = 2,
    ThruS22 = 3,
    ThruSwitchF = 4,
    ThruSwitchR = 5,
    // The line repeats the thru's six-value order, so its S22 is at 6 + 3 = 9 and its switch
    // readings are at 10 and 11.
    LineOffset = 6,
    ReflectPort1 = 12,
    IsolationF = 13,
    IsolationR = 14,
    ReflectPort2 = 15,
    Device = 16
};

// A two-port measured with a non-ideal switch, with the switch terms removed.
struct SwitchCorrected
{
    complex s11, s21, s12, s22;
};

SwitchCorrected RemoveSwitchTerms(const complex* r)
{
    // Dividing by w multiplies by the reverse switch reading: switch readings of 0.1 and 0.2 give
    // w = 5 and d = 1 - 0.1 / 5 = 0.98.
    const complex w = Floored(1.0 / r[ThruSwitchR]);
    const complex d = Floored(1.0 - r[ThruSwitchF] / w);
    return {(r[ThruS11] - r[ThruS12] * r[ThruSwitchF]) / d, (r[ThruS21] - r[ThruS22] * r[ThruSwitchF]) / d,
            (r[ThruS12] - r[ThruS11] / w) / d, (r[ThruS22] - r[ThruS21] / w) / d};
}

// Refers one direction's terms from the line impedance to the reference
// impedance; gamma is the reflection of the line impedance against it.
void Renormalise(complex& ed, complex& es, complex& er, complex& el, complex& et, double gamma)
{
    const complex ns = Floored(1.0 + es * gamma);
    const complex nl = Floored(1.0 + el * gamma);
    const double g2 = 1 - gamma * gamma;
    // ns and nl were taken from the old es and el, and ed needs er before it is rescaled, so the
    // order matters.
    ed = ed - er * gamma / ns;
    es = (es + gamma) / ns;
    er = er * g2 / (ns * ns);
    el = (el + gamma) / nl;
    et = et * g2 / (ns * nl);
}
} // namespace

void Clineref::SolveTerms(const CalParaStd* standards, double frequency, const complex* r, complex* terms)
{
    const double zr = m_trlZ0;
    const double z0Line = standards[1].offsetZ0;
    const double gamma = (z0Line - zr) / Floored(z0Line + zr);
    complex gammaR = 0;
    TGetCalStd(standards[2], frequency, gammaR);

    const SwitchCorrected t = RemoveSwitchTerms(r);
    const SwitchCorrected l = RemoveSwitchTerms(r + LineOffset);
    const complex t21 = t.s21 - r[IsolationF], t12 = t.s12 - r[IsolationR];
    const complex l21 = l.s21 - r[IsolationF], l12 = l.s12 - r[IsolationR];
    const complex dT = t.s11 * t.s22 - t21 * t12;
    const complex dL = l.s11 * l.s22 - l21 * l12;

    complex b1, b2;
    const complex c1 = l.s11 * dT - t.s11 * dL;
    const complex a1 = GetDoubleRoot(t.s22 - l.s22, t.s11 * l.s22 - l.s11 * t.s22 - dT + dL, c1, b1);
    const complex a2 =
        GetDoubleRoot(l.s11 - t.s11, l.s11 * t.s22 - t.s11 * l.s22 - dT + dL, t.s22 * dL - l.s22 * dT, b2);

    // Line-to-thru factor and the reference-plane shift of a thru with delay.
    b1 = Floored(b1);
    const complex lambda =
        ((t.s22 - l.s22) * a1 + t.s11 * l.s22 - dT) / Floored(l.s11 * t.s22 - dL - c1 / b1);
    complex ell = std::log(lambda);
    const double delayT = standards[0].offsetDelay;
    const double delayL = standards[1].offsetDelay;
    // The logarithm fixes the phase only up to a whole turn, so the longer standard decides its
    // sign: -1 rad with a longer line becomes about 5.28.
    if (ell.imag() > 0 && delayT >= delayL)
        ell.imag(ell.imag() - kTwoPi);
    else if (ell.imag() <= 0 && delayL > delayT)
        ell.imag(ell.imag() + kTwoPi);
    // Scales the line-minus-thru exponent to the thru's own delay: delays of 10 and 30 give k =
    // 0.5 and h = exp(ell / 4); a zero-delay thru gives h = 1.
    const double k = delayT / Floored(delayL - delayT);
    const complex h = std::exp(k * ell / 2.0);
    const complex h2 = h * h;

    const complex rho1 = (a1 - r[ReflectPort1]) / Floored(b1 - r[ReflectPort1]);
    const complex u = (a1 - t.s11) / Floored(b1 - t.s11);
    const complex rho2 = (a2 + r[ReflectPort2]) / Floored(b2 + r[ReflectPort2]);

    // The reflect comes out as rho1 / esf at port 1 and rho2 / esr at port 2. With esr = u * h2 /
    // esf, equating the two gives esf squared, so both ports must see the same reflect.
    complex esf = Floored(std::sqrt(u * rho1 * h2 / Floored(rho2)));
    gammaR = Floored(gammaR);
    // The square root leaves the sign open, so the model need only be within 90 degrees of the
    // reflect: with a model of -1, rho1 / esf = 0.9 flips esf.
    if ((rho1 / gammaR / esf).real() <= 0)
        esf = Floored(-esf);

    complex& edf = terms[0];
    complex& erf = terms[2];
    complex& elf = terms[4];
    complex& etf = terms[5];
    complex& edr = terms[6];
    complex& esr = terms[7];
    complex& err = terms[8];
    complex& elr = terms[10];
    complex& etr = terms[11];
    terms[1] = esf;
    erf = (a1 - b1) * esf;
    esr = u * h2 / esf;
    err = (b2 - a2) * esr;
    edf = a1;
    edr = -a2;
    terms[3] = r[IsolationF];
    terms[9] = r[IsolationR];

    // Load match and transmission from the raw thru, whose port-2 load is the
    // analyzer's own termination.
    const complex g1 = (r[ThruS11] - a1) / Floored(erf + esf * (r[ThruS11] - a1));
    elf = h2 * g1;
    etf = (r[ThruS21] - r[IsolationF]) * h * (1.0 - g1 * esf);
    const complex g2 = (r[ThruS22] + a2) / Floored(err + esr * (r[ThruS22] + a2));
    elr = h2 * g2;
    etr = (r[ThruS12] - r[IsolationR]) * h * (1.0 - g2 * esr);

    if (standards[2].offsetZ0 != 0)
    {
        Renormalise(edf, terms[1], erf, elf, etf, gamma);
        Renormalise(edr, esr, err, elr, etr, gamma);
    }
}

int Clineref::CorTRL2Port(const CalParaStd* standards, double frequency, const complex* readings,
                          complex* corrected, double referenceZ0, bool)
{
    if (!standards || !readings || !corrected)
        return -1;
    // The reflect model and the line's loss need a real, non-negative
    // frequency; anything else would pick the root sign from NaNs.
    if (!std::isfinite(frequency) || frequency < 0)
        return -1;
    SetTRLSystemZ0(referenceZ0);
    complex terms[12];
    SolveTerms(standards, frequency, readings, terms);
    Full2PortCor(readings + Device, terms, corrected);
    for (int i = 0; i < 4; ++i)
    {
        // Unlike the early returns, this failure comes after corrected has been handed over for
        // writing.
        if (!std::isfinite(corrected[i].real()) || !std::isfinite(corrected[i].imag()))
            return -1;
    }
    return 1;
}
