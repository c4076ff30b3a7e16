#pragma once

#include <string>

#include "remote/core/scpisplitter.h"

// Executes one program message that arrived on the TCP link, command by
// command on the calling thread (the display-split command 446 and the
// switch into remote mode on the user-interface thread), under the command
// lock. Replies go to the TCP reply sink.
void ScpiExecuteTcpMessage(const std::string& message);
// The same for a link that splits messages as the TCP link does and whose
// replies go to the sink of `source` (the GPIB device port).
void ScpiExecuteMessage(const std::string& message, ScpiLink link, int source);
