#pragma once

#include <string>

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpisplitter.h"

// The prepared nodes of the command being decoded and executed (upper-cased
// but for the parameter text of the last node).
extern ScpiNodeList ScpiHeaderNodes;

// The prepared header of that command, its nodes joined by ':' (the last one
// without its parameter), followed by "<Err>". Appended to every error.
std::string ScpiHeaderPath();

// Prepares the nodes of one command and decodes them into the record through
// the registered roots: 1 to execute (the code may still be 0), 0 when decoding
// failed and the error is queued. The caller resets the record and sets
// ScpiCommandSource first.
int ScpiDecodeHeader(const ScpiNodeList& nodes, ScpiCommandRecord& record);

// The steps of ScpiDecodeHeader, for a link that looks at the root before it
// lets the command decode: prepares the nodes into ScpiHeaderNodes and sets
// the header path; finds the registered root of the prepared header (null
// for none); decodes through that root (null is an undefined header).
struct ScpiRootEntry;
void ScpiPrepareHeader(const ScpiNodeList& nodes);
const ScpiRootEntry* ScpiFindRoot();
int ScpiDecodeRoot(const ScpiRootEntry* entry, ScpiCommandRecord& record);
