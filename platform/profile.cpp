#include "platform/profile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform
{
namespace
{

std::string Trim(const std::string& s)
{
    const char* blanks = " \t";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

std::string TrimRight(const std::string& s)
{
    const auto last = s.find_last_not_of(" \t");
    return last == std::string::npos ? std::string() : s.substr(0, last + 1);
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

std::vector<std::string> ReadLines(const std::string& path, bool* exists = nullptr)
{
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    if (exists)
        *exists = static_cast<bool>(in);
    if (!in)
        return lines;
    std::string line;
    while (std::getline(in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string> SectionName(const std::string& line)
{
    const std::string t = Trim(line);
    if (t.empty() || t[0] != '[')
        return std::nullopt;
    const auto close = t.find(']');
    return Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

bool IsComment(const std::string& trimmed)
{
    return !trimmed.empty() && trimmed[0] == ';';
}

struct Entry
{
    std::string key;
    std::string value;
    bool hasEquals;
};

std::optional<Entry> ParseEntry(const std::string& line)
{
    const std::string t = Trim(line);
    if (t.empty() || IsComment(t))
        return std::nullopt;
    const auto eq = t.find('=');
    if (eq == std::string::npos)
        return Entry{{}, t, false};
    return Entry{Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)), true};
}

// Index range [first, last) of the body of the first section with that name.
std::optional<std::pair<std::size_t, std::size_t>> FindSection(const std::vector<std::string>& lines,
                                                               const std::string& section)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        const auto name = SectionName(lines[i]);
        if (!name || !SameName(*name, section))
            continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !SectionName(lines[end]))
            ++end;
        return std::make_pair(i + 1, end);
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<std::string>& lines, std::size_t first, std::size_t last,
                                   const std::string& key)
{
    for (std::size_t i = first; i < last; ++i)
    {
        const auto e = ParseEntry(lines[i]);
        if (e && e->hasEquals && SameName(e->key, key))
            return i;
    }
    return std::nullopt;
}

std::string Unquote(const std::string& v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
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

bool WriteAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size())
    {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReplaceFile(const std::string& path, const std::string& data)
{
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return false;
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    else
    {
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    const bool ok = WriteAll(fd, data) && fsync(fd) == 0;
    if (close(fd) != 0 || !ok || std::rename(tmp.c_str(), path.c_str()) != 0)
    {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string ReadProfileString(const std::string& section, const std::string& key, const std::string& def,
                              const std::string& path, std::size_t size)
{
    std::string value = TrimRight(def);
    const auto lines = ReadLines(path);
    if (const auto body = FindSection(lines, section))
        if (const auto at = FindKey(lines, body->first, body->second, key))
            value = Unquote(ParseEntry(lines[*at])->value);
    if (size == 0)
        return {};
    if (value.size() > size - 1)
        value.resize(size - 1);
    return value;
}

int ReadProfileInt(const std::string& section, const std::string& key, int def, const std::string& path)
{
    const auto lines = ReadLines(path);
    const auto body = FindSection(lines, section);
    if (!body)
        return def;
    const auto at = FindKey(lines, body->first, body->second, key);
    if (!at)
        return def;
    const std::string v = Unquote(ParseEntry(lines[*at])->value);
    return static_cast<int>(std::strtol(v.c_str(), nullptr, 10));
}

std::string ReadProfileSectionNames(const std::string& path, std::size_t size)
{
    std::vector<std::string> names;
    for (const auto& line : ReadLines(path))
        if (const auto name = SectionName(line))
            names.push_back(*name);
    return MakeList(names, size);
}

std::string ReadProfileSection(const std::string& section, const std::string& path, std::size_t size)
{
    std::vector<std::string> entries;
    const auto lines = ReadLines(path);
    if (const auto body = FindSection(lines, section))
        for (std::size_t i = body->first; i < body->second; ++i)
            if (const auto e = ParseEntry(lines[i]))
                entries.push_back(e->hasEquals ? e->key + "=" + e->value : e->value);
    return MakeList(entries, size);
}

bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value,
                        const std::string& path)
{
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) || key.empty())
        return false;
    std::lock_guard lock(WriteLock());
    bool exists = false;
    auto lines = ReadLines(path, &exists);
    const std::string entry = key + "=" + value;
    if (const auto body = FindSection(lines, section))
    {
        if (const auto at = FindKey(lines, body->first, body->second, key))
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
        lines.push_back("[" + section + "]");
        lines.push_back(entry);
    }
    std::string data;
    for (const auto& l : lines)
        data += l + "\r\n";
    // Rewriting a key with the text it already has leaves the file alone.
    if (exists && data == ReadAll(path))
        return true;
    return ReplaceFile(path, data);
}

} // namespace platform
