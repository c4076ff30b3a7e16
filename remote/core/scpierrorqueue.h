#pragma once

#include <array>
#include <mutex>
#include <string>

struct ScpiErrorEntry
{
    ScpiErrorEntry() = default;
    ScpiErrorEntry(int c, std::string text) : code(c), message(std::move(text)) {}
    int code = 0;
    std::string message;
};

// The SCPI error queue: a ring of 100 slots of which 99 hold entries; when it
// is full the newest errors are dropped. Every operation takes the queue's
// lock, so any thread may push.
class ScpiErrorQueue
{
  public:
    static constexpr int kSlots = 100;
    static constexpr int kCapacity = kSlots - 1;

    bool Push(const ScpiErrorEntry& entry);
    bool Pop(ScpiErrorEntry& entry);
    int Count() const;
    void Clear();

  private:
    int CountLocked() const;
    mutable std::mutex m_lock;
    std::array<ScpiErrorEntry, kSlots> m_slots;
    int m_read = 0;
    int m_write = 0;
};

extern ScpiErrorQueue g_ScpiErrorQueue;

// The fixed message of a code, or null for a code the queue does not know.
const char* ScpiErrorMessage(int code);

// Queues code with its fixed message, the extra text (followed by ';') and,
// when withPath is true, the header path of the command this thread decodes
// or executes (ScpiCommandScope; none outside a command). An unknown
// code queues nothing.
void ScpiPushError(int code, const char* extra = nullptr, bool withPath = true);

// The extra text of -200 for a file a command could not write.
constexpr const char* kScpiFileNotWritten = "File not written";
// The same for a folder MMEM:MDIR could not make, and for what MMEM:DEL
// could not remove.
constexpr const char* kScpiFolderNotMade = "Folder not made";
constexpr const char* kScpiFileNotDeleted = "File not deleted";
// The extra text of -200 for a recall asked for while no instrument is
// connected: nothing is recalled.
constexpr const char* kScpiNotConnected = "Instrument not connected";

// SYST:ERR?: the oldest error as +0,"No error" / -113,"Undefined header;..."
void ScpiSystemErrorQuery(std::string& reply);
