#include "model/instrumentvalues.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>

namespace
{
// The first record: set before any code runs, and destroyed only after the
// exit hooks.
constinit InstrumentInfo g_first;
constinit std::atomic<InstrumentInfo*> g_current{&g_first};
constinit std::mutex g_publishLock;
// The records replaced, kept for the readers that may still hold them (a
// few hundred bytes each, one per instrument taken). Never destroyed.
std::vector<InstrumentInfo*>& Replaced()
{
    static auto* replaced = new std::vector<InstrumentInfo*>();
    return *replaced;
}
} // namespace

InstrumentInfo& Instrument()
{
    return *g_current.load(std::memory_order_acquire);
}

void PublishInstrument(InstrumentInfo next)
{
    auto* fresh = new InstrumentInfo(std::move(next));
    std::lock_guard lock(g_publishLock);
    InstrumentInfo* before = g_current.load(std::memory_order_relaxed);
    g_current.store(fresh, std::memory_order_release);
    // The grid has no reader while a connection runs: freed at once.
    std::vector<double>().swap(before->frequencyGrid);
    if (before != &g_first)
        Replaced().push_back(before);
}

bool UsableFrequencyLimits(double minimum, double maximum)
{
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum >= 0.0 && maximum > minimum &&
           (maximum - minimum) / 100000.0 + 1.0 < double(INT_MAX);
}

bool UsablePowerLimits(double minimum, double maximum)
{
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum <= maximum;
}

bool UsableIfBandwidthLimits(double minimum, double maximum)
{
    return std::isfinite(minimum) && std::isfinite(maximum) && minimum > 0.0 && maximum >= minimum;
}

int TruncatedPower(double dbm)
{
    return std::isfinite(dbm) ? static_cast<int>(std::clamp(std::trunc(dbm), -1000.0, 1000.0)) : 0;
}

void SetPortCountFromModel(InstrumentInfo& record, int32_t modelId)
{
    record.portCount = std::clamp(PortCountOfModel(modelId), 1, 4);
    record.portPairCount = record.portCount * (record.portCount - 1) / 2;
}
