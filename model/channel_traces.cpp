// Traces and graph windows of a channel: creation, removal, dealing of
// traces to graphs, the trace count and the trace-allocation layout.
#include <algorithm>
#include <array>
#include <string>

#include "core/settings.h"
#include "fixture/fixturesimulator.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/tracechangenotifier.h"

namespace
{
// Default parameters by trace index: four ports walk the S-matrix column by
// column, two ports take the four two-port terms.
constexpr std::array<const char*, 16> kFourPortParameters{"S11", "S21", "S31", "S41", "S12", "S22",
                                                          "S32", "S42", "S13", "S23", "S33", "S43",
                                                          "S14", "S24", "S34", "S44"};
constexpr std::array<const char*, 4> kTwoPortParameters{"S11", "S21", "S12", "S22"};

std::string DefaultParameter(int index)
{
    if (Instrument().portCount == 4)
        return kFourPortParameters[size_t(index % 16)];
    if (Instrument().portCount == 2)
        return kTwoPortParameters[size_t(index % 4)];
    return "S11";
}

int TraceCapacity()
{
    return std::clamp(g_MaxTraces, 1, CChannel::kMaxTraces);
}
} // namespace

CTrace* CChannel::GetTrace(int index)
{
    auto it = m_traces.find(index);
    return it == m_traces.end() ? nullptr : it->second.get();
}

const CTrace* CChannel::GetTrace(int index) const
{
    auto it = m_traces.find(index);
    return it == m_traces.end() ? nullptr : it->second.get();
}

ChannelGraph* CChannel::GetGraph(int i)
{
    return i >= 0 && i < int(m_graphs.size()) ? m_graphs[size_t(i)].get() : nullptr;
}

void CChannel::AddTraces(int n)
{
    for (int k = 0; k < n && m_nTraceCount < kMaxTraces; ++k)
    {
        const int i = m_nTraceCount;
        auto trace = std::make_unique<CTrace>(m_nChannel, i);
        trace->SetFormat("Log Mag");
        trace->SetTitle("Tr" + std::to_string(i + 1));
        trace->SetDisplayType(DisplayType::Rectangular);
        trace->SetParameterName(DefaultParameter(i));
        // "Sdd11", a trace's first balanced parameter, is none of SE-Bal's
        // or SE-SE-Bal's and reads zero there.
        if (const CFixtureSimulator* f = GetFixtureSimulator())
            trace->SetBalancedParameterName(FirstBalancedParameter(f->GetBalancedTopology()));
        trace->SetDataColor(GetTraceColor(i));
        trace->SetMemoryColor(GetMemTraceColor(i));
        m_traces[i] = std::move(trace);
        ++m_nTraceCount;
        ResetTraceScale(i);
    }
}

void CChannel::ResetTraceScale(int index)
{
    CTrace* t = GetTrace(index);
    if (!t || index >= m_nTraceCount)
        return;
    t->SetScalePerDiv(10);
    t->SetRefPosition(5);
    t->SetRefValue(0);
}

void CChannel::RemoveTraces(int n)
{
    for (int k = 0; k < n && m_nTraceCount > 0; ++k)
    {
        m_traces.erase(m_nTraceCount - 1);
        --m_nTraceCount;
    }
}

void CChannel::CreateGraphs(int n)
{
    for (int k = 0; k < n; ++k)
    {
        m_graphs.push_back(std::make_unique<ChannelGraph>());
        m_nGraphCount = m_nGraphCount + 1;
    }
}

void CChannel::RemoveGraphs(int n)
{
    for (int k = 0; k < n && !m_graphs.empty(); ++k)
    {
        m_graphs.pop_back();
        m_nGraphCount = m_nGraphCount - 1;
    }
}

void CChannel::AssignTracesToGraphs()
{
    const int g = int(m_graphs.size());
    for (auto& graph : m_graphs)
    {
        graph->traces.clear();
        graph->activeTrace = 0;
    }
    if (g == 0)
        return;
    // Trace t goes to graph t mod g; a graph's active trace is its lowest,
    // but the graph that gets the channel's active trace keeps that one: its
    // grid, readouts and mouse work on the trace the legend highlights.
    for (int t = 0; t < m_nTraceCount; ++t)
    {
        ChannelGraph& graph = *m_graphs[size_t(t % g)];
        if (graph.traces.empty())
            graph.activeTrace = t;
        graph.traces.push_back(t);
    }
    if (m_nActiveTrace >= 0 && m_nActiveTrace < m_nTraceCount)
        m_graphs[size_t(m_nActiveTrace % g)]->activeTrace = m_nActiveTrace;
}

int CChannel::GraphCountForLayout(int code)
{
    static constexpr std::array<int, 16> kGraphs{1, 2, 2, 3, 3, 3, 4, 4, 6, 6, 8, 8, 9, 12, 12, 16};
    return code >= 0 && code < int(kGraphs.size()) ? kGraphs[size_t(code)] : 0;
}

void CChannel::InitGraphsAndTraces()
{
    CreateGraphs(1);
    AddTraces(1);
    AssignTracesToGraphs();
    if (m_nChannel == 0)
        if (CTrace* t = GetTrace(0))
            t->SetActiveTraceFlag(1);
    ShowGraphs(1);
}

void CChannel::ShowGraphs(int n)
{
    for (int i = 0; i < int(m_graphs.size()); ++i)
        m_graphs[size_t(i)]->shown = i < n;
}

void CChannel::SetTraceCount(int n)
{
    bool activeTraceRemoved = false;
    {
        std::lock_guard lock(m_csData);
        activeTraceRemoved = ResizeTraces(n);
    }
    // The main window hears of it outside the channel's lock: it takes the
    // channel's and its own locks in that order.
    if (activeTraceRemoved)
        GetTraceChangeNotifier().ActiveTraceRemoved(GetChannelIndex(), m_nActiveTrace);
    // A trace added to or taken from a graph whose place stays the same is
    // drawn at once, also on a held channel that sweeps no more.
    InvalidateGraphs();
}

bool CChannel::ResizeTraces(int n)
{
    bool activeTraceRemoved = false;
    n = std::clamp(n, 1, TraceCapacity());
    if (n < m_nTraceCount)
    {
        RemoveTraces(m_nTraceCount - n);
        if (m_nActiveTrace >= n)
        {
            m_nActiveTrace = n - 1;
            ++m_view.activeChannelNotices;
            m_view.lastActiveTrace = n - 1;
            activeTraceRemoved = true;
        }
        // Four-port store entries of removed traces are stale now.
        if (Instrument().portCount != 1)
        {
            m_sParam.Release(0, m_sParam.size());
            m_bSweepDataValid = 0;
        }
    }
    else if (n > m_nTraceCount)
        AddTraces(n - m_nTraceCount);
    m_nTraceCount = int(m_traces.size());
    m_bMaximizeTrace = 0;
    if (m_bMarkerCouple)
        CopyCoupledMarkers(n);
    SyncTraceAveraging();
    AssignTracesToGraphs();
    ShowGraphs(n);
    LayoutGraphs();
    RefreshCorrectionState();
    return activeTraceRemoved;
}

void CChannel::SetGraphCount(int code)
{
    // An unknown layout would leave the channel without a graph.
    if (GraphCountForLayout(code) == 0)
        return;
    const int oldCount = GraphCountForLayout(m_nTraceLayout);
    const int newCount = GraphCountForLayout(code);
    if (newCount <= oldCount)
        RemoveGraphs(oldCount - newCount);
    else
        CreateGraphs(newCount - oldCount);
    m_nTraceLayout = code;
    m_nGraphCount = int(m_graphs.size());
    AssignTracesToGraphs();
}

ChannelGraph* CChannel::GetActiveTraceGraph()
{
    if (m_nActiveTrace >= m_nTraceCount)
        m_nActiveTrace = 0;
    if (m_graphs.empty())
        return nullptr;
    return m_graphs[size_t(m_nActiveTrace % int(m_graphs.size()))].get();
}

void CChannel::SetTraceDisplayType(int trace, DisplayType type)
{
    if (CTrace* t = GetTrace(trace))
        t->SetDisplayType(type);
}

void CChannel::NotifyMarkerMenu()
{
    GetTraceChangeNotifier().UpdateMarkersPage(GetChannelIndex(), m_nActiveTrace);
}
