#include "engine/tracefill.h"

#include <algorithm>
#include <mutex>
#include <string>

#include "app/globals.h"
#include "app/utils.h"
#include "engine/correctiondispatch.h"
#include "engine/levelcorrection.h"
#include "engine/sweepstate.h"
#include "model/graphdlgcontainer.h"

namespace
{

using ComplexD = std::complex<double>;

constexpr double kFullScale = 2147483648.0; // 2^31

void AverageStep(CGraphDlgContainer& channel, CTraceInfo& trace, int p, ComplexD& v)
{
    if (!trace.IsAveragingOn())
        return;
    trace.RestartAveraging(channel.GetAveragingFactor(), false);
    trace.AveragePoint(p, v, false);
}

} // namespace

void BuildFixturePortGroup(CGraphDlgContainer& channel, int i, int j, const SweepPortFlagsRecord& group,
                           int ports[4], int& count)
{
    // Without fixture stages only the correction group decides.
    (void)channel;
    (void)i;
    const int kind = group.count;
    if (kind == 8)
        count = 4;
    else if (kind == 7)
        count = 3;
    else if (kind != 0)
        count = 2;
    else
        count = 1;
    if (kind == 0)
        ports[0] = j;
    else
        for (int k = 0; k < count; ++k)
            ports[k] = group.port[size_t(k)];
    std::sort(ports, ports + count);
}

void FillChannelTraces(CGraphDlgContainer& channel, int first, int end)
{
    CChannelSweepParameter* params = channel.GetSweepParameters();
    const int sweepType = params->GetSweepType();
    const double cw = channel.GetCwFrequency();
    const int points = std::min(channel.GetPoints(), kPointCapacity);
    const double* stimulus = channel.GetStimulusArray();
    first = std::max(first, 0);
    end = std::min(end, kPointCapacity);
    int processed[4][4] = {};
    int* complete = channel.TraceCompleteFlags();
    for (int t = 0; t < channel.GetTraceCount() && t < CGraphDlgContainer::kMaxTraces; ++t)
    {
        std::lock_guard lock(channel.GetDataCritSect());
        CTraceInfo* trace = channel.GetTrace(t);
        if (!trace)
            return;
        const std::string name = trace->GetParameterName();
        if (complete[t] == 1)
            continue;
        trace->SetPointCount(points);
        trace->SetBlockRange(first, end);
        bool written = false;
        // Balanced traces are filled by the fixture simulation, which is not
        // part of this program yet: without it every trace is single-ended.
        int i = 1;
        int j = 1;
        const int isReceiver = CUtils::GetReceiverName(name, &i, &j);
        trace->SetReceiverFlag(isReceiver);
        const bool valid = i >= 1 && i <= 4 && j >= 1 && j <= 4;
        if (valid && isReceiver == 1)
        {
            if (MeasuredSParamFlags[i - 1][j - 1] == 1)
            {
                written = true;
                const bool reference = name.find('R') != std::string::npos;
                const std::complex<float>* src = channel.GetRawComplexArray(j - 1);
                const std::complex<float>* row = channel.GetRawReceiverArray(GetPortPairIndex(i, j));
                for (int p = first; p < end; ++p)
                {
                    const std::complex<float> raw = i == j ? src[2 * p + (reference ? 0 : 1)] : row[p];
                    ComplexD v(raw.real() / kFullScale, raw.imag() / kFullScale);
                    trace->SetInputPoint(p, v);
                    if (sweepType == 4)
                        CorrectPowerSweepReceiver(v, cw, i, j, stimulus[p], 1, name, StimulusBrackets[p]);
                    else
                        CorrectReceiverLevel(channel, v, stimulus[p], i, j, 1, name, StimulusBrackets[p]);
                    AverageStep(channel, *trace, p, v);
                    trace->SetCorrectedPoint(p, v);
                }
            }
        }
        else if (valid)
        {
            const int index = (i - 1) * 4 + (j - 1);
            if (processed[i - 1][j - 1])
            {
                written = true;
                const ComplexD* store = channel.GetSParamArray(index);
                for (int p = first; p < end; ++p)
                {
                    ComplexD v = store[p];
                    trace->SetInputPoint(p, v);
                    AverageStep(channel, *trace, p, v);
                    trace->SetCorrectedPoint(p, v);
                }
            }
            else
            {
                int g[4] = {0, 0, 0, 0};
                int n = 1;
                BuildFixturePortGroup(channel, i, j, CorrectionGroupAt(i, j), g, n);
                bool measured = n >= 1 && n <= 4;
                for (int r = 0; r < n && measured; ++r)
                    for (int c = 0; c < n && measured; ++c)
                        measured = n == 1 ? MeasuredSParamFlags[i - 1][j - 1] == 1
                                          : MeasuredSParamFlags[g[r] - 1][g[c] - 1] == 1;
                if (measured)
                {
                    written = true;
                    for (int p = first; p < end; ++p)
                    {
                        const ComplexD* m = CorrectedMatrix(p);
                        ComplexD v = m[index];
                        trace->SetInputPoint(p, v);
                        if (n == 1)
                            channel.GetSParamArray(index)[p] = v;
                        else
                            for (int r = 0; r < n; ++r)
                                for (int c = 0; c < n; ++c)
                                {
                                    const int k = (g[r] - 1) * 4 + (g[c] - 1);
                                    channel.GetSParamArray(k)[p] = m[k];
                                }
                        AverageStep(channel, *trace, p, v);
                        trace->SetCorrectedPoint(p, v);
                    }
                    if (n == 1)
                        processed[i - 1][j - 1] = 1;
                    else
                        for (int r = 0; r < n; ++r)
                            for (int c = 0; c < n; ++c)
                                processed[g[r] - 1][g[c] - 1] = 1;
                }
            }
        }
        if (written)
        {
            trace->ProcessBlock(g_pErrCorr, stimulus);
            trace->UpdateMarkerValues(channel);
        }
        if (end >= points && written)
        {
            complete[t] = 1;
            channel.UpdateTraceMarkers(t); // tracked markers and the bandwidth result
        }
    }
}
