#pragma once

#include <string>

// RF output on (1) or off (0); OUTP, the power page's RF key and preset
// write it.
extern int RfOutputState;

// The firmware text *IDN? ends with.
inline constexpr const char* kScpiIdnVersion = "V1.1.3.15";

// *CLS: empties the error queue.
void ScpiClearStatus();

// A transport marks its link (ScpiCommandSource value) closing while it drops
// the client: a command of that link waiting for an operation (*OPC?) then
// ends without a reply.
void ScpiSetLinkClosing(int source, bool closing);
bool ScpiLinkClosing(int source);
