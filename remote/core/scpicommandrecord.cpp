/*
 * Runs decoded remote commands and remembers, per thread, which one is in progress. ScpiExecute
 * opens a scope on the record, finds the executor by the record's code and clears the record
 * afterwards. ScpiOnRemoteCommand wraps this in the switch to remote mode and the count of pending
 * commands.
 */
#include "remote/core/scpicommandrecord.h"

#include <array>

#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiregistry.h"

int ScpiCommandSource = kScpiSourceGpib;
std::atomic<unsigned char> RemoteModeFlag{0};
std::atomic<int> RemoteHookEnabled{0};
std::atomic<int> PendingRemoteCommands{0};

namespace
{
thread_local const ScpiCommandRecord* t_currentCommand = nullptr;
} // namespace

void ScpiCommandRecord::Reset()
{
    code = 0;
    index1 = -1;
    index2 = -1;
    channel = 1;
    trace = 1;
    marker = 0;
    realValue = 0.0;
    intValue = -1;
    text.clear();
    header.clear();
    headerPath.clear();
    parameters.clear();
    errorTerms.reset();
    errorTermSelector = {};
}

bool ScpiCommandRecord::IsCleared() const
{
    return code == 0 && realValue == 0.0 && text.empty() && index1 == -1 && index2 == -1;
}

ScpiCommandScope::ScpiCommandScope(const ScpiCommandRecord& record) : m_previous(t_currentCommand)
{
    // Only the address is kept, so the record must outlive the scope.
    t_currentCommand = &record;
}

ScpiCommandScope::~ScpiCommandScope()
{
    t_currentCommand = m_previous;
}

const ScpiCommandRecord* ScpiCurrentCommand()
{
    return t_currentCommand;
}

std::recursive_mutex& ScpiCommandLock()
{
    static std::recursive_mutex lock;
    return lock;
}

void ScpiExecute(const ScpiRegistry& registry, ScpiCommandRecord& record)
{
    // Opened before the code test, so that the -113 below is also pushed inside the record's
    // scope.
    const ScpiCommandScope scope(record);
    if (record.code == 0)
    {
        ScpiPushError(-113);
        return;
    }
    if (ScpiExecutor executor = registry.ExecutorFor(record.code))
        executor(record.header, record);
    record.Reset();
}

void ScpiOnRemoteCommand(const ScpiRegistry& registry, ScpiCommandRecord& record)
{
    CScpiHost& host = ScpiHost();
    if (!RemoteModeFlag)
    {
        RemoteModeFlag = 1;
        host.EnterRemoteMode();
    }
    if (record.code != kScpiWindowSplitCode && PendingRemoteCommands < 1)
        return;
    ScpiExecute(registry, record);
    // A record that ran was reset by ScpiExecute and so counts as cleared here.
    if (record.IsCleared() && !host.IsRemoteControlPageActive())
        host.RemoteControlEnter();
    // The window split gets here even with a count of 0; the test keeps the count from going
    // negative.
    if (PendingRemoteCommands >= 1)
        --PendingRemoteCommands;
}
