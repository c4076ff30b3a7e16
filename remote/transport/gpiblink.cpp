/*
 * Runs each line taken from the GPIB driver as a program message and hands the collected reply
 * back as the driver's output. The reply sink fills m_reply during execution.
 */
#include "remote/transport/gpiblink.h"

#include "device/gpibdriver.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpireply.h"

CGpibLink::CGpibLink(CGpibDriver& driver, ScpiRegistry& registry) : m_driver(driver), m_registry(registry)
{
    ScpiSetReplySink(kScpiSourceGpib,
                     [this](const char* bytes, std::size_t count) { AppendReply(bytes, count); });
}

CGpibLink::~CGpibLink()
{
    // The sink captures this, so it must go before the object does.
    ScpiSetReplySink(kScpiSourceGpib, nullptr);
}

void CGpibLink::AppendReply(const char* bytes, std::size_t count)
{
    std::lock_guard lock(m_lock);
    m_reply.append(bytes, count);
}

void CGpibLink::ServiceInput()
{
    std::string line;
    if (!m_driver.TakeInputLine(line))
        return;
    {
        std::lock_guard lock(m_lock);
        m_reply.clear();
    }
    ScpiExecuteMessage(m_registry, line, ScpiLink::Tcp, kScpiSourceGpib);
    // Locked only after execution, because AppendReply takes the same lock.
    std::lock_guard lock(m_lock);
    // A message without a query leaves what the controller has not yet read.
    if (!m_reply.empty())
        m_driver.SetOutput(m_reply);
}
