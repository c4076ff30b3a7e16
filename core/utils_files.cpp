/*
 * Folder and file helpers on std::filesystem that report failure through their return value, with
 * filesystem errors kept in an error_code instead of thrown. The folder calls first strip one
 * trailing separator, and CopyFileToFolder uses PathIsFolder and CreateFolderPath to make the
 * target's folder before it copies.
 */
#include "core/utils.h"


#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

std::string WithoutTrailingSeparator(const std::string& path)
{
    // Strips one separator only, so "/" becomes empty and the callers handle that case themselves.
    if (!path.empty() && (path.back() == '/' || path.back() == '\\'))
        return path.substr(0, path.size() - 1);
    return path;
}

} // namespace

bool CUtils::PathIsFolder(const std::string& path)
{
    const std::string folder = WithoutTrailingSeparator(path);
    if (folder.empty())
        return path == "/";
    std::error_code ec;
    return fs::is_directory(folder, ec);
}

bool CUtils::CreateFolderPath(const std::string& path)
{
    if (PathIsFolder(path))
        return true;
    const std::string folder = WithoutTrailingSeparator(path);
    // Create each level in turn, at every "/" and at the end.
    for (size_t i = 1; i <= folder.size(); ++i)
    {
        // "a/b/c" creates "a", "a/b" and "a/b/c"; errors of single levels are dropped because the
        // final PathIsFolder decides.
        if (i == folder.size() || folder[i] == '/')
        {
            std::error_code ec;
            fs::create_directory(folder.substr(0, i), ec);
        }
    }
    return PathIsFolder(path);
}

int CUtils::DeleteFolderTree(const std::string& path)
{
    const std::string folder = WithoutTrailingSeparator(path);
    std::error_code ec;
    // symlink_status looks at the link itself, so a link to a folder is refused.
    if (folder.empty() || !fs::is_directory(fs::symlink_status(folder, ec)))
        return 0;
    // remove_all does not follow symbolic links out of the tree.
    fs::remove_all(folder, ec);
    return !ec && !fs::exists(fs::symlink_status(folder, ec)) ? 1 : 0;
}

int CUtils::CopyFileToFolder(const std::string& source, const std::string& target, int failIfExists)
{
    const size_t slash = target.rfind('/');
    if (slash != std::string::npos)
    {
        // The slash stays on, so a target such as "/x" gives "/", which PathIsFolder accepts.
        const std::string folder = target.substr(0, slash + 1);
        if (!PathIsFolder(folder))
            CreateFolderPath(folder);
    }
    std::error_code ec;
    // Without overwrite_existing an existing target makes copy_file fail, which returns 0.
    const auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
    return fs::copy_file(source, target, options, ec) && !ec ? 1 : 0;
}
