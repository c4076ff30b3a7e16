#include "calibration/calkitfile.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

#include <unzip.h>
#include <zip.h>

#include "core/inifile.h"
#include "platform/profile.h"
#include "platform/replacingfile.h"

namespace
{
constexpr const char* kKitSection = "CalKit";
constexpr const char* kClassSection = "CLSs";

// C0..C3 and L0..L3: file value (SI) x scale = held value.
constexpr double kCScale[4] = {1e15, 1e27, 1e36, 1e45};
constexpr double kLScale[4] = {1e12, 1e24, 1e33, 1e42};

std::string Format(const char* format, double v)
{
    char text[64];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

std::string FormatInt(int v)
{
    return std::to_string(v);
}

std::string StandardSection(int i)
{
    char name[16];
    std::snprintf(name, sizeof name, "STD%02d", i + 1);
    return name;
}

double ToDouble(const std::string& s)
{
    return std::strtod(s.c_str(), nullptr);
}

int ToInt(const std::string& s)
{
    return int(std::strtol(s.c_str(), nullptr, 10));
}

// The entries of a section; a section without entries yields none.
int Entries(CIniFile& ini, const std::string& section, std::vector<std::string>& keys,
            std::vector<std::string>& values)
{
    const int n = ini.GetSection(section, keys, values);
    if (n == 1 && keys[0].empty() && values[0].empty())
    {
        keys.clear();
        values.clear();
        return 0;
    }
    return n;
}

// One entry of a standard's section; false when its number is none the kit
// can hold (not finite as read or once scaled), the kit then left unread.
bool ApplyStandardKey(CCalKit& kit, int s, const std::string& key, const std::string& value)
{
    static const char* const kC[4] = {"C0", "C1", "C2", "C3"};
    static const char* const kL[4] = {"L0", "L1", "L2", "L3"};
    bool finite = true;
    auto number = [&finite](double v)
    {
        finite = finite && std::isfinite(v);
        return v;
    };
    if (key == "StdType")
        kit.SetStandardType(s, ToInt(value));
    else if (key == "Label")
        kit.SetStandardLabel(s, value);
    else if (key == "No")
        kit.SetStandardNo(s, ToInt(value));
    else if (key == "Fmin")
        kit.SetFmin(s, number(ToDouble(value)));
    else if (key == "Fmax")
        kit.SetFmax(s, number(ToDouble(value)));
    else if (key == "OffsetDelay")
        kit.SetOffsetDelay(s, number(ToDouble(value)));
    else if (key == "OffsetZ0")
        kit.SetOffsetZ0(s, number(ToDouble(value)));
    else if (key == "OffsetLoss")
        kit.SetOffsetLoss(s, number(ToDouble(value)));
    else if (key == "ArbImpedance")
        kit.SetArbImpedance(s, number(ToDouble(value)));
    else if (key == "Media")
        kit.SetMedia(s, ToInt(value));
    else if (key == "LengthType")
        kit.SetLengthType(s, ToInt(value));
    else
        for (int k = 0; k < 4; ++k)
        {
            if (key == kC[k])
            {
                const double v = number(ToDouble(value) * kCScale[k]);
                k == 0   ? kit.SetC0(s, v)
                : k == 1 ? kit.SetC1(s, v)
                : k == 2 ? kit.SetC2(s, v)
                         : kit.SetC3(s, v);
            }
            else if (key == kL[k])
            {
                const double v = number(ToDouble(value) * kLScale[k]);
                k == 0   ? kit.SetL0(s, v)
                : k == 1 ? kit.SetL1(s, v)
                : k == 2 ? kit.SetL2(s, v)
                         : kit.SetL3(s, v);
            }
        }
    return finite;
}

// The file's entries of a kit as the writer produces them in a new file.
// The writer leaves each standard's medium to the file (Media is read, not
// written); the built-in kits' files name it, `withMedia`.
std::vector<platform::ProfileEntry> KitEntries(const CCalKit& kit, bool withMedia)
{
    std::vector<platform::ProfileEntry> e;
    e.push_back({kKitSection, "Label", kit.GetName()});
    e.push_back({kKitSection, "Description", kit.GetDescription()});
    for (int i = 0; i < kit.GetClassCount(); ++i)
        if (!kit.GetClassName(i).empty())
            e.push_back({kClassSection, kit.GetClassName(i), kit.GetClassValue(i)});
    for (int i = 0; i < kit.GetStandardCount(); ++i)
    {
        const std::string sec = StandardSection(i);
        e.push_back({sec, "StdType", FormatInt(kit.GetStandardType(i))});
        e.push_back({sec, "Label", kit.GetStandardLabel(i)});
        e.push_back({sec, "No", FormatInt(kit.GetStandardNo(i))});
        e.push_back({sec, "Fmin", Format("%.5E", kit.GetFmin(i))});
        e.push_back({sec, "Fmax", Format("%.5E", kit.GetFmax(i))});
        const double c[4] = {kit.GetC0(i), kit.GetC1(i), kit.GetC2(i), kit.GetC3(i)};
        const double l[4] = {kit.GetL0(i), kit.GetL1(i), kit.GetL2(i), kit.GetL3(i)};
        for (int k = 0; k < 4; ++k)
            e.push_back({sec, "C" + std::to_string(k), Format("%.4E", c[k] / kCScale[k])});
        for (int k = 0; k < 4; ++k)
            e.push_back({sec, "L" + std::to_string(k), Format("%.4E", l[k] / kLScale[k])});
        e.push_back({sec, "OffsetDelay", Format("%.4E", kit.GetOffsetDelay(i))});
        e.push_back({sec, "OffsetZ0", Format("%G", kit.GetOffsetZ0(i))});
        e.push_back({sec, "OffsetLoss", Format("%G", kit.GetOffsetLoss(i))});
        e.push_back({sec, "ArbImpedance", Format("%G", kit.GetArbImpedance(i))});
        if (withMedia)
            e.push_back({sec, "Media", FormatInt(kit.GetMedia(i))});
    }
    return e;
}

bool SameNameIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string TrimBlanks(const std::string& s)
{
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// The entries of one section of the old file, as its lines read ("key=value",
// or the whole line without "="); none when the file or the section is missing.
std::vector<std::string> OldEntries(const std::string& section, const std::string& path)
{
    std::vector<std::string> lines;
    const std::string list = platform::ReadProfileSection(section, path);
    for (size_t at = 0; at < list.size() && list[at] != '\0';)
    {
        const size_t end = list.find('\0', at);
        lines.push_back(list.substr(at, end - at));
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return lines;
}

// The whole text of a kit's file. The reader takes the sections by their
// position, so the file holds exactly the kit section, the class section
// (its header also when the kit has no class entries) and one section per
// standard, in this order: a section the old file held beyond them would read
// back as a standard the kit does not have, and an old class entry as a class.
// The kit section's and each standard's other keys (Media, LengthType) stay
// after the keys written.
std::string KitFileText(const CCalKit& kit, const std::string& path, bool withMedia)
{
    const std::vector<platform::ProfileEntry> entries = KitEntries(kit, withMedia);
    std::vector<std::string> sections = {kKitSection, kClassSection};
    for (int i = 0; i < kit.GetStandardCount(); ++i)
        sections.push_back(StandardSection(i));
    std::string text;
    for (const std::string& section : sections)
    {
        text += "[" + section + "]\r\n";
        for (const auto& e : entries)
            if (e.section == section)
                text += e.key + "=" + e.value + "\r\n";
        if (section == kClassSection)
            continue;
        for (const std::string& line : OldEntries(section, path))
        {
            const std::string key = TrimBlanks(line.substr(0, line.find('=')));
            bool written = false;
            for (const auto& e : entries)
                written = written || (e.section == section && SameNameIgnoringCase(e.key, key));
            if (!written)
                text += line + "\r\n";
        }
    }
    return text;
}

// An entry name that stays below the folder it is extracted to: relative,
// without a drive, without a ".." step (either slash).
bool IsSafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
        return false;
    std::string parts = name;
    for (char& c : parts)
        if (c == '\\')
            c = '/';
    for (const auto& part : std::filesystem::path(parts))
        if (part == "..")
            return false;
    return true;
}

// A symbolic link stored by a Unix archiver: the mode in the high half of
// the external attributes.
bool IsLinkEntry(const unz_file_info64& info)
{
    constexpr unsigned kUnixHost = 3;
    return (info.version >> 8) == kUnixHost && ((info.external_fa >> 16) & 0170000) == 0120000;
}

// The slot of "CalKitNN.ckd" (NN 01..33), -1 for any other name.
int KitSlotOfName(const std::string& file)
{
    for (int s = 0; s < CCalKitFile::kKitCount; ++s)
        if (file == CCalKitFile::FileName(s))
            return s;
    return -1;
}

// A kit file is a few kilobytes; an entry this large is not one.
constexpr uLong kMaxEntrySize = 1u << 20;

// Reads the current entry whole; false when it is damaged (read error,
// wrong size or check sum).
bool ReadCurrentEntry(unzFile uf, const unz_file_info64& info, std::string& data)
{
    if (info.uncompressed_size > kMaxEntrySize || unzOpenCurrentFile(uf) != UNZ_OK)
        return false;
    data.assign(size_t(info.uncompressed_size), '\0');
    size_t got = 0;
    bool ok = true;
    while (ok)
    {
        char buffer[8192];
        const int n = unzReadCurrentFile(uf, buffer, sizeof buffer);
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        if (got + size_t(n) > data.size())
            ok = false;
        else
            std::memcpy(data.data() + got, buffer, size_t(n));
        got += size_t(n);
    }
    // Closing checks the entry's CRC once it was read to its end.
    const int closed = unzCloseCurrentFile(uf);
    return ok && got == data.size() && closed == UNZ_OK;
}

constexpr const char* kRestoreStageSuffix = ".restore";
constexpr const char* kRestoreReadySuffix = ".ready";
constexpr const char* kRestoreFinished =
    "An interrupted restore of the calibration kits was finished: the kit files are those of Calkit_bak.zip";
constexpr const char* kRestoreRolledBack =
    "An interrupted restore of the calibration kits was undone: the kit files are as they were";

void SyncFolder(const std::filesystem::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}

// Moves the kit files of a ready restore folder into the kit folder, one
// rename each, then removes the ready folder. False when one did not move.
bool MoveReadyKits(const std::filesystem::path& ready, const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    bool ok = true;
    for (int s = 0; s < CCalKitFile::kKitCount; ++s)
    {
        const fs::path from = ready / CCalKitFile::FileName(s);
        if (!fs::is_regular_file(fs::symlink_status(from, ec)))
            continue;
        fs::rename(from, folder / CCalKitFile::FileName(s), ec);
        ok = ok && !ec;
    }
    SyncFolder(folder);
    fs::remove_all(ready, ec);
    return ok;
}

} // namespace

std::string CCalKitFile::FileName(int slot)
{
    char name[32];
    std::snprintf(name, sizeof name, "CalKit%02d.ckd", slot + 1);
    return name;
}

int CCalKitFile::Read(CCalKit& kit, const std::string& path, bool countTypes)
{
    CIniFile ini;
    if (!ini.SetFileName(path))
        return 0;
    std::vector<std::string> sections;
    const int n = ini.GetSectionNames(sections);
    if (n < 2 || sections[0].empty())
        return 0;

    // Filled in a copy: a file that cannot be read leaves the kit as it was.
    CCalKit result = kit;
    std::vector<std::string> keys, values;
    const int first = Entries(ini, sections[0], keys, values);
    if (first > 0)
        result.SetName(values[0]);
    if (first > 1)
        result.SetDescription(values[1]);

    const int classes = std::min(Entries(ini, sections[1], keys, values), CCalKit::kMaxClasses);
    result.SetClassCount(classes);
    for (int i = 0; i < classes; ++i)
    {
        result.SetClassName(i, keys[size_t(i)]);
        result.SetClassValue(i, values[size_t(i)]);
    }

    const int standards = std::min(n - 2, CCalKit::kMaxStandards);
    result.SetStandardCount(standards);
    for (int s = 0; s < standards; ++s)
    {
        const int entries = Entries(ini, sections[size_t(s + 2)], keys, values);
        for (int e = 0; e < entries; ++e)
        {
            if (!ApplyStandardKey(result, s, keys[size_t(e)], values[size_t(e)]))
                return 0;
            if (countTypes && keys[size_t(e)] == "StdType")
            {
                const int kind = CCalKit::ClassKindOfType(ToInt(values[size_t(e)]));
                if (kind >= 0)
                    ++result.m_nClassKindCount[size_t(kind)];
            }
        }
    }
    kit = result;
    return 1;
}

int CCalKitFile::Reload(CCalKit& kit, const std::string& path)
{
    CCalKit result = kit;
    result.m_nClassKindCount = {};
    if (!Read(result, path, true))
        return 0;
    kit = result;
    return 1;
}

namespace
{
bool WriteKit(const CCalKit& kit, const std::string& path, bool withMedia)
{
    for (const auto& e : KitEntries(kit, withMedia))
        if (e.key.find_first_of("\r\n") != std::string::npos || e.value.find_first_of("\r\n") != std::string::npos)
            return false;
    return platform::ReplaceFileContents(path, KitFileText(kit, path, withMedia));
}

// The file of a built-in kit, as the installation and the backup archive
// hold it.
bool WriteBuiltInKit(int slot, const std::string& path)
{
    return WriteKit(CCalKitFile::DefaultKit(slot), path, true);
}
} // namespace

bool CCalKitFile::Write(const CCalKit& kit, const std::string& path)
{
    return WriteKit(kit, path, false);
}

int CCalKitFile::LoadCalKits(CCalKit* kits, const std::string& folder)
{
    int read = 0;
    for (int s = 0; s < kKitCount; ++s)
        read += Read(kits[s], folder + "/" + FileName(s), true);
    return read;
}

int CCalKitFile::WriteThruType(const std::string& sysConfigPath, int type)
{
    const char* text = type == 1 ? "Unknown Thru" : type == 0 ? "Delay/Thru" : "";
    return platform::WriteProfileString("SysInfo", "ThruType", text, sysConfigPath) ? 1 : 0;
}

bool CCalKitFile::WriteKitLabel(const std::string& path, const std::string& name)
{
    CIniFile ini;
    ini.SetFileName(path);
    return ini.WriteString(kKitSection, "Label", name);
}

bool CCalKitFile::WriteStdLabel(const std::string& path, int standard, const std::string& label)
{
    if (standard < 0 || standard >= CCalKit::kMaxStandards)
        return false;
    CIniFile ini;
    ini.SetFileName(path);
    return ini.WriteString(StandardSection(standard), "Label", label);
}

bool CCalKitFile::StdValueEntry(int kind, double value, std::string& key, std::string& text)
{
    static const char* const kKeys[16] = {
        "StdType", "C0",          "C1",       "C2",         "C3",           "L0",          "L1",   "L2",
        "L3",      "OffsetDelay", "OffsetZ0", "OffsetLoss", "ArbImpedance", "OffsetDelay", "Fmin", "Fmax"};
    if (kind < 82 || kind > 97)
        return false;
    key = kKeys[kind - 82];
    if (kind == 82)
        text = Format("%G", double(int(value)));
    else if (kind == 83)
        text = Format("%2G", value / kCScale[0]);
    else if (kind >= 84 && kind <= 86)
        text = Format("%G", value / kCScale[kind - 83]);
    else if (kind == 88)
        text = Format("%E", value / kLScale[1]);
    else if (kind >= 87 && kind <= 90)
        text = Format("%G", value / kLScale[kind - 87]);
    else
        text = Format("%G", value);
    return true;
}

bool CCalKitFile::WriteStdValue(const std::string& path, int standard, int kind, double value)
{
    std::string key, text;
    if (standard < 0 || standard >= CCalKit::kMaxStandards || !StdValueEntry(kind, value, key, text))
        return false;
    CIniFile ini;
    ini.SetFileName(path);
    return ini.WriteString(StandardSection(standard), key, text);
}

int CCalKitFile::EnsureDefaultFiles(const std::string& kitFolder, const std::string& archivePath,
                                    std::vector<std::string>* notices)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    RecoverInterruptedRestore(kitFolder, notices);
    fs::create_directories(kitFolder, ec);
    // A damaged file is kept aside under a name of its own and the built-in
    // one written in its place; one that cannot be moved stays as it is.
    auto keepAside = [notices](const std::string& path) {
        const std::string kept = platform::KeepAside(path);
        if (notices)
        {
            const std::string name = fs::path(path).filename().string();
            notices->push_back(kept.empty() ? name + " is damaged and cannot be replaced"
                                            : name + " is damaged; it is kept as " +
                                                  fs::path(kept).filename().string() + " and the built-in one is used");
        }
        return !kept.empty();
    };
    int written = 0;
    for (int s = 0; s < kKitCount; ++s)
    {
        const std::string path = kitFolder + "/" + FileName(s);
        if (fs::exists(path, ec))
        {
            CCalKit probe;
            if (Read(probe, path, false) == 1 || !keepAside(path))
                continue;
        }
        if (WriteBuiltInKit(s, path))
            ++written;
    }
    if (archivePath.empty())
        return written;
    if (fs::exists(archivePath, ec))
    {
        std::vector<std::pair<int, std::string>> files;
        if (ReadArchiveKits(archivePath, fs::path(kitFolder).filename().string(), files) == 0 || !keepAside(archivePath))
            return written;
    }
    WriteBackupArchive(archivePath);
    return written;
}

bool CCalKitFile::WriteBackupArchive(const std::string& archivePath)
{
    // Each kit's file text is that of the built-in kit's file at the first start.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path work = fs::path(archivePath).parent_path() / ".calkit-archive";
    fs::remove_all(work, ec);
    fs::create_directories(work, ec);
    const std::string temp = archivePath + ".tmp";
    zipFile zf = zipOpen64(temp.c_str(), APPEND_STATUS_CREATE);
    bool ok = zf != nullptr;
    for (int s = 0; ok && s < kKitCount; ++s)
    {
        const std::string file = (work / FileName(s)).string();
        ok = WriteBuiltInKit(s, file);
        std::ifstream in(file, std::ios::binary);
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string entry = "CalKit/" + FileName(s);
        zip_fileinfo info{};
        ok = ok &&
             zipOpenNewFileInZip64(zf, entry.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                   Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
             zipWriteInFileInZip(zf, data.data(), unsigned(data.size())) == ZIP_OK &&
             zipCloseFileInZip(zf) == ZIP_OK;
    }
    if (zf && zipClose(zf, nullptr) != ZIP_OK)
        ok = false;
    fs::remove_all(work, ec);
    if (ok)
        fs::rename(temp, archivePath, ec);
    if (!ok || ec)
    {
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

std::string CCalKitFile::RestoreMessage(int code)
{
    switch (code)
    {
    case kRestoreUnsafeEntry:
        return "* Calkit_bak.zip holds an entry outside the CalKit folder; nothing was restored";
    case kRestoreDamaged:
        return "* Calkit_bak.zip is damaged; nothing was restored";
    case kRestoreNoKits:
        return "* Calkit_bak.zip holds no kit files; nothing was restored";
    case kRestoreNotWritten:
        return "* The CalKit folder could not be replaced; nothing was restored";
    default:
        return std::string();
    }
}

int CCalKitFile::ReadArchiveKits(const std::string& archivePath, const std::string& folderName,
                                 std::vector<std::pair<int, std::string>>& files)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    files.clear();
    if (!fs::is_regular_file(archivePath, ec))
        return 504;
    unzFile uf = unzOpen64(archivePath.c_str());
    if (uf == nullptr)
        return 499;
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(uf, &global) != UNZ_OK)
    {
        unzClose(uf);
        return 500;
    }

    int result = 0;
    int r = unzGoToFirstFile(uf);
    for (; r == UNZ_OK && result == 0; r = unzGoToNextFile(uf))
    {
        char name[1024];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof name)
        {
            result = kRestoreDamaged;
            break;
        }
        std::string entry(name);
        if (!IsSafeEntryName(entry) || IsLinkEntry(info))
        {
            result = kRestoreUnsafeEntry;
            break;
        }
        for (char& c : entry)
            if (c == '\\')
                c = '/';
        // The archive's own kit files: "CalKit/CalKitNN.ckd"; other entries
        // are not read.
        const size_t slash = entry.find('/');
        if (slash == std::string::npos || !SameNameIgnoringCase(entry.substr(0, slash), folderName))
            continue;
        const int slot = KitSlotOfName(entry.substr(slash + 1));
        if (slot < 0)
            continue;
        std::string data;
        if (!ReadCurrentEntry(uf, info, data))
            result = kRestoreDamaged;
        else
            files.push_back({slot, std::move(data)});
    }
    if (result == 0 && r != UNZ_END_OF_LIST_OF_FILE)
        result = kRestoreDamaged;
    if (unzClose(uf) != UNZ_OK && result == 0)
        result = 501;
    if (result == 0 && files.empty())
        result = kRestoreNoKits;
    return result;
}

int CCalKitFile::RestoreFromArchive(const std::string& archivePath, const std::string& kitFolder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // Every entry is checked and every kit file read before the folder is
    // touched: a refused or damaged archive changes nothing.
    std::vector<std::pair<int, std::string>> files;
    if (const int result = ReadArchiveKits(archivePath, fs::path(kitFolder).filename().string(), files);
        result != 0)
        return result;

    // The archive's kit files are written whole into a folder beside the kit
    // folder, which is renamed ready once every one is on disk; only then do
    // they move into the kit folder, one rename each. Everything else there
    // (the user's own kits, sub-folders) stays. Start-up finishes a restore
    // stopped after its folder was ready and drops one stopped before.
    const fs::path folder(kitFolder);
    const fs::path stage = folder.string() + kRestoreStageSuffix;
    const fs::path ready = folder.string() + kRestoreReadySuffix;
    fs::remove_all(stage, ec);
    fs::remove_all(ready, ec);
    bool ok = fs::create_directories(stage, ec) || fs::is_directory(stage, ec);
    for (const auto& [slot, data] : files)
        ok = ok && platform::ReplaceFileContents((stage / FileName(slot)).string(), data);
    if (ok)
    {
        fs::rename(stage, ready, ec);
        ok = !ec;
        SyncFolder(folder.parent_path());
    }
    if (!ok)
    {
        fs::remove_all(stage, ec);
        return kRestoreNotWritten;
    }
    fs::create_directories(folder, ec);
    return MoveReadyKits(ready, folder) ? 0 : kRestoreNotWritten;
}

int CCalKitFile::RecoverInterruptedRestore(const std::string& kitFolder, std::vector<std::string>* notices)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder(kitFolder);
    const fs::path stage = folder.string() + kRestoreStageSuffix;
    const fs::path ready = folder.string() + kRestoreReadySuffix;
    // Left by earlier versions, which put a new folder in the old one's
    // place in two renames: the old folder, under this name between them and
    // after the second until it was removed.
    const fs::path old = folder.string() + ".old";
    auto say = [notices](const char* text)
    {
        if (notices)
            notices->push_back(text);
    };
    int recovered = 0;
    if (fs::is_directory(fs::symlink_status(old, ec)))
    {
        if (!fs::exists(fs::symlink_status(folder, ec)))
        {
            fs::rename(old, folder, ec);
            if (!ec)
                say(kRestoreRolledBack);
        }
        else
        {
            // The restored folder is in place; what only the old one holds
            // (the user's own files) goes back into it.
            for (const fs::directory_entry& e : fs::directory_iterator(old, ec))
                if (!fs::exists(fs::symlink_status(folder / e.path().filename(), ec)))
                    fs::rename(e.path(), folder / e.path().filename(), ec);
            fs::remove_all(old, ec);
            say(kRestoreFinished);
        }
        ++recovered;
    }
    if (fs::is_directory(fs::symlink_status(ready, ec)))
    {
        fs::create_directories(folder, ec);
        MoveReadyKits(ready, folder);
        say(kRestoreFinished);
        ++recovered;
    }
    if (fs::exists(fs::symlink_status(stage, ec)))
    {
        fs::remove_all(stage, ec);
        if (recovered == 0)
            say(kRestoreRolledBack);
        ++recovered;
    }
    return recovered;
}
