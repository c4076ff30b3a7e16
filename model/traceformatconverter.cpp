#include "model/traceformatconverter.h"

#include <cmath>

#include "core/traceformat.h"
#include "errcorr.h"

void CTraceFormatConverter::SetValue(const Complex& previous)
{
    m_previous = previous;
    m_bNoPrevious = previous.real() == 0 && previous.imag() == 0;
}

double CTraceFormatConverter::ImpedanceMagnitude(Complex gamma)
{
    if (gamma == Complex(1, 0))
        return 9999999999.0;
    const Complex z = 50.0 * (1.0 + gamma) / (1.0 - gamma);
    return std::sqrt(z.real() * z.real() + z.imag() * z.imag());
}

void CTraceFormatConverter::ConvertGroupDelay(const CErrCorr* math, const std::vector<Complex>& in,
                                              std::vector<Complex>& out, double frequencyStep) const
{
    auto delay = [&](const Complex& a, const Complex& b)
    { return Complex(math->TGetGroupDelay(a, b, frequencyStep) * 1e-9, 0); };
    if (!m_bNoPrevious)
        out.push_back(delay(m_previous, in[0]));
    else if (in.size() >= 2)
    {
        // Without a point before the block the first two values share a pair.
        out.push_back(delay(in[0], in[1]));
    }
    else
        return;
    if (in.size() < 2)
        return;
    std::vector<double> delays(in.size() - 1);
    math->TGetGroupDelays(in.data(), in.size(), frequencyStep, delays.data());
    for (double d : delays)
        out.push_back(Complex(d * 1e-9, 0));
}

int CTraceFormatConverter::ConvertToFormat(const CErrCorr* math, const std::vector<Complex>& in,
                                           std::vector<Complex>& out, unsigned format, double frequencyStep)
{
    if (in.empty())
        return 0;
    const TraceFormat f = TraceFormat(format);
    if (f == TraceFormat::Phase || f == TraceFormat::ExpandPhase)
    {
        // Every element is written: a list of the right size is used as it is.
        out.resize(in.size());
        math->TGetPhasesDegrees(in.data(), in.size(), out.data());
        return int(out.size());
    }
    out.clear();
    if (IsChartFormat(f))
    {
        out = in;
        return int(out.size());
    }
    if (f == TraceFormat::GroupDelay)
    {
        ConvertGroupDelay(math, in, out, frequencyStep);
        return int(out.size());
    }
    out.reserve(in.size());
    for (const Complex& p : in)
    {
        double v = 0;
        switch (f)
        {
        case TraceFormat::LogMag:
            v = math->TGetMagnRL(p);
            break;
        case TraceFormat::LinMag:
            v = math->TGetMagnLinear(p);
            break;
        case TraceFormat::Real:
            v = p.real();
            break;
        case TraceFormat::Imag:
            v = p.imag();
            break;
        case TraceFormat::Impedance:
            v = std::fabs(ImpedanceMagnitude(p));
            break;
        default:
            v = math->TGetMagnSWR(p);
            break; // SWR, the unused code 9 and unknown codes
        }
        out.emplace_back(v, 0);
    }
    return int(out.size());
}
