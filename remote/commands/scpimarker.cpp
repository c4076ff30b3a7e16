// CALCulate:MARKer and :MSTatistics: marker state, count, reference marker, activation,
// coupling, discrete mode and readouts; the search settings and search
// execution; the bandwidth search and the marker-to functions. The
// handlers run the marker operations the pages run (ops/markers.h) on the
// addressed trace and have the pages that show them refreshed.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include "core/globals.h"
#include "errcorr.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/searchfunction.h"
#include "ops/markers.h"
#include "ops/stimulus.h"
#include "remote/commands/scpimeasure.h"
#include "remote/commands/scpirangeview.h"
#include "remote/commands/scpiroots.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"
#include "ui/dlginput.h"

namespace
{
// Carries out the marker, search, bandwidth and statistics commands on one trace. The row tables
// turn a header into a code and fill the record; ScpiCalcMarker then finds the channel and trace
// as a Target and switches on the code, passing the search range codes on to SearchRangeCommand.
// Handlers that need an existing marker call LookupMarker first, which may create it. Marker
// values and results are written by other threads, so they are copied out under locks. After a
// change the handlers ask the host to refresh the pages concerned.
constexpr int kReference = CTraceMarker::kReferenceNumber;
constexpr int kMarkerNotFound = 52;
// The limit, in both directions, for a search target and for the bandwidth threshold.
constexpr double kValueLimit = 5e8;

// The numbers matter beyond being distinct: kCodes at the end claims 151 to 159 and 187 to 247 by
// their end values. A new code has to fall into one of these spans. The numbers 239 to 245 lie in
// the second span without a name here, and ScpiCalcMarker answers them with false.
enum Code : std::uint32_t
{
    kStatisticsStateSet = 151,
    kStatisticsStateQuery = 152,
    kStatisticsDataQuery = 153,
    kStatisticsDomainSet = 154,
    kStatisticsDomainQuery = 155,
    kStatisticsStartSet = 156,
    kStatisticsStartQuery = 157,
    kStatisticsStopSet = 158,
    kStatisticsStopQuery = 159,
    kReferenceQuery = 187,
    kReferenceSet = 188,
    kMarkerStateSet = 189,
    kMarkerStateQuery = 190,
    kMarkerActivate = 191,
    kBandwidthStateQuery = 192,
    kBandwidthStateSet = 193,
    kBandwidthDataQuery = 194,
    kBandwidthTypeQuery = 195,
    kBandwidthTypeSet = 196,
    kBandwidthThresholdQuery = 197,
    kBandwidthThresholdSet = 198,
    kCoupleQuery = 199,
    kCoupleSet = 200,
    kDomainStateQuery = 201,
    kDomainStateSet = 202,
    kDomainCoupleQuery = 203,
    kDomainCoupleSet = 204,
    kDomainStartQuery = 205,
    kDomainStartSet = 206,
    kDomainStopQuery = 207,
    kDomainStopSet = 208,
    kMultipleRangesSet = 209,
    kMultipleRangesQuery = 210,
    kRangeNumberSet = 211,
    kRangeNumberQuery = 212,
    kRangeStartSet = 213,
    kRangeStartQuery = 214,
    kRangeStopSet = 215,
    kRangeStopQuery = 216,
    kSearchExecute = 217,
    kPeakExcursionQuery = 218,
    kPeakExcursionSet = 219,
    kPeakPolarityQuery = 220,
    kPeakPolaritySet = 221,
    kSearchTypeQuery = 222,
    kSearchTypeSet = 223,
    kTargetQuery = 224,
    kTargetSet = 225,
    kSearchTrackingQuery = 226,
    kSearchTrackingSet = 227,
    kTargetTransitionQuery = 228,
    kTargetTransitionSet = 229,
    kDiscreteSet = 230,
    kDiscreteQuery = 231,
    kMarkerSet = 232,
    kMarkerXSet = 233,
    kMarkerXQuery = 234,
    kMarkerYQuery = 235,
    kMarkerDataQuery = 236,
    kMarkerCountSet = 237,
    kMarkerCountQuery = 238,
    kBandwidthReferenceSet = 246,
    kBandwidthReferenceQuery = 247,
};

using W = ScpiWords;
using P = ScpiParam;
// Fills the place of a node the row does not test itself. The words begin at node 2, so a row that
// tests node 4 puts two of these first.
constexpr const char* kAny = nullptr;
// Marks a form the row does not serve. For a stored range's STAR and STOP the query row comes
// first and leaves the set form to the row after it, because the query reads one number and the
// set form a pair.
constexpr auto kN = kScpiNextRow;
constexpr auto kS = kScpiSetFormOnly;
constexpr auto kU = kScpiUndefined;

// "k,x": the stored range number and a real with an optional SI letter.
int ReadRangePair(const ScpiNodeList& header, ScpiCommandRecord& r)
{
    // The pair is taken from the last header node. "3, 2.5" gives intValue 3 and realValue 2.5.
    // The range number is not checked against the number of stored ranges here; SearchRangeCommand
    // does that.
    const std::string& text = header.back();
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
    {
        ScpiPushError(-158);
        return 0;
    }
    if (!ScpiParseInt(text.substr(0, comma), 2, r.intValue))
        return 0;
    // With nothing but spaces after the comma the search gives npos. The parser then gets an empty
    // string, as substr would throw at that position.
    const std::size_t first = text.find_first_not_of(' ', comma + 1);
    return ScpiParseRealWithPrefix(first == std::string::npos ? std::string() : text.substr(first),
                                   r.realValue);
}

// MARK:BWID: the bandwidth search.
constexpr ScpiHeaderRow kBandwidthRows[] = {
    {3, false, W{}, kBandwidthStateQuery, kBandwidthStateSet, P::Bool, 2},
    {4, false, W{kAny, kAny, "STAT"}, kBandwidthStateQuery, kBandwidthStateSet, P::Bool, 2},
    // A missing text still sets the reference (to the maximum).
    {4, false, W{kAny, kAny, "REF"}, kBandwidthReferenceQuery, kBandwidthReferenceSet, P::String, 2, true},
    {4, false, W{kAny, kAny, "DATA"}, kBandwidthDataQuery, kN},
    {4, false, W{kAny, kAny, "TYPE"}, kBandwidthTypeQuery, kBandwidthTypeSet, P::String, 2},
    {4, false, W{kAny, kAny, "THR"}, kBandwidthThresholdQuery, kBandwidthThresholdSet, P::Real, 2},
};
constexpr ScpiRowTable kBandwidthTable{kBandwidthRows};

// FUNC:DOM:MULT:<node 6>: the stored ranges; a start or stop query names
// its range.
constexpr ScpiHeaderRow kMultipleRangeRows[] = {
    {6, false, W{kAny, kAny, kAny, kAny, "RANG"}, kRangeNumberQuery, kRangeNumberSet, P::Int, 2},
    ScpiHeaderRow{6, false, W{kAny, kAny, kAny, kAny, "STAR"}, kRangeStartQuery, kN, P::Int, 2}
        .QueryReadsParam(),
    ScpiHeaderRow{6, false, W{kAny, kAny, kAny, kAny, "STAR"}, kS, kRangeStartSet}.Reads(ReadRangePair),
    ScpiHeaderRow{6, false, W{kAny, kAny, kAny, kAny, "STOP"}, kRangeStopQuery, kN, P::Int, 2}
        .QueryReadsParam(),
    ScpiHeaderRow{6, false, W{kAny, kAny, kAny, kAny, "STOP"}, kS, kRangeStopSet}.Reads(ReadRangePair),
    {6, false, W{kAny, kAny, kAny, kAny, "STAT"}, kMultipleRangesQuery, kMultipleRangesSet, P::Bool, 2},
};
constexpr ScpiRowTable kMultipleRangeTable{kMultipleRangeRows};

// FUNC:DOM: the search range, its coupling and the stored ranges.
constexpr ScpiHeaderRow kSearchRangeRows[] = {
    {4, false, W{}, kDomainStateQuery, kDomainStateSet, P::Bool, 2},
    ScpiHeaderRow{6, false, W{kAny, kAny, kAny, "MULT"}, kU, kU}.Then(kMultipleRangeTable),
    {5, false, W{kAny, kAny, kAny, "COUP"}, kDomainCoupleQuery, kDomainCoupleSet, P::Bool, 2},
    {5, false, W{kAny, kAny, kAny, "STAR"}, kDomainStartQuery, kDomainStartSet, P::Real, 2},
    {5, false, W{kAny, kAny, kAny, "STOP"}, kDomainStopQuery, kDomainStopSet, P::Real, 2},
    {5, false, W{kAny, kAny, kAny, "STAT"}, kDomainStateQuery, kDomainStateSet, P::Bool, 2},
    {5, false, W{kAny, kAny, kAny, "MULT"}, kMultipleRangesQuery, kMultipleRangesSet, P::Bool, 2},
};
// MULT occurs twice: with six nodes the header goes down to the stored ranges, with five it
// switches them on or off, as MULT:STAT does. Likewise FUNC:DOM alone acts as FUNC:DOM:STAT.
constexpr ScpiRowTable kSearchRangeTable{kSearchRangeRows};

// FUNC:<node 4>: the search, whatever follows node 4.
constexpr ScpiHeaderRow kSearchRows[] = {
    ScpiHeaderRow{4, true, W{kAny, kAny, "TYPE"}, kSearchTypeQuery, kSearchTypeSet, P::String, 2}
        .QueryFrom(3)
        .ParamFrom(3),
    {4, true, W{kAny, kAny, "EXEC"}, kU, kSearchExecute},
    ScpiHeaderRow{4, true, W{kAny, kAny, "PEXC"}, kPeakExcursionQuery, kPeakExcursionSet, P::Real, 2}
        .QueryFrom(3)
        .ParamFrom(3),
    ScpiHeaderRow{4, true, W{kAny, kAny, "PPOL"}, kPeakPolarityQuery, kPeakPolaritySet, P::String, 2}
        .QueryFrom(3)
        .ParamFrom(3),
    ScpiHeaderRow{4, true, W{kAny, kAny, "TARG"}, kTargetQuery, kTargetSet, P::Real, 2}
        .QueryFrom(3)
        .ParamFrom(3),
    ScpiHeaderRow{4, true, W{kAny, kAny, "TRAC"}, kSearchTrackingQuery, kSearchTrackingSet, P::Bool, 2}
        .QueryFrom(3)
        .ParamFrom(3),
    ScpiHeaderRow{4, true, W{kAny, kAny, "TTR"}, kTargetTransitionQuery, kTargetTransitionSet, P::String, 2}
        .QueryFrom(3)
        .ParamFrom(3),
};
constexpr ScpiRowTable kSearchTable{kSearchRows};

// MARK<m>: the marker in the MARK node's suffix; node 3's words are tested
// in this order, the first that holds decides.
constexpr ScpiHeaderRow kMarkerRows[] = {
    {2, false, W{}, kMarkerStateQuery, kMarkerStateSet, P::Bool, 2},
    {3, false, W{kAny, "STAT"}, kMarkerStateQuery, kMarkerStateSet, P::Bool, 2},
    {3, false, W{kAny, "COUN"}, kMarkerCountQuery, kMarkerCountSet, P::Int, 2},
    {3, false, W{kAny, "ACT"}, kU, kMarkerActivate},
    {3, false, W{kAny, "SET"}, kS, kMarkerSet, P::String, 2},
    {3, false, W{kAny, "DATA?"}, kMarkerDataQuery, kMarkerDataQuery},
    {3, false, W{kAny, "X?"}, kMarkerXQuery, kMarkerXQuery},
    // A query of X without its '?' at the end is accepted without a code.
    {3, false, W{kAny, "X"}, 0, kMarkerXSet, P::Real, 2},
    {3, false, W{kAny, "Y?"}, kMarkerYQuery, kMarkerYQuery},
    {3, false, W{kAny, "DISC"}, kDiscreteQuery, kDiscreteSet, P::Bool, 2},
    {3, false, W{kAny, "COUP"}, kCoupleQuery, kCoupleSet, P::Bool, 2},
    {3, false, W{kAny, "REF"}, kReferenceQuery, kReferenceSet, P::Bool, 2},
    {4, false, W{kAny, "REF", "STAT"}, kReferenceQuery, kReferenceSet, P::Bool, 2},
    ScpiSubtree(3, W{kAny, "BWID"}, kBandwidthTable),
    ScpiSubtree(4, W{kAny, "FUNC", "DOM"}, kSearchRangeTable),
    ScpiSubtree(4, W{kAny, "FUNC"}, kSearchTable),
};
// FUNC:DOM has to stay ahead of plain FUNC in the rows above. The first row that holds decides,
// and FUNC holds for a FUNC:DOM header as well.
constexpr ScpiRowTable kMarkerTable{kMarkerRows};
// Through this step the suffix of MARK reaches the handlers as r.marker.
constexpr ScpiStep kMarkerNumber[] = {ScpiSuffixStep(1, 4, ScpiField::Marker)};
constexpr ScpiHeaderRow kMarkerRootRows[] = {
    ScpiSubtree(1, W{}, kMarkerTable).Steps(kMarkerNumber),
};

// The start and stop of the statistics range are marker numbers, hence integers, and not stimulus
// values.
constexpr ScpiHeaderRow kStatisticsRows[] = {
    {2, false, W{}, kStatisticsStateQuery, kStatisticsStateSet, P::Bool, 2},
    {3, false, W{kAny, "STAT"}, kStatisticsStateQuery, kStatisticsStateSet, P::Bool, 2},
    {3, false, W{kAny, "DATA"}, kStatisticsDataQuery, kN},
    {3, false, W{kAny, "DOM"}, kStatisticsDomainQuery, kStatisticsDomainSet, P::Bool, 2},
    {4, false, W{kAny, "DOM", "STAR"}, kStatisticsStartQuery, kStatisticsStartSet, P::Int, 2},
    {4, false, W{kAny, "DOM", "STOP"}, kStatisticsStopQuery, kStatisticsStopSet, P::Int, 2},
};

// ---- execution

struct Target
{
    // Both pointers are borrowed from the instrument's model; a Target is made for one command and
    // not kept.
    CChannel* channel = nullptr;
    CTrace* trace = nullptr;
    int index = -1; // 0-based trace
};

// A wrong channel or trace number raises no error here, it leaves trace null. Testing trace is
// enough for a caller, as a trace that is set implies a channel that is set and an index of 0 or
// more.
Target TargetOf(const ScpiCommandRecord& r)
{
    Target t;
    t.channel = ScpiChannel(r.channel);
    t.index = ScpiTraceIndex(r.channel, r.trace);
    t.trace = t.channel && t.index >= 0 ? t.channel->GetTrace(t.index) : nullptr;
    return t;
}

// The marker pages follow a change of the markers.
void RefreshMarkerPages()
{
    ScpiHost().RefreshPage("Markers");
}

void RefreshSearchPages()
{
    ScpiHost().RefreshPage("MarkerSearch");
}

void RefreshFunctionsPage()
{
    ScpiHost().RefreshPage("MarkerFunctions");
}

void RefreshBandwidthPage()
{
    ScpiHost().RefreshPage("BandwidthSearch");
}

// The statistics range of the active trace (the one the Statistics page
// shows) goes off without its markers, and the page follows.
void StatisticsRangeChanged()
{
    CScpiHost& host = ScpiHost();
    // Without an active channel or trace nothing is fitted, and only the page is refreshed.
    if (CChannel* active = host.GetChannelModel(host.GetActiveChannel()))
        if (CTrace* t = active->GetTrace(active->GetActiveTrace()))
            ops::FitStatisticsRange(*t);
    host.RefreshPage("Statistics");
}

// n is the number of markers to add, not the total wanted. Zero and negative numbers do nothing,
// so callers pass "wanted minus present" without testing it first.
void AddMarkersTo(const Target& t, int n)
{
    int added = 0;
    if (n > 0 && ops::AddMarkers(*t.channel, t.index, n, added))
        RefreshMarkerPages();
}

// Marker n of the trace exists, or is made to (numbers up to 15); error 52
// otherwise.
bool LookupMarker(const Target& t, int n)
{
    // A caller may pass a Target without a trace; that gives false without an error from here.
    if (!t.trace)
        return false;
    // Counts the numbered markers only; the reference marker has its own on/off state.
    const int k = t.trace->GetMarkerCount();
    if (n == kReference && t.trace->IsReferenceMarkerOn())
        return true;
    if (n >= 1 && n <= k)
        return true;
    // Numbers run without gaps, so the missing ones in between are made too: marker 5 asked for
    // with 2 present adds 3.
    if (n > k && n <= 15)
    {
        AddMarkersTo(t, n - k);
        // A query reads the marker right after this call, so the values of the new markers are
        // brought up to date now.
        t.channel->UpdateMarkerValues(t.index);
        return true;
    }
    ScpiPushError(kMarkerNotFound);
    return false;
}

// Returns a copy made under the trace-data lock, so callers can compute with the point after the
// lock is gone.
MarkerPoint PointOf(const CTrace& t, int n)
{
    std::lock_guard lock(TraceDataCritSect);
    const CTraceMarker& m = t.Markers();
    if (n == kReference)
        return m.ReferenceMarker();
    if (n >= 1 && n <= int(m.Markers().size()))
        return m.Markers()[size_t(n - 1)];
    // A number that names no marker gives an empty point, not an error; callers check the number
    // with LookupMarker beforehand.
    return {};
}

std::string Reals(std::initializer_list<double> values)
{
    std::string out;
    for (double v : values)
    {
        // The comma goes before each value except the first, so a single value comes out without
        // one.
        if (!out.empty())
            out += ',';
        ScpiAppendReal(out, v);
    }
    return out;
}

// Writes the sign for positive numbers too: 3 becomes +3 and 0 becomes +0.
std::string Signed(int v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%+d", v);
    return text;
}

struct Keyword
{
    const char* text;
    // Must not be negative: KeywordValue returns -1 for "no match", and its callers test for less
    // than zero.
    int value;
};

// The value of the first keyword text names (short or long form, any case), or -1.
int KeywordValue(const std::string& text, std::initializer_list<Keyword> table)
{
    // The first match wins, so where two entries could match the same text their order decides.
    for (const Keyword& k : table)
        if (ScpiIsWord(text, k.text))
            return k.value;
    return -1;
}

// The codes travel through the keyword table as plain integers and are cast back at the end. An
// unknown word gives no value, which the caller reports as error -220.
std::optional<SearchFunction> SearchFunctionOf(const std::string& text)
{
    const int f = KeywordValue(text, {{"MAXimum", int(SearchFunction::Maximum)},
                                      {"MINimum", int(SearchFunction::Minimum)},
                                      {"PEAK", int(SearchFunction::Peak)},
                                      {"LPEak", int(SearchFunction::PeakLeft)},
                                      {"RPEak", int(SearchFunction::PeakRight)},
                                      {"TARGet", int(SearchFunction::Target)},
                                      {"LTARget", int(SearchFunction::TargetLeft)},
                                      {"RTARget", int(SearchFunction::TargetRight)}});
    if (f < 0)
        return std::nullopt;
    return SearchFunction(f);
}

// Serves the peak polarity and the target transition alike, which use the same three words and
// codes; any other word gives -1.
int PolarityOf(const std::string& text)
{
    return KeywordValue(text, {{"POSitive", 0}, {"NEGative", 1}, {"BOTH", 2}});
}

// The short name of a search function; a code outside the list reads as "MAX".
const char* FunctionName(SearchFunction f)
{
    // In the order of the codes.
    static constexpr const char* kNames[] = {"MAX", "MIN", "PEAK", "LPE", "RPE", "TARG", "LTAR", "RTAR"};
    // Stops the build when the number of names no longer fits the last code, for example after a
    // function is inserted before TargetRight. Two names swapped in the list would pass unnoticed.
    static_assert(std::size(kNames) == size_t(SearchFunction::TargetRight) + 1);
    const int i = int(f);
    return i >= 0 && i < int(std::size(kNames)) ? kNames[i] : "MAX";
}

// Flips the reference marker whatever its state, so a caller that wants it on or off has to
// compare with the present state first.
void ToggleReference(const Target& t)
{
    const ops::ReferenceChange change = ops::ToggleReferenceMarker(*t.channel, t.index);
    if (change == ops::ReferenceChange::Removed)
        CloseEntryBar();
    if (change != ops::ReferenceChange::None)
        RefreshMarkerPages();
}

// Markers are numbered without gaps, so switching one on also makes those below it, and switching
// one off also removes those above it. The reference marker stands apart and is only toggled.
void MarkerState(const Target& t, int n, int on)
{
    const int k = t.trace->GetMarkerCount();
    // For a marker that exists the difference is zero or negative and nothing is added. Numbers
    // above 15 are treated as 15.
    if (on && n != kReference)
        AddMarkersTo(t, std::min(n, 15) - k);
    else if (on && !t.trace->IsReferenceMarkerOn())
        ToggleReference(t);
    else if (!on && n != kReference)
    {
        // Goes from the highest number down, so the numbers still to come stay valid: switching
        // off marker 3 of 5 removes 5, 4 and 3. Number 0 is raised to 1 and removes them all.
        for (int m = k; m >= std::max(n, 1); --m)
        {
            // RemoveMarker is given no number, so the marker to go is made the active one first.
            t.trace->Markers().SetActiveMarker(m);
            if (ops::RemoveMarker(*t.channel, t.index))
            {
                CloseEntryBar();
                RefreshMarkerPages();
            }
        }
    }
    else if (!on && t.trace->IsReferenceMarkerOn())
        ToggleReference(t);
    CloseEntryBar();
}

// Only adds: a count below the present one leaves the markers as they are. A count that reaches
// the reference marker's number switches that marker on as well.
void MarkerCount(const Target& t, int m)
{
    const int k = t.trace->GetMarkerCount();
    AddMarkersTo(t, std::min(m, CTraceMarker::kMaxMarkers) - k);
    if (m >= kReference && !t.trace->IsReferenceMarkerOn())
        ToggleReference(t);
    CloseEntryBar();
}

// In the unit the marker's readout shows: metres on a time axis shown as
// distance, the difference to the reference marker as well.
double XReadout(const CTrace& t, int n)
{
    const MarkerPoint p = PointOf(t, n);
    double x = p.stimulus;
    // The reference marker itself is read out as it stands, since it has nothing to be relative
    // to.
    if (n != kReference && t.IsReferenceMarkerOn())
        x -= PointOf(t, kReference).stimulus;
    // The difference was taken before this point, so with a reference marker the result is the
    // distance between the two markers. A stimulus of 5e-9 goes into the conversion as 5.
    if (t.IsTimeDomainOn() && t.TimeDomainUnitSetting() == TimeAxisUnit::Metres)
        return CErrCorr().TDTFTime2Distance(x * 1e9, t.GetVelocityFactor());
    return x;
}

// The point the Y and DATA queries answer: relative to the reference
// marker while it is on.
MarkerPoint ReadoutPoint(const CTrace& t, int n)
{
    MarkerPoint p = PointOf(t, n);
    // Both values and the stimulus become differences: a value1 of -3 against -1 at the reference
    // reads -2.
    if (n != kReference && t.IsReferenceMarkerOn())
    {
        const MarkerPoint r = PointOf(t, kReference);
        p.stimulus -= r.stimulus;
        p.value1 -= r.value1;
        p.value2 -= r.value2;
    }
    return p;
}

// Whether the channel (1-based) is still to be measured once under the
// internal trigger.
bool ChannelMeasuring(int channelNumber)
{
    const CChannel* c = ScpiChannel(channelNumber);
    // A channel that does not exist, or a trigger source other than the internal one, counts as
    // not measuring, so nothing waits for it.
    return c && ScpiHost().TriggerSourceSetting() == TriggerSource::Internal && c->GetMeasureStatus() == 0;
}

// Under the internal trigger, until the channel has been measured once. A
// raw-socket command waits as long as the sweeps take (as *OPC? does), a
// VXI-11 link before the command runs (ScpiCommandSweepWait), within the
// remote time-out and its client's own; the other links' commands run
// meanwhile. False when the channel has still not been measured by then (a
// channel that never completes a sweep).
bool WaitForMeasuredChannel(int channelNumber, ScpiSweepWait waited)
{
    // Only Wait makes this function wait. Fresh is accepted without another look at the channel;
    // any other value just tests the state of the moment.
    if (waited != ScpiSweepWait::Wait)
        return waited == ScpiSweepWait::Fresh || !ChannelMeasuring(channelNumber);
    const auto measuring = [channelNumber] { return ChannelMeasuring(channelNumber); };
    // Measured already: returns without letting go of the command lock.
    if (!measuring())
        return true;
    const unsigned ms = ScpiSweepWaitMs();
    ScpiWaitOutsideCommandLock(
        [&]
        {
            // The end of the waiting command's link ends the wait too.
            const int source = ScpiWaitingSource();
            // The steady clock keeps the deadline right when the system time is changed during the
            // wait.
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            // Looks every 3 ms and ends on whichever comes first: the channel measured, the
            // time-out over, or the waiting command's link closing.
            while (measuring() && std::chrono::steady_clock::now() < end && !ScpiLinkClosing(source))
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
        });
    // The loop may have ended by time-out or a closing link, so the state is tested again to tell
    // these from success.
    return !measuring();
}

// Expects a marker that exists. It becomes the active marker of the trace before the search runs.
void ExecuteSearch(const Target& t, int n)
{
    t.trace->Markers().SetActiveMarker(n);
    const int slot = n - 1;
    // Peak and target searches have calls of their own. What is left runs as a minimum search for
    // Minimum and as a maximum search for any other code, in line with FunctionName, which reads
    // such a code as MAX.
    const SearchFunction f = t.trace->Markers().GetSearchFunction(slot);
    if (IsPeakSearch(f))
        t.channel->MarkerSearchPeak(t.index, slot, f, 0);
    else if (IsTargetSearch(f))
        t.channel->MarkerSearchTarget(t.index, slot, f, 0);
    else
        t.channel->MarkerSearchByMode(t.index, slot,
                                      f == SearchFunction::Minimum ? SearchFunction::Minimum
                                                                   : SearchFunction::Maximum);
    RefreshMarkerPages();
}

// Compares the word with one target after the other and carries out the first that fits; a word
// that fits none gives error -220. Expects a marker that exists.
void MarkerTo(const Target& t, int n, const std::string& what)
{
    const int c = t.channel->GetChannelIndex();
    const bool power = t.channel->SweepTypeSetting() == SweepType::PowerSweep;
    // A segment sweep's range is its table's, and a marker on a time axis
    // stands at a time, no stimulus of the sweep: the range targets are
    // refused.
    const bool segment = t.channel->SweepTypeSetting() == SweepType::Segment;
    const bool timeAxis = t.trace->IsTimeDomainOn() != 0;
    // Pushes the error itself, so a branch only has to return. It is called inside the range
    // branches and not at the top, because the reference level, the delay and the reference marker
    // remain possible with a segment sweep or a time axis.
    const auto refused = [segment, timeAxis]
    {
        if (segment || timeAxis)
            ScpiPushError(-200);
        return segment || timeAxis;
    };
    const MarkerPoint p = PointOf(*t.trace, n);
    const double x = ops::MarkerStimulusInLimits(*t.channel, p.stimulus);
    if (KeywordValue(what, {{"STAR", 1}, {"STARt", 1}}) == 1)
    {
        if (refused())
            return;
        // In a power sweep the marker stands at a power, so the power range is set and not the
        // stimulus range. The same choice is made in the stop, center and span branches.
        if (power)
        {
            ops::SetPowerStart(*t.channel, x);
            ScpiShowPowerRange(*t.channel);
        }
        else
            ScpiShowStimulus(*t.channel, ops::SetStimulusStart(*t.channel, x), false);
    }
    else if (KeywordValue(what, {{"STOP", 1}}) == 1)
    {
        if (refused())
            return;
        if (power)
        {
            ops::SetPowerStop(*t.channel, x);
            ScpiShowPowerRange(*t.channel);
        }
        else
            ScpiShowStimulus(*t.channel, ops::SetStimulusStop(*t.channel, x), false);
    }
    else if (KeywordValue(what, {{"CENT", 1}, {"CENTer", 1}}) == 1)
    {
        if (refused())
            return;
        if (power)
        {
            ops::SetPowerCenter(*t.channel, x);
            ScpiShowPowerRange(*t.channel);
        }
        else
            ScpiShowStimulus(*t.channel, ops::SetStimulusCenter(*t.channel, x), true);
    }
    else if (KeywordValue(what, {{"RLEV", 1}, {"RLEVel", 1}}) == 1)
    {
        // The channel is redrawn only when the operation reports that it took effect.
        if (ops::MarkerToRefValue(*t.channel, t.index, n))
            ScpiHost().InvalidateChannel(c);
    }
    else if (KeywordValue(what, {{"DEL", 1}, {"DELay", 1}}) == 1)
    {
        // Without a group delay to take (a time axis outside the Group Delay
        // format, a power sweep at its one frequency) the delay stays as it
        // was, and the client is told.
        if (!ops::MarkerToDelay(*t.channel, t.index, n))
        {
            ScpiPushError(-200);
            return;
        }
        ScpiHost().RefreshPage("Scale");
        // A held trace shows it at once, as a sweeping one with its next sweep.
        ScpiHost().FormatChanged(t.channel->GetChannelIndex(), t.index);
        ScpiHost().InvalidateChannel(c);
    }
    else if (KeywordValue(what, {{"RMAR", 1}, {"RMARker", 1}}) == 1)
    {
        if (ops::MarkerToRefMarker(*t.channel, t.index, n))
            ScpiHost().InvalidateChannel(c);
    }
    else if (KeywordValue(what, {{"SPAN", 1}}) == 1)
    {
        // A span needs two points. Without the reference marker the command ends here, with
        // nothing changed and no error pushed.
        if (!t.trace->IsReferenceMarkerOn())
            return;
        if (refused())
            return;
        // Uses the marker's own stimulus and not the limited x, as the span is a distance and not
        // a position. The order of the markers does not matter: 1e9 with the reference at 3e9
        // gives 2e9.
        const double span = std::fabs(PointOf(*t.trace, kReference).stimulus - p.stimulus);
        if (power)
        {
            ops::SetPowerSpan(*t.channel, span);
            ScpiShowPowerRange(*t.channel);
        }
        else
            ScpiShowStimulus(*t.channel, ops::SetStimulusSpan(*t.channel, span), true);
    }
    else
        ScpiPushError(-220);
}

// A change of a search range the pages draw: the active channel's graphs
// repaint and the range pages follow.
void RangeChanged()
{
    CScpiHost& host = ScpiHost();
    host.InvalidateChannel(host.GetActiveChannel());
    host.RefreshPage("SearchRangePages");
}

int RangeIndexOf(const CTraceMarker& m, int slot)
{
    // Yields the 0-based stored range of a marker. A state outside the stored ranges reads as 0,
    // so the query, which adds 1, answers range 1.
    const int k = m.GetMarkerState(slot);
    return k >= 0 && k < CChannel::kSearchRanges ? k : 0;
}

// Returns true when reply holds an answer. Set commands that break out of the switch share the
// page refresh at the end; those that return false inside it have refreshed the pages themselves
// or were refused.
bool SearchRangeCommand(const ScpiCommandRecord& r, const Target& t, std::string& reply)
{
    CChannel& c = *t.channel;
    CTrace& tr = *t.trace;
    CTraceMarker& m = tr.Markers();
    const int n = r.marker;
    int on = 0, lines = 0;
    // The call fills both flags, but only the first is used here, for the state query.
    tr.GetSearchRangeState(on, lines);
    switch (r.code)
    {
    case kDomainStateQuery:
        reply = std::to_string(on);
        return true;
    case kDomainStateSet:
        // The command sets both flags to the same value, so they go on and off together.
        c.SetSearchRangeFlags(t.index, r.intValue ? 1 : 0, r.intValue ? 1 : 0);
        break;
    case kDomainCoupleQuery:
        reply = std::to_string(c.IsSearchRangeCouple());
        return true;
    case kDomainCoupleSet:
        c.SetSearchRangeCouple(t.index, r.intValue);
        ScpiHost().RefreshPage("SearchRangePages");
        return false;
    case kDomainStartQuery:
    case kDomainStopQuery:
        reply = Reals({r.code == kDomainStartQuery ? m.GetSingleSearchStart() : m.GetSingleSearchStop()});
        return true;
    case kDomainStartSet:
    case kDomainStopSet:
    {
        // The instrument's frequency limits, whatever the sweep type; the
        // start is not compared with the stop.
        const InstrumentInfo& instrument = Instrument();
        if (!ScpiCheckRange(r.realValue, instrument.minFrequency, instrument.maxFrequency))
            return false;
        const bool start = r.code == kDomainStartSet;
        // The setter takes both ends, so the end the command does not name is passed back as it
        // was.
        m.SetSingleSearchRange(start ? r.realValue : m.GetSingleSearchStart(),
                               start ? m.GetSingleSearchStop() : r.realValue);
        // Hands the new limit on to the coupled traces; 1 stands for the start and 2 for the stop.
        c.ApplySearchLimitToCoupledTraces(start ? 1 : 2, r.realValue);
        break;
    }
    case kMultipleRangesSet:
        c.SetMultipleRanges(t.index, r.intValue);
        RangeChanged();
        return false;
    case kMultipleRangesQuery:
        reply = std::to_string(m.GetMultipleRangesOn());
        return true;
    case kRangeNumberSet:
        // The marker is looked up first, so a missing one is made even when the range number is
        // then refused.
        if (!LookupMarker(t, n) || !ScpiCheckRange(r.intValue, 1, CChannel::kSearchRanges))
            return false;
        // Markers and ranges count from 1 in the command and from 0 in the model: range 3 of
        // marker 2 is stored as range 2 of slot 1.
        c.SetMarkerTargetRange(t.index, n - 1, r.intValue - 1);
        RangeChanged();
        return false;
    case kRangeNumberQuery:
        if (!LookupMarker(t, n))
            return false;
        reply = std::to_string(RangeIndexOf(m, n - 1) + 1);
        return true;
    default: // kRangeStartSet to kRangeStopQuery: the stored ranges
    {
        if (!LookupMarker(t, n))
            return false;
        const int k = r.intValue;
        // The number came from the client through the parser unchecked; it has to be within the
        // stored ranges before k - 1 is used as an index.
        if (k < 1 || k > CChannel::kSearchRanges)
        {
            ScpiPushError(-114);
            return false;
        }
        // Works on a copy, so a refused value leaves the stored range untouched; the copy is
        // written back whole at the end.
        SearchRange range = c.GetSearchRange(k - 1);
        if (r.code == kRangeStartQuery || r.code == kRangeStopQuery)
        {
            reply = Reals({r.code == kRangeStartQuery ? range.start : range.stop});
            return true;
        }
        double lo = 0, hi = 0;
        // The stored ranges are held to the channel's present sweep range, whereas the single
        // search range above is held to the instrument's frequency limits.
        c.GetSweepRange(lo, hi);
        const double x = r.realValue;
        const bool start = r.code == kRangeStartSet;
        // Here the two ends are compared, and they may be equal: with a range from 1e9 to 2e9 a
        // start of 2e9 is taken and one of 2.5e9 is refused.
        if (x < lo || x > hi || (start ? x > range.stop : x < range.start))
        {
            ScpiPushError(-222);
            return false;
        }
        (start ? range.start : range.stop) = x;
        c.SetSearchRange(k - 1, range);
        break;
    }
    }
    ScpiHost().RefreshPage("SearchRangePages");
    return false;
}
} // namespace

constexpr ScpiRowTable kScpiCalcMarkerTable{kMarkerRootRows};
constexpr ScpiRowTable kScpiCalcStatisticsTable{kStatisticsRows};

// Returns true only when reply holds an answer. A set command that worked and a command that was
// refused both return false; a refusal is told through the error queue. A new query case therefore
// has to fill reply before it returns true.
bool ScpiCalcMarker(ScpiCommandRecord& r, std::string& reply)
{
    // A search waits for its channel's measurement before the trace is
    // looked up: the other links' commands, which may change the trace set,
    // run during the wait. A channel still not measured after it is not
    // searched, and the client is told.
    if (r.code == kSearchExecute && !WaitForMeasuredChannel(r.channel, r.sweepWait))
    {
        ScpiPushError(-200, kScpiOperationNotComplete);
        return false;
    }
    const Target t = TargetOf(r);
    if (!t.trace)
    {
        // Covers a missing channel as well as a missing trace, since TargetOf leaves trace null in
        // both cases.
        ScpiPushError(51);
        return false;
    }
    // Held until the function returns. It is taken after the wait above, so that it does not span
    // the wait.
    ScpiTraceSettingsGuard guard;
    CTrace& tr = *t.trace;
    CTraceMarker& m = tr.Markers();
    const int n = r.marker;
    // The settings of a marker are kept by slot, counted from 0: marker 1 is slot 0. Marker 0
    // would give -1, so a case may use slot only after LookupMarker has accepted n.
    const int slot = n - 1;
    const int channel = t.channel->GetChannelIndex();
    switch (r.code)
    {
    case kReferenceQuery:
        reply = std::to_string(tr.IsReferenceMarkerOn());
        return true;
    case kReferenceSet:
        // ToggleReference only flips, so the wanted state is compared with the present one first;
        // otherwise switching on a marker that is on would remove it.
        if ((r.intValue == 1) != (tr.IsReferenceMarkerOn() != 0))
            ToggleReference(t);
        return false;
    case kMarkerStateSet:
        MarkerState(t, n, r.intValue);
        return false;
    case kMarkerStateQuery:
        // Does not call LookupMarker, which would create the very marker whose existence is being
        // asked.
        if (n == kReference)
            reply = tr.IsReferenceMarkerOn() ? "1" : "0";
        else
            reply = n >= 1 && n <= tr.GetMarkerCount() ? "1" : "0"; // no marker 0
        return true;
    case kMarkerActivate:
        if (LookupMarker(t, n))
        {
            ops::MakeMarkerActive(*t.channel, t.index, n);
            RefreshMarkerPages();
        }
        return false;
    case kCoupleQuery:
        reply = std::to_string(t.channel->IsMarkerCouple());
        return true;
    case kCoupleSet:
        ops::SetMarkerCouple(*t.channel, r.intValue);
        ScpiHost().InvalidateChannel(channel);
        RefreshFunctionsPage();
        return false;
    case kDiscreteSet:
        if (LookupMarker(t, n))
            if (ops::SetMarkerDiscrete(*t.channel, t.index, n, r.intValue))
                RefreshFunctionsPage();
        return false;
    case kDiscreteQuery:
        if (!LookupMarker(t, n))
            return false;
        reply = m.IsMarkerDiscrete(slot) ? "1" : "0";
        return true;
    case kMarkerXSet:
        if (LookupMarker(t, n))
            t.channel->SetMarkerStimulus(t.index, slot, r.realValue);
        return false;
    case kMarkerXQuery:
        if (!LookupMarker(t, n))
            return false;
        reply = Reals({XReadout(tr, n)});
        return true;
    case kMarkerYQuery:
    case kMarkerDataQuery:
    {
        if (!LookupMarker(t, n))
            return false;
        const MarkerPoint p = ReadoutPoint(tr, n);
        reply =
            r.code == kMarkerYQuery ? Reals({p.value1, p.value2}) : Reals({p.value1, p.value2, p.stimulus});
        // The Y and DATA replies carry a line end of their own, which the other cases do not add.
        reply += '\n';
        return true;
    }
    case kMarkerCountSet:
        MarkerCount(t, r.intValue);
        return false;
    case kMarkerCountQuery:
        // The reference marker counts as one more: three markers with the reference on answer +4.
        reply = Signed(tr.GetMarkerCount() + (tr.IsReferenceMarkerOn() ? 1 : 0));
        return true;
    case kSearchExecute:
        if (LookupMarker(t, n))
            ExecuteSearch(t, n);
        return false;
    case kPeakExcursionQuery:
        if (!LookupMarker(t, n))
            return false;
        reply = Reals({m.GetPeakExcursion(slot)});
        return true;
    case kPeakExcursionSet:
        // Any excursion is taken, but no infinite one (a number beyond a
        // double's range): no search could use it and no reply could say it.
        if (!std::isfinite(r.realValue))
        {
            ScpiPushError(-222);
            return false;
        }
        if (!LookupMarker(t, n))
            return false;
        m.SetPeakExcursion(slot, r.realValue);
        RefreshSearchPages();
        return false;
    case kPeakPolarityQuery:
    case kTargetTransitionQuery:
        if (!LookupMarker(t, n))
            return false;
        // Polarity and transition use the same codes 0, 1 and 2, so one text function serves both.
        reply = ops::PolarityText(r.code == kPeakPolarityQuery ? m.GetPeakPolarity(slot)
                                                               : m.GetTargetTransition(slot),
                                  StringId::PeakPositive);
        return true;
    case kPeakPolaritySet:
    case kTargetTransitionSet:
    {
        const int p = PolarityOf(r.text);
        // An unknown word is refused before LookupMarker, so it leaves no new marker behind. The
        // search type below keeps the same order.
        if (p < 0)
        {
            ScpiPushError(-220);
            return false;
        }
        if (!LookupMarker(t, n))
            return false;
        if (r.code == kPeakPolaritySet)
            m.SetPeakPolarity(slot, p);
        else
            m.SetTargetTransition(slot, p);
        RefreshSearchPages();
        return false;
    }
    case kSearchTypeQuery:
        if (!LookupMarker(t, n))
            return false;
        reply = FunctionName(m.GetSearchFunction(slot));
        return true;
    case kSearchTypeSet:
    {
        const std::optional<SearchFunction> f = SearchFunctionOf(r.text);
        if (!f)
        {
            ScpiPushError(-220);
            return false;
        }
        if (!LookupMarker(t, n))
            return false;
        m.SetSearchFunction(slot, *f);
        RefreshSearchPages();
        return false;
    }
    case kTargetQuery:
        if (!LookupMarker(t, n))
            return false;
        reply = Reals({m.GetTargetValue(slot)});
        return true;
    case kTargetSet:
        // The range test stands first, and the short circuit then skips LookupMarker, so a refused
        // target creates no marker.
        if (!ScpiCheckRange(r.realValue, -kValueLimit, kValueLimit) || !LookupMarker(t, n))
            return false;
        m.SetTargetValue(slot, r.realValue);
        RefreshSearchPages();
        return false;
    case kSearchTrackingQuery:
        if (!LookupMarker(t, n))
            return false;
        reply = std::to_string(m.GetTracking(slot));
        return true;
    case kSearchTrackingSet:
        if (!LookupMarker(t, n))
            return false;
        {
            // The measurement thread reads the flag under the channel's data lock.
            std::lock_guard data(t.channel->GetDataCritSect());
            m.SetTracking(slot, r.intValue ? 1 : 0);
        }
        RefreshSearchPages();
        return false;
    case kStatisticsStateSet:
    {
        ScpiSettingsGuard lock;
        // The flag is set before UpdateStatistics runs, and the pages are refreshed last, so that
        // they show the new state.
        tr.SetStatisticsOn(r.intValue ? 1 : 0);
        tr.UpdateStatistics(*t.channel); // a held trace shows them too
        RefreshFunctionsPage();
        StatisticsRangeChanged();
        return false;
    }
    case kStatisticsStateQuery:
    {
        ScpiSettingsGuard lock;
        reply = std::to_string(tr.IsStatisticsOn());
        return true;
    }
    case kStatisticsDataQuery:
    {
        // The three values of one computation: the sweep and the range
        // commands compute them under the trace-data lock.
        double mean = 0, deviation = 0, peakToPeak = 0;
        {
            // The channel's data lock is taken first and the trace-data lock second, here and in
            // the bandwidth query. Code that holds both has to keep this order, or two threads
            // could each wait for the other.
            std::lock_guard data(t.channel->GetDataCritSect());
            std::lock_guard lock(TraceDataCritSect);
            const MarkerDeltaStats& s = m.GetDeltaStats();
            // Copied out so that the slower formatting runs after both locks are released.
            mean = s.dMean;
            deviation = s.dStdDev;
            peakToPeak = s.dPeakToPeak;
        }
        // Each number takes at most 19 characters: sign, digit, point, 11 decimals, E, sign and 3
        // exponent digits. Three of them with two commas and the terminator make 60.
        char text[96];
        std::snprintf(text, sizeof text, "%+.11E,%+.11E,%+.11E", mean, deviation, peakToPeak);
        reply = text;
        return true;
    }
    case kStatisticsDomainSet:
        // A command that repeats the present state computes and refreshes nothing.
        if (tr.IsStatisticsRangeOn() != r.intValue)
        {
            tr.SetStatisticsRangeOn(r.intValue ? 1 : 0);
            tr.UpdateStatistics(*t.channel); // a held trace answers the new range
            StatisticsRangeChanged();
        }
        return false;
    case kStatisticsDomainQuery:
        reply = std::to_string(tr.IsStatisticsRangeOn());
        return true;
    case kStatisticsStartSet:
    case kStatisticsStopSet:
    {
        // Without markers the upper limit is 0, below the lower limit of 1, so no number is
        // accepted.
        if (!ScpiCheckRange(r.intValue, 1, tr.GetMarkerCount()))
            return false;
        // The pair is set as a whole, so the end the command does not name is read from the
        // present statistics and passed back. The start is not compared with the stop.
        const MarkerDeltaStats& s = m.GetDeltaStats();
        if (r.code == kStatisticsStartSet)
            m.SetDeltaPair(r.intValue, s.nSecond);
        else
            m.SetDeltaPair(s.nFirst, r.intValue);
        // The stored results belong to the old pair and are computed again before the page is
        // refreshed.
        tr.UpdateStatistics(*t.channel);
        StatisticsRangeChanged();
        return false;
    }
    case kStatisticsStartQuery:
        reply = std::to_string(m.GetDeltaStats().nFirst);
        return true;
    case kStatisticsStopQuery:
        reply = std::to_string(m.GetDeltaStats().nSecond);
        return true;
    case kBandwidthStateQuery:
        reply = std::to_string(tr.GetBandwidthSearchState());
        return true;
    case kBandwidthStateSet:
        tr.SetBandwidthSearchState(r.intValue ? 1 : 0);
        RefreshBandwidthPage();
        RefreshSearchPages();
        return false;
    case kBandwidthDataQuery:
    {
        if (!LookupMarker(t, n))
            return false;
        // Starts as zeros, so with the bandwidth search off the reply is six zeros and not an
        // earlier result.
        CTraceMarker::BandwidthResult b{};
        if (tr.GetBandwidthSearchState())
        {
            // The sweep and a reformat write the result under the channel's
            // data lock, the graphs read it under both.
            std::lock_guard data(t.channel->GetDataCritSect());
            std::lock_guard lock(TraceDataCritSect);
            b = m.GetBandwidthResult();
        }
        reply = Reals({b[0], b[1], b[2], b[3], b[4], b[5]});
        return true;
    }
    case kBandwidthTypeQuery:
        // Only code 1 reads as Notch; any other reads as Bandpass.
        reply = tr.GetBandwidthSearchType() == 1 ? "Notch" : "Bandpass";
        return true;
    case kBandwidthTypeSet:
    {
        const int type = KeywordValue(r.text, {{"BANDPASS", 0}, {"BPAS", 0}, {"NOTCH", 1}, {"NOTC", 1}});
        // An unknown word leaves the type as it was; the page is refreshed either way.
        if (type < 0)
            ScpiPushError(-220);
        else
            tr.SetBandwidthSearchType(type);
        RefreshBandwidthPage();
        return false;
    }
    case kBandwidthThresholdQuery:
        reply = Reals({tr.GetBandwidthValue()});
        return true;
    case kBandwidthThresholdSet:
        if (ScpiCheckRange(r.realValue, -kValueLimit, kValueLimit))
        {
            tr.SetBandwidthValue(r.realValue);
            RefreshBandwidthPage();
        }
        return false;
    case kBandwidthReferenceSet:
        // Any word other than the marker one selects the maximum, without an error.
        tr.SetBandwidthSearchRef(KeywordValue(r.text, {{"MARK", 1}, {"MARKer", 1}}) == 1 ? 1 : 0);
        RefreshBandwidthPage();
        return false;
    case kBandwidthReferenceQuery:
        reply = tr.GetBandwidthSearchRef() == 1 ? "MARKer" : "MAXimum";
        return true;
    case kMarkerSet:
        if (LookupMarker(t, n))
            MarkerTo(t, n, r.text);
        return false;
    // The range codes are listed one by one because the default case of SearchRangeCommand treats
    // whatever it gets as a stored range command. A code sent there by mistake would not be
    // noticed.
    case kDomainStateQuery:
    case kDomainStateSet:
    case kDomainCoupleQuery:
    case kDomainCoupleSet:
    case kDomainStartQuery:
    case kDomainStartSet:
    case kDomainStopQuery:
    case kDomainStopSet:
    case kMultipleRangesSet:
    case kMultipleRangesQuery:
    case kRangeNumberSet:
    case kRangeNumberQuery:
    case kRangeStartSet:
    case kRangeStartQuery:
    case kRangeStopSet:
    case kRangeStopQuery:
        return SearchRangeCommand(r, t, reply);
    default:
        return false;
    }
}

namespace
{
// The marker codes: the statistics and the marker commands.
constexpr ScpiCodeSpan kCodes[] = {{kStatisticsStateSet, kStatisticsStopQuery},
                                   {kReferenceQuery, kBandwidthReferenceQuery}};
// The group has no roots of its own; it contributes the codes and their executor, while the header
// rows are made available as the two tables above.
constexpr ScpiCommandGroup kGroup{"CALCulate markers", {}, kCodes, ScpiCalcFamilyExecutor<ScpiCalcMarker>};
} // namespace

namespace
{
// Tells a link whether a command has to wait before it runs. An empty step means no wait, which
// holds for all codes but the search and for a channel that is not measuring.
ScpiSweepWaitStep MeasuredChannelWait(const ScpiCommandRecord& record)
{
    if (record.code != kSearchExecute || !ChannelMeasuring(record.channel))
        return {};
    // The step keeps the channel number and not the record or a channel pointer, so it does not
    // depend on either still existing. Each call looks the channel up anew and gives true once the
    // wait is over.
    return [channel = record.channel] { return !ChannelMeasuring(channel); };
}
// Exists for its initializer, which registers the query when the program's static objects are set
// up; the comma expression only supplies a value to store.
const bool g_measuredChannelWaitInstalled = (ScpiAddSweepWaitQuery(MeasuredChannelWait), true);
} // namespace

const ScpiCommandGroup& ScpiCalcMarkerGroup()
{
    return kGroup;
}
