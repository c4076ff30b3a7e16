// SOURce: the channel's source power, power-sweep range, slope and the
// attenuator expressed through the power-sweep range.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/graphdlgcontainer.h"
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
using W = std::array<const char*, 5>;
using P = ScpiParam;

constexpr ScpiHeaderRow kSourceRows[] = {
    {2, false, W{"POW"}, 992, 991, P::Real, 3},
    {3, false, W{"POW", "CENT"}, 994, 993, P::Real},
    {3, false, W{"POW", "PORT"}, 1012, 1011, P::Real},
    {3, false, W{"POW", "ATT"}, 1006, 1005, P::Int, 3},
    {4, false, W{"POW", "ATT", "DATA"}, 1006, 1005, P::Int},
    {4, false, W{"POW", "ATT", "AUTO"}, 1008, 1007, P::Bool, 4, true},
    {4, false, W{"POW", "PORT", "COUP"}, 1010, 1009, P::Bool, 4, true},
    {5, false, W{"POW", "LEV", "IMM", "AMPL"}, 992, 991, P::Real},
    {3, false, W{"POW", "SPAN"}, 1000, 999, P::Real},
    {3, false, W{"POW", "STAR"}, 1002, 1001, P::Real},
    {3, false, W{"POW", "STOP"}, 1004, 1003, P::Real},
    {3, false, W{"POW", "SLOP"}, 996, 995, P::Real},
    {4, false, W{"POW", "SLOP", "STAT"}, 998, 997, P::Bool},
    {5, false, W{"POW", "LEV", "SLOP", "STAT"}, 998, 997, P::Bool},
    {5, false, W{"POW", "LEV", "SLOP", "DATA"}, 996, 995, P::Real},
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
void PowerRangeOperation(CGraphDlgContainer& channel, int code, double value)
{
    CScpiHost& host = ScpiHost();
    const double lo = host.MinSourcePower(), hi = host.MaxSourcePower();
    const bool spanCode = code == 999;
    if (!ScpiCheckRange(value, spanCode ? 0.0 : lo, spanCode ? hi - lo : hi))
        return;
    switch (code)
    {
    case 1001:
        ops::SetPowerStart(channel, value);
        break;
    case 1003:
        ops::SetPowerStop(channel, value);
        break;
    case 993:
        ops::SetPowerCenter(channel, value);
        break;
    default:
        ops::SetPowerSpan(channel, value);
        break;
    }
    ScpiShowPowerRange(channel);
}

int Attenuation(const CGraphDlgContainer& channel)
{
    const double start = channel.GetPowerSweepStart(), stop = channel.GetPowerSweepStop();
    if (stop - start == 15 && stop <= 0 && static_cast<long>(stop) % 5 == 0)
        return static_cast<int>(std::fabs(stop));
    return -1;
}
} // namespace

int ScpiDecodeSource(ScpiCommandRecord& record)
{
    if (ScpiHeaderNodes.size() < 2)
        return ScpiUndefinedHeader();
    record.channel = 1;
    if (ScpiHeaderNodes.front().size() > 4)
        ScpiGetHeaderSuffix(ScpiHeaderNodes.front(), 4, record.channel);
    if (!ScpiCheckChannel(record.channel))
        return 0;
    if (!ScpiDecodeByTable(kSourceRows, record))
        return 0;
    if (record.code == 1011 || record.code == 1012)
        ScpiGetHeaderSuffix(ScpiHeaderNodes[2], 4, record.index1);
    return 1;
}

void ScpiExecSource(ScpiCommandRecord& record)
{
    g_reply.clear();
    if (!ScpiCheckChannel(record.channel))
        return;
    CGraphDlgContainer* channel = ScpiChannel(record.channel);
    if (!channel)
        return;
    CScpiHost& host = ScpiHost();
    const int ch = record.channel - 1;
    CChannelSweepParameter& sweep = *channel->GetSweepParameters();
    const double start = channel->GetPowerSweepStart(), stop = channel->GetPowerSweepStop();
    switch (record.code)
    {
    case 991:
    {
        if (channel->GetSweepType() == 4)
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
    case 992:
        SendReal(sweep.GetPower());
        return;
    case 993:
    case 999:
    case 1001:
    case 1003:
        PowerRangeOperation(*channel, static_cast<int>(record.code), record.realValue);
        return;
    case 994:
        SendReal((start + stop) / 2);
        return;
    case 995:
        if (ScpiCheckRange(record.realValue, -2, 2))
        {
            channel->SetPowerSlope(record.realValue);
            sweep.SetChanged(1);
            host.RefreshPage("Power");
        }
        return;
    case 996:
        SendReal(channel->GetPowerSlope());
        return;
    case 997:
        channel->SetPowerSlopeState(record.intValue != 0);
        sweep.SetChanged(1);
        host.RefreshPage("Power");
        return;
    case 998:
        SendText("%d", channel->GetPowerSlopeState());
        return;
    case 1000:
        SendReal(stop - start);
        return;
    case 1002:
        SendReal(start);
        return;
    case 1004:
        SendReal(stop);
        return;
    case 1005:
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
    case 1006:
    {
        const int a = Attenuation(*channel);
        SendText(a < 0 ? "%d" : "%+-d", a);
        return;
    }
    case 1008:
        g_reply = "+1";
        ScpiSendReply(g_reply);
        return;
    case 1010:
        g_reply = "+0";
        ScpiSendReply(g_reply);
        return;
    case 1012:
        SendReal(0.0);
        return;
    default:
        return; // 1007, 1009, 1011: accepted without an effect
    }
}
