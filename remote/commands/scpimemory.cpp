// MMEMory: instrument and channel states, the save type, limit-line,
// ripple-limit and segment tables, calibration kits, Touchstone, CSV and
// screen-image exports, and a small file service (folders, delete, copy,
// catalog, transfer) and the capture data. Every file name a client sends is
// resolved inside the program's data folders; one that would leave them is
// refused with -257 and nothing is read or written.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>

#include "calibration/calkitfile.h"
#include "core/appconfig.h"
#include "core/crcfile.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/common/saverecallhost.h"
#include "menus/system/dlgsave.h"
#include "menus/system/dlgsavesnp.h"
#include "menus/system/dlgsegtable.h"
#include "model/captureblock.h"
#include "model/graphdlgcontainer.h"
#include "remote/commands/scpiroots.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace fs = std::filesystem;

namespace
{
enum Code : std::uint32_t
{
    kLoadState = 516,
    kLoadChannel = 517,
    kLoadChannelCoef = 518,
    kLoadProg = 519,
    kLoadAscf = 520,
    kLoadBscf = 521,
    kLoadCalKit = 522,
    kLoadPlim = 523,
    kLoadPlos = 524,
    kLoadRlim = 525,
    kStoreState = 526,
    kStoreChannel = 527,
    kStoreChannelCoef = 528,
    kStoreChannelClear = 529,
    kStoreImage = 530,
    kStoreSaveType = 531,
    kSaveTypeQuery = 532,
    kStoreSegment = 533,
    kStoreLimit = 534,
    kStoreCsv = 535,
    kFdatSep = 536,
    kFdatSepQuery = 537,
    kFdatStim = 538,
    kFdatStimQuery = 539,
    kFdatCommQuery = 540,
    kFdatComm = 541,
    kFdatFormQuery = 542,
    kFdatForm = 543,
    kFdatScopQuery = 544,
    kFdatScop = 545,
    kStoreProg = 546,
    kStoreAscf = 547,
    kStoreBscf = 548,
    kStoreCalKit = 549,
    kStorePlim = 550,
    kStorePlos = 551,
    kStoreRlim = 552,
    kMakeFolder = 553,
    kLoadSegment = 554,
    kLoadLimit = 555,
    kDelete = 556,
    kCopy = 557,
    kTransfer = 558,
    kCatalog = 559,
    kSnpForm = 560,
    kSnpFormQuery = 561,
    kSnpS1p = 562,
    kSnpS1pQuery = 563,
    kSnpS2p = 564,
    kSnpS2pQuery = 565,
    kSnpS3p = 566,
    kSnpS3pQuery = 567,
    kSnpS4p = 568,
    kSnpS4pQuery = 569,
    kSnpStore = 570,
    kSnpTypeQuery = 571,
    kSnpTracTran = 572,
    kSnpTracTranQuery = 573,
    kSnpSep = 574,
    kSnpSepQuery = 575,
    kStoreCaptureData = 576,
    kSaveAll = 577,
    kSaveAllQuery = 578,
};

constexpr std::size_t kMaxName = 254;
constexpr std::uintmax_t kMaxTransfer = 20971520;

// ---- decoding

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

// ---- paths

// Control characters never name a file; a drive letter other than D (the
// State folder's drive) names no folder here.
bool Resolve(const std::string& name, const char* folder, std::string& path)
{
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    std::string rest = name;
    const char* base = folder;
    if (rest.size() >= 2 && rest[1] == ':')
    {
        if (rest[0] != 'D' && rest[0] != 'd')
            return false;
        rest = rest.substr(2);
        while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/'))
            rest.erase(0, 1);
        base = "State";
    }
    return ScpiHost().ConfineDataPath(rest, base, path);
}

// A folder name: resolved as a file inside it would be.
bool ResolveFolder(const std::string& name, std::string& folder)
{
    std::string probe;
    if (name.empty() || !Resolve(name + "/probe", "", probe))
        return false;
    folder = fs::path(probe).parent_path().string();
    return true;
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

void MakeParent(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
}

// The name checks every store and load makes first: -257 when too long or
// when it leaves the data folders.
bool NamePath(const std::string& name, const char* folder, std::size_t minLength, std::string& path)
{
    if (name.size() < minLength || name.size() > kMaxName || !Resolve(name, folder, path))
    {
        ScpiPushError(-257);
        return false;
    }
    return true;
}

void OnUi(const std::function<void()>& fn)
{
    ScpiHost().RunOnUiThread(fn);
}

// Writes the file on the user-interface thread, its folder made first
// unless `makeFolder` is false; a file that could not be written is
// reported.
void Write(const std::string& path, const std::function<bool()>& writer, bool makeFolder = true)
{
    if (makeFolder)
        MakeParent(path);
    bool written = false;
    OnUi([&] { written = writer(); });
    if (!written)
        ScpiPushError(-200, "File not written");
}

// The same, as an operation *OPC? waits for: complete once written.
void StoreWithOpc(const std::string& path, const std::function<bool(CSaveRecallHost&)>& writer,
                  bool makeFolder = true)
{
    CSaveRecallHost& host = SaveRecallHost();
    host.ResetOpcTaskEnd();
    Write(path, [&] { return writer(host); }, makeFolder);
    host.SignalOpcTaskEnd();
}

// ---- states

void StoreState(const std::string& name)
{
    std::string path;
    if (name.find('a') == std::string::npos)
    {
        ScpiPushError(-257);
        return;
    }
    if (!NamePath(name, "State", 0, path))
        return;
    StoreWithOpc(path, [&](CSaveRecallHost& host) { return host.SaveState(path); });
}

void LoadState(const std::string& name)
{
    std::string path;
    if (!NamePath(name, "State", 2, path))
        return;
    if (!Exists(path))
    {
        ScpiPushError(-256);
        return;
    }
    if (!ScpiHost().InstrumentConnected())
        return;
    SaveRecallHost().ResetOpcTaskEnd();
    SaveRecallHost().PostRecall(path, false);
}

// "A" .. "D" (lower case too when `anyCase`), or -1.
int Letter(const std::string& text, bool anyCase)
{
    if (text.size() != 1)
        return -1;
    const char c = anyCase ? char(std::toupper(static_cast<unsigned char>(text[0]))) : text[0];
    return c >= 'A' && c <= 'D' ? c - 'A' : -1;
}

void LoadChannel(const std::string& text, bool coefficients)
{
    const int slot = Letter(text, false);
    if (slot < 0)
    {
        ScpiPushError(-220);
        return;
    }
    const std::string name = ChannelSlotName(slot);
    if (coefficients)
    {
        OnUi([&] { CDlgRecall_Channel::RecallChannelFile(name); });
        return;
    }
    const std::string path = FolderFile(SaveRecallHost().ChannelFolder(), name);
    if (!Exists(path))
    {
        ScpiPushError(-256);
        return;
    }
    if (!ScpiHost().InstrumentConnected())
        return;
    SaveRecallHost().ResetOpcTaskEnd();
    SaveRecallHost().PostRecall(path, true);
}

void StoreChannel(const std::string& text)
{
    const int slot = Letter(text, true);
    if (slot < 0)
    {
        ScpiPushError(-220);
        return;
    }
    // The Save Channel key's work, its failure reported to the client.
    const std::string name = ChannelSlotName(slot);
    Write(FolderFile(SaveRecallHost().ChannelFolder(), name),
          [&] { return CDlgSave_Channel::SaveChannelFile(name); });
    RefreshKeysOf(Pages::Find<CDlgSave_Channel>());
}

void ClearChannels()
{
    const std::string folder = SaveRecallHost().ChannelFolder();
    for (int slot = 0; slot < 4; ++slot)
    {
        const std::string path = FolderFile(folder, ChannelSlotName(slot));
        std::error_code ec;
        if (!folder.empty() && fs::is_regular_file(path, ec))
            fs::remove(path, ec);
    }
    RefreshKeysOf(Pages::Find<CDlgSave_Channel>());
}

void StoreSaveType(const std::string& text)
{
    static constexpr struct
    {
        const char* shortForm;
        const char* longForm;
    } kWords[4] = {{"STAT", "STATe"}, {"CST", "CSTate"}, {"DST", "DSTate"}, {"CDST", "CDSTate"}};
    for (int code = 0; code < 4; ++code)
        if (text == kWords[code].shortForm || text == kWords[code].longForm)
        {
            OnUi(
                [code]
                {
                    if (CDlgSave_Type* page = Pages::Find<CDlgSave_Type>())
                        page->SelectType(code);
                    else
                        CDlgSave_Type::SetSaveType(code);
                });
            return;
        }
    ScpiPushError(-220);
}

std::string SaveTypeWord()
{
    switch (CDlgSave_Type::GetSaveType())
    {
    case 1:
        return "CSTate";
    case 2:
        return "DSTate";
    case 3:
        return "CDSTate";
    default:
        return "STATe";
    }
}

// ---- tables and calibration kits

enum class Table
{
    Limit,
    Ripple,
    Segment
};

const char* TableFolder(Table table)
{
    return table == Table::Segment ? "Segment" : "Limit";
}

// The active channel; null when it does not exist or, for a trace's table,
// when its active trace does not.
CGraphDlgContainer* TableChannel(Table table)
{
    CGraphDlgContainer* c = ScpiHost().GetChannelModel(ScpiHost().GetActiveChannel());
    if (c && table != Table::Segment && !c->GetTrace(c->GetActiveTrace()))
        return nullptr;
    return c;
}

void StoreTable(Table table, const std::string& name)
{
    std::string path;
    if (!NamePath(name, TableFolder(table), 0, path))
        return;
    Write(path,
          [&]
          {
              CGraphDlgContainer* c = TableChannel(table);
              if (!c)
                  return false;
              CCrcFile file(true, path);
              if (!file.Open())
                  return false;
              if (table == Table::Limit)
                  c->SaveLimitTable(file, c->GetActiveTrace());
              else if (table == Table::Ripple)
                  c->SaveRippleTable(file, c->GetActiveTrace());
              else
              {
                  // The channel leaves the checksum of this one to its caller.
                  c->SaveSegmentTable(file);
                  file.Flush();
              }
              return file.Close();
          });
}

// Reads an existing file on the user-interface thread: -256 when there is
// none, 100 when the reader refused it.
void Read(const std::string& path, const std::function<bool()>& reader)
{
    if (!Exists(path))
    {
        ScpiPushError(-256);
        return;
    }
    bool loaded = false;
    OnUi([&] { loaded = reader(); });
    if (!loaded)
        ScpiPushError(100);
}

// A file that is no table of its kind leaves the table as it was; a limit
// table loaded has its limit arrays rebuilt over the channel's stimulus by
// the channel itself.
void LoadTable(Table table, const std::string& name)
{
    std::string path;
    if (!NamePath(name, TableFolder(table), 0, path))
        return;
    Read(path,
         [&]
         {
             CGraphDlgContainer* c = TableChannel(table);
             CCrcFile file(false, path);
             if (!c || !file.Open())
                 return false;
             bool loaded = false;
             if (table == Table::Limit)
                 loaded = c->LoadLimitTable(file, c->GetActiveTrace()) != 0;
             else if (table == Table::Ripple)
                 loaded = c->LoadRippleTable(file, c->GetActiveTrace()) != 0;
             else
                 loaded = c->LoadSegmentTable(file) != 0;
             file.Close();
             if (loaded && table == Table::Limit)
                 ScpiHost().RefreshPage("LimitEdit");
             if (loaded && table == Table::Segment)
             {
                 // A segment sweep goes on over the table loaded.
                 CDlgSweepSetup_SegTable::ApplyIfSegmentSweep();
                 RefreshKeysOf(Pages::Find<CDlgSweepSetup_SegTable>());
             }
             return loaded;
         });
}

void TableFile(std::uint32_t code, const std::string& name)
{
    static constexpr struct
    {
        std::uint32_t code;
        Table table;
        bool store;
    } kRows[] = {{kStoreLimit, Table::Limit, true}, {kStorePlim, Table::Limit, true},
                 {kStoreRlim, Table::Ripple, true}, {kStoreSegment, Table::Segment, true},
                 {kLoadLimit, Table::Limit, false}, {kLoadPlim, Table::Limit, false},
                 {kLoadRlim, Table::Ripple, false}, {kLoadSegment, Table::Segment, false}};
    for (const auto& row : kRows)
        if (row.code == code)
        {
            if (row.store)
                StoreTable(row.table, name);
            else
                LoadTable(row.table, name);
            return;
        }
}

bool KitNumber(int kit)
{
    if (kit >= 1 && kit <= CCalKitFile::kKitCount)
        return true;
    ScpiPushError(-222);
    return false;
}

// A bare name is written beside the program.
void StoreCalKit(int kit, const std::string& name)
{
    std::string path;
    if (!KitNumber(kit) || !NamePath(name, "", 0, path))
        return;
    const bool bare = name.find_first_of("\\:") == std::string::npos;
    Write(
        path,
        [&]
        {
            const CCalKit* k = ScpiHost().GetCalKit(kit - 1);
            return k && CCalKitFile::Write(*k, path);
        },
        bare);
}

// A bare name is looked for in the Limit folder.
void LoadCalKit(int kit, const std::string& name)
{
    std::string path;
    if (!KitNumber(kit) || !NamePath(name, "Limit", 0, path))
        return;
    Read(path,
         [&]
         {
             CCalKit* k = ScpiHost().GetCalKit(kit - 1);
             if (!k || !CCalKitFile::Read(*k, path, false))
                 return false;
             ScpiHost().RefreshPage("Calibration");
             return true;
         });
}

// ---- exports

void StoreCsv(const std::string& name)
{
    std::string path;
    if (!NamePath(name, "CSV", 0, path))
        return;
    Write(path, [&] { return SaveRecallHost().SaveCsv(path); });
}

void StoreImage(const std::string& name)
{
    std::string path;
    if (!NamePath(name, "JPG", 0, path))
        return;
    StoreWithOpc(path, [&](CSaveRecallHost& host) { return host.SaveScreenImage(path); });
}

// The capture block's levels as text, one "%.16f" a line; a bare name goes
// beside the program, and no folder is made.
void StoreCaptureData(const std::string& name)
{
    if (name.find('.') == std::string::npos)
    {
        ScpiPushError(-220);
        return;
    }
    std::string path;
    if (!Resolve(name, "", path))
    {
        ScpiPushError(-257);
        return;
    }
    const std::vector<double> levels = ScpiHost().CaptureBlock().ReadPoints();
    StoreWithOpc(
        path,
        [&](CSaveRecallHost&)
        {
            std::FILE* f = std::fopen(path.c_str(), "w");
            if (!f)
                return false;
            bool written = true;
            for (double v : levels)
                written = std::fprintf(f, "%.16f\n", v) > 0 && written;
            return std::fclose(f) == 0 && written;
        },
        false);
}

void StoreTouchstone(const std::string& name)
{
    std::string path;
    if (name.find('.') == std::string::npos || !Resolve(name, "FixtureSim", path))
    {
        ScpiPushError(-257);
        return;
    }
    const SnpPageSettings& s = CDlgSave_Snp::Settings();
    const std::string ext = name.size() >= 3 ? name.substr(name.size() - 3) : "";
    const int ports = SnpTypePorts(s.typeText);
    if (ports == 0 || ext != "s" + std::to_string(ports) + "p")
    {
        ScpiPushError(-220);
        return;
    }
    // Nothing is written while the channel has no completed sweep.
    Write(path, [&] { return CDlgSave_Snp::SaveCurrent(path); });
}

void RefreshSnpPages()
{
    RefreshKeysOf(Pages::Find<CDlgSave_Snp_Format>());
    RefreshKeysOf(Pages::Find<CDlgSave_Snp>());
}

// The numbers of a comma-separated text; false when fewer than n are numbers.
bool Ports(const std::string& text, std::size_t n, std::vector<int>& out)
{
    ScpiSplitList(text);
    out.clear();
    for (std::size_t i = 0; i < n; ++i)
    {
        if (i >= ScpiParameterList.size() || !ScpiIsIntegerText(ScpiParameterList[i]))
            return false;
        out.push_back(std::atoi(ScpiParameterList[i].c_str()));
    }
    return true;
}

bool Distinct(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    return std::adjacent_find(v.begin(), v.end()) == v.end();
}

void SetSnpPorts(ScpiCommandRecord& r)
{
    SnpPageSettings& s = CDlgSave_Snp::Settings();
    const int max = ScpiHost().TestPortCount();
    auto inRange = [max](int p) { return p >= 1 && p <= max; };
    std::vector<int> p;
    bool ok = false;
    switch (r.code)
    {
    case kSnpS1p:
        if ((ok = inRange(r.intValue)))
            s.port = r.intValue;
        break;
    case kSnpS2p:
        if ((ok = Ports(r.text, 2, p) && std::all_of(p.begin(), p.end(), inRange) && Distinct(p)))
        {
            static constexpr int kPairs[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
            std::sort(p.begin(), p.end());
            for (int i = 0; i < 6; ++i)
                if (kPairs[i][0] == p[0] && kPairs[i][1] == p[1])
                    s.pair = i;
        }
        break;
    case kSnpS3p:
        if ((ok = Ports(r.text, 3, p) && std::all_of(p.begin(), p.end(), inRange) && Distinct(p)))
        {
            std::sort(p.begin(), p.end());
            s.triple = p == std::vector<int>{1, 2, 4}   ? 1
                       : p == std::vector<int>{1, 3, 4} ? 2
                       : p == std::vector<int>{2, 3, 4} ? 3
                                                        : 0;
        }
        break;
    case kSnpS4p:
        ok = Ports(r.text, 4, p) && inRange(p[0]) && inRange(p[1]) && inRange(p[2]) && p[3] >= 1 &&
             p[3] <= 4 && Distinct(p);
        break;
    default:
        return;
    }
    if (!ok)
    {
        ScpiPushError(-222);
        return;
    }
    s.typeText = SnpTypeText(int(r.code - kSnpS1p) / 2 + 1);
    RefreshKeysOf(Pages::Find<CDlgSave_Snp>());
}

std::string SnpPortsReply(std::uint32_t code)
{
    static constexpr const char* kPairs[6] = {"+1,+2", "+1,+3", "+1,+4", "+2,+3", "+2,+4", "+3,+4"};
    static constexpr const char* kTriples[4] = {"+1,+2,+3", "+1,+2,+4", "+1,+3,+4", "+2,+3,+4"};
    const SnpPageSettings& s = CDlgSave_Snp::Settings();
    char text[16];
    switch (code)
    {
    case kSnpS1pQuery:
        std::snprintf(text, sizeof text, "%+-d", s.port);
        return text;
    case kSnpS2pQuery:
        return s.pair >= 0 && s.pair < 6 ? kPairs[s.pair] : kPairs[0];
    case kSnpS3pQuery:
        return s.triple >= 0 && s.triple < 4 ? kTriples[s.triple] : kTriples[0];
    default:
        return "+1,+2,+3,+4";
    }
}

void SetSnpFormat(const std::string& text)
{
    static constexpr struct
    {
        const char* word;
        const char* format;
    } kFormats[] = {{"MA", "Magnitude-Angle"}, {"DB", "dB-Angle"}, {"RI", "Real-Imaginary"}};
    for (const auto& f : kFormats)
        if (text == f.word)
        {
            CDlgSave_Snp::Settings().formatText = f.format;
            RefreshSnpPages();
            return;
        }
    if (text != "AUTO")
        ScpiPushError(-220);
}

std::string SnpFormatWord()
{
    const std::string& f = CDlgSave_Snp::Settings().formatText;
    return f == "Magnitude-Angle" ? "MA" : f == "dB-Angle" ? "DB" : f == "Real-Imaginary" ? "RI" : "NONE";
}

std::string SnpTypeWord()
{
    const std::string& t = CDlgSave_Snp::Settings().typeText;
    for (const char* p : {"s1p", "s2p", "s3p"})
        if (t.find(p) != std::string::npos)
            return std::string{char(std::toupper(p[0])), p[1], char(std::toupper(p[2]))};
    return "S4P";
}

// ---- file service

void MakeFolder(const std::string& name)
{
    std::string folder;
    if (name.size() > kMaxName || !ResolveFolder(name, folder))
    {
        ScpiPushError(-257);
        return;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
}

void Delete(const std::string& name)
{
    std::string path;
    const bool resolved = name.size() <= kMaxName && (Resolve(name, "", path) || ResolveFolder(name, path));
    if (!resolved)
    {
        ScpiPushError(-257);
        return;
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
    {
        ScpiPushError(-256);
        return;
    }
    // A link inside is removed, never what it points at.
    fs::remove_all(path, ec);
}

void Copy(const std::string& text)
{
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
    {
        ScpiPushError(-220);
        return;
    }
    auto without = [](std::string s, const char* drop)
    {
        s.erase(
            std::remove_if(s.begin(), s.end(), [drop](char c) { return std::strchr(drop, c) != nullptr; }),
            s.end());
        return s;
    };
    const std::string source = without(text.substr(0, comma), "\"");
    const std::string target = without(text.substr(comma + 1), "\",");
    std::string from, to;
    if (source.empty() || target.empty() || source.size() > kMaxName || !Resolve(source, "", from) ||
        !Resolve(target, "", to))
    {
        ScpiPushError(-257);
        return;
    }
    std::error_code ec;
    if (!fs::is_regular_file(from, ec))
    {
        ScpiPushError(-256);
        return;
    }
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

void Catalog(const std::string& name, std::string& reply)
{
    std::string folder;
    if (name == "\\" || name == "/")
        folder = Config().m_strProgramFolder;
    else if (!ResolveFolder(name, folder))
    {
        reply = "0,0";
        return;
    }
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
    {
        reply = "0,0";
        return;
    }
    const fs::space_info space = fs::space(folder, ec);
    const unsigned long long total = ec ? 0 : space.capacity, freeBytes = ec ? 0 : space.available;
    reply = std::to_string(total - std::min(total, freeBytes)) + "," + std::to_string(freeBytes) + ",";
    reply += ",.,,0,..,,0";
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    {
        std::error_code sizeError;
        const std::uintmax_t size = e.is_regular_file(sizeError) ? e.file_size(sizeError) : 0;
        reply += ",," + e.path().filename().string() + ",," + std::to_string(sizeError ? 0 : size);
    }
}

void Transfer(const std::string& name)
{
    std::string path;
    if (name.size() > kMaxName || !Resolve(name, "", path))
    {
        ScpiPushError(-257);
        return;
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
    {
        ScpiPushError(-256);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length <= 0 || std::uintmax_t(length) > kMaxTransfer)
    {
        ScpiPushError(-223);
        return;
    }
    in.seekg(0);
    std::vector<char> block(std::size_t(length) + 10);
    const char* format = length <= 999999 ? "#6%06lld" : length <= 9999999 ? "#7%07lld" : "#8%08lld";
    const int header = std::snprintf(block.data(), 11, format, static_cast<long long>(length));
    if (!in.read(block.data() + header, length))
        return;
    ScpiSendRaw(block.data(), header + length);
}
void ExecTouchstone(ScpiCommandRecord& record, std::string& reply)
{
    switch (record.code)
    {
    case kSnpStore:
        StoreTouchstone(record.text);
        break;
    case kSnpForm:
        SetSnpFormat(record.text);
        break;
    case kSnpFormQuery:
        reply = SnpFormatWord();
        break;
    case kSnpTypeQuery:
        reply = SnpTypeWord();
        break;
    case kSnpS1p:
    case kSnpS2p:
    case kSnpS3p:
    case kSnpS4p:
        SetSnpPorts(record);
        break;
    default:
        reply = SnpPortsReply(record.code);
        break;
    }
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
