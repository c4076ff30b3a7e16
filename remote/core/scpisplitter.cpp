#include "remote/core/scpisplitter.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace
{
constexpr const char* kSpecialFrom = "FSIM:SEND:PMC:STAT OFF:SYST:ERR?";
constexpr const char* kSpecialTo = "FSIM:SEND:PMC:STAT OFF;SYST:ERR?";

constexpr std::array<const char*, 10> kEqualWords = {"IDN?", "OPC?", "STB?",   "CLS",  "WAI",
                                                     "RST",  "ABOR", "REMOTE", "STAT", "FORM"};
constexpr std::array<const char*, 3> kStatusWords = {"ESR", "ESE", "SRE"};
constexpr std::array<const char*, 11> kRootWords = {"CALC", "DISP", "INIT", "OUTP", "ROSC", "MMEM",
                                                    "SENS", "SERV", "SOUR", "SYST", "TRIG"};

// White space a program message may hold around each of its commands: before
// the header and between the last parameter and the separator.
constexpr std::string_view kWhiteSpace = " \t\r\v\f";

// A command without the white space around it. Blanks inside an unclosed
// quote at the end are the text's own and stay.
std::string_view TrimWhiteSpace(std::string_view command)
{
    const std::size_t first = command.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos)
        return {};
    command.remove_prefix(first);
    const bool openQuote = std::count(command.begin(), command.end(), '"') % 2 != 0;
    if (!openQuote)
        command = command.substr(0, command.find_last_not_of(kWhiteSpace) + 1);
    return command;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The texts between separators: "\n", "\r\n" and ';'. A ';' inside double
// quotes belongs to its text (a file name may hold one); a line feed always
// separates, since it ends the message on the link.
std::vector<std::string> CutAtSeparators(const std::string& text)
{
    std::vector<std::string> texts;
    std::string current;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
        {
            texts.push_back(std::move(current));
            current.clear();
            quoted = false;
            ++i;
            continue;
        }
        if (c == '\n' || (c == ';' && !quoted))
        {
            texts.push_back(std::move(current));
            current.clear();
            quoted = false;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        current += c;
    }
    texts.push_back(std::move(current));
    return texts;
}
} // namespace

bool ScpiIsCommandWord(const std::string& node, ScpiLink link)
{
    for (const char* w : kEqualWords)
        if (node == w)
            return true;
    for (const char* w : kStatusWords)
        if (link == ScpiLink::Vxi11 ? node == w : node.find(w) != std::string::npos)
            return true;
    for (const char* w : kRootWords)
        if (node.find(w) != std::string::npos)
            return true;
    return false;
}

void SplitHeaderNodes(const std::string& command, ScpiNodeList& nodes)
{
    nodes.clear();
    if (command.empty())
        return;
    const std::size_t start = (command[0] == ':' || command[0] == '*') ? 1 : 0;
    std::size_t firstQuote = std::string::npos, lastQuote = std::string::npos;
    int quotes = 0;
    for (std::size_t i = start; i < command.size(); ++i)
        if (command[i] == '"')
        {
            if (firstQuote == std::string::npos)
                firstQuote = i;
            lastQuote = i;
            ++quotes;
        }
    std::size_t protectedColon = std::string::npos;
    if (quotes > 0 && quotes % 2 == 0)
    {
        const std::size_t at = command.find(':', firstQuote);
        if (at != std::string::npos && at <= lastQuote)
            protectedColon = at;
    }
    std::string node;
    for (std::size_t i = start; i < command.size(); ++i)
    {
        if (command[i] == ':' && i != protectedColon)
        {
            nodes.push_back(std::move(node));
            node.clear();
            continue;
        }
        node += command[i];
    }
    if (!node.empty())
        nodes.push_back(std::move(node));
}

int SplitProgramMessage(const std::string& message, ScpiLink link, ScpiCommandList& commands, int& queryCount)
{
    std::string whole = message;
    ReplaceAll(whole, kSpecialFrom, kSpecialTo);
    const std::vector<std::string> texts = CutAtSeparators(whole);

    commands.clear();
    queryCount = 0;
    ScpiNodeList previousPath;
    const bool several = texts.size() > 1;
    for (std::size_t i = 0; i < texts.size(); ++i)
    {
        const std::string command(TrimWhiteSpace(texts[i]));
        if (command.size() <= 1)
            continue;
        if (command.find('?') != std::string::npos)
            ++queryCount;
        ScpiNodeList nodes;
        SplitHeaderNodes(command, nodes);
        // A common command ("*" header) neither takes the path nor sets it.
        const bool common = command.front() == '*';
        if (several && !common && !nodes.empty())
        {
            if (!ScpiIsCommandWord(nodes.front(), link))
            {
                ScpiNodeList full = previousPath;
                full.insert(full.end(), nodes.begin(), nodes.end());
                commands.push_back(std::move(full));
                continue;
            }
            // Every absolute header, the first one as well, sets the path
            // its relative followers take.
            if (nodes.size() >= 2)
                previousPath.assign(nodes.begin(), nodes.end() - 1);
        }
        commands.push_back(std::move(nodes));
    }
    return static_cast<int>(commands.size());
}
