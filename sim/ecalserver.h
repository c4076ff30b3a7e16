#pragma once

// Serves a CEcalModule to the program's simulated USB-SPI bridge on a Unix
// stream socket, one request and its answer at a time
// (platform/usbspiwire.h).

#include "sim/ecalmodule.h"
#include "sim/unixserver.h"

namespace sim
{

class CEcalServer final : public CUnixServer
{
  public:
    explicit CEcalServer(CEcalModule& module) : m_module(module) {}
    ~CEcalServer() override { Stop(); }

  private:
    void Serve(int client) override;

    CEcalModule& m_module;
};

} // namespace sim
