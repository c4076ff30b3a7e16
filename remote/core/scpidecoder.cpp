/*
 * Turns the split nodes of one command into a decoded record. The nodes are copied into the record
 * and upper-cased, the registry looks up a root by them, and that root's table decodes the rest.
 * The order matters: the root search and the error texts both rely on the prepared header.
 */
#include "remote/core/scpidecoder.h"

#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpiregistry.h"
#include "remote/core/scpitext.h"

namespace
{
void UpperCase(std::string& text, std::size_t end)
{
    for (std::size_t i = 0; i < end && i < text.size(); ++i)
        if (text[i] >= 'a' && text[i] <= 'z')
            text[i] = static_cast<char>(text[i] - 32);
}

} // namespace

void ScpiPrepareHeader(const ScpiNodeList& nodes, ScpiCommandRecord& record)
{
    ScpiNodeList& header = record.header;
    header = nodes;
    std::string path;
    for (std::size_t i = 0; i < header.size(); ++i)
    {
        std::string& node = header[i];
        const bool last = i + 1 == header.size();
        // Only the last node is split at a blank, so a parameter keeps its case: "freq abc"
        // becomes "FREQ abc" and adds just "FREQ" to the path.
        const std::size_t blank = last ? node.find(' ') : std::string::npos;
        UpperCase(node, blank == std::string::npos ? node.size() : blank);
        path += last ? node.substr(0, blank) : node + ':';
    }
    // The header is the client's text: errors show it printable and cut.
    record.headerPath = ScpiPrintableText(path, kScpiShownHeaderMax) + "<Err>";
}

const ScpiRootEntry* ScpiFindRoot(const ScpiRegistry& registry, const ScpiCommandRecord& record)
{
    return registry.FindRoot(record.header);
}

int ScpiDecodeRoot(const ScpiRootEntry* entry, ScpiCommandRecord& record)
{
    // Opened before the null test so that the undefined-header error also finds this record's
    // path.
    const ScpiCommandScope scope(record);
    if (!entry)
        return ScpiUndefinedHeader(record.header);
    return ScpiDecodeByTable(record.header, entry->root->rows, record);
}

int ScpiDecodeHeader(const ScpiRegistry& registry, const ScpiNodeList& nodes, ScpiCommandRecord& record)
{
    record.Reset();
    ScpiPrepareHeader(nodes, record);
    return ScpiDecodeRoot(ScpiFindRoot(registry, record), record);
}
