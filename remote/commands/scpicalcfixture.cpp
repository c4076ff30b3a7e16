// CALCulate fixture simulator (CALC<ch>:FSIM...): the master switch, the
// single-ended stages (port de-embedding, port impedance, port matching),
// the balanced topology with its conversions and the balanced trace
// parameters, and network de-embedding. Every command
// acts on the simulator of the channel named by the CALC node.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/appconfig.h"
#include "core/datapath.h"
#include "engine/balancedparams.h"
#include "fixture/fixturesimulator.h"
#include "model/channel.h"
#include "model/trace.h"
#include "ops/fixture.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"
#include "remote/core/scpitext.h"

namespace
{
// Header tables turn the words below CALC:FSIM into a set or query code and fill in port, element,
// network, trace and value of the command record. ScpiCalcFixture then looks up the channel's
// simulator, handles the on/off switches itself and passes other codes by number range to
// SingleEnded, BalancedConversions, Topology, BalancedTrace or Network. These work on the
// simulator or the trace directly and return true when a reply is to be sent; a refusal queues an
// error and returns false. After a false result the caller compares the shown parameters with
// those taken before the command and refreshes the pages, so handlers need not do either.
constexpr std::size_t kMaxClientName = 254;

// The numbers carry meaning beyond being distinct. ScpiCalcFixture picks a handler by range,
// BalancedTrace takes an even code for a query, BalancedConversions finds the Z0 setters four
// above its imaginary-part setters (307 and 311, 331 and 335), and Network derives the topology
// from the distance to the first ports code. Set codes are odd here and their queries follow
// directly. A renumbering or an insertion has to keep these relations.
enum Code : std::uint32_t
{
    kCommonImpedanceImagSet = 307,
    kCommonImpedanceImagQuery = 308,
    kCommonImpedanceRealSet = 309,
    kCommonImpedanceRealQuery = 310,
    kCommonImpedanceZ0Set = 311,
    kCommonImpedanceZ0Query = 312,
    kCommonImpedanceStateSet = 313,
    kCommonImpedanceStateQuery = 314,
    kDeviceSet = 315,
    kDeviceQuery = 316,
    kDiffMatchingCSet = 317,
    kDiffMatchingCQuery = 318,
    kDiffMatchingGSet = 319,
    kDiffMatchingGQuery = 320,
    kDiffMatchingLSet = 321,
    kDiffMatchingLQuery = 322,
    kDiffMatchingRSet = 323,
    kDiffMatchingRQuery = 324,
    kDiffMatchingTypeSet = 325,
    kDiffMatchingTypeQuery = 326,
    kDiffMatchingFileSet = 327,
    kDiffMatchingFileQuery = 328,
    kDiffMatchingStateSet = 329,
    kDiffMatchingStateQuery = 330,
    kDiffImpedanceImagSet = 331,
    kDiffImpedanceImagQuery = 332,
    kDiffImpedanceRealSet = 333,
    kDiffImpedanceRealQuery = 334,
    kDiffImpedanceZ0Set = 335,
    kDiffImpedanceZ0Query = 336,
    kDiffImpedanceStateSet = 337,
    kDiffImpedanceStateQuery = 338,
    kBalParameterSet = 349,
    kBalParameterQuery = 350,
    kBbalParameterSet = 351,
    kBbalParameterQuery = 352,
    kSbalParameterSet = 353,
    kSbalParameterQuery = 354,
    kSsbParameterSet = 355,
    kSsbParameterQuery = 356,
    kParameterStateSet = 357,
    kParameterStateQuery = 358,
    kBalPortsSet = 359,
    kBalPortsQuery = 360,
    kBbalPortsSet = 361,
    kBbalPortsQuery = 362,
    kPropertyStateSet = 363,
    kPropertyStateQuery = 364,
    kSbalPortsSet = 365,
    kSbalPortsQuery = 366,
    kSsbPortsSet = 367,
    kSsbPortsQuery = 368,
    kNetworkFileSet = 369,
    kNetworkFileQuery = 370,
    kNetworkTypeSet = 371,
    kNetworkTypeQuery = 372,
    kEmbedStateSet = 373,
    kEmbedStateQuery = 374,
    kTopologyAPortsSet = 375,
    kTopologyAPortsQuery = 376,
    kTopologyBPortsSet = 377,
    kTopologyBPortsQuery = 378,
    kTopologyCPortsSet = 379,
    kTopologyCPortsQuery = 380,
    kEmbedTypeSet = 381,
    kEmbedTypeQuery = 382,
    kDeembedTypeSet = 383,
    kDeembedTypeQuery = 384,
    kDeembedFileSet = 385,
    kDeembedFileQuery = 386,
    kDeembedStateSet = 387,
    kDeembedStateQuery = 388,
    kMatchingTypeSet = 389,
    kMatchingTypeQuery = 390,
    kMatchingCSet = 391,
    kMatchingCQuery = 392,
    kMatchingGSet = 393,
    kMatchingGQuery = 394,
    kMatchingLSet = 395,
    kMatchingLQuery = 396,
    kMatchingRSet = 397,
    kMatchingRQuery = 398,
    kMatchingFileSet = 399,
    kMatchingFileQuery = 400,
    kMatchingStateSet = 401,
    kMatchingStateQuery = 402,
    kPortImpedanceImagSet = 403,
    kPortImpedanceImagQuery = 404,
    kPortImpedanceRealSet = 405,
    kPortImpedanceRealQuery = 406,
    kPortImpedanceZ0Set = 407,
    kPortImpedanceZ0Query = 408,
    kPortImpedanceStateSet = 409,
    kPortImpedanceStateQuery = 410,
    kSimulatorStateSet = 411,
    kSimulatorStateQuery = 412,
};

using W = ScpiWords;
using P = ScpiParam;
// Stands in the word list of a row for a node whose text the row does not test. The list begins
// with node 2, so W{kAny, "STAT"} tests node 3, and node 2 has been matched before the table is
// entered.
constexpr const char* kAny = nullptr;
// Fills both code columns, query first and set second, of a row that has no command of its own and
// leads on to a further table.
constexpr auto kU = kScpiUndefined;

// MATC:PORT<p>:PAR:<element>: the element's number in node 7 (one after
// the letter): the first circuit's elements are 0 to 3, the second's 4 to 7.
template <int Element> int ReadMatchingElement(const ScpiNodeList& header, ScpiCommandRecord& r)
{
    // An element without a number belongs to the first circuit. Traced for ReadMatchingElement<2>:
    // "L" or "L1" gives index2 2, "L2" gives 6, and "L3" gives -1, which SingleEnded answers with
    // -114 instead of indexing with it.
    int k = 1;
    ScpiGetHeaderSuffix(header[6], 1, k);
    r.index2 = k == 1 ? Element : k == 2 ? Element + 4 : -1;
    // A query carries no value, so it is accepted here, before the parsing of a number would have
    // a chance to fail on it.
    if (ScpiNodeContains(header, 6, "?"))
        return 1;
    // The element rows name no parameter type, as this reader takes the value from node 7 itself.
    return ScpiParseReal(header[6], 1, r.realValue);
}

// SEND:DEEM: node 5 is PORT<p>, index1 is p.
constexpr ScpiHeaderRow kDeembedPortRows[] = {
    {5, false, W{}, kDeembedTypeQuery, kDeembedTypeSet, P::String, 3},
    {6, false, W{kAny, kAny, kAny, kAny, "TYPE"}, kDeembedTypeQuery, kDeembedTypeSet, P::String, 3},
    {7, false, W{kAny, kAny, kAny, kAny, "USER", "FIL"}, kDeembedFileQuery, kDeembedFileSet, P::String, 3},
};
// The type can be set with or without the TYPE node: the five-node row has an empty word list and
// gives the same two codes as the six-node row.
constexpr ScpiRowTable kDeembedPortTable{kDeembedPortRows};
// Nodes count from 0 in a step: the first 4 is node 5, the second the length of "PORT" or "BPOR",
// after which the number starts. For PORT3 index1 becomes 3. It stays the number as sent; the
// handlers check it and subtract 1. The port tables of the single-ended and balanced stages share
// this step, so both words must keep four letters.
constexpr ScpiStep kPortOfNode5[] = {ScpiSuffixStep(4, 4, ScpiField::Index1)};
constexpr ScpiHeaderRow kDeembedRows[] = {
    {5, false, W{kAny, kAny, kAny, "STAT!PORT"}, kDeembedStateQuery, kDeembedStateSet, P::Bool, 3},
    ScpiSubtree(5, W{kAny, kAny, kAny, "PORT"}, kDeembedPortTable).Steps(kPortOfNode5),
};
constexpr ScpiRowTable kDeembedTable{kDeembedRows};

// SEND:PMC: index1 is the port; index2 the element 0..7 (C, G, L, R, C2,
// G2, L2, R2).
constexpr ScpiHeaderRow kMatchingElementRows[] = {
    ScpiHeaderRow{7, false, W{kAny, kAny, kAny, kAny, kAny, "C"}, kMatchingCQuery, kMatchingCSet}.Reads(
        ReadMatchingElement<0>),
    ScpiHeaderRow{7, false, W{kAny, kAny, kAny, kAny, kAny, "G"}, kMatchingGQuery, kMatchingGSet}.Reads(
        ReadMatchingElement<1>),
    ScpiHeaderRow{7, false, W{kAny, kAny, kAny, kAny, kAny, "L"}, kMatchingLQuery, kMatchingLSet}.Reads(
        ReadMatchingElement<2>),
    ScpiHeaderRow{7, false, W{kAny, kAny, kAny, kAny, kAny, "R"}, kMatchingRQuery, kMatchingRSet}.Reads(
        ReadMatchingElement<3>),
};
// Reached through the PAR row of the port table below, which has already passed the PORT node, so
// index1 is the port's number when the reader adds index2.
constexpr ScpiRowTable kMatchingElementTable{kMatchingElementRows};
constexpr ScpiHeaderRow kMatchingPortRows[] = {
    {5, false, W{}, kMatchingTypeQuery, kMatchingTypeSet, P::String, 3},
    {6, false, W{kAny, kAny, kAny, kAny, "TYPE"}, kMatchingTypeQuery, kMatchingTypeSet, P::String, 3},
    ScpiHeaderRow{7, false, W{kAny, kAny, kAny, kAny, "PAR"}, kU, kU}.Then(kMatchingElementTable),
    {7, false, W{kAny, kAny, kAny, kAny, "USER", "FIL"}, kMatchingFileQuery, kMatchingFileSet, P::String, 3},
};
constexpr ScpiRowTable kMatchingPortTable{kMatchingPortRows};
constexpr ScpiHeaderRow kMatchingRows[] = {
    {5, false, W{kAny, kAny, kAny, "STAT!PORT"}, kMatchingStateQuery, kMatchingStateSet, P::Bool, 3},
    ScpiSubtree(5, W{kAny, kAny, kAny, "PORT"}, kMatchingPortTable).Steps(kPortOfNode5),
};
constexpr ScpiRowTable kMatchingTable{kMatchingRows};

// SEND:ZCON: the port impedances.
constexpr ScpiHeaderRow kPortImpedanceStateRows[] = {
    {5, false, W{}, kPortImpedanceStateQuery, kPortImpedanceStateSet, P::Bool, 3},
};
// The state switch concerns the stage as a whole and carries no port; it therefore sits in a table
// of its own, entered without the step that reads a port number.
constexpr ScpiRowTable kPortImpedanceStateTable{kPortImpedanceStateRows};
constexpr ScpiHeaderRow kPortImpedancePortRows[] = {
    {6, false, W{kAny, kAny, kAny, kAny, "IMAG"}, kPortImpedanceImagQuery, kPortImpedanceImagSet, P::Real, 3},
    {6, false, W{kAny, kAny, kAny, kAny, "REAL"}, kPortImpedanceRealQuery, kPortImpedanceRealSet, P::Real, 3},
    {6, false, W{kAny, kAny, kAny, kAny, "Z0"}, kPortImpedanceZ0Query, kPortImpedanceZ0Set, P::Real, 3},
    {7, false, W{kAny, kAny, kAny, kAny, "Z0", "R"}, kPortImpedanceZ0Query, kPortImpedanceZ0Set, P::Real, 1},
};
// Z0 and Z0:R give the same codes, so the two spellings cannot differ in effect. Unlike matching
// and de-embedding, a bare PORT<p> has no row here: the shortest port command has six nodes.
constexpr ScpiRowTable kPortImpedancePortTable{kPortImpedancePortRows};
constexpr ScpiHeaderRow kPortImpedanceRows[] = {
    ScpiSubtree(5, W{kAny, kAny, kAny, "STAT"}, kPortImpedanceStateTable),
    ScpiSubtree(6, W{kAny, kAny, kAny, "PORT"}, kPortImpedancePortTable).Steps(kPortOfNode5),
};
constexpr ScpiRowTable kPortImpedanceTable{kPortImpedanceRows};

// The common-mode and differential impedances: BPOR<p> in node 5.
constexpr ScpiHeaderRow kCommonImpedanceRows[] = {
    {7, false, W{kAny, kAny, kAny, kAny, "Z0", "R"}, kCommonImpedanceZ0Query, kCommonImpedanceZ0Set, P::Real,
     1},
    {6, false, W{kAny, kAny, kAny, kAny, "Z0"}, kCommonImpedanceZ0Query, kCommonImpedanceZ0Set, P::Real, 3},
    {6, false, W{kAny, kAny, kAny, kAny, "IMAG"}, kCommonImpedanceImagQuery, kCommonImpedanceImagSet, P::Real,
     3},
    {6, false, W{kAny, kAny, kAny, kAny, "REAL"}, kCommonImpedanceRealQuery, kCommonImpedanceRealSet, P::Real,
     3},
};
// Entered from kBalancedRows, where the step on the CZC:BPOR row has put the balanced port into
// index1. As for the test ports, Z0 and Z0:R share their codes.
constexpr ScpiRowTable kCommonImpedanceTable{kCommonImpedanceRows};
constexpr ScpiHeaderRow kDiffImpedancePortRows[] = {
    {7, false, W{kAny, kAny, kAny, kAny, "Z0", "R"}, kDiffImpedanceZ0Query, kDiffImpedanceZ0Set, P::Real, 1},
    {6, false, W{kAny, kAny, kAny, kAny, "Z0"}, kDiffImpedanceZ0Query, kDiffImpedanceZ0Set, P::Real, 3},
    {6, false, W{kAny, kAny, kAny, kAny, "IMAG"}, kDiffImpedanceImagQuery, kDiffImpedanceImagSet, P::Real, 3},
    {6, false, W{kAny, kAny, kAny, kAny, "REAL"}, kDiffImpedanceRealQuery, kDiffImpedanceRealSet, P::Real, 3},
};
constexpr ScpiRowTable kDiffImpedancePortTable{kDiffImpedancePortRows};
constexpr ScpiHeaderRow kDiffImpedanceRows[] = {
    {5, false, W{kAny, kAny, kAny, "STAT"}, kDiffImpedanceStateQuery, kDiffImpedanceStateSet, P::Bool, 3},
    ScpiSubtree(6, W{kAny, kAny, kAny, "BPOR"}, kDiffImpedancePortTable).Steps(kPortOfNode5),
};
constexpr ScpiRowTable kDiffImpedanceTable{kDiffImpedanceRows};

// BAL:DMC: the differential matching; the element carries no number here.
constexpr ScpiStep kElement0[] = {ScpiPresetStep(ScpiField::Index2, 0)};
constexpr ScpiStep kElement1[] = {ScpiPresetStep(ScpiField::Index2, 1)};
constexpr ScpiStep kElement2[] = {ScpiPresetStep(ScpiField::Index2, 2)};
constexpr ScpiStep kElement3[] = {ScpiPresetStep(ScpiField::Index2, 3)};
constexpr ScpiHeaderRow kDiffElementRows[] = {
    ScpiHeaderRow{7, false, W{kAny, kAny, kAny, kAny, kAny, "C"}, kDiffMatchingCQuery, kDiffMatchingCSet,
                  P::Real, 1}
        .Steps(kElement0),
    ScpiHeaderRow{7, false, W{kAny, kAny, kAny, kAny, kAny, "G"}, kDiffMatchingGQuery, kDiffMatchingGSet,
                  P::Real, 1}
        .Steps(kElement1),
    ScpiHeaderRow{7, false, W{kAny, kAny, kAny, kAny, kAny, "L"}, kDiffMatchingLQuery, kDiffMatchingLSet,
                  P::Real, 1}
        .Steps(kElement2),
    ScpiHeaderRow{7, false, W{kAny, kAny, kAny, kAny, kAny, "R"}, kDiffMatchingRQuery, kDiffMatchingRSet,
                  P::Real, 1}
        .Steps(kElement3),
};
// The value is an ordinary real parameter here, so these rows name P::Real and need no reader of
// their own, unlike the single-ended element rows.
constexpr ScpiRowTable kDiffElementTable{kDiffElementRows};
constexpr ScpiHeaderRow kDiffMatchingPortRows[] = {
    {5, false, W{}, kDiffMatchingTypeQuery, kDiffMatchingTypeSet, P::String, 3},
    {6, false, W{kAny, kAny, kAny, kAny, "TYPE"}, kDiffMatchingTypeQuery, kDiffMatchingTypeSet, P::String, 3},
    ScpiHeaderRow{7, false, W{kAny, kAny, kAny, kAny, "PAR"}, kU, kU}.Then(kDiffElementTable),
    {7, false, W{kAny, kAny, kAny, kAny, "USER", "FIL"}, kDiffMatchingFileQuery, kDiffMatchingFileSet,
     P::String, 3},
};
constexpr ScpiRowTable kDiffMatchingPortTable{kDiffMatchingPortRows};
constexpr ScpiHeaderRow kDiffMatchingRows[] = {
    {5, false, W{kAny, kAny, kAny, "STAT"}, kDiffMatchingStateQuery, kDiffMatchingStateSet, P::Bool, 3},
    ScpiSubtree(5, W{kAny, kAny, kAny, "BPOR"}, kDiffMatchingPortTable).Steps(kPortOfNode5),
};
constexpr ScpiRowTable kDiffMatchingTable{kDiffMatchingRows};

// BAL:PAR<t>: the balanced parameter of a topology; the trace in the PAR
// node's suffix.
constexpr ScpiHeaderRow kTopologyParameterRows[] = {
    {5, true, W{kAny, kAny, kAny, "BBAL"}, kBbalParameterQuery, kBbalParameterSet, P::String, 3},
    {5, true, W{kAny, kAny, kAny, "SBAL"}, kSbalParameterQuery, kSbalParameterSet, P::String, 3},
    {5, true, W{kAny, kAny, kAny, "SSB"}, kSsbParameterQuery, kSsbParameterSet, P::String, 3},
    {5, true, W{kAny, kAny, kAny, "BAL"}, kBalParameterQuery, kBalParameterSet, P::String, 3},
    {5, false, W{kAny, kAny, kAny, "STAT"}, kParameterStateQuery, kParameterStateSet, P::Bool, 3},
};
constexpr ScpiRowTable kTopologyParameterTable{kTopologyParameterRows};
// Node 4 is "PAR" with three letters, and the number after them goes to the trace field: PAR2
// addresses trace 2 of the channel. Both PAR rows of kBalancedRows use it, the one with DEF and
// the one without.
constexpr ScpiStep kParameterTrace[] = {ScpiSuffixStep(3, 3, ScpiField::Trace)};

// The topology each balanced parameter's set form belongs to.
struct TopologyParameter
{
    std::uint32_t setCode;
    int topology;
};
// The numbers are those kDeviceSet stores through its word table: 1 SBAL, 2 BBAL, 3 SSB, 4 BAL.
// BalancedTrace compares them with GetBalancedTopology, so the two lists have to agree, or a valid
// name would be checked against the wrong topology or dropped.
constexpr TopologyParameter kTopologyParameters[] = {
    {kBbalParameterSet, 2}, {kSbalParameterSet, 1}, {kSsbParameterSet, 3}, {kBalParameterSet, 4}};

// BAL:TOP:<topology>: its ports, a port list read as one integer ("1,3,2,4"
// is 1324).
constexpr ScpiHeaderRow kBbalPortRows[] = {
    {5, false, W{}, kBbalPortsQuery, kBbalPortsSet, P::IntNoCommas, 1},
    {6, false, W{kAny, kAny, kAny, kAny, "PPOR"}, kBbalPortsQuery, kBbalPortsSet, P::IntNoCommas, 1},
};
// The four port tables below are alike apart from their codes: the list may follow the topology
// word directly or an additional PPOR node. The reading as one integer is undone in
// DevicePortList.
constexpr ScpiRowTable kBbalPortTable{kBbalPortRows};
constexpr ScpiHeaderRow kSbalPortRows[] = {
    {5, false, W{}, kSbalPortsQuery, kSbalPortsSet, P::IntNoCommas, 1},
    {6, false, W{kAny, kAny, kAny, kAny, "PPOR"}, kSbalPortsQuery, kSbalPortsSet, P::IntNoCommas, 1},
};
constexpr ScpiRowTable kSbalPortTable{kSbalPortRows};
constexpr ScpiHeaderRow kSsbPortRows[] = {
    {5, false, W{}, kSsbPortsQuery, kSsbPortsSet, P::IntNoCommas, 1},
    {6, false, W{kAny, kAny, kAny, kAny, "PPOR"}, kSsbPortsQuery, kSsbPortsSet, P::IntNoCommas, 1},
};
constexpr ScpiRowTable kSsbPortTable{kSsbPortRows};
constexpr ScpiHeaderRow kBalPortRows[] = {
    {5, false, W{}, kBalPortsQuery, kBalPortsSet, P::IntNoCommas, 1},
    {6, false, W{kAny, kAny, kAny, kAny, "PPOR"}, kBalPortsQuery, kBalPortsSet, P::IntNoCommas, 1},
};
constexpr ScpiRowTable kBalPortTable{kBalPortRows};
constexpr ScpiHeaderRow kTopologyRows[] = {
    ScpiSubtree(5, W{kAny, kAny, kAny, "BBAL"}, kBbalPortTable),
    ScpiSubtree(5, W{kAny, kAny, kAny, "SBAL"}, kSbalPortTable),
    ScpiSubtree(5, W{kAny, kAny, kAny, "SSB"}, kSsbPortTable),
    ScpiSubtree(5, W{kAny, kAny, kAny, "BAL"}, kBalPortTable),
    {6, false, W{kAny, kAny, kAny, "PROP", "STAT"}, kPropertyStateQuery, kPropertyStateSet, P::Bool, 3},
};
constexpr ScpiRowTable kTopologyTable{kTopologyRows};

// FSIM:BAL: the balanced stages.
constexpr ScpiHeaderRow kBalancedRows[] = {
    ScpiSubtree(5, W{kAny, kAny, "CZC", "BPOR"}, kCommonImpedanceTable).Steps(kPortOfNode5),
    {5, false, W{kAny, kAny, "CZC", "STAT"}, kCommonImpedanceStateQuery, kCommonImpedanceStateSet, P::Bool,
     3},
    {4, false, W{kAny, kAny, "DEV"}, kDeviceQuery, kDeviceSet, P::String, 3},
    ScpiSubtree(4, W{kAny, kAny, "DMC"}, kDiffMatchingTable),
    ScpiSubtree(4, W{kAny, kAny, "DZC"}, kDiffImpedanceTable),
    ScpiHeaderRow{5, false, W{kAny, kAny, "PAR"}, kU, kU}
        .Then(kTopologyParameterTable)
        .Steps(kParameterTrace),
    ScpiHeaderRow{6, false, W{kAny, kAny, "PAR", kAny, "DEF"}, kU, kU}
        .Then(kTopologyParameterTable)
        .Steps(kParameterTrace),
    ScpiSubtree(5, W{kAny, kAny, "TOP"}, kTopologyTable),
};
constexpr ScpiRowTable kBalancedTable{kBalancedRows};

// FSIM:EMB: the network embedding; NETW<n> names the network.
constexpr ScpiHeaderRow kNetworkRows[] = {
    {5, false, W{kAny, kAny, kAny, "FIL"}, kNetworkFileQuery, kNetworkFileSet, P::String, 3},
    {5, false, W{kAny, kAny, kAny, "TYPE"}, kNetworkTypeQuery, kNetworkTypeSet, P::String, 3},
};
constexpr ScpiRowTable kNetworkTable{kNetworkRows};
// Node 4 is "NETW" with four letters, so NETW2 gives index1 2. No range is applied here; Network
// refuses numbers outside 1 to 4 before it uses them.
constexpr ScpiStep kNetworkNumber[] = {ScpiSuffixStep(3, 4, ScpiField::Index1)};
constexpr ScpiHeaderRow kEmbedRows[] = {
    ScpiHeaderRow{5, false, W{kAny, kAny, "NETW"}, kU, kU}.Then(kNetworkTable).Steps(kNetworkNumber),
    {4, false, W{kAny, kAny, "STAT"}, kEmbedStateQuery, kEmbedStateSet, P::Bool, 3},
    {4, false, W{kAny, kAny, "TYPE"}, kEmbedTypeQuery, kEmbedTypeSet, P::String, 3},
    {6, false, W{kAny, kAny, "TOP", "A", "PORT"}, kTopologyAPortsQuery, kTopologyAPortsSet, P::IntNoCommas,
     1},
    {6, false, W{kAny, kAny, "TOP", "B", "PORT"}, kTopologyBPortsQuery, kTopologyBPortsSet, P::IntNoCommas,
     1},
    {6, false, W{kAny, kAny, "TOP", "C", "PORT"}, kTopologyCPortsQuery, kTopologyCPortsSet, P::IntNoCommas,
     1},
};
// Of these commands the file and type rows below NETW<n> set index1. The state, type and port rows
// do not, which is why Network checks the number for four codes alone.
constexpr ScpiRowTable kEmbedTable{kEmbedRows};

// Node 3 below CALC:FSIM.
constexpr ScpiHeaderRow kFixtureRows[] = {
    {3, false, W{kAny, "STAT"}, kSimulatorStateQuery, kSimulatorStateSet, P::Bool, 3},
    ScpiSubtree(4, W{kAny, "BAL"}, kBalancedTable),
    ScpiSubtree(4, W{kAny, "EMB"}, kEmbedTable),
    ScpiSubtree(5, W{kAny, "SEND", "DEEM"}, kDeembedTable),
    ScpiSubtree(5, W{kAny, "SEND", "PMC"}, kMatchingTable),
    ScpiSubtree(5, W{kAny, "SEND", "ZCON"}, kPortImpedanceTable),
};

// Replaces the reply with one formatted integer. The format must consume exactly one int, and text
// beyond 31 characters would be cut; the callers here pass "%d".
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
    // Receives the path that ConfineToDataFolders works out from the name. The file type is tested
    // on this path, not on the client's text, so the test looks at the place within the folders.
    std::string full;
    std::error_code ec;
    // A FIFO or device there names no network file.
    const auto isOther = [&ec](const std::string& path)
    {
        // The overload with an error code does not throw. A path that does not exist passes this
        // test, because a missing file is not refused here: the setter then fails and
        // TellRefusedFile answers -256.
        const std::filesystem::file_status st = std::filesystem::status(path, ec);
        return std::filesystem::exists(st) && !std::filesystem::is_regular_file(st);
    };
    // The order matters: the length is tested first, and isOther runs only after the folder check
    // has succeeded and filled the path. A name of 254 characters passes the first test, one of
    // 255 does not.
    if (name.size() > kMaxClientName || !ConfineToDataFolders(name, Config().m_strFixtureSimFolder, full) ||
        isOther(full))
    {
        ScpiPushError(-257);
        return false;
    }
    return true;
}

constexpr int kFileNotFound = -256;
constexpr int kExecutionError = -200;

// A user network the simulator did not take (the name already passed
// ClientFileName, or is the port's stored name): -256 when no such file is
// there, else -200 with the text the pages show.
void TellRefusedFile(const std::string& name)
{
    // The path is worked out anew because the name may be the one stored in the simulator, which
    // did not come through ClientFileName in this command. An empty stored name, as when USER is
    // chosen with no file set, counts as not found.
    std::string full;
    std::error_code ec;
    if (name.empty() || !ConfineToDataFolders(name, Config().m_strFixtureSimFolder, full) ||
        !std::filesystem::is_regular_file(full, ec))
        ScpiPushError(kFileNotFound);
    else
        ScpiPushError(kExecutionError, kUserNetworkMismatchText);
}

// Finds the value of the first table word that matches, and -1 when none does. Table values must
// therefore not be negative, as callers take a negative result for an unknown word and queue -220.
// Where two spellings are accepted, both are listed with the same value.
int Lookup(const std::string& word, std::initializer_list<std::pair<const char*, int>> table)
{
    for (const auto& [text, value] : table)
        if (ScpiIsWord(word, text))
            return value;
    return -1;
}

// The position of a word is the matching type itself: "PLPC" is 5 and "USER" 10. SingleEnded
// searches and indexes this array up to CFixtureSimulator::kTypeUser, so that constant must stay
// within the array and the order must follow the simulator's types. BalancedConversions repeats
// the 5 for PLPC in its own list.
constexpr const char* kMatchingWords[] = {"NONE", "SLPC", "PCSL", "PLSC", "SCPL", "PLPC",
                                          "SCPC", "PCSC", "SLPL", "PLSL", "USER"};

// Takes the number as the client sent it, counted from 1, and compares it with the port count of
// the instrument in use. A refusal queues its error in the check, so callers just return.
bool Port(int p)
{
    return ScpiCheckPort(p, ScpiHost().TestPortCount());
}

// Balanced ports are numbered 1 and 2 whatever the number of test ports, so the limit is fixed and
// does not come from the host.
bool BalancedPort(int p)
{
    return ScpiCheckPort(p, 2);
}

// The `count` one-digit test ports of a device port list v (its commas
// taken out), first port first: each a test port of the instrument (else
// 49) and each once, no more ports than `count` (else -222). A list one
// port short reads as one starting with port 0. False, an error queued,
// when the list is refused.
bool DevicePortList(int v, int count, int ports[4])
{
    // The limit is 10 to the power of count: 10000 for four ports. A list with a digit too many is
    // refused before it is taken apart, otherwise its first digit would be lost silently.
    int limit = 1;
    for (int i = 0; i < count; ++i)
        limit *= 10;
    if (v < 0 || v >= limit)
    {
        ScpiPushError(-222);
        return false;
    }
    // Digits come off the low end, so the array is filled from the back. 1324 with count 4 gives
    // 4, 2, 3 and 1, hence ports 1, 3, 2, 4. With 132 the division runs out and ports[0] becomes
    // 0, which the port check below refuses.
    for (int i = count - 1, rest = v; i >= 0; --i, rest /= 10)
        ports[i] = rest % 10;
    // A port is compared with those before it, so a repeat is found at its second place: in 1323
    // the last 3 meets ports[1]. The array may already be filled when false is returned; callers
    // must not use it then.
    for (int i = 0; i < count; ++i)
    {
        if (!Port(ports[i]))
            return false;
        for (int k = 0; k < i; ++k)
            if (ports[k] == ports[i])
            {
                ScpiPushError(-222);
                return false;
            }
    }
    return true;
}

// Called once at the end of ScpiCalcFixture for a command that sends no reply, refused ones
// included, so the handlers themselves leave the pages alone.
void RefreshFixturePages()
{
    ScpiHost().RefreshPage(ops::kFixturePage);
    ScpiHost().RefreshPage("Analysis");
}

// Handles the stages of a single test port. The return value says whether the reply is to be sent,
// not whether the command succeeded: setters return false even when they took the value. The state
// switches of these stages carry no port and are answered by ScpiCalcFixture.
bool SingleEnded(CFixtureSimulator& f, const ScpiCommandRecord& r, std::string& reply)
{
    // The simulator counts ports from 0, the client from 1. The difference is formed before the
    // check, so p may be used only after Port has accepted index1; PORT0 would give -1.
    const int p = r.index1 - 1;
    switch (r.code)
    {
    case kDeembedTypeSet:
    {
        if (!Port(r.index1))
            return false;
        const int type = Lookup(r.text, {{"NONE", 0}, {"USER", CFixtureSimulator::kTypeUser}});
        if (type < 0)
            ScpiPushError(-220);
        else
        {
            // The simulator can decline the user type, which shows only when the type is read
            // back. In that case the error depends on the stored file name, since this command
            // carries none.
            f.SetPortDeembedType(p, type);
            if (type == CFixtureSimulator::kTypeUser && f.GetPortDeembedType(p) != type)
                TellRefusedFile(f.GetPortDeembedFileName(p));
        }
        return false;
    }
    case kDeembedTypeQuery:
        if (!Port(r.index1))
            return false;
        reply = f.GetPortDeembedTypeName(p);
        return true;
    case kDeembedFileSet:
        // Both conditions queue their own error, so the setter is reached only with a valid port
        // and an acceptable name. Its false result is the third way to fail and is told apart by
        // TellRefusedFile.
        if (Port(r.index1) && ClientFileName(r.text))
            if (!f.SetPortDeembedUserFile(p, r.text))
                TellRefusedFile(r.text);
        return false;
    case kDeembedFileQuery:
        if (!Port(r.index1))
            return false;
        reply = ScpiTextOrNone(f.GetPortDeembedFileName(p));
        return true;
    case kPortImpedanceImagSet:
    case kPortImpedanceRealSet:
    case kPortImpedanceZ0Set:
        if (!Port(r.index1))
            return false;
        // Z0 stands for a purely real impedance: the imaginary part goes to 0 here and the value
        // becomes the real part below. REAL and IMAG leave the other part as it is.
        if (r.code == kPortImpedanceZ0Set)
            ops::FixturePortImpedancePart(f, p, false, 0.0);
        // The limits depend on the part: an imaginary part may have either sign up to 1e18, while
        // a real part or Z0 must lie between 0.001 and 1e7 and so can never be zero or negative.
        // The flag passed on is true for the real part.
        if (r.code == kPortImpedanceImagSet ? ScpiCheckRange(r.realValue, -1e18, 1e18) : ScpiCheckRange(r.realValue, 0.001, 1e7))
            ops::FixturePortImpedancePart(f, p, r.code == kPortImpedanceImagSet ? false : true, r.realValue);
        return false;
    case kPortImpedanceImagQuery:
    case kPortImpedanceRealQuery:
    case kPortImpedanceZ0Query:
    {
        if (!Port(r.index1))
            return false;
        std::complex<double> z;
        f.GetPortImpedance(p, z);
        // The Z0 query answers the real part, just as REAL does; an imaginary part set separately
        // shows only under IMAG.
        ScpiAppendReal(reply, r.code == kPortImpedanceImagQuery ? z.imag() : z.real());
        return true;
    }
    case kMatchingTypeSet:
    {
        if (!Port(r.index1))
            return false;
        int type = -1;
        // The index of the matching word is the type. The words are distinct, so running on after
        // a match changes nothing, and -1 remains when no word fits.
        for (int t = 0; t <= CFixtureSimulator::kTypeUser; ++t)
            if (ScpiIsWord(r.text, kMatchingWords[t]))
                type = t;
        if (type < 0)
            ScpiPushError(-220);
        else
        {
            f.SetMatchingType(p, type);
            // As for de-embedding, a user type that did not take is found by reading it back, and
            // the reason is looked for in the file name the port has stored.
            if (type == CFixtureSimulator::kTypeUser && f.GetMatchingType(p) != type)
                TellRefusedFile(f.GetMatchingFileName(p));
        }
        return false;
    }
    case kMatchingTypeQuery:
    {
        if (!Port(r.index1))
            return false;
        const int type = f.GetMatchingType(p);
        // A type outside the word list is answered as NONE, which also keeps the index within the
        // array.
        reply = type >= 0 && type <= CFixtureSimulator::kTypeUser ? kMatchingWords[type] : "NONE";
        return true;
    }
    case kMatchingCSet:
    case kMatchingGSet:
    case kMatchingLSet:
    case kMatchingRSet:
        // The checks run in the order port, value, element number. A command wrong in several ways
        // thus queues one error, that of the first check to fail, and changes nothing.
        if (!Port(r.index1) || !ScpiCheckRange(r.realValue, -1e18, 1e18))
            return false;
        if (r.index2 < 0)
            ScpiPushError(-114);
        else
            ops::FixtureMatchingValue(f, p, r.index2, r.realValue);
        return false;
    case kMatchingCQuery:
    case kMatchingGQuery:
    case kMatchingLQuery:
    case kMatchingRQuery:
    {
        if (!Port(r.index1))
            return false;
        // The element number has to be tested before the array access: a suffix other than 1 or 2
        // arrives as -1.
        if (r.index2 < 0)
        {
            ScpiPushError(-114);
            return false;
        }
        // Starts at zero, so an element the simulator does not fill reads 0. index2 can reach 7
        // here, for R2, so kValues must be at least 8.
        double v[FixtureCircuitSection::kValues] = {};
        f.GetMatchingValues(p, v);
        ScpiAppendReal(reply, v[r.index2]);
        return true;
    }
    case kMatchingFileSet:
        if (Port(r.index1) && ClientFileName(r.text))
            if (!f.SetMatchingUserFile(p, r.text))
                TellRefusedFile(r.text);
        return false;
    case kMatchingFileQuery:
        if (!Port(r.index1))
            return false;
        reply = ScpiTextOrNone(f.GetMatchingFileName(p));
        return true;
    default:
        return false;
    }
}

// Handles the common-mode and differential impedances and the differential matching. Its codes
// come in three ranges, but each of them addresses a balanced port, so one check at the top serves
// them all; the state switches, which have no port, must not be sent here.
bool BalancedConversions(CFixtureSimulator& f, const ScpiCommandRecord& r, std::string& reply)
{
    const int p = r.index1 - 1;
    if (!BalancedPort(r.index1))
        return false;
    switch (r.code)
    {
    case kCommonImpedanceImagSet:
    case kCommonImpedanceRealSet:
    case kCommonImpedanceZ0Set:
    case kDiffImpedanceImagSet:
    case kDiffImpedanceRealSet:
    case kDiffImpedanceZ0Set:
    {
        // One branch serves both impedances: a code below 331 is common mode, and base is the
        // imaginary-part setter of its group. For 335 this gives common false, base 331 and, being
        // base + 4, a Z0 setter. The offsets have to match in both groups.
        const bool common = r.code < kDiffImpedanceImagSet;
        const int base = common ? kCommonImpedanceImagSet : kDiffImpedanceImagSet;
        // Z0 clears the imaginary part before the real part is written, as for the test ports.
        if (int(r.code) == base + 4)
            ops::FixtureBalancedImpedancePart(f, common, p, false, 0.0);
        const bool imag = int(r.code) == base;
        // The same limits as for a test port: sign free up to 1e18 for the imaginary part, 0.001
        // to 1e7 for the real part. The flag handed on selects the real part, hence the negation.
        if (imag ? ScpiCheckRange(r.realValue, -1e18, 1e18) : ScpiCheckRange(r.realValue, 0.001, 1e7))
            ops::FixtureBalancedImpedancePart(f, common, p, !imag, r.realValue);
        return false;
    }
    case kCommonImpedanceImagQuery:
    case kCommonImpedanceRealQuery:
    case kCommonImpedanceZ0Query:
    case kDiffImpedanceImagQuery:
    case kDiffImpedanceRealQuery:
    case kDiffImpedanceZ0Query:
    {
        std::complex<double> z;
        if (r.code < kDiffImpedanceImagSet)
            f.GetCommonPortImpedance(p, z);
        else
            f.GetDiffPortImpedance(p, z);
        // Z0 and REAL both answer the real part; the two IMAG codes are the only ones to answer
        // the imaginary part.
        ScpiAppendReal(reply, r.code == kCommonImpedanceImagQuery || r.code == kDiffImpedanceImagQuery
                                  ? z.imag()
                                  : z.real());
        return true;
    }
    case kDiffMatchingTypeSet:
    {
        // A differential port accepts three of the words of kMatchingWords. The numbers are the
        // same types, so PLPC is 5 here too; another single-ended circuit such as SLPC gets -220.
        const int type = Lookup(r.text, {{"NONE", 0}, {"PLPC", 5}, {"USER", CFixtureSimulator::kTypeUser}});
        if (type < 0)
            ScpiPushError(-220);
        else
        {
            // Set, then read back: a user type the simulator declined is reported through the
            // stored file name, as in SingleEnded.
            f.SetDiffMatchingType(p, type);
            if (type == CFixtureSimulator::kTypeUser && f.GetDiffMatchingType(p) != type)
                TellRefusedFile(f.GetDiffMatchingFileName(p));
        }
        return false;
    }
    case kDiffMatchingTypeQuery:
        reply = f.GetDiffMatchingName(p);
        return true;
    case kDiffMatchingCSet:
    case kDiffMatchingGSet:
    case kDiffMatchingLSet:
    case kDiffMatchingRSet:
        // index2 needs no check, since the element rows preset it to 0 to 3.
        if (ScpiCheckRange(r.realValue, -1e18, 1e18))
            ops::FixtureDiffMatchingValue(f, p, r.index2, r.realValue);
        return false;
    case kDiffMatchingCQuery:
    case kDiffMatchingGQuery:
    case kDiffMatchingLQuery:
    case kDiffMatchingRQuery:
    {
        double v[FixtureCircuitSection::kValues] = {};
        f.GetDiffMatchingValues(p, v);
        ScpiAppendReal(reply, v[r.index2]);
        return true;
    }
    case kDiffMatchingFileSet:
        if (ClientFileName(r.text))
            if (!f.SetDiffMatchingUserFile(p, r.text))
                TellRefusedFile(r.text);
        return false;
    case kDiffMatchingFileQuery:
        reply = ScpiTextOrNone(f.GetDiffMatchingFileName(p));
        return true;
    default:
        return false;
    }
}

// Writes the ports with a sign and commas between them: 1, 3, 2, 4 becomes "+1,+3,+2,+4". The text
// built so far decides whether a comma is due, so the first entry gets none and an empty list
// gives an empty string.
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

// Handles the device type and the test ports assigned to each topology. Port lists are stored per
// topology, so a list may be set for a topology other than the channel's current one and keeps its
// place until that one is chosen.
bool Topology(CChannel& channel, CFixtureSimulator& f, const ScpiCommandRecord& r, std::string& reply)
{
    const int v = r.intValue;
    // Both helpers take the topology as the device type numbers it, from 1, and subtract 1 for the
    // simulator's index; records count from 0. rec(2, 1) is thus the second record of BBAL.
    auto rec = [&f](int topology, int record) { return f.GetTopologyPortRecord(topology - 1, record); };
    auto set = [&f](int topology, int record, int kind, int a, int b) {
        f.SetTopologyPortRecord(topology - 1, record, TopologyPort{kind, a, b});
    };
    int p[4] = {};
    switch (r.code)
    {
    case kDeviceSet:
    {
        // Short and long spellings are listed with one number. An unknown word gives -1 and leaves
        // the topology untouched.
        const int t = Lookup(r.text, {{"BBAL", 2},
                                      {"BBALanced", 2},
                                      {"SSB", 3},
                                      {"SSBalanced", 3},
                                      {"SBAL", 1},
                                      {"SBALanced", 1},
                                      {"BAL", 4},
                                      {"BALanced", 4}});
        // As on the Device page: the traces take a parameter of the new
        // topology, the names of the one before being none of its own.
        if (t < 0)
            ScpiPushError(-220);
        else if (ops::ChangeBalancedTopology(channel, t))
            channel.RefreshCorrectionState();
        return false;
    }
    case kDeviceQuery:
        // Answers the long spelling. BAL is also the answer for a number that is none of 1, 2 and
        // 3.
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
    case kPropertyStateSet:
        f.SetTopologyPropertyOn(r.intValue != 0);
        return false;
    case kPropertyStateQuery:
        Reply(reply, "%d", f.IsTopologyPropertyOn() ? 1 : 0);
        return true;
    // A list that is refused would leave the mixed-mode conversion nothing
    // it can convert, and the balanced traces the single-ended data.
    case kBbalPortsSet:
        // Two pairs: 1324 stores ports 1 and 3 in the first record, 2 and 4 in the second.
        // DevicePortList has accepted the whole list before the first record is written, so a
        // refused list cannot leave half of it behind.
        if (DevicePortList(v, 4, p))
        {
            set(2, 0, 2, p[0], p[1]);
            set(2, 1, 2, p[2], p[3]);
        }
        return false;
    case kBbalPortsQuery:
        reply = PortReply({rec(2, 0).portA, rec(2, 0).portB, rec(2, 1).portA, rec(2, 1).portB});
        return true;
    case kSbalPortsSet:
        // One single port, then a pair: 123 stores port 1 in the first record and ports 2 and 3 in
        // the second. A record of kind 1 uses portA alone; its 2 for portB is no port of the list,
        // and the query leaves it out.
        if (DevicePortList(v, 3, p))
        {
            set(1, 0, 1, p[0], 2);
            set(1, 1, 2, p[1], p[2]);
        }
        return false;
    case kSbalPortsQuery:
        reply = PortReply({rec(1, 0).portA, rec(1, 1).portA, rec(1, 1).portB});
        return true;
    case kSsbPortsSet:
        // Two single ports, then a pair: 1234 stores 1 and 2 in records of their own and the pair
        // 3 and 4 in the third. The query must read the records in this order to return the list
        // as it was sent.
        if (DevicePortList(v, 4, p))
        {
            set(3, 0, 1, p[0], 2);
            set(3, 1, 1, p[1], 2);
            set(3, 2, 2, p[2], p[3]);
        }
        return false;
    case kSsbPortsQuery:
        reply = PortReply({rec(3, 0).portA, rec(3, 1).portA, rec(3, 2).portA, rec(3, 2).portB});
        return true;
    case kBalPortsSet:
        // A single pair, so one record holds the complete list; a third digit makes the list too
        // large for the count and gives -222.
        if (DevicePortList(v, 2, p))
            set(4, 0, 2, p[0], p[1]);
        return false;
    case kBalPortsQuery:
        reply = PortReply({rec(4, 0).portA, rec(4, 0).portB});
        return true;
    default:
        return false;
    }
}

// Handles the balanced settings kept by a trace rather than by the simulator, which is used here
// just to learn the channel's topology.
bool BalancedTrace(CFixtureSimulator& f, const ScpiCommandRecord& r, std::string& reply)
{
    // Declared first so that it lasts until the return: the trace is looked up and its pointer
    // used within the guard's lifetime.
    ScpiTraceSettingsGuard guard;
    if (!ScpiCheckChannelTrace(r.channel, r.trace))
        return false;
    CTrace* t = ScpiTrace(r.channel, r.trace);
    if (!t)
        return false;
    // The state codes have to leave before the parity test below, because the state query, 358, is
    // even as well and would otherwise be answered with a parameter name.
    switch (r.code)
    {
    case kParameterStateSet:
        t->SetBalanced(r.intValue);
        return false;
    case kParameterStateQuery:
        Reply(reply, "%d", t->IsBalanced());
        return true;
    default:
        break;
    }
    // Even codes are the four name queries. They return the name the trace holds, whichever
    // topology word the query was sent under; the remaining odd codes are the setters.
    if (r.code % 2 == 0)
    {
        reply = t->GetBalancedParameterName();
        return true;
    }
    // A name that is no parameter of the topology it is sent under is
    // refused: the trace would show another parameter, or nothing, under
    // it. A name sent under another topology than the channel's is dropped.
    for (const TopologyParameter& w : kTopologyParameters)
        if (r.code == w.setCode)
        {
            // Two separate tests. A name foreign to the topology in the header gives -220; a name
            // that fits it but arrives while the channel has another topology is ignored without
            // an error. A BBAL name sent to an SBAL channel is such a case.
            if (!IsBalancedParameterName(w.topology, r.text))
                ScpiPushError(-220);
            else if (w.topology == f.GetBalancedTopology())
                t->SetBalancedParameterName(r.text);
        }
    return false;
}

bool Network(CFixtureSimulator& f, const ScpiCommandRecord& r, std::string& reply)
{
    const int v = r.intValue;
    // The four file and type codes, 369 to 372, address one of four networks, and NETW0 or NETW5
    // is refused here for setters and queries alike. The other codes of this handler carry no
    // network number and must pass whatever index1 holds.
    if (r.code >= kNetworkFileSet && r.code <= kNetworkTypeQuery && (r.index1 < 1 || r.index1 > 4))
    {
        ScpiPushError(-114);
        return false;
    }
    // Counts from 0 and is meaningful just for the codes checked above; the others do not use it.
    const int nwk = r.index1 - 1;
    switch (r.code)
    {
    case kEmbedStateSet:
        f.SetNetworkDeembedEnabled(r.intValue != 0);
        return false;
    case kEmbedStateQuery:
        Reply(reply, "%d", f.IsNetworkDeembedEnabled() ? 1 : 0);
        return true;
    case kEmbedTypeSet:
    {
        const std::string& s = r.text;
        // Setting bit 0x20 turns a capital letter into a small one, so "B" and "b" both give 1. An
        // empty or longer word becomes -1, and a letter after C gives more than 2; both end in
        // -220.
        const int t = s.size() != 1 ? -1 : (s[0] | 0x20) - 'a';
        if (t < 0 || t > 2)
            ScpiPushError(-220);
        else
            f.SetNetworkTopology(t);
        return false;
    }
    case kEmbedTypeQuery:
    {
        const int t = f.GetNetworkTopology();
        reply = t == 0 ? "A" : t == 1 ? "B" : "C";
        return true;
    }
    case kTopologyAPortsSet:
    case kTopologyBPortsSet:
    case kTopologyCPortsSet:
    {
        // The setters lie two apart, so half the distance from the first is the topology: 377
        // gives 1, that is B. A topology has two ports more than its index, hence two for A, three
        // for B and four for C.
        const int topology = int(r.code - kTopologyAPortsSet) / 2;
        const int count = topology + 2;
        // A list that is refused would leave the network stage nothing to do.
        int ports[4] = {};
        if (DevicePortList(v, count, ports))
            f.SetNetworkTopologyPorts(topology, ports, count);
        return false;
    }
    case kTopologyAPortsQuery:
    case kTopologyBPortsQuery:
    case kTopologyCPortsQuery:
    {
        // The same arithmetic, from the first ports query. The count passed on has to agree with
        // the number of entries put into the reply below.
        const int topology = int(r.code - kTopologyAPortsQuery) / 2;
        int p[4] = {};
        f.GetNetworkTopologyPorts(topology, p, topology + 2);
        reply = topology == 0   ? PortReply({p[0], p[1]})
                : topology == 1 ? PortReply({p[0], p[1], p[2]})
                                : PortReply({p[0], p[1], p[2], p[3]});
        return true;
    }
    case kNetworkTypeSet:
    {
        const int mode = Lookup(r.text, {{"NONE", 0}, {"EMB", 1}, {"EMBed", 1}, {"DEEM", 2}, {"DEEMbed", 2}});
        // The mode applies to the network named in the header; an unknown word leaves its mode as
        // it was.
        if (mode < 0)
            ScpiPushError(-220);
        else
            f.SetNetworkMode(nwk, mode);
        return false;
    }
    case kNetworkTypeQuery:
        reply = f.GetNetworkModeName(nwk);
        return true;
    case kNetworkFileSet:
        if (ClientFileName(r.text))
            f.SetNetworkFileName(nwk, r.text);
        return false;
    case kNetworkFileQuery:
        reply = ScpiTextOrNone(f.GetNetworkFileName(nwk));
        return true;
    default:
        return false;
    }
}

// A balanced name, the balanced flag, the topology or the simulator switch
// can change what a trace shows: as for a new trace parameter, a held
// channel is then measured once, so that its traces and titles follow.
void AfterShownParameterChange(CChannel& channel)
{
    // The channel may have no active trace to hand; an empty name is then passed on instead of
    // reading through a null pointer.
    const CTrace* active = channel.GetTrace(channel.GetActiveTrace());
    ScpiHost().TraceParameterChanged(channel.GetChannelIndex(), active ? active->GetParameterName() : std::string());
}
} // namespace

// The root of the tables above. Node 3 selects the master switch or one of the balanced, embedding
// and single-ended branches, and the tables below these take the remaining nodes.
constexpr ScpiRowTable kScpiCalcFixtureTable{kFixtureRows};

// Runs one decoded command and returns true when the reply is to be sent. With no such channel, or
// a channel without a simulator, it returns false before anything is touched and queues no error
// itself.
bool ScpiCalcFixture(ScpiCommandRecord& record, std::string& reply)
{
    CChannel* channel = ScpiChannel(record.channel);
    CFixtureSimulator* f = channel ? channel->GetFixtureSimulator() : nullptr;
    if (!f)
        return false;
    bool send = false;
    const std::uint32_t c = record.code;
    // Has to be taken before the switch, because the commands change the simulator and traces in
    // place and the old state cannot be recovered afterwards.
    const std::vector<std::string> shown = ops::ShownParameters(*channel);
    switch (c)
    {
    case kSimulatorStateSet:
        // The master switch is set through the channel, not on the simulator directly, and the
        // correction state is refreshed after the new setting is in place. The pane is addressed
        // by the channel counted from 0.
        channel->SetFixtureSimEnabled(record.intValue != 0);
        channel->RefreshCorrectionState();
        ScpiHost().ShowFixturePane(record.channel - 1);
        break;
    case kSimulatorStateQuery:
        Reply(reply, "%d", f->IsEnabled() ? 1 : 0);
        send = true;
        break;
    case kDeembedStateSet:
        f->SetPortDeembedEnabled(record.intValue != 0);
        break;
    case kDeembedStateQuery:
        Reply(reply, "%d", f->IsPortDeembedEnabled() ? 1 : 0);
        send = true;
        break;
    case kPortImpedanceStateSet:
        f->SetPortImpedanceEnabled(record.intValue != 0);
        break;
    case kPortImpedanceStateQuery:
        Reply(reply, "%d", f->IsPortImpedanceEnabled() ? 1 : 0);
        send = true;
        break;
    case kMatchingStateSet:
        f->SetMatchingEnabled(record.intValue != 0);
        break;
    case kMatchingStateQuery:
        Reply(reply, "%d", f->IsMatchingEnabled() ? 1 : 0);
        send = true;
        break;
    case kCommonImpedanceStateSet:
        f->SetCmnZEnabled(record.intValue != 0);
        break;
    case kCommonImpedanceStateQuery:
        Reply(reply, "%d", f->IsCmnZEnabled() ? 1 : 0);
        send = true;
        break;
    case kDiffImpedanceStateSet:
        f->SetDiffZEnabled(record.intValue != 0);
        break;
    case kDiffImpedanceStateQuery:
        Reply(reply, "%d", f->IsDiffZEnabled() ? 1 : 0);
        send = true;
        break;
    case kDiffMatchingStateSet:
        f->SetDiffMatchingEnabled(record.intValue != 0);
        break;
    case kDiffMatchingStateQuery:
        Reply(reply, "%d", f->IsDiffMatchingEnabled() ? 1 : 0);
        send = true;
        break;
    default:
        // The ranges here also enclose state codes, such as 387 between 383 and 408; those never
        // arrive, as the cases above take them. A new state command needs a case of its own, or a
        // handler would drop it without a word.
        if (c >= kDeembedTypeSet && c <= kPortImpedanceZ0Query)
            send = SingleEnded(*f, record, reply);
        else if ((c >= kCommonImpedanceImagSet && c <= kCommonImpedanceZ0Query) ||
                 (c >= kDiffMatchingCSet && c <= kDiffMatchingFileQuery) ||
                 (c >= kDiffImpedanceImagSet && c <= kDiffImpedanceZ0Query))
            send = BalancedConversions(*f, record, reply);
        else if ((c >= kDeviceSet && c <= kDeviceQuery) || (c >= kBalPortsSet && c <= kSsbPortsQuery))
            send = Topology(*channel, *f, record, reply);
        else if (c >= kBalParameterSet && c <= kParameterStateQuery)
            send = BalancedTrace(*f, record, reply);
        else if (c >= kNetworkFileSet && c <= kEmbedTypeQuery)
            send = Network(*f, record, reply);
    }
    // No reply means a setter or a refused command. A query that answered changed nothing, so it
    // skips both the comparison and the page refresh.
    if (!send)
    {
        // Comparing what is shown, rather than testing for certain codes, catches indirect changes
        // such as a new topology renaming the parameters, and spares a held channel a new
        // measurement when a setter left them as they were.
        if (ops::ShownParameters(*channel) != shown)
            AfterShownParameterChange(*channel);
        RefreshFixturePages();
    }
    return send;
}

namespace
{
// One span from the first to the last code of the enum. A command added outside 307 to 412 would
// not belong to this group until the span is widened.
constexpr ScpiCodeSpan kCodes[] = {{kCommonImpedanceImagSet, kSimulatorStateQuery}};
constexpr ScpiCommandGroup kGroup{
    "CALCulate fixture simulator", {}, kCodes, ScpiCalcFamilyExecutor<ScpiCalcFixture>};
} // namespace

// Returns a reference to a constant with static storage, so it remains valid for the whole run and
// callers need not copy it.
const ScpiCommandGroup& ScpiCalcFixtureGroup()
{
    return kGroup;
}
