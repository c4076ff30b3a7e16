#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <thread>

#include "platform/event.h"
#include "remote/core/scpisplitter.h"
#include "remote/transport/vxi11server.h"

// Between the VXI-11 server and the command record: the command thread takes
// each queued message, splits and decodes its commands, has the main window
// execute them on the user-interface thread, and moves the reply into the
// read buffer for device_read.
class CVxiBridge
{
  public:
    CVxiBridge();
    ~CVxiBridge();
    CVxiBridge(const CVxiBridge&) = delete;
    CVxiBridge& operator=(const CVxiBridge&) = delete;

    // Starts the server and the command thread.
    bool Start(const CVxi11Server::Options& options);
    bool Start() { return Start(CVxi11Server::Options{}); }
    void Stop();

    // The reply sender's sink for VXI-11 commands.
    void AppendReply(const char* bytes, std::size_t count);
    bool HasReply() const;
    void ClearReply();

    const CVxi11Server& Server() const { return m_server; }

    // Puts ';' before the first "*OPC?" that follows other text, so that it
    // becomes a command of its own.
    static void SeparateOpcQuery(std::string& message);

  private:
    void CommandThread();
    // Runs the message's commands; their reply (empty when they gave none).
    std::string ExecuteMessage(std::string& message, long link, unsigned long ioTimeout);

    CVxi11Server m_server;
    std::string m_reply;
    ScpiCommandList m_commands;
    std::atomic<bool> m_running{false};
    std::thread m_commandThread;
    platform::EventHandle m_transWrite;
    platform::EventHandle m_transRead;
};
