/*
 * Keeps a second copy from running by an exclusive flock on a file whose descriptor the object
 * owns. Create gets the path from LockFilePath, which takes its folder from RuntimeFolder, and
 * tries the lock without waiting. The destructor closes the descriptor, which releases the lock;
 * the file itself stays on disk.
 */
#include "platform/singleinstance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

std::string RuntimeFolder()
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    struct stat st
    {
    };
    std::string folder = (dir && *dir && stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) ? dir : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string SingleInstance::LockFilePath(const std::string& name)
{
    std::string file;
    for (char c : name)
    {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '.' || c == '-' || c == '_';
        // A slash is replaced too, so "a/b" becomes "a_b" and a name cannot add folders to the
        // path.
        file += plain ? c : '_';
    }
    // /tmp is shared by every user; keep one user's lock out of another's way.
    return RuntimeFolder() + "orvix-" + std::to_string(getuid()) + "-" + file + ".lock";
}

std::unique_ptr<SingleInstance> SingleInstance::Create(const std::string& name, bool& alreadyExisted)
{
    alreadyExisted = false;
    // O_CLOEXEC: programs we start (port mapper, updater) must not inherit the lock.
    int fd = open(LockFilePath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::unique_ptr<SingleInstance>(new SingleInstance(-1));
    int rc;
    do
        rc = flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc != 0)
    {
        // errno must be read before close, which may change it. Only a lock held elsewhere counts
        // as existing; after another error the object holds -1 and the flag stays false.
        alreadyExisted = (errno == EWOULDBLOCK);
        close(fd);
        fd = -1;
    }
    return std::unique_ptr<SingleInstance>(new SingleInstance(fd));
}

SingleInstance::~SingleInstance()
{
    if (m_fd >= 0)
        close(m_fd);
}

} // namespace platform
