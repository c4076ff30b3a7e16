#include "ops/measurement.h"

#include <mutex>

#include "model/graphdlgcontainer.h"

namespace ops
{
bool SetTraceParameter(CGraphDlgContainer& channel, int trace, const std::string& name)
{
    CTraceInfo* t = channel.GetTrace(trace);
    if (!t || t->GetParameterName() == name)
        return false;
    std::lock_guard lock(channel.GetDataCritSect());
    t->SetParameterName(name);
    channel.RefreshCorrectionState();
    return true;
}
} // namespace ops
