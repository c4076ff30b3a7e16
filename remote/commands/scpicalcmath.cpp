// CALCulate: parameter conversion, electrical delay, phase offset and
// data/memory math of a trace.
// The delay has no media, velocity or distance unit of its own: it is a
// time in coax; their queries answer so, and nothing sets them.
#include <cstring>

#include "model/channel.h"
#include "model/trace.h"
#include "ops/conversion.h"
#include "ops/scale.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
// Maps the CALCulate headers for conversion, delay, phase offset and trace math to codes, and
// carries those codes out on the addressed trace. The constexpr row tables pair header nodes with
// a query code, a set code and a parameter type; scpicalculate.cpp hangs them below its CALC root.
// ScpiCalcMath then switches on the code in the record. Setters return false and queries fill the
// reply and return true, so the result says whether there is something to send. The name lists are
// indexed by the numbers the trace stores, so their order must not change.
enum Code : std::uint32_t
{
    kConversionStateSet = 119,
    kConversionStateQuery = 120,
    kConversionFunctionSet = 121,
    kConversionFunctionQuery = 122,
    kDelayTimeSet = 123,
    kDelayTimeQuery = 124,
    kDelayDistanceSet = 125,
    kDelayDistanceQuery = 126,
    kDistanceUnitQuery = 128,
    kDelayMediumQuery = 130,
    kVelocityFactorQuery = 132,
    kWaveguideCutoffQuery = 134,
    kPhaseOffsetSet = 137,
    kPhaseOffsetQuery = 138,
    kMathFunctionSet = 248,
    kMathFunctionQuery = 249,
    kMathMemorize = 250,
};

// Math operation of a name, -1 for none; tested in this order.
int MathOperationOf(const std::string& name)
{
    // Code 4 lies one past the four names that MathName keeps, so its query is answered by the
    // fallback there.
    if (ScpiIsWord(name, "NORMal"))
        return 4;
    if (ScpiIsWord(name, "DIVide"))
        return 0;
    if (ScpiIsWord(name, "MULTiply"))
        return 1;
    if (ScpiIsWord(name, "SUBTract"))
        return 2;
    // ADD is searched for anywhere in the upper-cased text, unlike the words above, so a longer
    // text that contains it also gives 3.
    if (ScpiUpperCase(name).find("ADD") != std::string::npos)
        return 3;
    return -1;
}

// The function ConversionName below hides this type's plain name; after it the type must be
// written with the struct keyword.
struct ConversionName
{
    const char* shortForm;
    const char* longForm;
};
// The index is the conversion code handed to the trace, so a row must keep its place: YREF is 2,
// INV is 4.
constexpr ConversionName kConversions[] = {
    {"ZREF", "ZREFLECTION"}, {"ZTR", "ZTRANSMIT"}, {"YREF", "YREFLECTION"},
    {"YTR", "YTRANSMIT"},    {"INV", "INVERSION"},
};

// Conversion function of a whole name, either form, any case; -1 for none.
int ConversionOf(const std::string& name)
{
    for (std::size_t k = 0; k < std::size(kConversions); ++k)
        if (ScpiIsWord(name, kConversions[k].shortForm, kConversions[k].longForm))
            return int(k);
    return -1;
}

// The reverse of ConversionOf: code 2 answers YREF. A code outside 0 to 4 answers None instead of
// reading past the table.
const char* ConversionName(int code)
{
    return code >= 0 && code < int(std::size(kConversions)) ? kConversions[code].shortForm : "None";
}

const char* MathName(int op)
{
    // The places match the codes of MathOperationOf, so 2 is SUBTract. Code 4 and values outside
    // the list take the fallback NORMal.
    static const char* const kNames[4] = {"DIVide", "MULTiply", "SUBTract", "ADD"};
    return op >= 0 && op < 4 ? kNames[op] : "NORMal";
}

// After a conversion change, on the interface thread: a held channel is
// formatted and drawn anew, and the Conversion pages shown follow.
void ConversionChanged(const CChannel& channel, int trace)
{
    ScpiHost().FormatChanged(channel.GetChannelIndex(), trace);
    ScpiHost().RefreshPage("Conversion");
}
} // namespace

namespace
{
using W = ScpiWords;
using P = ScpiParam;
constexpr auto kU = kScpiUndefined;
constexpr const char* kAny = nullptr;

constexpr ScpiHeaderRow kDelayTimeRows[] = {
    {4, false, W{}, kDelayTimeQuery, kDelayTimeSet, P::Real},
};
constexpr ScpiRowTable kDelayTimeTable{kDelayTimeRows};

// The word list starts at node 2, which makes UNIT the fifth node of CALC:CORR:EDEL:DIST:UNIT. It
// has a query code but no set code.
constexpr ScpiHeaderRow kDelayDistanceRows[] = {
    {4, false, W{}, kDelayDistanceQuery, kDelayDistanceSet, P::Real},
    {5, false, W{kAny, kAny, kAny, "UNIT"}, kDistanceUnitQuery, kScpiUndefined},
};
constexpr ScpiRowTable kDelayDistanceTable{kDelayDistanceRows};

// CALC:CORR:EDEL: the query form by the '?' of node 4, whatever follows.
constexpr ScpiHeaderRow kDelayRows[] = {
    ScpiSubtree(4, W{kAny, kAny, "TIME"}, kDelayTimeTable),
    ScpiSubtree(4, W{kAny, kAny, "DIST"}, kDelayDistanceTable),
    ScpiHeaderRow{4, true, W{kAny, kAny, "MED"}, kDelayMediumQuery, kScpiUndefined}.QueryFrom(3),
    ScpiHeaderRow{4, true, W{kAny, kAny, "WGC"}, kWaveguideCutoffQuery, kScpiUndefined}.QueryFrom(3),
    ScpiHeaderRow{4, true, W{kAny, kAny, "RVEL"}, kVelocityFactorQuery, kScpiUndefined}.QueryFrom(3),
};
constexpr ScpiRowTable kDelayTable{kDelayRows};

// QueryFrom counts nodes from zero: 3 is the fourth node, PHAS in CALC:CORR:OFFS:PHAS.
constexpr ScpiHeaderRow kCorrectionRows[] = {
    ScpiSubtree(4, W{kAny, "EDEL"}, kDelayTable),
    ScpiHeaderRow{4, true, W{kAny, "OFFS", "PHAS"}, kPhaseOffsetQuery, kPhaseOffsetSet, P::Real}.QueryFrom(3),
};

// The bare CONV header and CONV:STAT carry the same two codes, so both spellings reach the same
// cases of ScpiCalcMath.
constexpr ScpiHeaderRow kConversionRows[] = {
    {2, false, W{}, kConversionStateQuery, kConversionStateSet, P::Bool},
    {3, false, W{kAny, "STAT"}, kConversionStateQuery, kConversionStateSet, P::Bool},
    {3, false, W{kAny, "FUNC"}, kConversionFunctionQuery, kConversionFunctionSet, P::String},
};

// MEM is an action: it has no query code and takes no parameter.
constexpr ScpiHeaderRow kMathRows[] = {
    {3, false, W{kAny, "FUNC"}, kMathFunctionQuery, kMathFunctionSet, P::String},
    {3, false, W{kAny, "MEM"}, kU, kMathMemorize},
};
} // namespace

constexpr ScpiRowTable kScpiCalcCorrectionTable{kCorrectionRows};
constexpr ScpiRowTable kScpiCalcConversionTable{kConversionRows};
constexpr ScpiRowTable kScpiCalcMathTable{kMathRows};

namespace
{
// A held trace does not sweep again: after a change of its data math, its
// memory, its delay or its phase offset it is formatted anew, as after a
// format change.
void ReformatMath(const ScpiCommandRecord& record, const CChannel& channel)
{
    ScpiHost().FormatChanged(channel.GetChannelIndex(), ScpiTraceIndex(record.channel, record.trace));
}
} // namespace

bool ScpiCalcMath(ScpiCommandRecord& record, std::string& reply)
{
    CTrace* t = ScpiTrace(record.channel, record.trace);
    CChannel* channel = ScpiChannel(record.channel);
    // Both pointers are tested once here, so the cases below use them without a further test.
    if (!t || !channel)
    {
        ScpiPushError(51);
        return false;
    }
    switch (record.code)
    {
    case kConversionStateSet:
    {
        // Worked out before the hand-over: the lambda holds copies of the index and the value and
        // does not reach back into the record.
        const int index = ScpiTraceIndex(record.channel, record.trace);
        ScpiTraceSettingsGuard guard;
        // A held trace is formatted anew on the thread that formats it for the pages.
        ScpiHost().RunOnUiThread(
            [channel, index, on = record.intValue]
            {
                // The trace is formatted and the page refreshed only when the ops call returns
                // true.
                if (ops::SetTraceConversionOn(*channel, index, on))
                    ConversionChanged(*channel, index);
            });
        return false;
    }
    case kConversionStateQuery:
    {
        ScpiTraceSettingsGuard guard;
        reply = std::to_string(t->IsConversionOn());
        return true;
    }
    case kConversionFunctionSet:
    {
        // The name is looked up before the guard is taken and before the interface thread is
        // involved, so an unknown one leaves the trace untouched and queues -220.
        const int code = ConversionOf(record.text);
        if (code < 0)
        {
            ScpiPushError(-220);
            return false;
        }
        const int index = ScpiTraceIndex(record.channel, record.trace);
        ScpiTraceSettingsGuard guard;
        ScpiHost().RunOnUiThread(
            [channel, index, code]
            {
                if (ops::SetTraceConversionFunction(*channel, index, code))
                    ConversionChanged(*channel, index);
            });
        return false;
    }
    case kConversionFunctionQuery:
    {
        ScpiTraceSettingsGuard guard;
        reply = ConversionName(t->GetConversionFunction());
        return true;
    }
    // Both headers set the same value, so EDEL:DIST is checked against the same limits as
    // EDEL:TIME, symmetric about zero.
    case kDelayTimeSet:
    case kDelayDistanceSet:
    {
        if (!ScpiCheckRange(record.realValue, -ops::kMaxElectricalDelay, ops::kMaxElectricalDelay))
            return false;
        {
            ScpiTraceSettingsGuard guard;
            t->SetElectricalDelay(record.realValue);
            // The switch follows the value read back from the trace, not the one sent: a stored
            // delay of 0 turns the delay off, another value turns it on.
            t->SetDelayOn(t->GetElectricalDelay() != 0);
            ScpiHost().RefreshPage("Scale");
        }
        // A held trace shows it at once, as a sweeping one with its next sweep.
        ReformatMath(record, *channel);
        return false;
    }
    case kDelayTimeQuery:
    case kDelayDistanceQuery:
    {
        ScpiTraceSettingsGuard guard;
        ScpiAppendReal(reply, t->GetElectricalDelay());
        return true;
    }
    // EDEL:DIST takes a time as well; no waveguide cut-off, no velocity.
    case kDistanceUnitQuery:
        reply = "SECOND";
        return true;
    case kDelayMediumQuery:
        reply = "COAXial";
        return true;
    case kVelocityFactorQuery:
        reply = "1";
        return true;
    case kWaveguideCutoffQuery:
        reply = "0";
        return true;
    case kPhaseOffsetSet:
    {
        // Both ends are allowed: -360 and 360 pass, 360.5 is refused and the old offset stays.
        if (!ScpiCheckRange(record.realValue, -360, 360))
            return false;
        {
            ScpiTraceSettingsGuard guard;
            t->SetPhaseOffset(record.realValue);
            ScpiHost().RefreshPage("Scale");
        }
        ReformatMath(record, *channel);
        return false;
    }
    case kPhaseOffsetQuery:
    {
        ScpiTraceSettingsGuard guard;
        ScpiAppendReal(reply, t->GetPhaseOffset());
        return true;
    }
    case kMathFunctionSet:
    {
        ScpiTraceSettingsGuard guard;
        // Tested before the name, so without a stored memory even NORMal, or a word that names
        // nothing, is answered with -200 and not -220.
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
        // The operation must be stored first, since the formatting started here is to use it.
        ReformatMath(record, *channel);
        ScpiHost().RefreshPage("Display");
        return false;
    }
    case kMathFunctionQuery:
    {
        ScpiTraceSettingsGuard guard;
        reply = MathName(t->GetMathOperation());
        return true;
    }
    case kMathMemorize:
        // Sets the flag that kMathFunctionSet asks for, so a math function can be chosen after
        // this command.
        t->SetMemoryStored(1);
        t->SetDisplay(TraceDisplay::DataAndMemory);
        // The copy comes before ReformatMath, so that the trace is formatted with the new memory.
        t->DataToMemory();
        ReformatMath(record, *channel);
        ScpiHost().RefreshPage("Display");
        return false;
    default:
        return false;
    }
}

namespace
{
// Two spans, since 139 to 247 are not this group's; scpicalculate.cpp uses some of them. Numbers
// inside a span without a name, such as 127, end in the default case.
constexpr ScpiCodeSpan kCodes[] = {{kConversionStateSet, kPhaseOffsetQuery},
                                   {kMathFunctionSet, kMathMemorize}};
// The root list is empty: these headers are decoded below the CALC root of scpicalculate.cpp, and
// this group only executes the codes.
constexpr ScpiCommandGroup kGroup{"CALCulate math", {}, kCodes, ScpiCalcFamilyExecutor<ScpiCalcMath>};
} // namespace

const ScpiCommandGroup& ScpiCalcMathGroup()
{
    return kGroup;
}
