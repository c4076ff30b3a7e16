/*
 * Starts and stops the remote links around the host they share; m_started makes a repeated Start
 * or Stop do nothing.
 */
#include "remote/remotecontrol.h"

#include "remote/core/scpihost.h"

CRemoteControl::CRemoteControl() = default;

CRemoteControl::~CRemoteControl()
{
    Stop();
}

void CRemoteControl::Start(bool withVxi11)
{
    if (m_started)
        return;
    m_started = true;
    ScpiSetHost(&m_host);
    // Either link failing leaves the program running without it.
    m_tcp.Listen();
    if (withVxi11)
        m_vxi.Start();
}

void CRemoteControl::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_host.BeginShutdown();
    m_tcp.Stop();
    m_vxi.Stop();
    // Withdrawn only after both links have been stopped.
    ScpiSetHost(nullptr);
}
