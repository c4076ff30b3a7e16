#include "platform/replacingfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fdio.h"

namespace platform
{
namespace
{

std::atomic<unsigned> g_tempCounter{0};

constexpr const char* kTemporaryPrefix = ".~replacing.";

// The first read of a file whose size says nothing (0, as for files whose
// contents are made as they are read).
constexpr std::uint64_t kFirstReadBytes = 65536;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}

bool AllDigits(const std::string& s)
{
    if (s.empty() || s.size() > 18)
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// The writer's pid of a temporary file of ours, or 0 when the entry is not
// one: "<kTemporaryPrefix><pid>.<n>", and "<name>.~<pid>.<n>" as earlier
// versions named them beside their target.
pid_t TemporaryOwner(const std::string& entry, const std::string& name)
{
    std::string rest;
    const std::string ownPrefix = kTemporaryPrefix;
    const std::string oldPrefix = name + ".~";
    if (entry.size() > ownPrefix.size() && entry.compare(0, ownPrefix.size(), ownPrefix) == 0)
        rest = entry.substr(ownPrefix.size());
    else if (entry.size() > oldPrefix.size() && entry.compare(0, oldPrefix.size(), oldPrefix) == 0)
        rest = entry.substr(oldPrefix.size());
    else
        return 0;
    const size_t dot = rest.find('.');
    if (dot == std::string::npos || !AllDigits(rest.substr(0, dot)) || !AllDigits(rest.substr(dot + 1)))
        return 0;
    const long long pid = std::atoll(rest.substr(0, dot).c_str());
    return pid > 0 && pid <= 0x7fffffff ? pid_t(pid) : 0;
}

// A killed writer leaves its temporary file behind; only files whose writer
// no longer runs are removed, so a save in progress elsewhere is never hit.
void RemoveStaleTemporaries(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const std::string name = NameOf(path);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* e = ::readdir(dir))
    {
        const pid_t owner = TemporaryOwner(e->d_name, name);
        if (owner == 0 || owner == ::getpid())
            continue;
        if (::kill(owner, 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

// As the system the program comes from: a file without write permission is
// not overwritten, even by a user who could rename over it.
bool IsReadOnly(const std::string& path, const struct stat& st)
{
    return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

} // namespace

ReplacingFile::ReplacingFile(std::string path) : m_path(std::move(path)) {}

ReplacingFile::~ReplacingFile()
{
    Abandon();
}

bool ReplacingFile::Open()
{
    if (m_fd >= 0 || m_path.empty())
    {
        errno = EINVAL;
        return false;
    }
    struct stat st
    {
    };
    const bool exists = ::stat(m_path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
    {
        errno = EISDIR;
        return false;
    }
    if (exists && IsReadOnly(m_path, st))
    {
        errno = EACCES;
        return false;
    }
    RemoveStaleTemporaries(m_path);
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt)
    {
        // A short name of its own in the target's folder: a target name of
        // the longest length the file system takes still gets one.
        m_tempPath = FolderOf(m_path) + "/" + kTemporaryPrefix + std::to_string(::getpid()) + "." +
                     std::to_string(g_tempCounter++);
        m_fd = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0)
    {
        m_tempPath.clear();
        return false;
    }
    if (exists)
        ::fchmod(m_fd, st.st_mode & 07777);
    m_failed = false;
    m_written = 0;
    return true;
}

bool ReplacingFile::Write(const void* data, std::size_t count)
{
    if (m_fd < 0 || m_failed)
        return false;
    if (!WriteAll(m_fd, data, count))
        m_failed = true;
    else
        m_written += count;
    return !m_failed;
}

bool ReplacingFile::WriteAt(const void* data, std::size_t count, std::uint64_t offset)
{
    if (m_fd < 0 || m_failed)
        return false;
    if (offset > m_written || count > m_written - offset ||
        !WriteAllAt(m_fd, data, count, off_t(offset)))
        m_failed = true;
    return !m_failed;
}

bool ReplacingFile::Commit()
{
    if (m_fd < 0)
        return false;
    bool ok = !m_failed && ::fsync(m_fd) == 0;
    ok = ::close(m_fd) == 0 && ok;
    m_fd = -1;
    if (!ok || ::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
    {
        Abandon();
        return false;
    }
    m_tempPath.clear();
    SyncFolder(FolderOf(m_path));
    return true;
}

void ReplacingFile::Abandon()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
}

bool ReplaceFileContents(const std::string& path, const std::string& data)
{
    ReplacingFile file(path);
    return file.Open() && file.Write(data.data(), data.size()) && file.Commit();
}

int OpenRegularFileForReading(const std::string& path)
{
    // Non-blocking open: a FIFO without a writer would hold open(2) for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::uint64_t maxBytes)
{
    const int fd = OpenRegularFileForReading(path);
    if (fd < 0)
        return std::nullopt;
    struct stat st
    {
    };
    const std::uint64_t size = ::fstat(fd, &st) == 0 && st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
    if (size > maxBytes)
    {
        ::close(fd);
        errno = EFBIG;
        return std::nullopt;
    }
    // At most one byte beyond the bound is ever read: a file that reached it
    // is refused, whatever its size said.
    const std::uint64_t limit = maxBytes < UINT64_MAX ? maxBytes + 1 : maxBytes;
    // Straight into the result: one byte more than the file's size lets a
    // file that did not grow end with a single read.
    std::string data(std::size_t(std::min(size > 0 ? size + 1 : kFirstReadBytes, limit)), '\0');
    std::size_t used = 0;
    bool failed = false;
    for (;;)
    {
        if (used == data.size())
        {
            if (used >= limit)
                break;
            data.resize(std::size_t(std::min<std::uint64_t>(2 * std::uint64_t(data.size()), limit)));
        }
        const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        failed = n < 0;
        if (n <= 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    const int readErrno = errno;
    ::close(fd);
    if (failed)
    {
        errno = readErrno;
        return std::nullopt;
    }
    if (used > maxBytes)
    {
        errno = EFBIG;
        return std::nullopt;
    }
    data.resize(used);
    return data;
}

std::string KeepAside(const std::string& path)
{
    for (int n = 1; n <= 99; ++n)
    {
        const std::string aside = path + ".bad" + (n == 1 ? std::string() : std::to_string(n));
        // Never over an earlier damaged copy.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno != EEXIST)
            return {};
    }
    return {};
}
} // namespace platform
