// Twelve-term two-port error terms and correction.

#include "errcorr.h"
#include "errcorr_complex.h"
#include "errcorr_oneport.h"

using errcorr::Complex;
using errcorr::FlooredDiv;

namespace
{

struct DirectionTerms
{
    errcorr::OnePortTerms port;
    Complex isolation;
    Complex loadMatch;
    Complex tracking;
};

// One direction of the thru step: g and r hold the open, short and load model
// values and readings, then the thru reflection and transmission readings.
// The thru counts as matched with transmission t both ways.
DirectionTerms Direction(const Complex g[3], const Complex* r, Complex isolation, const Complex& t)
{
    DirectionTerms d;
    d.port = errcorr::OnePortFromStandards(g, r);
    d.isolation = isolation;
    const Complex e = r[4] - d.port.ed;
    const Complex gamma = FlooredDiv(e, d.port.er + d.port.es * e);
    const Complex t2 = t * t;
    d.loadMatch = FlooredDiv(gamma, t2);
    d.tracking = FlooredDiv((r[5] - isolation) * (1.0 - d.port.es * d.loadMatch * t2), t);
    return d;
}

void Store(const DirectionTerms& d, Complex* out)
{
    out[0] = d.port.ed;
    out[1] = d.port.es;
    out[2] = d.port.er;
    out[3] = d.isolation;
    out[4] = d.loadMatch;
    out[5] = d.tracking;
}

} // namespace

int CErrCorr::TGetFullTwoPortCalError(const CalParaStd* standards, double hz, const Complex* readings,
                                      Complex* terms, bool noIsolation, int model)
{
    Complex g[12];
    for (int i = 0; i < 12; ++i)
    {
        const int rc = TGetCalStd(standards[i], hz, g[i], model);
        if (rc < 0)
            return rc;
    }
    Complex r[12];
    for (int i = 0; i < 12; ++i)
        r[i] = readings[i];
    const Complex isoF = noIsolation ? Complex(0.0) : r[3];
    const Complex isoR = noIsolation ? Complex(0.0) : r[9];
    const Complex gF[3] = {g[0], g[1], g[2]};
    const Complex gR[3] = {g[6], g[7], g[8]};
    // Readings 0..2 and 4, 5 of a direction sit at the same offsets as r[...].
    const DirectionTerms forward = Direction(gF, r, isoF, g[5]);
    const DirectionTerms reverse = Direction(gR, r + 6, isoR, g[11]);
    Store(forward, terms);
    Store(reverse, terms + 6);
    return 0;
}

int CErrCorr::TFullTwoPortCorrect(int which, const Complex* readings, const Complex* terms,
                                  Complex& out) const
{
    if (which < 0 || which > 3)
        return -1;
    const Complex& edf = terms[0];
    const Complex& esf = terms[1];
    const Complex& erf = terms[2];
    const Complex& exf = terms[3];
    const Complex& elf = terms[4];
    const Complex& etf = terms[5];
    const Complex& edr = terms[6];
    const Complex& esr = terms[7];
    const Complex& err = terms[8];
    const Complex& exr = terms[9];
    const Complex& elr = terms[10];
    const Complex& etr = terms[11];

    Complex a;
    Complex b;
    Complex c;
    Complex d;
    errcorr::FlooredDiv2(readings[0] - edf, erf, readings[1] - exf, etf, a, b);
    errcorr::FlooredDiv2(readings[2] - exr, etr, readings[3] - edr, err, c, d);
    const Complex bc = b * c;
    const Complex fa = 1.0 + a * esf;
    const Complex rd = 1.0 + d * esr;
    const Complex den = fa * rd - bc * elf * elr;

    Complex num;
    switch (which)
    {
    case 0:
        num = a * rd - elf * bc;
        break;
    case 1:
        num = b * (1.0 + d * (esr - elf));
        break;
    case 2:
        num = c * (1.0 + a * (esf - elr));
        break;
    default:
        num = d * fa - elr * bc;
        break;
    }
    out = FlooredDiv(num, den);
    return 0;
}
