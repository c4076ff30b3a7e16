/*
 * Runs the socket and VXI-11 servers over one shared registry and host; the socket server has to
 * start first, and a repeated Stop does nothing.
 */
#include "app/mainwindow/remotecontrol.h"

#include "remote/commands/scpiroots.h"
#include "remote/core/scpihost.h"

CRemoteControl::CRemoteControl() : m_tcp(m_registry), m_vxi(m_registry)
{
    ScpiInstallCommandGroups(m_registry);
}

CRemoteControl::~CRemoteControl()
{
    Stop();
}

void CRemoteControl::StartSocketServer()
{
    if (m_started)
        return;
    m_started = true;
    ScpiSetHost(&m_host);
    // A link failing leaves the program running without it.
    m_tcp.Listen();
}

void CRemoteControl::StartVxi11()
{
    // Ignored before StartSocketServer, which sets the commands' host.
    if (!m_started || m_vxi11Started)
        return;
    m_vxi11Started = true;
    m_vxi.Start();
}

void CRemoteControl::Stop()
{
    if (!m_started)
        return;
    m_started = false;
    m_vxi11Started = false;
    // Comes before the link stops, so commands waiting for the interface thread or an operation's
    // end give up.
    m_host.BeginShutdown();
    m_tcp.Stop();
    m_vxi.Stop();
    ScpiSetHost(nullptr);
}
