#include "ops/portextension.h"

#include <chrono>
#include <thread>
#include <utility>

#include "engine/enginestate.h"
#include "engine/measurehost.h"
#include "model/channel.h"
#include "model/sweepmodes.h"
#include "platform/event.h"

namespace ops
{
namespace
{
std::atomic<bool> g_autoRunning{false};

constexpr int kCalProgressPane = 1; // of the main status bar
constexpr int kSliceMs = 20;
// How long a request the measurement thread took is waited for after it stopped.
constexpr int kStoppedLimitMs = 10000;
constexpr int kPorts = 4;
} // namespace

bool RfOutputOn()
{
    return EngineState().rfOutputSetting.load() != 0;
}

bool CanMeasurePortExtension(const CChannel& channel)
{
    return channel.SweepTypeSetting() != SweepType::PowerSweep && channel.GetPoints() >= 2 && RfOutputOn();
}

bool ClaimAutoPortExtension()
{
    return !g_autoRunning.exchange(true);
}

void ReleaseAutoPortExtension()
{
    g_autoRunning = false;
}

int RunAutoPortExtension(IPortExtensionHost& host, const PortExtAutoParam& param)
{
    host.SetStatusPane(kCalProgressPane, 1);
    CChannel* channel = host.GetChannel(param.channel);
    if (!channel || param.ports.empty() || !CanMeasurePortExtension(*channel))
    {
        host.SetStatusPane(kCalProgressPane, 0);
        return 0;
    }
    std::vector<std::pair<int, int>> pairs;
    for (int p : param.ports)
        if (p >= 1 && p <= kPorts)
            pairs.push_back({p, p});
    channel->SetPortExtensionPorts(std::move(pairs));

    const platform::EventHandle event = platform::CreateEvent("NorvaneCalReadOKCompletedEvent");
    const uint32_t before = host.PortExtensionServed().load();
    const uint32_t failedBefore = host.PortExtensionFailed().load();
    host.PortExtensionRequest().store(PortExtensionRequestOf(param.channel));
    // After the request: a measurement thread waiting for a manual or bus
    // trigger runs a pass for it at once (else at its next look at the
    // requests, within a slice of its wait).
    if (host.GetTriggerSource() != CodeOf(TriggerSource::Internal))
        host.SignalTrigSingle();
    bool served = false;
    std::chrono::steady_clock::time_point stoppedAt{};
    for (;;)
    {
        if (host.PortExtensionServed().load() != before)
        {
            served = true;
            break;
        }
        // A stopped measurement thread never serves it: the request is
        // withdrawn unless the thread took it already; then it answers
        // within its own device time-outs, or never once it has ended.
        if (!host.IsMeasurementRunning())
        {
            const auto now = std::chrono::steady_clock::now();
            if (host.PortExtensionRequest().exchange(0) != 0)
                break;
            if (stoppedAt == std::chrono::steady_clock::time_point{})
                stoppedAt = now;
            else if (now - stoppedAt > std::chrono::milliseconds(kStoppedLimitMs))
                break;
        }
        else
            stoppedAt = {};
        if (event)
            event->Wait(kSliceMs);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
    }
    host.SetStatusPane(kCalProgressPane, 0);
    // A sweep that ended early leaves the extensions as they were.
    if (!served || host.PortExtensionFailed().load() != failedBefore)
        return 0;
    if (channel->GetPortExtState() == 0)
        channel->SetPortExtState(1);
    for (int p : param.ports)
        if (p >= 1 && p <= kPorts)
        {
            channel->SetPortLoss1On(p - 1, 1);
            channel->SetPortLoss2On(p - 1, 1);
        }
    return 1;
}
} // namespace ops
