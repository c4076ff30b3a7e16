/*
 * Switches a trace to another measured parameter, renaming it and refreshing the correction state
 * under one data lock; an equal name changes nothing.
 */
#include "ops/measurement.h"

#include <mutex>

#include "model/channel.h"

namespace ops
{
bool SetTraceParameter(CChannel& channel, int trace, const std::string& name)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t || t->GetParameterName() == name)
        return false;
    std::lock_guard lock(channel.GetDataCritSect());
    t->SetParameterName(name);
    channel.RefreshCorrectionState();
    return true;
}
} // namespace ops
