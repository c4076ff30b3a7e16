#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "remote/core/scpisplitter.h"

class ScpiRegistry;

// One decoded SCPI command: the link that cut it out of a message holds it,
// the header decoder fills it, ScpiExecute hands it by reference to the
// executor of its code's group and clears it again.
struct ScpiCommandRecord
{
    std::uint32_t code = 0; // 0: no command
    int index1 = -1;        // extra numeric suffixes named by the root decoder
    int index2 = -1;
    int channel = 1; // 1-based
    int trace = 1;   // 1-based; -1: the active trace
    int marker = 0;
    double realValue = 0.0; // SI base units
    int intValue = -1;      // integer, or a boolean as 0/1
    std::string text;       // text parameter without quotes, or raw parameter text

    void Reset();
    bool IsCleared() const;
};

// DISP:WIND:SPL: the one command that works on the window layout, run on
// the user-interface thread.
inline constexpr std::uint32_t kScpiWindowSplitCode = 446;

// Links that deliver commands; replies go back to the current one.
enum ScpiSourceCode : int
{
    kScpiSourceGpib = 100,
    kScpiSourceVxi11 = 101,
    kScpiSourceTcp = 102,
};

extern int ScpiCommandSource;              // 100 at start
extern unsigned char RemoteModeFlag;       // set by the first remote command
extern std::atomic<int> RemoteHookEnabled; // REMOTE:HOOK (set on the UI thread, read by the command thread)
extern std::atomic<int> PendingRemoteCommands; // VXI-11 commands of the message not yet consumed

// Held by a link for the whole of one program message (split, decode,
// execute, reply), so that the TCP and VXI-11 links never interleave on the
// header nodes, header path and reply joiner.
std::recursive_mutex& ScpiCommandLock();

// An executor runs one decoded command of its root; header is the
// command's prepared nodes (ScpiRegistry::HeaderNodes).
using ScpiExecutor = void (*)(const ScpiNodeList& header, ScpiCommandRecord&);

// Executes the record by the executor of its code's group in the registry
// (code 0: -113) and clears it.
void ScpiExecute(const ScpiRegistry& registry, ScpiCommandRecord& record);

// The main window's remote-command handler (window message 1224), run on the
// user-interface thread with the record of the link's command: enters remote
// mode on the first remote command, then executes the record when it is the
// window split or VXI-11 commands are pending.
void ScpiOnRemoteCommand(const ScpiRegistry& registry, ScpiCommandRecord& record);
