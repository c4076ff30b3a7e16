// From corrected points to what is drawn: averaging, data math, electrical
// delay, time domain, format conversion, phase offset, unwrapping,
// smoothing, storing and the limit test at the end of a sweep.

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "core/globals.h"
#include "core/utils.h"
#include "errcorr.h"
#include "model/ripplecheck.h"
#include "model/trace.h"
#include "timedomaintrans.h"

namespace
{

bool IsGroupDelay(const std::string& f)
{
    return f == "GDEL" || f == "Group Delay";
}

bool TakesDelay(const std::string& f)
{
    static const char* const kFormats[] = {"Phase",      "Expand Phase", "Group Delay", "Smith(Log)",
                                           "Smith(Lin)", "Smith(Re/Im)", "Smith(R+jX)", "Smith(G+jB)",
                                           "Polar(Log)", "Polar(Lin)"};
    return std::find(std::begin(kFormats), std::end(kFormats), f) != std::end(kFormats);
}

bool IsSmith(const std::string& f)
{
    return f.rfind("Smith(", 0) == 0;
}

// (Choices rather than branches, so that a pass over a block runs several
// points at a time.)
double WrapOnce(double degrees)
{
    return degrees > 180.0 ? degrees - 360.0 : (degrees < -180.0 ? degrees + 360.0 : degrees);
}

// One work buffer for every time-domain transform of the program.
std::mutex g_transformLock;
std::unique_ptr<std::complex<double>[]> g_transformBuffer;

} // namespace

void CTrace::AveragePoint(int index, Complex& value, bool polar)
{
    std::lock_guard lock(m_averagingLock);
    if (index < 0 || index >= kPoints)
        return;
    const double n = m_nAveragingCount;
    if (!m_bAveragingArmed)
    {
        if (index != 0)
            return;
        m_bAveragingArmed = true;
    }
    m_strAveragingTag =
        "[Avg" + std::to_string(m_nAveragingCount) + "/" + std::to_string(m_nAveragingFactor) + "]";
    Complex result = value;
    Complex& acc = m_averageAccumulator[size_t(index)];
    if (!m_bAveragingFirstSweep)
    {
        if (polar)
        {
            CErrCorr math;
            const double m = math.TGetMagnRL(value) / n + (1.0 - 1.0 / n) * math.TGetMagnRL(acc);
            const double p =
                WrapOnce(math.TGetPhaseDegrees(value) / n + (1.0 - 1.0 / n) * math.TGetPhaseDegrees(acc));
            result = math.TPolar2Rec(std::pow(10.0, m / 20.0), math.TDeg2Radians(p));
        }
        else
            result = value / n + (1.0 - 1.0 / n) * acc;
    }
    if (index + 1 == GetPointCount())
    {
        m_bAveragingFirstSweep = false;
        m_nAveragingCount = std::min(m_nAveragingCount + 1, std::max(m_nAveragingFactor, 1));
    }
    acc = result;
    value = result;
}

void CTrace::ApplyDelay(const CErrCorr* calc, Complex* data, const double* stimulus, int s, int e) const
{
    if (m_dElectricalDelay == 0.0)
        return;
    for (int i = s; i < e; ++i)
    {
        const double f = m_dDelayFrequency > 0.0 ? m_dDelayFrequency : stimulus[i];
        const double phase = WrapOnce(calc->TGetPhaseDegrees(data[i]) +
                                      calc->TEDelayDegrees(m_dElectricalDelay * 1e9, f, 1.0));
        data[i] = calc->TPolar2Rec(calc->TGetMagnLinear(data[i]), calc->TDeg2Radians(phase));
    }
}

void CTrace::SeedGroupDelay(const Complex* block, int s, int e)
{
    m_converter.SetValue(m_groupDelaySeed);
    const int n = m_nPoints;
    const bool complete = e >= n;
    m_groupDelaySeed = (s < n && complete) || e <= s ? Complex(0, 0) : block[e - 1 - s];
}

bool CTrace::ConvertBlock(const CErrCorr* calc, const Complex* data, int s, int e, double df,
                              std::vector<Complex>& out, bool)
{
    // A list of this thread kept between blocks: a block's copy is neither
    // allocated nor its pages touched anew each time.
    thread_local std::vector<Complex> in;
    in.assign(data + s, data + std::max(s, e));
    out.clear();
    m_converter.ConvertToFormat(calc, in, out, unsigned(CUtils::GetFormatIndex(m_strFormat)), df);
    return !out.empty();
}

void CTrace::ApplyPhaseOffset(const CErrCorr* calc, std::vector<Complex>& v, int s, int e)
{
    if (m_strFormat == "Phase")
    {
        const double offset = m_dPhaseOffset;
        for (Complex& z : v)
            z = Complex(WrapOnce(z.real() + offset), 0);
    }
    else if (IsSmith(m_strFormat))
    {
        if (m_dPhaseOffset == 0.0)
            return;
        for (Complex& z : v)
        {
            const double phase = WrapOnce(calc->TGetPhaseDegrees(z) + m_dPhaseOffset);
            z = calc->TPolar2Rec(calc->TGetMagnLinear(z), calc->TDeg2Radians(phase));
        }
    }
    else if (m_strFormat == "Expand Phase")
    {
        for (size_t j = 0; j < v.size() && s + int(j) < kPoints; ++j)
            m_unwrapInput[size_t(s) + j] = v[j].real();
        ComplexList unwrapped;
        if (s == 0)
            CUtils::BeginPhaseUnwrap(m_unwrapInput.data(), unwrapped, std::min(e, kPoints), &m_nUnwrapTurns,
                                     &m_nUnwrapDirection);
        else
            CUtils::ContinuePhaseUnwrap(m_unwrapInput.data(), unwrapped, s, std::min(e, kPoints),
                                        &m_nUnwrapTurns, m_nUnwrapDirection);
        // A block from 0 unwraps over [0, e); the values of this block are its last ones.
        const size_t skip = s == 0 ? unwrapped.size() - std::min(unwrapped.size(), v.size()) : 0;
        for (size_t j = 0; j < v.size() && skip + j < unwrapped.size(); ++j)
            v[j] = unwrapped[skip + j];
    }
}

void CTrace::SmoothStep(double v, int i, double* input, double* output, int n, int slot)
{
    const int w = m_nSmoothWindow;
    const int h = w / 2;
    if (w <= 1 || h + 2 >= n)
    {
        output[i] = v;
        input[i] = v;
        return;
    }
    input[i] = v;
    // The mean of k is output once input k + h has arrived: its window is
    // [k - h, k + h] cut at both ends of the sweep. While the points come in
    // order a running sum of the window serves every step; otherwise, and
    // for the last points, the window is summed afresh.
    RunningSum& run = m_smoothSums[size_t(slot)];
    const int lo = std::max(i - 2 * h, 0);
    if (run.index == i - 1 && i > 0 && run.window == w)
    {
        run.sum += v;
        if (i - 2 * h - 1 >= 0)
            run.sum -= input[i - 2 * h - 1];
    }
    else
    {
        run.sum = 0.0;
        for (int t = lo; t <= i; ++t)
            run.sum += input[t];
    }
    run.index = i;
    run.window = w;
    auto mean = [&](int k)
    {
        double sum = 0.0;
        const int first = std::max(k - h, 0);
        const int last = std::min(k + h, n - 1);
        for (int t = first; t <= last; ++t)
            sum += input[t];
        return sum / (last - first + 1);
    };
    if (i < h)
        return;
    if (i < n - 1)
        output[i - h] = run.sum / (i - lo + 1);
    else
        for (int k = std::max(i - h, 0); k <= i; ++k)
            output[k] = mean(k);
}

void CTrace::StoreFormatted(const std::vector<Complex>& v, int k, bool memory)
{
    std::lock_guard lock(TraceDataCritSect);
    const int n = std::min(m_nPoints, kPoints);
    if (!memory)
    {
        m_bSmoothingActive = m_bSmoothingOn != 0;
        if (m_bSmoothingActive)
        {
            CErrCorr math;
            m_nSmoothWindow = math.TGetSmoothPointNum(m_dSmoothingAperture, n);
        }
    }
    double* out1 = memory ? m_formattedMemory.data() : m_formatted.data();
    double* out2 = memory ? m_formattedMemory2.data() : m_formatted2.data();
    double* in1 = memory ? m_smoothMemInput.data() : m_smoothInput.data();
    double* in2 = memory ? m_smoothMemInput2.data() : m_smoothInput2.data();
    const size_t count = k < n ? std::min(v.size(), size_t(n - k)) : 0;
    if (!m_bSmoothingActive)
    {
        for (size_t j = 0; j < count; ++j)
        {
            out1[size_t(k) + j] = v[j].real();
            out2[size_t(k) + j] = v[j].imag();
        }
        return;
    }
    for (size_t j = 0; j < count; ++j)
    {
        const int i = k + int(j);
        SmoothStep(v[j].real(), i, in1, out1, n, memory ? 2 : 0);
        SmoothStep(v[j].imag(), i, in2, out2, n, memory ? 3 : 1);
    }
}

void CTrace::RunTimeDomain(Complex* data, const double* stimulus, bool toTime)
{
    const int n = std::min(m_nPoints, kPoints);
    if (n < 2)
        return;
    std::lock_guard lock(g_transformLock);
    if (!g_transformBuffer)
        g_transformBuffer.reset(new std::complex<double>[kPoints]());
    std::complex<double>* buffer = g_transformBuffer.get();
    std::copy(data, data + n, buffer);
    // The transform reads its first point from the second; the gated
    // response keeps every point its own.
    if (toTime)
        buffer[0] = buffer[1];
    const double timeStart = m_dTdStart;
    const double timeSpan = m_dTdStop - m_dTdStart;
    int type = 1;
    int stim = 1; // impulse
    if (m_nTimeDomainType == 1)
    {
        type = 0;
        stim = 0; // step
    }
    else if (m_nTimeDomainType == 2)
        type = 0;
    double f1 = stimulus[0];
    double span = stimulus[n - 1] - stimulus[0];
    if (type == 0)
    {
        f1 = (stimulus[0] + span) / n;
        span = (n - 1) * f1;
    }
    CTimeDomainTrans transform;
    if (m_bGatingOn)
    {
        transform.TSetTimeGateParam(m_dGateStart, m_dGateStop - m_dGateStart, m_nGateType, m_nGateShape, 0.0,
                                    f1, span, timeStart, timeSpan, n, m_dWindowBeta, stim, type);
        if (!toTime)
            transform.SetTransTimeState(0);
    }
    else if (toTime)
        transform.TSetDTFParam(f1, span, timeStart, timeSpan, n, m_dWindowBeta, stim, type);
    else
        return;
    transform.TStartTransform(buffer, n);
    std::copy(buffer, buffer + n, data);
}

CTrace::Complex CTrace::ConvertParameter(const Complex& s, double z0) const
{
    if (!m_bConversionOn)
        return s;
    // Denominators of exactly 0 take the library's floor, as the formats do.
    auto div = [](const Complex& a, Complex b)
    {
        CErrCorr::DEVISOR_VALID(b);
        return a / b;
    };
    const Complex one(1.0, 0.0);
    switch (m_nConversionFunction)
    {
    case 0:
        return div(z0 * (one + s), one - s);
    case 1:
        return div(2.0 * z0 * (one - s), s);
    case 2:
        return div(one - s, z0 * (one + s));
    case 3:
        return div(s, 2.0 * z0 * (one - s));
    case 4:
        return div(one, s);
    case 5:
        return div(z0 * s, 2.0 * (one - s));
    case 6:
        return div(2.0 * (one - s), z0 * s);
    case 7:
        return std::conj(s);
    default:
        return s;
    }
}

void CTrace::MemoryHalf(const CErrCorr* calc, const double* stimulus, int s, int e,
                            bool honourDisplayMode)
{
    if (honourDisplayMode && !ShowsMemory(DisplaySetting()))
        return;
    const int n = std::min(m_nPoints, kPoints);
    const double df = n > 1 ? stimulus[1] - stimulus[0] : 0.0;
    {
        std::lock_guard lock(TraceDataCritSect);
        const double z0 = calc->GetSystemZ0();
        for (int i = s; i < e; ++i)
            m_workingMemory[size_t(i)] = ConvertParameter(m_memory[size_t(i)], z0);
    }
    if (IsGroupDelay(m_strFormat))
        SeedGroupDelay(m_workingMemory.data() + s, s, e);
    if (TakesDelay(m_strFormat))
        ApplyDelay(calc, m_workingMemory.data(), stimulus, s, e);
    // The formatted block in a list of this thread kept between blocks.
    thread_local std::vector<Complex> v;
    if (!m_bTimeDomainOn && !m_bGatingOn)
    {
        if (ConvertBlock(calc, m_workingMemory.data(), s, e, df, v, false))
        {
            ApplyPhaseOffset(calc, v, s, e);
            StoreFormatted(v, s, true);
        }
    }
    else if (e >= n || !honourDisplayMode)
    {
        RunTimeDomain(m_workingMemory.data(), stimulus, m_bTimeDomainOn != 0);
        if (ConvertBlock(calc, m_workingMemory.data(), 0, n, df, v, false))
        {
            ApplyPhaseOffset(calc, v, 0, n);
            StoreFormatted(v, 0, true);
        }
    }
}

void CTrace::RunChain(const CErrCorr* calc, const double* stimulus, int s, int e, bool markers)
{
    (void)markers; // the marker readouts follow with the marker operations
    const int n = std::min(m_nPoints, kPoints);
    if (!calc || !stimulus || n <= 0)
        return;
    s = std::max(s, 0);
    e = std::min(e, n);
    if (e <= s)
        return;
    const double df = n > 1 ? stimulus[1] - stimulus[0] : 0.0;
    // The block copied whole, then a point at the frequency of the one
    // before it (from the third on) takes that one's value, in point order.
    std::copy(m_corrected.data() + s, m_corrected.data() + e, m_current.data() + s);
    for (int i = std::max(s, 2); i < e; ++i)
        if (stimulus[i] == stimulus[i - 1]) [[unlikely]]
            m_current[size_t(i)] = m_current[size_t(i - 1)];
    MemoryHalf(calc, stimulus, s, e, true);

    // The block's values after math and delay, point s first: kept in the
    // trace for the time-domain transform of the whole sweep, otherwise in a
    // block-sized scratch array of this thread that stays in cache.
    const bool wholeSweep = m_bTimeDomainOn || m_bGatingOn;
    thread_local std::vector<Complex> scratch;
    if (!wholeSweep && scratch.size() < size_t(e - s))
        scratch.resize(size_t(e - s));
    Complex* const block = wholeSweep ? m_processed.data() + s : scratch.data();
    const double z0 = calc->GetSystemZ0();
    // The memory trace is read only by a math operation that uses it.
    const int operation = m_nMathOperation;
    if ((operation < 0 || operation > 3) && !m_bConversionOn)
        std::copy(m_corrected.data() + s, m_corrected.data() + e, block);
    else if (operation < 0 || operation > 3)
        for (int i = s; i < e; ++i)
            block[i - s] = ConvertParameter(m_corrected[size_t(i)], z0);
    else
        for (int i = s; i < e; ++i)
        {
            const Complex c = ConvertParameter(m_corrected[size_t(i)], z0);
            const Complex m = ConvertParameter(m_memory[size_t(i)], z0);
            switch (operation)
            {
            case 0:
                block[i - s] = c / m;
                break;
            case 1:
                block[i - s] = c * m;
                break;
            case 2:
                block[i - s] = c - m;
                break;
            default:
                block[i - s] = c + m;
                break;
            }
        }
    if (TakesDelay(m_strFormat))
        ApplyDelay(calc, block, stimulus + s, 0, e - s);
    // The seed is the last point as converted, so that a block boundary
    // sees the same neighbour as the inside of a block.
    if (IsGroupDelay(m_strFormat))
        SeedGroupDelay(block, s, e);

    // The formatted block in a list of this thread kept between blocks
    // (ConvertBlock sets its length).
    thread_local std::vector<Complex> v;
    if (!m_bTimeDomainOn)
    {
        // The gated response, once the sweep is complete, as one block.
        std::vector<Complex> gated;
        if (m_bGatingOn)
        {
            if (e < n)
                return;
            gated.assign(m_processed.data(), m_processed.data() + n);
            GateFrequencyResponse(gated.data(), stimulus);
            s = 0;
        }
        if (!ConvertBlock(calc, m_bGatingOn ? gated.data() : block, 0, e - s, df, v, false))
            return;
        ApplyPhaseOffset(calc, v, s, e);
        {
            // The block's formatted values in one hold of the lock.
            std::lock_guard lock(TraceDataCritSect);
            if (s > 1 && stimulus[s] == stimulus[s - 1])
            {
                m_formatted[size_t(s - 1)] = v[0].real();
                m_formatted2[size_t(s - 1)] = v[0].imag();
            }
            StoreFormatted(v, s, false);
        }
        if (m_bLimitTestOn && GetLimitSegmentCount() > 0 && e >= n)
        {
            if (LimitArraysStale())
                BuildLimitArrays(stimulus, n);
            RunLimitTest(n, stimulus);
        }
        // The ripple test too, so that its result is there when the sweep
        // completes, whether the graph is drawn or not.
        if (m_bRippleTestOn && e >= n)
            RunRippleTest(*this, n, stimulus);
        return;
    }
    if (e < n)
        return;
    std::vector<Complex> work(m_processed.data(), m_processed.data() + n);
    TransformToTime(work.data(), stimulus);
    if (!ConvertBlock(calc, work.data(), 0, n, df, v, false))
        return;
    ApplyPhaseOffset(calc, v, 0, n);
    StoreFormatted(v, 0, false);
}

void CTrace::ProcessBlock(const CErrCorr* calc, const double* stimulus, double fixedFrequency)
{
    std::lock_guard lock(m_processingLock);
    m_dDelayFrequency = fixedFrequency;
    int s = 0;
    int e = 0;
    GetBlockRange(s, e);
    RunChain(calc, stimulus, s, e, true);
}

void CTrace::ReformatTrace(const CErrCorr* calc, const double* stimulus, double fixedFrequency)
{
    std::lock_guard lock(m_processingLock);
    m_dDelayFrequency = fixedFrequency;
    const int n = GetPointCount();
    SetBlockRange(0, n);
    m_groupDelaySeed = Complex(0, 0);
    RunChain(calc, stimulus, 0, n, false);
}

void CTrace::ReformatMemory(const CErrCorr* calc, const double* stimulus)
{
    std::lock_guard lock(m_processingLock);
    if (m_memory[0].real() == 0.0 || m_memory[2].real() == 0.0 || !calc || !stimulus)
        return;
    int s = 0;
    int e = 0;
    GetBlockRange(s, e);
    const int n = std::min(GetPointCount(), kPoints);
    s = std::max(s, 0);
    e = std::min(e, n);
    if (e <= s)
        return;
    MemoryHalf(calc, stimulus, s, e, false);
}
