/*
 * Reads and writes one INI file through the platform profile functions, handing them the stored
 * path at each call, so SetFileName comes first. The lists they return are single strings with
 * NULs between entries, which SplitList cuts into pieces for the section and entry readers.
 */
#include "core/inifile.h"

#include <filesystem>

#include "platform/profile.h"

namespace
{
// Splits a double-NUL-ended list at its NULs, up to the first pair of NULs.
std::vector<std::string> SplitList(const std::string& list)
{
    // Without a pair of NULs the whole list is taken. "a=1", NUL, "b=2", NUL, NUL is cut to its
    // first 7 characters and gives "a=1" and "b=2"; an empty list gives one empty piece.
    std::string body = list.substr(0, list.find(std::string(2, '\0')));
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;)
    {
        const auto nul = body.find('\0', start);
        pieces.push_back(body.substr(start, nul == std::string::npos ? std::string::npos : nul - start));
        if (nul == std::string::npos)
            break;
        start = nul + 1;
    }
    return pieces;
}
} // namespace

bool CIniFile::SetFileName(const std::string& path)
{
    // Stored even when the result is false, so later calls use the new path either way.
    m_strPath = path;
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

bool CIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    return platform::WriteProfileString(section, key, value, m_strPath);
}

bool CIniFile::SectionHasKeys(const std::string& section)
{
    const std::string list = platform::ReadProfileSection(section, m_strPath, kListSize);
    // Tests the raw list, since SplitList returns at least one piece even for an empty section.
    return !list.empty() && list[0] != '\0';
}

int CIniFile::GetSectionNames(std::vector<std::string>& names)
{
    names = SplitList(platform::ReadProfileSectionNames(m_strPath, kListSize));
    return static_cast<int>(names.size());
}

int CIniFile::GetSection(const std::string& section, std::vector<std::string>& keys,
                         std::vector<std::string>& values)
{
    keys.clear();
    values.clear();
    for (const auto& piece : SplitList(platform::ReadProfileSection(section, m_strPath, kListSize)))
    {
        // Only the first "=" separates: "a=b=c" gives key "a" and value "b=c". Both vectors grow
        // together, so equal indexes belong to one entry.
        const auto eq = piece.find('=');
        keys.push_back(eq == std::string::npos ? std::string() : piece.substr(0, eq));
        values.push_back(eq == std::string::npos ? piece : piece.substr(eq + 1));
    }
    return static_cast<int>(keys.size());
}
