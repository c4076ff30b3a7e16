#pragma once

#include <string>
#include <vector>

// A small wrapper around one INI file (used by the calibration-kit files).
class CIniFile
{
  public:
    static constexpr std::size_t kListSize = 65535; // a whole section or section list
    static constexpr std::size_t kEntrySize = 260;  // one name or entry

    CIniFile() = default;
    virtual ~CIniFile() = default;

    // Stores the path; true only when it names an existing file (not a folder).
    bool SetFileName(const std::string& path);
    const std::string& FileName() const { return m_strPath; }

    bool WriteString(const std::string& section, const std::string& key, const std::string& value);
    // True when the section exists with at least one key.
    bool SectionHasKeys(const std::string& section);
    // The section names in file order; a file without sections gives one
    // empty name. Returns their number.
    int GetSectionNames(std::vector<std::string>& names);
    // The section's entries in file order, split at the first "=" (an entry
    // without "=" gives an empty key and the whole entry as value). A section
    // without entries gives one empty pair. Returns their number.
    int GetSection(const std::string& section, std::vector<std::string>& keys,
                   std::vector<std::string>& values);

  private:
    std::string m_strPath;
};
