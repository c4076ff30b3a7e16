// Lookups and guards shared by the measurement command groups.
#include "remote/commands/scpimeasure.h"

#include <algorithm>
#include <cstdio>

#include "core/utils.h"
#include "model/channel.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpireply.h"

namespace
{
bool ChannelExists(int channel)
{
    const CScpiHost& host = ScpiHost();
    // The number must pass both host limits, so a channel below the maximum still fails when it
    // exceeds the current count.
    return channel >= 1 && channel <= host.MaxChannelCount() && channel <= host.GetChannelCount();
}
} // namespace

CChannel* ScpiChannel(int channel)
{
    if (!ChannelExists(channel))
        return nullptr;
    // The host counts models from 0, so channel 1 is model 0.
    return ScpiHost().GetChannelModel(channel - 1);
}

bool ScpiCheckChannelTrace(int channel, int trace)
{
    CChannel* c = ScpiChannel(channel);
    if (!c)
    {
        ScpiPushError(50);
        return false;
    }
    // The range test comes before the lookup, and an empty slot within the count also gives 51.
    if (trace < 1 || trace > c->GetTraceCount() || !c->GetTrace(trace - 1))
    {
        ScpiPushError(51);
        return false;
    }
    return true;
}

bool ScpiRecordTraceExists(const ScpiCommandRecord& record)
{
    return ScpiCheckChannelTrace(record.channel, record.trace);
}

int ScpiTraceIndex(int channel, int trace)
{
    CChannel* c = ScpiChannel(channel);
    if (!c)
        return -1;
    // Only -1 selects the active trace: 3 gives index 2, while 0 gives -1 and is rejected below.
    const int index = trace == -1 ? c->GetActiveTrace() : trace - 1;
    if (index < 0 || index >= c->GetTraceCount() || !c->GetTrace(index))
        return -1;
    return index;
}

CTrace* ScpiTrace(int channel, int trace)
{
    const int index = ScpiTraceIndex(channel, trace);
    return index < 0 ? nullptr : ScpiChannel(channel)->GetTrace(index);
}

bool ScpiReceiverPorts(const std::string& name, int& row, int& column)
{
    // Starting from zero makes a name that sets no ports fail the range check.
    int first = 0, second = 0;
    CUtils::GetReceiverName(name, &first, &second);
    // The limit stays within 1 to kPorts even if the host reports 0 ports.
    const int ports = std::clamp(ScpiHost().TestPortCount(), 1, CChannel::kPorts);
    if (first < 1 || first > ports || second < 1 || second > ports)
        return false;
    // Written only after both ports pass, so a failed call leaves the caller's values unchanged.
    row = first;
    column = second;
    return true;
}

ScpiSettingsGuard::ScpiSettingsGuard()
{
    ScpiHost().LockSettings();
}

ScpiSettingsGuard::~ScpiSettingsGuard()
{
    ScpiHost().UnlockSettings();
}

ScpiTraceSettingsGuard::ScpiTraceSettingsGuard()
{
    ScpiHost().LockTraceSettings();
}

ScpiTraceSettingsGuard::~ScpiTraceSettingsGuard()
{
    ScpiHost().UnlockTraceSettings();
}

void ScpiSendNumber(const char* pattern, int value)
{
    char text[24];
    // The pattern must consume exactly one int; output beyond 23 characters is cut off.
    std::snprintf(text, sizeof text, pattern, value);
    ScpiSendReply(text);
}
