#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Settings files in the classic INI form: "[section]" lines and "key=value"
// lines. Section and key names match without regard to case; values are 8-bit
// text. Files are read with LF or CR LF line ends and written with CR LF. A
// UTF-8 byte order mark at the start of a file, as some editors write it, is
// no part of its first line, and a rewritten file keeps it.
// A file is parsed once and kept while it is unchanged (same inode, size and
// times), so reading many keys costs one pass over the file. Only regular
// files of at most kMaxSettingsFileBytes are read.
namespace platform
{

// Working sizes of the callers: one entry, and a whole section or section list.
constexpr std::size_t kProfileEntrySize = 260;
constexpr std::size_t kProfileListSize = 65535;

// The largest settings file read, whole, in one pass: room for
// kMaxSettingsEntries entries each as long as the longest text a reader takes
// (a section list), about 64 MB. The program's own files are far smaller (a
// kit of 20 standards is a few KB, SysConfig.dat about 1 KB). A larger file,
// or one that is no regular file, reads as missing and is not written over.
constexpr std::size_t kMaxSettingsEntries = 1024;
constexpr std::uint64_t kMaxSettingsFileBytes = std::uint64_t(kMaxSettingsEntries) * (kProfileListSize + 1);

// The value of key in section, or def when the file, the section or the key is
// missing. Blanks around the value and one pair of matching quotes around it are
// removed, as are trailing blanks of def. The result is cut to size - 1
// characters (it would not fit the caller's buffer with its terminator).
std::string ReadProfileString(const std::string& section, const std::string& key, const std::string& def,
                              const std::string& path, std::size_t size = kProfileEntrySize);

// One reading of a settings file, parsed once, answering the reads above as
// the file stood then. A caller reading many keys at once (start-up) reads
// the file at most once this way, however large it is and however recently
// it changed.
class ProfileSnapshot
{
  public:
    explicit ProfileSnapshot(const std::string& path);
    ~ProfileSnapshot();
    ProfileSnapshot(const ProfileSnapshot&) = delete;
    ProfileSnapshot& operator=(const ProfileSnapshot&) = delete;

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def,
                           std::size_t size = kProfileEntrySize) const;
    // The section is in the file (with or without keys).
    bool HasSection(const std::string& section) const;

  private:
    std::shared_ptr<const struct ProfileParsedFile> m_file;
};

// A decimal integer as atoi reads it (leading blanks, sign, digits; 0 when
// there are none), clamped to the range of int.
int ClampedAtoi(const std::string& text);

// The value parsed by ClampedAtoi, or def when the key is missing.
int ReadProfileInt(const std::string& section, const std::string& key, int def, const std::string& path);

// The section names in file order, each ended by a NUL, the list ended by a
// second NUL ("A\0B\0\0"; a file without sections gives "\0\0"). When the list
// does not fit size bytes its last name is cut and the result still ends with
// two NULs.
std::string ReadProfileSectionNames(const std::string& path, std::size_t size = kProfileListSize);

// The entries of a section in file order, as for the names above; an entry is
// "key=value" (blanks around both removed), or the whole line when it has no
// "=". A missing section gives "\0\0".
std::string ReadProfileSection(const std::string& section, const std::string& path,
                               std::size_t size = kProfileListSize);

// Sets key in section: rewrites that key's line in place, or adds the key at
// the end of its section, or adds the section at the end of the file; every
// other line, comment and the order stay as they were. The file is created on
// first write. The new file replaces the old one in one step (temporary file in
// the same folder, then rename), so a reader never sees half a file. Names or a
// value holding a line break are refused: they would add lines of their own.
// False when the file could not be written.
bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                        const std::string& path);

struct ProfileEntry
{
    std::string section;
    std::string key;
    std::string value;
};

// The writes of WriteProfileString, in order, applied to the file in one
// replacement (as many single writes would leave it). Nothing is written when
// one entry is refused.
bool WriteProfileStrings(const std::vector<ProfileEntry>& entries, const std::string& path);

} // namespace platform
