/*
 * Entry points that solve one-port, response and response-with-isolation error terms. The one-port
 * call checks its pointers once, then picks a solver by state count: three states go to
 * ThreeStates, four or six to LeastSquares. The methods share no state, so they can be called in
 * any order.
 */
#include "autoterm.h"
#include "autoterm_solve.h"

#include <cmath>

int nautoterm = 0;

int fnautoterm()
{
    return 42;
}

void CAutoterm::VNA_DOUBLE_VALID(double& value)
{
    // The sign is lost: -1e-100 becomes +1e-90. A NaN fails the comparison and passes through
    // unchanged.
    if (std::fabs(value) < kAutotermFloor)
        value = kAutotermFloor;
}

void CAutoterm::VNA_DOUBLE_VALID(complex& value)
{
    value = autoterm_solve::Floored(value);
}

int CAutoterm::TGetOnePortECLError(const complex* known, const complex* readings, complex* terms, int n)
{
    if (!known || !readings || !terms)
        return -1;
    switch (n)
    {
    case 3:
        return TGetOnePortECLError3(known, readings, terms);
    case 4:
        return TGetOnePortECLError4(known, readings, terms);
    case 6:
        return TGetOnePortECLError6(known, readings, terms);
    default:
        return 0;
    }
}

int CAutoterm::TGetOnePortECLError3(const complex* known, const complex* readings, complex* terms)
{
    autoterm_solve::ThreeStates(known, readings, terms);
    return 0;
}

int CAutoterm::TGetOnePortECLError4(const complex* known, const complex* readings, complex* terms)
{
    autoterm_solve::LeastSquares(known, readings, 4, terms);
    return 0;
}

int CAutoterm::TGetOnePortECLError6(const complex* known, const complex* readings, complex* terms)
{
    autoterm_solve::LeastSquares(known, readings, 6, terms);
    return 0;
}

int CAutoterm::TGetResponseECLError(const complex& a, const complex* b, complex& out)
{
    if (!b)
        return -1;
    complex divisor = b[0];
    VNA_DOUBLE_VALID(divisor);
    out = a / divisor;
    return 0;
}

int CAutoterm::TGetRespIsolECLError(const complex* known, const complex* readings, complex* terms)
{
    if (!known || !readings || !terms)
        return -1;
    // Works on a copy because the floor is applied in place. With known[0] = 0.5 and readings 1.1
    // and 0.1, the terms become 0.1 and 2.
    complex divisor = known[0];
    VNA_DOUBLE_VALID(divisor);
    terms[0] = readings[1];
    terms[1] = (readings[0] - readings[1]) / divisor;
    return 0;
}
