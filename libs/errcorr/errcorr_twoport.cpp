// Twelve-term two-port error terms and correction.

#include <cstring>

#include "errcorr.h"
#include "errcorr_complex.h"
#include "errcorr_oneport.h"
#include "errcorr_packed.h"

using errcorr::Complex;
using errcorr::FlooredDiv;
using errcorr::Lane0;
using errcorr::Lane1;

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

namespace
{

// For every record of the twelve, the first record with the same bytes: one
// model value serves every record of a standard.
void FirstEqualRecords(const CalParaStd* standards, int first[12])
{
    for (int i = 0; i < 12; ++i)
    {
        first[i] = i;
        for (int j = 0; j < i; ++j)
            if (first[j] == j && std::memcmp(&standards[i], &standards[j], sizeof(CalParaStd)) == 0)
            {
                first[i] = j;
                break;
            }
    }
}

void TermsFromModels(const Complex g[12], const Complex* readings, Complex* terms, bool noIsolation)
{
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
}

} // namespace

int CErrCorr::ModelValuesOnce(const CalParaStd* standards, const int first[12], double hz, int model,
                              Complex g[12])
{
    for (int i = 0; i < 12; ++i)
    {
        if (first[i] != i)
        {
            g[i] = g[first[i]];
            continue;
        }
        const int rc = TGetCalStd(standards[i], hz, g[i], model);
        if (rc < 0)
            return rc;
    }
    return 0;
}

int CErrCorr::TGetFullTwoPortCalError(const CalParaStd* standards, double hz, const Complex* readings,
                                      Complex* terms, bool noIsolation, int model)
{
    return TGetFullTwoPortCalErrors(standards, &hz, 1, readings, terms, noIsolation, model);
}

int CErrCorr::TGetFullTwoPortCalErrors(const CalParaStd* standards, const double* hz, int count,
                                       const Complex* readings, Complex* terms, bool noIsolation, int model)
{
    if (!standards || !hz || !readings || !terms)
        return -1;
    int first[12];
    FirstEqualRecords(standards, first);
    for (int p = 0; p < count; ++p)
    {
        Complex g[12];
        const int rc = ModelValuesOnce(standards, first, hz[p], model, g);
        if (rc < 0)
            return rc;
        TermsFromModels(g, readings + 12 * p, terms + 12 * p, noIsolation);
    }
    return 0;
}

namespace
{

// The plain form, one value at a time with the floored divisions. The packed
// path below hands over here whenever a divisor leaves the range where the
// conjugate division needs no care, so both give the same bits.
__attribute__((noinline)) int CorrectScalar(int which, const Complex* readings, const Complex* terms,
                                            Complex& out)
{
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

    const Complex a = FlooredDiv(readings[0] - edf, erf);
    const Complex b = FlooredDiv(readings[1] - exf, etf);
    const Complex c = FlooredDiv(readings[2] - exr, etr);
    const Complex d = FlooredDiv(readings[3] - edr, err);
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

// Squared divisor magnitudes for which the floor cannot apply and the
// conjugate division neither overflows nor underflows.
constexpr double kFastLo = 2e-200;
constexpr double kFastHi = 1e290;

} // namespace

int CErrCorr::TFullTwoPortCorrect(int which, const Complex* readings, const Complex* terms,
                                  Complex& out) const
{
    using errcorr::Complex2;
    using errcorr::Load2;
    if (which < 0 || which > 3 || !readings || !terms)
        return -1;
    // Lanes {a, d} hold the normalised reflections, {b, c} the transmissions;
    // every later product pairs values of the same shape, so each call costs
    // about half the scalar operations, with the same operations per value.
    const Complex2 refl = Load2(readings[0], readings[3]) - Load2(terms[0], terms[6]);
    const Complex2 trans = Load2(readings[1], readings[2]) - Load2(terms[3], terms[9]);
    Complex2 ad;
    Complex2 bc;
    if (!errcorr::PackedDiv(refl, Load2(terms[2], terms[8]), kFastLo, ad) ||
        !errcorr::PackedDiv(trans, Load2(terms[5], terms[11]), kFastLo, bc)) [[unlikely]]
        return CorrectScalar(which, readings, terms, out);
    const Complex2 sourceMatch = Load2(terms[1], terms[7]);
    const Complex2 loadMatch = Load2(terms[4], terms[10]);
    const Complex2 fr = errcorr::OnePlus(ad * sourceMatch);                     // {1 + a ESF, 1 + d ESR}
    const Complex2 bcL = (bc * errcorr::Swap(bc)) * loadMatch;                  // {b c ELF, b c ELR}
    const Complex2 dp = errcorr::Lows(fr, bcL) * errcorr::Highs(fr, loadMatch); // {fa rd, bc ELF ELR}
    const Complex den = Lane0(dp) - Lane1(dp);

    Complex num;
    if (which == 0 || which == 3)
    {
        const Complex2 n = ad * errcorr::Swap(fr) - bcL; // {S11, S22} numerators
        num = which == 0 ? Lane0(n) : Lane1(n);
    }
    else
    {
        const Complex2 w = errcorr::OnePlus(ad * (sourceMatch - errcorr::Swap(loadMatch)));
        const Complex2 n = errcorr::Swap(bc) * w; // {S12, S21} numerators
        num = which == 2 ? Lane0(n) : Lane1(n);
    }
    const double dr = den.real();
    const double di = den.imag();
    const double n2 = dr * dr + di * di;
    if (!(n2 >= kFastLo && n2 < kFastHi)) [[unlikely]]
        return CorrectScalar(which, readings, terms, out);
    const double inv = 1.0 / n2;
    out = {(num.real() * dr + num.imag() * di) * inv, (num.imag() * dr - num.real() * di) * inv};
    return 0;
}

namespace
{

// The four share every step up to the numerators; each numerator and the
// division are those of TFullTwoPortCorrect, so the results are the same.
// false: a divisor left the packed path's range.
bool CorrectAllPacked(const Complex* readings, const Complex* terms, Complex* out)
{
    using errcorr::Complex2;
    using errcorr::Load2;
    using errcorr::Pair;
    const Complex2 refl = Load2(readings[0], readings[3]) - Load2(terms[0], terms[6]);
    const Complex2 trans = Load2(readings[1], readings[2]) - Load2(terms[3], terms[9]);
    Complex2 ad;
    Complex2 bc;
    if (!errcorr::PackedDiv(refl, Load2(terms[2], terms[8]), kFastLo, ad) ||
        !errcorr::PackedDiv(trans, Load2(terms[5], terms[11]), kFastLo, bc)) [[unlikely]]
        return false;
    const Complex2 sourceMatch = Load2(terms[1], terms[7]);
    const Complex2 loadMatch = Load2(terms[4], terms[10]);
    const Complex2 fr = errcorr::OnePlus(ad * sourceMatch);
    const Complex2 bcL = (bc * errcorr::Swap(bc)) * loadMatch;
    const Complex2 dp = errcorr::Lows(fr, bcL) * errcorr::Highs(fr, loadMatch);
    const Complex den = Lane0(dp) - Lane1(dp);
    const double dr = den.real();
    const double di = den.imag();
    const double n2 = dr * dr + di * di;
    if (!(n2 >= kFastLo && n2 < kFastHi)) [[unlikely]]
        return false;
    const Complex2 nr = ad * errcorr::Swap(fr) - bcL; // {S11, S22}
    const Complex2 w = errcorr::OnePlus(ad * (sourceMatch - errcorr::Swap(loadMatch)));
    const Complex2 nt = errcorr::Swap(bc) * w;      // {S12, S21}
    const Complex2 first = errcorr::Lows(nr, nt);   // {S11, S12}
    const Complex2 second = errcorr::Highs(nt, nr); // {S21, S22}
    const double inv = 1.0 / n2;
    const Pair vdr = {dr, dr};
    const Pair vdi = {di, di};
    const Pair vinv = {inv, inv};
    const Pair aRe = (first.re * vdr + first.im * vdi) * vinv;
    const Pair aIm = (first.im * vdr - first.re * vdi) * vinv;
    const Pair bRe = (second.re * vdr + second.im * vdi) * vinv;
    const Pair bIm = (second.im * vdr - second.re * vdi) * vinv;
    out[0] = {aRe[0], aIm[0]};
    out[1] = {bRe[0], bIm[0]};
    out[2] = {aRe[1], aIm[1]};
    out[3] = {bRe[1], bIm[1]};
    return true;
}

} // namespace

int CErrCorr::TFullTwoPortCorrectAll(const Complex* readings, const Complex* terms, Complex* out) const
{
    if (!readings || !terms || !out)
        return -1;
    if (CorrectAllPacked(readings, terms, out)) [[likely]]
        return 0;
    for (int which = 0; which < 4; ++which)
        CorrectScalar(which, readings, terms, out[which]);
    return 0;
}
