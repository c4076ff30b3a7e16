#pragma once

// Byte-wide x86 I/O port access behind the four calls the program makes of
// a port library: initialise, shut down, set and get a port value.
//
// Two forms: the hardware form (ioperm/inb/outb, x86 only, root only, and
// only for the instrument's own port block 0x300-0x30F) and a simulated form
// that keeps 64 KiB of ports in memory. The hardware form is used only when
// ORVIX_PORTIO=hardware is set: on an ordinary PC the same addresses belong
// to other devices, which the program must not write.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace platform
{

class PortAccess
{
  public:
    virtual ~PortAccess() = default;

    virtual bool Initialize() = 0;
    virtual void Shutdown() = 0;
    // size is the width in bytes: 1, 2 or 4.
    virtual bool SetPortVal(uint16_t port, uint32_t value, int size) = 0;
    virtual bool GetPortVal(uint16_t port, uint32_t* value, int size) = 0;
};

// Ports held in memory: what is written can be read back.
class SimulatedPortAccess : public PortAccess
{
  public:
    SimulatedPortAccess();

    bool Initialize() override;
    void Shutdown() override;
    bool SetPortVal(uint16_t port, uint32_t value, int size) override;
    bool GetPortVal(uint16_t port, uint32_t* value, int size) override;

  private:
    std::unique_ptr<uint8_t[]> m_ports;
    bool m_initialized = false;
};

// Simulated ports that replay byte scripts: each read of a scripted port
// takes its next entry (-1: the read fails); a port whose script has run out
// reads as the simulated ports do. Every write is recorded.
class ScriptedPortAccess : public SimulatedPortAccess
{
  public:
    void Script(uint16_t port, std::vector<int> bytes);
    bool GetPortVal(uint16_t port, uint32_t* value, int size) override;
    bool SetPortVal(uint16_t port, uint32_t value, int size) override;
    std::vector<std::pair<uint16_t, uint8_t>> Writes() const;
    size_t ReadsLeft(uint16_t port) const;

  private:
    mutable std::mutex m_lock;
    std::map<uint16_t, std::deque<int>> m_scripts;
    std::vector<std::pair<uint16_t, uint8_t>> m_writes;
};

// The real ports through ioperm; fails where that is not permitted.
std::unique_ptr<PortAccess> MakeHardwarePortAccess();

// The process-wide port access: chosen on first use as described above.
PortAccess& ProcessPortAccess();

// Replaces the process-wide port access (tests).
void SetProcessPortAccess(std::unique_ptr<PortAccess> access);

} // namespace platform
