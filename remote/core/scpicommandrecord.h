#pragma once

#include <atomic>
#include <complex>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "remote/core/scpisplitter.h"

class ScpiRegistry;

// Error-term data of the correction-coefficient commands: a term name, two
// indexes and value pairs.
struct ScpiErrorTermDataRecord
{
    int firstIndex = 0;
    int secondIndex = 0;
    int kind = 0; // 1 ES, 2 ER, 3 ED, 4 EL, 5 ET, 6 EX
    int count = 0;
    std::vector<std::complex<float>> values; // 20001 slots
};
struct ScpiErrorTermSelectorRecord
{
    int kind = 0;
    int firstIndex = 0;
    int secondIndex = 0;
};

// One decoded SCPI command: the link that cut it out of a message holds it,
// the header decoder fills it, ScpiExecute hands it by reference to the
// executor of its code's group and clears it again. Everything the decoding
// of one command leaves behind is here, so that two links decoding at once
// never see each other's header or parameters.
// How a data query that waits for a fresh sweep of its channel finds it: it
// waits itself, or its link waited already (without holding the others) and
// the sweep came in time or not.
enum class ScpiSweepWait
{
    Wait,
    Fresh,
    Late,
};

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
    // The prepared nodes of the command (upper-cased but for the parameter
    // text of the last node); the decoding rows may drop nodes from it.
    ScpiNodeList header;
    // The prepared header as errors show it: its nodes joined by ':' (the
    // last one without its parameter), printable and cut, then "<Err>".
    std::string headerPath;
    std::vector<std::string> parameters;               // a list parameter's comma-separated items
    std::optional<ScpiErrorTermDataRecord> errorTerms; // CORR:COEF values, once a list parsed
    ScpiErrorTermSelectorRecord errorTermSelector;     // CORR:COEF? term
    ScpiSweepWait sweepWait = ScpiSweepWait::Wait;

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

// The links' places in per-link tables: 0 to kScpiLinkCount - 1, -1 for
// any other source.
inline constexpr int kScpiLinkCount = 3;
inline constexpr int ScpiLinkIndex(int source)
{
    return source >= kScpiSourceGpib && source <= kScpiSourceTcp ? source - kScpiSourceGpib : -1;
}

extern int ScpiCommandSource;              // 100 at start
// Set by the first remote command on the interface thread; read by the
// command links and the refresh thread.
extern std::atomic<unsigned char> RemoteModeFlag;
extern std::atomic<int> RemoteHookEnabled; // REMOTE:HOOK (set on the UI thread, read by the command thread)
extern std::atomic<int> PendingRemoteCommands; // VXI-11 commands of the message not yet consumed

// Held by a link for the whole of one program message (split, decode,
// execute, reply), so that the TCP and VXI-11 links never interleave on the
// command source and reply joiner.
std::recursive_mutex& ScpiCommandLock();

// The command this thread decodes or executes, for the duration of the
// scope: error pushes append its header path. Scopes nest (a command run on
// the interface thread for a link, a test host that runs it in place).
class ScpiCommandScope
{
  public:
    explicit ScpiCommandScope(const ScpiCommandRecord& record);
    ~ScpiCommandScope();
    ScpiCommandScope(const ScpiCommandScope&) = delete;
    ScpiCommandScope& operator=(const ScpiCommandScope&) = delete;

  private:
    const ScpiCommandRecord* m_previous;
};
// Null when this thread is in no command's scope.
const ScpiCommandRecord* ScpiCurrentCommand();

// An executor runs one decoded command of its root; header is the
// record's prepared nodes.
using ScpiExecutor = void (*)(const ScpiNodeList& header, ScpiCommandRecord&);

// Executes the record by the executor of its code's group in the registry
// (code 0: -113) and clears it.
void ScpiExecute(const ScpiRegistry& registry, ScpiCommandRecord& record);

// The main window's remote-command handler (window message 1224), run on the
// user-interface thread with the record of the link's command: enters remote
// mode on the first remote command, then executes the record when it is the
// window split or VXI-11 commands are pending.
void ScpiOnRemoteCommand(const ScpiRegistry& registry, ScpiCommandRecord& record);
