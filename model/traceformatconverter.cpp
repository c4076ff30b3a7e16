/*
 * Converts blocks of complex points to one display format, written either as complex pairs or as
 * plain doubles. The two public entry points deal with the chart formats themselves and pass the
 * rest to Convert, a template that leaves the output type to the Put overloads. Group delay is the
 * one format that looks at neighbouring points, so it has its own path and uses the point stored
 * by SetValue. No conversion updates that point, so a caller that splits a sweep into blocks sets
 * it again before each block.
 */
#include "model/traceformatconverter.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

#include "errcorr.h"

namespace
{

void Put(double* out, std::size_t k, double v)
{
    out[k] = v;
}

void Put(std::complex<double>* out, std::size_t k, double v)
{
    out[k] = std::complex<double>(v, 0.0);
}

} // namespace

// A previous point of exactly 0+0i means that there is none, which is how a caller starts a new
// sweep.
void CTraceFormatConverter::SetValue(const Complex& previous)
{
    m_previous = previous;
    m_bNoPrevious = previous.real() == 0 && previous.imag() == 0;
}

// Computes |50 (1 + gamma) / (1 - gamma)|: gamma 0 gives 50, gamma 0.5 gives 50 * 1.5 / 0.5 = 150,
// gamma -1 gives 0.
double CTraceFormatConverter::ImpedanceMagnitude(Complex gamma)
{
    // Exactly 1 would divide by zero, so a fixed large value stands for the open end of the scale.
    if (gamma == Complex(1, 0))
        return 9999999999.0;
    const Complex z = 50.0 * (1.0 + gamma) / (1.0 - gamma);
    return std::sqrt(z.real() * z.real() + z.imag() * z.imag());
}

// Value j is the delay between points j-1 and j, so value 0 needs the point before the block or
// has to borrow the first pair.
template <typename Out>
int CTraceFormatConverter::ConvertGroupDelay(const CErrCorr* math, const Complex* in, std::size_t count, Out* out,
                                             double frequencyStep, GroupDelayStimulus stimulus) const
{
    // A pair's own step where the points give it, else the sweep's one step.
    auto delay = [&](const Complex& a, const Complex& b, double step)
    { return math->TGetGroupDelay(a, b, step) * 1e-9; };
    const double* f = stimulus.at;
    // With frequencies given, the first step runs from the point before the block: before 90 and
    // f[0] 100 make a step of 10.
    if (!m_bNoPrevious)
        Put(out, 0, delay(m_previous, in[0], f ? f[0] - stimulus.before : frequencyStep));
    else if (count >= 2)
    {
        // Without a point before the block the first two values share a pair.
        Put(out, 0, delay(in[0], in[1], f ? f[1] - f[0] : frequencyStep));
    }
    else
        return 0;
    // A single point is finished here; the code below needs at least one pair inside the block.
    if (count < 2)
        return 1;
    if (f)
    {
        for (std::size_t j = 1; j < count; ++j)
            Put(out, j, delay(in[j - 1], in[j], f[j] - f[j - 1]));
    }
    else if constexpr (std::is_same_v<Out, double>)
    {
        // count points make count - 1 pairs, written from out + 1 so that value 0 stays: 5 points
        // fill out[1] to out[4]. The factor is the one the delay lambda applies.
        math->TGetGroupDelays(in, count, frequencyStep, out + 1);
        for (std::size_t j = 1; j < count; ++j)
            out[j] *= 1e-9;
    }
    else
    {
        // The bulk call delivers plain doubles, so complex output goes through a buffer, where
        // delays[j - 1] belongs to the pair ending at point j.
        std::vector<double> delays(count - 1);
        math->TGetGroupDelays(in, count, frequencyStep, delays.data());
        for (std::size_t j = 1; j < count; ++j)
            Put(out, j, delays[j - 1] * 1e-9);
    }
    return int(count);
}

template <typename Out>
int CTraceFormatConverter::Convert(const CErrCorr* math, const Complex* in, std::size_t count, Out* out,
                                   TraceFormat format, double frequencyStep, GroupDelayStimulus stimulus)
{
    if (count == 0 || !in || !out)
        return 0;
    // Both phase formats take the same call; no difference between them is made here.
    if (format == TraceFormat::Phase || format == TraceFormat::ExpandPhase)
    {
        math->TGetPhasesDegrees(in, count, out);
        return int(count);
    }
    if (format == TraceFormat::GroupDelay)
        return ConvertGroupDelay(math, in, count, out, frequencyStep, stimulus);
    // One loop a format, so that each runs without a choice per point.
    auto each = [&](auto value)
    {
        for (std::size_t j = 0; j < count; ++j)
            Put(out, j, value(in[j]));
        return int(count);
    };
    switch (format)
    {
    case TraceFormat::LogMag:
        return each([&](const Complex& p) { return math->TGetMagnRL(p); });
    case TraceFormat::LinMag:
        return each([&](const Complex& p) { return math->TGetMagnLinear(p); });
    case TraceFormat::Real:
        return each([](const Complex& p) { return p.real(); });
    case TraceFormat::Imag:
        return each([](const Complex& p) { return p.imag(); });
    case TraceFormat::Impedance:
        return each([](const Complex& p) { return std::fabs(ImpedanceMagnitude(p)); });
    default:
        // SWR, the unused code 9 and unknown codes
        return each([&](const Complex& p) { return math->TGetMagnSWR(p); });
    }
}

int CTraceFormatConverter::ConvertToFormat(const CErrCorr* math, const Complex* in, std::size_t count, Complex* out,
                                           TraceFormat format, double frequencyStep,
                                           GroupDelayStimulus stimulus)
{
    // Must come before Convert, whose default case would turn a chart format into SWR values.
    if (IsChartFormat(format))
    {
        if (count == 0 || !in || !out)
            return 0;
        std::copy(in, in + count, out);
        return int(count);
    }
    return Convert(math, in, count, out, format, frequencyStep, stimulus);
}

int CTraceFormatConverter::ConvertToValues(const CErrCorr* math, const Complex* in, std::size_t count, double* out,
                                           TraceFormat format, double frequencyStep,
                                           GroupDelayStimulus stimulus)
{
    // A single double cannot hold a chart point, and Convert would write SWR values instead.
    if (IsChartFormat(format))
        return 0;
    return Convert(math, in, count, out, format, frequencyStep, stimulus);
}
