/*
 * Sets the limit and ripple switches and offsets of one trace after checking that it exists.
 * Changes that affect the limit arrays are followed by RebuildTraceLimits, which has to come after
 * the new setting is stored.
 */
#include "ops/limits.h"

#include "core/globals.h"
#include "core/threadutils.h"
#include "model/channel.h"

namespace ops
{
bool SetLimitTest(CChannel& channel, int trace, bool on)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t)
        return false;
    {
        // The inner block ends the lock before the limit arrays are rebuilt below.
        ThreadUtils::CSyncMutex lock(g_hMutex);
        t->SetLimitTestOn(on ? 1 : 0);
        // The old result is cleared on switching on, so a failure from an earlier run does not
        // carry over.
        if (on)
            t->ResetLimitResult();
        else
            t->SetFailSignOn(0);
    }
    if (on)
        channel.RebuildTraceLimits(*t);
    return true;
}

bool SetLimitLine(CChannel& channel, int trace, bool on)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t)
        return false;
    ThreadUtils::CSyncMutex lock(g_hMutex);
    t->SetLimitLineOn(on ? 1 : 0);
    return true;
}

bool SetFailSign(CChannel& channel, int trace, bool on)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t)
        return false;
    t->SetFailSignOn(on ? 1 : 0);
    return true;
}

bool SetLimitStimulusOffset(CChannel& channel, int trace, double hz)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t)
        return false;
    // The offset is stored first because the rebuild works from the trace's settings.
    t->SetLimitStimulusOffset(hz);
    channel.RebuildTraceLimits(*t);
    return true;
}

bool SetLimitResponseOffset(CChannel& channel, int trace, double value)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t)
        return false;
    t->SetLimitResponseOffset(value);
    channel.RebuildTraceLimits(*t);
    return true;
}

bool SetRippleTest(CChannel& channel, int trace, bool on)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t)
        return false;
    ThreadUtils::CSyncMutex lock(g_hMutex);
    // Switching off leaves the last ripple result and the fail sign as they are, unlike
    // SetLimitTest, which clears the sign.
    t->SetRippleTestOn(on ? 1 : 0);
    if (on)
        t->ResetRippleResult();
    return true;
}

bool SetRippleLine(CChannel& channel, int trace, bool on)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t)
        return false;
    ThreadUtils::CSyncMutex lock(g_hMutex);
    t->SetRippleLineOn(on ? 1 : 0);
    return true;
}
} // namespace ops
