#pragma once

// The measured parameter of a trace, as the Measurement page and the
// CALCulate:PARameter commands set it.

#include <string>

class CChannel;

namespace ops
{
// Makes trace (0-based) of the channel measure a parameter, under the
// channel's data lock, and brings the channel's correction state along;
// false without the trace or when it measures that parameter already. A
// held channel, or one waiting for a trigger, then wants one measurement
// (the caller's to ask for).
bool SetTraceParameter(CChannel& channel, int trace, const std::string& name);
} // namespace ops
