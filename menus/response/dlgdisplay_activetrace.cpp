// Trace activation: the one way the Display pages and remote trace selection
// make a trace the active one and bring its graph along.
#include <mutex>

#include "menus/common/menuhost.h"
#include "menus/response/dlgdisplay.h"
#include "model/channel.h"
#include "model/tracechangenotifier.h"
#include "plot/graphview.h"

namespace
{
// The scale of a trace for its current format, as a graph loads it.
PlotTrace ScaleOf(const CTrace& t)
{
    PlotTrace v;
    v.divisions = unsigned(t.GetDivisions());
    v.refPosition = t.GetRefPosition();
    v.scalePerDiv = t.GetScalePerDiv();
    v.refValue = t.GetRefValue();
    return v;
}

void Activate(int channel, int trace)
{
    CMenuHost& host = MenuHost();
    CChannel* c = host.GetChannel(channel);
    if (!c || trace < 0 || trace >= c->GetTraceCount())
        return;
    c->SetActiveTrace(trace);
    host.SetActiveChannelTrace(channel, trace);
    c->LayoutGraphs();
    const int graphs = c->GetGraphCount();
    if (graphs > 0)
    {
        std::lock_guard lock(c->GetDataCritSect());
        if (ChannelGraph* graph = c->GetGraph(trace % graphs))
        {
            // Traces are dealt to the graphs in turn, so entry trace / G of
            // the graph's list is the trace itself; the grid (and the view
            // state the channel keeps of it) shows the scale of the trace
            // that becomes active.
            const size_t entry = size_t(trace / graphs);
            const int shown = entry < graph->traces.size() ? graph->traces[entry] : trace;
            if (const CTrace* t = c->GetTrace(shown))
            {
                const PlotTrace scale = ScaleOf(*t);
                graph->state.divisions = scale.divisions;
                graph->state.refPosition = scale.refPosition;
                graph->state.scalePerDiv = scale.scalePerDiv;
                graph->state.refValue = scale.refValue;
                if (CGraphView* w = graph->widget)
                {
                    w->ShowScaleOf(shown);
                    w->InvalidateGraph();
                }
            }
            graph->activeTrace = trace;
            if (CGraphView* w = graph->widget)
                w->SetActiveTrace(trace);
        }
    }
    GetTraceChangeNotifier().ShowMarkerMenu();
}
} // namespace

void CDlgDisplay::ActivateTrace(int channel, int trace)
{
    // The layout and the graphs are windows.
    MenuHost().RunOnUiThread([channel, trace] { Activate(channel, trace); });
}
