// SENSe correction coefficients: error terms staged per point by
// SENS<ch>:CORR:COEF[:DATA], installed by COEF:SAVE under the method named
// by COEF:METH, read back by COEF[:DATA]?, and the calibration type of a
// trace's parameter (CORR:TYPE<tr>?).
#include <algorithm>
#include <array>
#include <complex>
#include <mutex>
#include <optional>
#include <vector>

#include "calibration/calfinish.h"
#include "calibration/calset.h"
#include "calibration/calstandardthread.h"
#include "core/utils.h"
#include "model/channel.h"
#include "model/trace.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
using ComplexF = std::complex<float>;
using ComplexD = std::complex<double>;
using Slot = CChannel::CalSlot;

// ScpiSenseCoefficient takes kCoefData to kCoefSave as one closed range and sends whatever it has
// no case for to SetMethod, so a new code between the two needs either its own case or a row in
// kCoefMethods.
enum : std::uint32_t
{
    kCoefData = 648,
    kCoefQuery = 649,
    kCoefMethodEnhancedResponse = 650,
    kCoefMethodOpen = 651,
    kCoefMethodShort = 652,
    kCoefMethodThru = 653,
    kCoefMethodSolt1 = 654,
    kCoefMethodSolt2 = 655,
    kCoefMethodSolt3 = 656,
    kCoefMethodSolt4 = 657,
    kCoefSave = 658,
    kTypeQuery = 666,
};
// Counted from 1, because kind - 1 indexes the staging arrays. The range checks in StageTerm and
// QueryTerm rely on kES staying the first and kEX the last.
enum
{
    kES = 1,
    kER,
    kED,
    kEL,
    kET,
    kEX
};

// Method selection: code, staging method, port digits.
struct CoefMethodRow
{
    std::uint32_t code;
    int method;
    int ports;
};
constexpr CoefMethodRow kCoefMethods[] = {
    {kCoefMethodEnhancedResponse, 6, 2},
    {kCoefMethodOpen, 1, 1},
    {kCoefMethodShort, 2, 1},
    {kCoefMethodThru, 3, 2},
    {kCoefMethodSolt1, 4, 1},
    {kCoefMethodSolt2, 5, 2},
    {kCoefMethodSolt3, 7, 3},
    {kCoefMethodSolt4, 8, 4},
};

// The process-wide staging record: method, ports, and per term one array.
struct Staging
{
    int method = -1;
    // Kept in the order the client sent them; Install sorts its own copy.
    std::vector<int> ports;
    // [kind - 1][receiver - 1][source - 1]; one-port kinds use i == j.
    std::vector<ComplexF> terms[6][4][4];
    // Empties each array rather than zeroing it: Staged tells a missing term from a sent one by
    // the length alone.
    void Clear()
    {
        method = -1;
        ports.clear();
        for (auto& kind : terms)
            for (auto& row : kind)
                for (auto& column : row)
                    column = {};
    }
};

Staging& Stage()
{
    static Staging staging;
    return staging;
}

// The port remembered for one-port terms of a multi-port calibration.
int g_rememberedPort = 0;

int PortCount()
{
    // A port must exist both on the instrument and in the channel model, so the smaller count is
    // the limit.
    return std::min(ScpiHost().TestPortCount(), CChannel::kPorts);
}

bool OnePortKind(int kind)
{
    return kind == kES || kind == kER || kind == kED;
}

// -220 for ports that do not suit the kind, -222 for a port out of range.
bool CheckTermPorts(int kind, int i, int j)
{
    // The two sides must agree. ED with ports 1,1 passes and ED with 1,2 gives -220; ET with 2,1
    // passes and ET with 2,2 gives -220.
    if (OnePortKind(kind) != (i == j))
    {
        ScpiPushError(-220);
        return false;
    }
    // Ports count from 1 and are used minus 1 as array indexes afterwards, so zero has to be
    // refused here as well as a port above the count.
    const int ports = PortCount();
    if (i < 1 || i > ports || j < 1 || j > ports)
    {
        ScpiPushError(-222);
        return false;
    }
    return true;
}

const CoefMethodRow* CoefMethodOfCode(std::uint32_t code)
{
    for (const CoefMethodRow& row : kCoefMethods)
        if (row.code == code)
            return &row;
    return nullptr;
}

// Records the method and its ports for a later SAVE. Terms already staged are left alone, so a
// client may send METH before or after its COEF data.
void SetMethod(CChannel& channel, const ScpiCommandRecord& record)
{
    const CoefMethodRow* row = CoefMethodOfCode(record.code);
    // One decimal digit per port: 123 with three ports gives {1, 2, 3}, while 12 with three ports
    // gives an empty list and so -222.
    std::vector<int> ports = ScpiSplitPorts(record.intValue, row->ports, PortCount());
    if (ports.empty())
    {
        ScpiPushError(-222);
        return;
    }
    Stage().method = row->method;
    Stage().ports = ports;
    std::lock_guard lock(channel.GetCritSect());
    // The channel's selection for these methods is set here, since Install only sets one for the
    // three-port method or passes the pairs along with the terms.
    switch (row->method)
    {
    case 1:
        channel.SetResponseOpenPort(ports[0]);
        break;
    case 2:
        channel.SetResponseShortPort(ports[0]);
        break;
    case 3:
        // Two equal ports name no path, so the channel keeps the pair it had.
        if (ports[0] != ports[1])
            channel.SetResponseThruPair(GetPortPairIndex(ports[0], ports[1]));
        break;
    case 6:
        if (ports[0] != ports[1])
            channel.SetOnePathPair(GetPortPairIndex(ports[0], ports[1]));
        break;
    case 4:
        channel.SetOnePortCalPort(ports[0]);
        break;
    // SOLT2, SOLT3 and SOLT4 leave the channel untouched until Install has found their ports
    // distinct and their terms complete.
    default:
        break;
    }
}

void StageTerm(CChannel& channel, const ScpiCommandRecord& record)
{
    const std::optional<ScpiErrorTermDataRecord>& d = record.errorTerms;
    // The kind becomes an array index below, so it is checked before anything else uses it.
    if (!d || d->kind < kES || d->kind > kEX)
    {
        ScpiPushError(-220);
        return;
    }
    if (!CheckTermPorts(d->kind, d->firstIndex, d->secondIndex))
        return;
    // The count has to match the channel's present sweep, and the last test keeps the copy below
    // from running past the values received: a count of 201 with 150 values is refused.
    if (d->count < 1 || d->count > CChannel::kPoints || d->count != channel.GetPoints() ||
        std::size_t(d->count) > d->values.size())
    {
        ScpiPushError(-220);
        return;
    }
    std::lock_guard lock(channel.GetCritSect());
    // Sending the same kind and ports again replaces the earlier array. The first index is the
    // receiver and the second the source, the order PairColumns reads them in.
    Stage().terms[d->kind - 1][d->firstIndex - 1][d->secondIndex - 1].assign(d->values.begin(),
                                                                             d->values.begin() + d->count);
}

// A staged term of the channel's current point count, or null.
const ComplexF* Staged(int kind, int i, int j, int points)
{
    // Nothing is checked here: the caller passes a kind from 1 to 6 and ports that CheckTermPorts
    // or ScpiSplitPorts has accepted.
    const std::vector<ComplexF>& v = Stage().terms[kind - 1][i - 1][j - 1];
    // A term staged at 201 points counts as missing once the channel has 401. The pointer looks
    // straight into the staging record, so it must be used before that term is sent again or Clear
    // runs.
    return int(v.size()) == points ? v.data() : nullptr;
}

// The twelve columns of pair (a < b): source a, then source b.
PairTermColumns PairColumns(int a, int b, int n)
{
    // ReadTerm picks its column by this same order, so the two must change together: ED, ES, ER,
    // EX, EL, ET at 0 to 5 for source a, and the same six at 6 to 11 for source b. For ports 1 and
    // 2, column 5 is ET with receiver 2 and source 1, and column 11 is ET with receiver 1 and
    // source 2.
    return {Staged(kED, a, a, n), Staged(kES, a, a, n), Staged(kER, a, a, n), Staged(kEX, b, a, n),
            Staged(kEL, b, a, n), Staged(kET, b, a, n), Staged(kED, b, b, n), Staged(kES, b, b, n),
            Staged(kER, b, b, n), Staged(kEX, a, b, n), Staged(kEL, a, b, n), Staged(kET, a, b, n)};
}

// All twelve are required, EX included: a client without isolation data still has to send that
// term.
bool Complete(const PairTermColumns& c)
{
    return std::all_of(c.begin(), c.end(), [](const ComplexF* p) { return p != nullptr; });
}

// Installs the staged set; false when the method's ports or terms are
// incomplete (then nothing changed). True for the methods that install nothing.
bool Install(CChannel& channel)
{
    const Staging& s = Stage();
    const int n = channel.GetPoints();
    std::vector<int> ports = s.ports;
    // The sorted copy puts equal ports side by side for the duplicate test, matches the ascending
    // port sets, and makes the first port of each pair below the lower one.
    std::sort(ports.begin(), ports.end());
    switch (s.method)
    {
    case 4:
    {
        const int p = ports.at(0);
        // The order ED, ES, ER is also the column order ReadTerm expects from GetOnePortTerms.
        const std::array<const ComplexF*, 3> terms = {Staged(kED, p, p, n), Staged(kES, p, p, n),
                                                      Staged(kER, p, p, n)};
        if (std::any_of(terms.begin(), terms.end(), [](const ComplexF* c) { return !c; }))
            return false;
        return InstallOnePortTerms(channel, p, terms) == 1;
    }
    case 5:
    case 7:
    case 8:
    {
        if (std::adjacent_find(ports.begin(), ports.end()) != ports.end())
            return false;
        int three = 0;
        if (s.method == 7)
        {
            static const std::vector<int> sets[] = {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}};
            // The position in the list is the set number, so ports 1, 2, 4 give 1; a result of 4
            // is the end of the list, meaning no such set.
            three = int(std::find(std::begin(sets), std::end(sets), ports) - std::begin(sets));
            if (three == 4)
                return false;
        }
        std::vector<int> selections;
        std::vector<PairTermColumns> columns;
        // Visits each unordered pair once: ports 1, 2, 4 give (1,2), (1,4) and (2,4), so SOLT3
        // needs 36 staged arrays. SOLT2 has one pair and SOLT4 has six.
        for (std::size_t x = 0; x < ports.size(); ++x)
            for (std::size_t y = x + 1; y < ports.size(); ++y)
            {
                selections.push_back(GetPortPairHalfIndex(ports[y], ports[x]));
                columns.push_back(PairColumns(ports[x], ports[y], n));
                // Leaves before the channel is touched, so one missing term keeps the installed
                // calibration whole.
                if (!Complete(columns.back()))
                    return false;
            }
        // Held over both calls, so the port set and the terms change together for others that take
        // this lock.
        std::lock_guard lock(channel.GetCritSect());
        if (s.method == 7)
            channel.SetThreePortCalSet(three);
        // SOLT2 is staged as method 5 but installed as 6, the number under which ReadTerm and
        // QueryType look for a two-port calibration by pair.
        return InstallPairTerms(channel, selections, columns, s.method == 5 ? 6 : s.method) == 1;
    }
    default:
        return true; // response and one-path methods: no per-point install
    }
}

void Save(CChannel& channel, const ScpiCommandRecord& record)
{
    // The install may change the list of calibrated pairs, so the port chosen for earlier queries
    // no longer applies.
    g_rememberedPort = 0;
    if (IsCalChannelBusy(record.channel - 1))
        ScpiPushError(-200, "Calibration in progress");
    else
    {
        bool installed = false;
        {
            // The guard covers the install alone; the error or the page refresh follows after it
            // is released.
            ScpiSettingsGuard guard;
            installed = Install(channel);
        }
        // Methods 1, 2, 3 and 6 succeed without installing anything, so they leave the display
        // alone.
        if (!installed)
            ScpiPushError(-200);
        else if (Stage().method == 4 || Stage().method == 5 || Stage().method >= 7)
        {
            ScpiHost().InvalidateChannel(record.channel - 1);
            ScpiHost().RefreshPage("Calibration");
        }
    }
    // Runs after a refusal or a failure too: the client then has to send the method and every term
    // again.
    Stage().Clear();
}

// The pair (a, b), lower port first, of the calibrated-pair list that a
// one-port term of port p reads (the remembered port decides; without a pair
// of both, the first pair that holds p), or the pair of ports 1 and 2.
std::pair<int, int> PairForPort(CChannel& channel, int p)
{
    const std::vector<std::pair<int, int>> pairs = channel.CopyCalPorts();
    const auto holds = [](const std::pair<int, int>& x, int port)
    { return x.first == port || x.second == port; };
    std::pair<int, int> found{0, 0};
    // The first port asked for fixes the pair. With pairs (1,2), (1,3) and (2,3), a query for port
    // 1 takes (1,2) and remembers 1; a query for port 3 then needs a pair holding both and takes
    // (1,3), not (2,3).
    const int r = g_rememberedPort;
    for (const auto& x : pairs)
        if ((r == 0 || r == p) ? holds(x, p) : (holds(x, p) && holds(x, r)))
        {
            found = x;
            break;
        }
    if (r == 0 && found.first != 0)
        g_rememberedPort = p;
    // The remembered port may belong to another channel's calibration, or to
    // one since replaced: the port's own pair answers then.
    if (found.first == 0)
        for (const auto& x : pairs)
            if (holds(x, p))
            {
                found = x;
                break;
            }
    if (found.first == 0)
        return {1, 2};
    // The lower port goes first because ReadTerm tells the two halves of the twelve columns apart
    // by it.
    return {std::min(found.first, found.second), std::max(found.first, found.second)};
}

// One error term per current point; false (-400 "No data") when the
// installed calibration holds no such term.
bool ReadTerm(CChannel& channel, int kind, int i, int j, std::vector<ComplexD>& out)
{
    const int method = channel.GetCalMethod();
    const int n = channel.GetPoints();
    const double* x = channel.GetStimulusArray();
    // The source port; for the one-port kinds CheckTermPorts has made both indexes equal.
    const int p = j;
    out.assign(std::size_t(n), ComplexD());
    std::lock_guard lock(channel.GetCritSect());
    const bool onePortKind = OnePortKind(kind);
    // These two methods keep their reflection terms in a set per port, so no pair has to be
    // chosen.
    if (onePortKind && (method == 4 || method == 5))
    {
        const CCalSet* set = channel.GetCalSet(Slot::OnePort, p - 1);
        if (!set || set->GetPointCount() <= 0)
            return false;
        const int column = kind == kED ? 0 : kind == kES ? 1 : 2;
        for (int k = 0; k < n; ++k)
        {
            ComplexD terms[3];
            channel.GetOnePortTerms(p - 1, set, x[k], terms, k);
            out[std::size_t(k)] = terms[column];
        }
        return true;
    }
    // A response calibration holds a single reflection term: ED for the open method, ES for the
    // short.
    if ((kind == kED && method == 1) || (kind == kES && method == 2))
    {
        const CCalSet* set = channel.GetCalSet(Slot::Response, p - 1);
        if (!set || set->GetPointCount() <= 0)
            return false;
        for (int k = 0; k < n; ++k)
            if (channel.GetResponseTerm(p - 1, set, x[k], &out[std::size_t(k)], k) != 1)
                return false;
        return true;
    }
    if ((kind == kET || kind == kEX) && (method == 3 || method == 5))
    {
        // The path has a direction, so receiver 2 with source 1 reads another set than receiver 1
        // with source 2.
        const int path = GetPortPairIndex(i, j);
        const CCalSet* set = channel.GetCalSet(Slot::Path, path);
        if (!set || set->GetPointCount() <= 0)
            return false;
        const bool isolation = channel.IsPathIsolationOn(path);
        for (int k = 0; k < n; ++k)
        {
            // (isolation, tracking) with isolation; (tracking, 0) without.
            ComplexD terms[2];
            if (channel.GetTransmissionTerms(path, set, x[k], terms, k) != 1)
                return false;
            // Isolation shifts the tracking term from place 0 to place 1. Without isolation EX is
            // answered as zero rather than as an error.
            out[std::size_t(k)] = kind == kET ? terms[isolation ? 1 : 0] : isolation ? terms[0] : ComplexD();
        }
        return true;
    }
    // From here on the terms come from the pair sets; EL is answered for method 6 only.
    if (method < 6 || method > 8 || (kind == kEL && method != 6))
        return false;
    int a = 0, b = 0, column = 0;
    if (onePortKind)
    {
        std::tie(a, b) = PairForPort(channel, p);
        const int base = kind == kED ? 0 : kind == kES ? 1 : 2;
        // The higher port of the pair sits in the second half: for pair (1,3), ES of port 3 is
        // column 1 + 6 = 7.
        column = p == a ? base : base + 6;
    }
    else
    {
        a = std::min(i, j);
        b = std::max(i, j);
        const int base = kind == kEX ? 3 : kind == kEL ? 4 : 5;
        // A source below the receiver is the pair's lower port and so the first half: ET with
        // receiver 2 and source 1 is column 5, with receiver 1 and source 2 column 11.
        column = j < i ? base : base + 6;
    }
    const int pair = GetPortPairHalfIndex(b, a);
    const CCalSet* set = channel.GetCalSet(Slot::FullTwoPort, pair);
    if (!set || !set->IsComplete())
        return false;
    for (int k = 0; k < n; ++k)
    {
        ComplexD terms[12];
        if (!channel.GetCalTermsLocked(pair, set, x[k], terms, k))
            return false;
        out[std::size_t(k)] = terms[column];
    }
    return true;
}

void QueryTerm(CChannel& channel, const ScpiErrorTermSelectorRecord& q)
{
    if (q.kind < kES || q.kind > kEX)
    {
        ScpiPushError(-220);
        return;
    }
    if (!CheckTermPorts(q.kind, q.firstIndex, q.secondIndex))
        return;
    std::vector<ComplexD> values;
    // Method 0 means no calibration is installed, which gets the same answer as a term the
    // calibration does not hold.
    if (channel.GetCalMethod() == 0 || !ReadTerm(channel, q.kind, q.firstIndex, q.secondIndex, values))
    {
        ScpiPushError(-400, "No data");
        return;
    }
    std::string reply;
    const ComplexD* data = values.data();
    ScpiFormatTraceData(1, &data, int(values.size()), reply, ScpiDataFormat);
    if (!reply.empty())
        ScpiSendReply(reply);
}

void QueryType(CChannel& channel, const ScpiCommandRecord& record)
{
    if (!ScpiCheckChannelTrace(record.channel, record.index1))
        return;
    CTrace* trace = ScpiTrace(record.channel, record.index1);
    int r = 0, c = 0;
    // The answer whenever nothing below matches: no trace, a parameter without receiver ports, or
    // no calibration covering it. Each answer has five fields, with zeros filling the unused
    // ports.
    char text[40] = "NONE,0,0,0,0";
    if (trace && ScpiReceiverPorts(trace->GetParameterName(), r, c) && r >= 1 && r <= 4 && c >= 1 && c <= 4)
    {
        std::lock_guard lock(channel.GetCritSect());
        const int d = channel.GetCalType(r, c);
        int x = 0, y = 0, z = 0;
        if (d == 8)
            std::snprintf(text, sizeof text, "SOLT4,1,2,3,4");
        else if (d == 7 && channel.GetThreePortList(x, y, z))
            std::snprintf(text, sizeof text, "SOLT3,%d,%d,%d,0", x, y, z);
        else if (d == 6)
        {
            // A reflection takes the first pair that holds its port; a transmission needs the pair
            // of both ports in either order. With pairs (1,2) and (1,3), receiver 3 and source 1
            // give SOLT2,1,3,0,0.
            for (const auto& [a, b] : channel.CopyCalPorts())
                if (r == c ? (a == r || b == r) : ((a == r && b == c) || (a == c && b == r)))
                {
                    std::snprintf(text, sizeof text, "SOLT2,%d,%d,0,0", a, b);
                    break;
                }
        }
        else if (d == 4 && r == c)
            std::snprintf(text, sizeof text, "SOLT1,%d,0,0,0", r);
        else if ((d == 1 || d == 2) && r == c)
            std::snprintf(text, sizeof text, "%s,%d,0,0,0", d == 1 ? "RESPO" : "RESPS", r);
        else if (d == 3 && r != c)
            std::snprintf(text, sizeof text, "RESPT,%d,%d,0,0", r, c);
    }
    ScpiSendReply(text);
}

} // namespace

namespace
{
using W = ScpiWords;
using P = ScpiParam;
constexpr const char* kAny = nullptr;
constexpr auto kN = kScpiNextRow;
constexpr auto kU = kScpiUndefined;

// CORR:TYPE<n>?: the term set in the keyword's suffix.
int ReadTermType(const ScpiNodeList& header, ScpiCommandRecord& record)
{
    // Header rows count nodes from 1, so node 3 is index 2. The question mark is taken off to
    // leave only the suffix after the four letters, and a bare TYPE? keeps the preset 1.
    std::string node = header[2];
    std::erase(node, '?');
    record.index1 = 1;
    return ScpiGetHeaderSuffix(node, 4, record.index1);
}

// CORR:COEF: the query names one term, the set form carries its values.
int ReadTerms(const ScpiNodeList& header, ScpiCommandRecord& record)
{
    // Both forms carry their parameter in the last node, so one reader serves COEF and COEF:DATA
    // alike.
    const std::string& last = header.back();
    return ScpiIsQuery(header) ? ScpiParseErrorTermSelector(last, record) : ScpiParseErrorTermData(last, record);
}

constexpr ScpiHeaderRow kTypeRows[] = {
    ScpiHeaderRow{3, false, W{}, kTypeQuery, kU}.Reads(ReadTermType),
};
constexpr ScpiRowTable kTypeTable{kTypeRows};

// The methods take their port digits from the node that names them (the
// commas taken out for the two-port ones); they have no query form.
constexpr ScpiHeaderRow kCoefficientRows[] = {
    ScpiSubtree(3, W{kAny, "TYPE"}, kTypeTable),
    ScpiHeaderRow{3, false, W{}, kCoefQuery, kCoefData}.Reads(ReadTerms),
    ScpiHeaderRow{4, false, W{kAny, kAny, "DATA"}, kCoefQuery, kCoefData}.Reads(ReadTerms),
    {4, false, W{kAny, kAny, "SAVE"}, kN, kCoefSave},
    {5, false, W{kAny, kAny, "METH", "ERES"}, kU, kCoefMethodEnhancedResponse, P::IntNoCommas},
    {5, false, W{kAny, kAny, "METH", "OPEN"}, kU, kCoefMethodOpen, P::Int},
    {5, false, W{kAny, kAny, "METH", "SHOR"}, kU, kCoefMethodShort, P::Int},
    {5, false, W{kAny, kAny, "METH", "THRU"}, kU, kCoefMethodThru, P::IntNoCommas},
    {5, false, W{kAny, kAny, "METH", "SOLT1"}, kU, kCoefMethodSolt1, P::Int, 5},
    {5, false, W{kAny, kAny, "METH", "SOLT2"}, kU, kCoefMethodSolt2, P::IntNoCommas, 5},
    {5, false, W{kAny, kAny, "METH", "SOLT3"}, kU, kCoefMethodSolt3, P::IntNoCommas, 5},
    {5, false, W{kAny, kAny, "METH", "SOLT4"}, kU, kCoefMethodSolt4, P::IntNoCommas, 5},
    {6, false, W{kAny, kAny, "METH", "RESP", "OPEN"}, kU, kCoefMethodOpen, P::Int},
    {6, false, W{kAny, kAny, "METH", "RESP", "SHOR"}, kU, kCoefMethodShort, P::Int},
    {6, false, W{kAny, kAny, "METH", "RESP", "THRU"}, kU, kCoefMethodThru, P::IntNoCommas},
};
} // namespace

// Outside the unnamed namespace because the CORR table in scpisensecal.cpp hangs it below both
// COEF and TYPE; that is why its own rows test for TYPE first.
constexpr ScpiRowTable kScpiSenseCoefficientTable{kCoefficientRows};

// False means the code belongs to another group and nothing was done; true means the command is
// used up, even when it ended in an error.
bool ScpiSenseCoefficient(ScpiCommandRecord& record)
{
    if (!((record.code >= kCoefData && record.code <= kCoefSave) || record.code == kTypeQuery))
        return false;
    CChannel* channel = ScpiChannel(record.channel);
    if (!channel)
    {
        // The value list can be as long as a sweep, so it is dropped on this path as well as after
        // staging.
        if (record.code == kCoefData)
            record.errorTerms.reset();
        return true;
    }
    switch (record.code)
    {
    case kCoefData:
        StageTerm(*channel, record);
        // StageTerm has copied what it accepted, so the record need not hold the values any
        // longer.
        record.errorTerms.reset();
        break;
    case kCoefQuery:
        QueryTerm(*channel, record.errorTermSelector);
        break;
    case kCoefSave:
        Save(*channel, record);
        break;
    case kTypeQuery:
        QueryType(*channel, record);
        break;
    // What remains of the range is 650 to 657, and each of these has a row in kCoefMethods;
    // SetMethod uses the row it finds without testing for null.
    default:
        SetMethod(*channel, record);
        break;
    }
    return true;
}
