#pragma once

// The GPIB device port as a remote-control link: each line a bus controller
// sends (ended by END) is one program message, executed as the TCP link
// executes its lines; the replies of the message fill the driver's output
// buffer, which the driver talks when the controller addresses it to talk.

#include <mutex>
#include <string>

class CGpibDriver;

class CGpibLink
{
  public:
    // Takes the GPIB reply sink for the link's life.
    explicit CGpibLink(CGpibDriver& driver);
    ~CGpibLink();
    CGpibLink(const CGpibLink&) = delete;
    CGpibLink& operator=(const CGpibLink&) = delete;

    // After each poll of the driver, on the poll thread: executes a line
    // that has arrived since the last call.
    void ServiceInput();

  private:
    void AppendReply(const char* bytes, std::size_t count);

    CGpibDriver& m_driver;
    std::mutex m_lock;
    std::string m_reply;
};
