#pragma once

#include <string>

#include "remote/core/scpimessage.h"
#include "remote/core/scpireply.h"
#include "remote/scpiprogramregistry.h"

// A remote message run on this thread as the raw socket delivers it; its
// replies.
inline std::string Scpi(const std::string& message)
{
    std::string out;
    static ScpiProgramRegistry registry;
    ScpiSetReplySink(kScpiSourceTcp, [&](const char* b, std::size_t n) { out.append(b, n); });
    ScpiExecuteTcpMessage(registry, message);
    ScpiSetReplySink(kScpiSourceTcp, nullptr);
    return out;
}
