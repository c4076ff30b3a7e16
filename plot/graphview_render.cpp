// One paint of a graph, from the views of its traces: background, legend,
// charts and graticule, the other traces, the active trace on top, results.
#include <QPainter>
#include <algorithm>

#include "model/channel.h"
#include "plot/graphview.h"
#include "plot/plotpen.h"
#include "ui/autogdiobj.h"

using AutoGdiObj::CAutoFont;

int CGraphView::Render(QPainter* dc, PlotChannel& channel, std::vector<PlotTrace>& traces, int overallPass)
{
    m_client = rect();
    m_paintTraces = &traces;
    m_overallPass = overallPass;
    m_lastChartThisPaint = ChartKey();
    dc->fillRect(m_client, ToQColor(kPlotBackgroundColor));
    CAutoFont font(dc, 24, "Verdana", 400);

    const int n = int(traces.size());
    m_bandHeight = BandHeightFor(n, channel.maximizeTrace);
    DrawLegend(dc, channel, traces);

    auto skipped = [&](const PlotTrace& t)
    { return channel.maximizeTrace && t.number != channel.activeTrace; };

    // Charts first: each Smith or polar trace draws its own chart; the
    // rectangular graticule follows the active trace, else the first
    // rectangular one.
    const PlotTrace* graticule = nullptr;
    PlotTrace* active = nullptr;
    for (PlotTrace& t : traces)
    {
        m_paintedTrace = t.number;
        m_paintedDisplayType = t.displayType;
        if (t.number == m_activeTrace && !active)
            active = &t;
        if (skipped(t))
            continue;
        if (!graticule && t.displayType == DisplayType::Rectangular)
            graticule = &t;
        if (t.number == m_activeTrace)
        {
            m_activeColor = t.color;
            if (t.displayType == DisplayType::Rectangular)
                graticule = &t;
        }
        if (t.displayType == DisplayType::Smith)
            DrawSmithChart(dc, t);
        else if (t.displayType == DisplayType::Polar)
            DrawPolarChart(dc, t);
    }
    if (graticule)
    {
        // The grid follows that trace from now on.
        m_scaleTrace = graticule->number;
        m_graticuleTrace = graticule;
        DrawGraticule(dc, channel, *graticule);
    }
    else
    {
        // Traces and limits still map with the division steps of the plot.
        const PlotRect plot = GetPlotRect();
        const unsigned divisions = GetGridScale().divisions;
        m_hStep = plot.Width() / 10.0;
        m_vStep = divisions ? double(plot.Height()) / divisions : 0;
    }

    auto drawTrace = [&](PlotTrace& t)
    {
        m_paintedTrace = t.number;
        m_paintedDisplayType = t.displayType;
        if (IsChartDisplay(t.displayType))
            DrawChartTrace(dc, channel, t);
        else
            DrawRectTrace(dc, channel, t);
    };
    for (PlotTrace& t : traces)
    {
        if (&t != active && !skipped(t))
            drawTrace(t);
        else if (&t != active && !IsChartDisplay(t.displayType) && t.LimitTestRunning() && t.data &&
                 channel.points > 0 && t.number < channel.traceCount)
        {
            // A trace the maximised trace hides is not drawn, but its result
            // row is shown: its single-stimulus limits are still checked
            // against this sweep's data.
            m_paintedTrace = t.number;
            m_paintedDisplayType = t.displayType;
            CheckPointLimits(dc, channel, t);
        }
    }
    if (active)
        drawTrace(*active);

    if (m_pChannel)
    {
        // Readouts after every trace is drawn, so no trace covers them. They
        // stay inside their graph: above the stimulus labels of a
        // rectangular graph, however many rows a small graph is given.
        bool anyRect = false;
        for (const PlotTrace& t : traces)
            anyRect = anyRect || !IsChartDisplay(t.displayType);
        QRect inside = m_client;
        if (anyRect)
            inside.setBottom(std::min(inside.bottom(), GetPlotRect().bottom));
        dc->save();
        dc->setClipRect(inside, Qt::IntersectClip);
        int yOffset = 0;
        for (PlotTrace& t : traces)
            if (!skipped(t))
                DrawTraceOverlay(dc, t.number, t.displayMode, &yOffset, m_pChannel->IsAnnotActiveOnly(),
                                 m_pChannel->GetMarkerAnnotationAlign(), m_pChannel->IsAnnotStimulusShown());
        dc->restore();
        // The annotation the user holds pressed is framed.
        if (m_annotSelected)
            DrawSelectionFrame(dc,
                               GdiRect(m_annotBlock.left() - 3, m_annotBlock.top() - 3,
                                       GdiRight(m_annotBlock) + 3, GdiBottom(m_annotBlock) + 3),
                               m_activeColor, 1);
    }
    DrawTestResults(dc, traces);
    m_paintTraces = nullptr;
    m_graticuleTrace = nullptr;
    return m_overallPass;
}
