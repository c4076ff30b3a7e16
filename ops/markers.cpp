#include "ops/markers.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/globals.h"
#include "core/strings.h"
#include "core/utils.h"
#include "errcorr.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/tracechangenotifier.h"
#include "ops/scale.h"

namespace ops
{
namespace
{
// The channel's marker-list edits act on its active trace: the trace given
// is made the active one for a scope, and the one before is put back while
// it still exists.
class TraceInPlace
{
  public:
    TraceInPlace(CChannel& channel, int trace) : m_channel(channel), m_previous(channel.GetActiveTrace())
    {
        m_channel.SetActiveTrace(trace);
    }
    ~TraceInPlace()
    {
        if (m_previous >= 0 && m_previous < m_channel.GetTraceCount())
            m_channel.SetActiveTrace(m_previous);
    }
    TraceInPlace(const TraceInPlace&) = delete;
    TraceInPlace& operator=(const TraceInPlace&) = delete;

  private:
    CChannel& m_channel;
    int m_previous;
};

// The record of marker n (16 the reference marker); null when the trace
// has no such marker.
const MarkerPoint* MarkerRecord(const CTrace& t, int n)
{
    const CTraceMarker& m = t.Markers();
    if (n == kReferenceMarker)
        return &m.ReferenceMarker();
    if (n >= 1 && n <= int(m.Markers().size()))
        return &m.Markers()[size_t(n - 1)];
    return nullptr;
}
} // namespace

bool MarkerExists(const CTrace& trace, int n)
{
    return n == kReferenceMarker ? trace.IsReferenceMarkerOn() != 0 : n >= 1 && n <= trace.GetMarkerCount();
}

bool AddMarkers(CChannel& channel, int trace, int n, int& added)
{
    added = 0;
    CTrace* t = channel.GetTrace(trace);
    if (!t || n < 1)
        return false;
    TraceInPlace place(channel, trace);
    const int count = t->GetMarkerCount();
    if (count + n > kMaxMarkers)
        n = kMaxMarkers - count;
    if (n > 0)
        channel.AddMarkers(n);
    channel.UpdateMarkerValues(trace);
    channel.InvalidateGraphs();
    added = std::max(n, 0);
    return true;
}

bool RemoveMarker(CChannel& channel, int trace)
{
    const CTrace* t = channel.GetTrace(trace);
    if (!t || t->GetMarkerCount() < 1)
        return false;
    TraceInPlace place(channel, trace);
    channel.RemoveMarkers(1);
    channel.InvalidateGraphs();
    return true;
}

bool RemoveAllMarkers(CChannel& channel, int trace)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t)
        return false;
    TraceInPlace place(channel, trace);
    channel.RemoveAllMarkers();
    if (t->IsReferenceMarkerOn())
        channel.RemoveReferenceMarker();
    t->Markers().SetActiveMarker(0);
    channel.InvalidateGraphs();
    return true;
}

ReferenceChange ToggleReferenceMarker(CChannel& channel, int trace)
{
    const CTrace* t = channel.GetTrace(trace);
    if (!t)
        return ReferenceChange::None;
    TraceInPlace place(channel, trace);
    ReferenceChange change;
    if (t->IsReferenceMarkerOn())
    {
        channel.RemoveReferenceMarker();
        change = ReferenceChange::Removed;
    }
    else
    {
        channel.AddReferenceMarker();
        channel.UpdateMarkerValues(trace);
        change = ReferenceChange::Added;
    }
    channel.InvalidateGraphs();
    return change;
}

void MakeMarkerActive(CChannel& channel, int trace, int n)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t)
        return;
    t->Markers().SetActiveMarker(n);
    if (channel.IsMarkerCouple())
        for (int i = 0; i < channel.GetTraceCount(); ++i)
            if (CTrace* other = channel.GetTrace(i); other && i != trace)
                other->Markers().SetActiveMarker(n);
    channel.InvalidateGraphs();
    GetTraceChangeNotifier().UpdateMarkersPage(channel.GetChannelIndex(), trace);
}

bool MarkerPointOf(const CChannel& channel, int trace, int n, MarkerPoint& point)
{
    const CTrace* t = channel.GetTrace(trace);
    if (!t)
        return false;
    if (n < 0)
        n = t->Markers().GetActiveMarker();
    std::lock_guard lock(TraceDataCritSect);
    const MarkerPoint* p = MarkerRecord(*t, n);
    if (!p)
        return false;
    point = *p;
    return true;
}

bool MarkerToRefValue(CChannel& channel, int trace, int n)
{
    MarkerPoint p;
    if (!MarkerPointOf(channel, trace, n, p))
        return false;
    channel.GetTrace(trace)->SetRefValue(p.value1);
    return true;
}

bool MarkerToDelay(CChannel& channel, int trace, int n)
{
    MarkerPoint p;
    if (!MarkerPointOf(channel, trace, n, p))
        return false;
    CTrace* t = channel.GetTrace(trace);
    // The delay becomes the trace's group delay at the marker before any
    // electrical delay, so that a second press changes nothing: in the Group
    // Delay format the marker's value plus the delay it already shows taken
    // out; in the other formats that of the data at the marker's points. A
    // time axis or a sweep of one frequency has no group delay to take.
    double delay = 0;
    if (t->GetFormatCode() == TraceFormat::GroupDelay)
        delay = p.value1 + t->GetElectricalDelay();
    else if (t->IsTimeDomainOn() || channel.SweepTypeSetting() == SweepType::PowerSweep ||
             !t->GroupDelayBeforeDelay(g_pErrCorr, channel.GetStimulusArray(), p.stimulus, delay,
                                       channel.PlacedPoint(*t, p)))
        return false;
    if (!std::isfinite(delay))
        return false;
    delay = std::clamp(delay, -kMaxElectricalDelay, kMaxElectricalDelay);
    t->SetElectricalDelay(delay);
    t->SetDelayOn(delay != 0);
    return true;
}

bool MarkerToRefMarker(CChannel& channel, int trace, int n)
{
    MarkerPoint p;
    if (!MarkerPointOf(channel, trace, n, p))
        return false;
    {
        std::lock_guard lock(TraceDataCritSect);
        // On the marker's point too where its stimulus is shared by two.
        MarkerPoint& reference = channel.GetTrace(trace)->Markers().ReferenceMarker();
        reference.stimulus = p.stimulus;
        reference.point = p.point;
    }
    // The reference marker reads its new place, and the others read relative to it.
    channel.UpdateMarkerValues(trace);
    return true;
}

double MarkerStimulusInLimits(const CChannel& channel, double x)
{
    // Both limits from one record: std::clamp wants them in order.
    const InstrumentInfo& instrument = Instrument();
    if (channel.SweepTypeSetting() == SweepType::PowerSweep)
        return std::clamp(x, double(instrument.minSourcePower), double(instrument.maxSourcePower));
    return std::clamp(x, instrument.minFrequency, instrument.maxFrequency);
}

bool SetMarkerDiscrete(CChannel& channel, int trace, int n, int on)
{
    CTrace* t = channel.GetTrace(trace);
    if (!t || n < 1 || n > kReferenceMarker)
        return false;
    const int slot = n - 1;
    t->Markers().SetMarkerDiscrete(slot, on ? 1 : 0);
    if (on)
    {
        const double at = slot == CTraceMarker::kReferenceIndex ? t->Markers().ReferenceMarker().stimulus
                                                                : t->Markers().GetMarkerStimulus(slot);
        const double x = channel.MeasuredPointNear(trace, at, CChannel::PointSnap::AtOrBelow);
        channel.SetMarkerStimulus(trace, slot, x);
    }
    return true;
}

void SetMarkerCouple(CChannel& channel, int on)
{
    if (on)
        channel.ApplyMarkerCoupling(1);
    else
        channel.SetMarkerAnnotationAlign(0);
    channel.SetMarkerCouple(on ? 1 : 0);
}

bool StatisticsRangeMarkersExist(const CTrace& trace)
{
    const MarkerDeltaStats& pair = trace.Markers().GetDeltaStats();
    return trace.GetMarkerCount() >= 1 && MarkerExists(trace, pair.nFirst) &&
           MarkerExists(trace, pair.nSecond);
}

void FitStatisticsRange(CTrace& trace)
{
    if (!StatisticsRangeMarkersExist(trace))
        trace.SetStatisticsRangeOn(0);
}

std::string PolarityText(int polarity, StringId first)
{
    return polarity >= 0 && polarity <= 2 ? LoadResString(unsigned(StringIdAt(first, polarity))) : "";
}
} // namespace ops
