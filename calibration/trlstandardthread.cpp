#include "calibration/trlstandardthread.h"

#include <string>

#include "calibration/calstandardthread.h"
#include "core/utils.h"
#include "model/channel.h"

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
    if (p1 < 1 || p2 > CChannel::kPorts || p1 >= p2)
        return -1;
    return GetPortPairHalfIndex(p2, p1);
}

// Sets (or clears) the flags the step of `kind` stands for; `pair` is the
// pair the readings went to, `side` the reflect's side (0 p1, 1 p2).
void MarkTrl(CChannel& channel, int kind, int pair, int side, int on)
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

StandardStep TrlStep(const CalStandardThreadParam& param, CChannel& channel)
{
    const int kind = param.kind;
    const int port = param.port;
    const std::pair<int, int> portPair = param.portPair;
    // The reflect's pair is the channel's selected one; the other kinds
    // carry theirs. The readings go to the pair of the block's ports, so
    // the two must agree.
    const int pair = kind == kCalKindTrlReflect ? channel.GetTrlPairIndex() : port;
    const int side = port == portPair.second ? 1 : 0;
    StandardStep step;
    step.valid = IsTrlKind(kind) && PairIndexOf(portPair) >= 0 && pair == PairIndexOf(portPair) &&
                 (kind != kCalKindTrlReflect || port == portPair.first || port == portPair.second);
    step.paths = StandardPathList(kind, port, portPair);
    step.mark = [&channel, kind, pair, side](int on) { MarkTrl(channel, kind, pair, side, on); };
    step.logName = "TRL standard " + std::to_string(kind) + " of ports " + std::to_string(portPair.first) +
                   "-" + std::to_string(portPair.second);
    return step;
}
} // namespace

int TrlStandardMeasureThread(CalStandardThreadParam* param)
{
    return RunStandardThread(param, &TrlStep);
}
