#pragma once

#include <string>

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpisplitter.h"

class ScpiRegistry;
struct ScpiRootEntry;

// Clears the record, prepares the nodes of one command into the record's
// header nodes and header path, and decodes them into the record through
// the registry's roots: 1 to execute (the code may still be 0), 0
// when decoding failed and the error is queued. The caller sets
// ScpiCommandSource first.
int ScpiDecodeHeader(const ScpiRegistry& registry, const ScpiNodeList& nodes, ScpiCommandRecord& record);

// The steps of ScpiDecodeHeader, for a link that looks at the root before it
// lets the command decode: prepares the nodes into the record's header nodes
// and header path; finds the registry's root of the record's header (null
// for none); decodes the record through that root (null is an undefined
// header), errors carrying the record's path.
void ScpiPrepareHeader(const ScpiNodeList& nodes, ScpiCommandRecord& record);
const ScpiRootEntry* ScpiFindRoot(const ScpiRegistry& registry, const ScpiCommandRecord& record);
int ScpiDecodeRoot(const ScpiRootEntry* entry, ScpiCommandRecord& record);
