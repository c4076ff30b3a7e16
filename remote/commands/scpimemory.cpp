// MMEMory: instrument and channel states, the save type, limit-line,
// ripple-limit and segment tables, calibration kits, Touchstone, CSV and
// screen-image exports, and a small file service (folders, delete, copy,
// catalog, transfer) and the capture data. Every file name a client sends is
// resolved inside the program's data folders; one that would leave them is
// refused with -257 and nothing is read or written. This file decodes the
// group's headers and runs its codes; the work is in scpimemoryfiles.cpp,
// scpimemorystate.cpp, scpimemorytables.cpp and scpimemoryexport.cpp.
#include <cctype>
#include <string>

#include "remote/commands/scpimemory.h"
#include "remote/commands/scpiroots.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

using namespace scpimemory;

namespace
{
// The keyword part of a node (before its parameter).
std::string Head(const std::string& node)
{
    return node.substr(0, node.find(' '));
}
bool Has(std::size_t i, const char* word)
{
    return i < ScpiHeaderNodes.size() && Head(ScpiHeaderNodes[i]).find(word) != std::string::npos;
}
// The node's keyword begins with the word.
bool Starts(std::size_t i, const char* word)
{
    return i < ScpiHeaderNodes.size() && Head(ScpiHeaderNodes[i]).rfind(word, 0) == 0;
}
bool Query(std::size_t i)
{
    return Has(i, "?");
}

int Set(ScpiCommandRecord& r, std::uint32_t code)
{
    r.code = code;
    return 1;
}

int WithString(ScpiCommandRecord& r, std::uint32_t code, std::size_t node, std::size_t minBlank)
{
    r.code = code;
    return ScpiParseString(ScpiHeaderNodes[node], minBlank, r.text);
}

// A set form that does nothing: its parameter is read, and it runs even
// when that failed.
int Ignored(ScpiCommandRecord& r, std::uint32_t code, ScpiParam kind, std::size_t minLength)
{
    ScpiParseParameter(kind, minLength, r);
    return Set(r, code);
}

int DecodeSnp(ScpiCommandRecord& r)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n == 3)
        return WithString(r, kSnpStore, 2, 3);
    if (n == 4)
    {
        if (Has(3, "DATA"))
            return WithString(r, kSnpStore, 3, 4);
        if (Has(3, "SEP"))
            return Query(3) ? Set(r, kSnpSepQuery) : Ignored(r, kSnpSep, ScpiParam::String, 3);
        if (Has(3, "TYPE") && Query(3))
            return Set(r, kSnpTypeQuery);
        if (Has(3, "FORM"))
            return Query(3) ? Set(r, kSnpFormQuery) : WithString(r, kSnpForm, 3, 4);
    }
    if (n == 5)
    {
        if (Has(3, "TRAC"))
            return Has(4, "TRAN") && Query(4) ? Set(r, kSnpTracTranQuery)
                                              : Ignored(r, kSnpTracTran, ScpiParam::Bool, 4);
        if (Has(3, "TYPE"))
        {
            if (Has(4, "S1P?"))
                return Set(r, kSnpS1pQuery);
            if (Has(4, "S1P"))
            {
                r.code = kSnpS1p;
                return ScpiParseInt(ScpiHeaderNodes[4], 3, r.intValue);
            }
            static constexpr struct
            {
                const char* query;
                const char* set;
                std::uint32_t queryCode, setCode;
            } kTypes[] = {{"S2P?", "S2P", kSnpS2pQuery, kSnpS2p},
                          {"S3P?", "S3P", kSnpS3pQuery, kSnpS3p},
                          {"S4P?", "S4P", kSnpS4pQuery, kSnpS4p}};
            for (const auto& t : kTypes)
            {
                if (Has(4, t.query))
                    return Set(r, t.queryCode);
                if (Has(4, t.set))
                    return WithString(r, t.setCode, 4, 3);
            }
        }
    }
    return ScpiUndefinedHeader();
}

int DecodeFdat(ScpiCommandRecord& r)
{
    static constexpr struct
    {
        const char* word;
        std::uint32_t queryCode, setCode;
        ScpiParam kind;
        std::size_t minLength;
    } kRows[] = {{"SEP", kFdatSepQuery, kFdatSep, ScpiParam::String, 3},
                 {"STIM", kFdatStimQuery, kFdatStim, ScpiParam::Bool, 4},
                 {"COMM", kFdatCommQuery, kFdatComm, ScpiParam::Bool, 4},
                 {"FORM", kFdatFormQuery, kFdatForm, ScpiParam::String, 4},
                 {"SCOP", kFdatScopQuery, kFdatScop, ScpiParam::String, 4}};
    for (const auto& row : kRows)
        if (Has(3, row.word))
            return Query(3) ? Set(r, row.queryCode) : Ignored(r, row.setCode, row.kind, row.minLength);
    return ScpiUndefinedHeader();
}

// "CKIT<n>": the kit number after the keyword, 1 without one; a number too
// long to be a kit is kept as 0 so that the handler refuses it.
int WithKit(ScpiCommandRecord& r, std::uint32_t code)
{
    const std::string head = Head(ScpiHeaderNodes[2]);
    std::size_t end = 4;
    while (end < head.size() && std::isdigit(static_cast<unsigned char>(head[end])))
        ++end;
    const std::string digits = head.substr(4, end - 4);
    r.index1 = digits.empty() ? 1 : digits.size() > 3 ? 0 : std::atoi(digits.c_str());
    return WithString(r, code, 2, 4);
}

// LOAD or STOR with a drive letter sent without quotes: "D" and the rest of
// the path were cut apart at the colon.
int DriveLetterForm(ScpiCommandRecord& r, std::uint32_t code)
{
    std::string letter;
    if (!ScpiParseString(ScpiHeaderNodes[1], 4, letter))
        return 0;
    r.code = code;
    r.text = letter + ":" + ScpiHeaderNodes[2];
    return 1;
}

int DecodeLoad(ScpiCommandRecord& r)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n == 2)
        return WithString(r, kLoadState, 1, 4);
    if (n == 3)
    {
        if (Starts(2, "STAT"))
            return WithString(r, kLoadState, 2, 4);
        if (Starts(2, "SEGM"))
            return WithString(r, kLoadSegment, 2, 4);
        if (Starts(2, "LIM"))
            return WithString(r, kLoadLimit, 2, 3);
        if (Starts(2, "CKIT"))
            return WithKit(r, kLoadCalKit);
        static constexpr struct
        {
            const char* word;
            std::uint32_t code;
        } kRows[] = {{"PROG", kLoadProg}, {"ASCF", kLoadAscf}, {"BSCF", kLoadBscf},
                     {"PLIM", kLoadPlim}, {"PLOS", kLoadPlos}, {"RLIM", kLoadRlim}};
        for (const auto& row : kRows)
            if (Starts(2, row.word))
                return WithString(r, row.code, 2, 4);
    }
    if (Starts(2, "CHAN"))
    {
        if (n == 3)
            return WithString(r, kLoadChannel, 2, 4);
        if (n == 4 && Starts(3, "STAT"))
            return WithString(r, kLoadChannel, 3, 4);
        if (n == 4 && Starts(3, "COEF"))
            return WithString(r, kLoadChannelCoef, 3, 4);
        return ScpiUndefinedHeader();
    }
    if (n >= 3)
        return DriveLetterForm(r, kLoadState);
    return ScpiUndefinedHeader();
}

int DecodeStore(ScpiCommandRecord& r)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n == 2)
        return WithString(r, kStoreState, 1, 4);
    if (Starts(2, "CHAN"))
    {
        if (n == 3)
            return WithString(r, kStoreChannel, 2, 4);
        if (n == 4 && Has(3, "STAT"))
            return WithString(r, kStoreChannel, 3, 4);
        if (n == 4 && Has(3, "COEF"))
            return WithString(r, kStoreChannelCoef, 3, 4);
        if (n == 4 && Has(3, "CLE"))
            return Set(r, kStoreChannelClear);
        return ScpiUndefinedHeader();
    }
    if (n == 3)
    {
        if (Starts(2, "STAT"))
            return WithString(r, kStoreState, 2, 4);
        if (Starts(2, "LIM"))
            return WithString(r, kStoreLimit, 2, 3);
        if (Starts(2, "SEGM"))
            return WithString(r, kStoreSegment, 2, 4);
        if (Starts(2, "FDAT"))
            return WithString(r, kStoreCsv, 2, 4);
        if (Starts(2, "IMAG"))
            return WithString(r, kStoreImage, 2, 4);
        if (Has(2, "STYP"))
            return Query(2) ? Set(r, kSaveTypeQuery) : WithString(r, kStoreSaveType, 2, 4);
        if (Has(2, "SALL"))
            return Query(2) ? Set(r, kSaveAllQuery) : Ignored(r, kSaveAll, ScpiParam::Bool, 4);
        static constexpr struct
        {
            const char* word;
            std::uint32_t code;
        } kRows[] = {{"PROG", kStoreProg}, {"ASCF", kStoreAscf}, {"BSCF", kStoreBscf},
                     {"PLOS", kStorePlos}, {"PLIM", kStorePlim}, {"RLIM", kStoreRlim}};
        for (const auto& row : kRows)
            if (Starts(2, row.word))
                return WithString(r, row.code, 2, 4);
        if (Starts(2, "CKIT"))
            return WithKit(r, kStoreCalKit);
    }
    if (n >= 3 && Has(2, "SNP"))
        return DecodeSnp(r);
    if (n == 4 && Has(2, "FDAT"))
        return DecodeFdat(r);
    if (n == 5 && Has(2, "SWIT") && Has(3, "MEAS") && Has(4, "DATA"))
        return WithString(r, kStoreCaptureData, 4, 4);
    if (n >= 3)
        return DriveLetterForm(r, kStoreState);
    return ScpiUndefinedHeader();
}
} // namespace

int ScpiDecodeMemory(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    if (n < 2)
        return ScpiUndefinedHeader();
    if (n == 2)
    {
        if (Has(1, "CAT") && Query(1))
            return WithString(record, kCatalog, 1, 4);
        if (Has(1, "COPY"))
            return WithString(record, kCopy, 1, 4);
        if (Has(1, "DEL"))
            return WithString(record, kDelete, 1, 3);
        if (Has(1, "MDIR"))
            return WithString(record, kMakeFolder, 1, 4);
        if (Has(1, "TRAN") && Query(1))
            return WithString(record, kTransfer, 1, 4);
    }
    if (Has(1, "LOAD"))
        return DecodeLoad(record);
    if (Has(1, "STOR"))
        return DecodeStore(record);
    return ScpiUndefinedHeader();
}

void ScpiExecMemory(ScpiCommandRecord& record)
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
        break; // accepted for compatibility: no effect
    }
    if (!reply.empty())
        ScpiSendReply(reply);
}

namespace
{
constexpr ScpiRoot kMemoryRoots[] = {
    {ScpiRootRank::Memory, ScpiRootTest::Contains, "MMEM", {}, ScpiDecodeMemory},
};
constexpr ScpiCodeSpan kMemoryCodes[] = {{516, 578}};
constexpr ScpiCommandGroup kMemoryGroup{"MMEMory", kMemoryRoots, kMemoryCodes, ScpiExecMemory};
} // namespace

const ScpiCommandGroup& ScpiMemoryGroup()
{
    return kMemoryGroup;
}
