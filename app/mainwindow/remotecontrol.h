#pragma once

#include <memory>

#include "app/mainwindow/scpiapphost.h"
#include "remote/core/scpiregistry.h"
#include "remote/transport/tcpserver.h"
#include "remote/transport/vxibridge.h"

// The remote-control links of the running program: the SCPI socket server on
// TCP port 5025 and the VXI-11 server "inst0", with the host through which
// their commands reach the program and the registry of the program's command
// groups through which both decode them. The main window starts it once and
// stops it before it goes.
class CRemoteControl
{
  public:
    CRemoteControl();
    ~CRemoteControl();

    // Starts the socket server, with this object's host as the commands'
    // host; then the VXI-11 server. Each starts once.
    void StartSocketServer();
    void StartVxi11();
    void Stop();

    const ScpiRegistry& Registry() const { return m_registry; }

  private:
    CScpiAppHost m_host;
    ScpiRegistry m_registry; // before the links, which keep a reference
    CTcpServer m_tcp;
    CVxiBridge m_vxi;
    bool m_started = false;
    bool m_vxi11Started = false;
};
