// MMEMory's files: client names resolved inside the program's data folders
// and, for a store, inside its kind's folder (one that would leave them is
// refused with -257 and nothing is read or written), files written on the
// user-interface thread, and the small file service (folders, delete, copy,
// catalog, transfer).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "calibration/calkit.h"
#include "calibration/calkitfile.h"
#include "core/appconfig.h"
#include "engine/enginestate.h"
#include "model/channel.h"
#include "ops/saverecall.h"
#include "ops/saverecallhost.h"
#include "platform/replacingfile.h"
#include "remote/commands/scpimemory.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpireply.h"

namespace fs = std::filesystem;

namespace scpimemory
{
namespace
{
void MakeParent(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
}

// The data folders by the names the host confines to.
constexpr const char* kStateFolder = "State";
constexpr const char* kCsvFolder = "CSV";
constexpr const char* kFixtureSimFolder = "FixtureSim";
constexpr const char* kJpgFolder = "JPG";
constexpr const char* kSegmentFolder = "Segment";
constexpr const char* kLimitFolder = "Limit";
constexpr const char* kCalKitFolder = "CalKit";
constexpr const char* kChannelFolder = "Channel";
constexpr const char* kFactoryFolder = "Factory";
constexpr const char* kAntennaFolder = "Antenna";
constexpr const char* kEcalStdDataFolder = "EcalStdData";
// The program folder itself, where the data folders lie.
constexpr const char* kProgramFolder = "";
constexpr const char* kDataFolders[] = {kStateFolder,  kCsvFolder,     kFixtureSimFolder, kJpgFolder,
                                        kSegmentFolder, kLimitFolder,  kCalKitFolder,     kChannelFolder,
                                        kFactoryFolder, kAntennaFolder, kEcalStdDataFolder};

// The name without its drive letter, and the folder it is taken in; false
// for control characters and a drive other than D. A bare name lies in the
// command's folder; a name with a folder but no drive is taken from the
// program folder as it stands ("State\\t1.sta" is t1.sta in the State
// folder), and one on drive D from the drive's root, the State folder.
bool SplitDrive(const std::string& name, const char* folder, std::string& rest, const char*& base)
{
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    rest = name;
    base = folder;
    if (rest.size() >= 2 && rest[1] == ':')
    {
        if (rest[0] != 'D' && rest[0] != 'd')
            return false;
        rest = rest.substr(2);
        while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/'))
            rest.erase(0, 1);
        base = kStateFolder;
    }
    else if (rest.find_first_of("\\/") != std::string::npos)
        base = kProgramFolder;
    return true;
}

// The state the program recalls at start-up when the Save page asks it to.
constexpr const char* kAutoRecallState = "Autorec.sta";

// Where each kind of file is stored.
struct KindFolders
{
    FileKind kind;
    const char* folders[2];
};
constexpr KindFolders kKindFolders[] = {
    {FileKind::State, {kStateFolder}},
    {FileKind::LimitTable, {kLimitFolder}},
    {FileKind::SegmentTable, {kSegmentFolder}},
    {FileKind::Csv, {kCsvFolder}},
    {FileKind::Touchstone, {kFixtureSimFolder}},
    {FileKind::Image, {kJpgFolder}},
    {FileKind::CaptureData, {kCsvFolder}},
    // A kit stored in the Limit folder is found there by a bare load name.
    {FileKind::CalKit, {kCalKitFolder, kLimitFolder}},
};

// A data folder's path, as the host resolves names in it; for "" the
// program folder, where the data folders lie and the file service takes
// its bare names.
fs::path FolderPath(const char* folder)
{
    std::string probe;
    const bool program = !*folder;
    // The CSV folder always lies in the program folder; the State folder
    // may be drive D.
    if (!ScpiHost().ConfineDataPath("probe", program ? kCsvFolder : folder, probe))
        return {};
    const fs::path inside = fs::path(probe).parent_path();
    return program ? inside.parent_path() : inside;
}

bool SamePath(const fs::path& a, const fs::path& b)
{
    return !a.empty() && a.lexically_normal() == b.lexically_normal();
}

// Strictly below `folder`.
bool Below(const fs::path& file, const fs::path& folder)
{
    if (folder.empty())
        return false;
    const fs::path rel = file.lexically_normal().lexically_relative(folder.lexically_normal());
    return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

// The files the program keeps for itself: the state recalled at start-up,
// the kit files, the channel slots, the factory and ECal characterisation
// files, and the data folders themselves.
bool ProgramOwned(const fs::path& path)
{
    for (const char* folder : kDataFolders)
        if (SamePath(path, FolderPath(folder)))
            return true;
    if (Below(path, FolderPath(kFactoryFolder)) || Below(path, FolderPath(kEcalStdDataFolder)))
        return true;
    const fs::path folder = path.parent_path();
    const std::string name = path.filename().string();
    if (SamePath(folder, FolderPath(kStateFolder)))
        return name == kAutoRecallState;
    if (SamePath(folder, FolderPath(kCalKitFolder)))
    {
        for (int s = 0; s < CCalKitFile::kKitCount; ++s)
            if (name == CCalKitFile::FileName(s))
                return true;
        return false;
    }
    if (SamePath(folder, FolderPath(kChannelFolder)))
        for (int slot = 0; slot < 4; ++slot)
            if (name == ops::ChannelSlotName(slot))
                return true;
    return false;
}

bool IsKitFile(const std::string& path)
{
    CCalKit probe;
    return CCalKitFile::Read(probe, path, false) == 1;
}

// The entry a name stands for before links are followed; empty when there
// is none to look at.
fs::path NamedEntry(const std::string& name, const char* folder)
{
    std::string rest;
    const char* base = folder;
    if (!SplitDrive(name, folder, rest, base))
        return {};
    for (char& c : rest)
        if (c == '\\')
            c = '/';
    const fs::path p(rest);
    if (p.is_absolute())
        return p;
    const fs::path inside = FolderPath(base);
    return inside.empty() ? fs::path() : inside / p;
}

// A target that may be written or removed: no link itself, a regular file
// when it exists (a folder only where folders are meant), and, where a kind
// is given, in that kind's folder and over no file of another kind.
bool TargetAllowed(const std::string& name, const char* folder, const std::string& path,
                   const FileKind* kind, bool folderMeant)
{
    std::error_code ec;
    const fs::path entry = NamedEntry(name, folder);
    if (!entry.empty() && fs::is_symlink(fs::symlink_status(entry, ec)))
        return false;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (fs::exists(st) && !fs::is_regular_file(st) && !(folderMeant && fs::is_directory(st)))
        return false;
    if (!kind)
        return !ProgramOwned(path);
    bool inside = false;
    for (const KindFolders& k : kKindFolders)
        if (k.kind == *kind)
            for (const char* f : k.folders)
                inside = inside || (f && Below(path, FolderPath(f)));
    if (!inside)
        return false;
    // Kits and tables share the Limit folder: neither replaces the other.
    if (fs::exists(st) && *kind == FileKind::CalKit)
        return IsKitFile(path);
    if (fs::exists(st) && *kind == FileKind::LimitTable)
        return !IsKitFile(path);
    return true;
}
} // namespace

// Control characters never name a file; a drive letter other than D (the
// State folder's drive) names no folder here.
bool Resolve(const std::string& name, const char* folder, std::string& path)
{
    std::string rest;
    const char* base = folder;
    return SplitDrive(name, folder, rest, base) && ScpiHost().ConfineDataPath(rest, base, path);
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

bool StorePath(const std::string& name, const char* folder, FileKind kind, std::string& path,
               std::size_t maxLength)
{
    if (name.size() > maxLength || !Resolve(name, folder, path) ||
        !TargetAllowed(name, folder, path, &kind, false))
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
void Write(const std::string& path, const std::function<bool()>& writer, bool makeFolder)
{
    if (makeFolder)
        MakeParent(path);
    bool written = false;
    OnUi([&] { written = writer(); });
    if (!written)
        ScpiPushError(-200, kScpiFileNotWritten);
}

// The same, as an operation *OPC? waits for: complete once written.
void StoreWithOpc(const std::string& path, const std::function<bool(CSaveRecallHost&)>& writer,
                  bool makeFolder)
{
    CSaveRecallHost& host = SaveRecallHost();
    // A remote calibration (an electronic calibration, a standard) that
    // holds the completion completes the operation at its own end: a store
    // meanwhile leaves it pending, so that *OPC? answers once the
    // calibration is in, not when the file is written.
    auto completionHeld = [] { return EngineState().remoteCalFlag.load() != 0; };
    const bool heldBefore = completionHeld();
    if (!heldBefore)
        host.ResetOpcTaskEnd();
    Write(
        path, [&] { return writer(host); }, makeFolder);
    if (!heldBefore && !completionHeld())
        host.SignalOpcTaskEnd();
}

void MakeFolder(const std::string& name)
{
    std::string folder;
    if (name.size() > kMaxName || !ResolveFolder(name, folder))
    {
        ScpiPushError(-257);
        return;
    }
    // An existing folder is no error, a data folder included: nothing
    // changes.
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(folder, ec)))
        return;
    if (!TargetAllowed(name, "", folder, nullptr, true))
    {
        ScpiPushError(-257);
        return;
    }
    fs::create_directories(folder, ec);
    // An existing folder is no error; one that could not be made (a full or
    // read-only disk) is.
    if (!fs::is_directory(folder, ec))
        ScpiPushError(-200, kScpiFolderNotMade);
}

void Delete(const std::string& name)
{
    std::string path;
    const bool resolved = name.size() <= kMaxName && (Resolve(name, "", path) || ResolveFolder(name, path));
    if (!resolved || !TargetAllowed(name, "", path, nullptr, true))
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
    // A link inside is removed, never what it points at. What is still
    // there afterwards (a read-only disk) is reported.
    fs::remove_all(path, ec);
    if (ec || fs::exists(fs::symlink_status(path, ec)))
        ScpiPushError(-200, kScpiFileNotDeleted);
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
        !Resolve(target, "", to) || !TargetAllowed(target, "", to, nullptr, false))
    {
        ScpiPushError(-257);
        return;
    }
    const int in = platform::OpenRegularFileForReading(from);
    if (in < 0)
    {
        ScpiPushError(-256);
        return;
    }
    // The copy takes the target's place whole, or the target stays as it was.
    platform::ReplacingFile out(to);
    bool copied = out.Open();
    char buffer[65536];
    while (copied)
    {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            copied = n == 0;
            break;
        }
        copied = out.Write(buffer, std::size_t(n));
    }
    ::close(in);
    // A copy that could not be written whole (a full disk) is reported.
    if (!copied || !out.Commit())
        ScpiPushError(-200, kScpiFileNotWritten);
}

void Catalog(const std::string& name, std::string& reply)
{
    std::string folder;
    if (name == "\\" || name == "/")
        folder = Config().m_strProgramFolder;
    else if (!ResolveFolder(name, folder))
    {
        // A name outside the data folders (or through a link) is refused as
        // the other file commands refuse it; the reply is that of a folder
        // with nothing to list, so the client still gets one.
        ScpiPushError(-257);
        reply = "0,0";
        return;
    }
    std::error_code ec;
    // A folder that is not there, or not to be read, lists nothing.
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
        // A name with a control character (put there by other means; no
        // command names one) would break the reply where a client reads
        // its end (a line feed) or its fields: it is left out.
        const std::string entry = e.path().filename().string();
        if (std::any_of(entry.begin(), entry.end(), [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
            continue;
        std::error_code sizeError;
        const std::uintmax_t size = e.is_regular_file(sizeError) ? e.file_size(sizeError) : 0;
        reply += "," + entry + ",," + std::to_string(sizeError ? 0 : size);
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
    const int fd = platform::OpenRegularFileForReading(path);
    if (fd < 0)
    {
        // There, but not to be read (no permission, or gone since the look).
        ScpiPushError(100);
        return;
    }
    struct stat st
    {
    };
    const long long length = ::fstat(fd, &st) == 0 ? static_cast<long long>(st.st_size) : 0;
    if (length <= 0 || std::uintmax_t(length) > kMaxTransfer)
    {
        ::close(fd);
        ScpiPushError(-223);
        return;
    }
    std::vector<char> block(std::size_t(length) + 10);
    const char* format = length <= 999999 ? "#6%06lld" : length <= 9999999 ? "#7%07lld" : "#8%08lld";
    const int header = std::snprintf(block.data(), 11, format, length);
    long long got = 0;
    while (got < length)
    {
        const ssize_t n = ::read(fd, block.data() + header + got, std::size_t(length - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    // A file that shrank, or failed, while it was read is not sent short.
    if (got != length)
    {
        ScpiPushError(100);
        return;
    }
    ScpiSendRaw(block.data(), header + length);
}
} // namespace scpimemory
