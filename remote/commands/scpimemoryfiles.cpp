// MMEMory's files: client names resolved inside the program's data folders
// (one that would leave them is refused with -257 and nothing is read or
// written), files written on the user-interface thread, and the small file
// service (folders, delete, copy, catalog, transfer).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/appconfig.h"
#include "model/channel.h"
#include "ops/saverecallhost.h"
#include "remote/commands/scpimemory.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpireply.h"

namespace fs = std::filesystem;

namespace scpimemory
{
namespace
{
void MakeParent(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
}
} // namespace

// Control characters never name a file; a drive letter other than D (the
// State folder's drive) names no folder here.
bool Resolve(const std::string& name, const char* folder, std::string& path)
{
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return false;
    std::string rest = name;
    const char* base = folder;
    if (rest.size() >= 2 && rest[1] == ':')
    {
        if (rest[0] != 'D' && rest[0] != 'd')
            return false;
        rest = rest.substr(2);
        while (!rest.empty() && (rest.front() == '\\' || rest.front() == '/'))
            rest.erase(0, 1);
        base = "State";
    }
    return ScpiHost().ConfineDataPath(rest, base, path);
}

// A folder name: resolved as a file inside it would be.
bool ResolveFolder(const std::string& name, std::string& folder)
{
    std::string probe;
    if (name.empty() || !Resolve(name + "/probe", "", probe))
        return false;
    folder = fs::path(probe).parent_path().string();
    return true;
}

bool Exists(const std::string& path)
{
    std::error_code ec;
    return fs::exists(path, ec);
}

// The name checks every store and load makes first: -257 when too long or
// when it leaves the data folders.
bool NamePath(const std::string& name, const char* folder, std::size_t minLength, std::string& path)
{
    if (name.size() < minLength || name.size() > kMaxName || !Resolve(name, folder, path))
    {
        ScpiPushError(-257);
        return false;
    }
    return true;
}

void OnUi(const std::function<void()>& fn)
{
    ScpiHost().RunOnUiThread(fn);
}

// Writes the file on the user-interface thread, its folder made first
// unless `makeFolder` is false; a file that could not be written is
// reported.
void Write(const std::string& path, const std::function<bool()>& writer, bool makeFolder)
{
    if (makeFolder)
        MakeParent(path);
    bool written = false;
    OnUi([&] { written = writer(); });
    if (!written)
        ScpiPushError(-200, "File not written");
}

// The same, as an operation *OPC? waits for: complete once written.
void StoreWithOpc(const std::string& path, const std::function<bool(CSaveRecallHost&)>& writer,
                  bool makeFolder)
{
    CSaveRecallHost& host = SaveRecallHost();
    host.ResetOpcTaskEnd();
    Write(
        path, [&] { return writer(host); }, makeFolder);
    host.SignalOpcTaskEnd();
}

void MakeFolder(const std::string& name)
{
    std::string folder;
    if (name.size() > kMaxName || !ResolveFolder(name, folder))
    {
        ScpiPushError(-257);
        return;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
}

void Delete(const std::string& name)
{
    std::string path;
    const bool resolved = name.size() <= kMaxName && (Resolve(name, "", path) || ResolveFolder(name, path));
    if (!resolved)
    {
        ScpiPushError(-257);
        return;
    }
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec)))
    {
        ScpiPushError(-256);
        return;
    }
    // A link inside is removed, never what it points at.
    fs::remove_all(path, ec);
}

void Copy(const std::string& text)
{
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
    {
        ScpiPushError(-220);
        return;
    }
    auto without = [](std::string s, const char* drop)
    {
        s.erase(
            std::remove_if(s.begin(), s.end(), [drop](char c) { return std::strchr(drop, c) != nullptr; }),
            s.end());
        return s;
    };
    const std::string source = without(text.substr(0, comma), "\"");
    const std::string target = without(text.substr(comma + 1), "\",");
    std::string from, to;
    if (source.empty() || target.empty() || source.size() > kMaxName || !Resolve(source, "", from) ||
        !Resolve(target, "", to))
    {
        ScpiPushError(-257);
        return;
    }
    std::error_code ec;
    if (!fs::is_regular_file(from, ec))
    {
        ScpiPushError(-256);
        return;
    }
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
}

void Catalog(const std::string& name, std::string& reply)
{
    std::string folder;
    if (name == "\\" || name == "/")
        folder = Config().m_strProgramFolder;
    else if (!ResolveFolder(name, folder))
    {
        reply = "0,0";
        return;
    }
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
    {
        reply = "0,0";
        return;
    }
    const fs::space_info space = fs::space(folder, ec);
    const unsigned long long total = ec ? 0 : space.capacity, freeBytes = ec ? 0 : space.available;
    reply = std::to_string(total - std::min(total, freeBytes)) + "," + std::to_string(freeBytes) + ",";
    reply += ",.,,0,..,,0";
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
    {
        std::error_code sizeError;
        const std::uintmax_t size = e.is_regular_file(sizeError) ? e.file_size(sizeError) : 0;
        reply += ",," + e.path().filename().string() + ",," + std::to_string(sizeError ? 0 : size);
    }
}

void Transfer(const std::string& name)
{
    std::string path;
    if (name.size() > kMaxName || !Resolve(name, "", path))
    {
        ScpiPushError(-257);
        return;
    }
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
    {
        ScpiPushError(-256);
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    in.seekg(0, std::ios::end);
    const std::streamoff length = in.tellg();
    if (length <= 0 || std::uintmax_t(length) > kMaxTransfer)
    {
        ScpiPushError(-223);
        return;
    }
    in.seekg(0);
    std::vector<char> block(std::size_t(length) + 10);
    const char* format = length <= 999999 ? "#6%06lld" : length <= 9999999 ? "#7%07lld" : "#8%08lld";
    const int header = std::snprintf(block.data(), 11, format, static_cast<long long>(length));
    if (!in.read(block.data() + header, length))
        return;
    ScpiSendRaw(block.data(), header + length);
}
} // namespace scpimemory
