/*
 * Solves the twelve two-port error terms from reflection states on each port plus one thru. Each
 * form first solves Ed, Es and Er for both ports, because the load match and tracking are then
 * derived from the thru readings with those terms removed. Results build up in a local array and
 * reach the caller's only at the end, so terms may overlap the inputs. The highest index read is
 * 11, 13 or 17 for three, four or six states.
 */
#include "autoterm.h"
#include "autoterm_solve.h"

using autoterm_solve::Floored;

namespace
{
using complex = std::complex<double>;

// These are indexes into the caller's result array. Ed, Es and Er must stay adjacent and in this
// order, since the one-port solvers write three consecutive values from EDF or EDR.
enum Term
{
    EDF,
    ESF,
    ERF,
    EXF,
    ELF,
    ETF,
    EDR,
    ESR,
    ERR,
    EXR,
    ELR,
    ETR
};

// Slots of the known and reading arrays.
enum Slot
{
    Port1State1 = 0,
    ThruS11 = 4,
    ThruS21 = 5,
    Port2State1 = 6,
    ThruS22 = 10,
    ThruS12 = 11,
    Extra = 12
};

// Thru reflection corrected with one port's terms.
complex CorrectedThru(complex reading, complex ed, complex es, complex er)
{
    // Inverts m = Ed + Er G / (1 - Es G). With Ed = 0.1, Es = 0.2, Er = 0.9 and a reading of 0.6,
    // G is 0.5 / (0.9 + 0.1) = 0.5.
    return (reading - ed) / Floored(er + es * (reading - ed));
}

// Load match and tracking of both directions from the whole characterised
// thru matrix (dt is its determinant), so a thru whose own reflections are
// not zero still gives exact terms; with t11 t22 = 0 these are the usual
// matched-thru expressions.
void ThruTerms(const complex* known, const complex* readings, complex* t)
{
    const complex t11 = known[ThruS11], t21 = known[ThruS21], t12 = known[ThruS12], t22 = known[ThruS22];
    const complex dt = t11 * t22 - t21 * t12;
    const complex m4 = readings[ThruS11], m10 = readings[ThruS22];

    // Needs Ed, Es and Er of both ports already in t, and each load match must precede its
    // tracking. For an ideal thru (t21 = t12 = 1, no reflections, dt = -1) with the terms 0.1,
    // 0.2, 0.9 and m4 = 0.6, ELF is -0.5 / -1.0 = 0.5. The reverse pair is the same algebra with
    // t11 and t22 swapped.
    t[ELF] = (t[ERF] * t11 + (t[EDF] - m4) * (1.0 - t[ESF] * t11)) /
             Floored((t[EDF] - m4) * (t22 - t[ESF] * dt) + t[ERF] * dt);
    t[ETF] = readings[ThruS21] * (1.0 - t[ESF] * t11 - t[ELF] * t22 + t[ESF] * t[ELF] * dt) / Floored(t21);
    t[ELR] = (t[ERR] * t22 + (t[EDR] - m10) * (1.0 - t[ESR] * t22)) /
             Floored((t[EDR] - m10) * (t11 - t[ESR] * dt) + t[ERR] * dt);
    t[ETR] = readings[ThruS12] * (1.0 - t[ESR] * t22 - t[ELR] * t11 + t[ESR] * t[ELR] * dt) / Floored(t12);
}

// Packs a port's scattered slots into adjacent elements, as LeastSquares expects.
void GatherStates(const complex* known, const complex* readings, const int* slots, int n, complex* k,
                  complex* m)
{
    for (int i = 0; i < n; ++i)
    {
        k[i] = known[slots[i]];
        m[i] = readings[slots[i]];
    }
}
} // namespace

int CAutoterm::TGetFullTwoPortECLError(const complex* known, const complex* readings, complex* terms, int n)
{
    if (!known || !readings || !terms)
        return -1;
    switch (n)
    {
    case 3:
        return TGetFullTwoPortECLError3_10(known, readings, terms);
    case 4:
        return TGetFullTwoPortECLError4_12(known, readings, terms);
    case 6:
        return TGetFullTwoPortECLError6_16(known, readings, terms);
    default:
        return 0;
    }
}

int CAutoterm::TGetFullTwoPortECLError3_10(const complex* known, const complex* readings, complex* terms)
{
    complex t[12];
    autoterm_solve::ThreeStates(known + Port1State1, readings + Port1State1, t + EDF);
    autoterm_solve::ThreeStates(known + Port2State1, readings + Port2State1, t + EDR);
    const complex t11 = known[ThruS11], t21 = known[ThruS21], t12 = known[ThruS12], t22 = known[ThruS22];

    // This shorter route agrees with ThruTerms when t11 = t22 = 0 and t21 t12 = 1.
    const complex g1 = CorrectedThru(readings[ThruS11], t[EDF], t[ESF], t[ERF]);
    t[ELF] = g1 - t11;
    t[ETF] = readings[ThruS21] * (1.0 - t[ESF] * t[ELF]) / Floored(t21);
    const complex g2 = CorrectedThru(readings[ThruS22], t[EDR], t[ESR], t[ERR]);
    t[ELR] = g2 - t22;
    t[ETR] = readings[ThruS12] * (1.0 - t[ESR] * t[ELR]) / Floored(t12);
    // No isolation is solved for: the tracking terms use the transmission readings as they are.
    t[EXF] = t[EXR] = 0;
    for (int i = 0; i < 12; ++i)
        terms[i] = t[i];
    return 0;
}

int CAutoterm::TGetFullTwoPortECLError4_12(const complex* known, const complex* readings, complex* terms)
{
    complex t[12];
    complex k[4], m[4];
    // Here slot 12 belongs to port 1 and slot 13 to port 2. The six-state form gives slot 13 to
    // port 1 instead, so data laid out for one form does not fit the other.
    const int port1[4] = {Port1State1, Port1State1 + 1, Port1State1 + 2, Extra};
    const int port2[4] = {Port2State1, Port2State1 + 1, Port2State1 + 2, Extra + 1};
    GatherStates(known, readings, port1, 4, k, m);
    autoterm_solve::LeastSquares(k, m, 4, t + EDF);
    GatherStates(known, readings, port2, 4, k, m);
    autoterm_solve::LeastSquares(k, m, 4, t + EDR);
    ThruTerms(known, readings, t);
    t[EXF] = t[EXR] = 0;
    for (int i = 0; i < 12; ++i)
        terms[i] = t[i];
    return 0;
}

int CAutoterm::TGetFullTwoPortECLError6_16(const complex* known, const complex* readings, complex* terms)
{
    complex t[12];
    complex k[6], m[6];
    const int port1[6] = {Port1State1, Port1State1 + 1, Port1State1 + 2, Extra, Extra + 1, Extra + 2};
    // Port 1 takes slots 12 to 14 and port 2 slots 15 to 17, after the three states each has in
    // its own block.
    const int port2[6] = {Port2State1, Port2State1 + 1, Port2State1 + 2, Extra + 3, Extra + 4, Extra + 5};
    GatherStates(known, readings, port1, 6, k, m);
    autoterm_solve::LeastSquares(k, m, 6, t + EDF);
    GatherStates(known, readings, port2, 6, k, m);
    autoterm_solve::LeastSquares(k, m, 6, t + EDR);
    // As the four-state form: a thru with reflections of its own (a
    // mismatched reciprocal thru) would otherwise leave the load match off.
    ThruTerms(known, readings, t);
    t[EXF] = t[EXR] = 0;
    for (int i = 0; i < 12; ++i)
        terms[i] = t[i];
    return 0;
}
