#include "calibration/trlstandardthread.h"

#include <string>

#include "app/services/logs.h"
#include "app/services/utils.h"
#include "calibration/calstandardthread.h"
#include "model/graphdlgcontainer.h"

namespace
{
bool IsTrlKind(int kind)
{
    return kind >= kCalKindTrlThru && kind <= kCalKindTrlThru2;
}

// The TRL pair index of ports p1 < p2, or -1.
int PairIndexOf(std::pair<int, int> ports)
{
    const auto [p1, p2] = ports;
    if (p1 < 1 || p2 > CGraphDlgContainer::kPorts || p1 >= p2)
        return -1;
    return GetPortPairHalfIndex(p2, p1);
}

// Sets (or clears) the flags the step of `kind` stands for; `pair` is the
// pair the readings went to, `side` the reflect's side (0 p1, 1 p2).
void MarkTrl(CGraphDlgContainer& channel, int kind, int pair, int side, int on)
{
    switch (kind)
    {
    case kCalKindTrlThru:
    case kCalKindTrlThru2:
        channel.SetTrlThruMeasured(pair, on);
        break;
    case kCalKindTrlReflect:
        channel.SetTrlReflectMeasured(pair, side, on);
        break;
    case kCalKindTrlLineMatch:
        channel.SetTrlLineMeasured(pair, 0, on);
        channel.SetTrlLineMeasured(pair, 1, on);
        break;
    case kCalKindTrlLineForward:
        channel.SetTrlLineMeasured(pair, 0, on);
        break;
    case kCalKindTrlLineReverse:
        channel.SetTrlLineMeasured(pair, 1, on);
        break;
    default:
        break;
    }
}
} // namespace

int TrlStandardMeasureThread(CalStandardThreadParam* param)
{
    if (!param || !param->mainWindow)
        return 0;
    ICalibrationHost& host = *param->mainWindow;
    const int kind = param->kind;
    const int port = param->port;
    const std::pair<int, int> portPair = param->portPair;
    ICalStandardPage* page = param->page;
    CGraphDlgContainer* channel = host.GetChannel(param->channel);
    if (!channel)
        return 0;
    // The reflect's pair is the channel's selected one; the other kinds
    // carry theirs. The readings go to the pair of the block's ports, so
    // the two must agree.
    const int pair = kind == kCalKindTrlReflect ? channel->GetTrlPairIndex() : port;
    const int side = port == portPair.second ? 1 : 0;
    const bool valid = IsTrlKind(kind) && PairIndexOf(portPair) >= 0 && pair == PairIndexOf(portPair) &&
                       (kind != kCalKindTrlReflect || port == portPair.first || port == portPair.second);
    host.SetStatusPane(1, 1);
    if (page)
        page->SetMeasureKeysEnabled(0, false);
    int result = -3;
    if (valid)
    {
        if (host.GetTriggerSource() != 0)
            host.SignalTrigSingle();
        channel->SetCalMeasureKind(kind);
        const uint32_t id = channel->RequestStandardMeasurement(StandardPathList(kind, port, portPair), 0);
        result = WaitCalReadOk(host, *channel, id, g_CalStandardWaitLimitMs);
        MarkTrl(*channel, kind, pair, side, result == 0 ? 1 : 0);
    }
    const bool measured = result == 0;
    if (!measured)
        WriteUsbLog("TRL standard " + std::to_string(kind) + " of ports " + std::to_string(portPair.first) +
                    "-" + std::to_string(portPair.second) + " not measured, code=" + std::to_string(result));
    host.SetStatusPane(1, 0);
    if (page)
        page->SetMeasureKeysEnabled(1, measured);
    return measured ? 1 : 0;
}

std::thread StartTrlStandardThread(CalStandardThreadParam* param)
{
    return std::thread([param] { TrlStandardMeasureThread(param); });
}
