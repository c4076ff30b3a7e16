// CALCulate smoothing, time-domain transform and time gate of one trace
// (codes 260 to 306): the same setters as the Average, Time Domain and
// Gating pages.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "model/graphdlgcontainer.h"
#include "ops/timedomain.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
constexpr double kTimeLimit = 3.33367e-5;

enum class P
{
    None,
    Bool,
    Real,
    Text,
};

struct Word
{
    const char* word;
    int setCode;
    int queryCode; // 0: no query form
    P parameter;
};

// The code of node `node` by the first word of the table it contains.
int DecodeWord(ScpiCommandRecord& record, std::size_t node, const Word* words, std::size_t count)
{
    const bool query = ScpiNodeContains(node, "?");
    for (std::size_t i = 0; i < count; ++i)
    {
        const Word& w = words[i];
        if (!ScpiNodeContains(node, w.word))
            continue;
        if (query && w.queryCode)
        {
            record.code = w.queryCode;
            return 1;
        }
        record.code = w.setCode;
        const std::string& text = ScpiHeaderNodes[node];
        switch (w.parameter)
        {
        case P::Bool:
            return ScpiParseBool(text, 3, record.intValue);
        case P::Real:
            return ScpiParseReal(text, 3, record.realValue);
        case P::Text:
            return ScpiParseString(text, 3, record.text);
        case P::None:
            return 1;
        }
    }
    return ScpiUndefinedHeader();
}

template <std::size_t N> int Decode(ScpiCommandRecord& record, std::size_t node, const Word (&words)[N])
{
    return DecodeWord(record, node, words, N);
}

// The word's code in a list of (word, code); -1 when none is the whole text.
int CodeOf(const std::string& text, std::initializer_list<std::pair<const char*, int>> words)
{
    for (const auto& [word, code] : words)
        if (text == word)
            return code;
    return -1;
}

void SendInt(std::string& reply, int v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", v);
    reply = text;
}

void RefreshTimePages()
{
    CScpiHost& host = ScpiHost();
    host.RefreshPage("TimeDomain");
    host.RefreshPage("Analysis");
}

// A range value of the addressed trace; the pages show the active channel's.
void ApplyTimeRange(CGraphDlgContainer& channel, int trace, bool (*apply)(CGraphDlgContainer&, int, double),
                    double v)
{
    if (apply(channel, trace, v) && channel.GetChannelIndex() == ScpiHost().GetActiveChannel())
        ScpiHost().RefreshPage("TimeDomain");
}

void ApplyGateRange(CGraphDlgContainer& channel, int trace,
                    ops::GateChange (*apply)(CGraphDlgContainer&, int, double), double v)
{
    if (apply(channel, trace, v) == ops::GateChange::Changed &&
        channel.GetChannelIndex() == ScpiHost().GetActiveChannel())
        ScpiHost().RefreshPage("Gating");
}
} // namespace

int ScpiDecodeCalcSmoothing(ScpiCommandRecord& record)
{
    if (ScpiHeaderNodes.size() == 2)
    {
        static const Word kSwitch[] = {{"SMO", 260, 261, P::Bool}};
        return Decode(record, 1, kSwitch);
    }
    static const Word kWords[] = {{"APER", 262, 263, P::Real}, {"STAT", 260, 261, P::Bool}};
    return Decode(record, 2, kWords);
}

int ScpiDecodeCalcTransform(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n < 3 || !ScpiNodeContains(2, "TIME"))
        return ScpiUndefinedHeader();
    if (n == 3)
    {
        static const Word kType[] = {{"TIME", 264, 265, P::Text}};
        return Decode(record, 2, kType);
    }
    if (n == 4)
    {
        static const Word kWords[] = {
            {"TYPE", 264, 265, P::Text}, {"STAT", 274, 275, P::Bool}, {"STAR", 272, 273, P::Real},
            {"STOP", 276, 277, P::Real}, {"SPAN", 270, 271, P::Real}, {"CENT", 266, 267, P::Real},
            {"KBES", 268, 269, P::Real}, {"LPFR", 286, 0, P::Real},   {"STIM", 291, 292, P::Text},
            {"UNIT", 278, 279, P::Text},
        };
        return Decode(record, 3, kWords);
    }
    if (n == 5)
    {
        struct Pair
        {
            const char* node4;
            Word node5;
        };
        static const Pair kPairs[] = {
            {"DC", {"VAL", 280, 281, P::Real}},    {"EXTR", {"DC", 282, 283, P::Bool}},
            {"IMP", {"WIDT", 284, 285, P::Bool}},  {"REFL", {"TYPE", 287, 288, P::Text}},
            {"STEP", {"RTIM", 289, 290, P::Real}},
        };
        for (const Pair& p : kPairs)
            if (ScpiNodeContains(3, p.node4))
                return DecodeWord(record, 4, &p.node5, 1);
    }
    return ScpiUndefinedHeader();
}

int ScpiDecodeCalcGate(ScpiCommandRecord& record)
{
    ScpiNodeList& nodes = ScpiHeaderNodes;
    if (nodes.size() > 2 && ScpiNodeContains(2, "GATE"))
        nodes.erase(nodes.begin() + 2);
    const std::size_t n = nodes.size();
    if (n < 3 || !ScpiNodeContains(2, "TIME"))
        return ScpiUndefinedHeader();
    if (n == 3)
    {
        static const Word kType[] = {{"TIME", 293, 294, P::Text}};
        return Decode(record, 2, kType);
    }
    if (n != 4)
        return ScpiUndefinedHeader();
    static const Word kWords[] = {
        {"TYPE", 293, 294, P::Text}, {"CENT", 295, 296, P::Real}, {"SHAP", 297, 298, P::Text},
        {"SPAN", 299, 300, P::Real}, {"STAR", 301, 302, P::Real}, {"STAT", 303, 304, P::Bool},
        {"STOP", 305, 306, P::Real},
    };
    return Decode(record, 3, kWords);
}

bool ScpiCalcTime(ScpiCommandRecord& record, std::string& reply)
{
    CTraceInfo* t = ScpiAddressedTrace(record);
    if (!t)
        return false;
    CGraphDlgContainer& ch = *ScpiChannel(record.channel);
    const int tr = ScpiTraceIndex(record.channel, record.trace);
    const double v = record.realValue;
    const double L = ops::kGateLimit;
    double start = 0, stop = 0, center = 0, span = 0;
    if (record.code >= 295)
        t->GetGateRange(start, stop, center, span);
    else
        t->GetTimeDomainRange(start, stop, center, span);
    // The queries of a range value and of the fixed answers.
    switch (record.code)
    {
    case 263:
        ScpiAppendReal(reply, t->GetSmoothingAperture());
        return true;
    case 267:
    case 296:
        ScpiAppendReal(reply, center);
        return true;
    case 269:
        ScpiAppendReal(reply, t->GetWindowBeta());
        return true;
    case 271:
    case 300:
        ScpiAppendReal(reply, span);
        return true;
    case 273:
    case 302:
        ScpiAppendReal(reply, start);
        return true;
    case 277:
    case 306:
        ScpiAppendReal(reply, stop);
        return true;
    case 281:
        ScpiAppendReal(reply, 1.0);
        return true;
    case 283:
        reply = "+0";
        return true;
    case 285:
        ScpiAppendReal(reply, 0.0);
        return true;
    case 288:
        ScpiAppendReal(reply, 1e9);
        return true;
    case 290:
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.11E", 0.0);
        reply = text;
        return true;
    }
    case 292:
        reply = "IMPulse";
        return true;
    default:
        break;
    }
    switch (record.code)
    {
    case 260:
        t->SetSmoothingOn(record.intValue != 0);
        ScpiHost().RefreshPage("Average");
        return false;
    case 261:
        SendInt(reply, t->IsSmoothingOn());
        return true;
    case 262:
        t->SetSmoothingAperture(std::clamp(v, 0.01, 20.0));
        ScpiHost().RefreshPage("Average");
        return false;
    case 264:
    {
        const int type = CodeOf(record.text, {{"BPAS", 0},
                                              {"BPASs", 0},
                                              {"LPAS_STEP", 1},
                                              {"LPASs_STEP", 1},
                                              {"LPAS_IMP", 2},
                                              {"LPASs_IMPulse", 2}});
        if (type < 0)
        {
            ScpiPushError(-220);
            return false;
        }
        t->SetTimeDomainType(type);
        ScpiHost().RefreshPage("TimeDomain");
        return false;
    }
    case 265:
    {
        static const char* const names[] = {"BandPass", "LowPassStep", "LowPassImpulse"};
        const int type = t->GetTimeDomainType();
        reply = type >= 0 && type <= 2 ? names[type] : "NONE";
        return true;
    }
    case 266:
        if (ScpiCheckRange(v, -kTimeLimit, kTimeLimit))
            ApplyTimeRange(ch, tr, ops::ApplyTimeCenter, v);
        return false;
    case 268:
        if (ScpiCheckRange(v, 0, 13))
        {
            t->SetWindowBeta(v);
            ScpiHost().RefreshPage("TimeDomain");
        }
        return false;
    case 270:
        if (ScpiCheckRange(v, 0, 2 * kTimeLimit))
            ApplyTimeRange(ch, tr, ops::ApplyTimeSpan, v);
        return false;
    case 272:
        if (ScpiCheckRange(v, -kTimeLimit, kTimeLimit))
            ApplyTimeRange(ch, tr, ops::ApplyTimeStart, v);
        return false;
    case 274:
        if (!ops::SetTransform(ch, tr, record.intValue != 0))
            ScpiPushError(-200);
        RefreshTimePages();
        return false;
    case 275:
        SendInt(reply, t->IsTimeDomainOn());
        return true;
    case 276:
        if (ScpiCheckRange(v, -kTimeLimit, kTimeLimit))
            ApplyTimeRange(ch, tr, ops::ApplyTimeStop, v);
        return false;
    case 278:
    {
        const std::string& text = record.text;
        int unit = -1;
        if (!text.empty() && text.size() < 10 &&
            std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
            unit = std::atoi(text.c_str());
        else
            unit = CodeOf(text, {{"SEC", 0}, {"SEConds", 0}, {"MET", 1}, {"METers", 1}});
        if (unit != 0 && unit != 1)
        {
            ScpiPushError(-220);
            return false;
        }
        t->SetTimeDomainUnit(unit);
        ScpiHost().RefreshPage("TimeDomain");
        return false;
    }
    case 279:
        reply = t->GetTimeDomainUnit() != 0 ? "METers" : "SEConds";
        return true;
    case 293:
    {
        const int type = CodeOf(record.text, {{"BPASs", 1}, {"BPAS", 1}, {"NOTCh", 0}, {"NOTC", 0}});
        if (type < 0)
        {
            ScpiPushError(-220);
            return false;
        }
        t->SetGateType(type);
        ScpiHost().RefreshPage("Gating");
        return false;
    }
    case 294:
        reply = t->GetGateType() == 0 ? "NOTCh" : "BPASs";
        return true;
    case 295:
        if (ScpiCheckRange(v, -L, L))
            ApplyGateRange(ch, tr, ops::ApplyGateCenter, v);
        return false;
    case 297:
    {
        const int shape = CodeOf(record.text, {{"MAX", 0},
                                               {"MAXimum", 0},
                                               {"WIDE", 1},
                                               {"NORM", 2},
                                               {"NORMal", 2},
                                               {"MIN", 3},
                                               {"MINimum", 3}});
        if (shape < 0)
        {
            ScpiPushError(-220);
            return false;
        }
        t->SetGateShape(shape);
        ScpiHost().RefreshPage("Gating");
        return false;
    }
    case 298:
    {
        static const char* const names[] = {"MAXimum", "WIDE", "NORMal", "MINimum"};
        const int shape = t->GetGateShape();
        reply = shape >= 0 && shape <= 3 ? names[shape] : "NORMal";
        return true;
    }
    case 299:
        if (ScpiCheckRange(v, 0, 1.3335e-7))
            ApplyGateRange(ch, tr, ops::ApplyGateSpan, v);
        return false;
    case 301:
        if (ScpiCheckRange(v, -L, L))
            ApplyGateRange(ch, tr, ops::ApplyGateStart, v);
        return false;
    case 303:
        if (!ops::SetGating(ch, tr, record.intValue != 0))
            ScpiPushError(-200);
        ScpiHost().RefreshPage("Gating");
        ScpiHost().RefreshPage("Analysis");
        return false;
    case 304:
        SendInt(reply, t->IsGatingOn());
        return true;
    case 305:
        if (ScpiCheckRange(v, -L, L))
            ApplyGateRange(ch, tr, ops::ApplyGateStop, v);
        return false;
    default:
        // DC value, extrapolation, impulse width, low-pass frequency,
        // reflection type, rise time and stimulus settings are taken and
        // change nothing.
        return false;
    }
}
