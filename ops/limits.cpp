#include "ops/limits.h"

#include "core/globals.h"
#include "core/threadutils.h"
#include "model/graphdlgcontainer.h"

namespace ops
{
bool SetLimitTest(CGraphDlgContainer& channel, int trace, bool on)
{
    CTraceInfo* t = channel.GetTrace(trace);
    if (!t)
        return false;
    {
        ThreadUtils::CSyncMutex lock(g_hMutex);
        t->SetLimitTestOn(on ? 1 : 0);
        if (on)
            t->SetLimitPassed(1);
        else
            t->SetFailSignOn(0);
    }
    if (on)
        channel.RebuildTraceLimits(*t);
    return true;
}

bool SetLimitLine(CGraphDlgContainer& channel, int trace, bool on)
{
    CTraceInfo* t = channel.GetTrace(trace);
    if (!t)
        return false;
    ThreadUtils::CSyncMutex lock(g_hMutex);
    t->SetLimitLineOn(on ? 1 : 0);
    return true;
}

bool SetFailSign(CGraphDlgContainer& channel, int trace, bool on)
{
    CTraceInfo* t = channel.GetTrace(trace);
    if (!t)
        return false;
    t->SetFailSignOn(on ? 1 : 0);
    return true;
}

bool SetLimitStimulusOffset(CGraphDlgContainer& channel, int trace, double hz)
{
    CTraceInfo* t = channel.GetTrace(trace);
    if (!t)
        return false;
    t->SetLimitStimulusOffset(hz);
    channel.RebuildTraceLimits(*t);
    return true;
}

bool SetLimitResponseOffset(CGraphDlgContainer& channel, int trace, double value)
{
    CTraceInfo* t = channel.GetTrace(trace);
    if (!t)
        return false;
    t->SetLimitResponseOffset(value);
    channel.RebuildTraceLimits(*t);
    return true;
}

bool SetRippleTest(CGraphDlgContainer& channel, int trace, bool on)
{
    CTraceInfo* t = channel.GetTrace(trace);
    if (!t)
        return false;
    ThreadUtils::CSyncMutex lock(g_hMutex);
    t->SetRippleTestOn(on ? 1 : 0);
    if (on)
        t->SetRipplePassed(1);
    return true;
}

bool SetRippleLine(CGraphDlgContainer& channel, int trace, bool on)
{
    CTraceInfo* t = channel.GetTrace(trace);
    if (!t)
        return false;
    ThreadUtils::CSyncMutex lock(g_hMutex);
    t->SetRippleLineOn(on ? 1 : 0);
    return true;
}
} // namespace ops
