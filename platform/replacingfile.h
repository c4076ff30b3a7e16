#pragma once

// Writing a file so that it is replaced whole or not at all: the new contents
// go to a temporary file in the target's folder (".~replacing.<pid>.<n>", short
// whatever the target's name), which
// Commit() syncs and renames over the target, then syncs the folder. Until
// then the previous file stays as it was; an object destroyed without Commit
// removes its temporary file.
//
// Open refuses a target that is not a regular file and one that is
// read-only, and removes temporary files of this naming left by writers that
// no longer run.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace platform
{

class ReplacingFile
{
  public:
    explicit ReplacingFile(std::string path);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False (errno set) when the target cannot be replaced or no temporary
    // file could be made.
    bool Open();
    bool IsOpen() const { return m_fd >= 0; }
    // False once any write failed; Commit then refuses.
    bool Write(const void* data, std::size_t count);
    // Overwrites bytes already written, at `offset` from the start; the
    // next Write still appends. False, and failed as above, when the range
    // was not written before or the write fails.
    bool WriteAt(const void* data, std::size_t count, std::uint64_t offset);
    // Stores the written contents under the target's name. False when
    // anything failed; the previous file is then untouched.
    bool Commit();
    // Drops the written contents; the previous file is untouched.
    void Abandon();

    const std::string& TemporaryPath() const { return m_tempPath; }

  private:
    std::string m_path;
    std::string m_tempPath;
    int m_fd = -1;
    bool m_failed = false;
    std::uint64_t m_written = 0;
};

// The whole contents in one step, as above.
bool ReplaceFileContents(const std::string& path, const std::string& data);

// Moves a damaged file out of the way without replacing anything: renamed
// to "<name>.bad", or "<name>.bad2" .. "<name>.bad99" when that is taken, so
// that a default written in its place loses nothing. The new path, or ""
// when it could not be renamed (the file is then where it was).
std::string KeepAside(const std::string& path);

// Opens a regular file for reading without blocking on a FIFO or device;
// -1 (errno EINVAL for other kinds of file) otherwise.
int OpenRegularFileForReading(const std::string& path);

// The whole contents of a regular file, opened as above; nothing when it is
// missing, not a regular file, cannot be read, or holds more than `maxBytes`
// (errno EFBIG; nothing beyond the bound is read or allocated, also for a
// file that grows while it is read). Each kind of file has its own bound,
// well above the largest file of that kind the program writes.
std::optional<std::string> ReadRegularFile(const std::string& path, std::uint64_t maxBytes);

} // namespace platform
