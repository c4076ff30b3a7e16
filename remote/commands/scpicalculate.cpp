// CALCulate: the channel and trace a command addresses, the family its
// second node selects, and the trace definition commands (trace count,
// measured parameter, selection, source port, display format).
#include <cstdio>
#include <strings.h>

#include "model/graphdlgcontainer.h"
#include "ops/measurement.h"
#include "remote/commands/scpimeasure.h"
#include "remote/commands/scpiroots.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
std::string g_reply;

struct FormatMnemonic
{
    const char* longForm;
    const char* shortForm;
    const char* name;
};

constexpr FormatMnemonic kFormats[] = {
    {"MLOGARITHMIC", "MLOG", "Log Mag"},
    {"PHASE", "PHAS", "Phase"},
    {"GDELAY", "GDEL", "Group Delay"},
    {"SLINEAR", "SLIN", "Smith(Lin)"},
    {"SLOGARITHMIC", "SLOG", "Smith(Log)"},
    {"SCOMPLEX", "SCOM", "Smith(Re/Im)"},
    {"SMITH", "SMIT", "Smith(R+jX)"},
    {"SADMITTANCE", "SADM", "Smith(G+jB)"},
    {"PLINEAR", "PLIN", "Polar(Lin)"},
    {"PLOGARITHMIC", "PLOG", "Polar(Log)"},
    {"POLAR", "POL", "Polar(Re/Im)"},
    {"MLINEAR", "MLIN", "Lin Mag"},
    {"SWR", "SWR", "SWR"},
    {"REAL", "REAL", "Real"},
    {"IMAGINARY", "IMAG", "Imag"},
    {"UPHASE", "UPH", "Expand Phase"},
};

bool IsQueryNode(std::size_t i)
{
    return ScpiNodeContains(i, "?");
}

int ParseTraceSuffix(ScpiCommandRecord& record)
{
    return ScpiGetHeaderSuffix(ScpiHeaderNodes[1], 3, record.trace);
}

int DecodeFormat(ScpiCommandRecord& record)
{
    if (IsQueryNode(1))
    {
        record.code = 149;
        return 1;
    }
    record.code = 150;
    return ScpiParseString(ScpiHeaderNodes[1], 4, record.text);
}

int DecodeParameter(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    const std::string& node3 = ScpiHeaderNodes[2];
    const bool query = IsQueryNode(2);
    if (n == 3 && ScpiNodeContains(2, "COUN"))
    {
        record.code = query ? 252 : 251;
        return query ? 1 : ScpiParseInt(node3, 4, record.intValue);
    }
    if (n == 3 && ScpiNodeContains(2, "DEF"))
    {
        ParseTraceSuffix(record);
        record.code = query ? 254 : 253;
        return query ? 1 : ScpiParseString(node3, 3, record.text);
    }
    if (n == 3 && ScpiNodeContains(2, "SPOR"))
    {
        ParseTraceSuffix(record);
        record.code = query ? 257 : 256;
        return query ? 1 : ScpiParseString(node3, 3, record.text);
    }
    if (ScpiNodeContains(2, "SEL"))
    {
        ParseTraceSuffix(record);
        record.code = 255;
        return 1;
    }
    if (ScpiNodeContains(2, "TRAN") && n >= 4 && ScpiNodeContains(3, "SPOR"))
    {
        ParseTraceSuffix(record);
        if (IsQueryNode(3))
        {
            record.code = 259;
            return 1;
        }
        record.code = 258;
        return ScpiParseString(ScpiHeaderNodes[3], 3, record.text);
    }
    return ScpiUndefinedHeader();
}

int DecodeTraceList(ScpiCommandRecord& record)
{
    if (!ScpiParseString(ScpiHeaderNodes[2], 4, record.text))
        return 0;
    ScpiSplitList(record.text);
    if (ScpiParameterList.empty())
    {
        ScpiPushError(-220);
        return 0;
    }
    return 1;
}

int DecodeData(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    static constexpr struct
    {
        const char* word;
        std::uint32_t code;
    } kQueries[] = {{"XAX", 148},  {"FDAT", 139}, {"FMEM", 143}, {"SDAT", 144},
                    {"ALLF", 142}, {"MFD", 145},  {"MSD", 146},  {"SMEM", 147}};
    if (n == 3 && IsQueryNode(2))
        for (const auto& q : kQueries)
            if (ScpiNodeContains(2, q.word))
            {
                record.code = q.code;
                return q.code == 145 || q.code == 146 ? DecodeTraceList(record) : 1;
            }
    if (n == 4 && ScpiNodeContains(3, "X?"))
    {
        record.code = 140;
        return 1;
    }
    if (n == 4 && ScpiNodeContains(3, "Y?"))
    {
        record.code = 141;
        return 1;
    }
    return ScpiUndefinedHeader();
}

int DecodeHold(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n == 2)
        record.code = IsQueryNode(1) ? 415 : 414;
    else if (n == 3 && ScpiNodeContains(2, "TYPE"))
        record.code = IsQueryNode(2) ? 415 : 414;
    else if (n == 3 && ScpiNodeContains(2, "CLE"))
        record.code = 413;
    else
        return ScpiUndefinedHeader();
    return 1;
}

const FormatMnemonic* FindMnemonic(const std::string& word)
{
    for (const FormatMnemonic& f : kFormats)
        if (strcasecmp(word.c_str(), f.longForm) == 0 || strcasecmp(word.c_str(), f.shortForm) == 0)
            return &f;
    return nullptr;
}

const char* MnemonicOf(const std::string& formatName)
{
    for (const FormatMnemonic& f : kFormats)
        if (formatName == f.name)
            return f.shortForm;
    return "MLOG";
}

bool IsWave(const std::string& text)
{
    const int ports = ScpiHost().TestPortCount();
    return text.size() == 2 && (text[0] == 'a' || text[0] == 'b') && text[1] >= '1' && text[1] < '1' + ports;
}

// The stored form of an accepted name, or false when it is refused.
bool AcceptParameterName(const std::string& name, std::string& stored)
{
    const int ports = ScpiHost().TestPortCount();
    if (name.find_first_of("ab") != std::string::npos)
    {
        std::string waves = name;
        int source = 1;
        if (const auto comma = name.find(','); comma != std::string::npos)
        {
            waves = name.substr(0, comma);
            const char last = name.back();
            source = last >= '0' && last <= '9' ? last - '0' : 0;
            if (source < 1 || source > ports)
                return false;
        }
        if (const auto slash = waves.find('/'); slash != std::string::npos)
        {
            if (!IsWave(waves.substr(0, slash)) || !IsWave(waves.substr(slash + 1)))
                return false;
        }
        else if (!IsWave(waves))
            return false; // the engine measures only the waves of ports that exist
        stored = waves + "," + std::to_string(source);
        return true;
    }
    int row = 0, column = 0;
    if (!ScpiReceiverPorts(name, row, column))
        return false;
    stored = name;
    return true;
}

void DefineTraceParameter(int channel, int trace, const std::string& name)
{
    ScpiTraceSettingsGuard guard;
    if (!ScpiCheckChannelTrace(channel, trace))
        return;
    std::string stored;
    if (!AcceptParameterName(name, stored))
    {
        ScpiPushError(-220);
        return;
    }
    // As the Measurement page's keys: only a different name changes, and a
    // held or waiting channel is then measured once.
    CScpiHost& host = ScpiHost();
    if (ops::SetTraceParameter(*ScpiChannel(channel), trace - 1, stored))
        host.TraceParameterChanged(channel - 1, stored);
    host.RefreshPage("MainMenu");
}

// The parameter name of a trace, read under the settings event; false
// (with error 50 or 51 queued) when the channel or trace does not exist.
bool ParameterName(int channel, int trace, std::string& name)
{
    ScpiTraceSettingsGuard guard;
    if (!ScpiCheckChannelTrace(channel, trace))
        return false;
    name = ScpiTrace(channel, trace)->GetParameterName();
    return true;
}

void SelectTrace(int channel, int trace)
{
    if (!ScpiCheckChannelTrace(channel, trace))
        return;
    CScpiHost& host = ScpiHost();
    const int ch = channel - 1, t = trace - 1;
    if (host.GetActiveChannel() == ch && host.GetActiveTrace(ch) == t)
        return;
    // As the Display pages activate a trace: active trace, layout, the graph
    // that shows it with its scale, and the pages that follow it.
    host.ActivateTrace(ch, t);
    host.RefreshPage("ActiveTraceChannel");
}
} // namespace

int ScpiDecodeCalculate(ScpiCommandRecord& record)
{
    ScpiNodeList& nodes = ScpiHeaderNodes;
    if (nodes.size() < 2)
        return ScpiUndefinedHeader();
    record.channel = 1;
    if (nodes.front().size() > 4)
        ScpiGetHeaderSuffix(nodes.front(), 4, record.channel);
    if (!ScpiCheckChannel(record.channel))
        return 0;
    record.trace = -1;
    if (nodes.size() > 2 && ScpiNodeContains(1, "TRAC"))
    {
        ScpiGetHeaderSuffix(nodes[1], 4, record.trace);
        if (!ScpiCheckChannelTrace(record.channel, record.trace))
            return 0;
        nodes.erase(nodes.begin() + 1);
    }
    if (nodes.size() > 2 && ScpiNodeContains(1, "SEL"))
        nodes.erase(nodes.begin() + 1);
    const std::size_t n = nodes.size();
    if (ScpiNodeContains(1, "HOLD"))
        return DecodeHold(record);
    if (ScpiNodeContains(1, "CORR") && n >= 4)
        return ScpiDecodeCalcCorrection(record);
    if (ScpiNodeContains(1, "CONV"))
        return ScpiDecodeCalcConversion(record);
    if (ScpiNodeContains(1, "DATA"))
        return DecodeData(record);
    if (ScpiNodeContains(1, "RLIM"))
        return ScpiDecodeCalcRipple(record);
    if (ScpiNodeContains(1, "MATH") && !ScpiNodeContains(1, "MARK") && n == 3)
        return ScpiDecodeCalcMath(record);
    if (ScpiNodeContains(1, "LIM"))
        return ScpiDecodeCalcLimit(record);
    if (ScpiNodeContains(1, "FILT"))
        return ScpiDecodeCalcGate(record);
    if (!ScpiNodeContains(1, "MARK") && ScpiNodeContains(1, "TRAN"))
        return ScpiDecodeCalcTransform(record);
    if (!ScpiNodeContains(1, "MARK") && ScpiNodeContains(1, "SMO"))
        return ScpiDecodeCalcSmoothing(record);
    if (ScpiNodeContains(1, "FORM") && n == 2)
        return DecodeFormat(record);
    if (ScpiNodeContains(1, "MST"))
        return ScpiDecodeStatistics(record);
    if (ScpiNodeContains(1, "MARK"))
        return ScpiDecodeMarker(record);
    if (ScpiNodeContains(1, "PAR") && n >= 3)
        return DecodeParameter(record);
    if (!ScpiNodeContains(1, "FSIM") && ScpiNodeContains(1, "SWIT") && n >= 3)
        return ScpiDecodeCalcCapture(record);
    if (ScpiNodeContains(1, "FSIM"))
        return ScpiDecodeCalcFixture(record);
    return ScpiUndefinedHeader();
}

bool ScpiCalcTrace(ScpiCommandRecord& record, std::string& reply)
{
    CScpiHost& host = ScpiHost();
    CGraphDlgContainer* channel = ScpiChannel(record.channel);
    if (!channel)
        return false;
    const int trace = record.trace == -1 ? 1 : record.trace; // the PAR suffix, default 1
    char text[32];
    switch (record.code)
    {
    case 149:
    case 150:
    {
        CTraceInfo* t = ScpiTrace(record.channel, record.trace);
        if (!t)
        {
            ScpiPushError(51);
            return false;
        }
        if (record.code == 150)
        {
            const FormatMnemonic* f = FindMnemonic(record.text);
            if (!f)
            {
                ScpiPushError(-220);
                return false;
            }
            {
                ScpiSettingsGuard guard;
                t->SetFormat(f->name);
            }
            // The data held are formatted anew, as the Format keys do: a held
            // channel would otherwise answer and show the old format's values.
            host.FormatChanged(channel->GetChannelIndex(), ScpiTraceIndex(record.channel, record.trace));
            host.RefreshPage("Format");
            return false;
        }
        ScpiSettingsGuard guard;
        reply = MnemonicOf(t->GetFormatName());
        return true;
    }
    case 251:
        if (!ScpiCheckRange(record.intValue, 1,
                            std::min(host.MaxTraceCount(), CGraphDlgContainer::kMaxTraces)))
            return false;
        // The channel's graph windows are made and laid out anew: on the
        // interface thread, which owns them.
        host.RunOnUiThread([channel, n = record.intValue] { channel->SetTraceCount(n); });
        host.RefreshPage("Display");
        return false;
    case 252:
        std::snprintf(text, sizeof text, "%+d", channel->GetTraceCount());
        reply = text;
        return true;
    case 253:
        DefineTraceParameter(record.channel, trace, record.text);
        return false;
    case 254:
        return ParameterName(record.channel, trace, reply);
    case 255:
        SelectTrace(record.channel, trace);
        return false;
    case 257:
    case 259:
    {
        std::string name;
        if (!ParameterName(record.channel, trace, name))
            return false;
        reply = name.empty() ? std::string() : name.substr(name.size() - 1);
        return true;
    }
    default:
        return false; // 256, 258: accepted without an effect
    }
}

void ScpiExecCalculate(ScpiCommandRecord& record)
{
    g_reply.clear();
    if (!ScpiCheckChannel(record.channel))
        return;
    bool send = false;
    if ((record.code >= 139 && record.code <= 148) || (record.code >= 413 && record.code <= 415))
        send = ScpiCalcData(record, g_reply);
    else if ((record.code >= 119 && record.code <= 138) || (record.code >= 248 && record.code <= 250))
        send = ScpiCalcMath(record, g_reply);
    else if ((record.code >= 187 && record.code <= 247) || (record.code >= 151 && record.code <= 159))
        send = ScpiCalcMarker(record, g_reply);
    else if (record.code >= 160 && record.code <= 174)
        send = ScpiCalcLimit(record, g_reply);
    else if (record.code >= 175 && record.code <= 186)
        send = ScpiCalcRipple(record, g_reply);
    else if (record.code >= 260 && record.code <= 306)
        send = ScpiCalcTime(record, g_reply);
    else if (record.code >= 416 && record.code <= 423)
        send = ScpiCalcCapture(record, g_reply);
    else if (record.code >= 307 && record.code <= 412)
        send = ScpiCalcFixture(record, g_reply);
    else
        send = ScpiCalcTrace(record, g_reply);
    if (send)
        ScpiSendReply(g_reply);
}
