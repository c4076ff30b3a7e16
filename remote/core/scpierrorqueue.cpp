/*
 * Holds SCPI errors in a locked ring until the client asks for them, oldest first. ScpiPushError
 * joins the code's fixed text, an optional extra and the current command's header path, and Push
 * records the status event before it tries to store the entry. ScpiSystemErrorQuery takes one
 * entry out per call and formats it as the reply. Both work on the one shared queue,
 * g_ScpiErrorQueue.
 */
#include "remote/core/scpierrorqueue.h"

#include <cstdio>

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpistatus.h"
#include "remote/core/scpitext.h"

ScpiErrorQueue g_ScpiErrorQueue;

namespace
{
struct ErrorText
{
    int code;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {-109, "Missing parameter;"},
    {-113, "Undefined header;"},
    {-114, "Header suffix out of range;"},
    {-158, "String data not allowed;"},
    {-200, "Execution error;"},
    {-211, "Trigger ignored;"},
    {-220, "Parameter error;"},
    {-222, "The data is out of range;"},
    {-223, "Too much data;"},
    {-224, "The parameter value is not suitable;"},
    {-256, "The specified file does not exist;"},
    {-257, "The specified file name was error;"},
    {-400, "Query error;"},
    {-410, "Query INTERRUPTED;"},
    {-420, "Query UNTERMINATED;"},
    {49, "The specified port was not found;"},
    {50, "The specified channel was not found;"},
    {51, "The specified trace was not found;"},
    {52, "The specified marker was not found;"},
    {100, "Read file failed;"},
};
} // namespace

bool ScpiErrorQueue::Push(const ScpiErrorEntry& entry)
{
    // The error's event is recorded also when a full queue drops the entry:
    // the event register still tells the client that an error of its class
    // happened. Outside the queue's lock, which the status byte takes alone.
    ScpiStatus().RecordError(entry.code);
    std::lock_guard lock(m_lock);
    // Equal indexes mean empty, so one slot stays free; filling it would make a full ring look
    // empty.
    if (CountLocked() >= kCapacity)
        return false;
    // Direct pushes carry texts of their own: every entry is kept printable
    // and bounded, whoever queued it.
    m_slots[m_write] = ScpiErrorEntry(entry.code, ScpiPrintableText(entry.message, kScpiErrorTextMax));
    m_write = (m_write + 1) % kSlots;
    return true;
}

bool ScpiErrorQueue::Pop(ScpiErrorEntry& entry)
{
    std::lock_guard lock(m_lock);
    if (m_read == m_write)
        return false;
    entry = m_slots[m_read];
    m_read = (m_read + 1) % kSlots;
    return true;
}

int ScpiErrorQueue::Count() const
{
    std::lock_guard lock(m_lock);
    return CountLocked();
}

int ScpiErrorQueue::CountLocked() const
{
    if (m_write > m_read)
        return m_write - m_read;
    // The write index has wrapped: with read at 98 and write at 3 the count is 100 + 3 - 98 = 5.
    if (m_write < m_read)
        return kSlots + m_write - m_read;
    return 0;
}

void ScpiErrorQueue::Clear()
{
    std::lock_guard lock(m_lock);
    // Only the indexes go back; old texts stay in their slots until Push overwrites them.
    m_read = 0;
    m_write = 0;
}

const char* ScpiErrorMessage(int code)
{
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code)
            return e.text;
    return nullptr;
}

void ScpiPushError(int code, const char* extra, bool withPath)
{
    const char* text = ScpiErrorMessage(code);
    // Leaves before Push, so an unknown code records no status event either.
    if (!text)
        return;
    std::string message = text;
    if (extra)
    {
        message += extra;
        message += ';';
    }
    // The path goes last: -200 with the extra "File not written" gives "Execution error;File not
    // written;" and then the path.
    if (const ScpiCommandRecord* command = ScpiCurrentCommand(); withPath && command)
        message += command->headerPath;
    g_ScpiErrorQueue.Push(ScpiErrorEntry(code, std::move(message)));
}

void ScpiSystemErrorQuery(std::string& reply)
{
    reply = "+0,\"No error\"";
    ScpiErrorEntry entry;
    if (!g_ScpiErrorQueue.Pop(entry))
        return;
    char code[16];
    // %d writes no plus sign, so it is added here: 49 gives +49, while -113 brings its own sign.
    std::snprintf(code, sizeof code, entry.code >= 0 ? "+%d" : "%d", entry.code);
    reply = code;
    reply += ',';
    reply += ScpiQuotedString(entry.message, kScpiErrorTextMax);
}
