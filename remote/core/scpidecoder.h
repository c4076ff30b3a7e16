#pragma once

#include <string>

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpisplitter.h"

class ScpiRegistry;
struct ScpiRootEntry;

// Clears the record, prepares the nodes of one command into the registry's
// header and the record's header path, and decodes them into the record
// through the registry's roots: 1 to execute (the code may still be 0), 0
// when decoding failed and the error is queued. The caller sets
// ScpiCommandSource first.
int ScpiDecodeHeader(ScpiRegistry& registry, const ScpiNodeList& nodes, ScpiCommandRecord& record);

// The steps of ScpiDecodeHeader, for a link that looks at the root before it
// lets the command decode: prepares the nodes into the registry's header and
// sets the record's header path; finds the registry's root of the prepared
// header (null for none); decodes through that root (null is an undefined
// header), errors carrying the record's path.
void ScpiPrepareHeader(ScpiRegistry& registry, const ScpiNodeList& nodes, ScpiCommandRecord& record);
const ScpiRootEntry* ScpiFindRoot(const ScpiRegistry& registry);
int ScpiDecodeRoot(ScpiRegistry& registry, const ScpiRootEntry* entry, ScpiCommandRecord& record);
