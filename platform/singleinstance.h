#pragma once

#include <memory>
#include <string>

namespace platform
{

// The named single-instance object that tells a second copy of the program
// from the first, across processes. Held as an flock() on a lock file in the
// user's runtime folder; the kernel drops the lock when the process ends,
// however it ends.
class SingleInstance
{
  public:
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    ~SingleInstance();

    // Opens the object of that name. alreadyExisted is set when another live
    // process holds it. Never null: when the lock file cannot be used at all
    // the object reports "not existing" so that the program still starts.
    static std::unique_ptr<SingleInstance> Create(const std::string& name, bool& alreadyExisted);

    // The lock file used for a name (its characters outside [A-Za-z0-9._-]
    // become '_').
    static std::string LockFilePath(const std::string& name);

  private:
    explicit SingleInstance(int fd) : m_fd(fd) {}
    int m_fd;
};

// $XDG_RUNTIME_DIR when it names a folder, else /tmp; ends with "/".
std::string RuntimeFolder();

} // namespace platform
