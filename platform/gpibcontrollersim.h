#pragma once

// A simulated GPIB talker/listener controller chip on the byte-wide I/O
// ports 0x300-0x30F, standing in for the real ports (there is no such chip
// on an ordinary Linux PC). The bus side is driven by the test or the
// simulator: a bus controller sends bytes (with END on the last), asks the
// device to talk, or sends device clear. Every port write is recorded;
// ports without a role read back what was last written or set.
//
// Interrupt status 1 (0x308): bit 7 event, bit 5 byte in, bit 4 ready for
// the next output byte, bit 3 END, bit 1 error; bit 6 says that interrupt
// status 2 (0x309) has news: bit 3 device clear, bit 0 buffer reset.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/portio_linux.h"

namespace platform
{

class GpibControllerSim : public PortAccess
{
  public:
    struct Write
    {
        uint16_t port;
        uint8_t value;
        bool operator==(const Write&) const = default;
    };
    struct Output
    {
        std::string bytes; // what the device talked
        bool endSeen = false;
    };

    GpibControllerSim();

    // --- the bus side --------------------------------------------------------
    void ControllerSends(const std::string& bytes, bool end = true);
    void ControllerAsksToTalk();
    void ControllerSendsDeviceClear();
    // Any scripted value of interrupt status 1 (and 2 when bit 6 is set).
    void QueueStatus(uint8_t isr1, uint8_t isr2 = 0);
    // false: the listener never takes a byte (the ready bit never comes).
    void SetListenerReady(bool ready);
    void SetPort(uint16_t port, uint8_t value);
    Output TalkedOutput() const;

    // --- what the device did ----------------------------------------------------
    std::vector<Write> Writes() const;
    void ClearWrites();
    int ReadsOf(uint16_t port) const;

    bool Initialize() override;
    void Shutdown() override;
    bool SetPortVal(uint16_t port, uint32_t value, int size) override;
    bool GetPortVal(uint16_t port, uint32_t* value, int size) override;

  private:
    struct Event
    {
        uint8_t isr1 = 0;
        uint8_t isr2 = 0;
        int data = -1; // the byte offered at 0x30F with this event
    };

    mutable std::mutex m_lock;
    std::vector<uint8_t> m_ports;
    std::vector<int> m_reads;
    std::deque<Event> m_events;
    std::deque<uint8_t> m_dataIn;
    std::vector<Write> m_writes;
    Output m_output;
    bool m_listenerReady = true;
    bool m_handshakeDue = false;
    bool m_eoiNext = false;
    uint8_t m_isr2Latched = 0;
};

} // namespace platform
