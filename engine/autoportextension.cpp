#include "engine/autoportextension.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "core/appconfig.h"
#include "core/globals.h"
#include "core/utils.h"
#include "device/devicecommands.h"
#include "device/devicelink.h"
#include "engine/channelsweep.h"
#include "engine/measurehost.h"
#include "engine/measurethread.h"
#include "engine/rawacquisition.h"
#include "engine/sweepstate.h"
#include "errcorr.h"
#include "model/calsetview.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/sweepsetuprecord.h"
#include "model/traceformatconverter.h"

namespace
{

using ComplexD = std::complex<double>;

constexpr double kPicosecond = 1e-12;

// Delay, loss points and refinement on the port's corrected reflection.
void EstimatePortExtension(CChannel& channel, const CErrCorr& math, int port,
                           const std::vector<ComplexD>& v)
{
    const int n = int(v.size());
    if (n < 2)
        return;
    const double* stimulus = channel.GetStimulusArray();
    const double step = stimulus[1] - stimulus[0];
    CTraceFormatConverter converter;
    std::vector<ComplexD> out;
    converter.ConvertToFormat(&math, v, out, 4, step);
    double delay = OneWayMeanDelay(out.data(), std::min(n, int(out.size())));
    channel.SetPortExtValue(port - 1, delay);

    converter.ConvertToFormat(&math, v, out, 0, step);
    const int half = n / 2;
    const double span = channel.GetSpanStimulus();
    double low = 0.0;
    double high = 0.0;
    for (int i = 0; i < half; ++i)
    {
        low += out[size_t(i)].real();
        high += out[size_t(n - 1 - i)].real();
    }
    channel.SetPortFreq1(port - 1, stimulus[0] + span / 4);
    channel.SetPortLoss1(port - 1, -(low / half) / 2);
    channel.SetPortFreq2(port - 1, stimulus[n - 1] - span / 4);
    channel.SetPortLoss2(port - 1, -(high / half) / 2);

    // The mean phase left once the delay is taken off, wrapped per point.
    auto meanPhase = [&](double d)
    {
        double mean = 0.0;
        for (int i = 0; i < n; ++i)
        {
            double phase = math.TGetPhaseDegrees(v[size_t(i)]) + math.TEDelayDegrees(d * 2 * 1e9, stimulus[i], 1.0);
            if (phase > 180.0)
                phase -= 360.0;
            else if (phase < -180.0)
                phase += 360.0;
            mean += phase;
        }
        return mean / n;
    };
    // 1 ps steps towards a zero mean; between the two delays around the sign
    // change the mean is close to linear, and the zero is taken there: a
    // whole step would leave up to 1 ps, several degrees at the top of a
    // wide sweep.
    double mean = meanPhase(delay);
    for (int stepCount = 0; stepCount < kMaxDelayRefinementSteps && std::isfinite(mean) && mean != 0.0;
         ++stepCount)
    {
        const double next = delay + (mean > 0 ? -kPicosecond : kPicosecond);
        const double nextMean = meanPhase(next);
        if (!std::isfinite(nextMean))
            break;
        if (nextMean == 0.0 || (nextMean > 0) != (mean > 0))
        {
            delay += (next - delay) * mean / (mean - nextMean);
            break;
        }
        delay = next;
        mean = nextMean;
    }
    channel.SetPortExtValue(port - 1, delay);
}

double PointFrequency(CChannel& channel, int i)
{
    return channel.GetSweepParameters()->SweepTypeSetting() == SweepType::PowerSweep
               ? channel.GetCwFrequency()
               : channel.GetStimulusArray()[i];
}

} // namespace

double OneWayMeanDelay(const ComplexD* values, int n)
{
    if (n <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += values[i].real();
    return sum / 2.0 / n;
}

int ReadPortPairBlock(CChannel& channel, int, int r, int s, int firstPoint, int count,
                      int ifBandwidthIndex)
{
    DeviceSleep(2);
    if (r < 1 || r > 4 || s < 1 || s > 4)
        return 0;
    const int path = GetPortPairIndex(r, s);
    RawBlockTarget target;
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

void AutoPortExtensionOnePort(CChannel& channel, const CErrCorr& errcorr, int port)
{
    if (port < 1 || port > 4)
        return;
    std::lock_guard lock(channel.GetDataCritSect());
    const ComplexD* readings = channel.GetPortPairReadings(port - 1);
    const int n = std::min(channel.GetPoints(), kPointCapacity);
    if (!readings || n < 2)
        return;
    const CCalSet* onePort = channel.GetCalSet(CChannel::CalSlot::OnePort, port - 1);
    const bool calibrated = channel.IsCorrectionOn() && channel.IsPairCalibrated(port, port);
    const bool system = !calibrated || (onePort && CalSetView(onePort).Exists() &&
                                        !CalSetView(onePort).HasTerms() && channel.IsCalStimulusChanged());
    std::vector<ComplexD> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const ComplexD t = readings[2 * i];
        if (t == ComplexD(0, 0))
            return; // no data: nothing is changed
        ComplexD x = t / readings[2 * i + 1];
        const double f = PointFrequency(channel, i);
        if (system)
            x = channel.SystemCorrectPoint(x, port, port, f, i);
        v[size_t(i)] = channel.CorrectPoint(x, port, port, f, i);
    }
    EstimatePortExtension(channel, errcorr, port, v);
}

void AutoPortExtensionTwoPort(CChannel& channel, const CErrCorr& errcorr, int a, int b, int port)
{
    if (a < 1 || b > 4 || a >= b || (port != a && port != b))
        return;
    std::lock_guard lock(channel.GetDataCritSect());
    const int k = GetPortPairHalfIndex(b, a);
    const ComplexD* ra = channel.GetPortPairReadings(a - 1);
    const ComplexD* rb = channel.GetPortPairReadings(b - 1);
    const ComplexD* forward = channel.GetPortPairTransmission(2 * k);
    const ComplexD* reverse = channel.GetPortPairTransmission(2 * k + 1);
    const int n = std::min(channel.GetPoints(), kPointCapacity);
    if (!ra || !rb || !forward || !reverse || n < 2)
        return;
    const CCalSet* set = channel.GetCalSet(CChannel::CalSlot::FullTwoPort, k);
    const bool complete = set && CalSetView(set).IsComplete();
    const bool system = !(complete && (CalSetView(set).HasTerms() || !channel.IsCalStimulusChanged()));
    const double* stimulus = channel.GetStimulusArray();
    std::vector<ComplexD> v(static_cast<size_t>(n));
    const int rs[4][2] = {{a, a}, {b, a}, {a, b}, {b, b}};
    for (int i = 0; i < n; ++i)
    {
        // Readings that were never taken are no data, as for one port.
        if (ra[2 * i] == ComplexD(0, 0) || rb[2 * i] == ComplexD(0, 0))
            return;
        ComplexD s[4] = {ra[2 * i] / ra[2 * i + 1], forward[i] / ra[2 * i + 1], reverse[i] / rb[2 * i + 1],
                         rb[2 * i] / rb[2 * i + 1]};
        const double f = PointFrequency(channel, i);
        if (system)
            for (int w = 0; w < 4; ++w)
                s[w] = channel.SystemCorrectPoint(s[w], rs[w][0], rs[w][1], f, i);
        if (complete)
        {
            std::lock_guard cal(channel.GetCritSect());
            ComplexD terms[12];
            if (channel.GetCalTermsLocked(k, set, stimulus[i], terms, i))
            {
                ComplexD out[4];
                errcorr.TFullTwoPortCorrectAll(s, terms, out);
                std::copy(out, out + 4, s);
            }
        }
        v[size_t(i)] = port == a ? s[0] : s[3];
    }
    EstimatePortExtension(channel, errcorr, port, v);
}
