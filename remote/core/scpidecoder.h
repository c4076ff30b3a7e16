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
// the root table: 1 to execute (the code may still be 0), 0 when decoding
// failed and the error is queued. The caller resets the record and sets
// ScpiCommandSource first.
int ScpiDecodeHeader(const ScpiNodeList& nodes, ScpiCommandRecord& record);

// The steps of ScpiDecodeHeader, for a link that looks at the root before it
// lets the command decode: prepares the nodes into ScpiHeaderNodes and sets
// the header path; finds the root-table row of the prepared header (null for
// none); decodes through that row (a null row is an undefined header).
struct ScpiRootRow;
void ScpiPrepareHeader(const ScpiNodeList& nodes);
const ScpiRootRow* ScpiFindRootRow();
int ScpiDecodeRoot(const ScpiRootRow* row, ScpiCommandRecord& record);

// Root decoders of the headers the core decodes itself.
int ScpiDecodeFormat(ScpiCommandRecord& record);
int ScpiDecodeInitiate(ScpiCommandRecord& record);
int ScpiDecodeOutput(ScpiCommandRecord& record);
int ScpiDecodeRosc(ScpiCommandRecord& record);
int ScpiDecodeService(ScpiCommandRecord& record);
int ScpiDecodeTrigger(ScpiCommandRecord& record);
int ScpiDecodeRemoteHook(ScpiCommandRecord& record);
