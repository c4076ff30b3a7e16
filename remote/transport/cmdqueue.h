#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "platform/event.h"

// The VXI-11 command queue: complete program messages from the RPC thread,
// taken off one at a time by the bridge's command thread.
class CCmdQueue
{
  public:
    CCmdQueue();
    virtual ~CCmdQueue() = default;

    // Appends a copy of the text (cut at its first NUL) and sets
    // "NorvaneVisaDataOkEvent".
    bool Push(const std::string& text);
    // Waits up to 200 ms for a push unless a message is queued already; true
    // when the queue is empty.
    bool Wait();
    // The oldest text, removed; false when the queue is empty.
    bool Pop(std::string& text);
    bool IsEmpty() const;

  private:
    mutable std::mutex m_lock;
    std::deque<std::string> m_queue;
    platform::EventHandle m_dataEvent;
};

extern CCmdQueue g_CmdQueue;

// The read buffer: the reply the VXI-11 client reads next.
void VxiLoadReadBuffer(const char* bytes, std::size_t count);
// Takes up to maximum bytes from the read position; atEnd (when given) tells
// whether they were the reply's last.
void VxiReadChunk(std::size_t maximum, std::size_t& count, char* destination, bool* atEnd = nullptr);
bool VxiHasUnreadReply();
void VxiClearReadBuffer();
