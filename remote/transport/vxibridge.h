#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "remote/core/scpisplitter.h"
#include "remote/transport/vxi11server.h"

class ScpiRegistry;

// Between the VXI-11 server and the command record: the command thread takes
// each queued message, splits and decodes its commands, has the main window
// execute them on the user-interface thread, and moves the reply into the
// read buffer for device_read. The commands decode through the registry the
// bridge is given.
class CVxiBridge
{
  public:
    explicit CVxiBridge(ScpiRegistry& registry);
    ~CVxiBridge();
    CVxiBridge(const CVxiBridge&) = delete;
    CVxiBridge& operator=(const CVxiBridge&) = delete;

    // Starts the server and the command thread.
    bool Start(const CVxi11Server::Options& options);
    bool Start() { return Start(CVxi11Server::Options{}); }
    void Stop();

    // The reply sender's sink for VXI-11 commands.
    void AppendReply(const char* bytes, std::size_t count);
    void ClearReply();
    // Whether the message running holds reply text from its earlier queries
    // (what *STB? reads as message available).
    bool HoldsReply() const;

    const CVxi11Server& Server() const { return m_server; }

    // Puts ';' before the first "*OPC?" that follows other text, so that it
    // becomes a command of its own.
    static void SeparateOpcQuery(std::string& message);

  private:
    // A message on its way through its commands: all at once, or up to an
    // *OPC? whose operation still runs, where it waits while the other
    // links' messages run.
    struct Message
    {
        long link = 0;
        unsigned long ioTimeout = 0;
        ScpiCommandList commands;
        std::size_t next = 0;  // the command to run next
        std::string reply;     // of the commands that ran
        bool asked = false;    // a query among them
        std::chrono::steady_clock::time_point started;
        std::chrono::steady_clock::time_point until; // while waiting: the end of the wait
        // While waiting for the sweep the command it stopped at waits for
        // (ScpiCommandSweepWait): the wait's step, and whether the wait ended
        // with the sweep in.
        std::function<bool()> sweepWait;
        bool sweepFresh = false;
    };
    void CommandThread();
    // Runs the message's commands from `next` on; true when it is done and
    // its reply complete, false when it waits at an *OPC?.
    bool RunCommands(Message& m);
    // The waiting messages whose operation ended, whose wait ran out or
    // whose link is gone run on; the links of those still waiting.
    std::set<long> ResumeWaitingMessages();

    ScpiRegistry& m_registry;
    CVxi11Server m_server;
    std::string m_reply;
    // The running message's parts that waited at an *OPC? left reply text.
    std::atomic<bool> m_earlierReply{false};
    std::vector<Message> m_waiting; // the command thread's only
    std::atomic<bool> m_running{false};
    std::thread m_commandThread;
    platform::EventHandle m_transWrite;
    platform::EventHandle m_transRead;
};
