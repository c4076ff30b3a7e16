#pragma once

#include <string>
#include <sys/types.h>

namespace platform
{

// The port mapper the remote-control server registers with.
inline constexpr const char* kPortMapperName = "rpcbind";

// Notes a process this program started itself (a direct child, not a
// daemonising one), so that KillProcessByName may stop it later.
void RegisterStartedProcess(const std::string& executableName, pid_t pid);

// Stops the first still-running process with that executable name (without
// regard to case) among those this program started. Processes started by
// anyone else are never touched. True when one was stopped.
bool KillProcessByName(const std::string& executableName);

// Hands the memory the allocator's heaps hold free back to the system,
// after a step that freed much (a preset, a recall).
void ReturnFreedMemory();

// Stops the port mapper when this program started it.
inline bool StopStartedPortMapper()
{
    return KillProcessByName(kPortMapperName);
}

} // namespace platform
