// CALCulate fixture simulator (CALC<ch>:FSIM...): the master switch, the
// single-ended stages (port de-embedding, port impedance, port matching),
// the balanced topology with its conversions and the balanced trace
// parameters, and network de-embedding (codes 307 to 412). Every command
// acts on the simulator of the channel named by the CALC node.
#include <cstdio>
#include <string>

#include "core/appconfig.h"
#include "core/datapath.h"
#include "fixture/fixturesimulator.h"
#include "model/graphdlgcontainer.h"
#include "model/traceinfo.h"
#include "ops/fixture.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
constexpr std::size_t kMaxClientName = 254;

bool Has(std::size_t node, const char* word)
{
    return ScpiNodeContains(node, word);
}

bool Query(std::size_t node)
{
    return Has(node, "?");
}

const std::string& Node(std::size_t i)
{
    return ScpiHeaderNodes[i];
}

int Switch(ScpiCommandRecord& r, std::size_t node, int setCode, int queryCode)
{
    if (Query(node))
    {
        r.code = std::uint32_t(queryCode);
        return 1;
    }
    r.code = std::uint32_t(setCode);
    return ScpiParseBool(Node(node), 3, r.intValue);
}

int Text(ScpiCommandRecord& r, std::size_t node, int setCode, int queryCode, std::size_t minBlank = 3)
{
    if (Query(node))
    {
        r.code = std::uint32_t(queryCode);
        return 1;
    }
    r.code = std::uint32_t(setCode);
    return ScpiParseString(Node(node), minBlank, r.text);
}

int Real(ScpiCommandRecord& r, std::size_t node, int setCode, int queryCode, std::size_t minLength = 3)
{
    if (Query(node))
    {
        r.code = std::uint32_t(queryCode);
        return 1;
    }
    r.code = std::uint32_t(setCode);
    return ScpiParseReal(Node(node), minLength, r.realValue);
}

// A port list "1,3,2,4" read as the one integer 1324.
int PortList(ScpiCommandRecord& r, std::size_t node, int setCode, int queryCode)
{
    if (Query(node))
    {
        r.code = std::uint32_t(queryCode);
        return 1;
    }
    r.code = std::uint32_t(setCode);
    std::string text = Node(node);
    std::erase(text, ',');
    return ScpiParseInt(text, 1, r.intValue);
}

// Node 5 is PORT<p>: index1 is p.
int DecodeDeembed(ScpiCommandRecord& r)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (!Has(4, "PORT"))
        return n == 5 && Has(4, "STAT") ? Switch(r, 4, 387, 388) : ScpiUndefinedHeader();
    ScpiGetHeaderSuffix(Node(4), 4, r.index1);
    if (n == 5)
        return Text(r, 4, 383, 384);
    if (n == 6 && Has(5, "TYPE"))
        return Text(r, 5, 383, 384);
    if (n == 7 && Has(5, "USER") && Has(6, "FIL"))
        return Text(r, 6, 385, 386);
    return ScpiUndefinedHeader();
}

// index1: port; index2: element 0..7 (C, G, L, R, C2, G2, L2, R2).
int DecodeMatching(ScpiCommandRecord& r)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (!Has(4, "PORT"))
        return n == 5 && Has(4, "STAT") ? Switch(r, 4, 401, 402) : ScpiUndefinedHeader();
    ScpiGetHeaderSuffix(Node(4), 4, r.index1);
    if (n == 5)
        return Text(r, 4, 389, 390);
    if (n == 6 && Has(5, "TYPE"))
        return Text(r, 5, 389, 390);
    if (n == 7 && Has(5, "PAR"))
    {
        static constexpr const char* kLetters[] = {"C", "G", "L", "R"};
        for (int e = 0; e < 4; ++e)
            if (Has(6, kLetters[e]))
            {
                int k = 1;
                ScpiGetHeaderSuffix(Node(6), 1, k);
                r.index2 = k == 1 ? e : k == 2 ? e + 4 : -1;
                return Real(r, 6, 391 + 2 * e, 392 + 2 * e, 1);
            }
        return ScpiUndefinedHeader();
    }
    if (n == 7 && Has(5, "USER") && Has(6, "FIL"))
        return Text(r, 6, 399, 400);
    return ScpiUndefinedHeader();
}

int DecodePortZ(ScpiCommandRecord& r)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (Has(4, "STAT"))
        return n == 5 ? Switch(r, 4, 409, 410) : ScpiUndefinedHeader();
    if (!Has(4, "PORT") || n < 6)
        return ScpiUndefinedHeader();
    ScpiGetHeaderSuffix(Node(4), 4, r.index1);
    if (n == 6 && Has(5, "IMAG"))
        return Real(r, 5, 403, 404);
    if (n == 6 && Has(5, "REAL"))
        return Real(r, 5, 405, 406);
    if (n == 6 && Has(5, "Z0"))
        return Real(r, 5, 407, 408);
    if (n == 7 && Has(5, "Z0") && Has(6, "R"))
        return Real(r, 6, 407, 408, 1);
    return ScpiUndefinedHeader();
}

// The differential and common-mode impedance forms: BPOR<p> in node 5.
int DecodeBalancedZ(ScpiCommandRecord& r, int imagSet, int realSet, int z0Set)
{
    const std::size_t n = ScpiHeaderNodes.size();
    ScpiGetHeaderSuffix(Node(4), 4, r.index1);
    if (n == 7 && Has(5, "Z0") && Has(6, "R"))
        return Real(r, 6, z0Set, z0Set + 1, 1);
    if (n != 6)
        return ScpiUndefinedHeader();
    if (Has(5, "Z0"))
        return Real(r, 5, z0Set, z0Set + 1);
    if (Has(5, "IMAG"))
        return Real(r, 5, imagSet, imagSet + 1);
    if (Has(5, "REAL"))
        return Real(r, 5, realSet, realSet + 1);
    return ScpiUndefinedHeader();
}

int DecodeDiffMatching(ScpiCommandRecord& r)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n == 5 && Has(4, "STAT"))
        return Switch(r, 4, 329, 330);
    if (n < 5 || !Has(4, "BPOR"))
        return ScpiUndefinedHeader();
    ScpiGetHeaderSuffix(Node(4), 4, r.index1);
    if (n == 5)
        return Text(r, 4, 325, 326);
    if (n == 6 && Has(5, "TYPE"))
        return Text(r, 5, 325, 326);
    if (n == 7 && Has(5, "PAR"))
    {
        // The element carries no number here: digits after the letter are ignored.
        static constexpr const char* kLetters[] = {"C", "G", "L", "R"};
        for (int e = 0; e < 4; ++e)
            if (Has(6, kLetters[e]))
            {
                r.index2 = e;
                return Real(r, 6, 317 + 2 * e, 318 + 2 * e, 1);
            }
        return ScpiUndefinedHeader();
    }
    if (n == 7 && Has(5, "USER") && Has(6, "FIL"))
        return Text(r, 6, 327, 328);
    return ScpiUndefinedHeader();
}

struct TopologyWord
{
    const char* word;
    int topology;
    int portCodes;  // set code of the TOP form, query + 1
    int paramCodes; // set code of the PAR form, query + 1
};
constexpr TopologyWord kTopologyWords[] = {
    {"BBAL", 2, 361, 351}, {"SBAL", 1, 365, 353}, {"SSB", 3, 367, 355}, {"BAL", 4, 359, 349}};

int DecodeBalanced(ScpiCommandRecord& r)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n >= 5 && Has(3, "CZC") && Has(4, "BPOR"))
        return DecodeBalancedZ(r, 307, 309, 311);
    if (n == 5 && Has(3, "CZC") && Has(4, "STAT"))
        return Switch(r, 4, 313, 314);
    if (n == 4 && Has(3, "DEV"))
        return Text(r, 3, 315, 316);
    if (n >= 4 && Has(3, "DMC"))
        return DecodeDiffMatching(r);
    if (n >= 4 && Has(3, "DZC"))
    {
        if (n == 5 && Has(4, "STAT"))
            return Switch(r, 4, 337, 338);
        if (n >= 6 && Has(4, "BPOR"))
            return DecodeBalancedZ(r, 331, 333, 335);
        return ScpiUndefinedHeader();
    }
    if (Has(3, "PAR") && (n == 5 || (n == 6 && Has(5, "DEF"))))
    {
        ScpiGetHeaderSuffix(Node(3), 3, r.trace);
        for (const TopologyWord& t : kTopologyWords)
            if (Has(4, t.word))
                return Text(r, n - 1, t.paramCodes, t.paramCodes + 1);
        if (n == 5 && Has(4, "STAT"))
            return Switch(r, 4, 357, 358);
        return ScpiUndefinedHeader();
    }
    if (n >= 5 && Has(3, "TOP"))
    {
        for (const TopologyWord& t : kTopologyWords)
            if (Has(4, t.word))
            {
                if (n == 5)
                    return PortList(r, 4, t.portCodes, t.portCodes + 1);
                if (n == 6 && Has(5, "PPOR"))
                    return PortList(r, 5, t.portCodes, t.portCodes + 1);
                return ScpiUndefinedHeader();
            }
        if (n == 6 && Has(4, "PROP") && Has(5, "STAT"))
            return Switch(r, 5, 363, 364);
    }
    return ScpiUndefinedHeader();
}

int DecodeNetwork(ScpiCommandRecord& r)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n == 5 && Has(3, "NETW"))
    {
        ScpiGetHeaderSuffix(Node(3), 4, r.index1);
        if (Has(4, "FIL"))
            return Text(r, 4, 369, 370);
        if (Has(4, "TYPE"))
            return Text(r, 4, 371, 372);
        return ScpiUndefinedHeader();
    }
    if (n == 4 && Has(3, "STAT"))
        return Switch(r, 3, 373, 374);
    if (n == 4 && Has(3, "TYPE"))
        return Text(r, 3, 381, 382);
    if (n == 6 && Has(3, "TOP") && Has(5, "PORT"))
    {
        static constexpr const char* kWords[] = {"A", "B", "C"};
        for (int t = 0; t < 3; ++t)
            if (Has(4, kWords[t]))
                return PortList(r, 5, 375 + 2 * t, 376 + 2 * t);
    }
    return ScpiUndefinedHeader();
}

void Reply(std::string& reply, const char* format, int v)
{
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    reply = text;
}

// A name from a client: at most 254 characters (-257), and one that leaves
// the data folders is refused the same way, before the simulator sees it.
bool ClientFileName(const std::string& name)
{
    std::string full;
    if (name.size() > kMaxClientName || !ConfineToDataFolders(name, Config().m_strFixtureSimFolder, full))
    {
        ScpiPushError(-257);
        return false;
    }
    return true;
}

int Lookup(const std::string& word, std::initializer_list<std::pair<const char*, int>> table)
{
    for (const auto& [text, value] : table)
        if (word == text)
            return value;
    return -1;
}

constexpr const char* kMatchingWords[] = {"NONE", "SLPC", "PCSL", "PLSC", "SCPL", "PLPC",
                                          "SCPC", "PCSC", "SLPL", "PLSL", "USER"};

bool Port(int p)
{
    return ScpiCheckPort(p, ScpiHost().TestPortCount());
}

bool BalancedPort(int p)
{
    return ScpiCheckPort(p, 2);
}

void RefreshFixturePages()
{
    ScpiHost().RefreshPage(ops::kFixturePage);
    ScpiHost().RefreshPage("Analysis");
}

bool SingleEnded(CFixtureSimulator& f, const ScpiCommandRecord& r, std::string& reply)
{
    const int p = r.index1 - 1;
    switch (r.code)
    {
    case 383:
    {
        if (!Port(r.index1))
            return false;
        const int type = Lookup(r.text, {{"NONE", 0}, {"USER", CFixtureSimulator::kTypeUser}});
        if (type < 0)
            ScpiPushError(-220);
        else
            f.SetPortDeembedType(p, type);
        return false;
    }
    case 384:
        if (!Port(r.index1))
            return false;
        reply = f.GetPortDeembedTypeName(p);
        return true;
    case 385:
        if (Port(r.index1) && ClientFileName(r.text))
            f.SetPortDeembedUserFile(p, r.text);
        return false;
    case 386:
        if (!Port(r.index1))
            return false;
        reply = f.GetPortDeembedFileName(p);
        return true;
    case 403:
    case 405:
    case 407:
        if (!Port(r.index1))
            return false;
        if (r.code == 407)
            ops::FixturePortImpedancePart(f, p, false, 0.0);
        if (r.code == 403 ? ScpiCheckRange(r.realValue, -1e18, 1e18) : ScpiCheckRange(r.realValue, 0.001, 1e7))
            ops::FixturePortImpedancePart(f, p, r.code == 403 ? false : true, r.realValue);
        return false;
    case 404:
    case 406:
    case 408:
    {
        if (!Port(r.index1))
            return false;
        std::complex<double> z;
        f.GetPortImpedance(p, z);
        ScpiAppendReal(reply, r.code == 404 ? z.imag() : z.real());
        return true;
    }
    case 389:
    {
        if (!Port(r.index1))
            return false;
        int type = -1;
        for (int t = 0; t <= CFixtureSimulator::kTypeUser; ++t)
            if (r.text == kMatchingWords[t])
                type = t;
        if (type < 0)
            ScpiPushError(-220);
        else
            f.SetMatchingType(p, type);
        return false;
    }
    case 390:
    {
        if (!Port(r.index1))
            return false;
        const int type = f.GetMatchingType(p);
        reply = type >= 0 && type <= CFixtureSimulator::kTypeUser ? kMatchingWords[type] : "NONE";
        return true;
    }
    case 391:
    case 393:
    case 395:
    case 397:
        if (!Port(r.index1) || !ScpiCheckRange(r.realValue, -1e18, 1e18))
            return false;
        if (r.index2 < 0)
            ScpiPushError(-114);
        else
            ops::FixtureMatchingValue(f, p, r.index2, r.realValue);
        return false;
    case 392:
    case 394:
    case 396:
    case 398:
    {
        if (!Port(r.index1))
            return false;
        if (r.index2 < 0)
        {
            ScpiPushError(-114);
            return false;
        }
        double v[FixtureCircuitSection::kValues] = {};
        f.GetMatchingValues(p, v);
        ScpiAppendReal(reply, v[r.index2]);
        return true;
    }
    case 399:
        if (Port(r.index1) && ClientFileName(r.text))
            f.SetMatchingUserFile(p, r.text);
        return false;
    case 400:
        if (!Port(r.index1))
            return false;
        reply = f.GetMatchingFileName(p);
        return true;
    default:
        return false;
    }
}

bool BalancedConversions(CFixtureSimulator& f, const ScpiCommandRecord& r, std::string& reply)
{
    const int p = r.index1 - 1;
    if (!BalancedPort(r.index1))
        return false;
    switch (r.code)
    {
    case 307:
    case 309:
    case 311:
    case 331:
    case 333:
    case 335:
    {
        const bool common = r.code < 320;
        const int base = common ? 307 : 331;
        if (int(r.code) == base + 4)
            ops::FixtureBalancedImpedancePart(f, common, p, false, 0.0);
        const bool imag = int(r.code) == base;
        if (imag ? ScpiCheckRange(r.realValue, -1e18, 1e18) : ScpiCheckRange(r.realValue, 0.001, 1e7))
            ops::FixtureBalancedImpedancePart(f, common, p, !imag, r.realValue);
        return false;
    }
    case 308:
    case 310:
    case 312:
    case 332:
    case 334:
    case 336:
    {
        std::complex<double> z;
        if (r.code < 320)
            f.GetCommonPortImpedance(p, z);
        else
            f.GetDiffPortImpedance(p, z);
        ScpiAppendReal(reply, r.code == 308 || r.code == 332 ? z.imag() : z.real());
        return true;
    }
    case 325:
    {
        const int type = Lookup(r.text, {{"NONE", 0}, {"PLPC", 5}, {"USER", CFixtureSimulator::kTypeUser}});
        if (type < 0)
            ScpiPushError(-220);
        else
            f.SetDiffMatchingType(p, type);
        return false;
    }
    case 326:
        reply = f.GetDiffMatchingName(p);
        return true;
    case 317:
    case 319:
    case 321:
    case 323:
        if (ScpiCheckRange(r.realValue, -1e18, 1e18))
            ops::FixtureDiffMatchingValue(f, p, r.index2, r.realValue);
        return false;
    case 318:
    case 320:
    case 322:
    case 324:
    {
        double v[FixtureCircuitSection::kValues] = {};
        f.GetDiffMatchingValues(p, v);
        ScpiAppendReal(reply, v[r.index2]);
        return true;
    }
    case 327:
        if (ClientFileName(r.text))
            f.SetDiffMatchingUserFile(p, r.text);
        return false;
    case 328:
        reply = f.GetDiffMatchingFileName(p);
        return true;
    default:
        return false;
    }
}

std::string PortReply(std::initializer_list<int> ports)
{
    std::string reply;
    char text[16];
    for (int v : ports)
    {
        std::snprintf(text, sizeof text, reply.empty() ? "%+d" : ",%+d", v);
        reply += text;
    }
    return reply;
}

bool Topology(CFixtureSimulator& f, const ScpiCommandRecord& r, std::string& reply)
{
    const int v = r.intValue;
    auto rec = [&f](int topology, int record) { return f.GetTopologyPortRecord(topology - 1, record); };
    auto set = [&f](int topology, int record, int kind, int a, int b) {
        f.SetTopologyPortRecord(topology - 1, record, TopologyPort{kind, a, b});
    };
    switch (r.code)
    {
    case 315:
    {
        const int t = Lookup(r.text, {{"BBAL", 2},
                                      {"BBALanced", 2},
                                      {"SSB", 3},
                                      {"SSBalanced", 3},
                                      {"SBAL", 1},
                                      {"SBALanced", 1},
                                      {"BAL", 4},
                                      {"BALanced", 4}});
        if (t < 0)
            ScpiPushError(-220);
        else
            f.SetBalancedTopology(t);
        return false;
    }
    case 316:
        switch (f.GetBalancedTopology())
        {
        case 2:
            reply = "BBALanced";
            break;
        case 3:
            reply = "SSBalanced";
            break;
        case 1:
            reply = "SBALanced";
            break;
        default:
            reply = "BALanced";
        }
        return true;
    case 363:
        f.SetTopologyPropertyOn(r.intValue != 0);
        return false;
    case 364:
        Reply(reply, "%d", f.IsTopologyPropertyOn() ? 1 : 0);
        return true;
    case 361:
        set(2, 0, 2, v / 100 / 10, v / 100 % 10);
        set(2, 1, 2, v % 100 / 10, v % 100 % 10);
        return false;
    case 362:
        reply = PortReply({rec(2, 0).portA, rec(2, 0).portB, rec(2, 1).portA, rec(2, 1).portB});
        return true;
    case 365:
        set(1, 0, 1, v / 100, 2);
        set(1, 1, 2, v % 100 / 10, v % 100 % 10);
        return false;
    case 366:
        reply = PortReply({rec(1, 0).portA, rec(1, 1).portA, rec(1, 1).portB});
        return true;
    case 367:
        set(3, 0, 1, v / 100 / 10, 2);
        set(3, 1, 1, v / 100 % 10, 2);
        set(3, 2, 2, v % 100 / 10, v % 100 % 10);
        return false;
    case 368:
        reply = PortReply({rec(3, 0).portA, rec(3, 1).portA, rec(3, 2).portA, rec(3, 2).portB});
        return true;
    case 359:
        set(4, 0, 2, v / 10, v % 10);
        return false;
    case 360:
        reply = PortReply({rec(4, 0).portA, rec(4, 0).portB});
        return true;
    default:
        return false;
    }
}

bool BalancedTrace(CFixtureSimulator& f, const ScpiCommandRecord& r, std::string& reply)
{
    ScpiTraceSettingsGuard guard;
    if (!ScpiCheckChannelTrace(r.channel, r.trace))
        return false;
    CTraceInfo* t = ScpiTrace(r.channel, r.trace);
    if (!t)
        return false;
    switch (r.code)
    {
    case 357:
        t->SetBalanced(r.intValue);
        return false;
    case 358:
        Reply(reply, "%d", t->IsBalanced());
        return true;
    default:
        break;
    }
    if (r.code % 2 == 0)
    {
        reply = t->GetBalancedParameterName();
        return true;
    }
    // A name sent under another topology than the channel's is dropped.
    for (const TopologyWord& w : kTopologyWords)
        if (int(r.code) == w.paramCodes && w.topology == f.GetBalancedTopology())
            t->SetBalancedParameterName(r.text);
    return false;
}

bool Network(CFixtureSimulator& f, const ScpiCommandRecord& r, std::string& reply)
{
    const int v = r.intValue;
    if (r.code >= 369 && r.code <= 372 && (r.index1 < 1 || r.index1 > 4))
    {
        ScpiPushError(-114);
        return false;
    }
    const int nwk = r.index1 - 1;
    switch (r.code)
    {
    case 373:
        f.SetNetworkDeembedEnabled(r.intValue != 0);
        return false;
    case 374:
        Reply(reply, "%d", f.IsNetworkDeembedEnabled() ? 1 : 0);
        return true;
    case 381:
    {
        const std::string& s = r.text;
        const int t = s.size() != 1 ? -1 : (s[0] | 0x20) - 'a';
        if (t < 0 || t > 2)
            ScpiPushError(-220);
        else
            f.SetNetworkTopology(t);
        return false;
    }
    case 382:
    {
        const int t = f.GetNetworkTopology();
        reply = t == 0 ? "A" : t == 1 ? "B" : "C";
        return true;
    }
    case 375:
    case 377:
    case 379:
    {
        const int topology = int(r.code - 375) / 2;
        const int count = topology + 2;
        int ports[4] = {};
        for (int i = count - 1, rest = v; i >= 0; --i, rest /= 10)
            ports[i] = rest % 10;
        f.SetNetworkTopologyPorts(topology, ports, count);
        return false;
    }
    case 376:
    case 378:
    case 380:
    {
        const int topology = int(r.code - 376) / 2;
        int p[4] = {};
        f.GetNetworkTopologyPorts(topology, p, topology + 2);
        reply = topology == 0   ? PortReply({p[0], p[1]})
                : topology == 1 ? PortReply({p[0], p[1], p[2]})
                                : PortReply({p[0], p[1], p[2], p[3]});
        return true;
    }
    case 371:
    {
        const int mode = Lookup(r.text, {{"NONE", 0}, {"EMB", 1}, {"EMBed", 1}, {"DEEM", 2}, {"DEEMbed", 2}});
        if (mode < 0)
            ScpiPushError(-220);
        else
            f.SetNetworkMode(nwk, mode);
        return false;
    }
    case 372:
        reply = f.GetNetworkModeName(nwk);
        return true;
    case 369:
        if (ClientFileName(r.text))
            f.SetNetworkFileName(nwk, r.text);
        return false;
    case 370:
        reply = f.GetNetworkFileName(nwk);
        return true;
    default:
        return false;
    }
}
} // namespace

int ScpiDecodeCalcFixture(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n == 3 && Has(2, "STAT"))
        return Switch(record, 2, 411, 412);
    if (n >= 4 && Has(2, "BAL"))
        return DecodeBalanced(record);
    if (n >= 4 && Has(2, "EMB"))
        return DecodeNetwork(record);
    if (n >= 5 && Has(2, "SEND"))
    {
        if (Has(3, "DEEM"))
            return DecodeDeembed(record);
        if (Has(3, "PMC"))
            return DecodeMatching(record);
        if (Has(3, "ZCON"))
            return DecodePortZ(record);
    }
    return ScpiUndefinedHeader();
}

bool ScpiCalcFixture(ScpiCommandRecord& record, std::string& reply)
{
    CGraphDlgContainer* channel = ScpiChannel(record.channel);
    CFixtureSimulator* f = channel ? channel->GetFixtureSimulator() : nullptr;
    if (!f)
        return false;
    bool send = false;
    const std::uint32_t c = record.code;
    switch (c)
    {
    case 411:
        f->SetEnabled(record.intValue != 0);
        channel->RefreshCorrectionState();
        ScpiHost().ShowFixturePane(record.channel - 1);
        break;
    case 412:
        Reply(reply, "%d", f->IsEnabled() ? 1 : 0);
        send = true;
        break;
    case 387:
        f->SetPortDeembedEnabled(record.intValue != 0);
        break;
    case 388:
        Reply(reply, "%d", f->IsPortDeembedEnabled() ? 1 : 0);
        send = true;
        break;
    case 409:
        f->SetPortImpedanceEnabled(record.intValue != 0);
        break;
    case 410:
        Reply(reply, "%d", f->IsPortImpedanceEnabled() ? 1 : 0);
        send = true;
        break;
    case 401:
        f->SetMatchingEnabled(record.intValue != 0);
        break;
    case 402:
        Reply(reply, "%d", f->IsMatchingEnabled() ? 1 : 0);
        send = true;
        break;
    case 313:
        f->SetCmnZEnabled(record.intValue != 0);
        break;
    case 314:
        Reply(reply, "%d", f->IsCmnZEnabled() ? 1 : 0);
        send = true;
        break;
    case 337:
        f->SetDiffZEnabled(record.intValue != 0);
        break;
    case 338:
        Reply(reply, "%d", f->IsDiffZEnabled() ? 1 : 0);
        send = true;
        break;
    case 329:
        f->SetDiffMatchingEnabled(record.intValue != 0);
        break;
    case 330:
        Reply(reply, "%d", f->IsDiffMatchingEnabled() ? 1 : 0);
        send = true;
        break;
    default:
        if (c >= 383 && c <= 408)
            send = SingleEnded(*f, record, reply);
        else if ((c >= 307 && c <= 312) || (c >= 317 && c <= 328) || (c >= 331 && c <= 336))
            send = BalancedConversions(*f, record, reply);
        else if ((c >= 315 && c <= 316) || (c >= 359 && c <= 368))
            send = Topology(*f, record, reply);
        else if (c >= 349 && c <= 358)
            send = BalancedTrace(*f, record, reply);
        else if (c >= 369 && c <= 382)
            send = Network(*f, record, reply);
    }
    if (!send)
        RefreshFixturePages();
    return send;
}

namespace
{
constexpr std::uint32_t kFixtureFirst = 307;
constexpr std::uint32_t kFixtureLast = 412;
constexpr ScpiCodeSpan kCodes[] = {{kFixtureFirst, kFixtureLast}};
constexpr ScpiCommandGroup kGroup{
    "CALCulate fixture simulator", {}, kCodes, ScpiCalcFamilyExecutor<ScpiCalcFixture>};
} // namespace

const ScpiCommandGroup& ScpiCalcFixtureGroup()
{
    return kGroup;
}
