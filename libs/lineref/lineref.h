#pragma once

#include "calparastd.h"
#include "lineref_export.h"

#include <complex>

// TRL calibration and correction in one call: the error terms are solved
// from the thru, line and reflect readings of one point and applied at once to
// the device's readings. Nothing survives a call but the reference impedance.
class LINEREF_API Clineref
{
  public:
    using complex = std::complex<double>;

    Clineref();
    Clineref& operator=(const Clineref& other);

    // standards: thru, line, reflect; readings: the 20 values of a TRL point;
    // corrected receives S11, S21, S12, S22. Returns 1, or -1 for a null
    // array, a frequency that is negative or not finite, or a corrected value
    // that is not finite (degenerate standards).
    int CorTRL2Port(const CalParaStd* standards, double frequency, const complex* readings,
                    complex* corrected, double referenceZ0, bool waveguide);
    int Full2PortCor(const complex* measured, const complex* terms, complex* corrected);

    static void DEVISOR_VALID(double& value);
    static void DEVISOR_VALID(complex& value);

  private:
    complex GetDoubleRoot(complex a, complex b, complex c, complex& other);
    int TGetCalStd(const CalParaStd& standard, double frequency, complex& value);
    complex CalStdRefSignal(const CalParaStd& standard, double frequency);
    double SetTRLSystemZ0(double z0);
    void SolveTerms(const CalParaStd* standards, double frequency, const complex* r, complex* terms);

    double m_trlZ0;
};

LINEREF_API int fnlineref();
extern LINEREF_API int nlineref;
