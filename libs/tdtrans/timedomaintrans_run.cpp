#include "tdconst.h"
#include "tdlength.h"
#include "tdworkspace.h"
#include "timedomaintrans.h"

#include <algorithm>
#include <cmath>

using tdconst::kPi;
using tdconst::kTwoPi;

namespace
{
// Length divisor and window beta of the gate filter, by gate shape.
constexpr int kGateDivisor[4] = {10, 5, 2, 2};
constexpr double kGateBeta[4] = {8, 5, 5, 2};
constexpr double kDataWindowBeta = 4;
constexpr double kZeroSpan = 1e-20;

} // namespace

int CTimeDomainTrans::StateIsValidForLowPass(double start, double span, int points)
{
    return std::fabs(span - (points - 1) * start) < 0.1 ? 1 : 0;
}

// A parameter that is not a number would run through the whole transform
// and hand out NaNs as a success; a negative span would take the zero-span
// path for a frequency sweep.
bool CTimeDomainTrans::UsableParameters() const
{
    const TIMEDOMAINTRANSPARAM& p = m_param;
    if (!std::isfinite(p.StartStimu) || !std::isfinite(p.SpanStimu) || p.SpanStimu < 0 ||
        !std::isfinite(p.SweepTime))
        return false;
    if ((m_flags.gateOn || m_flags.transOn) && !std::isfinite(p.KbesPara))
        return false;
    if (m_flags.gateOn && (!std::isfinite(p.GateStartTime) || !std::isfinite(p.GateSpanTime)))
        return false;
    if (m_flags.transOn && (!std::isfinite(p.TransTimeStart) || !std::isfinite(p.TransTimeSpan)))
        return false;
    return true;
}

// Elements the run's convolutions need to stay clear of wrapping, counting
// the low-pass DC point whether or not it is added: the gate filter reaches
// half the input either side (its longest shape) and its output is read up to
// the output length; a low-pass gate works on the input mirrored to negative
// frequencies, which doubles its reach; the chirp-z convolution spans the
// inputs and outputs.
std::size_t CTimeDomainTrans::RunLengthNeeded(int points) const
{
    const std::size_t n = static_cast<std::size_t>(points) + 1;
    const std::size_t l = static_cast<std::size_t>(m_l);
    std::size_t need = l + 1;
    if (m_flags.gateOn)
    {
        const std::size_t reach = n / 2 + 2 + (m_param.TransTimeType == 0 ? n : 0);
        need = std::max(need, std::max(l, n) + reach);
    }
    if (m_flags.transOn)
        need = std::max(need, n + l - 1);
    return need;
}

int CTimeDomainTrans::TStartTransform(complex* data, int outPoints)
{
    const int result = Run(data, outPoints);
    m_work = nullptr;
    m_n = m_param.Points;
    m_data = nullptr;
    return result;
}

int CTimeDomainTrans::Run(complex* data, int outPoints)
{
    const int points = m_param.Points;
    m_data = data;
    m_flags.transOn = (m_param.TransTimeState & 1) != 0;
    m_flags.gateOn = (m_param.GateState & 1) != 0;
    m_flags.lowPass = m_param.TransTimeType == 0;
    m_n = points;
    m_l = outPoints != 0 ? outPoints : points;
    // An output shorter than the input, or a gate shape outside the tables,
    // would run past the buffers.
    if (data == nullptr || points < 1 || outPoints < 0 || m_l < points)
        return -3;
    if (m_flags.gateOn && (m_param.GateShape < 0 || m_param.GateShape > 3))
        return -3;
    if (!UsableParameters())
        return -3;
    m_m = TdFastLength(RunLengthNeeded(points), TdTransformLength(m_l));

    m_workLength = (m_flags.gateOn || m_flags.transOn) ? m_m : static_cast<std::size_t>(m_l) + 1;
    auto& work = TdThreadWorkspace().work;
    if (!TdResize(work, m_workLength))
    {
        ReportAllocFailure();
        return -5;
    }
    m_work = work.data();
    // The transform clears the places past its input itself. Without it the
    // places up to the output length are handed out, as zeros past the input
    // unless a gate fills them.
    if (!m_flags.transOn)
    {
        const std::size_t handedOut = std::min(m_workLength, static_cast<std::size_t>(m_l) + 1);
        std::fill(work.begin() + points, work.begin() + static_cast<std::ptrdiff_t>(handedOut),
                  complex(0, 0));
    }

    const double intervals = points > 1 ? points - 1 : 1;
    const bool zeroSpan = m_param.SpanStimu < kZeroSpan;
    if (zeroSpan)
    {
        m_flags.lowPass = false;
        m_f0 = 0;
        m_df = m_param.SweepTime / intervals;
    }
    else
    {
        m_f0 = m_param.StartStimu;
        m_df = m_param.SpanStimu / intervals;
    }

    if (!m_flags.gateOn && !m_flags.transOn)
    {
        m_flags.lowPass = false;
    }
    else if (zeroSpan)
    {
        m_f0 = 0;
        m_df = m_param.SweepTime / points;
    }
    else if (m_param.TransTimeType == 0)
    {
        m_n = points + 1;
        m_flags.lowPass = true;
        if (!StateIsValidForLowPass(m_param.StartStimu, m_param.SpanStimu, points))
            return -4;
        m_df = m_param.StartStimu;
        m_f0 = 0;
    }

    // The low-pass set-up copies the samples itself (one place on), and a
    // band-pass transform without a gate reads them from the caller's array;
    // the other runs start from a copy.
    if (!m_flags.lowPass && (m_flags.gateOn || !m_flags.transOn))
        for (int i = 0; i < points; ++i)
            m_work[i] = data[i];
    if (m_flags.lowPass)
        ComputeDcValue();
    if (m_flags.gateOn && DoGating() != 0)
        return -2;
    // The step's ramp is the integral of the DC value the transform sees: a
    // gated response has a DC value of its own.
    if (m_flags.lowPass && m_flags.gateOn && m_enableDcValue != 0)
        m_dcValue = m_work[0].real();
    if (m_flags.transOn && DoTimeDomain() != 0)
        return -1;

    if (m_flags.transOn)
    {
        // A band-pass transform has stored its results in place already.
        if (m_flags.lowPass)
            for (int m = 0; m < m_l; ++m)
                data[m] = m_work[m];
    }
    else if (m_flags.lowPass)
    {
        for (int m = 1; m <= m_l; ++m)
            data[m - 1] = m_work[m];
    }
    else
    {
        for (int m = 0; m < m_l; ++m)
            data[m] = m_work[m];
    }
    return 0;
}

void CTimeDomainTrans::ComputeDcValue()
{
    const int points = m_param.Points;
    for (int i = 0; i < points; ++i)
        m_work[i + 1] = m_data[i];
    const double re = m_work[1].real();
    const double im = m_work[1].imag();
    const double magnitude = std::sqrt(re * re + im * im);
    m_dcValue = im > 0 ? -magnitude : magnitude;
    if (m_enableDcValue == 0)
        m_dcValue = 0;
    m_work[0] = complex(m_dcValue, 0);
}

int CTimeDomainTrans::DoGating()
{
    m_gateStart = m_param.GateStartTime;
    m_gateSpan = m_param.GateSpanTime;
    if (m_param.GateType == 0)
    {
        // A notch is the bandpass gate over the rest of the alias range.
        m_gateStart = m_param.GateStartTime + m_param.GateSpanTime;
        m_gateSpan = -m_param.GateSpanTime;
    }
    double span = m_df * m_gateSpan;
    if (span < 0)
        span += 1;
    if (std::fabs(span) > 1)
        span = 1;
    if (std::fabs(span) < 1e-30)
        return 0;
    const double centre = m_df * m_gateStart + span / 2;

    TdWorkspace& ws = TdThreadWorkspace();
    auto& gate = ws.gate;
    auto& comp = ws.comp;
    auto& window = ws.window;
    const TdWorkspace::WindowKey windowKey{m_n, m_flags.lowPass};
    if (ws.windowFor != windowKey)
    {
        ws.windowFor.reset();
        ws.gateFor.reset();
        if (!TdResize(window, static_cast<std::size_t>(m_n)))
        {
            ReportAllocFailure();
            return -2;
        }
        WindowTrans(window.data(), m_n, kDataWindowBeta, m_flags.lowPass, 0);
        ws.windowFor = windowKey;
    }
    const TdWorkspace::GateKey key{span, centre, m_f0, m_df, m_n, m_param.GateShape, m_m, m_flags.lowPass};
    if (ws.gateFor != key)
    {
        ws.gateFor.reset();
        if (!TdResize(gate, m_m) || !TdResize(comp, m_m))
        {
            ReportAllocFailure();
            return -2;
        }
        if (BuildGate(gate.data(), m_param.GateShape, span, centre) != 0 ||
            BuildGateComp(comp.data(), gate.data(), window.data(), centre) != 0)
            return -2;
        ws.gateFor = key;
    }
    for (int i = 0; i < m_n; ++i)
        m_work[i] *= window[i];
    if (GateTrans(m_work, gate.data()) != 0)
        return -2;
    for (int i = 0; i < m_n; ++i)
        m_work[i] *= comp[i];
    return 0;
}

int CTimeDomainTrans::BuildGate(double* g, int shape, double span, double centre) const
{
    const std::size_t room = m_m - static_cast<std::size_t>(m_n);
    std::size_t k = static_cast<std::size_t>(m_n / kGateDivisor[shape]) + 1;
    if (k <= 1)
        k = 2;
    if (k > room)
        k = room;

    TdWorkspace& ws = TdThreadWorkspace();
    auto& h = ws.filter;
    auto& taper = ws.taper;
    if (!TdResize(h, m_m))
    {
        ReportAllocFailure();
        return -2;
    }
    const TdWorkspace::TaperKey taperKey{k, shape};
    if (ws.taperFor != taperKey)
    {
        ws.taperFor.reset();
        if (!TdResize(taper, k))
        {
            ReportAllocFailure();
            return -2;
        }
        WindowTrans(taper.data(), static_cast<int>(k), kGateBeta[shape], true, 0);
        ws.taperFor = taperKey;
    }
    const double m = static_cast<double>(m_m);
    const double scale = m_flags.lowPass ? kPi * m / 4 : kPi * m / 2;
    h[0] = complex(m_flags.lowPass ? 2 * span / m : span / m, 0);
    for (std::size_t i = 1; i < k; ++i)
    {
        const double di = static_cast<double>(i);
        const double amplitude = std::sin(kPi * span * di) / (di * scale);
        const double phase = -kTwoPi * centre * di;
        h[i] = complex(amplitude * std::cos(phase), amplitude * std::sin(phase));
    }
    for (std::size_t i = 0; i < k; ++i)
        h[i] *= taper[i];
    std::fill(h.begin() + static_cast<std::ptrdiff_t>(k), h.end(), complex(0, 0));
    if (FftTrans(h.data(), m_m, 1) != 0)
        return -2;
    for (std::size_t i = 0; i < m_m; ++i)
        g[i] = h[i].real();
    return 0;
}

int CTimeDomainTrans::GateTrans(complex* x, const double* g) const
{
    for (std::size_t i = static_cast<std::size_t>(m_n); i < m_m; ++i)
        x[i] = 0;
    if (m_flags.lowPass)
        x[0] *= 0.5;
    if (FftTrans(x, m_m, 1) != 0)
        return -2;
    if (m_flags.lowPass)
    {
        for (std::size_t i = 0; i < m_m; ++i)
            x[i].imag(0);
    }
    for (std::size_t i = 0; i < m_m; ++i)
        x[i] *= g[i];
    return FftTrans(x, m_m, 0) != 0 ? -2 : 0;
}

int CTimeDomainTrans::BuildGateComp(double* c, const double* g, const double* window, double centre) const
{
    auto& tone = TdThreadWorkspace().tone;
    if (!TdResize(tone, m_m))
    {
        ReportAllocFailure();
        return -2;
    }
    double theta = -kTwoPi * centre * m_f0 / m_df;
    const double step = kTwoPi * centre;
    for (int i = 0; i < m_n; ++i)
    {
        tone[i] = complex(std::cos(theta), std::sin(theta)) * window[i];
        theta -= step;
    }
    if (GateTrans(tone.data(), g) != 0)
        return -2;
    for (int i = 0; i < m_n; ++i)
    {
        const double re = tone[i].real();
        const double im = tone[i].imag();
        const double magnitude = std::sqrt(re * re + im * im);
        c[i] = 1 / (magnitude > 1e-30 ? magnitude : 1e-30);
    }
    return 0;
}
