#include "plot/markerentrybar.h"

#include <QMetaObject>
#include <QThread>

#include "core/uihandover.h"
#include "model/trace.h"
#include "plot/graphview.h"
#include "ui/dlginput.h"
#include "ui/softkeyhost.h"

CMarkerEntryBar& CMarkerEntryBar::Instance()
{
    static CMarkerEntryBar bar;
    return bar;
}

void CMarkerEntryBar::Show(const CChannel::MarkerEntryRequest& request)
{
    CSoftKeyHost& host = SoftKeyHost();
    host.ShowInputBar(request.title);
    CDlgInput* bar = host.InputBar();
    if (!bar || bar->isHidden())
        return;
    // What the entry applies moves the active marker of the graph that
    // shows the channel's active trace, however the entry was opened (a
    // marker key, a readout press, the knob).
    if (request.channel)
        if (ChannelGraph* graph = request.channel->GetActiveTraceGraph(); graph && graph->widget)
            graph->widget->TakeMarkerEntry();
    bar->SetTargetKey(nullptr, request.valueKind);
    bar->SetRange(request.minimum, request.maximum, request.smallStep, request.largeStep);
    bar->SetValue(request.value);
    bar->SetTitle(request.title);
}

void CMarkerEntryBar::ShowMarkerStimulus(double value)
{
    CDlgInput* bar = SoftKeyHost().InputBar();
    if (!bar)
        return;
    // Remote commands move markers on their own threads; the bar, and what
    // it edits, are the interface thread's. What it edits is asked there,
    // when the value arrives: the user may have opened another entry since
    // the marker moved.
    auto show = [bar, value]
    {
        if (bar->isVisible() && g_ValueKind == int(ValueKind::MarkerStimulus))
            bar->SetValue(value);
    };
    if (QThread::currentThread() == bar->thread())
        show();
    else
        PostToThreadOf(bar, show);
}

MarkerEntryContext MarkerEntryContextOf(const CChannel* channel)
{
    MarkerEntryContext c;
    const CTrace* t = channel ? channel->GetTrace(channel->GetActiveTrace()) : nullptr;
    if (!t)
        return c;
    const CTraceMarker& m = t->Markers();
    c.referenceOn = t->IsReferenceMarkerOn() != 0;
    c.activeMarker = m.GetActiveMarker();
    c.referenceStimulus = m.ReferenceMarker().stimulus;
    c.timeDomainOn = t->IsTimeDomainOn() != 0;
    c.timeDomainUnit = t->GetTimeDomainUnit();
    c.velocityFactor = t->GetVelocityFactor();
    return c;
}
