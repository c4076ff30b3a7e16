// SENSe port extensions: SENS<ch>:CORR:EXT, the state and per port the
// delay, the losses and the loss at DC, and SENS<ch>:CORR:EXT:AUTO, the
// automatic port extension, which runs the Auto Port Extension page's worker
// on a thread of its own.

#include <algorithm>
#include <string>
#include <thread>

#include "calibration/calstandardthread.h"
#include "engine/enginestate.h"
#include "model/channel.h"
#include "ops/portextension.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
// Command codes of the port extensions.
enum : std::uint32_t
{
    kExtState = 613,
    kExtStateQuery = 614,
    kExtLossOn = 632,
    kExtLossOnQuery = 633,
    kExtLoss = 634,
    kExtLossQuery = 635,
    kExtFreq = 636,
    kExtFreqQuery = 637,
    kExtLdc = 638,
    kExtLdcQuery = 639,
    kExtDelay = 640,
    kExtDelayQuery = 641,
    kExtWaveCutoffQuery = 647,
    kExtWaveLast = kExtWaveCutoffQuery, // the last code of the port extensions
    kAutoDcofQuery = 618,
    kAutoConf = 619,
    kAutoConfQuery = 620,
    kAutoMeasure = 621,
    kAutoMeasureQuery = 622,
    kAutoReset = 623,
    kAutoLossQuery = 625,
    kAutoPort = 626,
    kAutoPortQuery = 627,
    kAutoStartQuery = 629,
    kAutoStopQuery = 631,
};

using W = ScpiWords;
using P = ScpiParam;
constexpr auto kU = kScpiUndefined;
constexpr const char* kAny = nullptr;

// SENS:CORR:EXT:AUTO:PORT<n>: the port in the keyword; the set form without
// its parameter is no command.
int ReadAutoPort(const ScpiNodeList& header, ScpiCommandRecord& record)
{
    const std::string& node = header[4];
    if (ScpiIsQuery(header))
        return ScpiGetHeaderSuffix(node, 4, record.index1);
    const std::size_t blank = node.find(' ');
    if (blank == std::string::npos || blank < 4)
        return ScpiUndefinedHeader(header);
    ScpiGetHeaderSuffix(node.substr(0, blank), 4, record.index1);
    return ScpiParseBool(node, 4, record.intValue);
}

// SENS:CORR:EXT:AUTO:<node 5>, in the order it is tested.
constexpr ScpiHeaderRow kAutoRows[] = {
    {5, false, W{kAny, kAny, kAny, "RES"}, kU, kAutoReset},
    ScpiHeaderRow{5, false, W{kAny, kAny, kAny, "PORT"}, kAutoPortQuery, kAutoPort}.Reads(ReadAutoPort),
    {5, false, W{kAny, kAny, kAny, "MEAS"}, kAutoMeasureQuery, kAutoMeasure, P::String},
    // The run always takes the losses and never a DC offset, over the
    // channel's sweep (the span CONF sets is kept and reported only): only
    // the queries of these.
    {5, false, W{kAny, kAny, kAny, "LOSS"}, kAutoLossQuery, kScpiUndefined},
    {5, false, W{kAny, kAny, kAny, "CONF"}, kAutoConfQuery, kAutoConf, P::String},
    {5, false, W{kAny, kAny, kAny, "DCOF"}, kAutoDcofQuery, kScpiUndefined},
    {5, false, W{kAny, kAny, kAny, "STAR"}, kAutoStartQuery, kScpiUndefined},
    {5, false, W{kAny, kAny, kAny, "STOP"}, kAutoStopQuery, kScpiUndefined},
};
constexpr ScpiRowTable kAutoTable{kAutoRows};

// SENS:CORR:EXT:PORT<p>:<value><n>: the loss number in node 5's suffix.
constexpr ScpiHeaderRow kPortValueRows[] = {
    {5, false, W{kAny, kAny, kAny, "INCL"}, kExtLossOnQuery, kExtLossOn, P::Bool},
    {6, false, W{kAny, kAny, kAny, "INCL", "STAT"}, kExtLossOnQuery, kExtLossOn, P::Bool},
    {5, false, W{kAny, kAny, kAny, "TIME"}, kExtDelayQuery, kExtDelay, P::Real},
    {5, false, W{kAny, kAny, kAny, "LOSS"}, kExtLossQuery, kExtLoss, P::Real},
    {5, false, W{kAny, kAny, kAny, "FREQ"}, kExtFreqQuery, kExtFreq, P::Real},
    {5, false, W{kAny, kAny, kAny, "LDC"}, kExtLdcQuery, kExtLdc, P::Real, 3},
    // The ports are coax: no waveguide cut-off, only its query.
    {6, false, W{kAny, kAny, kAny, "WAV", "CUT"}, kExtWaveCutoffQuery, kScpiUndefined},
};
constexpr ScpiRowTable kPortValueTable{kPortValueRows};
constexpr ScpiStep kLossNumber[] = {ScpiSuffixStep(4, 4, ScpiField::Index2)};

// SENS:CORR:EXT:PORT<p>: the port in node 4's suffix; alone, the delay.
constexpr ScpiHeaderRow kPortRows[] = {
    {4, false, W{}, kExtDelayQuery, kExtDelay, P::Real},
    ScpiSubtree(5, W{}, kPortValueTable).Steps(kLossNumber),
};
constexpr ScpiRowTable kPortTable{kPortRows};
constexpr ScpiStep kPortNumber[] = {ScpiSuffixStep(3, 4, ScpiField::Index1)};

// SENS:CORR:EXT: the state, the automatic extension and the ports.
constexpr ScpiHeaderRow kExtensionRows[] = {
    {3, false, W{}, kExtStateQuery, kExtState, P::Bool, 3},
    {4, false, W{kAny, kAny, "STAT!PORT"}, kExtStateQuery, kExtState, P::Bool},
    ScpiHeaderRow{5, false, W{kAny, kAny, "AUTO"}, kScpiUndefined, kScpiUndefined}.Then(kAutoTable),
    ScpiSubtree(4, W{kAny, kAny, "PORT"}, kPortTable).Steps(kPortNumber),
};

// The pages that show the port extensions: the Port Extensions, Loss and
// Auto Port Extension pages, and for the on/off state the Calibration page.
void RefreshExtensionPages(bool state)
{
    ScpiHost().RefreshPage("PortExtensions");
    if (state)
        ScpiHost().RefreshPage("Calibration");
}

void SendReal(double value)
{
    std::string reply;
    ScpiAppendReal(reply, value);
    ScpiSendReply(reply);
}

// Port extensions: every port and loss number checked before the arrays
// are touched, in the order each command checks them. True when a setting
// was changed.
bool PortExtension(CChannel& channel, const ScpiCommandRecord& record)
{
    const int port = record.index1;
    const int loss = record.index2;
    const bool portOk = port >= 1 && port <= std::min(ScpiHost().TestPortCount(), CChannel::kPorts);
    const auto checkPort = [&]
    {
        if (!portOk)
            ScpiPushError(49);
        return portOk;
    };
    const auto checkLoss = [&]
    {
        if (loss != 1 && loss != 2)
            ScpiPushError(-114);
        return loss == 1 || loss == 2;
    };
    const int p = port - 1;
    // The correction reads the port extensions under the channel's data lock.
    std::lock_guard lock(channel.GetDataCritSect());
    switch (record.code)
    {
    case kExtState:
        channel.SetPortExtState(record.intValue ? 1 : 0);
        return true;
    case kExtStateQuery:
        ScpiSendNumber("%d", channel.GetPortExtState());
        break;
    case kExtDelay:
        if (!checkPort() || !ScpiCheckRange(record.realValue, -10.0, 10.0))
            return false;
        channel.SetPortExtValue(p, record.realValue);
        return true;
    case kExtDelayQuery:
        if (checkPort())
            SendReal(channel.GetPortExtValue(p));
        break;
    case kExtLossOn:
        if (!checkPort() || !checkLoss())
            return false;
        loss == 1 ? channel.SetPortLoss1On(p, record.intValue) : channel.SetPortLoss2On(p, record.intValue);
        return true;
    case kExtLossOnQuery:
        if (checkPort() && checkLoss())
            ScpiSendNumber("%d", loss == 1 ? channel.GetPortLoss1On(p) : channel.GetPortLoss2On(p));
        break;
    case kExtLoss:
        if (!checkPort() || !ScpiCheckRange(record.realValue, -90.0, 90.0) || !checkLoss())
            return false;
        loss == 1 ? channel.SetPortLoss1(p, record.realValue) : channel.SetPortLoss2(p, record.realValue);
        return true;
    case kExtLossQuery:
        if (checkPort() && checkLoss())
            SendReal(loss == 1 ? channel.GetPortLoss1(p) : channel.GetPortLoss2(p));
        break;
    case kExtFreq:
        if (!ScpiCheckRange(record.realValue, ScpiHost().MinFrequency(), ScpiHost().MaxFrequency()) ||
            !checkPort() || !checkLoss())
            return false;
        loss == 1 ? channel.SetPortFreq1(p, record.realValue) : channel.SetPortFreq2(p, record.realValue);
        return true;
    case kExtFreqQuery:
        // A bad port answers empty (the link then queues -400).
        if (!checkPort())
            ScpiSendReply("");
        else if (checkLoss())
            SendReal(loss == 1 ? channel.GetPortFreq1(p) : channel.GetPortFreq2(p));
        break;
    case kExtLdc:
        if (!ScpiCheckRange(record.realValue, -90.0, 90.0) || !checkPort())
            return false;
        channel.SetPortLossAtDc(p, record.realValue);
        return true;
    case kExtLdcQuery:
        if (!checkPort())
            ScpiSendReply("");
        else
            SendReal(channel.GetPortLossAtDc(p));
        break;
    case kExtWaveCutoffQuery:
        ScpiSendReply("0");
        break;
    default:
        break;
    }
    return false;
}

// The remote automatic port extension: the Auto Port Extension page's run
// on a thread of its own, one run in the program at a time.
class RemoteAutoExtensionWorker
{
  public:
    ~RemoteAutoExtensionWorker() { Join(); }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Start(ops::PortExtAutoParam param)
    {
        if (IsCalChannelBusy(param.channel) || !ops::ClaimAutoPortExtension())
            return false;
        Join();
        m_param = std::move(param);
        const bool held = HoldRemoteCalFlag(); // until the extension is measured
        ScpiHost().SetOpcFlag(0);
        m_thread = std::thread(
            [this, held]
            {
                if (!ops::RunAutoPortExtension(ScpiPortExtensionHost(), m_param))
                    ScpiPushError(-200, "Port extension not measured", false);
                ReleaseRemoteCalFlag(held);
                ops::ReleaseAutoPortExtension();
                ScpiHost().RefreshPage("PortExtensions");
                ScpiHost().EndRemoteMeasurement();
            });
        return true;
    }

  private:
    std::thread m_thread;
    ops::PortExtAutoParam m_param;
};

RemoteAutoExtensionWorker& AutoWorker()
{
    static RemoteAutoExtensionWorker worker;
    return worker;
}

// SENS:CORR:EXT:AUTO: the port selection, the measurement, the reset and
// the span setting.
void AutoExtension(CChannel& channel, const ScpiCommandRecord& record)
{
    const int ports = std::min(ScpiHost().TestPortCount(), CChannel::kPorts);
    static const char* const kSpans[] = {"CSPN", "AMKR", "USPN"};
    const auto spanText = [&]
    {
        const int span = channel.GetSpanMode();
        return std::string(span >= 0 && span <= 2 ? kSpans[span] : kSpans[0]);
    };
    switch (record.code)
    {
    case kAutoReset:
    {
        {
            // The correction reads the port extensions under the channel's data lock.
            std::lock_guard lock(channel.GetDataCritSect());
            channel.SetPortExtState(0);
            for (int p = 0; p < ports; ++p)
            {
                channel.SetPortExtValue(p, 0);
                channel.SetPortLoss1(p, 0);
                channel.SetPortLoss2(p, 0);
                channel.SetPortFreq1(p, 0);
                channel.SetPortFreq2(p, 0);
                channel.SetPortLossAtDc(p, 0);
                channel.SetPortLoss1On(p, 0);
                channel.SetPortLoss2On(p, 0);
            }
        }
        RefreshExtensionPages(true);
        break;
    }
    case kAutoPort:
    case kAutoPortQuery:
        if (!ScpiCheckPort(record.index1, ports))
            break;
        if (record.code == kAutoPortQuery)
            ScpiSendNumber("%d", channel.GetAutoPortExtSelected(record.index1 - 1));
        else
        {
            channel.SetAutoPortExtSelected(record.index1 - 1, record.intValue ? 1 : 0);
            ScpiHost().RefreshPage("AutoPortExtension");
        }
        break;
    case kAutoMeasure:
    {
        // An open and a short give the same measurement.
        if (!ScpiIsWord(record.text, "OPEN") && !ScpiIsWord(record.text, "SHORt"))
        {
            ScpiPushError(-200);
            break;
        }
        ops::PortExtAutoParam param;
        param.channel = record.channel - 1;
        for (int p = 0; p < ports; ++p)
            if (channel.GetAutoPortExtSelected(p))
                param.ports.push_back(p + 1);
        if (param.ports.empty())
            ScpiPushError(-200, "No port selected");
        else if (!ops::RfOutputOn())
            ScpiPushError(-200, ops::kRfOutputOffText);
        else if (!ops::CanMeasurePortExtension(channel))
            ScpiPushError(-200);
        else if (!AutoWorker().Start(std::move(param)))
            ScpiPushError(-200, "Calibration in progress");
        break;
    }
    case kAutoMeasureQuery:
        ScpiSendReply("OPEN");
        break;
    case kAutoLossQuery:
        ScpiSendReply("1");
        break;
    case kAutoDcofQuery:
        ScpiSendReply("0");
        break;
    case kAutoConf:
    {
        const auto* it = std::find_if(std::begin(kSpans), std::end(kSpans),
                                      [&](const char* span) { return ScpiIsWord(record.text, span); });
        if (it == std::end(kSpans))
        {
            ScpiPushError(-220);
            break;
        }
        channel.SetSpanMode(int(it - std::begin(kSpans)));
        ScpiHost().RefreshPage("PortExtensions");
        ScpiHost().RefreshPage("Calibration");
        break;
    }
    case kAutoConfQuery:
    case kAutoStartQuery:
    case kAutoStopQuery:
        ScpiSendReply(spanText());
        break;
    default:
        break;
    }
}
} // namespace

constexpr ScpiRowTable kScpiSenseExtensionTable{kExtensionRows};

bool ScpiIsPortExtensionCode(std::uint32_t code)
{
    return code >= kExtState && code <= kExtWaveLast;
}

bool ScpiSensePortExtension(CChannel& channel, const ScpiNodeList& /*header*/, const ScpiCommandRecord& record)
{
    if (!ScpiIsPortExtensionCode(record.code))
        return false;
    if (record.code >= kAutoDcofQuery && record.code <= kAutoStopQuery)
    {
        AutoExtension(channel, record);
        return true;
    }
    if (PortExtension(channel, record))
        RefreshExtensionPages(record.code == kExtState);
    return true;
}

void ScpiJoinAutoExtension()
{
    AutoWorker().Join();
}
