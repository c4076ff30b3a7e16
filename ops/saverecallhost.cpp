/*
 * Keeps the installed host and the file-dialog handler for the whole program, and supplies the
 * default host's behaviour. The host is looked up on each SaveRecallHost call and is not owned
 * here, so it must be uninstalled before it is destroyed.
 */
#include "ops/saverecallhost.h"

#include <filesystem>

CSaveRecallHost::~CSaveRecallHost() = default;

void CSaveRecallHost::PostRecall(const std::string&, bool, std::function<void()> carriedOut)
{
    // Nothing to post: nothing is left to wait for.
    if (carriedOut)
        carriedOut();
}

std::string CSaveRecallHost::GetStateName(int i) const
{
    if (i < 0 || i >= int(m_names.size()))
        return {};
    const std::string& name = m_names[size_t(i)];
    // Index 0 without a name reads "State1", as slots count from 1.
    return name.empty() ? DefaultStateName(i + 1) : name;
}

void CSaveRecallHost::SetStateName(int i, const std::string& name)
{
    if (i >= 0 && i < int(m_names.size()))
        m_names[size_t(i)] = name;
}

namespace
{
CSaveRecallHost* g_host = nullptr;
FileChoiceHandler g_fileChoice;
} // namespace

FileChoiceHandler SetFileChoiceHandler(FileChoiceHandler handler)
{
    // After the swap the parameter holds the previous handler, which the caller can put back
    // later.
    std::swap(g_fileChoice, handler);
    return handler;
}

std::optional<std::optional<std::string>> HandledFileChoice(const FileChoice& choice)
{
    // An empty outer optional means no handler; an empty inner one is the handler's own cancel.
    if (!g_fileChoice)
        return std::nullopt;
    return g_fileChoice(choice);
}

CSaveRecallHost& SaveRecallHost()
{
    static CSaveRecallHost fallback;
    return g_host ? *g_host : fallback;
}

void SetSaveRecallHost(CSaveRecallHost* host)
{
    g_host = host;
}

std::string DefaultStateName(int slot)
{
    return "State" + std::to_string(slot);
}

std::string FolderFile(const std::string& folder, const std::string& name)
{
    // An empty folder must not gain a separator, which would make the name a root path.
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

std::optional<std::string> CSaveRecallHost::ChooseFile(const FileChoice& choice)
{
    if (auto answer = HandledFileChoice(choice))
        return *answer;
    return std::nullopt;
}
