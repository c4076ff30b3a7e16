#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpiregistry.h"

// The codes of the common commands (with ABORt, OUTPut, ROSCillator, READY?
// and REMOTE:HOOK), which the common group runs.
enum ScpiCommonCode : std::uint32_t
{
    kScpiAbort = 100,
    kScpiOutputSet = 101,
    kScpiOutputQuery = 102,
    kScpiRoscSet = 103,
    kScpiRoscQuery = 104,
    kScpiOperationComplete = 105,
    kScpiOperationCompleteQuery = 106,
    kScpiClearStatusCode = 107,
    kScpiWait = 108,
    kScpiStatusByteQuery = 109,
    kScpiIdentifyQuery = 110,
    kScpiReset = 111,
    kScpiServiceRequestEnable = 112, // set and query
    kScpiEventStatusEnable = 113,
    kScpiEventStatusEnableQuery = 114,
    kScpiEventStatusRegisterQuery = 115,
    kScpiReadyQuery = 116,
    kScpiRemoteHook = 1152,
};

// The common commands' group and executor.
const ScpiCommandGroup& ScpiCommonGroup();
void ScpiExecCommon(const ScpiNodeList& header, ScpiCommandRecord& record);

// RF output on (1) or off (0): the measurement engine's setting, which
// every sweep reads. OUTP, the power page's RF key, preset and the state
// recall write it.
extern std::atomic<int>& RfOutputState;

// The device preset of *RST and SYST:PRES. An *OPC sent before it waits no
// more: neither the end of its operation nor that of the preset sets its
// event.
void ScpiDevicePreset();

// The firmware text *IDN? ends with.
inline constexpr const char* kScpiIdnVersion = "V1.1.3.15";

// The extra text of the -200 that an operation still running after the
// wait of *OPC? or *WAI queues.
inline constexpr const char* kScpiOperationNotComplete = "Operation not complete";

enum class ScpiOperationWait
{
    Complete,    // complete() held, at once or within the wait
    NotComplete, // still running when the wait ran out
    LinkClosing, // still running, and the link it came on is closing
};
// The wait of *OPC? and *WAI: none once complete() holds; otherwise
// waitFor(ms) waits at most ms (less for a VXI-11 client whose own time-out
// is shorter) and returns whether the operation ended in time. The wait
// holds no other link.
ScpiOperationWait ScpiWaitForOperation(unsigned ms, const std::function<bool()>& complete,
                                       const std::function<bool(unsigned)>& waitFor);

// The answer of *OPC?: "+1" once complete() holds; otherwise waitFor(ms)
// waits at most ms (less for a VXI-11 client whose own time-out is shorter)
// and returns whether the operation ended in time. An operation still
// running after the wait answers "+0" and queues -200 "Operation not
// complete", so that the client is never left waiting; a link that is
// closing gets no answer.
void ScpiAnswerOpcQuery(unsigned ms, const std::function<bool()>& complete,
                        const std::function<bool(unsigned)>& waitFor);
// How long *OPC? waits for an operation of `ms`: for a VXI-11 client that
// gives its time-out (`ioTimeout`, 0: none), short enough for the answer to
// reach it.
unsigned ScpiOpcWaitMs(unsigned ms, unsigned long ioTimeout);
// How long the command in progress may wait for a sweep: over VXI-11
// within the remote time-out and its client's own, on the raw socket as
// long as the operation in progress takes (at least the remote time-out).
unsigned ScpiSweepWaitMs();
// What a command waits for before it runs (a fresh sweep of its channel, its
// channel's measurement): a step that never blocks and is true once the wait
// is over, empty when the command waits for nothing. A link that must not
// hold the others takes the steps between their messages. The command groups
// that wait add their queries.
using ScpiSweepWaitStep = std::function<bool()>;
ScpiSweepWaitStep ScpiCommandSweepWait(const ScpiCommandRecord& record);
void ScpiAddSweepWaitQuery(ScpiSweepWaitStep (*query)(const ScpiCommandRecord&));

// *CLS: empties the error queue and clears the event register (and a
// pending *OPC).
void ScpiClearStatus();

// A transport marks its link (ScpiCommandSource value) closing while it drops
// the client: a command of that link waiting for an operation (*OPC?) then
// ends without a reply, and the rest of the link's message is dropped. With
// `runRest` (a replaced client whose received lines still run) the link's
// commands go on running; only their waits end at once.
void ScpiSetLinkClosing(int source, bool closing, bool runRest = false);
bool ScpiLinkClosing(int source);
// Whether the commands still to come of link `source` are dropped.
bool ScpiLinkAbandoned(int source);

// Work a command of link `source` hands to the user-interface thread
// without waiting for it (a remote recall): the link's later commands, of
// the same message or of the next, are carried out after it. The function
// returned marks the work carried out (or dropped); it acts once, however
// often it is called.
std::function<void()> ScpiBeginPostedWork(int source);
// Waits until the work link `source` has posted has been carried out, or
// until the link closes. Called on the thread of a link that runs its
// commands itself (TCP, GPIB), never on the user-interface thread, which
// carries the work out.
void ScpiAwaitPostedWork(int source);
