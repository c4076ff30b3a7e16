#pragma once

#include <complex>
#include <vector>

class CErrCorr;

// Turns a block of corrected complex points into the values of one display
// format. Scalar formats put the value in the real part (imaginary part 0);
// Smith and polar formats pass the points through. Group delay needs the
// point before the block, which the caller hands over with SetValue.
class CTraceFormatConverter
{
  public:
    using Complex = std::complex<double>;

    CTraceFormatConverter() = default;
    ~CTraceFormatConverter() = default;

    void SetValue(const Complex& previous);
    // 0 for an empty input (out untouched), else the number of values written.
    int ConvertToFormat(const CErrCorr* math, const std::vector<Complex>& in, std::vector<Complex>& out,
                        unsigned format, double frequencyStep);
    static double ImpedanceMagnitude(Complex gamma);

  private:
    void ConvertGroupDelay(const CErrCorr* math, const std::vector<Complex>& in, std::vector<Complex>& out,
                           double frequencyStep) const;

    bool m_bNoPrevious = true;
    Complex m_previous{0, 0};
};
