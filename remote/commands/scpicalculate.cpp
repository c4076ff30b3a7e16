// CALCulate: the channel and trace a command addresses, the family its
// second node selects, and the trace definition commands (trace count,
// measured parameter, selection, source port, display format).
#include <cstdio>
#include <mutex>

#include "core/utils.h"
#include "model/channel.h"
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
enum Code : std::uint32_t
{
    kFormatQuery = 149,
    kFormatSet = 150,
    kTraceCountSet = 251,
    kTraceCountQuery = 252,
    kParameterSet = 253,
    kParameterQuery = 254,
    kTraceSelect = 255,
    kSourcePortQuery = 257,
    kTransferSourcePortQuery = 259,
};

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

const FormatMnemonic* FindMnemonic(const std::string& word)
{
    for (const FormatMnemonic& f : kFormats)
        if (ScpiIsWord(word, f.shortForm, f.longForm))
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
        // Only the waves the receivers see under that source, and their
        // ratios that are an S-parameter.
        return !CUtils::MeasuredWaveName(stored).empty();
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

namespace
{
using W = ScpiWords;
using P = ScpiParam;
constexpr auto kU = kScpiUndefined;
constexpr const char* kAny = nullptr;

// CALC:PAR<t>: the trace in the PAR node's suffix.
constexpr ScpiStep kParameterTrace[] = {ScpiSuffixStep(1, 3, ScpiField::Trace)};
constexpr ScpiHeaderRow kParameterRows[] = {
    {3, false, W{kAny, "COUN"}, kTraceCountQuery, kTraceCountSet, P::Int},
    ScpiHeaderRow{3, false, W{kAny, "DEF"}, kParameterQuery, kParameterSet, P::String, 3}.Steps(
        kParameterTrace),
    // The source port follows from the parameter: only its query.
    ScpiHeaderRow{3, false, W{kAny, "SPOR"}, kSourcePortQuery, kScpiUndefined}.Steps(kParameterTrace),
    ScpiHeaderRow{3, true, W{kAny, "SEL"}, kU, kTraceSelect}.Steps(kParameterTrace),
    ScpiHeaderRow{4, true, W{kAny, "TRAN", "SPOR"}, kTransferSourcePortQuery, kScpiUndefined}
        .Steps(kParameterTrace)
        .QueryFrom(3),
};
constexpr ScpiRowTable kParameterTable{kParameterRows};

// Node 2 below CALC<ch>[:TRAC<t>][:SEL], in the order it is tested.
constexpr ScpiHeaderRow kFamilyRows[] = {
    ScpiSubtree(1, W{"HOLD"}, kScpiCalcHoldTable),
    ScpiSubtree(4, W{"CORR"}, kScpiCalcCorrectionTable),
    ScpiSubtree(1, W{"CONV"}, kScpiCalcConversionTable),
    ScpiSubtree(1, W{"DATA"}, kScpiCalcDataTable),
    ScpiSubtree(1, W{"RLIM"}, kScpiCalcRippleTable),
    ScpiHeaderRow{3, false, W{"MATH!MARK"}, kScpiUndefined, kScpiUndefined}.Then(kScpiCalcMathTable),
    ScpiSubtree(1, W{"LIM"}, kScpiCalcLimitTable),
    ScpiSubtree(1, W{"FILT"}, kScpiCalcGateTable),
    ScpiSubtree(1, W{"TRAN!MARK"}, kScpiCalcTransformTable),
    ScpiSubtree(1, W{"SMO!MARK"}, kScpiCalcSmoothingTable),
    {2, false, W{"FORM"}, kFormatQuery, kFormatSet, P::String},
    ScpiSubtree(1, W{"MST"}, kScpiCalcStatisticsTable),
    ScpiSubtree(1, W{"MARK"}, kScpiCalcMarkerTable),
    ScpiSubtree(3, W{"PAR"}, kParameterTable),
    ScpiSubtree(3, W{"SWIT!FSIM"}, kScpiCalcCaptureTable),
    ScpiSubtree(1, W{"FSIM"}, kScpiCalcFixtureTable),
};
constexpr ScpiRowTable kFamilyTable{kFamilyRows};

// [:SEL] may be left out.
constexpr ScpiStep kSkipSelect[] = {ScpiEraseStep(1)};
constexpr ScpiHeaderRow kSelectRows[] = {
    ScpiSubtree(3, W{"SEL"}, kFamilyTable).Steps(kSkipSelect),
    ScpiSubtree(1, W{}, kFamilyTable),
};
constexpr ScpiRowTable kSelectTable{kSelectRows};

// [:TRAC<t>] names the trace, which must exist; without it the active one.
constexpr ScpiStep kNamedTrace[] = {ScpiSuffixStep(1, 4, ScpiField::Trace), kScpiCheckChannelTrace,
                                    ScpiEraseStep(1)};
constexpr ScpiHeaderRow kTraceRows[] = {
    ScpiSubtree(3, W{"TRAC"}, kSelectTable).Steps(kNamedTrace),
    ScpiSubtree(1, W{}, kSelectTable),
};
constexpr ScpiRowTable kTraceTable{kTraceRows};

// CALC<ch>: the channel in the root's suffix; the root alone is no command.
constexpr ScpiStep kRootChannel[] = {ScpiSuffixStep(0, 4, ScpiField::Channel), kScpiCheckChannel,
                                     ScpiPresetStep(ScpiField::Trace, -1)};
constexpr ScpiHeaderRow kCalculateRows[] = {
    ScpiSubtree(2, W{}, kTraceTable).Steps(kRootChannel),
};
} // namespace

bool ScpiCalcTrace(ScpiCommandRecord& record, std::string& reply)
{
    CScpiHost& host = ScpiHost();
    CChannel* channel = ScpiChannel(record.channel);
    if (!channel)
        return false;
    const int trace = record.trace == -1 ? 1 : record.trace; // the PAR suffix, default 1
    char text[32];
    switch (record.code)
    {
    case kFormatQuery:
    case kFormatSet:
    {
        CTrace* t = ScpiTrace(record.channel, record.trace);
        if (!t)
        {
            ScpiPushError(51);
            return false;
        }
        if (record.code == kFormatSet)
        {
            const FormatMnemonic* f = FindMnemonic(record.text);
            if (!f)
            {
                ScpiPushError(-220);
                return false;
            }
            {
                // The sweep reads the format while it fills and formats the
                // trace, under the channel's data lock, as the Format keys
                // write it. Taken alone: the sweep takes "mutex" under it.
                std::lock_guard data(channel->GetDataCritSect());
                t->SetFormat(f->name);
            }
            // The data held are formatted anew, as the Format keys do: a held
            // channel would otherwise answer and show the old format's values.
            host.FormatChanged(channel->GetChannelIndex(), ScpiTraceIndex(record.channel, record.trace));
            host.RefreshPage("Format");
            // The main menu's Format key names the active trace's format.
            host.RefreshPage("MainMenu");
            return false;
        }
        std::lock_guard data(channel->GetDataCritSect());
        reply = MnemonicOf(t->GetFormatName());
        return true;
    }
    case kTraceCountSet:
        if (!ScpiCheckRange(record.intValue, 1,
                            std::min(host.MaxTraceCount(), CChannel::kMaxTraces)))
            return false;
        // The channel's graph windows are made and laid out anew: on the
        // interface thread, which owns them.
        host.RunOnUiThread([channel, n = record.intValue] { channel->SetTraceCount(n); });
        host.RefreshPage("Display");
        return false;
    case kTraceCountQuery:
        std::snprintf(text, sizeof text, "%+d", channel->GetTraceCount());
        reply = text;
        return true;
    case kParameterSet:
        DefineTraceParameter(record.channel, trace, record.text);
        return false;
    case kParameterQuery:
        return ParameterName(record.channel, trace, reply);
    case kTraceSelect:
        SelectTrace(record.channel, trace);
        return false;
    case kSourcePortQuery:
    case kTransferSourcePortQuery:
    {
        std::string name;
        if (!ParameterName(record.channel, trace, name))
            return false;
        reply = name.empty() ? std::string() : name.substr(name.size() - 1);
        return true;
    }
    default:
        return false;
    }
}

void ScpiExecCalculate(const ScpiNodeList& header, ScpiCommandRecord& record)
{
    ScpiCalcFamilyExecutor<ScpiCalcTrace>(header, record);
}

namespace
{
constexpr ScpiRoot kRoots[] = {
    {ScpiRootRank::Calculate, ScpiRootTest::Contains, "CALC", kCalculateRows},
};
constexpr ScpiCodeSpan kCodes[] = {{kFormatQuery, kFormatSet}, {kTraceCountSet, kTransferSourcePortQuery}};
constexpr ScpiCommandGroup kGroup{"CALCulate", kRoots, kCodes, ScpiExecCalculate};
} // namespace

const ScpiCommandGroup& ScpiCalculateGroup()
{
    return kGroup;
}
