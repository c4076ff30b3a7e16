#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

// One-line requests between processes of the same user through a local
// (Unix-domain) socket in the runtime folder, the way another program
// reaches the running analyzer. A request is one line of at most
// kLocalRequestMaxLine characters; the answer is one line. Either side talks
// only to a peer of its own user id (SO_PEERCRED).

namespace platform
{
constexpr std::size_t kLocalRequestMaxLine = 64;

// The socket of a name: "orvix-<uid>-<name>.sock" in the runtime folder.
std::string LocalRequestPath(const std::string& name);

class LocalRequestServer
{
  public:
    // Answers one request line (without its line feed); runs on the
    // server's own thread.
    using Handler = std::function<std::string(const std::string& line)>;

    LocalRequestServer(const LocalRequestServer&) = delete;
    LocalRequestServer& operator=(const LocalRequestServer&) = delete;
    ~LocalRequestServer();

    // Listens on the name's socket (a socket left by an earlier run of the
    // user is replaced); null when it cannot listen.
    static std::unique_ptr<LocalRequestServer> Start(const std::string& name, Handler handler);

  private:
    LocalRequestServer(int listener, int wakeRead, int wakeWrite, std::string path, Handler handler);
    void Serve();
    void Answer(int client);

    int m_listener;
    int m_wakeRead;
    int m_wakeWrite;
    std::string m_path;
    Handler m_handler;
    std::thread m_thread;
};

// Sends one request line to the name's server and reads its answer (line
// feed removed). False, with `error` saying why, when no server of this
// user answers within timeoutMs.
bool SendLocalRequest(const std::string& name, const std::string& line, std::string& answer, std::string& error,
                      int timeoutMs = 5000);
} // namespace platform
