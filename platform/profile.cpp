#include "platform/profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "platform/nocase.h"
#include "platform/replacingfile.h"

namespace platform
{
namespace
{

std::string_view Trim(std::string_view s)
{
    const char* blanks = " \t";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

std::string TrimRight(const std::string& s)
{
    const auto last = s.find_last_not_of(" \t");
    return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

std::string Lower(std::string_view v)
{
    std::string s(v);
    for (char& c : s)
        c = AsciiLower(c);
    return s;
}

// The byte order mark an editor may put at the start of a UTF-8 text. It
// belongs to no line: "[CalKit]" after it is still the first section.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool StartsWithUtf8Mark(const std::string& data)
{
    return std::string_view(data).substr(0, kUtf8Mark.size()) == kUtf8Mark;
}

// The lines of a file's text, without the mark at its start.
std::vector<std::string_view> SplitLines(const std::string& data)
{
    std::vector<std::string_view> lines;
    std::size_t at = StartsWithUtf8Mark(data) ? kUtf8Mark.size() : 0;
    while (at < data.size())
    {
        std::size_t end = data.find('\n', at);
        const std::size_t next = end == std::string::npos ? data.size() : end + 1;
        if (end == std::string::npos)
            end = data.size();
        if (end > at && data[end - 1] == '\r')
            --end;
        lines.push_back(std::string_view(data).substr(at, end - at));
        at = next;
    }
    return lines;
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line)
{
    const std::string_view t = Trim(line);
    if (t.empty() || t[0] != '[')
        return std::nullopt;
    const auto close = t.find(']');
    return Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

bool IsComment(std::string_view trimmed)
{
    return !trimmed.empty() && trimmed[0] == ';';
}

struct Entry
{
    std::string_view key;
    std::string_view value;
    bool hasEquals;
};

std::optional<Entry> ParseEntry(std::string_view line)
{
    const std::string_view t = Trim(line);
    if (t.empty() || IsComment(t))
        return std::nullopt;
    const auto eq = t.find('=');
    if (eq == std::string_view::npos)
        return Entry{{}, t, false};
    return Entry{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)), true};
}

// Index range [first, last) of the body of the first section with that name.
std::optional<std::pair<std::size_t, std::size_t>> FindSection(const std::vector<std::string_view>& lines,
                                                               const std::string& section)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const auto name = SectionName(lines[i]);
        if (!name || !EqualsNoCase(*name, section))
            continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end]))
            ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<std::string_view>& lines, std::size_t first,
                                   std::size_t last, const std::string& key)
{
    for (std::size_t i = first; i < last; ++i)
    {
        const auto e = ParseEntry(lines[i]);
        if (e && e->hasEquals && EqualsNoCase(e->key, key))
            return i;
    }
    return std::nullopt;
}

std::string Unquote(std::string_view v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return std::string(v.substr(1, v.size() - 2));
    return std::string(v);
}

// Joins pieces into a NUL-separated, double-NUL-ended list of at most size bytes.
std::string MakeList(const std::vector<std::string>& pieces, std::size_t size)
{
    std::string list;
    for (const auto& p : pieces)
    {
        list += p;
        list += '\0';
    }
    if (list.empty())
        list += '\0';
    list += '\0';
    if (list.size() <= size)
        return list;
    if (size < 2)
        return std::string(size, '\0');
    list.resize(size - 2);
    list += std::string(2, '\0');
    return list;
}

std::mutex& WriteLock()
{
    static std::mutex lock;
    return lock;
}

bool HasLineBreak(const std::string& s)
{
    return s.find_first_of("\r\n") != std::string::npos;
}

} // namespace

// A file parsed once: its text split into lines and its sections (the first
// of each name). The keys of a section (the first of each name) are indexed
// on the first lookup in it, so reading many keys costs one pass over the
// file and a lookup each, and sections nobody asks for cost nothing more.
struct ProfileParsedFile
{
    std::string data;
    std::vector<std::string_view> lines;
    std::vector<std::string_view> sectionNames;
    struct Section
    {
        std::size_t first, last;
        std::optional<std::unordered_map<std::string, std::size_t>> keys;
    };
    mutable std::mutex keysLock;
    mutable std::unordered_map<std::string, Section> sections;
};

namespace
{

std::shared_ptr<const ProfileParsedFile> Parse(std::string data)
{
    auto file = std::make_shared<ProfileParsedFile>();
    file->data = std::move(data);
    file->lines = SplitLines(file->data);
    ProfileParsedFile::Section* current = nullptr;
    for (std::size_t i = 0; i < file->lines.size(); ++i)
    {
        const std::string_view line = file->lines[i];
        // Only a line whose first non-blank is "[" can start a section.
        const std::size_t lead = line.find_first_not_of(" \t");
        if (lead != std::string_view::npos && line[lead] == '[')
        {
            const std::string_view name = *SectionName(line);
            file->sectionNames.push_back(name);
            const auto [at, added] =
                file->sections.try_emplace(Lower(name), ProfileParsedFile::Section{i + 1, i + 1, {}});
            current = added ? &at->second : nullptr;
            continue;
        }
        if (current)
            current->last = i + 1;
    }
    return file;
}

// The line of the first key of that name in the section, or nothing.
std::optional<std::string_view> FindValueLine(const ProfileParsedFile& file, const std::string& section,
                                              const std::string& key)
{
    std::lock_guard lock(file.keysLock);
    const auto s = file.sections.find(Lower(section));
    if (s == file.sections.end())
        return std::nullopt;
    auto& keys = s->second.keys;
    if (!keys)
    {
        keys.emplace();
        for (std::size_t i = s->second.first; i < s->second.last; ++i)
            if (const auto e = ParseEntry(file.lines[i]); e && e->hasEquals)
                keys->try_emplace(Lower(e->key), i);
    }
    const auto k = keys->find(Lower(key));
    if (k == keys->end())
        return std::nullopt;
    return file.lines[k->second];
}

// What identifies one version of a file: a rename gives a new inode, an
// edit in place a new time or size.
struct FileVersion
{
    dev_t device;
    ino_t inode;
    off_t size;
    long long modifiedNs;
    long long changedNs;
    bool operator==(const FileVersion&) const = default;
};

std::optional<FileVersion> VersionOf(const std::string& path)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return FileVersion{st.st_dev, st.st_ino, st.st_size,
                       static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
                       static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec};
}

bool RecentlyModified(const FileVersion& version)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long nowNs = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    constexpr long long kMarginNs = 100000000LL;
    return version.modifiedNs > nowNs - kMarginNs;
}

struct CachedFile
{
    std::string path;
    FileVersion version;
    std::shared_ptr<const ProfileParsedFile> parsed;
};

// The few settings files the program reads, most recently used first.
constexpr std::size_t kCachedFiles = 8;
std::mutex g_cacheLock;
std::list<CachedFile> g_cache;

void ForgetParsedFile(const std::string& path)
{
    std::lock_guard lock(g_cacheLock);
    g_cache.remove_if([&](const CachedFile& c) { return c.path == path; });
}

// The parsed file, or an empty one when it cannot be read.
std::shared_ptr<const ProfileParsedFile> Parsed(const std::string& path)
{
    const auto version = VersionOf(path);
    if (!version)
    {
        ForgetParsedFile(path);
        static const auto empty = std::make_shared<const ProfileParsedFile>();
        return empty;
    }
    {
        std::lock_guard lock(g_cacheLock);
        for (auto it = g_cache.begin(); it != g_cache.end(); ++it)
            if (it->path == path && it->version == *version)
            {
                g_cache.splice(g_cache.begin(), g_cache, it);
                return it->parsed;
            }
    }
    auto data = ReadRegularFile(path, kMaxSettingsFileBytes);
    const bool readable = data.has_value();
    auto parsed = Parse(std::move(data).value_or(std::string()));
    // Kept only when the file did not change while it was read, and not
    // while its time is so recent that an edit in the same clock tick could
    // leave time and size as they are.
    if (readable && VersionOf(path) == version && !RecentlyModified(*version))
    {
        std::lock_guard lock(g_cacheLock);
        g_cache.remove_if([&](const CachedFile& c) { return c.path == path; });
        g_cache.push_front({path, *version, parsed});
        if (g_cache.size() > kCachedFiles)
            g_cache.pop_back();
    }
    return parsed;
}

} // namespace

int ClampedAtoi(const std::string& text)
{
    // strtol's range is wider than int; clamp instead of overflowing.
    const long v = std::strtol(text.c_str(), nullptr, 10);
    if (v > 2147483647L)
        return 2147483647;
    if (v < -2147483647L - 1)
        return -2147483647 - 1;
    return static_cast<int>(v);
}

ProfileSnapshot::ProfileSnapshot(const std::string& path) : m_file(Parsed(path)) {}

ProfileSnapshot::~ProfileSnapshot() = default;

std::string ProfileSnapshot::ReadString(const std::string& section, const std::string& key,
                                        const std::string& def, std::size_t size) const
{
    std::string value = TrimRight(def);
    if (const auto line = FindValueLine(*m_file, section, key))
        value = Unquote(ParseEntry(*line)->value);
    if (size == 0)
        return {};
    if (value.size() > size - 1)
        value.resize(size - 1);
    return value;
}

bool ProfileSnapshot::HasSection(const std::string& section) const
{
    return m_file->sections.find(Lower(section)) != m_file->sections.end();
}

std::string ReadProfileString(const std::string& section, const std::string& key, const std::string& def,
                              const std::string& path, std::size_t size)
{
    return ProfileSnapshot(path).ReadString(section, key, def, size);
}

int ReadProfileInt(const std::string& section, const std::string& key, int def, const std::string& path)
{
    const auto file = Parsed(path);
    const auto line = FindValueLine(*file, section, key);
    return line ? ClampedAtoi(Unquote(ParseEntry(*line)->value)) : def;
}

std::string ReadProfileSectionNames(const std::string& path, std::size_t size)
{
    const auto file = Parsed(path);
    return MakeList(std::vector<std::string>(file->sectionNames.begin(), file->sectionNames.end()), size);
}

std::string ReadProfileSection(const std::string& section, const std::string& path, std::size_t size)
{
    std::vector<std::string> entries;
    const auto file = Parsed(path);
    std::lock_guard lock(file->keysLock);
    if (const auto s = file->sections.find(Lower(section)); s != file->sections.end())
        for (std::size_t i = s->second.first; i < s->second.last; ++i)
            if (const auto e = ParseEntry(file->lines[i]))
                entries.push_back(e->hasEquals ? std::string(e->key) + "=" + std::string(e->value)
                                               : std::string(e->value));
    return MakeList(entries, size);
}

bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                        const std::string& path)
{
    return WriteProfileStrings({{section, key, value}}, path);
}

bool WriteProfileStrings(const std::vector<ProfileEntry>& entries, const std::string& path)
{
    for (const auto& e : entries)
        if (HasLineBreak(e.section) || HasLineBreak(e.key) || HasLineBreak(e.value) || e.key.empty())
            return false;
    std::lock_guard lock(WriteLock());
    const auto old = ReadRegularFile(path, kMaxSettingsFileBytes);
    // A file that is there but cannot be read is not replaced by the new
    // entries alone.
    if (!old && ::access(path.c_str(), F_OK) == 0)
        return false;
    // Views of the old lines; the new ones live in `added`, whose elements
    // never move.
    auto lines = old ? SplitLines(*old) : std::vector<std::string_view>();
    std::deque<std::string> added;
    for (const auto& e : entries)
    {
        const std::string_view entry = added.emplace_back(e.key + "=" + e.value);
        if (const auto body = FindSection(lines, e.section))
        {
            if (const auto at = FindKey(lines, body->first, body->second, e.key))
                lines[*at] = entry;
            else
            {
                // After the section's last non-blank line, so blank separators stay
                // between sections.
                std::size_t insertAt = body->second;
                while (insertAt > body->first && Trim(lines[insertAt - 1]).empty())
                    --insertAt;
                lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
            }
        }
        else
        {
            lines.push_back(added.emplace_back("[" + e.section + "]"));
            lines.push_back(entry);
        }
    }
    // The new text is the lines, each ended by CR LF, after the mark when
    // the file had one. Rewriting keys with the texts they already have
    // leaves the file alone.
    const bool marked = old && StartsWithUtf8Mark(*old);
    if (old)
    {
        std::size_t at = marked ? kUtf8Mark.size() : 0;
        bool same = true;
        for (std::size_t i = 0; same && i < lines.size(); ++i)
        {
            same = old->compare(at, lines[i].size(), lines[i]) == 0 &&
                   old->compare(at + lines[i].size(), 2, "\r\n") == 0;
            at += lines[i].size() + 2;
        }
        if (same && at == old->size())
            return true;
    }
    // Written in pieces: a large file is not copied once more in memory.
    ReplacingFile file(path);
    bool written = file.Open();
    std::string piece(marked ? kUtf8Mark : std::string_view());
    constexpr std::size_t kPiece = 1 << 16;
    for (std::size_t i = 0; written && i < lines.size(); ++i)
    {
        piece.append(lines[i]).append("\r\n");
        if (piece.size() >= kPiece || i + 1 == lines.size())
        {
            written = file.Write(piece.data(), piece.size());
            piece.clear();
        }
    }
    written = written && file.Commit();
    ForgetParsedFile(path);
    return written;
}

} // namespace platform
