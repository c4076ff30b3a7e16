/*
 * Turns file names from outside the program into full paths and accepts them only inside permitted
 * folders, and looks up the configured data folders, the drive D folder and the removable media
 * roots. A name passes from ConfineToDataFolders through ConfineToFolders, where Resolve makes
 * name and folder comparable and Inside compares them part by part. Nothing is cached: settings,
 * environment and disk are read again at every call, so a changed setting counts from the next
 * call on.
 */
#include "core/datapath.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/appconfig.h"
#include "core/utils.h"

namespace fs = std::filesystem;

namespace
{
// The path with every link followed and "." and ".." resolved. A link
// that leads nowhere (or into a loop) stays a link after the existing parts
// are followed: refused, since a file created through it would land where
// the link points, whatever folder that is.
bool Resolve(const fs::path& p, fs::path& out)
{
    std::error_code ec;
    out = fs::weakly_canonical(p, ec);
    if (ec)
        return false;
    // Walks the resolved path from its root, one part longer each time. symlink_status looks at
    // the link itself, where status would follow it and report a dangling link as a missing file.
    fs::path prefix;
    for (const fs::path& part : out)
    {
        prefix /= part;
        const fs::file_status s = fs::symlink_status(prefix, ec);
        if (fs::is_symlink(s))
            return false;
        if (ec || !fs::exists(s))
            break; // the rest does not exist: nothing more to follow
    }
    return true;
}

// Compares whole path parts, not characters, so "/data/lim2/a.csv" is not inside "/data/lim",
// although the text begins the same. Both paths must have gone through Resolve first, as a ".."
// left in either would be compared as a plain name.
bool Inside(const fs::path& file, const fs::path& folder)
{
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f)
    {
        if (d->empty() && std::next(d) == folder.end())
            break; // a trailing separator
        if (f == file.end() || *f != *d)
            return false;
    }
    // Something must follow: the folder itself is not a file name.
    return f != file.end() && !f->empty();
}
} // namespace

std::vector<std::string> DataFolders()
{
    const AppConfig& a = Config();
    std::vector<std::string> folders;
    // The list holds pointers, so that only the folders kept are copied. Unset folders are left
    // out here.
    for (const std::string* f :
         {&a.m_strStateFolder, &a.m_strCsvFolder, &a.m_strFixtureSimFolder, &a.m_strJpgFolder,
          &a.m_strSegmentFolder, &a.m_strLimitFolder, &a.m_strCalKitFolder, &a.m_strChannelFolder,
          &a.m_strFactoryFolder, &a.m_strAntennaFolder, &a.m_strEcalStdDataFolder})
        if (!f->empty())
            folders.push_back(*f);
    return folders;
}

bool ConfineToFolders(const std::string& name, const std::string& folder,
                      const std::vector<std::string>& permitted, std::string& out)
{
    if (name.empty() || name.find('\0') != std::string::npos || name.back() == '/' || name.back() == '\\')
        return false;
    // Names from the instrument's own file dialogs use "\".
    std::string slashed = name;
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    fs::path p(slashed);
    if (p.is_relative())
    {
        if (folder.empty())
            return false;
        // Joined before resolving, so ".." counts from `folder`: "../x.csv" in "/data/lim" becomes
        // "/data/x.csv", which passes only if a permitted folder holds it.
        p = fs::path(folder) / p;
    }
    fs::path resolved;
    if (!Resolve(p, resolved))
        return false;
    std::error_code ec;
    // Tested on the resolved path, so a link to a folder is refused too. A file that does not
    // exist yet passes, which lets a new file be named.
    if (fs::is_directory(resolved, ec))
        return false;
    for (const std::string& f : permitted)
    {
        fs::path base;
        // The folder is resolved like the name; otherwise a data folder reached through a link
        // would never match. One that cannot be resolved is skipped and the others still count.
        if (f.empty() || !Resolve(fs::path(f), base))
            continue;
        if (Inside(resolved, base))
        {
            // `out` is set only on success; after a refusal it keeps its old value.
            out = resolved.string();
            return true;
        }
    }
    return false;
}

bool ConfineToDataFolders(const std::string& name, const std::string& folder, std::string& out)
{
    return ConfineToFolders(name, folder, DataFolders(), out);
}

std::string DriveDFolder()
{
    const char* d = std::getenv("ORVIX_DRIVE_D");
    // The test for an empty value also ensures that back() below has a character to look at.
    if (!d || !*d || !CUtils::PathIsFolder(d))
        return {};
    std::string folder = d;
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::vector<std::string> RemovableMediaRoots()
{
    std::vector<std::string> roots;
    std::error_code ec;
    if (const char* listed = std::getenv("ORVIX_MEDIA"); listed && *listed)
    {
        std::string text = listed;
        for (size_t start = 0; start <= text.size();)
        {
            // The end of the text closes the last entry as a colon would. With "/a:/b" the first
            // pass takes "/a" and moves start to 3, the second takes "/b" and moves it to 6, past
            // the size of 5, which ends the loop.
            const size_t colon = std::min(text.find(':', start), text.size());
            const std::string root = text.substr(start, colon - start);
            if (!root.empty() && fs::is_directory(root, ec))
                roots.push_back(root);
            start = colon + 1;
        }
        // A list that is set replaces the default places, even when none of its entries is a
        // folder.
        return roots;
    }
    const char* user = std::getenv("USER");
    if (!user || !*user)
        return roots;
    for (const std::string& base : {std::string("/media/") + user, std::string("/run/media/") + user})
    {
        std::vector<std::string> found;
        // A base folder that is missing or unreadable sets ec, so the loop is not entered and the
        // base adds nothing.
        for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec))
                found.push_back(it->path().string());
        // Directory iteration has no defined order. Each base is sorted on its own, which keeps
        // the /media entries ahead of those from /run/media.
        std::sort(found.begin(), found.end());
        roots.insert(roots.end(), found.begin(), found.end());
    }
    return roots;
}

std::string LimitFolder()
{
    return Config().m_strLimitFolder;
}

std::string SegmentFolder()
{
    return Config().m_strSegmentFolder;
}

std::string FixtureSimFolder()
{
    return Config().m_strFixtureSimFolder;
}

std::string EcalStdDataFolder()
{
    return Config().m_strEcalStdDataFolder;
}
