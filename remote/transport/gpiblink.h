#pragma once

// The GPIB device port as a remote-control link: each line a bus controller
// sends (ended by END) is one program message, executed as the TCP link
// executes its lines; the replies of the message fill the driver's output
// buffer, which the driver talks when the controller addresses it to talk.
// The commands decode through the registry the link is given.

#include <mutex>
#include <string>

class CGpibDriver;
class ScpiRegistry;

class CGpibLink
{
  public:
    // Takes the GPIB reply sink for the link's life.
    CGpibLink(CGpibDriver& driver, ScpiRegistry& registry);
    ~CGpibLink();
    CGpibLink(const CGpibLink&) = delete;
    CGpibLink& operator=(const CGpibLink&) = delete;

    // After each poll of the driver, on the poll thread: executes a line
    // that has arrived since the last call.
    void ServiceInput();

  private:
    void AppendReply(const char* bytes, std::size_t count);

    CGpibDriver& m_driver;
    ScpiRegistry& m_registry;
    std::mutex m_lock;
    std::string m_reply;
};
