#include "remote/core/scpidecoder.h"

#include <mutex>

#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpiregistry.h"
#include "remote/core/scpitext.h"

ScpiNodeList ScpiHeaderNodes;

namespace
{
// The path is read by error pushes from any thread; it has its own lock.
std::mutex g_pathLock;
std::string g_headerPath;

void UpperCase(std::string& text, std::size_t end)
{
    for (std::size_t i = 0; i < end && i < text.size(); ++i)
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 32);
}

constexpr const char* kAny = nullptr;
using W = std::array<const char*, 5>;

constexpr ScpiHeaderRow kFormatRows[] = {
    {2, false, W{"BORD"}, 505, 504, ScpiParam::String},
    {2, false, W{"DATA"}, 503, 502, ScpiParam::String},
    {2, false, W{"PUSH"}, 506, 506, ScpiParam::String, 4, true},
    {2, false, W{"POP"}, 507, 507},
};

constexpr ScpiHeaderRow kInitiateRows[] = {
    {1, false, W{kAny}, 510, 510},
    {2, false, W{"IMM"}, 510, 510},
    {2, false, W{"CONT"}, 512, 511, ScpiParam::Bool},
};

constexpr ScpiHeaderRow kServiceRows[] = {
    {3, false, W{"CHAN", "ACT"}, 979, kScpiUndefined},
    {3, false, W{"CHAN", "COUN"}, 980, kScpiUndefined},
    {4, false, W{"CHAN", "TRAC", "ACT"}, 981, kScpiUndefined},
    {4, false, W{"CHAN", "TRAC", "COUN"}, 982, kScpiUndefined},
    {3, false, W{"PORT", "COUN"}, 983, kScpiUndefined},
    {3, false, W{"SWE", "POIN"}, 984, kScpiUndefined},
    {4, false, W{"SWE", "FREQ", "MAX"}, 985, kScpiUndefined},
    {4, false, W{"SWE", "FREQ", "MIN"}, 986, kScpiUndefined},
    {6, false, W{"POW", "AC", "OVER", "DET", "STAT"}, 988, kScpiUndefined},
};

constexpr ScpiHeaderRow kTriggerRows[] = {
    {1, false, W{kAny}, 1126, 1126},
    {2, false, W{"IMM"}, 1126, 1126},
    {2, false, W{"SING"}, 1127, 1127},
    {2, false, W{"SOUR"}, 1129, 1128, ScpiParam::String},
    {2, false, W{"POIN"}, 1133, 1132, ScpiParam::Bool},
    {2, false, W{"SCOP"}, 1131, 1130, ScpiParam::String},
    {2, false, W{"OUTP"}, 1139, 1138, ScpiParam::Bool},
    {3, false, W{"OUTP", "STAT"}, 1139, 1138, ScpiParam::Bool},
    {3, false, W{"OUTP", "POL"}, 1135, 1134, ScpiParam::String, 3},
    {3, false, W{"OUTP", "POS"}, 1137, 1136, ScpiParam::String, 3},
    {3, false, W{"EXT", "DEL"}, 1141, 1140},
    {3, false, W{"EXT", "LLAT"}, 1143, 1142, ScpiParam::Bool},
    {3, false, W{"EXT", "SLOP"}, 1145, 1144, ScpiParam::String},
};
} // namespace

std::string ScpiHeaderPath()
{
    std::lock_guard lock(g_pathLock);
    return g_headerPath;
}

void ScpiPrepareHeader(const ScpiNodeList& nodes)
{
    ScpiHeaderNodes = nodes;
    std::string path;
    for (std::size_t i = 0; i < ScpiHeaderNodes.size(); ++i)
    {
        std::string& node = ScpiHeaderNodes[i];
        const bool last = i + 1 == ScpiHeaderNodes.size();
        const std::size_t blank = last ? node.find(' ') : std::string::npos;
        UpperCase(node, blank == std::string::npos ? node.size() : blank);
        path += last ? node.substr(0, blank) : node + ':';
    }
    // The header is the client's text: errors show it printable and cut.
    std::string shown = ScpiPrintableText(path, kScpiShownHeaderMax) + "<Err>";
    {
        std::lock_guard lock(g_pathLock);
        g_headerPath = std::move(shown);
    }
}

const ScpiRootEntry* ScpiFindRoot()
{
    return ScpiCommandGroups().FindRoot(ScpiHeaderNodes);
}

int ScpiDecodeRoot(const ScpiRootEntry* entry, ScpiCommandRecord& record)
{
    if (!entry)
        return ScpiUndefinedHeader();
    if (entry->root->decode)
        return entry->root->decode(record);
    return ScpiDecodeByTable(entry->root->rows, record);
}

int ScpiDecodeHeader(const ScpiNodeList& nodes, ScpiCommandRecord& record)
{
    ScpiPrepareHeader(nodes);
    record.Reset();
    return ScpiDecodeRoot(ScpiFindRoot(), record);
}

int ScpiDecodeFormat(ScpiCommandRecord& record)
{
    return ScpiDecodeByTable(kFormatRows, record);
}

int ScpiDecodeInitiate(ScpiCommandRecord& record)
{
    ScpiGetHeaderSuffix(ScpiHeaderNodes.front(), 4, record.channel);
    if (!ScpiCheckChannel(record.channel))
        return 0;
    return ScpiDecodeByTable(kInitiateRows, record);
}

int ScpiDecodeService(ScpiCommandRecord& record)
{
    const int ok = ScpiDecodeByTable(kServiceRows, record);
    if (ok && record.code == 981)
        ScpiGetHeaderSuffix(ScpiHeaderNodes[1], 4, record.channel);
    return ok;
}

int ScpiDecodeTrigger(ScpiCommandRecord& record)
{
    if (ScpiHeaderNodes.size() >= 2 && ScpiNodeContains(1, "SEQ"))
        ScpiHeaderNodes.erase(ScpiHeaderNodes.begin() + 1);
    return ScpiDecodeByTable(kTriggerRows, record);
}
