#include "model/tracemarker.h"

#include <mutex>

#include "core/globals.h"
#include "model/instrumentvalues.h"

CTraceMarker::CTraceMarker()
{
    m_nPeakPolarity.fill(2);
    m_nTargetTransition.fill(2);
    const InstrumentInfo& instrument = Instrument();
    m_dSearchStart = instrument.minFrequency;
    m_dSearchStop = instrument.maxFrequency;
}

double CTraceMarker::GetMarkerStimulus(int i) const
{
    // A link reads it while a graph's paint snaps the markers to the
    // reference, and while another link edits the list: both under this lock.
    std::lock_guard lock(TraceDataCritSect);
    if (m_markers.empty())
        return 0;
    if (i < 0 || i >= int(m_markers.size()))
        i = 0;
    return m_markers[size_t(i)].stimulus;
}

void CTraceMarker::SetMarkerStimulus(int i, double x)
{
    if (i >= 0 && i < int(m_markers.size()))
    {
        m_markers[size_t(i)].stimulus = x;
        m_markers[size_t(i)].point = MarkerPoint::kNoPoint;
    }
}

int CTraceMarker::GetMarkerState(int i) const
{
    if (i == kReferenceIndex)
        return m_reference.state;
    if (i < 0 || i >= int(m_markers.size()))
        return 0;
    return m_markers[size_t(i)].state;
}

void CTraceMarker::SetMarkerState(int i, int v)
{
    if (i == kReferenceIndex)
        m_reference.state = v;
    else if (i >= 0 && i < int(m_markers.size()))
        m_markers[size_t(i)].state = v;
}
