#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

// The status reporting of the remote links: the Standard Event Status
// Register with its enable mask, the operation status register with its
// transition filters and enable mask, the service-request enable mask, and
// the status byte built from them, from the error queue and from the reply
// the asking link holds.

// Standard Event Status Register bits (*ESR?, *ESE).
enum ScpiEventStatusBit : std::uint8_t
{
    kScpiEsrOperationComplete = 0x01, // *OPC: the pending operations have completed
    kScpiEsrRequestControl = 0x02,    // never set: the instrument asks for no control
    kScpiEsrQueryError = 0x04,        // -400 to -499
    kScpiEsrDeviceError = 0x08,       // -300 to -399, and the instrument's own positive codes
    kScpiEsrExecutionError = 0x10,    // -200 to -299
    kScpiEsrCommandError = 0x20,      // -100 to -199
    kScpiEsrUserRequest = 0x40,       // never set: no key asks for service
    kScpiEsrPowerOn = 0x80,           // set when the program starts
};

// Status byte bits (*STB?, *SRE, VXI-11 device_readstb).
enum ScpiStatusByteBit : std::uint8_t
{
    kScpiStbErrorQueue = 0x04,       // the error queue holds an entry
    kScpiStbMessageAvailable = 0x10, // the asking link holds reply bytes it has not read
    kScpiStbEventSummary = 0x20,     // (ESR & ESE) != 0
    kScpiStbMasterSummary = 0x40,    // (status byte & SRE) != 0, bit 6 itself left out
    kScpiStbOperationSummary = 0x80, // (operation events & their enable mask) != 0
};

// Operation status condition bits (STAT:OPER).
enum ScpiOperationBit : std::uint16_t
{
    kScpiOperMeasuring = 0x0010, // a sweep cycle is measuring
};

// The largest value the operation register's masks take (bit 15 is unused).
inline constexpr int kScpiOperationMaskMax = 0x7FFF;

// The operation register's masks (STAT:OPER:ENAB, PTR, NTR).
enum class ScpiOperationMask
{
    Enable,             // events into bit 7 of the status byte
    PositiveTransition, // a condition bit's rise latches its event
    NegativeTransition, // a condition bit's fall latches its event
};

// The largest value *ESE and *SRE take.
inline constexpr int kScpiStatusMaskMax = 0xFF;

// The event bit an error code sets: by its class for the negative codes,
// the device-dependent bit for the instrument's own positive codes, none
// for 0 and for a code outside the classes.
std::uint8_t ScpiErrorEventBit(int code);

// The registers, one for the whole instrument; every operation takes the
// registers' lock, so the link threads, the interface thread and the
// threads that complete operations may all use them.
class CScpiStatusRegisters
{
  public:
    CScpiStatusRegisters();

    // As after power on: only the power-on event set, the enable masks 0, no
    // *OPC pending; no operation event, every positive transition and no
    // negative one latched. The operation condition stays what it is.
    void PowerOn();
    // An error of `code` was reported: its class's event bit.
    void RecordError(int code);
    // *OPC: the operation-complete event at once when `complete()` holds,
    // else when OperationCompleted is next called. `complete` is read under
    // the registers' lock, so that a completion between the look and the
    // wait is not missed by a completer that sets its flag before calling
    // OperationCompleted.
    void OperationCompleteCommand(const std::function<bool()>& complete);
    // The code that completes an operation has set the operation-complete
    // flag: an *OPC waiting for it sets its event.
    void OperationCompleted();
    bool OperationCompletePending() const;
    // *RST: a pending *OPC forgotten; the events and masks stay.
    void ForgetOperationComplete();
    // *ESR?: the register, cleared by the reading.
    int TakeEventRegister();
    int EventRegister() const;
    // *CLS: the standard and the operation events cleared and a pending *OPC
    // forgotten; the masks and filters stay.
    void ClearEvents();
    void SetEventEnable(int mask);
    int EventEnable() const;
    // Bit 6 of the mask is not kept: it has no summary to enable.
    void SetServiceRequestEnable(int mask);
    int ServiceRequestEnable() const;
    // The status byte, given whether the error queue holds an entry and
    // whether the asking link holds unread reply bytes.
    int StatusByte(bool errorQueueNotEmpty, bool messageAvailable) const;

    // The operation status register. A condition bit that goes from 0 to 1
    // latches its event when the positive-transition filter has the bit, from
    // 1 to 0 when the negative-transition filter has it.
    void SetOperationCondition(std::uint16_t bits, bool on);
    int OperationCondition() const;
    // STAT:OPER?: the events, cleared by the reading (*CLS clears them too).
    int TakeOperationEvents();
    void SetOperationMask(ScpiOperationMask which, int mask);
    int OperationMask(ScpiOperationMask which) const;

  private:
    mutable std::mutex m_lock;
    std::uint8_t m_events = kScpiEsrPowerOn;
    std::uint8_t m_eventEnable = 0;
    std::uint8_t m_serviceEnable = 0;
    bool m_opcPending = false;
    std::uint16_t m_operationCondition = 0;
    std::uint16_t m_operationEvents = 0;
    // By ScpiOperationMask: enable, positive and negative transitions.
    std::array<std::uint16_t, 3> m_operationMasks{0, kScpiOperationMaskMax, 0};
};

// The instrument's registers.
CScpiStatusRegisters& ScpiStatus();

// The status byte as a link's query reads it: the error queue's state, and
// whether this link holds unread reply bytes.
int ScpiStatusByte(bool messageAvailable);

// Whether the link a command came from (ScpiCommandSource) holds reply bytes
// its client has not read yet. A link that keeps no replies (the raw socket
// sends each at once) sets no probe and reads false.
void ScpiSetMessageAvailableProbe(int source, std::function<bool()> probe);
bool ScpiMessageAvailable(int source);
