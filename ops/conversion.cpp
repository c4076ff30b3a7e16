/*
 * Switches a trace's parameter conversion and selects its function. The trace and the code are
 * checked before g_hMutex is taken, so a refused call does not wait for it.
 */
#include "ops/conversion.h"

#include "core/globals.h"
#include "core/threadutils.h"
#include "model/channel.h"

namespace ops
{
bool SetTraceConversionOn(CChannel& channel, int trace, int on)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t)
        return false;
    // Orders the change against the other holders of "mutex".
    ThreadUtils::CSyncMutex lock(g_hMutex);
    // Nonzero values are reduced to 1 before they reach the trace.
    t->SetConversionOn(on ? 1 : 0);
    return true;
}

bool SetTraceConversionFunction(CChannel& channel, int trace, int code)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t || code < 0 || code >= kConversionFunctionCount)
        return false;
    ThreadUtils::CSyncMutex lock(g_hMutex);
    t->SetConversionFunction(code);
    return true;
}
} // namespace ops
