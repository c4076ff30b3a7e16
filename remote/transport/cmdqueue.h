#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <set>
#include <string>

#include "platform/event.h"

// The VXI-11 command queue: complete program messages from the RPC thread,
// taken off one at a time by the bridge's command thread.
class CCmdQueue
{
  public:
    CCmdQueue();
    virtual ~CCmdQueue() = default;

    // Appends a copy of the text (cut at its first NUL), with the link it
    // came from and the io_timeout its client gave, counts it as the link's
    // (VxiTakeReply) and sets "NorvaneVisaDataOkEvent".
    bool Push(const std::string& text, long link = 0, unsigned long ioTimeout = 0);
    // Waits up to `ms` for a push unless a message is queued already (of a
    // link not in `held`); true when there is none.
    bool Wait(unsigned ms = 200, const std::set<long>& held = {});
    // The oldest text and its link, removed (skipping the messages of the
    // links in `held`, which keep their place); false when there is none.
    bool Pop(std::string& text, long* link = nullptr, unsigned long* ioTimeout = nullptr,
             const std::set<long>& held = {});
    bool IsEmpty() const;
    // Removes the queued messages of the link; how many there were.
    std::size_t Drop(long link);

  private:
    struct Message
    {
        std::string text;
        long link = 0;
        unsigned long ioTimeout = 0;
    };
    mutable std::mutex m_lock;
    std::deque<Message> m_queue;
    platform::EventHandle m_dataEvent;
};

extern CCmdQueue g_CmdQueue;

// The read buffers, one per VXI-11 link: the reply the link's client reads
// next. Every link has its own, so a reply never reaches another link.
void VxiOpenReadBuffer(long link);
void VxiCloseReadBuffer(long link);
// Whether the link is still open (its buffer exists).
bool VxiReadBufferOpen(long link);
// A message of the link has run (or was dropped): its reply, empty when it
// gave none, is loaded, and the link's reader is woken either way (a link
// that is gone takes nothing).
void VxiEndMessage(long link, const std::string& reply);
// Takes the reply loaded since the last one taken (as an auto-reset event
// would): true when there is one and no later message of the link is queued
// or running (whose reply the read is for); otherwise `noneComing` tells
// whether no message of the link is queued or running whose reply could
// still come.
// One look under one lock: a reply loaded meanwhile is never missed.
bool VxiTakeReply(long link, bool& noneComing);
// Called (on the loading thread) whenever a reply is loaded: the RPC thread
// wakes for its waiting reads.
void VxiSetReplyNotifier(void (*notify)());
// Takes up to maximum bytes from the read position; atEnd (when given) tells
// whether they were the reply's last.
void VxiReadChunk(long link, std::size_t maximum, std::size_t& count, char* destination,
                  bool* atEnd = nullptr);
bool VxiHasUnreadReply(long link);
// Whether the link's buffer holds reply bytes its client has not read yet
// (the message-available bit of its status byte).
bool VxiReplyBytesLeft(long link);
// What the link's client would read next (left in place).
std::string VxiUnreadReply(long link);
// Empties the buffer; `forgetReply` also drops a loaded reply not yet taken.
void VxiClearReadBuffer(long link, bool forgetReply = false);
// device_clear of the link: its queued messages are dropped, the one that
// runs or waits is cleared (it stops, and its reply is not loaded), and the
// reply its client has not read is forgotten.
void VxiClearLink(long link);
// Whether the link's message that runs or waits was cleared since it began.
bool VxiMessageCleared(long link);
