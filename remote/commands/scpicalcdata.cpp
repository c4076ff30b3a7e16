// CALCulate data queries (formatted, complex, memory, x axis, several and
// all traces) and the trace-hold commands, which change nothing.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "core/globals.h"
#include "core/utils.h"
#include "model/channel.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
enum Code : std::uint32_t
{
    kFormattedDataQuery = 139,
    kFormattedXQuery = 140,
    kFormattedYQuery = 141,
    kAllFormattedQuery = 142,
    kFormattedMemoryQuery = 143,
    kComplexDataQuery = 144,
    kListedFormattedQuery = 145,
    kListedComplexQuery = 146,
    kComplexMemoryQuery = 147,
    kStimulusAxisQuery = 148,
    kHoldTypeQuery = 415,
};

using W = ScpiWords;
using P = ScpiParam;
constexpr const char* kAny = nullptr;
constexpr auto kN = kScpiNextRow;

// CALC:DATA: the queries of node 3, then the two value lists of node 4.
constexpr ScpiHeaderRow kDataRows[] = {
    {3, false, W{kAny, "XAX"}, kStimulusAxisQuery, kN},
    {3, false, W{kAny, "FDAT"}, kFormattedDataQuery, kN},
    {3, false, W{kAny, "FMEM"}, kFormattedMemoryQuery, kN},
    {3, false, W{kAny, "SDAT"}, kComplexDataQuery, kN},
    {3, false, W{kAny, "ALLF"}, kAllFormattedQuery, kN},
    // The trace list of the several-trace queries: none is -220.
    ScpiHeaderRow{3, false, W{kAny, "MFD"}, kListedFormattedQuery, kN, P::ListOrInvalid}.QueryReadsParam(),
    ScpiHeaderRow{3, false, W{kAny, "MSD"}, kListedComplexQuery, kN, P::ListOrInvalid}.QueryReadsParam(),
    {3, false, W{kAny, "SMEM"}, kComplexMemoryQuery, kN},
    {4, false, W{kAny, kAny, "X?"}, kFormattedXQuery, kFormattedXQuery},
    {4, false, W{kAny, kAny, "Y?"}, kFormattedYQuery, kFormattedYQuery},
};

// No trace holds its maximum or minimum here: only the queries of the hold
// type are defined, and answer none.
constexpr ScpiHeaderRow kHoldRows[] = {
    {2, false, W{}, kHoldTypeQuery, kScpiUndefined},
    {3, false, W{kAny, "TYPE"}, kHoldTypeQuery, kScpiUndefined},
};

constexpr int kSubstitutePoints = 201;
constexpr std::size_t kMaxTraces = 32;

bool IsAscii()
{
    return ScpiDataFormat != kScpiFormatReal && ScpiDataFormat != kScpiFormatReal32;
}

// The reply of a query whose channel is gone: 201 points of -200.
bool SubstitutePairs(std::string& reply)
{
    static const std::vector<double> values(kSubstitutePoints, -200.0);
    const double* first = values.data();
    const int code = 0;
    ScpiFormatTraceValues(1, &first, &first, kSubstitutePoints, reply, &code, ScpiDataFormat);
    return IsAscii();
}

bool SubstituteList(std::string& reply)
{
    static const std::vector<double> values(kSubstitutePoints, -200.0);
    ScpiFormatRealArray(values.data(), kSubstitutePoints, reply, ScpiDataFormat);
    return IsAscii();
}

int Points(const CChannel& channel)
{
    const int n = channel.GetPoints();
    return n >= 1 && n <= ScpiHost().MaxPoints() && n <= CChannel::kPoints ? n : 0;
}

int FormatCode(const CTrace& trace)
{
    return CUtils::GetFormatIndex(trace.GetFormatName());
}

// Waits for the end of a fresh sweep of the channel under the internal
// trigger. A raw-socket client waits as long as the sweeps take (as for
// *OPC?); a VXI-11 link waits before the command runs (ScpiCommandSweepWait),
// at most the remote time-out and short enough for the answer to reach its
// client. Neither holds the other links. A channel that does not sweep in
// that time (the instrument stalled) answers the data at hand and queues -410.
void WaitForFreshSweep(int channelIndex, ScpiSweepWait waited)
{
    CScpiHost& host = ScpiHost();
    if (waited != ScpiSweepWait::Wait)
    {
        if (waited == ScpiSweepWait::Late)
            ScpiPushError(-410);
        return;
    }
    if (host.TriggerSourceSetting() != TriggerSource::Internal)
        return;
    const unsigned ms = ScpiSweepWaitMs();
    bool fresh = true;
    ScpiWaitOutsideCommandLock([&] { fresh = host.WaitChannelSweep(channelIndex, ms); });
    if (!fresh)
        ScpiPushError(-410);
}

bool FormattedData(CChannel& channel, CTrace& trace, std::string& reply)
{
    std::lock_guard data(channel.GetDataCritSect());
    std::lock_guard lock(TraceDataCritSect);
    const double* first = trace.GetFormattedData();
    const double* second = trace.GetFormattedData2();
    const int code = FormatCode(trace);
    ScpiFormatTraceValues(1, &first, &second, Points(channel), reply, &code, ScpiDataFormat);
    return IsAscii();
}

bool RealList(CChannel& channel, const double* values, std::string& reply)
{
    std::lock_guard data(channel.GetDataCritSect());
    std::lock_guard lock(TraceDataCritSect);
    ScpiFormatRealArray(values, Points(channel), reply, ScpiDataFormat);
    return IsAscii();
}

bool ComplexPairs(CChannel& channel, const std::complex<double>* values, std::string& reply)
{
    std::lock_guard data(channel.GetDataCritSect());
    std::lock_guard lock(TraceDataCritSect);
    ScpiFormatTraceData(1, &values, Points(channel), reply, ScpiDataFormat);
    return IsAscii();
}

// The memory trace in the trace's display format, through the trace's own
// memory chain: delay, time domain, phase offset and smoothing as a sweep
// formats it, so that the answer is the memory trace drawn.
void FormatMemory(CChannel& channel, CTrace& trace)
{
    if (!g_pErrCorr || Points(channel) < 1)
        return;
    trace.ReformatMemory(g_pErrCorr, channel.GetStimulusArray());
}

// The caller has formatted the memory anew (FormatMemory).
bool FormattedMemory(CChannel& channel, CTrace& trace, std::string& reply)
{
    std::lock_guard data(channel.GetDataCritSect());
    std::lock_guard lock(TraceDataCritSect);
    const double* first = trace.GetFormattedMemory();
    const double* second = trace.GetFormattedMemory2();
    const int code = FormatCode(trace);
    ScpiFormatTraceValues(1, &first, &second, Points(channel), reply, &code, ScpiDataFormat);
    return IsAscii();
}

bool AllFormatted(CChannel& channel, std::string& reply)
{
    std::lock_guard data(channel.GetDataCritSect());
    std::lock_guard lock(TraceDataCritSect);
    std::string one;
    for (int t = 0; t < channel.GetTraceCount(); ++t)
    {
        CTrace* trace = channel.GetTrace(t);
        if (!trace)
            continue;
        {
            std::lock_guard data(channel.GetDataCritSect());
            std::lock_guard lock(TraceDataCritSect);
            ScpiFormatRealArray(trace->GetFormattedData(), Points(channel), one, ScpiDataFormat);
        }
        if (IsAscii())
        {
            if (t)
                reply += ';';
            reply += one;
        }
    }
    return IsAscii();
}

// MFD? and MSD?: the traces of a list, in list order.
bool ListedTraces(CChannel& channel, const std::vector<std::string>& items, bool complexData,
                  std::string& reply)
{
    // The traces are looked up and read under the locks that a preset or a
    // recall changes the trace set under.
    std::lock_guard data(channel.GetDataCritSect());
    std::lock_guard lock(TraceDataCritSect);
    if (items.size() > std::size_t(channel.GetTraceCount()))
        return SubstitutePairs(reply);
    std::vector<CTrace*> traces;
    for (const std::string& item : items)
    {
        if (traces.size() == kMaxTraces)
            break;
        const long n = std::strtol(item.c_str(), nullptr, 10);
        if (n >= 1 && n <= channel.GetTraceCount())
            if (CTrace* t = channel.GetTrace(int(n) - 1))
                traces.push_back(t);
    }
    if (traces.empty())
        return IsAscii(); // nothing to send: the reply rules give -400
    const int n = Points(channel);
    if (complexData)
    {
        std::vector<const std::complex<double>*> arrays;
        for (CTrace* t : traces)
            arrays.push_back(t->GetComplexData());
        ScpiFormatTraceData(int(arrays.size()), arrays.data(), n, reply, ScpiDataFormat);
        return IsAscii();
    }
    std::vector<const double*> first, second;
    std::vector<int> codes;
    for (CTrace* t : traces)
    {
        first.push_back(t->GetFormattedData());
        second.push_back(t->GetFormattedData2());
        codes.push_back(FormatCode(*t));
    }
    ScpiFormatTraceValues(int(traces.size()), first.data(), second.data(), n, reply, codes.data(),
                          ScpiDataFormat);
    return IsAscii();
}

// A straight line of n points; one point is the start.
std::vector<double> Line(double start, double stop, int n)
{
    std::vector<double> values(size_t(std::max(n, 0)));
    for (int i = 0; i < n; ++i)
        values[size_t(i)] = n > 1 ? start + i * (stop - start) / (n - 1) : start;
    return values;
}

bool StimulusAxis(CChannel& channel, CTrace& trace, std::string& reply)
{
    ScpiSettingsGuard guard;
    const int n = Points(channel);
    std::vector<double> values;
    if (trace.IsTimeDomainOn())
        values = Line(trace.GetTimeDomainStart(), trace.GetTimeDomainStop(), n);
    else if (channel.SweepTypeSetting() == SweepType::PowerSweep)
        values = Line(channel.GetPowerSweepStart(), channel.GetPowerSweepStop(), n);
    else
    {
        std::lock_guard lock(TraceDataCritSect);
        const double* x = channel.GetStimulusArray();
        values.assign(x, x + std::min(n, channel.GetStimulusPointCount()));
    }
    ScpiFormatExactRealArray(values.data(), int(values.size()), reply, ScpiDataFormat);
    return IsAscii();
}
} // namespace

constexpr ScpiRowTable kScpiCalcDataTable{kDataRows};
constexpr ScpiRowTable kScpiCalcHoldTable{kHoldRows};

bool ScpiCalcData(ScpiCommandRecord& record, std::string& reply)
{
    switch (record.code)
    {
    case kHoldTypeQuery:
        reply.assign(1, '0');
        return true;
    default:
        break;
    }
    CChannel* channel = ScpiChannel(record.channel);
    if (!channel)
        return record.code == kFormattedDataQuery || record.code == kFormattedMemoryQuery ||
                       record.code == kComplexDataQuery || record.code == kListedFormattedQuery ||
                       record.code == kListedComplexQuery || record.code == kComplexMemoryQuery
                   ? SubstitutePairs(reply)
                   : SubstituteList(reply);
    if (record.code == kAllFormattedQuery)
        return AllFormatted(*channel, reply);
    if (record.code == kListedFormattedQuery || record.code == kListedComplexQuery)
        return ListedTraces(*channel, record.parameters, record.code == kListedComplexQuery, reply);
    if (record.code == kFormattedDataQuery)
        WaitForFreshSweep(channel->GetChannelIndex(), record.sweepWait);
    // The trace is looked up and read under the locks that a preset or a
    // recall changes the trace set under (the axis takes the settings lock
    // first, and TraceDataCritSect after it).
    std::unique_lock data(channel->GetDataCritSect(), std::defer_lock);
    std::unique_lock lock(TraceDataCritSect, std::defer_lock);
    if (record.code != kStimulusAxisQuery)
    {
        data.lock();
        // The memory's chain takes the trace's processing lock and then
        // TraceDataCritSect, as a sweep and a format change do: it runs
        // before this thread holds TraceDataCritSect.
        if (record.code == kFormattedMemoryQuery)
            if (CTrace* trace = ScpiTrace(record.channel, record.trace))
                FormatMemory(*channel, *trace);
        lock.lock();
    }
    CTrace* trace = ScpiTrace(record.channel, record.trace);
    if (!trace)
    {
        ScpiPushError(51);
        return false;
    }
    switch (record.code)
    {
    case kFormattedDataQuery:
        return FormattedData(*channel, *trace, reply);
    case kFormattedXQuery:
        return RealList(*channel, trace->GetFormattedData(), reply);
    case kFormattedYQuery:
        return RealList(*channel, trace->GetFormattedData2(), reply);
    case kFormattedMemoryQuery:
        return FormattedMemory(*channel, *trace, reply);
    case kComplexDataQuery:
        return ComplexPairs(*channel, trace->GetComplexData(), reply);
    case kComplexMemoryQuery:
        return ComplexPairs(*channel, trace->GetMemoryData(), reply);
    case kStimulusAxisQuery:
        return StimulusAxis(*channel, *trace, reply);
    default:
        return false;
    }
}

namespace
{
constexpr ScpiCodeSpan kCodes[] = {{kFormattedDataQuery, kStimulusAxisQuery},
                                   {kHoldTypeQuery, kHoldTypeQuery}};
constexpr ScpiCommandGroup kGroup{"CALCulate data", {}, kCodes, ScpiCalcFamilyExecutor<ScpiCalcData>};
} // namespace

namespace
{
ScpiSweepWaitStep FreshSweepWait(const ScpiCommandRecord& record)
{
    if (record.code != kFormattedDataQuery || ScpiHost().TriggerSourceSetting() != TriggerSource::Internal)
        return {};
    const CChannel* channel = ScpiChannel(record.channel);
    if (!channel)
        return {};
    return [index = channel->GetChannelIndex(), ends = -1]() mutable
    { return ScpiHost().ChannelSweepStep(index, ends); };
}
const bool g_freshSweepWaitInstalled = (ScpiAddSweepWaitQuery(FreshSweepWait), true);
} // namespace

const ScpiCommandGroup& ScpiCalcDataGroup()
{
    return kGroup;
}
