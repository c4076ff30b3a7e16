// Response, response-with-isolation and one-port error terms and correction.

#include "errcorr_oneport.h"
#include "errcorr.h"
#include "errcorr_complex.h"

using errcorr::Complex;
using errcorr::FlooredDiv;

namespace errcorr
{

// Solves m = ed + er g / (1 - es g) for three standards. Multiplied out it is linear in ed, es and
// er - ed es: m = ed + es g m + g (er - ed es), and the quotients below are its solution by
// determinants. With g = m = {1, -1, 0}, d is 2 and the terms come out as ed = 0, es = 0, er = 1.
OnePortTerms OnePortFromStandards(const Complex g[3], const Complex m[3])
{
    const Complex g02 = g[0] * g[2];
    const Complex g01 = g[0] * g[1];
    const Complex g12 = g[1] * g[2];
    const Complex p = g02 * (m[0] - m[2]);
    const Complex q = g01 * (m[1] - m[0]);
    const Complex r = g12 * (m[2] - m[1]);
    // The determinant vanishes when two standards share both value and reading, so it is floored
    // before the divisions.
    const Complex d = Floored(p + q + r);
    OnePortTerms t;
    t.ed = Div(p * m[1] + q * m[2] + r * m[0], d);
    t.es = Div(g[0] * (m[1] - m[2]) + g[1] * (m[2] - m[0]) + g[2] * (m[0] - m[1]), d);
    // The quotient yields er - ed es; adding the product back needs ed and es already set.
    t.er = Div(g[2] * (m[1] - m[0]) * m[2] + g[0] * (m[2] - m[1]) * m[0] + g[1] * (m[0] - m[2]) * m[1], d) +
           t.ed * t.es;
    return t;
}

} // namespace errcorr

int CErrCorr::TGetResponseCalError(CalParaStd standard, double hz, const Complex* reading, Complex* term,
                                   int model)
{
    if (!reading || !term)
        return -1;
    Complex g;
    const int rc = TGetCalStd(standard, hz, g, model);
    if (rc < 0)
        return rc;
    // Reading over known value: a short of -1 read as -0.9 gives 0.9, and TResponseCorrect then
    // turns a reading of 0.45 into 0.5.
    term[0] = FlooredDiv(reading[0], g);
    return 0;
}

int CErrCorr::TResponseCorrect(const Complex& reading, const Complex* term, Complex& out) const
{
    if (!term)
        return -1;
    out = FlooredDiv(reading, term[0]);
    return 0;
}

// Standards and readings come in the order thru, isolation. The terms are stored as isolation,
// then tracking, the order TResponseIsolCorrect expects.
int CErrCorr::TGetRespIsolCalError(const CalParaStd* standards, double hz, const Complex* readings,
                                   Complex* terms, int model)
{
    if (!standards || !readings || !terms)
        return -1;
    Complex thru;
    Complex isolation;
    int rc = TGetCalStd(standards[0], hz, thru, model);
    if (rc < 0)
        return rc;
    // The isolation standard's value is not used, but a bad record still fails.
    rc = TGetCalStd(standards[1], hz, isolation, model);
    if (rc < 0)
        return rc;
    // Both results are formed before terms is written, so terms may overlap readings.
    const Complex x = readings[1];
    const Complex t = FlooredDiv(readings[0] - readings[1], thru);
    terms[0] = x;
    terms[1] = t;
    return 0;
}

int CErrCorr::TResponseIsolCorrect(const Complex& reading, const Complex* terms, Complex& out) const
{
    if (!terms)
        return -1;
    // With terms 0.01 and 0.8, a reading of 0.41 gives 0.4 / 0.8 = 0.5.
    out = FlooredDiv(reading - terms[0], terms[1]);
    return 0;
}

int CErrCorr::TGetOnePortCalError(const CalParaStd* standards, double hz, const Complex* readings,
                                  Complex* terms, int model)
{
    return TGetOnePortCalErrors(standards, hz, 1, readings, terms, model);
}

// Computes several sets of terms at one frequency, so the standards are evaluated once. Each set
// takes three readings in the order of the standards and yields ed, es, er. A standard that fails
// ends the call before any term is written.
int CErrCorr::TGetOnePortCalErrors(const CalParaStd* standards, double hz, int sets, const Complex* readings,
                                   Complex* terms, int model)
{
    if (!standards || !readings || !terms)
        return -1;
    Complex g[3];
    int rc = 0;
    for (int i = 0; i < 3; ++i)
    {
        rc = TGetCalStd(standards[i], hz, g[i], model);
        if (rc < 0)
            return rc;
    }
    for (int k = 0; k < sets; ++k)
    {
        // Copies the set's readings, so terms may be the same array as readings.
        const Complex m[3] = {readings[3 * k], readings[3 * k + 1], readings[3 * k + 2]};
        const errcorr::OnePortTerms t = errcorr::OnePortFromStandards(g, m);
        terms[3 * k] = t.ed;
        terms[3 * k + 1] = t.es;
        terms[3 * k + 2] = t.er;
    }
    return rc;
}

int CErrCorr::TOnePortCorrect(const Complex& reading, const Complex* terms, Complex& out) const
{
    if (!terms)
        return -1;
    const Complex e = reading - terms[0];
    // Inverse of the model solved above: with ed = 0.1, es = 0.2, er = 0.9, a reading of 0.6 gives
    // e = 0.5 and 0.5 / (0.9 + 0.1) = 0.5.
    out = FlooredDiv(e, terms[2] + terms[1] * e);
    return 0;
}
