#pragma once

#include <complex>
#include <cstddef>

#include "core/traceformat.h"

class CErrCorr;

// The frequencies of a block's points, for the group delay of a sweep whose
// steps differ (logarithmic, segments): at[j] is the stimulus of in[j],
// before that of the point handed to SetValue. Without them (at null) every
// step is the frequency step.
struct GroupDelayStimulus
{
    const double* at = nullptr;
    double before = 0.0;
};

// Turns a block of corrected complex points into the values of one display
// format. Scalar formats give one value a point (as a pair, the value in the
// real part and 0 in the imaginary part); Smith and polar formats pass the
// points through. Group delay needs the point before the block, which the
// caller hands over with SetValue.
class CTraceFormatConverter
{
  public:
    using Complex = std::complex<double>;

    CTraceFormatConverter() = default;
    ~CTraceFormatConverter() = default;

    void SetValue(const Complex& previous);
    // The values of in[0 .. count) into out[0 .. result), which the caller
    // sizes for count values and which does not overlap in. The result is
    // count, or 0 (nothing written) for no points and for the group delay of
    // one point with none before it.
    int ConvertToFormat(const CErrCorr* math, const Complex* in, std::size_t count, Complex* out,
                        TraceFormat format, double frequencyStep, GroupDelayStimulus stimulus = {});
    // The same for a scalar format, the values alone; a Smith or polar
    // format gives 0 and writes nothing.
    int ConvertToValues(const CErrCorr* math, const Complex* in, std::size_t count, double* out,
                        TraceFormat format, double frequencyStep, GroupDelayStimulus stimulus = {});
    static double ImpedanceMagnitude(Complex gamma);

  private:
    template <typename Out>
    int Convert(const CErrCorr* math, const Complex* in, std::size_t count, Out* out, TraceFormat format,
                double frequencyStep, GroupDelayStimulus stimulus);
    template <typename Out>
    int ConvertGroupDelay(const CErrCorr* math, const Complex* in, std::size_t count, Out* out,
                          double frequencyStep, GroupDelayStimulus stimulus) const;

    bool m_bNoPrevious = true;
    Complex m_previous{0, 0};
};
