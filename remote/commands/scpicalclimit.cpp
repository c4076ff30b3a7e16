// CALCulate limit line and ripple limit: test and line switches, the segment
// and band tables as one list each, the limit offsets, the ripple readout
// and the pass/fail results of one trace (codes 160 to 186).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "core/globals.h"
#include "model/channel.h"
#include "ops/limits.h"
#include "ops/markers.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
// The header rows put these values in a record and the two switches below act on them. The limit
// codes run from 160 to 174 and the ripple codes from 175 to 186 without a gap or overlap, because
// the code spans at the end of the file name just the first and last of each block. A new code has
// to fall inside its block's span.
enum Code : std::uint32_t
{
    kLimitStateSet = 160,
    kLimitStateQuery = 161,
    kLimitDataSet = 162,
    kLimitDataQuery = 163,
    kLimitDisplaySet = 164,
    kLimitDisplayQuery = 165,
    kLimitFailQuery = 166,
    kOffsetAmplitudeSet = 167,
    kOffsetAmplitudeQuery = 168,
    kOffsetMarker = 169,
    kOffsetStimulusSet = 170,
    kOffsetStimulusQuery = 171,
    kReportDataQuery = 172,
    kReportPointsQuery = 173,
    kReportAllQuery = 174,
    kRippleDataSet = 175,
    kRippleDataQuery = 176,
    kRippleLineSet = 177,
    kRippleLineQuery = 178,
    kRippleSelectSet = 179,
    kRippleSelectQuery = 180,
    kRippleValueSet = 181,
    kRippleValueQuery = 182,
    kRippleFailQuery = 183,
    kRippleReportQuery = 184,
    kRippleStateSet = 185,
    kRippleStateQuery = 186,
};

using W = ScpiWords;
using P = ScpiParam;
// Fills the LIM or RLIM place in a row's words, so depth 3 with kAny and "STAT" stands for
// CALC:LIM:STAT in the first table and CALC:RLIM:STAT in the second.
constexpr const char* kAny = nullptr;
// Marks the form a header lacks. In the set place it makes the row a query only, as for FAIL;
// OFFS:MARK has it in the query place and can only be set.
constexpr auto kU = kScpiUndefined;

// CALC:LIM: the line is replaced by a list; FAIL and REP are queries.
constexpr ScpiHeaderRow kLimitRows[] = {
    {2, false, W{}, kLimitStateQuery, kLimitStateSet, P::Bool, 3},
    {3, false, W{kAny, "STAT"}, kLimitStateQuery, kLimitStateSet, P::Bool, 3},
    {3, false, W{kAny, "DISP"}, kLimitDisplayQuery, kLimitDisplaySet, P::Bool, 3},
    {4, false, W{kAny, "DISP", "STAT"}, kLimitDisplayQuery, kLimitDisplaySet, P::Bool, 3},
    {3, false, W{kAny, "FAIL"}, kLimitFailQuery, kU},
    {3, false, W{kAny, "DATA"}, kLimitDataQuery, kLimitDataSet, P::List},
    {3, false, W{kAny, "REP"}, kReportDataQuery, kU},
    {4, false, W{kAny, "REP", "DATA"}, kReportDataQuery, kU},
    {4, false, W{kAny, "OFFS", "AMPL"}, kOffsetAmplitudeQuery, kOffsetAmplitudeSet, P::Real, 3},
    {4, false, W{kAny, "OFFS", "STIM"}, kOffsetStimulusQuery, kOffsetStimulusSet, P::Real, 3},
    {4, false, W{kAny, "OFFS", "MARK"}, kU, kOffsetMarker},
    {4, false, W{kAny, "REP", "POIN"}, kReportPointsQuery, kU},
    {4, false, W{kAny, "REP", "ALL"}, kReportAllQuery, kU},
};

// CALC:RLIM: the ripple bands, the same way.
constexpr ScpiHeaderRow kRippleRows[] = {
    {2, false, W{}, kRippleStateQuery, kRippleStateSet, P::Bool, 3},
    {3, false, W{kAny, "STAT"}, kRippleStateQuery, kRippleStateSet, P::Bool, 3},
    {4, false, W{kAny, "DISP", "LINE"}, kRippleLineQuery, kRippleLineSet, P::Bool, 3},
    {4, false, W{kAny, "DISP", "SEL"}, kRippleSelectQuery, kRippleSelectSet, P::Int, 3},
    {4, false, W{kAny, "DISP", "VAL"}, kRippleValueQuery, kRippleValueSet, P::String, 3},
    {3, false, W{kAny, "FAIL"}, kRippleFailQuery, kU},
    {3, false, W{kAny, "DATA"}, kRippleDataQuery, kRippleDataSet, P::List},
    {3, false, W{kAny, "REP"}, kRippleReportQuery, kU},
    {4, false, W{kAny, "REP", "DATA"}, kRippleReportQuery, kU},
};

// A test that is on but does not run on the time axis has no result for the
// data shown: a query of its verdict or report is refused with the reason,
// rather than answered from an earlier sweep. True when refused.
bool RefuseResultNotRun(bool on, bool running, const char* reason)
{
    // A test that is switched off is let through, so its verdict and report are still answered
    // from what the trace holds. Only on and not running is refused.
    if (!on || running)
        return false;
    ScpiPushError(-200, reason);
    return true;
}

// The leading decimal number of a list value ("-3", "1.5E9", " 2dB"); a
// value without one reads 0. False for a number no double holds.
bool LeadingNumber(const std::string& text, double& out)
{
    // Only spaces are skipped. An empty or blank value has nothing left and reads 0 through the
    // early return.
    size_t i = text.find_first_not_of(' ');
    out = 0;
    if (i == std::string::npos)
        return true;
    // Looks past one sign for a digit or a point. This keeps out "inf" and "nan", which from_chars
    // would accept; they read 0 here like other text.
    size_t digit = i + (text[i] == '+' || text[i] == '-' ? 1 : 0);
    if (digit >= text.size() ||
        !(std::isdigit(static_cast<unsigned char>(text[digit])) || text[digit] == '.'))
        return true;
    // from_chars takes a leading minus but not a plus, so the plus is stepped over: "+3" is parsed
    // from the "3".
    if (text[i] == '+')
        ++i;
    const char* end = text.data() + text.size();
    // Parsing stops at the first character that does not fit, so " 2dB" gives 2 and the unit is
    // ignored. It also does not depend on the locale's decimal point.
    const auto r = std::from_chars(text.data() + i, end, out, std::chars_format::general);
    // Reached by text such as "." or "-.", which passes the test above but holds no digits.
    if (r.ec == std::errc::invalid_argument)
    {
        out = 0;
        return true;
    }
    // A value such as "1E999" comes back as result_out_of_range and makes the callers reject the
    // whole list.
    return r.ec == std::errc() && std::isfinite(out);
}

// "count,type,start,stop,response start,response stop,..." into segments;
// false with -220 for a list of another shape, a zero count or a number out
// of range.
bool ParseSegments(const std::vector<std::string>& items, std::vector<LimitSegment>& rows)
{
    // One count plus groups of five: "1,1,1E6,2E6,0,-3" has six items, and (6 - 1) % 5 is 0, so it
    // holds one segment. The number of segments follows from the list length.
    if (items.empty() || (items.size() - 1) % 5 != 0)
    {
        ScpiPushError(-220);
        return false;
    }
    double count = 0;
    // The count is cut to a whole number before the test, so "0.5" is refused as zero too.
    if (!LeadingNumber(items[0], count) || int(count) == 0)
    {
        ScpiPushError(-220);
        return false;
    }
    for (size_t i = 1; i + 4 < items.size(); i += 5)
    {
        // The 1e9 bound on the type keeps the int32_t conversion below in range. When a later
        // group fails, rows already holds the earlier ones, so a caller must drop it on false.
        double v[5] = {};
        for (size_t k = 0; k < 5; ++k)
            if (!LeadingNumber(items[i + k], v[k]) || (k == 0 && std::fabs(v[0]) > 1e9))
            {
                ScpiPushError(-220);
                return false;
            }
        rows.push_back({int32_t(v[0]), v[1], v[2], v[3], v[4]});
    }
    return true;
}

// "count,type,start,stop,limit,..." appended to bands: -220 for a list of
// another shape or with a count other than 0 and no band. A count of 0
// gives no bands and clear set.
bool ParseBands(const std::vector<std::string>& items, std::vector<RippleSegment>& bands, bool& clear)
{
    clear = false;
    double count = 0;
    // One count plus groups of four: "1,0,1E6,2E6,3" has five items and yields one band of type 0
    // with limit 3.
    if (items.empty() || (items.size() - 1) % 4 != 0 || !LeadingNumber(items[0], count))
    {
        ScpiPushError(-220);
        return false;
    }
    // A zero count wins over anything after it: the groups that follow are neither parsed nor
    // added.
    if (int(count) == 0)
    {
        clear = true;
        return true;
    }
    // With a nonzero count at least one full group is needed, that is five items; a lone "2"
    // passes the shape test above but stops here.
    if (items.size() < 5)
    {
        ScpiPushError(-220);
        return false;
    }
    for (size_t i = 1; i + 3 < items.size(); i += 4)
    {
        double v[4] = {};
        for (size_t k = 0; k < 4; ++k)
            if (!LeadingNumber(items[i + k], v[k]) || (k == 0 && std::fabs(v[0]) > 1e9))
            {
                ScpiPushError(-220);
                return false;
            }
        bands.push_back({int32_t(v[0]), v[1], v[2], v[3]});
    }
    return true;
}

// Adds to the reply and never clears it, so separators are part of the format. With "%+.11E" the
// value 3 becomes "+3.00000000000E+00", and the longest result stays well within the 48
// characters.
void AppendReal(std::string& reply, const char* format, double v)
{
    char text[48];
    std::snprintf(text, sizeof text, format, v);
    reply += text;
}

// Shared by the test and line switches.
void RefreshLimitPages()
{
    CScpiHost& host = ScpiHost();
    host.RefreshPage("LimitTest");
    host.RefreshPage("Analysis");
}
} // namespace

constexpr ScpiRowTable kScpiCalcLimitTable{kLimitRows};

// Finds the trace a command addresses, or returns null, on which the caller must stop without a
// reply. A trace of -1 is range checked as trace 1 but goes to ScpiTrace unchanged. Error 51 is
// pushed when the numbers pass the check and there is still no trace.
CTrace* ScpiAddressedTrace(const ScpiCommandRecord& record)
{
    if (!ScpiCheckChannelTrace(record.channel, record.trace == -1 ? 1 : record.trace))
        return nullptr;
    CTrace* t = ScpiTrace(record.channel, record.trace);
    if (!t)
        ScpiPushError(51);
    return t;
}

// Runs one limit command. True means that reply holds an answer; set commands and refused queries
// return false. Several queries append to reply, and the failing-point report also tests it for
// emptiness, so it has to arrive empty.
bool ScpiCalcLimit(ScpiCommandRecord& record, std::string& reply)
{
    CTrace* t = ScpiAddressedTrace(record);
    CChannel* channel = ScpiChannel(record.channel);
    if (!t || !channel)
        return false;
    CChannel& ch = *channel;
    const int tr = ScpiTraceIndex(record.channel, record.trace);
    char text[48];
    // The verdict and the failing points of a limit test that did not run.
    const bool resultQuery = record.code == kLimitFailQuery || record.code == kReportDataQuery ||
                             record.code == kReportPointsQuery;
    // Done once before the switch so that the three result queries share one refusal. The REP:ALL
    // query is left out because its answer does not draw on the test result.
    if (resultQuery &&
        RefuseResultNotRun(t->IsLimitTestOn(), t->IsLimitTestRunning(), "Limit test not run in time domain"))
        return false;
    switch (record.code)
    {
    case kLimitStateSet:
        // Switching the test on leaves the limit line as it is, while switching it off hides the
        // line as well.
        if (record.intValue)
            ops::SetLimitTest(ch, tr, true);
        else
        {
            ops::SetLimitTest(ch, tr, false);
            ops::SetLimitLine(ch, tr, false);
        }
        RefreshLimitPages();
        return false;
    case kLimitStateQuery:
        std::snprintf(text, sizeof text, "%d", t->IsLimitTestOn());
        reply = text;
        return true;
    case kLimitDisplaySet:
        ops::SetLimitLine(ch, tr, record.intValue != 0);
        RefreshLimitPages();
        return false;
    case kLimitDisplayQuery:
        reply = t->IsLimitLineShown() ? "1" : "0";
        return true;
    case kLimitFailQuery:
        // The reply tells of failure, so the stored pass flag is turned round: passed gives 0,
        // failed gives 1.
        std::snprintf(text, sizeof text, "%d", t->IsLimitPassed() ? 0 : 1);
        reply = text;
        return true;
    case kLimitDataSet:
    {
        std::vector<LimitSegment> rows;
        // The list is parsed into a local vector first, so a malformed one leaves the trace's
        // present table untouched.
        if (!ParseSegments(record.parameters, rows))
            return false;
        {
            ScpiSettingsGuard guard;
            // The old verdict and failing points belong to the old segments, so they are reset
            // under the same guard as the replacement.
            t->ReplaceLimitSegments(rows);
            t->ResetLimitResult();
        }
        // The limits are rebuilt from the new segments, after the guard's scope has closed and
        // before the editor page is refreshed.
        channel->RebuildTraceLimits(*t);
        ScpiHost().RefreshPage("LimitEdit");
        return false;
    }
    case kLimitDataQuery:
    {
        const std::vector<LimitSegment> rows = t->GetLimitSegments();
        // The count leads without a comma and each later value brings its own, so two segments
        // give 1 + 2 * 5 = 11 numbers. The order matches what the DATA set command reads, and the
        // list can be sent back when it has at least one segment.
        AppendReal(reply, "%+-.11E", double(rows.size()));
        for (const LimitSegment& s : rows)
            for (double v :
                 {double(s.nType), s.dStimulusStart, s.dStimulusStop, s.dResponseStart, s.dResponseStop})
                AppendReal(reply, ",%+.11E", v);
        return true;
    }
    case kOffsetAmplitudeSet:
        // The order matters: the offset is set only when the value is in range, and the page is
        // refreshed only when the set call reports true.
        if (ScpiCheckRange(record.realValue, -1000, 1000) &&
            ops::SetLimitResponseOffset(ch, tr, record.realValue))
            ScpiHost().RefreshPage("LimitOffset");
        return false;
    case kOffsetAmplitudeQuery:
        ScpiAppendReal(reply, t->GetLimitResponseOffset());
        return true;
    case kOffsetStimulusSet:
        // The lower bound is fixed at -3e9, while the upper one follows the host's maximum
        // frequency.
        if (ScpiCheckRange(record.realValue, -3e9, ScpiHost().MaxFrequency()) &&
            ops::SetLimitStimulusOffset(ch, tr, record.realValue))
            ScpiHost().RefreshPage("LimitOffset");
        return false;
    case kOffsetStimulusQuery:
        ScpiAppendReal(reply, t->GetLimitStimulusOffset());
        return true;
    case kOffsetMarker:
    {
        // The active marker, the reference marker (16) among them.
        const int m = t->Markers().GetActiveMarker();
        MarkerPoint point;
        // An active marker below 1 or above the reference marker, or one whose point cannot be
        // had, gives -200 and leaves the offset alone.
        if (m < 1 || m > ops::kReferenceMarker || !ops::MarkerPointOf(*channel, tr, m, point))
        {
            ScpiPushError(-200);
            return false;
        }
        // The marker's first value becomes the response offset; the stimulus offset is not
        // touched.
        if (ops::SetLimitResponseOffset(ch, tr, point.value1))
            ScpiHost().RefreshPage("LimitOffset");
        return false;
    }
    case kReportDataQuery:
    {
        // With no failing point the answer is a plain "+0", given before the lock is taken.
        if (t->GetLimitFailCount() <= 0)
        {
            reply = "+0";
            return true;
        }
        // The failing points' own stimulus values, in log and segment
        // sweeps as well.
        std::lock_guard lock(TraceDataCritSect);
        // The lock above is held until the reply is built, as the flags and stimulus values are
        // read in place through raw pointers. The cap at kPoints bounds the index into them.
        const int n = std::min(channel->GetStimulusPointCount(), CTrace::kPoints);
        const int* flags = t->GetFailFlags();
        const double* x = channel->GetStimulusArray();
        for (int i = 0; i < n; ++i)
            if (flags[i])
                AppendReal(reply, "%+.11E,", x[i]);
        // Each value was written with a comma behind it, so the last one is taken off. If the
        // count was positive but no flag is set within the n points, the reply is still empty and
        // becomes "+0".
        if (!reply.empty())
            reply.pop_back();
        else
            reply = "+0";
        return true;
    }
    case kReportPointsQuery:
        std::snprintf(text, sizeof text, "%d", t->GetLimitFailCount());
        reply = text;
        return true;
    case kReportAllQuery:
    {
        // Held for the whole walk because the stimulus array is read in place, not copied.
        std::lock_guard lock(TraceDataCritSect);
        const int n = std::min(channel->GetStimulusPointCount(), CTrace::kPoints);
        const double* x = channel->GetStimulusArray();
        for (int i = 0; i < n; ++i)
        {
            if (i > 0)
                reply += ",";
            AppendReal(reply, "%+-.11E", x[i]);
            for (double v : {-1.0, 0.0, 0.0})
                AppendReal(reply, ", %+-.11E", v);
        }
        return true;
    }
    default:
        return false;
    }
}

constexpr ScpiRowTable kScpiCalcRippleTable{kRippleRows};

// The ripple counterpart of ScpiCalcLimit, with the same contract: true only when reply holds an
// answer, and false for set commands and refusals.
bool ScpiCalcRipple(ScpiCommandRecord& record, std::string& reply)
{
    CTrace* t = ScpiAddressedTrace(record);
    if (!t)
        return false;
    CChannel& ch = *ScpiChannel(record.channel);
    const int tr = ScpiTraceIndex(record.channel, record.trace);
    CScpiHost& host = ScpiHost();
    char text[48];
    // The verdict and the band report of a ripple test that did not run.
    const bool resultQuery = record.code == kRippleFailQuery || record.code == kRippleReportQuery;
    if (resultQuery && RefuseResultNotRun(t->IsRippleTestOn(), t->IsRippleTestRunning(),
                                          "Ripple test not run in time domain"))
        return false;
    switch (record.code)
    {
    case kRippleStateSet:
        ops::SetRippleTest(ch, tr, record.intValue != 0);
        // Switching the test off also takes down the ripple line and the fail sign; switching it
        // on changes neither.
        if (!record.intValue)
        {
            ops::SetRippleLine(ch, tr, false);
            ops::SetFailSign(ch, tr, false);
        }
        host.RefreshPage("RippleLimit");
        host.RefreshPage("Analysis");
        return false;
    case kRippleStateQuery:
        reply = t->IsRippleTestOn() ? "1" : "0";
        return true;
    case kRippleLineSet:
        ops::SetRippleLine(ch, tr, record.intValue != 0);
        host.RefreshPage("RippleLimit");
        return false;
    case kRippleLineQuery:
        reply = t->IsRippleLineShown() ? "1" : "0";
        return true;
    case kRippleSelectSet:
        // Bands are numbered from 1, and 12 is the last one accepted. Anything else gives -222 and
        // keeps the present selection.
        if (record.intValue < 1 || record.intValue > 12)
        {
            ScpiPushError(-222);
            return false;
        }
        {
            ScpiSettingsGuard guard;
            t->SetRippleBand(record.intValue);
        }
        host.RefreshPage("RippleLimit");
        return false;
    case kRippleSelectQuery:
        // The sign is always written, so band 3 reads "+3".
        std::snprintf(text, sizeof text, "%+-d", t->GetRippleBand());
        reply = text;
        return true;
    case kRippleValueSet:
    {
        const std::string& word = record.text;
        // Reduces the word to the short form the trace takes; null means no match and ends in -220
        // with the mode unchanged.
        const char* mode = ScpiIsWord(word, "OFF")        ? "OFF"
                           : ScpiIsWord(word, "ABSolute") ? "ABS"
                           : ScpiIsWord(word, "MARgin")   ? "MAR"
                                                          : nullptr;
        if (!mode)
        {
            ScpiPushError(-220);
            return false;
        }
        t->SetRippleValueMode(mode);
        host.RefreshPage("RippleLimit");
        return false;
    }
    case kRippleValueQuery:
    {
        const int mode = t->GetRippleValueMode();
        // Modes 1 and 2 answer with the long words, and every other value reads as OFF.
        reply = mode == 1 ? "ABSolute" : mode == 2 ? "MARgin" : "OFF";
        return true;
    }
    case kRippleFailQuery:
        std::snprintf(text, sizeof text, "%d", t->IsRipplePassed() ? 0 : 1);
        reply = text;
        return true;
    case kRippleDataSet:
    {
        std::vector<RippleSegment> bands;
        bool clear = false;
        // As with the limit list, nothing reaches the trace until the whole list has parsed, so a
        // bad third band does not leave the first two behind.
        if (!ParseBands(record.parameters, bands, clear))
            return false;
        {
            ScpiSettingsGuard guard;
            // Unlike the limit segments, new bands are added to those already there: two commands
            // with one band each leave two more bands. To replace the table, a controller sends a
            // count of 0 first.
            if (clear)
            {
                t->ClearRippleSegments();
                t->ResetRippleResult();
            }
            else
                for (const RippleSegment& b : bands)
                    t->AddRippleSegment(b);
        }
        host.RefreshPage("RippleEdit");
        return false;
    }
    case kRippleDataQuery:
    {
        const std::vector<RippleSegment> bands = t->GetRippleSegments();
        AppendReal(reply, "%+-.11E", double(bands.size()));
        for (const RippleSegment& b : bands)
            for (double v : {double(b.nType), b.dStimulusStart, b.dStimulusStop, b.dRippleLimit})
                AppendReal(reply, ",%+.11E", v);
        return true;
    }
    case kRippleReportQuery:
    {
        // Each band's limit and fail flag, beside the selected band number.
        const std::vector<RippleSegment> bands = t->GetRippleSegments();
        AppendReal(reply, "%+-.11E", double(bands.size()));
        // Fail flags are read for at most kRippleFlagBands bands, which bounds the index. The
        // first number of each triple is the selected band, the same in all of them, not the
        // number of the band described: with band 2 selected, two bands give the count, then 2,
        // limit, flag and again 2, limit, flag.
        for (int i = 0; i < int(bands.size()) && i < CTrace::kRippleFlagBands; ++i)
            for (double v :
                 {double(t->GetRippleBand()), bands[size_t(i)].dRippleLimit, double(t->GetRippleFailFlag(i))})
                AppendReal(reply, ",%+.11E", v);
        return true;
    }
    default:
        return false;
    }
}

namespace
{
// A span is given by its first and last code, 160 to 174 here, so it relies on the order of the
// enum.
constexpr ScpiCodeSpan kLimitCodes[] = {{kLimitStateSet, kReportAllQuery}};
constexpr ScpiCommandGroup kLimitGroup{
    "CALCulate limit", {}, kLimitCodes, ScpiCalcFamilyExecutor<ScpiCalcLimit>};
// The ripple block starts at kRippleDataSet, 175, not at the state codes, which come last in the
// enum.
constexpr ScpiCodeSpan kRippleCodes[] = {{kRippleDataSet, kRippleStateQuery}};
constexpr ScpiCommandGroup kRippleGroup{
    "CALCulate ripple limit", {}, kRippleCodes, ScpiCalcFamilyExecutor<ScpiCalcRipple>};
} // namespace

// The group is a constant with static storage, so the returned reference stays valid for the whole
// run.
const ScpiCommandGroup& ScpiCalcLimitGroup()
{
    return kLimitGroup;
}

const ScpiCommandGroup& ScpiCalcRippleGroup()
{
    return kRippleGroup;
}
