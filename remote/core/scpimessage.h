#pragma once

#include <functional>
#include <string>

#include "remote/core/scpisplitter.h"

class ScpiRegistry;

// Executes one program message that arrived on the TCP link, command by
// command on the calling thread (the display-split command 446 and the
// switch into remote mode on the user-interface thread), under the command
// lock, decoding through the registry. Replies go to the TCP reply sink.
void ScpiExecuteTcpMessage(ScpiRegistry& registry, const std::string& message);
// The same for a link that splits messages as the TCP link does and whose
// replies go to the sink of `source` (the GPIB device port).
void ScpiExecuteMessage(ScpiRegistry& registry, const std::string& message, ScpiLink link, int source);

// Runs wait, a command's wait for an operation, with the command lock
// released when this thread holds it for one message of its own (TCP,
// GPIB): the other links' commands run meanwhile, and the command's record,
// link and reply joiner are put back afterwards. Elsewhere it just runs wait.
void ScpiWaitOutsideCommandLock(const std::function<void()>& wait);
// The link of the command that waits on this thread (ScpiCommandSource
// otherwise).
int ScpiWaitingSource();
