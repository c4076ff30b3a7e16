#pragma once

#include "autoterm_export.h"

#include <complex>

// Error terms from the states of an electronic calibration module: the known
// (characterised) value of each state beside its reading at one frequency.
// Arrays are the caller's; every function stands alone.
class AUTOTERM_API CAutoterm
{
  public:
    using complex = std::complex<double>;

    CAutoterm() = default;
    CAutoterm& operator=(const CAutoterm&) { return *this; }

    // Ed, Es, Er from n = 3 (closed form), 4 or 6 (least squares) states;
    // any other n writes nothing. Returns 0, or -1 (nothing written) for a
    // null array; so do the functions below.
    int TGetOnePortECLError(const complex* known, const complex* readings, complex* terms, int n);
    // The twelve two-port terms from n = 3, 4 or 6 states per port and the
    // thru. The 4- and 6-state forms take the load match and tracking from
    // the whole characterised thru (its reflections need not be zero).
    int TGetFullTwoPortECLError(const complex* known, const complex* readings, complex* terms, int n);
    int TGetResponseECLError(const complex& a, const complex* b, complex& out);
    int TGetRespIsolECLError(const complex* known, const complex* readings, complex* terms);

    static void VNA_DOUBLE_VALID(double& value);
    static void VNA_DOUBLE_VALID(complex& value);

  private:
    int TGetOnePortECLError3(const complex* known, const complex* readings, complex* terms);
    int TGetOnePortECLError4(const complex* known, const complex* readings, complex* terms);
    int TGetOnePortECLError6(const complex* known, const complex* readings, complex* terms);
    int TGetFullTwoPortECLError3_10(const complex* known, const complex* readings, complex* terms);
    int TGetFullTwoPortECLError4_12(const complex* known, const complex* readings, complex* terms);
    int TGetFullTwoPortECLError6_16(const complex* known, const complex* readings, complex* terms);
};

AUTOTERM_API int fnautoterm();
extern AUTOTERM_API int nautoterm;
