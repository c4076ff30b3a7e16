#pragma once

// The parts of the MMEMory group (remote/commands/scpimemory*.cpp): its
// command codes and what its files share.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "remote/core/scpicommandrecord.h"

class CSaveRecallHost;

namespace scpimemory
{
enum Code : std::uint32_t
{
    kLoadState = 516,
    kLoadChannel = 517,
    kLoadChannelCoef = 518,
    kLoadCalKit = 522,
    kLoadPlim = 523,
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
    kFdatSepQuery = 537,
    kFdatStimQuery = 539,
    kFdatCommQuery = 540,
    kFdatFormQuery = 542,
    kFdatScopQuery = 544,
    kStoreCalKit = 549,
    kStorePlim = 550,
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
    kSnpTracTranQuery = 573,
    kSnpSepQuery = 575,
    kStoreCaptureData = 576,
    kSaveAllQuery = 578,
};

constexpr std::size_t kMaxName = 254;
constexpr std::uintmax_t kMaxTransfer = 20971520;

// Names and folders (scpimemoryfiles.cpp).
// Control characters never name a file; a drive letter other than D (the
// State folder's drive) names no folder here.
bool Resolve(const std::string& name, const char* folder, std::string& path);

// A folder name: resolved as a file inside it would be.
bool ResolveFolder(const std::string& name, std::string& folder);
bool Exists(const std::string& path);

// The name checks every store and load makes first: -257 when too long or
// when it leaves the data folders.
bool NamePath(const std::string& name, const char* folder, std::size_t minLength, std::string& path);

// The kinds of file the stores write, each in its own folder (kits in
// CalKit or Limit, capture data beside the CSV exports).
enum class FileKind
{
    State,
    LimitTable,
    SegmentTable,
    Csv,
    Touchstone,
    Image,
    CaptureData,
    CalKit,
};

// A store's target (-257 otherwise): a name of at most `maxLength`
// characters that resolves as Resolve does into the kind's folder, names no
// link and no folder, FIFO or other non-regular file, and replaces no file
// of another kind (kits and tables share the Limit folder).
bool StorePath(const std::string& name, const char* folder, FileKind kind, std::string& path,
               std::size_t maxLength = kMaxName);
void OnUi(const std::function<void()>& fn);

// Writes the file on the user-interface thread, its folder made first
// unless `makeFolder` is false; a file that could not be written is
// reported.
void Write(const std::string& path, const std::function<bool()>& writer, bool makeFolder = true);

// The same, as an operation *OPC? waits for: complete once written.
void StoreWithOpc(const std::string& path, const std::function<bool(CSaveRecallHost&)>& writer,
                  bool makeFolder = true);

// The file service (scpimemoryfiles.cpp). Folders made, files deleted and
// copy targets stay off links, non-regular files and the program's own files
// (the data folders themselves, "Autorec.sta", the kit files, the channel
// slots, the factory and ECal characterisation files); -257 otherwise.
void MakeFolder(const std::string& name);
void Delete(const std::string& name);
void Copy(const std::string& text);
void Catalog(const std::string& name, std::string& reply);
void Transfer(const std::string& name);

// States (scpimemorystate.cpp).
void StoreState(const std::string& name);
void LoadState(const std::string& name);
void LoadChannel(const std::string& text, bool coefficients);
void StoreChannel(const std::string& text);
void ClearChannels();
void StoreSaveType(const std::string& text);
std::string SaveTypeWord();

// Tables and calibration kits (scpimemorytables.cpp).
void TableFile(std::uint32_t code, const std::string& name);

// A bare name is written beside the program.
void StoreCalKit(int kit, const std::string& name);

// A bare name is looked for in the Limit folder.
void LoadCalKit(int kit, const std::string& name);

// Exports (scpimemoryexport.cpp).
void StoreCsv(const std::string& name);
void StoreImage(const std::string& name);

// The capture block's levels as text, one "%.16f" a line; a bare name goes
// beside the program, and no folder is made.
void StoreCaptureData(const std::string& name);
void ExecTouchstone(ScpiCommandRecord& record, std::string& reply);
} // namespace scpimemory
