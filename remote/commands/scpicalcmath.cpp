// CALCulate: parameter conversion, electrical delay, phase offset and
// data/memory math of a trace.
// The delay media, waveguide and velocity commands are accepted and their
// queries answer fixed texts.
#include <cstring>
#include <strings.h>

#include "menus/analysis/dlgconversion.h"
#include "model/graphdlgcontainer.h"
#include "model/traceinfo.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
int Pick(ScpiCommandRecord& record, std::size_t node, std::uint32_t query, std::uint32_t set, ScpiParam kind,
         std::size_t minLength)
{
    if (ScpiNodeContains(node, "?"))
    {
        record.code = query;
        return 1;
    }
    record.code = set;
    return ScpiParseParameter(kind, minLength, record);
}

// Math operation of a name, -1 for none; tested in this order.
int MathOperationOf(const std::string& name)
{
    if (strcasecmp(name.c_str(), "NORM") == 0 || strcasecmp(name.c_str(), "NORMAL") == 0)
        return 4;
    if (name == "DIV" || strcasecmp(name.c_str(), "DIVIDE") == 0)
        return 0;
    if (strcasecmp(name.c_str(), "MULT") == 0 || strcasecmp(name.c_str(), "MULTIPLY") == 0)
        return 1;
    if (strcasecmp(name.c_str(), "SUBT") == 0 || strcasecmp(name.c_str(), "SUBTRACT") == 0)
        return 2;
    if (name.find("ADD") != std::string::npos)
        return 3;
    return -1;
}

struct ConversionName
{
    const char* shortForm;
    const char* longForm;
};
constexpr ConversionName kConversions[] = {
    {"ZREF", "ZREFLECTION"}, {"ZTR", "ZTRANSMIT"}, {"YREF", "YREFLECTION"}, {"YTR", "YTRANSMIT"}, {"INV", "INVERSION"},
};

// Conversion function of a whole name, either form, any case; -1 for none.
int ConversionOf(const std::string& name)
{
    for (std::size_t k = 0; k < std::size(kConversions); ++k)
        if (strcasecmp(name.c_str(), kConversions[k].shortForm) == 0 ||
            strcasecmp(name.c_str(), kConversions[k].longForm) == 0)
            return int(k);
    return -1;
}

const char* ConversionName(int code)
{
    return code >= 0 && code < int(std::size(kConversions)) ? kConversions[code].shortForm : "None";
}

const char* MathName(int op)
{
    static const char* const kNames[4] = {"DIVide", "MULTiply", "SUBTract", "ADD"};
    return op >= 0 && op < 4 ? kNames[op] : "NORMal";
}
} // namespace

int ScpiDecodeCalcCorrection(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    using P = ScpiParam;
    if (ScpiNodeContains(2, "EDEL"))
    {
        if (ScpiNodeContains(3, "TIME"))
            return n == 4 ? Pick(record, 3, 124, 123, P::Real, 4) : ScpiUndefinedHeader();
        if (ScpiNodeContains(3, "DIST"))
        {
            if (n == 4)
                return Pick(record, 3, 126, 125, P::Real, 4);
            if (n == 5 && ScpiNodeContains(4, "UNIT"))
                return Pick(record, 4, 128, 127, P::String, 4);
            return ScpiUndefinedHeader();
        }
        if (ScpiNodeContains(3, "MED"))
            return Pick(record, 3, 130, 129, P::String, 3);
        if (ScpiNodeContains(3, "WGC"))
            return Pick(record, 3, 134, 133, P::Real, 3);
        if (ScpiNodeContains(3, "RVEL"))
            return Pick(record, 3, 132, 131, P::String, 3);
        if (n == 5 && ScpiNodeContains(3, "WAV") && ScpiNodeContains(4, "CUI"))
            return Pick(record, 4, 136, 135, P::String, 3);
        return ScpiUndefinedHeader();
    }
    if (ScpiNodeContains(2, "OFFS") && ScpiNodeContains(3, "PHAS"))
        return Pick(record, 3, 138, 137, P::Real, 4);
    return ScpiUndefinedHeader();
}

int ScpiDecodeCalcConversion(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    using P = ScpiParam;
    if (n == 2)
        return Pick(record, 1, 120, 119, P::Bool, 4);
    if (n == 3 && ScpiNodeContains(2, "STAT"))
        return Pick(record, 2, 120, 119, P::Bool, 4);
    if (n == 3 && ScpiNodeContains(2, "FUNC"))
        return Pick(record, 2, 122, 121, P::String, 4);
    return ScpiUndefinedHeader();
}

int ScpiDecodeCalcMath(ScpiCommandRecord& record)
{
    if (ScpiNodeContains(2, "FUNC"))
        return Pick(record, 2, 249, 248, ScpiParam::String, 4);
    if (ScpiNodeContains(2, "MEM"))
    {
        record.code = 250;
        return 1;
    }
    return ScpiUndefinedHeader();
}

namespace
{
// A held trace does not sweep again: after a change of its data math or its
// memory it is combined and formatted anew, as after a format change.
void ReformatMath(const ScpiCommandRecord& record, const CGraphDlgContainer& channel)
{
    ScpiHost().FormatChanged(channel.GetChannelIndex(), ScpiTraceIndex(record.channel, record.trace));
}
} // namespace

bool ScpiCalcMath(ScpiCommandRecord& record, std::string& reply)
{
    CTraceInfo* t = ScpiTrace(record.channel, record.trace);
    CGraphDlgContainer* channel = ScpiChannel(record.channel);
    if (!t || !channel)
    {
        ScpiPushError(51);
        return false;
    }
    switch (record.code)
    {
    case 119:
    {
        const int index = ScpiTraceIndex(record.channel, record.trace);
        ScpiTraceSettingsGuard guard;
        // A held trace is formatted anew on the thread that formats it for the pages.
        ScpiHost().RunOnUiThread([channel, index, on = record.intValue] { SetTraceConversionOn(channel, index, on); });
        return false;
    }
    case 120:
    {
        ScpiTraceSettingsGuard guard;
        reply = std::to_string(t->IsConversionOn());
        return true;
    }
    case 121:
    {
        const int code = ConversionOf(record.text);
        if (code < 0)
        {
            ScpiPushError(-220);
            return false;
        }
        const int index = ScpiTraceIndex(record.channel, record.trace);
        ScpiTraceSettingsGuard guard;
        ScpiHost().RunOnUiThread([channel, index, code] { SetTraceConversionFunction(channel, index, code); });
        return false;
    }
    case 122:
    {
        ScpiTraceSettingsGuard guard;
        reply = ConversionName(t->GetConversionFunction());
        return true;
    }
    case 123:
    case 125:
    {
        if (!ScpiCheckRange(record.realValue, -10, 10))
            return false;
        ScpiTraceSettingsGuard guard;
        t->SetElectricalDelay(record.realValue);
        t->SetDelayOn(t->GetElectricalDelay() != 0);
        ScpiHost().RefreshPage("Scale");
        return false;
    }
    case 124:
    case 126:
    {
        ScpiTraceSettingsGuard guard;
        ScpiAppendReal(reply, t->GetElectricalDelay());
        return true;
    }
    case 128:
        reply = "SECOND";
        return true;
    case 130:
        reply = "COAXial";
        return true;
    case 132:
        reply = "1";
        return true;
    case 134:
        reply = "0";
        return true;
    case 136:
        reply = "+0";
        return true;
    case 137:
    {
        if (!ScpiCheckRange(record.realValue, -360, 360))
            return false;
        ScpiTraceSettingsGuard guard;
        t->SetPhaseOffset(record.realValue);
        ScpiHost().RefreshPage("Scale");
        return false;
    }
    case 138:
    {
        ScpiTraceSettingsGuard guard;
        ScpiAppendReal(reply, t->GetPhaseOffset());
        return true;
    }
    case 248:
    {
        ScpiTraceSettingsGuard guard;
        if (!t->IsMemoryStored())
        {
            ScpiPushError(-200);
            return false;
        }
        const int op = MathOperationOf(record.text);
        if (op < 0)
        {
            ScpiPushError(-220);
            return false;
        }
        t->SetMathOperation(op);
        ReformatMath(record, *channel);
        ScpiHost().RefreshPage("Display");
        return false;
    }
    case 249:
    {
        ScpiTraceSettingsGuard guard;
        reply = MathName(t->GetMathOperation());
        return true;
    }
    case 250:
        t->SetMemoryStored(1);
        t->SetDisplayMode(2);
        t->DataToMemory();
        ReformatMath(record, *channel);
        ScpiHost().RefreshPage("Display");
        return false;
    default:
        return false; // 127, 129, 131, 133, 135: accepted without an effect
    }
}
