// SOURce: the channel's source power, power-sweep range, the slope queries and the
// attenuator expressed through the power-sweep range. Every test port
// sources the channel's one power level: the port levels are coupled.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/channel.h"
#include "remote/commands/scpimeasure.h"
#include "remote/commands/scpirangeview.h"
#include "remote/commands/scpiroots.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
enum Code : std::uint32_t
{
    kPowerSet = 991,
    kPowerQuery = 992,
    kPowerCenterSet = 993,
    kPowerCenterQuery = 994,
    kPowerSlopeQuery = 996,
    kPowerSlopeStateQuery = 998,
    kPowerSpanSet = 999,
    kPowerSpanQuery = 1000,
    kPowerStartSet = 1001,
    kPowerStartQuery = 1002,
    kPowerStopSet = 1003,
    kPowerStopQuery = 1004,
    kAttenuationSet = 1005,
    kAttenuationQuery = 1006,
    kPortCoupleQuery = 1010,
    kPortPowerQuery = 1012,
};

using W = ScpiWords;
using P = ScpiParam;

// SOUR:POW:PORT<n>: the port in the PORT node's suffix.
constexpr ScpiStep kPortOfNode3[] = {ScpiSuffixStep(2, 4, ScpiField::Index1)};

constexpr ScpiHeaderRow kSourceRows[] = {
    {2, false, W{"POW"}, kPowerQuery, kPowerSet, P::Real, 3},
    {3, false, W{"POW", "CENT"}, kPowerCenterQuery, kPowerCenterSet, P::Real},
    // The ports have no level of their own and no coupling to switch: only
    // the queries, which answer the channel's level and "coupled".
    ScpiHeaderRow{3, false, W{"POW", "PORT"}, kPortPowerQuery, kScpiUndefined}.Steps(kPortOfNode3),
    {3, false, W{"POW", "ATT"}, kAttenuationQuery, kAttenuationSet, P::Int, 3},
    {4, false, W{"POW", "ATT", "DATA"}, kAttenuationQuery, kAttenuationSet, P::Int},
    {4, false, W{"POW", "PORT", "COUP"}, kPortCoupleQuery, kScpiUndefined},
    {5, false, W{"POW", "LEV", "IMM", "AMPL"}, kPowerQuery, kPowerSet, P::Real},
    {3, false, W{"POW", "SPAN"}, kPowerSpanQuery, kPowerSpanSet, P::Real},
    {3, false, W{"POW", "STAR"}, kPowerStartQuery, kPowerStartSet, P::Real},
    {3, false, W{"POW", "STOP"}, kPowerStopQuery, kPowerStopSet, P::Real},
    // No power slope reaches the instrument (the sweep has one source
    // power a segment): only the queries, which answer the channel's stored
    // slope and state.
    {3, false, W{"POW", "SLOP"}, kPowerSlopeQuery, kScpiUndefined},
    {4, false, W{"POW", "SLOP", "STAT"}, kPowerSlopeStateQuery, kScpiUndefined},
    {5, false, W{"POW", "LEV", "SLOP", "STAT"}, kPowerSlopeStateQuery, kScpiUndefined},
    {5, false, W{"POW", "LEV", "SLOP", "DATA"}, kPowerSlopeQuery, kScpiUndefined},
};

constexpr ScpiRowTable kSourceTable{kSourceRows};

// SOUR<ch>: the channel in the root's suffix; the root alone is no command.
constexpr ScpiStep kRootChannel[] = {ScpiSuffixStep(0, 4, ScpiField::Channel), kScpiCheckChannel};
constexpr ScpiHeaderRow kRootRows[] = {
    ScpiSubtree(2, W{}, kSourceTable).Steps(kRootChannel),
};

std::string g_reply;

void SendReal(double value)
{
    ScpiAppendReal(g_reply, value);
    ScpiSendReply(g_reply);
}

void SendText(const char* format, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    g_reply = text;
    ScpiSendReply(g_reply);
}

// Start, stop, center or span of the power sweep's range.
void PowerRangeOperation(CChannel& channel, int code, double value)
{
    CScpiHost& host = ScpiHost();
    const double lo = host.MinSourcePower(), hi = host.MaxSourcePower();
    const bool spanCode = code == kPowerSpanSet;
    if (!ScpiCheckRange(value, spanCode ? 0.0 : lo, spanCode ? hi - lo : hi))
        return;
    switch (code)
    {
    case kPowerStartSet:
        ops::SetPowerStart(channel, value);
        break;
    case kPowerStopSet:
        ops::SetPowerStop(channel, value);
        break;
    case kPowerCenterSet:
        ops::SetPowerCenter(channel, value);
        break;
    default:
        ops::SetPowerSpan(channel, value);
        break;
    }
    ScpiShowPowerRange(channel);
}

int Attenuation(const CChannel& channel)
{
    const double start = channel.GetPowerSweepStart(), stop = channel.GetPowerSweepStop();
    if (stop - start == 15 && stop <= 0 && static_cast<long>(stop) % 5 == 0)
        return static_cast<int>(std::fabs(stop));
    return -1;
}
} // namespace

void ScpiExecSource(const ScpiNodeList&, ScpiCommandRecord& record)
{
    g_reply.clear();
    if (!ScpiCheckChannel(record.channel))
        return;
    CChannel* channel = ScpiChannel(record.channel);
    if (!channel)
        return;
    CScpiHost& host = ScpiHost();
    const int ch = record.channel - 1;
    CChannelSweepParameter& sweep = *channel->GetSweepParameters();
    const double start = channel->GetPowerSweepStart(), stop = channel->GetPowerSweepStop();
    switch (record.code)
    {
    case kPowerSet:
    {
        if (channel->SweepTypeSetting() == SweepType::PowerSweep)
            return;
        const double level =
            std::clamp(record.realValue, double(host.MinSourcePower()), double(host.MaxSourcePower()));
        sweep.SetPower(level);
        sweep.SetChanged(1);
        char text[48];
        std::snprintf(text, sizeof text, "%.2f dBm", sweep.GetPower());
        host.SetStatusLabel(ch, 3, text);
        host.RefreshPage("Power");
        return;
    }
    case kPowerQuery:
        SendReal(sweep.GetPower());
        return;
    case kPowerCenterSet:
    case kPowerSpanSet:
    case kPowerStartSet:
    case kPowerStopSet:
        PowerRangeOperation(*channel, static_cast<int>(record.code), record.realValue);
        return;
    case kPowerCenterQuery:
        SendReal((start + stop) / 2);
        return;
    case kPowerSlopeQuery:
        SendReal(channel->GetPowerSlope());
        return;
    case kPowerSlopeStateQuery:
        SendText("%d", channel->GetPowerSlopeState());
        return;
    case kPowerSpanQuery:
        SendReal(stop - start);
        return;
    case kPowerStartQuery:
        SendReal(start);
        return;
    case kPowerStopQuery:
        SendReal(stop);
        return;
    case kAttenuationSet:
        if (record.intValue < 0 || record.intValue > 35 || record.intValue % 5 != 0)
        {
            ScpiPushError(-222);
            return;
        }
        // Start first: a start above the old stop takes the stop along,
        // and the stop then lands above the start.
        ops::SetPowerStart(*channel, -record.intValue - 15.0);
        ops::SetPowerStop(*channel, static_cast<double>(-record.intValue));
        ScpiShowPowerRange(*channel);
        return;
    case kAttenuationQuery:
    {
        const int a = Attenuation(*channel);
        SendText(a < 0 ? "%d" : "%+-d", a);
        return;
    }
    case kPortCoupleQuery:
        g_reply = "+1";
        ScpiSendReply(g_reply);
        return;
    case kPortPowerQuery:
        if (ScpiCheckPort(record.index1, host.TestPortCount()))
            SendReal(sweep.GetPower());
        return;
    default:
        return;
    }
}

namespace
{
constexpr ScpiRoot kRoots[] = {
    {ScpiRootRank::Source, ScpiRootTest::Contains, "SOUR", kRootRows},
};
constexpr ScpiCodeSpan kCodes[] = {{kPowerSet, kPortPowerQuery}};
constexpr ScpiCommandGroup kGroup{"SOURce", kRoots, kCodes, ScpiExecSource};
} // namespace

const ScpiCommandGroup& ScpiSourceGroup()
{
    return kGroup;
}
