#pragma once

#include "remote/core/scpisplitter.h"

class ScpiRegistry;

// Remote control while the program starts. The socket server listens from
// the main window's first steps, long before every channel, page and worker
// thread exists; until start-up has ended a link asks the gate before it
// decodes a command, and the gate answers the commands that need none of
// them:
// - *IDN? as always; *CLS and SYST:ERR? work on the error queue;
// - READY? answers "0": the instrument is not ready for commands yet;
// - *OPC? waits for start-up as for the operation in progress: "+1" once it
//   has ended within the wait, else "+0" with -200 "Operation not complete";
// - an undefined header is -113 as always; every other command queues
//   -200 "not ready" with its header, and a query gets the reply "NONE".

// The *OPC? wait for the end of start-up (a VXI-11 client's shorter time-out
// shortens it).
inline constexpr unsigned kScpiStartUpOpcWaitMs = 2000;

// The program calls ScpiBeginStartUp before its first link listens and
// ScpiEndStartUp when start-up has ended; waiting *OPC? queries then answer.
void ScpiBeginStartUp(unsigned opcWaitMs = kScpiStartUpOpcWaitMs);
void ScpiEndStartUp();
bool ScpiStarting();
// Waits at most ms for the end of start-up, or until the link `source`
// closes; true when start-up has ended.
bool ScpiWaitStartUp(unsigned ms, int source);
// Wakes the waits above so that they look at their link again.
void ScpiWakeStartUpWaits();

// The gate: while the program starts, handles the command of `nodes` (the
// caller has set ScpiCommandSource) on the calling thread through the
// registry as stated above and returns true. Once start-up has ended it
// returns false and does nothing: the link decodes and executes the
// command as always.
bool ScpiRunIfStarting(ScpiRegistry& registry, const ScpiNodeList& nodes);
