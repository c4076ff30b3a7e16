// CALCulate smoothing, time-domain transform and time gate of one trace
// (codes 260 to 306): the same setters as the Average, Time Domain and
// Gating pages.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "errcorr.h"
#include "model/channel.h"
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
// Carries out the smoothing, transform and gate commands of one trace, from the header tables to
// the reply. The tables turn a header into a code with its parameter. ScpiCalcTime finds the trace
// and channel, lets CalcTimeCommand do the work, and afterwards has the trace formatted anew if
// the code is one that ChangesProcessing lists. CalcTimeCommand reads the present range first,
// answers the range queries in one switch and handles the rest in a second one. Its result is true
// when there is a reply to send, false after a setter or a refusal.
constexpr double kTimeLimit = 3.33367e-5;
// The transform type whose response is that to a step; the others answer
// an impulse.
constexpr int kLowPassStepType = 1;

// The order of the numbers matters: CalcTimeCommand chooses between the gate and transform ranges
// by comparing with kGateCenterSet, and kCodes claims the whole stretch from 260 to 306. Numbers
// 280 to 291 have no name here and end in the default case.
enum Code : std::uint32_t
{
    kSmoothingStateSet = 260,
    kSmoothingStateQuery = 261,
    kSmoothingApertureSet = 262,
    kSmoothingApertureQuery = 263,
    kTransformTypeSet = 264,
    kTransformTypeQuery = 265,
    kTransformCenterSet = 266,
    kTransformCenterQuery = 267,
    kKaiserBetaSet = 268,
    kKaiserBetaQuery = 269,
    kTransformSpanSet = 270,
    kTransformSpanQuery = 271,
    kTransformStartSet = 272,
    kTransformStartQuery = 273,
    kTransformStateSet = 274,
    kTransformStateQuery = 275,
    kTransformStopSet = 276,
    kTransformStopQuery = 277,
    kTransformUnitSet = 278,
    kTransformUnitQuery = 279,
    kStimulusQuery = 292,
    kGateTypeSet = 293,
    kGateTypeQuery = 294,
    kGateCenterSet = 295,
    kGateCenterQuery = 296,
    kGateShapeSet = 297,
    kGateShapeQuery = 298,
    kGateSpanSet = 299,
    kGateSpanQuery = 300,
    kGateStartSet = 301,
    kGateStartQuery = 302,
    kGateStateSet = 303,
    kGateStateQuery = 304,
    kGateStopSet = 305,
    kGateStopQuery = 306,
};

// The word's code in a list of (word, code); -1 when the text names none.
int CodeOf(const std::string& text, std::initializer_list<std::pair<const char*, int>> words)
{
    // The first pair that matches wins. Several words may share one code, which is how the callers
    // list the spellings of a setting.
    for (const auto& [word, code] : words)
        if (ScpiIsWord(text, word))
            return code;
    return -1;
}

void SendInt(std::string& reply, int v)
{
    // Sixteen characters hold the longest int: -2147483648 takes 11 and the closing zero one more.
    char text[16];
    std::snprintf(text, sizeof text, "%d", v);
    reply = text;
}

// Used when the transform is switched on or off, which concerns both pages; the other transform
// setters refresh TimeDomain alone.
void RefreshTimePages()
{
    CScpiHost& host = ScpiHost();
    host.RefreshPage("TimeDomain");
    host.RefreshPage("Analysis");
}

// The limit of a transform range value in the unit the trace takes it in:
// seconds, or in the distance unit the metres that many seconds make, as the
// Time Domain page's entries offer them.
double TimeLimitInUnit(const CTrace& t, double seconds)
{
    // Every unit but metres leaves the limit in seconds.
    if (t.TimeDomainUnitSetting() != TimeAxisUnit::Metres)
        return seconds;
    // The conversion is given nanoseconds, hence the factor 1e9: 3.33367e-5 s goes in as 33336.7.
    // The trace's velocity factor takes part, so the limit in metres differs from trace to trace.
    return CErrCorr().TDTFTime2Distance(seconds * 1e9, t.GetVelocityFactor());
}

// A range value of the addressed trace; the pages show the active channel's.
void ApplyTimeRange(CChannel& channel, int trace, bool (*apply)(CChannel&, int, double),
                    double v)
{
    // The apply call stands first in the condition, so the value is set whichever channel is
    // active; only the page refresh depends on the active channel.
    if (apply(channel, trace, v) && channel.GetChannelIndex() == ScpiHost().GetActiveChannel())
        ScpiHost().RefreshPage("TimeDomain");
}

void ApplyGateRange(CChannel& channel, int trace,
                    ops::GateChange (*apply)(CChannel&, int, double), double v)
{
    // As in ApplyTimeRange, but the ops call answers with a GateChange; a result other than
    // Changed refreshes nothing and queues no error here.
    if (apply(channel, trace, v) == ops::GateChange::Changed &&
        channel.GetChannelIndex() == ScpiHost().GetActiveChannel())
        ScpiHost().RefreshPage("Gating");
}
} // namespace

namespace
{
using W = ScpiWords;
using P = ScpiParam;
constexpr const char* kAny = nullptr;

// CALC:SMO alone, or with the word of node 3, whose '?' and parameter decide
// whatever follows it.
constexpr ScpiHeaderRow kSmoothingRows[] = {
    {2, false, W{}, kSmoothingStateQuery, kSmoothingStateSet, P::Bool, 3},
    ScpiHeaderRow{3, true, W{kAny, "APER"}, kSmoothingApertureQuery, kSmoothingApertureSet, P::Real, 3}
        .QueryFrom(2)
        .ParamFrom(2),
    ScpiHeaderRow{3, true, W{kAny, "STAT"}, kSmoothingStateQuery, kSmoothingStateSet, P::Bool, 3}
        .QueryFrom(2)
        .ParamFrom(2),
};

// TIME alone and TIME:TYPE carry the same codes, so the type can be set or asked with either
// header. The set form has its parameter in the last field but one and the node it is read from in
// the last.
constexpr ScpiHeaderRow kTransformRows[] = {
    {3, false, W{kAny, "TIME"}, kTransformTypeQuery, kTransformTypeSet, P::String, 3},
    {4, false, W{kAny, "TIME", "TYPE"}, kTransformTypeQuery, kTransformTypeSet, P::String, 3},
    {4, false, W{kAny, "TIME", "STAT"}, kTransformStateQuery, kTransformStateSet, P::Bool, 3},
    {4, false, W{kAny, "TIME", "STAR"}, kTransformStartQuery, kTransformStartSet, P::Real, 3},
    {4, false, W{kAny, "TIME", "STOP"}, kTransformStopQuery, kTransformStopSet, P::Real, 3},
    {4, false, W{kAny, "TIME", "SPAN"}, kTransformSpanQuery, kTransformSpanSet, P::Real, 3},
    {4, false, W{kAny, "TIME", "CENT"}, kTransformCenterQuery, kTransformCenterSet, P::Real, 3},
    {4, false, W{kAny, "TIME", "KBES"}, kKaiserBetaQuery, kKaiserBetaSet, P::Real, 3},
    // The stimulus the transform shows the response to: only its query.
    {4, false, W{kAny, "TIME", "STIM"}, kStimulusQuery, kScpiUndefined},
    {4, false, W{kAny, "TIME", "UNIT"}, kTransformUnitQuery, kTransformUnitSet, P::String, 3},
};

// Written without GATE, as node 2 is FILT and node 3 is TIME. kGateRows brings the longer header
// into this shape, so each gate command needs one row only.
constexpr ScpiHeaderRow kGateTimeRows[] = {
    {3, false, W{kAny, "TIME"}, kGateTypeQuery, kGateTypeSet, P::String, 3},
    {4, false, W{kAny, "TIME", "TYPE"}, kGateTypeQuery, kGateTypeSet, P::String, 3},
    {4, false, W{kAny, "TIME", "CENT"}, kGateCenterQuery, kGateCenterSet, P::Real, 3},
    {4, false, W{kAny, "TIME", "SHAP"}, kGateShapeQuery, kGateShapeSet, P::String, 3},
    {4, false, W{kAny, "TIME", "SPAN"}, kGateSpanQuery, kGateSpanSet, P::Real, 3},
    {4, false, W{kAny, "TIME", "STAR"}, kGateStartQuery, kGateStartSet, P::Real, 3},
    {4, false, W{kAny, "TIME", "STAT"}, kGateStateQuery, kGateStateSet, P::Bool, 3},
    {4, false, W{kAny, "TIME", "STOP"}, kGateStopQuery, kGateStopSet, P::Real, 3},
};
constexpr ScpiRowTable kGateTimeTable{kGateTimeRows};

// CALC:FILT[:GATE]:TIME: GATE may be left out.
constexpr ScpiStep kSkipGate[] = {ScpiEraseStep(2)};
// The row with GATE comes first because the second one names no word. Its step removes node index
// 2, so CALC:FILT:GATE:TIME:CENT becomes CALC:FILT:TIME:CENT and both rows end in the same table.
constexpr ScpiHeaderRow kGateRows[] = {
    ScpiSubtree(3, W{kAny, "GATE"}, kGateTimeTable).Steps(kSkipGate),
    ScpiSubtree(1, W{}, kGateTimeTable),
};
} // namespace

// Outside the unnamed namespace, as kFamilyRows in scpicalculate.cpp refers to these tables by
// name.
constexpr ScpiRowTable kScpiCalcSmoothingTable{kSmoothingRows};
constexpr ScpiRowTable kScpiCalcTransformTable{kTransformRows};
constexpr ScpiRowTable kScpiCalcGateTable{kGateRows};

namespace
{
// The settings that change what a trace's processing makes of its data: a
// held trace sweeps no more, so after one of them it is formatted anew.
bool ChangesProcessing(std::uint32_t code)
{
    // A new setter that alters the processed data must be added here, or a held trace keeps
    // showing the old result. kTransformUnitSet is absent: it changes labels and readouts, and its
    // own case redraws the channel.
    switch (code)
    {
    case kSmoothingStateSet:
    case kSmoothingApertureSet:
    case kTransformTypeSet:
    case kTransformCenterSet:
    case kKaiserBetaSet:
    case kTransformSpanSet:
    case kTransformStartSet:
    case kTransformStateSet:
    case kTransformStopSet:
    case kGateTypeSet:
    case kGateCenterSet:
    case kGateShapeSet:
    case kGateSpanSet:
    case kGateStartSet:
    case kGateStateSet:
    case kGateStopSet:
        return true;
    default:
        return false;
    }
}

// Declared ahead because ScpiCalcTime calls it before its definition further down.
bool CalcTimeCommand(ScpiCommandRecord& record, std::string& reply, CTrace* t, CChannel& ch, int tr);
} // namespace

bool ScpiCalcTime(ScpiCommandRecord& record, std::string& reply)
{
    CTrace* t = ScpiAddressedTrace(record);
    if (!t)
        return false;
    // The dereference relies on the trace having been found just above, so the order of these
    // lookups must stay.
    CChannel& ch = *ScpiChannel(record.channel);
    const int tr = ScpiTraceIndex(record.channel, record.trace);
    const bool send = CalcTimeCommand(record, reply, t, ch, tr);
    // The code alone decides, not the outcome: the formatting also runs after a value was refused.
    // It comes after the command so that it sees the new setting.
    if (ChangesProcessing(record.code))
        ScpiHost().FormatChanged(ch.GetChannelIndex(), tr);
    return send;
}

namespace
{
bool CalcTimeCommand(ScpiCommandRecord& record, std::string& reply, CTrace* t, CChannel& ch, int tr)
{
    const double v = record.realValue;
    const double L = ops::kGateLimit;
    // Worked out anew for each command, since the trace's unit and velocity factor may have
    // changed since the last one.
    const double timeLimit = TimeLimitInUnit(*t, kTimeLimit);
    double start = 0, stop = 0, center = 0, span = 0;
    // Codes from 295 up read the gate's range, lower ones the transform's. The gate type codes 293
    // and 294 fall on the transform side, which does no harm as their cases use none of the four
    // values.
    if (record.code >= kGateCenterSet)
        t->GetGateRange(start, stop, center, span);
    else
        t->GetTimeDomainRange(start, stop, center, span);
    // The queries of a range value and of the stimulus.
    switch (record.code)
    {
    case kSmoothingApertureQuery:
        ScpiAppendReal(reply, t->GetSmoothingAperture());
        return true;
    // The transform and gate queries can share a case because the right range was already loaded
    // above.
    case kTransformCenterQuery:
    case kGateCenterQuery:
        ScpiAppendReal(reply, center);
        return true;
    case kKaiserBetaQuery:
        ScpiAppendReal(reply, t->GetWindowBeta());
        return true;
    case kTransformSpanQuery:
    case kGateSpanQuery:
        ScpiAppendReal(reply, span);
        return true;
    case kTransformStartQuery:
    case kGateStartQuery:
        ScpiAppendReal(reply, start);
        return true;
    case kTransformStopQuery:
    case kGateStopQuery:
        ScpiAppendReal(reply, stop);
        return true;
    case kStimulusQuery:
        // Type 1 answers STEP; types 0 and 2, and a value outside the known ones, answer IMPulse.
        reply = t->GetTimeDomainType() == kLowPassStepType ? "STEP" : "IMPulse";
        return true;
    default:
        break;
    }
    // Reached by the codes that the first switch did not answer.
    switch (record.code)
    {
    case kSmoothingStateSet:
        t->SetSmoothingOn(record.intValue != 0);
        ScpiHost().RefreshPage("Average");
        return false;
    case kSmoothingStateQuery:
        SendInt(reply, t->IsSmoothingOn());
        return true;
    case kSmoothingApertureSet:
        // Out-of-range apertures are pulled to the nearest limit and not refused, unlike the range
        // values below: 50 becomes 20 and 0 becomes 0.01.
        t->SetSmoothingAperture(std::clamp(v, 0.01, 20.0));
        ScpiHost().RefreshPage("Average");
        return false;
    case kTransformTypeSet:
    {
        // The numbers must agree with kLowPassStepType and with the name list of the type query:
        // LPAS_STEP is stored as 1, which is then answered as LowPassStep.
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
    case kTransformTypeQuery:
    {
        static const char* const names[] = {"BandPass", "LowPassStep", "LowPassImpulse"};
        const int type = t->GetTimeDomainType();
        reply = type >= 0 && type <= 2 ? names[type] : "NONE";
        return true;
    }
    case kTransformCenterSet:
        // v is taken in the trace's own unit, and timeLimit has been brought into that unit, so no
        // conversion is needed here.
        if (ScpiCheckRange(v, -timeLimit, timeLimit))
            ApplyTimeRange(ch, tr, ops::ApplyTimeCenter, v);
        return false;
    case kKaiserBetaSet:
        if (ScpiCheckRange(v, 0, 13))
        {
            t->SetWindowBeta(v);
            ScpiHost().RefreshPage("TimeDomain");
        }
        return false;
    case kTransformSpanSet:
        // A span starts at zero and may reach from one limit to the other, hence twice the limit:
        // 6.66734e-5 when the unit is seconds.
        if (ScpiCheckRange(v, 0, 2 * timeLimit))
            ApplyTimeRange(ch, tr, ops::ApplyTimeSpan, v);
        return false;
    case kTransformStartSet:
        if (ScpiCheckRange(v, -timeLimit, timeLimit))
            ApplyTimeRange(ch, tr, ops::ApplyTimeStart, v);
        return false;
    case kTransformStateSet:
        // The ops call may refuse the switch, which queues -200. The pages are refreshed either
        // way.
        if (!ops::SetTransform(ch, tr, record.intValue != 0))
            ScpiPushError(-200);
        RefreshTimePages();
        return false;
    case kTransformStateQuery:
        SendInt(reply, t->IsTimeDomainOn());
        return true;
    case kTransformStopSet:
        if (ScpiCheckRange(v, -timeLimit, timeLimit))
            ApplyTimeRange(ch, tr, ops::ApplyTimeStop, v);
        return false;
    case kTransformUnitSet:
    {
        const std::string& text = record.text;
        int unit = -1;
        // Fewer than ten digits keep atoi within int: the largest text, 999999999, still fits. The
        // unsigned char parameter matters because isdigit is undefined for negative values. Text
        // that is empty, longer or not all digits goes to the word list.
        if (!text.empty() && text.size() < 10 &&
            std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
            unit = std::atoi(text.c_str());
        else
            unit = CodeOf(text, {{"SEC", 0}, {"SEConds", 0}, {"MET", 1}, {"METers", 1}});
        // Catches both an unknown word, -1, and a number that is no unit: 1 passes, 2 is refused
        // with -220.
        if (unit != 0 && unit != 1)
        {
            ScpiPushError(-220);
            return false;
        }
        t->SetTimeDomainUnit(unit);
        ScpiHost().RefreshPage("TimeDomain");
        // The axis labels and marker readouts are in the unit.
        ScpiHost().InvalidateChannel(ch.GetChannelIndex());
        return false;
    }
    case kTransformUnitQuery:
        reply = t->TimeDomainUnitSetting() != TimeAxisUnit::Seconds ? "METers" : "SEConds";
        return true;
    case kGateTypeSet:
    {
        // The pass type is 1 and the notch 0, the reverse of what the order of the list suggests;
        // the query below tests for 0.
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
    case kGateTypeQuery:
        // Any stored value but 0 answers BPASs.
        reply = t->GetGateType() == 0 ? "NOTCh" : "BPASs";
        return true;
    case kGateCenterSet:
        if (ScpiCheckRange(v, -L, L))
            ApplyGateRange(ch, tr, ops::ApplyGateCenter, v);
        return false;
    case kGateShapeSet:
    {
        // The codes are the places in the name list of the shape query, so the two lists must
        // change together: MIN is stored as 3 and answered as MINimum.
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
    case kGateShapeQuery:
    {
        static const char* const names[] = {"MAXimum", "WIDE", "NORMal", "MINimum"};
        const int shape = t->GetGateShape();
        // A stored shape outside 0 to 3 answers NORMal and does not read past the list.
        reply = shape >= 0 && shape <= 3 ? names[shape] : "NORMal";
        return true;
    }
    case kGateSpanSet:
        // The span has a limit of its own and does not use L as the other gate range values do;
        // zero is allowed, a negative span is not.
        if (ScpiCheckRange(v, 0, 1.3335e-7))
            ApplyGateRange(ch, tr, ops::ApplyGateSpan, v);
        return false;
    case kGateStartSet:
        if (ScpiCheckRange(v, -L, L))
            ApplyGateRange(ch, tr, ops::ApplyGateStart, v);
        return false;
    case kGateStateSet:
        // As with the transform, a refusal queues -200 and both pages are refreshed whatever the
        // result.
        if (!ops::SetGating(ch, tr, record.intValue != 0))
            ScpiPushError(-200);
        ScpiHost().RefreshPage("Gating");
        ScpiHost().RefreshPage("Analysis");
        return false;
    case kGateStateQuery:
        SendInt(reply, t->IsGatingOn());
        return true;
    case kGateStopSet:
        if (ScpiCheckRange(v, -L, L))
            ApplyGateRange(ch, tr, ops::ApplyGateStop, v);
        return false;
    default:
        return false;
    }
}
} // namespace

namespace
{
// One span is enough as the numbers run on without another group's codes between them; it ends at
// kGateStopQuery, so a code added after that must move the end.
constexpr ScpiCodeSpan kCodes[] = {{kSmoothingStateSet, kGateStopQuery}};
// The empty root list leaves decoding to the CALC root of scpicalculate.cpp; the executor template
// is given ScpiCalcTime as the function to run.
constexpr ScpiCommandGroup kGroup{"CALCulate time domain", {}, kCodes, ScpiCalcFamilyExecutor<ScpiCalcTime>};
} // namespace

const ScpiCommandGroup& ScpiCalcTimeGroup()
{
    return kGroup;
}
