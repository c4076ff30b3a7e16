// MMEMory: instrument and channel states, the save type, limit-line,
// ripple-limit and segment tables, calibration kits, Touchstone, CSV and
// screen-image exports, and a small file service (folders, delete, copy,
// catalog, transfer) and the capture data. Every file name a client sends is
// resolved inside the program's data folders; one that would leave them is
// refused with -257 and nothing is read or written. This file decodes the
// group's headers and runs its codes; the work is in scpimemoryfiles.cpp,
// scpimemorystate.cpp, scpimemorytables.cpp and scpimemoryexport.cpp.
#include <cctype>
#include <cstdlib>
#include <string>

#include "remote/commands/scpimemory.h"
#include "remote/commands/scpiroots.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

using namespace scpimemory;

namespace
{
using W = ScpiWords;
using P = ScpiParam;
constexpr const char* kAny = nullptr;
constexpr auto kS = kScpiSetFormOnly;
constexpr auto kU = kScpiUndefined;

// "CKIT<n>": the kit number after the keyword, 1 without one; a number too
// long to be a kit is kept as 0 so that the handler refuses it.
int ReadKit(const ScpiNodeList& header, ScpiCommandRecord& r)
{
    const std::string& node = header[2];
    const std::string head = node.substr(0, node.find(' '));
    std::size_t end = 4;
    while (end < head.size() && std::isdigit(static_cast<unsigned char>(head[end])))
        ++end;
    const std::string digits = head.substr(4, end - 4);
    r.index1 = digits.empty() ? 1 : digits.size() > 3 ? 0 : std::atoi(digits.c_str());
    return ScpiParseString(header, node, 4, r.text);
}

// LOAD or STOR with a drive letter sent without quotes: "D" and the rest of
// the path were cut apart at the colon.
int ReadDriveLetterPath(const ScpiNodeList& header, ScpiCommandRecord& r)
{
    std::string letter;
    if (!ScpiParseString(header, header[1], 4, letter))
        return 0;
    r.text = letter + ":" + header[2];
    return 1;
}

// Keywords are looked for in a node's keyword, not its parameter. The
// program, ASCII and binary command files and the loss tables have nothing
// here to load or store: those headers are undefined (-113).
constexpr ScpiHeaderRow kLoadChannelRows[] = {
    {3, false, W{}, kS, kLoadChannel, P::String},
    {4, false, W{kAny, kAny, "^STAT"}, kS, kLoadChannel, P::String},
    {4, false, W{kAny, kAny, "^COEF"}, kS, kLoadChannelCoef, P::String},
};
constexpr ScpiRowTable kLoadChannelTable{kLoadChannelRows};

constexpr ScpiHeaderRow kLoadRows[] = {
    {2, false, W{}, kS, kLoadState, P::String},
    {3, false, W{kAny, "^STAT"}, kS, kLoadState, P::String},
    {3, false, W{kAny, "^SEGM"}, kS, kLoadSegment, P::String},
    {3, false, W{kAny, "^LIM"}, kS, kLoadLimit, P::String, 3},
    ScpiHeaderRow{3, false, W{kAny, "^CKIT"}, kS, kLoadCalKit}.Reads(ReadKit),
    {3, false, W{kAny, "^PROG"}, kS, kU},
    {3, false, W{kAny, "^ASCF"}, kS, kU},
    {3, false, W{kAny, "^BSCF"}, kS, kU},
    {3, false, W{kAny, "^PLIM"}, kS, kLoadPlim, P::String},
    {3, false, W{kAny, "^PLOS"}, kS, kU},
    {3, false, W{kAny, "^RLIM"}, kS, kLoadRlim, P::String},
    ScpiSubtree(3, W{kAny, "^CHAN"}, kLoadChannelTable),
    ScpiHeaderRow{3, true, W{}, kS, kLoadState}.Reads(ReadDriveLetterPath),
};
constexpr ScpiRowTable kLoadTable{kLoadRows};

constexpr ScpiHeaderRow kStoreChannelRows[] = {
    {3, false, W{}, kS, kStoreChannel, P::String},
    {4, false, W{kAny, kAny, "~STAT"}, kS, kStoreChannel, P::String},
    {4, false, W{kAny, kAny, "~COEF"}, kS, kStoreChannelCoef, P::String},
    {4, false, W{kAny, kAny, "~CLE"}, kU, kStoreChannelClear},
};
constexpr ScpiRowTable kStoreChannelTable{kStoreChannelRows};

constexpr ScpiHeaderRow kSnpTypeRows[] = {
    {5, false, W{kAny, kAny, kAny, "~S1P?"}, kS, kSnpS1pQuery},
    {5, false, W{kAny, kAny, kAny, "~S1P"}, kS, kSnpS1p, P::Int, 3},
    {5, false, W{kAny, kAny, kAny, "~S2P?"}, kS, kSnpS2pQuery},
    {5, false, W{kAny, kAny, kAny, "~S2P"}, kS, kSnpS2p, P::String, 3},
    {5, false, W{kAny, kAny, kAny, "~S3P?"}, kS, kSnpS3pQuery},
    {5, false, W{kAny, kAny, kAny, "~S3P"}, kS, kSnpS3p, P::String, 3},
    {5, false, W{kAny, kAny, kAny, "~S4P?"}, kS, kSnpS4pQuery},
    {5, false, W{kAny, kAny, kAny, "~S4P"}, kS, kSnpS4p, P::String, 3},
};
constexpr ScpiRowTable kSnpTypeTable{kSnpTypeRows};

// The Touchstone file's layout is fixed: only the queries of its separator
// and of a time-domain export are defined.
constexpr ScpiHeaderRow kSnpRows[] = {
    {3, false, W{}, kS, kSnpStore, P::String, 3},
    {4, false, W{kAny, kAny, "~DATA"}, kS, kSnpStore, P::String},
    {4, false, W{kAny, kAny, "~SEP&~?"}, kS, kSnpSepQuery},
    {4, false, W{kAny, kAny, "~SEP"}, kS, kU},
    {4, false, W{kAny, kAny, "~TYPE&~?"}, kS, kSnpTypeQuery},
    {4, false, W{kAny, kAny, "~FORM&~?"}, kS, kSnpFormQuery},
    {4, false, W{kAny, kAny, "~FORM"}, kS, kSnpForm, P::String},
    {5, false, W{kAny, kAny, "~TRAC", "~TRAN&~?"}, kS, kSnpTracTranQuery},
    {5, false, W{kAny, kAny, "~TRAC"}, kS, kU},
    ScpiSubtree(5, W{kAny, kAny, "~TYPE"}, kSnpTypeTable),
};
constexpr ScpiRowTable kSnpTable{kSnpRows};

// The CSV export is fixed: the displayed data of the active trace with its
// stimulus and comment lines, a decimal point. Only the queries are defined.
constexpr ScpiHeaderRow kFdatRows[] = {
    {4, false, W{kAny, kAny, "~SEP&~?"}, kS, kFdatSepQuery},   {4, false, W{kAny, kAny, "~SEP"}, kS, kU},
    {4, false, W{kAny, kAny, "~STIM&~?"}, kS, kFdatStimQuery}, {4, false, W{kAny, kAny, "~STIM"}, kS, kU},
    {4, false, W{kAny, kAny, "~COMM&~?"}, kS, kFdatCommQuery}, {4, false, W{kAny, kAny, "~COMM"}, kS, kU},
    {4, false, W{kAny, kAny, "~FORM&~?"}, kS, kFdatFormQuery}, {4, false, W{kAny, kAny, "~FORM"}, kS, kU},
    {4, false, W{kAny, kAny, "~SCOP&~?"}, kS, kFdatScopQuery}, {4, false, W{kAny, kAny, "~SCOP"}, kS, kU},
};
constexpr ScpiRowTable kFdatTable{kFdatRows};

constexpr ScpiHeaderRow kStoreRows[] = {
    {2, false, W{}, kS, kStoreState, P::String},
    ScpiSubtree(3, W{kAny, "^CHAN"}, kStoreChannelTable),
    {3, false, W{kAny, "^STAT"}, kS, kStoreState, P::String},
    {3, false, W{kAny, "^LIM"}, kS, kStoreLimit, P::String, 3},
    {3, false, W{kAny, "^SEGM"}, kS, kStoreSegment, P::String},
    {3, false, W{kAny, "^FDAT"}, kS, kStoreCsv, P::String},
    {3, false, W{kAny, "^IMAG"}, kS, kStoreImage, P::String},
    {3, false, W{kAny, "~STYP&~?"}, kS, kSaveTypeQuery},
    {3, false, W{kAny, "~STYP"}, kS, kStoreSaveType, P::String},
    // Nothing here sets what a store takes beyond the save type (STYP): only
    // the query is defined.
    {3, false, W{kAny, "~SALL&~?"}, kS, kSaveAllQuery},
    {3, false, W{kAny, "~SALL"}, kS, kU},
    {3, false, W{kAny, "^PROG"}, kS, kU},
    {3, false, W{kAny, "^ASCF"}, kS, kU},
    {3, false, W{kAny, "^BSCF"}, kS, kU},
    {3, false, W{kAny, "^PLOS"}, kS, kU},
    {3, false, W{kAny, "^PLIM"}, kS, kStorePlim, P::String},
    {3, false, W{kAny, "^RLIM"}, kS, kStoreRlim, P::String},
    ScpiHeaderRow{3, false, W{kAny, "^CKIT"}, kS, kStoreCalKit}.Reads(ReadKit),
    ScpiSubtree(3, W{kAny, "~SNP"}, kSnpTable),
    ScpiHeaderRow{4, false, W{kAny, "~FDAT"}, kS, kS}.Then(kFdatTable),
    {5, false, W{kAny, "~SWIT", "~MEAS", "~DATA"}, kS, kStoreCaptureData, P::String},
    ScpiHeaderRow{3, true, W{}, kS, kStoreState}.Reads(ReadDriveLetterPath),
};
constexpr ScpiRowTable kStoreTable{kStoreRows};

// Node 2 below MMEM: the file service, LOAD and STOR.
constexpr ScpiHeaderRow kMemoryRows[] = {
    {2, false, W{"~CAT&~?"}, kS, kCatalog, P::String},
    {2, false, W{"~COPY"}, kS, kCopy, P::String},
    {2, false, W{"~DEL"}, kS, kDelete, P::String, 3},
    {2, false, W{"~MDIR"}, kS, kMakeFolder, P::String},
    {2, false, W{"~TRAN&~?"}, kS, kTransfer, P::String},
    ScpiSubtree(2, W{"~LOAD"}, kLoadTable),
    ScpiSubtree(2, W{"~STOR"}, kStoreTable),
};
} // namespace

void ScpiExecMemory(const ScpiNodeList&, ScpiCommandRecord& record)
{
    std::string reply;
    switch (record.code)
    {
    case kLoadState:
        LoadState(record.text);
        break;
    case kLoadChannel:
    case kLoadChannelCoef:
        LoadChannel(record.text, record.code == kLoadChannelCoef);
        break;
    case kStoreState:
        StoreState(record.text);
        break;
    case kStoreChannel:
    case kStoreChannelCoef:
        StoreChannel(record.text);
        break;
    case kStoreChannelClear:
        ClearChannels();
        break;
    case kStoreSaveType:
        StoreSaveType(record.text);
        break;
    case kSaveTypeQuery:
        reply = SaveTypeWord();
        break;
    case kStoreLimit:
    case kStorePlim:
    case kStoreRlim:
    case kStoreSegment:
    case kLoadLimit:
    case kLoadPlim:
    case kLoadRlim:
    case kLoadSegment:
        TableFile(record.code, record.text);
        break;
    case kStoreCalKit:
        StoreCalKit(record.index1, record.text);
        break;
    case kLoadCalKit:
        LoadCalKit(record.index1, record.text);
        break;
    case kStoreCsv:
        StoreCsv(record.text);
        break;
    case kStoreImage:
        StoreImage(record.text);
        break;
    case kStoreCaptureData:
        StoreCaptureData(record.text);
        break;
    case kFdatSepQuery:
        reply = "POIN";
        break;
    case kFdatStimQuery:
    case kFdatCommQuery:
        reply = "+1";
        break;
    case kFdatFormQuery:
        reply = "DISP";
        break;
    case kFdatScopQuery:
        reply = "ACT";
        break;
    case kSnpStore:
    case kSnpForm:
    case kSnpFormQuery:
    case kSnpS1p:
    case kSnpS2p:
    case kSnpS3p:
    case kSnpS4p:
    case kSnpS1pQuery:
    case kSnpS2pQuery:
    case kSnpS3pQuery:
    case kSnpS4pQuery:
    case kSnpTypeQuery:
        // The Touchstone page's settings live on the user-interface thread.
        OnUi([&] { ExecTouchstone(record, reply); });
        break;
    case kSnpTracTranQuery:
        reply = "+0";
        break;
    case kSnpSepQuery:
        reply = "TAB";
        break;
    case kSaveAllQuery:
        reply = "0";
        break;
    case kMakeFolder:
        MakeFolder(record.text);
        break;
    case kDelete:
        Delete(record.text);
        break;
    case kCopy:
        Copy(record.text);
        break;
    case kCatalog:
        Catalog(record.text, reply);
        break;
    case kTransfer:
        Transfer(record.text);
        break;
    default:
        break;
    }
    if (!reply.empty())
        ScpiSendReply(reply);
}

namespace
{
constexpr ScpiRoot kMemoryRoots[] = {
    {ScpiRootRank::Memory, ScpiRootTest::Contains, "MMEM", kMemoryRows},
};
constexpr ScpiCodeSpan kMemoryCodes[] = {{kLoadState, kSaveAllQuery}};
constexpr ScpiCommandGroup kMemoryGroup{"MMEMory", kMemoryRoots, kMemoryCodes, ScpiExecMemory};
} // namespace

const ScpiCommandGroup& ScpiMemoryGroup()
{
    return kMemoryGroup;
}
