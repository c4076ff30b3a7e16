#pragma once

#include <string>

#include "remote/core/scpisplitter.h"

// Executes one program message that arrived on the TCP link, command by
// command on the calling thread (the display-split command 446 and the
// switch into remote mode on the user-interface thread), under the command
// lock. Replies go to the TCP reply sink.
void ScpiExecuteTcpMessage(const std::string& message);
