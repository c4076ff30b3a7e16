// From corrected points to what is drawn: averaging, data math, electrical
// delay, time domain, format conversion, phase offset, unwrapping,
// smoothing, storing and the limit test at the end of a sweep.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// Whether every step into the points [s, e) is the sweep's first step, as in
// a linear sweep, within the rounding of the stimulus values.
bool EvenSteps(const double* stimulus, int s, int e)
{
    const double df = stimulus[1] - stimulus[0];
    const double tolerance = 1e-9 * std::fabs(df) + 1e-9;
    for (int i = std::max(s, 1); i < e; ++i)
        if (std::fabs(stimulus[i] - stimulus[i - 1] - df) > tolerance)
            return false;
    return true;
}

// Data and memory combined by the trace math (0 divide, 1 multiply,
// 2 subtract, else add).
std::complex<double> CombineWithMemory(int operation, std::complex<double> c, std::complex<double> m)
{
    switch (operation)
    {
    case 0:
        return c / m;
    case 1:
        return c * m;
    case 2:
        return c - m;
    default:
        return c + m;
    }
}

bool TakesDelay(const std::string& f)
{
    static const char* const kFormats[] = {"Phase",      "Expand Phase", "Group Delay", "Smith(Log)",
                                           "Smith(Lin)", "Smith(Re/Im)", "Smith(R+jX)", "Smith(G+jB)",
                                           "Polar(Log)", "Polar(Lin)", "Polar(Re/Im)"};
    return std::find(std::begin(kFormats), std::end(kFormats), f) != std::end(kFormats);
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

// Work arrays of this thread as long as a trace, allocated on first use and
// kept, so that no block allocates or touches fresh pages.
enum class WorkArray
{
    Block,  // a block after math and delay, a whole sweep transformed or gated
    Values, // a block's formatted values on their way to the offset, unwrap or smoothing
};

template <WorkArray which> CTrace::Complex* ThreadWorkArray()
{
    thread_local std::unique_ptr<CTrace::Complex[]> array;
    if (!array)
        array.reset(new CTrace::Complex[CTrace::kPoints]);
    return array.get();
}

#if defined(__x86_64__)
// Of a pass compiled for eight lanes (AVX-512) and for four (AVX2), the one
// for the widest lanes the processor has (found once); none without them.
template <typename Pass> Pass* WidestPass(Pass* eight, Pass* four)
{
    static const int lanes = __builtin_cpu_supports("avx512f") ? 8 : __builtin_cpu_supports("avx2") ? 4 : 0;
    return lanes == 8 ? eight : lanes == 4 ? four : nullptr;
}
#endif

// The first i in [from, e) whose stimulus equals the one before it, else e
// (from >= 1); eight or four points a test where the processor has the
// lanes, since a repeat is rare.
#if defined(__x86_64__)
__attribute__((target("avx512f"))) int SkipUnrepeatedAvx512(const double* stimulus, int i, int e)
{
    for (; i + 8 <= e; i += 8)
        if (_mm512_cmp_pd_mask(_mm512_loadu_pd(stimulus + i), _mm512_loadu_pd(stimulus + i - 1), _CMP_EQ_OQ) != 0)
            break;
    return i;
}

__attribute__((target("avx2"))) int SkipUnrepeatedAvx2(const double* stimulus, int i, int e)
{
    for (; i + 4 <= e; i += 4)
        if (_mm256_movemask_pd(_mm256_cmp_pd(_mm256_loadu_pd(stimulus + i), _mm256_loadu_pd(stimulus + i - 1),
                                             _CMP_EQ_OQ)) != 0)
            break;
    return i;
}
#endif

int NextRepeatedStimulus(const double* stimulus, int from, int e)
{
    int i = from;
#if defined(__x86_64__)
    if (auto* pass = WidestPass(SkipUnrepeatedAvx512, SkipUnrepeatedAvx2))
        i = pass(stimulus, i, e);
#endif
    for (; i < e; ++i)
        if (stimulus[i] == stimulus[i - 1])
            return i;
    return e;
}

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
    // The count and the factor change only at a sweep's last point or with
    // a restart, which writes the tag itself: the first point writes it.
    if (index == 0)
        SetAveragingTag();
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

void CTrace::SeedGroupDelay(const Complex* block, int s, int e, Complex& seed)
{
    m_converter.SetValue(seed);
    const int n = m_nPoints;
    const bool complete = e >= n;
    seed = (s < n && complete) || e <= s ? Complex(0, 0) : block[e - 1 - s];
}

bool CTrace::FormatAndStore(const CErrCorr* calc, const Complex* in, int s, int e, double df, bool memory,
                            const double* stimulus)
{
    if (e <= s)
        return false;
    const size_t count = size_t(e - s);
    const TraceFormat format = GetFormatCode();
    const bool smoothing = memory ? m_bSmoothingActive : m_bSmoothingOn != 0;
    // The block's values in one hold of the lock.
    std::lock_guard lock(TraceDataCritSect);
    const int n = std::min(m_nPoints, kPoints);
    const size_t stored = s < n ? std::min(count, size_t(n - s)) : 0;
    // A logarithmic or segment sweep steps unevenly: each delay takes the
    // step of its own pair of points.
    GroupDelayStimulus steps;
    if (format == TraceFormat::GroupDelay && stimulus && n >= 2 && e <= n && !EvenSteps(stimulus, s, e))
        steps = {stimulus + s, s > 0 ? stimulus[s - 1] : stimulus[s]};
    if (smoothing || format == TraceFormat::ExpandPhase || (IsChartFormat(format) && m_dPhaseOffset != 0.0) ||
        stored != count)
    {
        // Through a list of values: converted, offset or unwrapped, then
        // stored point by point.
        Complex* const v = ThreadWorkArray<WorkArray::Values>();
        const int written = m_converter.ConvertToFormat(calc, in, count, v, format, df, steps);
        if (written == 0)
            return false;
        ApplyPhaseOffset(calc, format, v, size_t(written), s, e, memory);
        StoreFormatted(v, size_t(written), s, memory, smoothing);
        return true;
    }
    // Straight into the stored arrays, in one pass.
    double* const out1 = (memory ? m_formattedMemory.data() : m_formatted.data()) + s;
    double* const out2 = (memory ? m_formattedMemory2.data() : m_formatted2.data()) + s;
    if (IsChartFormat(format))
        for (size_t j = 0; j < count; ++j)
        {
            out1[j] = in[j].real();
            out2[j] = in[j].imag();
        }
    else if (format == TraceFormat::Phase)
    {
        // The converter's Phase values are the library's phases; the offset
        // is added as each group of them is stored.
        calc->TGetPhasesDegrees(in, count, out1, m_dPhaseOffset);
        std::fill(out2, out2 + count, 0.0);
    }
    else
    {
        if (m_converter.ConvertToValues(calc, in, count, out1, format, df, steps) == 0)
            return false;
        std::fill(out2, out2 + count, 0.0);
    }
    if (!memory)
        m_bSmoothingActive = false;
    return true;
}

void CTrace::ApplyPhaseOffset(const CErrCorr* calc, TraceFormat format, Complex* v, size_t count, int s, int e,
                              bool memory)
{
    if (format == TraceFormat::Phase)
    {
        const double offset = m_dPhaseOffset;
        for (size_t j = 0; j < count; ++j)
            v[j] = Complex(WrapOnce(v[j].real() + offset), 0);
    }
    else if (IsChartFormat(format))
    {
        // The offset turns the points of every Smith and polar chart alike.
        if (m_dPhaseOffset == 0.0)
            return;
        for (size_t j = 0; j < count; ++j)
        {
            const double phase = WrapOnce(calc->TGetPhaseDegrees(v[j]) + m_dPhaseOffset);
            v[j] = calc->TPolar2Rec(calc->TGetMagnLinear(v[j]), calc->TDeg2Radians(phase));
        }
    }
    else if (format == TraceFormat::ExpandPhase)
    {
        double* const input = memory ? m_memoryUnwrapInput.data() : m_unwrapInput.data();
        int& turns = memory ? m_carried.memoryUnwrapTurns : m_carried.unwrapTurns;
        int& direction = memory ? m_carried.memoryUnwrapDirection : m_carried.unwrapDirection;
        for (size_t j = 0; j < count && s + int(j) < kPoints; ++j)
            input[size_t(s) + j] = v[j].real();
        // The unwrapped list of this thread, kept between blocks.
        thread_local ComplexList unwrapped;
        if (s == 0)
            CUtils::BeginPhaseUnwrap(input, unwrapped, std::min(e, kPoints), &turns, &direction);
        else
            CUtils::ContinuePhaseUnwrap(input, unwrapped, s, std::min(e, kPoints), &turns, direction);
        // A block from 0 unwraps over [0, e); the values of this block are its last ones.
        const size_t skip = s == 0 ? unwrapped.size() - std::min(unwrapped.size(), count) : 0;
        for (size_t j = 0; j < count && skip + j < unwrapped.size(); ++j)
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
    RunningSum& run = m_carried.smoothSums[size_t(slot)];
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

void CTrace::TakeSmoothingSetting(int n)
{
    m_bSmoothingActive = m_bSmoothingOn != 0;
    if (m_bSmoothingActive)
    {
        CErrCorr math;
        m_nSmoothWindow = math.TGetSmoothPointNum(m_dSmoothingAperture, n);
    }
}

void CTrace::StoreFormatted(const Complex* v, size_t size, int k, bool memory, bool smoothing)
{
    std::lock_guard lock(TraceDataCritSect);
    const int n = std::min(m_nPoints, kPoints);
    if (!memory)
    {
        m_bSmoothingActive = smoothing;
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
    const size_t count = k < n ? std::min(size, size_t(n - k)) : 0;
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

void CTrace::RunTimeDomain(const Complex* in, Complex* out, const double* stimulus, bool toTime)
{
    const int n = std::min(m_nPoints, kPoints);
    // Where nothing is transformed the points go on as they are.
    auto unchanged = [&]
    {
        if (out != in)
            std::copy(in, in + std::max(n, 0), out);
    };
    if (n < 2)
    {
        unchanged();
        return;
    }
    std::lock_guard lock(g_transformLock);
    if (!g_transformBuffer)
        g_transformBuffer.reset(new std::complex<double>[kPoints]());
    std::complex<double>* buffer = g_transformBuffer.get();
    std::copy(in, in + n, buffer);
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
    // A band-pass transform reads its first point from the second. A
    // low-pass one takes its DC value and the delay of its step from the
    // first harmonic, and the gated response keeps every point its own.
    if (toTime && type != 0)
        buffer[0] = buffer[1];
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
        // The gate alone, kept as it was given: the gated frequency response
        // passes what the gated transform shows, also for a gate that reaches
        // past the sweep's alias-free time.
        if (!toTime)
            transform.SetTransTimeState(timeStart, timeSpan, 0);
    }
    else if (toTime)
        transform.TSetDTFParam(f1, span, timeStart, timeSpan, n, m_dWindowBeta, stim, type);
    else
    {
        unchanged();
        return;
    }
    transform.TStartTransform(buffer, n);
    std::copy(buffer, buffer + n, out);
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
    // The group delay of a block's first point takes the point before it as
    // its neighbour, converted and delayed as the block is: the memory does
    // not change while a sweep runs, so that point is worked out again here
    // whichever pass formatted it.
    const bool groupDelay = IsGroupDelay(m_strFormat);
    const int from = groupDelay && s > 0 ? s - 1 : s;
    {
        std::lock_guard lock(TraceDataCritSect);
        // The memory is smoothed as the data of this pass will be: a held
        // trace reformatted after a change of its smoothing shows both alike.
        TakeSmoothingSetting(n);
        const double z0 = calc->GetSystemZ0();
        for (int i = from; i < e; ++i)
            m_workingMemory[size_t(i)] = ConvertParameter(m_memory[size_t(i)], z0);
    }
    if (TakesDelay(m_strFormat))
        ApplyDelay(calc, m_workingMemory.data(), stimulus, from, e);
    if (groupDelay)
    {
        m_memoryGroupDelaySeed = s > 0 ? m_workingMemory[size_t(s - 1)] : Complex(0, 0);
        SeedGroupDelay(m_workingMemory.data() + s, s, e, m_memoryGroupDelaySeed);
    }
    if (!m_bTimeDomainOn && !m_bGatingOn)
        FormatAndStore(calc, m_workingMemory.data() + s, s, e, df, true, stimulus);
    else if (e >= n || !honourDisplayMode)
    {
        RunTimeDomain(m_workingMemory.data(), m_workingMemory.data(), stimulus, m_bTimeDomainOn != 0);
        // The whole sweep as one block: its first point has none before it.
        m_converter.SetValue(Complex(0, 0));
        FormatAndStore(calc, m_workingMemory.data(), 0, n, df, true);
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
    for (int i = NextRepeatedStimulus(stimulus, std::max(s, 2), e); i < e;
         i = NextRepeatedStimulus(stimulus, i + 1, e))
        m_current[size_t(i)] = m_current[size_t(i - 1)];
    MemoryHalf(calc, stimulus, s, e, true);

    // The block's values after math and delay, point s first: the corrected
    // data where they are when neither changes them; else kept in the trace
    // for the time-domain transform of the whole sweep, otherwise in a work
    // array of this thread that stays in cache.
    // The switches are read once: a page or a link may turn one while the
    // block runs, and the block goes through the chain of one setting.
    const bool timeDomain = m_bTimeDomainOn != 0;
    const bool gating = m_bGatingOn != 0;
    const bool conversion = m_bConversionOn != 0;
    const bool wholeSweep = timeDomain || gating;
    const double z0 = calc->GetSystemZ0();
    // The memory trace is read only by a math operation that uses it.
    const int operation = m_nMathOperation;
    const bool math = operation >= 0 && operation <= 3;
    const bool delay = TakesDelay(m_strFormat) && m_dElectricalDelay != 0.0;
    const Complex* block = m_corrected.data() + s;
    if (wholeSweep || math || conversion || delay)
    {
        Complex* const out = wholeSweep ? m_processed.data() + s : ThreadWorkArray<WorkArray::Block>();
        if (!math && !conversion)
            std::copy(m_corrected.data() + s, m_corrected.data() + e, out);
        else if (!math)
            for (int i = s; i < e; ++i)
                out[i - s] = ConvertParameter(m_corrected[size_t(i)], z0);
        else
            for (int i = s; i < e; ++i)
                out[i - s] = CombineWithMemory(operation, ConvertParameter(m_corrected[size_t(i)], z0),
                                               ConvertParameter(m_memory[size_t(i)], z0));
        if (TakesDelay(m_strFormat))
            ApplyDelay(calc, out, stimulus + s, 0, e - s);
        block = out;
    }
    // The seed is the last point as converted, so that a block boundary
    // sees the same neighbour as the inside of a block.
    if (IsGroupDelay(m_strFormat))
        SeedGroupDelay(block, s, e, m_carried.groupDelaySeed);

    if (!timeDomain)
    {
        // The gated response, once the sweep is complete, as one block.
        if (gating)
        {
            if (e < n)
                return;
            Complex* const gated = ThreadWorkArray<WorkArray::Block>();
            GateFrequencyResponse(m_processed.data(), gated, stimulus);
            block = gated;
            s = 0;
            // Its first point has none before it.
            m_converter.SetValue(Complex(0, 0));
        }
        if (!FormatAndStore(calc, block, s, e, df, false, gating ? nullptr : stimulus))
            return;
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
    Complex* const work = ThreadWorkArray<WorkArray::Block>();
    TransformToTime(m_processed.data(), work, stimulus);
    m_converter.SetValue(Complex(0, 0));
    FormatAndStore(calc, work, 0, n, df, false);
}

void CTrace::ProcessBlock(const CErrCorr* calc, const double* stimulus, double fixedFrequency)
{
    std::lock_guard lock(m_processingLock);
    m_dDelayFrequency = fixedFrequency;
    int s = 0;
    int e = 0;
    GetBlockRange(s, e);
    RunChain(calc, stimulus, s, e, true);
    const int n = std::min(m_nPoints, kPoints);
    m_nSweepResume = e > 0 && e < n ? e : 0;
}

void CTrace::ReformatTrace(const CErrCorr* calc, const double* stimulus, double fixedFrequency)
{
    std::lock_guard lock(m_processingLock);
    m_dDelayFrequency = fixedFrequency;
    const int n = GetPointCount();
    SetBlockRange(0, n);
    m_carried.groupDelaySeed = Complex(0, 0);
    m_memoryGroupDelaySeed = Complex(0, 0);
    const int resume = m_nSweepResume;
    if (resume <= 0 || resume >= std::min(n, int(kPoints)))
    {
        RunChain(calc, stimulus, 0, n, false);
        return;
    }
    // In the middle of a sweep the points it has measured are formatted as
    // its first block, and its next block goes on from there as it would
    // have in the new format (unwrap turns, group-delay neighbour, smoothing
    // sums); the points still to come, from the sweep before, follow as one
    // more block so that the whole trace shows the new format meanwhile.
    RunChain(calc, stimulus, 0, resume, false);
    const CarriedState carried = m_carried;
    RunChain(calc, stimulus, resume, n, false);
    m_carried = carried;
}

void CTrace::ReformatMemory(const CErrCorr* calc, const double* stimulus)
{
    std::lock_guard lock(m_processingLock);
    if (m_memory[0].real() == 0.0 || m_memory[2].real() == 0.0 || !calc || !stimulus)
        return;
    const int n = std::min(GetPointCount(), kPoints);
    if (n <= 0)
        return;
    // The whole memory, as a query reads it, whatever block a sweep is at:
    // a transform needs every point converted and delayed anew. The sweep
    // under way keeps the unwrapping and smoothing sums it carries to its
    // next block.
    const CarriedState carried = m_carried;
    MemoryHalf(calc, stimulus, 0, n, false);
    m_carried = carried;
}

bool CTrace::GroupDelayBeforeDelay(const CErrCorr* calc, const double* stimulus, double x, double& delay,
                                   int placed)
{
    const int n = std::min(m_nPoints, kPoints);
    if (!calc || !stimulus || n < 2)
        return false;
    const double z0 = calc->GetSystemZ0();
    const int operation = m_nMathOperation;
    const bool math = operation >= 0 && operation <= 3;
    std::lock_guard lock(TraceDataCritSect);
    // A point's value as the chain has it before the delay.
    auto point = [&](int i)
    {
        const Complex c = ConvertParameter(m_corrected[size_t(i)], z0);
        return math ? CombineWithMemory(operation, c, ConvertParameter(m_memory[size_t(i)], z0)) : c;
    };
    // The group delay the format gives point i: that of the pair ending at
    // it, the first point sharing the second's pair.
    auto at = [&](int i)
    {
        i = std::max(i, 1);
        return calc->TGetGroupDelay(point(i - 1), point(i), stimulus[i] - stimulus[i - 1]) * 1e-9;
    };
    int below = 0, above = 0;
    CUtils::FindBracket(stimulus, x, n, &below, &above);
    below = std::clamp(below, 0, n - 1);
    above = std::clamp(above, 0, n - 1);
    if (stimulus[below] == x)
    {
        // On a point: the given one where it stands there too, else the
        // first of the points at x.
        if (placed >= 0 && placed < n && stimulus[placed] == x)
            below = placed;
        else
            while (below > 0 && stimulus[below - 1] == x)
                --below;
        above = below;
    }
    const double d0 = at(below), d1 = at(above);
    const double span = stimulus[above] - stimulus[below];
    delay = span > 0 ? d0 + (x - stimulus[below]) / span * (d1 - d0) : d0;
    return std::isfinite(delay);
}
