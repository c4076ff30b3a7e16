#pragma once

// The two small workers between remote control and the main window: the
// GPIB poll thread, which services the GPIB device port and puts the
// instrument into remote mode while the bus is active, and the remote
// command executor, which runs one queued remote command each time
// "NorvaneCmdExecuteEvent" is set and answers with "NorvaneCmdExecuteEndEvent".

#include <atomic>
#include <functional>

class CGpibDriver;

// Where remote replies go: 100 GPIB, 101 VXI-11, 102 the socket.
extern std::atomic<int> g_ReplyChannel;
inline constexpr int kReplyChannelGpib = 100;

struct GpibPollHooks
{
    std::function<bool()> isRemoteMode;
    std::function<void()> enterRemote;
    std::function<void(int ms)> sleep; // empty: sleep for real
    // After each poll: hands a received line to remote control (empty: the
    // lines are not executed).
    std::function<void()> afterPoll;
};

// Runs while runFlag is nonzero; returns 0.
int GpibPollThread(CGpibDriver& driver, const std::atomic<int>& runFlag, const GpibPollHooks& hooks);

// Runs while runFlag is nonzero; returns 0. The wait for the event looks at
// the run flag every `releaseMs`, so that shut-down never waits for an
// event nobody sets.
int RemoteCommandThread(const std::atomic<int>& runFlag, const std::function<void()>& execute,
                        unsigned releaseMs = 100);
