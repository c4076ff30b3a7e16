/*
 * Turns m_n evenly spaced frequency samples into m_l time points with a chirp-z transform, so the
 * time span and the number of points need not follow the frequency grid. DoTimeDomain derives the
 * grid, fills or reuses the chirp and the weights kept in the workspace, then calls ChirpZTrans,
 * which adds cached phasors of its own. Low-pass runs end as real values in m_work, band-pass runs
 * as complex values in m_data. Each cached array has a key that is cleared before a refill and set
 * again only once the array is complete.
 */
#include "tdbessel.h"
#include "tdconst.h"
#include "tdfft.h"
#include "tdworkspace.h"
#include "timedomaintrans.h"

#include <cmath>

using tdconst::kTwoPi;
using tdfft::Product;

namespace
{
std::complex<double> Phasor(double angle)
{
    return {std::cos(angle), std::sin(angle)};
}

// Bounds the stack arrays of WindowTrans and KaiserValues: 600 samples run as chunks of 256, 256
// and 88.
constexpr int kKaiserChunk = 256;

struct KaiserShape
{
    double beta;
    int halfWidth;
    bool flat;   // β of magnitude below 1e-30: all ones
    double norm; // I0(β)
};

// The Kaiser window I0(β sqrt(1 - (k/H)²)) / I0(β), before the halving of its
// end samples, for k = kFirst .. kFirst + count - 1 (count at most one chunk):
// the Bessel series of all samples run together.
void KaiserValues(const KaiserShape& shape, int kFirst, int count, double* v)
{
    if (shape.flat)
    {
        for (int c = 0; c < count; ++c)
            v[c] = 1;
        return;
    }
    double args[kKaiserChunk];
    for (int c = 0; c < count; ++c)
    {
        double arg = 0;
        // A single sample gives H = 0; arg then stays 0 instead of dividing by zero.
        if (shape.halfWidth > 0)
        {
            const double r = static_cast<double>(kFirst + c) / shape.halfWidth;
            arg = 1 - r * r;
            // An even two-sided count reaches one step past H: count 4 gives k = -1 .. 2 with H =
            // 1, and 1 - 4 = -3 must not reach the square root.
            if (arg < 0)
                arg = 0;
        }
        args[c] = shape.beta * std::sqrt(arg);
    }
    tdbessel::I0Many(args, v, static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c)
        v[c] = kFirst + c == 0 ? 1.0 : v[c] / shape.norm;
}
} // namespace

double CTimeDomainTrans::Besi(double x)
{
    return tdbessel::I0(x);
}

// Mode 0 stores the window, 1 multiplies it into w, 2 stores the impulse weights. Only mode 2
// returns the sum of what it stored; the others return 0.
double CTimeDomainTrans::WindowTrans(double* w, int count, double beta, bool oneSided, int mode) const
{
    int first = 0;
    int halfWidth = count - 1;
    if (!oneSided)
    {
        first = (1 - count) / 2;
        halfWidth = (count - 1) / 2;
    }
    const bool flat = std::fabs(beta) < 1e-30;
    const KaiserShape shape{beta, halfWidth, flat, flat ? 1.0 : Besi(beta)};
    double sum = 0;
    double values[kKaiserChunk];
    for (int j0 = 0; j0 < count; j0 += kKaiserChunk)
    {
        const int chunk = count - j0 < kKaiserChunk ? count - j0 : kKaiserChunk;
        KaiserValues(shape, first + j0, chunk, values);
        for (int c = 0; c < chunk; ++c)
        {
            const int j = j0 + c;
            const int k = first + j;
            double v = values[c];
            if (std::abs(k) == halfWidth)
                v /= 2;
            if (mode == 0)
            {
                w[j] = v;
            }
            else if (mode == 1)
            {
                w[j] *= v;
            }
            else if (mode == 2)
            {
                // Low-pass data hold only k >= 0, so a positive line also stands for its mirror at
                // -k. A flat window with count 3 goes from 1, 1, 1/2 to 1, 2, 1, with sum 4.
                if (k > 0 && m_flags.lowPass)
                    v *= 2;
                w[j] = v;
                sum += v;
            }
        }
    }
    return sum;
}

void CTimeDomainTrans::StimulTrans(double* w, int stimulus) const
{
    const double m = static_cast<double>(m_m);
    const double sum = WindowTrans(w, m_n, m_beta, m_flags.lowPass, 2);
    if (stimulus != 0)
    {
        // Makes the weights add up to 1 / m_m whatever the window's shape.
        const double scale = 1 / (sum * m);
        for (int i = 0; i < m_n; ++i)
            w[i] *= scale;
        return;
    }
    // Step: the impulse weights divided by j2πi, the integral of the impulse.
    w[0] *= 0.5 / m;
    // 1/(j2πi) is j times -1/(2πi). Only the real factor is stored here; DoTimeDomain supplies the
    // j.
    for (int i = 1; i < m_n; ++i)
        w[i] *= -1 / (kTwoPi * m * i);
}

int CTimeDomainTrans::FftTrans(complex* x, std::size_t length, int flag) const
{
    const int result = tdfft::Transform(x, length, flag);
    if (result != 0)
        ReportAllocFailure();
    return result;
}

void CTimeDomainTrans::ChirpZSet(complex* v, double a) const
{
    // Lags k and -k share one value; each is computed once.
    const int lags = m_l > m_n ? m_l : m_n;
    // Negative lags wrap to the end: m_n = 4, m_l = 3, m_m = 8 puts lags 0 .. 2 at 0 .. 2, lags -1
    // .. -3 at 7 .. 5 and zeros at 3 and 4. The two runs stay apart only while m_m >= m_n + m_l -
    // 1.
    for (int k = 0; k < lags; ++k)
    {
        // Squared as double, since an int k * k would overflow from k = 46341.
        const double kk = static_cast<double>(k) * k;
        const complex value = Phasor(-a * kk / 2);
        if (k < m_l)
            v[k] = value;
        if (k > 0 && k < m_n)
            v[m_m - k] = value;
    }
    const std::size_t lastZero = m_m - static_cast<std::size_t>(m_n) + 1;
    for (std::size_t k = static_cast<std::size_t>(m_l); k < lastZero; ++k)
        v[k] = 0;
}

// Uses i·m = (i² + m² - (m - i)²) / 2 to turn the sum over i into a convolution: pre carries the
// i² part, post the m² part, and v, the chirp already transformed, the (m - i)² part. Together the
// phases make 2π(f0 + i·df)(t0 + m·dt).
int CTimeDomainTrans::ChirpZTrans(const complex* v, double a, double b, double c, double d)
{
    TdWorkspace& ws = TdThreadWorkspace();
    auto& pre = ws.prePhasor;
    auto& post = ws.postPhasor;
    const TdWorkspace::PhasorKey key{a, b, c, d, m_n, m_l};
    if (ws.phasorsFor != key)
    {
        ws.phasorsFor.reset();
        if (!TdResize(pre, static_cast<std::size_t>(m_n)) || !TdResize(post, static_cast<std::size_t>(m_l)))
        {
            ReportAllocFailure();
            return -1;
        }
        for (int i = 0; i < m_n; ++i)
        {
            const double di = i;
            pre[i] = Phasor(a * di * di / 2 + b * di);
        }
        for (int m = 0; m < m_l; ++m)
        {
            const double dm = m;
            post[m] = Phasor(a * dm * dm / 2 + c * dm + d);
        }
        ws.phasorsFor = key;
    }
    const complex* in = m_chirpInput ? m_chirpInput : m_work;
    complex* out = m_chirpOutput ? m_chirpOutput : m_work;
    const tdfft::ChirpSteps steps{in,  m_chirpWeights, pre.data(), static_cast<std::size_t>(m_n), v,
                                  m_m, post.data(),    out,        static_cast<std::size_t>(m_l)};
    if (tdfft::ChirpConvolve(steps) != 0)
    {
        ReportAllocFailure();
        return -1;
    }
    return 0;
}

double CTimeDomainTrans::ComputeTg0Value() const
{
    return std::atan2(m_work[0].imag(), m_work[0].real()) - std::atan2(m_work[1].imag(), m_work[1].real());
}

// Adds a line of slope m_dcValue · m_df that crosses zero at tau0, and drops the imaginary part.
void CTimeDomainTrans::TdRamp(double tau0)
{
    double t = m_t0;
    for (int m = 0; m < m_l; ++m)
    {
        m_work[m] = complex(m_work[m].real() + m_dcValue * m_df * (t - tau0), 0);
        t += m_dt;
    }
}

int CTimeDomainTrans::DoTimeDomain()
{
    m_t0 = m_param.TransTimeStart;
    m_tStop = m_t0 + m_param.TransTimeSpan;
    m_dt = (m_tStop - m_t0) / (m_l - 1);
    const double a = kTwoPi * m_df * m_dt;
    const double b = kTwoPi * m_df * m_t0;
    const double c = kTwoPi * m_f0 * m_dt;
    const double d = kTwoPi * m_f0 * m_t0;
    const int stimulus = m_flags.lowPass ? m_param.TransStimulus : 1;
    const bool step = stimulus == 0;
    m_beta = m_param.KbesPara;

    TdWorkspace& ws = TdThreadWorkspace();
    auto& chirp = ws.chirp;
    auto& weights = ws.weights;
    const TdWorkspace::ChirpKey chirpKey{a, m_n, m_l, m_m};
    if (ws.chirpFor != chirpKey)
    {
        ws.chirpFor.reset();
        if (!TdResize(chirp, m_m))
        {
            ReportAllocFailure();
            return -1;
        }
        ChirpZSet(chirp.data(), a);
        if (FftTrans(chirp.data(), m_m, 1) != 0)
            return -1;
        ws.chirpFor = chirpKey;
    }
    const TdWorkspace::WeightKey weightKey{m_beta, m_n, stimulus, m_m, m_flags.lowPass};
    if (ws.weightsFor != weightKey)
    {
        ws.weightsFor.reset();
        if (!TdResize(weights, m_m))
        {
            ReportAllocFailure();
            return -1;
        }
        StimulTrans(weights.data(), stimulus == 0 ? 0 : 1);
        ws.weightsFor = weightKey;
    }

    // Taken before the weights go in, since their factor j would turn the phase of sample 1. A
    // pure delay of 100 ns with m_df = 1 MHz gives a phase difference of 0.2π, and 0.2π / (2π ·
    // 1e6) is 1e-7 s again.
    const double tau0 = step ? ComputeTg0Value() / (kTwoPi * m_df) : 0;
    m_chirpInput = nullptr;
    m_chirpWeights = nullptr;
    m_chirpOutput = nullptr;
    if (step)
    {
        for (int i = 0; i < m_n; ++i)
        {
            if (i > 0)
                m_work[i] = complex(0, weights[i]) * m_work[i];
            else
                m_work[i] = weights[i] * m_work[i];
        }
    }
    else
    {
        // The weights go with the phasors of the transform's first pass. A
        // band-pass run without a gate reads the caller's samples directly
        // and leaves its results in the caller's array.
        m_chirpWeights = weights.data();
        if (!m_flags.lowPass && !m_flags.gateOn)
            m_chirpInput = m_data;
        if (!m_flags.lowPass)
            m_chirpOutput = m_data;
    }
    const int chirpResult = ChirpZTrans(chirp.data(), a, b, c, d);
    // Cleared before the result is checked, so a failed run leaves no pointer behind either.
    m_chirpInput = nullptr;
    m_chirpWeights = nullptr;
    m_chirpOutput = nullptr;
    if (chirpResult != 0)
        return -1;
    if (m_flags.lowPass)
    {
        if (step)
        {
            TdRamp(tau0);
        }
        else
        {
            // With the positive lines doubled, the real part alone is the full two-sided sum.
            for (int m = 0; m < m_l; ++m)
                m_work[m].imag(0);
        }
    }
    return 0;
}
