/*
 * Checks the update password, finds an update folder on the media, and verifies and installs the
 * package in it. Verify starts from one expected digest: it covers the list, and the list in turn
 * holds the size and digest of each file. The checked contents stay in m_files, and Install writes
 * from there without reading the medium again, so Verify must succeed before Install. Fail empties
 * m_files, which makes Install refuse after a failed check.
 */
#include "menus/system/updatepackage.h"

#include <QCryptographicHash>
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "core/datapath.h"
#include "platform/replacingfile.h"

namespace fs = std::filesystem;

namespace
{
// Limits far above any real package, so that a damaged medium cannot make
// the program read without end.
constexpr std::uintmax_t kMaxListBytes = 1u << 20;
constexpr std::uintmax_t kMaxPackageBytes = std::uintmax_t(512) << 20;
// Also bounds the duplicate search in Verify, which walks the earlier targets for each new line.
constexpr std::size_t kMaxFiles = 4096;

bool IsHex64(const std::string& s)
{
    return s.size() == 64 && std::all_of(s.begin(), s.end(), [](char c) { return std::isxdigit((unsigned char)c); });
}

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower((unsigned char)c));
    return s;
}

bool SameText(const std::string& a, const std::string& b)
{
    // Constant time for equal lengths: no early exit on the first difference.
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= (unsigned char)(a[i] ^ b[i]);
    return diff == 0;
}

// Reads a regular file (not a link) of at most limit bytes.
bool ReadFile(const fs::path& path, std::uintmax_t limit, std::string& out)
{
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(st))
        return false;
    // The size is taken once and fixes how much is read: a file that grows afterwards is not read
    // past it.
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec || size > limit)
        return false;
    const int fd = platform::OpenRegularFileForReading(path.string());
    if (fd < 0)
        return false;
    out.assign(std::size_t(size), '\0');
    std::size_t done = 0;
    while (done < out.size())
    {
        // read may deliver less than asked for, so the loop goes on from done until the size is
        // reached, the file ends or an error occurs.
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::close(fd);
    // A short read still returns true with the bytes it got; Verify notices through the size or
    // digest comparison.
    out.resize(done);
    return true;
}

// A path of the list: relative, with plain parts only.
bool IsPlainRelativePath(const std::string& p)
{
    if (p.empty() || p.front() == '/' || p.find('\\') != std::string::npos || p.find(':') != std::string::npos)
        return false;
    if (std::any_of(p.begin(), p.end(), [](char c) { return (unsigned char)c < 32; }))
        return false;
    // Taken part by part, so that a/../b is refused while a name such as a..b passes.
    for (const fs::path& part : fs::path(p))
        if (part.empty() || part == "." || part == "..")
            return false;
    return p.back() != '/';
}
} // namespace

std::string Sha256Hex(const std::string& bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// The salt must not hold a colon, since CheckUpdatePassword ends it at the first one after the
// prefix: salt a:b would be read back as a, and the rest would not pass as a digest.
std::string UpdatePasswordSetting(const std::string& password, const std::string& salt)
{
    return "sha256:" + salt + ":" + Sha256Hex(salt + password);
}

bool CheckUpdatePassword(const std::string& typed, const std::string& setting)
{
    const std::string prefix = "sha256:";
    // rfind with position 0 tests only the start of the string, so a setting without the prefix
    // matches no password.
    if (setting.rfind(prefix, 0) != 0)
        return false;
    const std::size_t colon = setting.find(':', prefix.size());
    if (colon == std::string::npos)
        return false;
    const std::string salt = setting.substr(prefix.size(), colon - prefix.size());
    const std::string digest = Lower(setting.substr(colon + 1));
    return IsHex64(digest) && SameText(Sha256Hex(salt + typed), digest);
}

std::string FindUpdateFolder(const std::vector<std::string>& mediaRoots)
{
    for (auto root = mediaRoots.rbegin(); root != mediaRoots.rend(); ++root)
    {
        const fs::path folder = fs::path(*root) / kUpdateFolderName;
        std::error_code ec;
        // symlink_status does not follow links, so a link to a folder is passed over.
        if (!fs::is_directory(fs::symlink_status(folder, ec)))
            continue;
        // Found once it holds anything, sub-folders included.
        if (fs::directory_iterator(folder, ec) != fs::directory_iterator() && !ec)
            return folder.string();
    }
    return {};
}

bool CUpdatePackage::Fail(const std::string& reason)
{
    m_files.clear();
    m_reason = reason;
    return false;
}

bool CUpdatePackage::Verify(const std::string& folder, const std::string& expectedDigest,
                            const std::string& programFolder)
{
    m_files.clear();
    m_reason.clear();
    const std::string expected = Lower(expectedDigest);
    if (!IsHex64(expected))
        return Fail("No update digest is set (UpdateDigest).");
    std::string list;
    if (!ReadFile(fs::path(folder) / kUpdateListName, kMaxListBytes, list))
        return Fail(std::string("The package has no readable ") + kUpdateListName + ".");
    if (!SameText(Sha256Hex(list), expected))
        return Fail("The package's digest does not match the update digest.");

    std::istringstream lines(list);
    std::string line;
    std::uintmax_t total = 0;
    std::vector<std::string> targets;
    while (std::getline(lines, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        if (m_files.size() >= kMaxFiles)
            return Fail("The package lists too many files.");
        const std::size_t a = line.find(' ');
        // Only the first two spaces separate fields, so a path may contain spaces: after digest
        // and size, my file.bin stays whole.
        const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
        if (b == std::string::npos)
            return Fail("A line of the package list is malformed.");
        const std::string digest = Lower(line.substr(0, a));
        const std::string sizeText = line.substr(a + 1, b - a - 1);
        const std::string rel = line.substr(b + 1);
        if (!IsHex64(digest) || sizeText.empty() || sizeText.size() > 12 ||
            !std::all_of(sizeText.begin(), sizeText.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return Fail("A line of the package list is malformed.");
        // At most 12 digits, checked above, keep stoull from throwing and, with the package limit,
        // total from overflowing.
        const std::uintmax_t size = std::stoull(sizeText);
        if (!IsPlainRelativePath(rel))
            return Fail("The package names a path outside the program folder: " + rel);
        std::string target, source;
        if (!ConfineToFolders(rel, programFolder, {programFolder}, target) ||
            !ConfineToFolders(rel, folder, {folder}, source))
            return Fail("The package names a path outside the program folder: " + rel);
        // Compared as resolved targets, not as listed text, so what counts is the place a file is
        // written to.
        if (std::find(targets.begin(), targets.end(), target) != targets.end())
            return Fail("The package names a file twice: " + rel);
        // The listed size is added before the file is read: with 400 MiB accepted, a 200 MiB entry
        // makes 600, above the 512 MiB limit, and is refused unread.
        total += size;
        if (total > kMaxPackageBytes)
            return Fail("The package is too large.");
        File f;
        f.path = target;
        // The listed size is the read limit, so a larger file fails without being read; the
        // comparison after it catches a shorter one.
        if (!ReadFile(fs::path(folder) / rel, size, f.bytes) || f.bytes.size() != size)
            return Fail("A file of the package is missing or of the wrong size: " + rel);
        if (!SameText(Sha256Hex(f.bytes), digest))
            return Fail("A file of the package does not match its digest: " + rel);
        std::error_code ec;
        const fs::perms perms = fs::status(fs::path(folder) / rel, ec).permissions();
        f.executable = (perms & fs::perms::owner_exec) != fs::perms::none;
        targets.push_back(target);
        m_files.push_back(std::move(f));
    }
    if (m_files.empty())
        return Fail("The package lists no file.");
    return true;
}

bool CUpdatePackage::Install()
{
    if (m_files.empty())
        return Fail("Nothing verified to install.");
    std::vector<std::unique_ptr<platform::ReplacingFile>> staged;
    for (const File& f : m_files)
    {
        std::error_code ec;
        fs::create_directories(fs::path(f.path).parent_path(), ec);
        auto out = std::make_unique<platform::ReplacingFile>(f.path);
        // Returning here destroys the staged files without a Commit, so a full disk or a refused
        // write is met before the first target changes.
        if (!out->Open() || !out->Write(f.bytes.data(), f.bytes.size()))
            return Fail("Cannot write " + f.path + ": nothing was replaced.");
        staged.push_back(std::move(out));
    }
    for (std::size_t i = 0; i < staged.size(); ++i)
    {
        // Files committed before a failing one stay in place, and Fail clears m_files, so another
        // attempt needs a new Verify.
        if (!staged[i]->Commit())
            return Fail("Cannot replace " + m_files[i].path + ".");
        if (m_files[i].executable)
        {
            std::error_code ec;
            fs::permissions(m_files[i].path,
                            fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                            fs::perm_options::add, ec);
        }
    }
    return true;
}
