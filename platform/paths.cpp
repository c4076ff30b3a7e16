/*
 * Keeps one program folder string under a mutex, worked out on the first request unless it was set
 * before, and hands out copies.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace platform
{
namespace
{
std::mutex g_lock;
std::string g_folder;

std::string WithSlash(std::string s)
{
    // An empty string becomes "/", so a stored folder is never empty and ProgramFolder can read
    // emptiness as "not chosen yet".
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

std::string DefaultFolder()
{
    if (const char* home = std::getenv("ORVIX_HOME"); home && *home)
        return WithSlash(home);
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable executable link, the working directory at that moment is used.
    if (ec)
        return WithSlash(std::filesystem::current_path().string());
    return WithSlash(exe.parent_path().string());
}
} // namespace

std::string ProgramFolder()
{
    std::lock_guard lock(g_lock);
    if (g_folder.empty())
        g_folder = DefaultFolder();
    return g_folder;
}

void SetProgramFolder(const std::string& folder)
{
    std::lock_guard lock(g_lock);
    g_folder = WithSlash(folder);
}

} // namespace platform
