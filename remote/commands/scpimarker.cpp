// CALCulate:MARKer and :MSTatistics: marker state, count, reference marker, activation,
// coupling, discrete mode and readouts; the search settings and search
// execution; the bandwidth search and the marker-to functions. The
// handlers run the marker operations the pages run (ops/markers.h) on the
// addressed trace and have the pages that show them refreshed.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <strings.h>
#include <thread>

#include "core/globals.h"
#include "errcorr.h"
#include "menus/system/dlgpower.h"
#include "menus/system/dlgstimulus.h"
#include "model/graphdlgcontainer.h"
#include "model/instrumentvalues.h"
#include "ops/markers.h"
#include "remote/commands/scpimeasure.h"
#include "remote/commands/scpiroots.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"
#include "ui/dlginput.h"

namespace
{
constexpr int kReference = 16;
constexpr int kMarkerNotFound = 52;
constexpr double kValueLimit = 5e8;

bool Query(std::size_t i)
{
    return ScpiNodeContains(i, "?");
}

int Code(ScpiCommandRecord& r, std::uint32_t code)
{
    r.code = code;
    return 1;
}

int WithBool(ScpiCommandRecord& r, std::uint32_t code, std::size_t node)
{
    r.code = code;
    return ScpiParseBool(ScpiHeaderNodes[node], 2, r.intValue);
}

int WithInt(ScpiCommandRecord& r, std::uint32_t code, std::size_t node)
{
    r.code = code;
    return ScpiParseInt(ScpiHeaderNodes[node], 2, r.intValue);
}

int WithReal(ScpiCommandRecord& r, std::uint32_t code, std::size_t node)
{
    r.code = code;
    return ScpiParseReal(ScpiHeaderNodes[node], 2, r.realValue);
}

int WithText(ScpiCommandRecord& r, std::uint32_t code, std::size_t node)
{
    r.code = code;
    return ScpiParseString(ScpiHeaderNodes[node], 2, r.text);
}

// Node 4 of a FUNC header.
int DecodeSearch(ScpiCommandRecord& r)
{
    struct Row
    {
        const char* word;
        std::uint32_t query, set;
        int (*parse)(ScpiCommandRecord&, std::uint32_t, std::size_t);
    };
    static constexpr Row kRows[] = {
        {"TYPE", 222, 223, WithText}, {"EXEC", 217, 217, nullptr},  {"PEXC", 218, 219, WithReal},
        {"PPOL", 220, 221, WithText}, {"TARG", 224, 225, WithReal}, {"TRAC", 226, 227, WithBool},
        {"TTR", 228, 229, WithText},
    };
    for (const Row& row : kRows)
        if (ScpiNodeContains(3, row.word))
        {
            if (!row.parse)
                return Code(r, row.set);
            return Query(3) ? Code(r, row.query) : row.parse(r, row.set, 3);
        }
    return ScpiUndefinedHeader();
}

int DecodeBandwidth(ScpiCommandRecord& r)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n == 3)
        return Query(2) ? Code(r, 192) : WithBool(r, 193, 2);
    if (n != 4)
        return ScpiUndefinedHeader();
    const bool q = Query(3);
    if (ScpiNodeContains(3, "STAT"))
        return q ? Code(r, 192) : WithBool(r, 193, 3);
    if (ScpiNodeContains(3, "REF"))
    {
        if (q)
            return Code(r, 247);
        // A missing text still sets the reference (to the maximum).
        WithText(r, 246, 3);
        return 1;
    }
    if (ScpiNodeContains(3, "DATA") && q)
        return Code(r, 194);
    if (ScpiNodeContains(3, "TYPE"))
        return q ? Code(r, 195) : WithText(r, 196, 3);
    if (ScpiNodeContains(3, "THR"))
        return q ? Code(r, 197) : WithReal(r, 198, 3);
    return ScpiUndefinedHeader();
}

// "k,x": the stored range number and a real with an optional SI letter.
int WithPair(ScpiCommandRecord& r, std::uint32_t code, std::size_t node)
{
    r.code = code;
    const std::string& text = ScpiHeaderNodes[node];
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
    {
        ScpiPushError(-158);
        return 0;
    }
    if (!ScpiParseInt(text.substr(0, comma), 2, r.intValue))
        return 0;
    const std::size_t first = text.find_first_not_of(' ', comma + 1);
    return ScpiParseRealWithPrefix(first == std::string::npos ? std::string() : text.substr(first),
                                   r.realValue);
}

// FUNC:DOM headers: the search range, its coupling and the stored ranges.
int DecodeSearchRange(ScpiCommandRecord& r)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n == 4)
        return Query(3) ? Code(r, 201) : WithBool(r, 202, 3);
    if (n == 6 && ScpiNodeContains(4, "MULT"))
    {
        const bool q = Query(5);
        if (ScpiNodeContains(5, "RANG"))
            return q ? Code(r, 212) : WithInt(r, 211, 5);
        if (ScpiNodeContains(5, "STAR"))
            return q ? WithInt(r, 214, 5) : WithPair(r, 213, 5);
        if (ScpiNodeContains(5, "STOP"))
            return q ? WithInt(r, 216, 5) : WithPair(r, 215, 5);
        if (ScpiNodeContains(5, "STAT"))
            return q ? Code(r, 210) : WithBool(r, 209, 5);
        return ScpiUndefinedHeader();
    }
    if (n != 5)
        return ScpiUndefinedHeader();
    const bool q = Query(4);
    if (ScpiNodeContains(4, "COUP"))
        return q ? Code(r, 203) : WithBool(r, 204, 4);
    if (ScpiNodeContains(4, "STAR"))
        return q ? Code(r, 205) : WithReal(r, 206, 4);
    if (ScpiNodeContains(4, "STOP"))
        return q ? Code(r, 207) : WithReal(r, 208, 4);
    if (ScpiNodeContains(4, "STAT"))
        return q ? Code(r, 201) : WithBool(r, 202, 4);
    if (ScpiNodeContains(4, "MULT"))
        return q ? Code(r, 210) : WithBool(r, 209, 4);
    return ScpiUndefinedHeader();
}

// ---- execution

struct Target
{
    CGraphDlgContainer* channel = nullptr;
    CTraceInfo* trace = nullptr;
    int index = -1; // 0-based trace
};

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
    if (CGraphDlgContainer* active = host.GetChannelModel(host.GetActiveChannel()))
        if (CTraceInfo* t = active->GetTrace(active->GetActiveTrace()))
            ops::FitStatisticsRange(*t);
    host.RefreshPage("Statistics");
}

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
    if (!t.trace)
        return false;
    const int k = t.trace->GetMarkerCount();
    if (n == kReference && t.trace->IsReferenceMarkerOn())
        return true;
    if (n >= 1 && n <= k)
        return true;
    if (n > k && n <= 15)
    {
        AddMarkersTo(t, n - k);
        t.channel->UpdateMarkerValues(t.index);
        return true;
    }
    ScpiPushError(kMarkerNotFound);
    return false;
}

MarkerPoint PointOf(const CTraceInfo& t, int n)
{
    std::lock_guard lock(TraceDataCritSect);
    const CTraceMarker& m = t.Markers();
    if (n == kReference)
        return m.ReferenceMarker();
    if (n >= 1 && n <= int(m.Markers().size()))
        return m.Markers()[size_t(n - 1)];
    return {};
}

std::string Reals(std::initializer_list<double> values)
{
    std::string out;
    for (double v : values)
    {
        if (!out.empty())
            out += ',';
        ScpiAppendReal(out, v);
    }
    return out;
}

std::string Signed(int v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%+d", v);
    return text;
}

struct Keyword
{
    const char* text;
    int value;
};

// The value of a keyword equal to text (any case), or -1.
int KeywordValue(const std::string& text, std::initializer_list<Keyword> table)
{
    for (const Keyword& k : table)
        if (strcasecmp(text.c_str(), k.text) == 0)
            return k.value;
    return -1;
}

int SearchFunctionOf(const std::string& text)
{
    return KeywordValue(text, {{"MAX", 0},
                               {"MAXimum", 0},
                               {"MIN", 1},
                               {"MINimum", 1},
                               {"PEAK", 2},
                               {"LPE", 3},
                               {"LPEak", 3},
                               {"RPE", 4},
                               {"RPEak", 4},
                               {"TARG", 5},
                               {"TARGet", 5},
                               {"LTAR", 6},
                               {"LTARget", 6},
                               {"RTAR", 7},
                               {"RTARget", 7}});
}

int PolarityOf(const std::string& text)
{
    return KeywordValue(text, {{"POS", 0}, {"POSitive", 0}, {"NEG", 1}, {"NEGative", 1}, {"BOTH", 2}});
}

const char* FunctionName(int f)
{
    static constexpr const char* kNames[] = {"MAX", "MIN", "PEAK", "LPE", "RPE", "TARG", "LTAR", "RTAR"};
    return f >= 0 && f < 8 ? kNames[f] : "MAX";
}

void ToggleReference(const Target& t)
{
    const ops::ReferenceChange change = ops::ToggleReferenceMarker(*t.channel, t.index);
    if (change == ops::ReferenceChange::Removed)
        CloseEntryBar();
    if (change != ops::ReferenceChange::None)
        RefreshMarkerPages();
}

void MarkerState(const Target& t, int n, int on)
{
    const int k = t.trace->GetMarkerCount();
    if (on && n != kReference)
        AddMarkersTo(t, std::min(n, 15) - k);
    else if (on && !t.trace->IsReferenceMarkerOn())
        ToggleReference(t);
    else if (!on && n != kReference)
    {
        for (int m = k; m >= std::max(n, 1); --m)
        {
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

void MarkerCount(const Target& t, int m)
{
    const int k = t.trace->GetMarkerCount();
    AddMarkersTo(t, std::min(m, 15) - k);
    if (m >= 16 && !t.trace->IsReferenceMarkerOn())
        ToggleReference(t);
    CloseEntryBar();
}

double XReadout(const CTraceInfo& t, int n)
{
    const MarkerPoint p = PointOf(t, n);
    if (n != kReference && t.IsReferenceMarkerOn())
        return p.stimulus - PointOf(t, kReference).stimulus;
    if (t.IsTimeDomainOn() && t.GetTimeDomainUnit() == 1)
        return CErrCorr().TDTFTime2Distance(p.stimulus * 1e9, t.GetVelocityFactor());
    return p.stimulus;
}

// The point the Y and DATA queries answer: relative to the reference
// marker while it is on.
MarkerPoint ReadoutPoint(const CTraceInfo& t, int n)
{
    MarkerPoint p = PointOf(t, n);
    if (n != kReference && t.IsReferenceMarkerOn())
    {
        const MarkerPoint r = PointOf(t, kReference);
        p.stimulus -= r.stimulus;
        p.value1 -= r.value1;
        p.value2 -= r.value2;
    }
    return p;
}

// Under the internal trigger, until the channel has been measured once;
// bounded by the remote time-out so that a channel that never completes a
// sweep cannot hold the link.
void WaitForMeasuredChannel(const CGraphDlgContainer& c)
{
    CScpiHost& host = ScpiHost();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(host.RemoteTimeoutMs());
    while (host.GetTriggerSource() == 0 && c.GetMeasureStatus() == 0 &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
}

void ExecuteSearch(const Target& t, int n)
{
    WaitForMeasuredChannel(*t.channel);
    t.trace->Markers().SetActiveMarker(n);
    const int slot = n - 1;
    const int f = t.trace->Markers().GetSearchFunction(slot);
    if (f >= 2 && f <= 4)
        t.channel->MarkerSearchPeak(t.index, slot, f, 0);
    else if (f >= 5 && f <= 7)
        t.channel->MarkerSearchTarget(t.index, slot, f, 0);
    else
        t.channel->MarkerSearchByMode(t.index, slot, f == 1 ? 1 : 0);
    RefreshMarkerPages();
}

void MarkerTo(const Target& t, int n, const std::string& what)
{
    const int c = t.channel->GetChannelIndex();
    const bool power = t.channel->GetSweepType() == 4;
    const MarkerPoint p = PointOf(*t.trace, n);
    if (KeywordValue(what, {{"STAR", 1}, {"STARt", 1}}) == 1)
    {
        if (power)
            CDlgSweepSetup_Power_Range::SetPowerStart(c, p.stimulus);
        else
            CDlgStimulus::SetStart(c, p.stimulus);
    }
    else if (KeywordValue(what, {{"STOP", 1}}) == 1)
    {
        if (power)
            CDlgSweepSetup_Power_Range::SetPowerStop(c, p.stimulus);
        else
            CDlgStimulus::SetStop(c, p.stimulus);
    }
    else if (KeywordValue(what, {{"CENT", 1}, {"CENTer", 1}}) == 1)
    {
        if (power)
            CDlgSweepSetup_Power_Range::SetPowerCenter(c, p.stimulus);
        else
            CDlgStimulus::SetCenter(c, p.stimulus);
    }
    else if (KeywordValue(what, {{"RLEV", 1}, {"RLEVel", 1}}) == 1)
    {
        if (ops::MarkerToRefValue(*t.channel, t.index, n))
            ScpiHost().InvalidateChannel(c);
    }
    else if (KeywordValue(what, {{"DEL", 1}, {"DELay", 1}}) == 1)
    {
        if (ops::MarkerToDelay(*t.channel, t.index, n))
            ScpiHost().InvalidateChannel(c);
    }
    else if (KeywordValue(what, {{"RMAR", 1}, {"RMARker", 1}}) == 1)
    {
        std::lock_guard lock(TraceDataCritSect);
        t.trace->Markers().ReferenceMarker().stimulus = p.stimulus;
    }
    else if (KeywordValue(what, {{"SPAN", 1}}) == 1)
    {
        if (!t.trace->IsReferenceMarkerOn())
            return;
        const double span = std::fabs(PointOf(*t.trace, kReference).stimulus - p.stimulus);
        if (power)
            CDlgSweepSetup_Power_Range::SetPowerSpan(c, span);
        else
            CDlgStimulus::SetSpan(c, span);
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
    host.RefreshPage("SearchRange");
}

int RangeIndexOf(const CTraceMarker& m, int slot)
{
    const int k = m.GetMarkerState(slot);
    return k >= 0 && k < CGraphDlgContainer::kSearchRanges ? k : 0;
}

bool SearchRangeCommand(const ScpiCommandRecord& r, const Target& t, std::string& reply)
{
    CGraphDlgContainer& c = *t.channel;
    CTraceInfo& tr = *t.trace;
    CTraceMarker& m = tr.Markers();
    const int n = r.marker;
    int on = 0, lines = 0;
    tr.GetSearchRangeState(on, lines);
    switch (r.code)
    {
    case 201:
        reply = std::to_string(on);
        return true;
    case 202:
        c.SetSearchRangeFlags(t.index, r.intValue ? 1 : 0, r.intValue ? 1 : 0);
        break;
    case 203:
        reply = std::to_string(c.IsSearchRangeCouple());
        return true;
    case 204:
        c.SetSearchRangeCouple(t.index, r.intValue);
        ScpiHost().RefreshPage("SearchRange");
        return false;
    case 205:
    case 207:
        reply = Reals({r.code == 205 ? m.GetSingleSearchStart() : m.GetSingleSearchStop()});
        return true;
    case 206:
    case 208:
    {
        // The instrument's frequency limits, whatever the sweep type; the
        // start is not compared with the stop.
        if (!ScpiCheckRange(r.realValue, g_MinFrequency, g_MaxFrequency))
            return false;
        const bool start = r.code == 206;
        m.SetSingleSearchRange(start ? r.realValue : m.GetSingleSearchStart(),
                               start ? m.GetSingleSearchStop() : r.realValue);
        c.ApplySearchLimitToCoupledTraces(start ? 1 : 2, r.realValue);
        break;
    }
    case 209:
        c.SetMultipleRanges(t.index, r.intValue);
        RangeChanged();
        return false;
    case 210:
        reply = std::to_string(m.GetMultipleRangesOn());
        return true;
    case 211:
        if (!LookupMarker(t, n) || !ScpiCheckRange(r.intValue, 1, CGraphDlgContainer::kSearchRanges))
            return false;
        c.SetMarkerTargetRange(t.index, n - 1, r.intValue - 1);
        RangeChanged();
        return false;
    case 212:
        if (!LookupMarker(t, n))
            return false;
        reply = std::to_string(RangeIndexOf(m, n - 1) + 1);
        return true;
    default: // 213 to 216: the stored ranges
    {
        if (!LookupMarker(t, n))
            return false;
        const int k = r.intValue;
        if (k < 1 || k > CGraphDlgContainer::kSearchRanges)
        {
            ScpiPushError(-114);
            return false;
        }
        SearchRange range = c.GetSearchRange(k - 1);
        if (r.code == 214 || r.code == 216)
        {
            reply = Reals({r.code == 214 ? range.start : range.stop});
            return true;
        }
        double lo = 0, hi = 0;
        c.GetSweepRange(lo, hi);
        const double x = r.realValue;
        const bool start = r.code == 213;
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
    ScpiHost().RefreshPage("SearchRange");
    return false;
}
// The flatness headers: taken for compatibility with other analyzers, with
// fixed answers; no flatness is measured.
int DecodeFlatness(ScpiCommandRecord& r)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n == 5 && ScpiNodeContains(4, "DATA") && Query(4))
        return Code(r, 239);
    if (n == 5 && ScpiNodeContains(4, "STAT"))
        return Query(4) ? Code(r, 241) : WithBool(r, 240, 4);
    if (n == 6 && ScpiNodeContains(4, "DOM"))
    {
        if (ScpiNodeContains(5, "STAR"))
            return Query(5) ? Code(r, 243) : WithReal(r, 242, 5);
        if (ScpiNodeContains(5, "STOP"))
            return Query(5) ? Code(r, 245) : WithReal(r, 244, 5);
    }
    return ScpiUndefinedHeader();
}
} // namespace

int ScpiDecodeMarker(ScpiCommandRecord& r)
{
    const ScpiNodeList& nodes = ScpiHeaderNodes;
    const std::size_t n = nodes.size();
    ScpiGetHeaderSuffix(nodes[1], 4, r.marker);
    if (n == 2)
        return Query(1) ? Code(r, 190) : WithBool(r, 189, 1);
    if (n == 3)
    {
        const bool q = Query(2);
        struct Row
        {
            const char* word;
            std::uint32_t query, set;
            int (*parse)(ScpiCommandRecord&, std::uint32_t, std::size_t);
        };
        // Substring tests in this order; the first that holds decides.
        static constexpr Row kRows[] = {
            {"STAT", 190, 189, WithBool}, {"COUN", 238, 237, WithInt}, {"ACT", 191, 191, nullptr},
            {"SET", 232, 232, WithText},  {"DATA?", 236, 0, nullptr},  {"X?", 234, 0, nullptr},
            {"X", 0, 233, WithReal},      {"Y?", 235, 0, nullptr},     {"DISC", 231, 230, WithBool},
            {"COUP", 199, 200, WithBool}, {"REF", 187, 188, WithBool},
        };
        for (const Row& row : kRows)
            if (ScpiNodeContains(2, row.word))
            {
                if (row.set == 0)
                    return Code(r, row.query);
                if (!row.parse)
                    return Code(r, row.set);
                if (row.query == row.set)
                    return row.parse(r, row.set, 2);
                return q ? Code(r, row.query) : row.parse(r, row.set, 2);
            }
    }
    if (n == 4 && ScpiNodeContains(2, "REF") && ScpiNodeContains(3, "STAT"))
        return Query(3) ? Code(r, 187) : WithBool(r, 188, 3);
    if (n >= 3 && ScpiNodeContains(2, "BWID"))
        return DecodeBandwidth(r);
    if (n >= 5 && ScpiNodeContains(2, "MATH") && ScpiNodeContains(3, "FLAT"))
        return DecodeFlatness(r);
    if (n >= 4 && ScpiNodeContains(2, "FUNC") && ScpiNodeContains(3, "DOM"))
        return DecodeSearchRange(r);
    if (n >= 4 && ScpiNodeContains(2, "FUNC"))
        return DecodeSearch(r);
    return ScpiUndefinedHeader();
}

int ScpiDecodeStatistics(ScpiCommandRecord& r)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n == 2)
        return Query(1) ? Code(r, 152) : WithBool(r, 151, 1);
    if (n == 3 && ScpiNodeContains(2, "STAT"))
        return Query(2) ? Code(r, 152) : WithBool(r, 151, 2);
    if (n == 3 && ScpiNodeContains(2, "DATA") && Query(2))
        return Code(r, 153);
    if (n == 3 && ScpiNodeContains(2, "DOM"))
        return Query(2) ? Code(r, 155) : WithBool(r, 154, 2);
    if (n == 4 && ScpiNodeContains(2, "DOM") && ScpiNodeContains(3, "STAR"))
        return Query(3) ? Code(r, 157) : WithInt(r, 156, 3);
    if (n == 4 && ScpiNodeContains(2, "DOM") && ScpiNodeContains(3, "STOP"))
        return Query(3) ? Code(r, 159) : WithInt(r, 158, 3);
    return ScpiUndefinedHeader();
}

bool ScpiCalcMarker(ScpiCommandRecord& r, std::string& reply)
{
    // Flatness: fixed answers whatever the trace (see DecodeFlatness).
    switch (r.code)
    {
    case 239:
        reply = "+0.00000000000E+00,+0.00000000000E+00,+0.00000000000E+00,+0.00000000000E+00";
        return true;
    case 240:
    case 242:
    case 244:
        return false;
    case 241:
        reply = "+0";
        return true;
    case 243:
    case 245:
        reply = "+1";
        return true;
    }
    const Target t = TargetOf(r);
    if (!t.trace)
    {
        ScpiPushError(51);
        return false;
    }
    ScpiTraceSettingsGuard guard;
    CTraceInfo& tr = *t.trace;
    CTraceMarker& m = tr.Markers();
    const int n = r.marker;
    const int slot = n - 1;
    const int channel = t.channel->GetChannelIndex();
    switch (r.code)
    {
    case 187:
        reply = std::to_string(tr.IsReferenceMarkerOn());
        return true;
    case 188:
        if ((r.intValue == 1) != (tr.IsReferenceMarkerOn() != 0))
            ToggleReference(t);
        return false;
    case 189:
        MarkerState(t, n, r.intValue);
        return false;
    case 190:
        if (n == kReference)
            reply = tr.IsReferenceMarkerOn() ? "1" : "0";
        else
            reply = n >= 1 && n <= tr.GetMarkerCount() ? "1" : "0"; // no marker 0
        return true;
    case 191:
        if (LookupMarker(t, n))
            ops::MakeMarkerActive(*t.channel, t.index, n);
        return false;
    case 199:
        reply = std::to_string(t.channel->IsMarkerCouple());
        return true;
    case 200:
        ops::SetMarkerCouple(*t.channel, r.intValue);
        ScpiHost().InvalidateChannel(channel);
        RefreshFunctionsPage();
        return false;
    case 230:
        if (LookupMarker(t, n))
            if (ops::SetMarkerDiscrete(*t.channel, t.index, n, r.intValue))
                RefreshFunctionsPage();
        return false;
    case 231:
        if (!LookupMarker(t, n))
            return false;
        reply = m.IsMarkerDiscrete(slot) ? "1" : "0";
        return true;
    case 233:
        if (LookupMarker(t, n))
            t.channel->SetMarkerStimulus(t.index, slot, r.realValue);
        return false;
    case 234:
        if (!LookupMarker(t, n))
            return false;
        reply = Reals({XReadout(tr, n)});
        return true;
    case 235:
    case 236:
    {
        if (!LookupMarker(t, n))
            return false;
        const MarkerPoint p = ReadoutPoint(tr, n);
        reply = r.code == 235 ? Reals({p.value1, p.value2}) : Reals({p.value1, p.value2, p.stimulus});
        reply += '\n';
        return true;
    }
    case 237:
        MarkerCount(t, r.intValue);
        return false;
    case 238:
        reply = Signed(tr.GetMarkerCount() + (tr.IsReferenceMarkerOn() ? 1 : 0));
        return true;
    case 217:
        if (LookupMarker(t, n))
            ExecuteSearch(t, n);
        return false;
    case 218:
        if (!LookupMarker(t, n))
            return false;
        reply = Reals({m.GetPeakExcursion(slot)});
        return true;
    case 219:
        if (!LookupMarker(t, n))
            return false;
        m.SetPeakExcursion(slot, r.realValue);
        RefreshSearchPages();
        return false;
    case 220:
    case 228:
        if (!LookupMarker(t, n))
            return false;
        reply = ops::PolarityText(r.code == 220 ? m.GetPeakPolarity(slot) : m.GetTargetTransition(slot), 267);
        return true;
    case 221:
    case 229:
    {
        const int p = PolarityOf(r.text);
        if (p < 0)
        {
            ScpiPushError(-220);
            return false;
        }
        if (!LookupMarker(t, n))
            return false;
        if (r.code == 221)
            m.SetPeakPolarity(slot, p);
        else
            m.SetTargetTransition(slot, p);
        RefreshSearchPages();
        return false;
    }
    case 222:
        if (!LookupMarker(t, n))
            return false;
        reply = FunctionName(m.GetSearchFunction(slot));
        return true;
    case 223:
    {
        const int f = SearchFunctionOf(r.text);
        if (f < 0)
        {
            ScpiPushError(-220);
            return false;
        }
        if (!LookupMarker(t, n))
            return false;
        m.SetSearchFunction(slot, f);
        RefreshSearchPages();
        return false;
    }
    case 224:
        if (!LookupMarker(t, n))
            return false;
        reply = Reals({m.GetTargetValue(slot)});
        return true;
    case 225:
        if (!ScpiCheckRange(r.realValue, -kValueLimit, kValueLimit) || !LookupMarker(t, n))
            return false;
        m.SetTargetValue(slot, r.realValue);
        RefreshSearchPages();
        return false;
    case 226:
        if (!LookupMarker(t, n))
            return false;
        reply = std::to_string(m.GetTracking(slot));
        return true;
    case 227:
        if (!LookupMarker(t, n))
            return false;
        {
            // The measurement thread reads the flag under the channel's data lock.
            std::lock_guard data(t.channel->GetDataCritSect());
            m.SetTracking(slot, r.intValue ? 1 : 0);
        }
        RefreshSearchPages();
        return false;
    case 151:
    {
        ScpiSettingsGuard lock;
        tr.SetStatisticsOn(r.intValue ? 1 : 0);
        tr.UpdateStatistics(*t.channel); // a held trace shows them too
        RefreshFunctionsPage();
        StatisticsRangeChanged();
        return false;
    }
    case 152:
    {
        ScpiSettingsGuard lock;
        reply = std::to_string(tr.IsStatisticsOn());
        return true;
    }
    case 153:
    {
        const MarkerDeltaStats& s = m.GetDeltaStats();
        char text[96];
        std::snprintf(text, sizeof text, "%+.11E,%+.11E,%+.11E", s.dMean, s.dStdDev, s.dPeakToPeak);
        reply = text;
        return true;
    }
    case 154:
        if (tr.IsStatisticsRangeOn() != r.intValue)
        {
            tr.SetStatisticsRangeOn(r.intValue ? 1 : 0);
            StatisticsRangeChanged();
        }
        return false;
    case 155:
        reply = std::to_string(tr.IsStatisticsRangeOn());
        return true;
    case 156:
    case 158:
    {
        if (!ScpiCheckRange(r.intValue, 1, tr.GetMarkerCount()))
            return false;
        const MarkerDeltaStats& s = m.GetDeltaStats();
        if (r.code == 156)
            m.SetDeltaPair(r.intValue, s.nSecond);
        else
            m.SetDeltaPair(s.nFirst, r.intValue);
        StatisticsRangeChanged();
        return false;
    }
    case 157:
        reply = std::to_string(m.GetDeltaStats().nFirst);
        return true;
    case 159:
        reply = std::to_string(m.GetDeltaStats().nSecond);
        return true;
    case 192:
        reply = std::to_string(tr.GetBandwidthSearchState());
        return true;
    case 193:
        tr.SetBandwidthSearchState(r.intValue ? 1 : 0);
        RefreshBandwidthPage();
        RefreshSearchPages();
        return false;
    case 194:
    {
        if (!LookupMarker(t, n))
            return false;
        CTraceMarker::BandwidthResult b{};
        if (tr.GetBandwidthSearchState())
        {
            std::lock_guard lock(TraceDataCritSect);
            b = m.GetBandwidthResult();
        }
        reply = Reals({b[0], b[1], b[2], b[3], b[4], b[5]});
        return true;
    }
    case 195:
        reply = tr.GetBandwidthSearchType() == 1 ? "Notch" : "Bandpass";
        return true;
    case 196:
    {
        const int type = KeywordValue(r.text, {{"BANDPASS", 0}, {"BPAS", 0}, {"NOTCH", 1}, {"NOTC", 1}});
        if (type < 0)
            ScpiPushError(-220);
        else
            tr.SetBandwidthSearchType(type);
        RefreshBandwidthPage();
        return false;
    }
    case 197:
        reply = Reals({tr.GetBandwidthValue()});
        return true;
    case 198:
        if (ScpiCheckRange(r.realValue, -kValueLimit, kValueLimit))
        {
            tr.SetBandwidthValue(r.realValue);
            RefreshBandwidthPage();
        }
        return false;
    case 246:
        tr.SetBandwidthSearchRef(KeywordValue(r.text, {{"MARK", 1}, {"MARKer", 1}}) == 1 ? 1 : 0);
        RefreshBandwidthPage();
        return false;
    case 247:
        reply = tr.GetBandwidthSearchRef() == 1 ? "MARKer" : "MAXimum";
        return true;
    case 232:
        if (LookupMarker(t, n))
            MarkerTo(t, n, r.text);
        return false;
    case 201:
    case 202:
    case 203:
    case 204:
    case 205:
    case 206:
    case 207:
    case 208:
    case 209:
    case 210:
    case 211:
    case 212:
    case 213:
    case 214:
    case 215:
    case 216:
        return SearchRangeCommand(r, t, reply);
    default:
        return false;
    }
}
