#include "engine/autoportextension.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <vector>

#include "core/appconfig.h"
#include "core/globals.h"
#include "core/utils.h"
#include "device/devicecommands.h"
#include "device/devicelink.h"
#include "engine/channelsweep.h"
#include "engine/correctiondispatch.h"
#include "engine/measurehost.h"
#include "engine/measurethread.h"
#include "engine/rawacquisition.h"
#include "engine/sweepstate.h"
#include "errcorr.h"
#include "model/calsetview.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/sweepsetuprecord.h"

namespace
{

using ComplexD = std::complex<double>;

// Refinement steps towards a zero mean phase after the slope's estimate.
constexpr int kDelayRefinementSteps = 8;
// The port-extension rotation of a one-way delay d at f is this many
// degrees per hertz and second, both ways: 720 f d.
constexpr double kRoundTripDegreesPerHzSecond = 720.0;

// The mean phase (degrees) of the reflection once a one-way delay d is taken
// off, each point's phase from `reference` (0 for an open, 180 for a short)
// brought once into -180..180.
double MeanPhaseAfter(const CErrCorr& math, const std::vector<ComplexD>& v, const std::vector<double>& f, double d,
                      double reference)
{
    double mean = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i)
    {
        double phase = math.TGetPhaseDegrees(v[i]) + math.TEDelayDegrees(d * 2 * 1e9, f[i], 1.0) - reference;
        if (phase > 180.0)
            phase -= 360.0;
        else if (phase < -180.0)
            phase += 360.0;
        if (phase > 180.0)
            phase -= 360.0;
        else if (phase < -180.0)
            phase += 360.0;
        mean += phase;
    }
    return mean / double(v.size());
}

// 180 when the reflection, its delay taken off, points mostly backwards (a
// short), else 0 (an open).
double StandardPhase(const std::vector<ComplexD>& v, const std::vector<double>& f, double d)
{
    double forward = 0.0;
    for (std::size_t i = 0; i < v.size(); ++i)
        forward += (v[i] * std::polar(1.0, 2 * std::numbers::pi * f[i] * 2 * d)).real();
    return forward < 0 ? 180.0 : 0.0;
}

// The one-way delay of the least-squares line through the unwrapped phase
// over frequency: the phase of a delay d falls by 2 pi f (2 d).
double DelayFromPhaseSlope(const std::vector<ComplexD>& v, const std::vector<double>& f)
{
    const std::size_t n = v.size();
    std::vector<double> phase(n);
    double meanF = 0.0, meanPhase = 0.0, previous = 0.0, turns = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double raw = std::arg(v[i]);
        if (i > 0 && raw - previous > std::numbers::pi)
            turns -= 2 * std::numbers::pi;
        else if (i > 0 && raw - previous < -std::numbers::pi)
            turns += 2 * std::numbers::pi;
        previous = raw;
        phase[i] = raw + turns;
        meanF += f[i];
        meanPhase += phase[i];
    }
    meanF /= double(n);
    meanPhase /= double(n);
    double sxy = 0.0, sxx = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        sxy += (f[i] - meanF) * (phase[i] - meanPhase);
        sxx += (f[i] - meanF) * (f[i] - meanF);
    }
    return -(sxy / sxx) / (4 * std::numbers::pi);
}

// What the estimate reads, copied under the channel's data lock: the
// estimate itself runs without it (the paint takes that lock too).
struct PortReflection
{
    std::vector<ComplexD> values;
    std::vector<double> frequencies;
};

void EstimateAndStore(CChannel& channel, const CErrCorr& math, int port, const PortReflection& r)
{
    const std::optional<PortExtensionEstimate> e = EstimatePortExtension(math, r.values, r.frequencies);
    if (!e)
        return;
    std::lock_guard lock(channel.GetDataCritSect());
    channel.SetPortExtValue(port - 1, e->delay);
    channel.SetPortFreq1(port - 1, e->freq1);
    channel.SetPortLoss1(port - 1, e->loss1);
    channel.SetPortFreq2(port - 1, e->freq2);
    channel.SetPortLoss2(port - 1, e->loss2);
}

double PointFrequency(CChannel& channel, int i)
{
    return channel.GetSweepParameters()->SweepTypeSetting() == SweepType::PowerSweep
               ? channel.GetCwFrequency()
               : channel.GetStimulusArray()[i];
}

} // namespace

std::optional<PortExtensionEstimate> EstimatePortExtension(const CErrCorr& math, const std::vector<ComplexD>& v,
                                                           const std::vector<double>& f)
{
    const std::size_t n = v.size();
    if (n < 2 || f.size() != n)
        return std::nullopt;
    // One frequency (a power sweep) tells no delay.
    const auto [low, high] = std::minmax_element(f.begin(), f.end());
    if (!(*high > *low))
        return std::nullopt;
    double delay = DelayFromPhaseSlope(v, f);
    if (!std::isfinite(delay))
        return std::nullopt;

    // A few steps to the zero of the mean phase (of a short: from 180
    // degrees), each from its slope; a step that brings the mean no closer
    // to zero ends them.
    double meanF = 0.0;
    for (double x : f)
        meanF += x;
    meanF /= double(n);
    const double reference = StandardPhase(v, f, delay);
    double mean = MeanPhaseAfter(math, v, f, delay, reference);
    for (int step = 0; step < kDelayRefinementSteps && std::isfinite(mean) && mean != 0.0 && meanF != 0.0; ++step)
    {
        const double next = delay - mean / (kRoundTripDegreesPerHzSecond * meanF);
        const double nextMean = MeanPhaseAfter(math, v, f, next, reference);
        if (!std::isfinite(nextMean) || std::abs(nextMean) >= std::abs(mean))
            break;
        delay = next;
        mean = nextMean;
    }

    // The loss points: minus half the mean log magnitude of each half.
    PortExtensionEstimate e;
    e.delay = delay;
    const std::size_t half = n / 2;
    double lowDb = 0.0, highDb = 0.0;
    for (std::size_t i = 0; i < half; ++i)
    {
        lowDb += math.TGetMagnRL(v[i]);
        highDb += math.TGetMagnRL(v[n - 1 - i]);
    }
    const double span = f[n - 1] - f[0];
    e.freq1 = f[0] + span / 4;
    e.loss1 = -(lowDb / double(half)) / 2;
    e.freq2 = f[n - 1] - span / 4;
    e.loss2 = -(highDb / double(half)) / 2;
    if (!std::isfinite(e.loss1) || !std::isfinite(e.loss2))
        return std::nullopt;
    return e;
}

int ReadPortPairBlock(CChannel& channel, int, int r, int s, int firstPoint, int count,
                      int ifBandwidthIndex)
{
    DeviceSleep(2);
    if (r < 1 || r > 4 || s < 1 || s > 4)
        return 0;
    const int path = GetPortPairIndex(r, s);
    RawBlockTarget target;
    target.dataLock = &channel.GetDataCritSect();
    target.channelPoints = channel.GetPoints();
    target.stimulus = channel.GetStimulusArray();
    target.brackets = StimulusBrackets;
    target.takePoint = [&](int p, const PointReadings& readings)
    {
        channel.SetPortPairReadingPoint(s - 1, p, readings.test[size_t(s - 1)],
                                        readings.reference[size_t(s - 1)]);
        if (r != s)
            channel.SetPortPairTransmissionPoint(path, p, readings.test[size_t(r - 1)]);
    };
    return ReadSweepBlockInto(target, s - 1, firstPoint, count, s, ifBandwidthIndex);
}

namespace
{
// The port's corrected reflection; false for no data.
bool ReadOnePortReflection(CChannel& channel, int port, PortReflection& r)
{
    std::lock_guard lock(channel.GetDataCritSect());
    const ComplexD* readings = channel.GetPortPairReadings(port - 1);
    const int n = std::min(channel.GetPoints(), kPointCapacity);
    if (!readings || n < 2)
        return false;
    // One calibration for every point: a calibration finished meanwhile
    // replaces (and frees) the sets.
    std::lock_guard cal(channel.GetCritSect());
    const CCalSet* onePort = channel.GetCalSet(CChannel::CalSlot::OnePort, port - 1);
    const bool calibrated = channel.IsCorrectionOn() && channel.IsPairCalibrated(port, port);
    const bool system = !calibrated || (onePort && CalSetView(onePort).Exists() &&
                                        !CalSetView(onePort).HasTerms() && channel.IsCalStimulusChanged());
    r.values.resize(static_cast<size_t>(n));
    r.frequencies.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const ComplexD t = readings[2 * i];
        if (t == ComplexD(0, 0))
            return false; // no data: nothing is changed
        ComplexD x = t / readings[2 * i + 1];
        const double f = PointFrequency(channel, i);
        if (system)
            x = channel.SystemCorrectPoint(x, port, port, f, i);
        r.values[size_t(i)] = channel.CorrectPoint(x, port, port, f, i);
        r.frequencies[size_t(i)] = f;
    }
    return true;
}
} // namespace

namespace
{
// The port's reflection corrected with its pair's calibration; false for no data.
bool ReadPairReflection(CChannel& channel, const CErrCorr& errcorr, int a, int b, int port, PortReflection& r)
{
    std::lock_guard lock(channel.GetDataCritSect());
    const int k = GetPortPairHalfIndex(b, a);
    const ComplexD* ra = channel.GetPortPairReadings(a - 1);
    const ComplexD* rb = channel.GetPortPairReadings(b - 1);
    const ComplexD* forward = channel.GetPortPairTransmission(2 * k);
    const ComplexD* reverse = channel.GetPortPairTransmission(2 * k + 1);
    const int n = std::min(channel.GetPoints(), kPointCapacity);
    if (!ra || !rb || !forward || !reverse || n < 2)
        return false;
    // One calibration for every point: a calibration finished meanwhile
    // replaces (and frees) the sets.
    std::lock_guard cal(channel.GetCritSect());
    const CCalSet* set = channel.GetCalSet(CChannel::CalSlot::FullTwoPort, k);
    const bool complete = set && CalSetView(set).IsComplete();
    // A pair calibrated by TRL reads its reflection at the TRL calibration's
    // reference planes, as the sweep corrects it.
    const CCalSet* trl = channel.GetCalSet(CChannel::CalSlot::Trl, k);
    const bool trlComplete = trl && CalSetView(trl).IsComplete();
    // A pair's terms and its TRL standards are of the raw points on any stimulus.
    const bool system = !complete && !trlComplete;
    const double* stimulus = channel.GetStimulusArray();
    r.values.resize(static_cast<size_t>(n));
    r.frequencies.resize(static_cast<size_t>(n));
    const int rs[4][2] = {{a, a}, {b, a}, {a, b}, {b, b}};
    for (int i = 0; i < n; ++i)
    {
        // Readings that were never taken are no data, as for one port.
        if (ra[2 * i] == ComplexD(0, 0) || rb[2 * i] == ComplexD(0, 0))
            return false;
        ComplexD s[4] = {ra[2 * i] / ra[2 * i + 1], forward[i] / ra[2 * i + 1], reverse[i] / rb[2 * i + 1],
                         rb[2 * i] / rb[2 * i + 1]};
        const double f = PointFrequency(channel, i);
        if (system)
            for (int w = 0; w < 4; ++w)
                s[w] = channel.SystemCorrectPoint(s[w], rs[w][0], rs[w][1], f, i);
        ComplexD terms[12];
        if (complete && channel.GetCalTermsLocked(k, set, stimulus[i], terms, i))
        {
            ComplexD out[4];
            errcorr.TFullTwoPortCorrectAll(s, terms, out);
            std::copy(out, out + 4, s);
        }
        else if (trlComplete)
            CorrectTrlPoint(channel, *trl, k, i, stimulus[i], f, s, true);
        r.values[size_t(i)] = port == a ? s[0] : s[3];
        r.frequencies[size_t(i)] = f;
    }
    return true;
}
} // namespace

void AutoPortExtensionOnePort(CChannel& channel, const CErrCorr& errcorr, int port)
{
    if (port < 1 || port > 4)
        return;
    PortReflection r;
    if (ReadOnePortReflection(channel, port, r))
        EstimateAndStore(channel, errcorr, port, r);
}

void AutoPortExtensionTwoPort(CChannel& channel, const CErrCorr& errcorr, int a, int b, int port)
{
    if (a < 1 || b > 4 || a >= b || (port != a && port != b))
        return;
    PortReflection r;
    if (ReadPairReflection(channel, errcorr, a, b, port, r))
        EstimateAndStore(channel, errcorr, port, r);
}

