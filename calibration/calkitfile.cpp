#include "calibration/calkitfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <unzip.h>
#include <zip.h>

#include "app/services/inifile.h"
#include "platform/profile.h"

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

void ApplyStandardKey(CCalKit& kit, int s, const std::string& key, const std::string& value)
{
    static const char* const kC[4] = {"C0", "C1", "C2", "C3"};
    static const char* const kL[4] = {"L0", "L1", "L2", "L3"};
    if (key == "StdType")
        kit.SetStandardType(s, ToInt(value));
    else if (key == "Label")
        kit.SetStandardLabel(s, value);
    else if (key == "No")
        kit.SetStandardNo(s, ToInt(value));
    else if (key == "Fmin")
        kit.SetFmin(s, ToDouble(value));
    else if (key == "Fmax")
        kit.SetFmax(s, ToDouble(value));
    else if (key == "OffsetDelay")
        kit.SetOffsetDelay(s, ToDouble(value));
    else if (key == "OffsetZ0")
        kit.SetOffsetZ0(s, ToDouble(value));
    else if (key == "OffsetLoss")
        kit.SetOffsetLoss(s, ToDouble(value));
    else if (key == "ArbImpedance")
        kit.SetArbImpedance(s, ToDouble(value));
    else if (key == "Media")
        kit.SetMedia(s, ToInt(value));
    else if (key == "LengthType")
        kit.SetLengthType(s, ToInt(value));
    else
        for (int k = 0; k < 4; ++k)
        {
            if (key == kC[k])
            {
                const double v = ToDouble(value) * kCScale[k];
                k == 0   ? kit.SetC0(s, v)
                : k == 1 ? kit.SetC1(s, v)
                : k == 2 ? kit.SetC2(s, v)
                         : kit.SetC3(s, v);
            }
            else if (key == kL[k])
            {
                const double v = ToDouble(value) * kLScale[k];
                k == 0   ? kit.SetL0(s, v)
                : k == 1 ? kit.SetL1(s, v)
                : k == 2 ? kit.SetL2(s, v)
                         : kit.SetL3(s, v);
            }
        }
}

// The file's text of a kit as the writer produces it in a new file.
std::vector<platform::ProfileEntry> KitEntries(const CCalKit& kit)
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
    }
    return e;
}

bool IsSafeEntryName(const std::string& name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
        return false;
    const std::filesystem::path p(name);
    for (const auto& part : p)
        if (part == "..")
            return false;
    return name.find("\\..") == std::string::npos && name.rfind("..\\", 0) != 0;
}

// A kit file is a few kilobytes; an entry this large is not one.
constexpr uLong kMaxEntrySize = 16u << 20;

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
            ApplyStandardKey(result, s, keys[size_t(e)], values[size_t(e)]);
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

bool CCalKitFile::Write(const CCalKit& kit, const std::string& path)
{
    return platform::WriteProfileStrings(KitEntries(kit), path);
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

int CCalKitFile::EnsureDefaultFiles(const std::string& kitFolder, const std::string& archivePath)
{
    std::error_code ec;
    std::filesystem::create_directories(kitFolder, ec);
    int written = 0;
    for (int s = 0; s < kKitCount; ++s)
    {
        const std::string path = kitFolder + "/" + FileName(s);
        if (!std::filesystem::exists(path, ec) && Write(DefaultKit(s), path))
            ++written;
    }
    if (!archivePath.empty() && !std::filesystem::exists(archivePath, ec))
        WriteBackupArchive(archivePath);
    return written;
}

bool CCalKitFile::WriteBackupArchive(const std::string& archivePath)
{
    // Each kit's file text is made the way the writer makes a new file.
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
        ok = Write(DefaultKit(s), file);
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

int CCalKitFile::RestoreFromArchive(const std::string& archivePath, const std::string& baseFolder,
                                    const std::string& kitFolder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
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
    if (fs::is_directory(kitFolder, ec))
        fs::remove_all(kitFolder, ec);

    // Single entries that fail are skipped, as the restore does not report them.
    for (int r = unzGoToFirstFile(uf); r == UNZ_OK; r = unzGoToNextFile(uf))
    {
        char name[1024];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            continue;
        std::string entry(name);
        if (!IsSafeEntryName(entry))
            continue;
        for (char& c : entry)
            if (c == '\\')
                c = '/';
        const fs::path target = fs::path(baseFolder) / entry;
        if (entry.back() == '/')
        {
            fs::create_directories(target, ec);
            continue;
        }
        if (info.uncompressed_size > kMaxEntrySize || unzOpenCurrentFile(uf) != UNZ_OK)
            continue;
        fs::create_directories(target.parent_path(), ec);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        std::vector<char> buffer(65536);
        uLong total = 0;
        for (;;)
        {
            const int n = unzReadCurrentFile(uf, buffer.data(), unsigned(buffer.size()));
            if (n <= 0)
                break;
            total += uLong(n);
            if (total > kMaxEntrySize)
                break;
            out.write(buffer.data(), n);
        }
        unzCloseCurrentFile(uf);
    }
    if (unzClose(uf) != UNZ_OK)
        return 501;
    return 0;
}
