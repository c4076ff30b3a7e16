// Marker moves, the marker list of the active trace, marker coupling across
// the channel's traces, readouts and the marker value entry.
// The lists change under TraceDataCritSect, under which the graphs read them
// as they paint: a remote command edits them from its link's thread.
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "core/globals.h"
#include "core/strings.h"
#include "core/threadutils.h"
#include "core/utils.h"
#include "errcorr.h"
#include "model/channel.h"

namespace
{
CChannel::MarkerEntryBar* g_markerEntryBar = nullptr;

bool DisplayAlwaysOn()
{
    return true;
}
CChannel::DisplayUpdateQuery g_displayUpdateQuery = &DisplayAlwaysOn;

constexpr int kMaxListMarkers = 15;

// Linear map of x from [a0, a1] onto [b0, b1]; a collapsed source range maps
// to b0.
double MapAxis(double x, double a0, double a1, double b0, double b1)
{
    if (a1 == a0)
        return b0;
    return b0 + (x - a0) / (a1 - a0) * (b1 - b0);
}

void ClearReference(CTrace& t)
{
    t.SetReferenceMarkerOn(0);
    t.Markers().ReferenceMarker().Clear();
}

// A coupled trace whose source has no markers: none, the reference neither.
void ClearCoupledMarkers(CTrace& t)
{
    ClearReference(t);
    t.SetMarkerCount(0);
    t.Markers().SetActiveMarker(0);
    // The list as well: a later copy from this trace counts its entries and
    // would bring back markers the user removed.
    t.Markers().Markers().clear();
}
} // namespace

void CChannel::SetMarkerEntryBar(MarkerEntryBar* bar)
{
    g_markerEntryBar = bar;
}

void CChannel::SetDisplayUpdateQuery(DisplayUpdateQuery query)
{
    g_displayUpdateQuery = query ? query : &DisplayAlwaysOn;
}

bool CChannel::IsDisplayUpdateOn()
{
    return g_displayUpdateQuery();
}

void CChannel::InvalidateTraceGraphs(int trace)
{
    if (!IsDisplayUpdateOn())
        return;
    bool any = false;
    for (const auto& g : m_graphs)
        if (trace < 0 || std::find(g->traces.begin(), g->traces.end(), trace) != g->traces.end())
        {
            ++m_view.graphRepaints;
            any = true;
        }
    if (any)
        InvalidateGraphs();
}

double CChannel::MeasuredPointNear(int trace, double x, PointSnap snap)
{
    CTrace* t = GetTrace(trace);
    const int n = std::clamp(GetPoints(), 0, kPoints);
    if (!t || n < 1)
        return x;
    std::lock_guard lock(TraceDataCritSect);
    const double* axis = t->IsTimeDomainOn() ? t->GetTimeDomainAxis() : GetStimulusArray();
    if (!axis)
        return x;
    int below = 0, above = 0;
    CUtils::FindBracket(axis, x, n, &below, &above);
    below = std::clamp(below, 0, n - 1);
    above = std::clamp(above, 0, n - 1);
    if (axis[below] == x)
        return x;
    switch (snap)
    {
    case PointSnap::AtOrBelow:
        return axis[below];
    case PointSnap::AtOrAbove:
        return axis[above];
    case PointSnap::Nearest:
        break;
    }
    return x - axis[below] <= axis[above] - x ? axis[below] : axis[above];
}

bool CChannel::IsMarkerDiscreteOn(int trace, int marker) const
{
    const CTrace* t = GetTrace(trace);
    return t && marker >= 0 && marker < CTraceMarker::kSlots && t->Markers().IsMarkerDiscrete(marker);
}

namespace
{
// Whether point p of x[0..n) shares its stimulus with a neighbour.
bool SharesStimulus(const double* x, int n, int p)
{
    return (p > 0 && x[p - 1] == x[p]) || (p + 1 < n && x[p + 1] == x[p]);
}

// The marker's stimulus and the x array its search point is taken from.
double MarkerStimulus(const CTrace& t, int marker)
{
    return marker == CTraceMarker::kReferenceIndex ? t.Markers().ReferenceMarker().stimulus
                                                   : t.Markers().GetMarkerStimulus(marker);
}

// The point word of a marker (kNoPoint for one outside the list): where a
// search finds nothing the marker stays, on its point too.
int MarkerPointWord(const CTrace& t, int marker)
{
    const CTraceMarker& m = t.Markers();
    if (marker == CTraceMarker::kReferenceIndex)
        return m.ReferenceMarker().point;
    if (marker < 0 || marker >= int(m.Markers().size()))
        return MarkerPoint::kNoPoint;
    return m.Markers()[size_t(marker)].point;
}
} // namespace

int CChannel::PlacedPoint(const CTrace& trace, const MarkerPoint& marker) const
{
    const int n = std::clamp(GetPoints(), 0, kPoints);
    const int p = marker.point;
    // Only the stimulus array repeats a frequency; a time axis never does.
    if (p < 0 || p >= n || trace.IsTimeDomainOn())
        return -1;
    const double* x = GetStimulusArray();
    return x[p] == marker.stimulus && SharesStimulus(x, n, p) ? p : -1;
}

int CChannel::MarkerPointIndex(int trace, int marker) const
{
    CTrace* t = const_cast<CChannel*>(this)->GetTrace(trace);
    if (!t || marker < 0 || marker >= CTraceMarker::kSlots)
        return -1;
    const CTraceMarker& m = t->Markers();
    if (marker != CTraceMarker::kReferenceIndex && marker >= int(m.Markers().size()))
        return -1;
    const MarkerPoint& p =
        marker == CTraceMarker::kReferenceIndex ? m.ReferenceMarker() : m.Markers()[size_t(marker)];
    const int n = std::clamp(GetPoints(), 0, kPoints);
    std::lock_guard lock(TraceDataCritSect);
    if (const int placed = PlacedPoint(*t, p); placed >= 0)
        return placed;
    const double* axis = t->IsTimeDomainOn() ? t->GetTimeDomainAxis() : GetStimulusArray();
    if (!axis || n < 1)
        return -1;
    int below = 0, above = 0;
    CUtils::FindBracket(axis, p.stimulus, n, &below, &above);
    if (below < 0 || axis[below] != p.stimulus)
        return -1;
    while (below > 0 && axis[below - 1] == p.stimulus)
        --below;
    return below;
}

void CChannel::SetMarkerStimulus(int trace, int marker, double x, int point)
{
    // The trace set and the graphs' trace lists, which a recall or a preset
    // replaces under the data lock, are read through the move (the coupled
    // traces, the graphs to repaint). Taken before "TraceMutex", as the
    // sweep's marker tracking holds them.
    std::lock_guard data(m_csData);
    CTrace* t = GetTrace(trace);
    if (!t)
        return;
    const double requested = x;
    const double start = GetStartStimulus(), stop = GetStopStimulus();
    // The marker stays on the trace's x axis (its time axis while the
    // transform is on, the power range in a power sweep), in a log or
    // segment sweep too: beyond the measured points its readout would be a
    // value drawn on past them that was never measured.
    const double lo = GetDisplayStartX(trace), hi = GetDisplayStopX(trace);
    const auto clampToAxis = [&](double v) { return std::clamp(v, std::min(lo, hi), std::max(lo, hi)); };
    x = clampToAxis(x);
    // A discrete marker moves only to measured points, whoever moves it
    // (entry, drag, remote command, search).
    if (IsMarkerDiscreteOn(trace, marker))
        x = clampToAxis(MeasuredPointNear(trace, x, PointSnap::Nearest));

    // The point is kept only where the marker lands where it was asked to:
    // a clamp or a snap moved it off that point.
    if (x != requested)
        point = MarkerPoint::kNoPoint;
    // A move to the stimulus the marker stands at (an entry confirmed as it
    // shows, a re-clamp) leaves it on its point.
    else if (point == MarkerPoint::kNoPoint && x == MarkerStimulus(*t, marker))
        point = MarkerPointWord(*t, marker);

    ThreadUtils::CSyncMutex lock(g_hTraceMutex);
    auto place = [this, marker, x, point](CTrace& tr, double v)
    {
        // A coupled trace's own discrete marker lands on that trace's points.
        if (IsMarkerDiscreteOn(tr.GetTraceIndex(), marker))
            v = MeasuredPointNear(tr.GetTraceIndex(), v, PointSnap::Nearest);
        // The graphs read the positions under the list lock as they paint.
        std::lock_guard lists(TraceDataCritSect);
        MarkerPoint* p = nullptr;
        if (marker == CTraceMarker::kReferenceIndex)
            p = &tr.Markers().ReferenceMarker();
        else if (marker >= 0 && marker < int(tr.Markers().Markers().size()))
            p = &tr.Markers().Markers()[size_t(marker)];
        if (!p)
            return;
        p->stimulus = v;
        // A coupled trace on the same frequency axis stands on the same point.
        p->point = v == x ? point : MarkerPoint::kNoPoint;
        if (PlacedPoint(tr, *p) < 0)
            p->point = MarkerPoint::kNoPoint;
    };
    if (m_bMarkerCouple)
    {
        const bool sourceTime = t->IsTimeDomainOn() != 0;
        for (auto& [index, other] : m_traces)
        {
            double v = x;
            if (sourceTime && !other->IsTimeDomainOn())
                v = MapAxis(x, t->GetTimeDomainStart(), t->GetTimeDomainStop(), start, stop);
            else if (!sourceTime && other->IsTimeDomainOn())
                v = MapAxis(x, start, stop, other->GetTimeDomainStart(), other->GetTimeDomainStop());
            place(*other, v);
            other->UpdateMarkerValues(*this);
        }
        InvalidateTraceGraphs(-1);
    }
    else
    {
        place(*t, x);
        t->UpdateMarkerValues(*this);
        InvalidateTraceGraphs(trace);
    }

    CTraceMarker& m = t->Markers();
    if (g_markerEntryBar && marker + 1 == m.GetActiveMarker() && marker >= 0 && marker < CTraceMarker::kSlots &&
        !m.GetTracking(marker))
    {
        double shown = x;
        if (t->IsReferenceMarkerOn() && marker != CTraceMarker::kReferenceIndex)
            shown -= m.ReferenceMarker().stimulus;
        if (t->IsTimeDomainOn() && t->TimeDomainUnitSetting() == TimeAxisUnit::Metres && g_pErrCorr)
            shown = g_pErrCorr->TDTFTime2Distance(shown * 1e9, t->GetVelocityFactor());
        g_markerEntryBar->ShowMarkerStimulus(shown);
    }
}

double CChannel::MarkerAxisMiddle() const
{
    if (SweepTypeSetting() == SweepType::PowerSweep)
        return (m_dPowerSweepStart + m_dPowerSweepStop) / 2;
    const CTrace* t = GetTrace(m_nActiveTrace);
    if (t && t->IsTimeDomainOn())
        return (t->GetTimeDomainStart() + t->GetTimeDomainStop()) / 2;
    return (GetStartStimulus() + GetStopStimulus()) / 2;
}

void CChannel::EndMarkerListEdit()
{
    if (m_nTraceCount > 1 && m_bMarkerCouple)
    {
        ThreadUtils::CSyncMutex lock(g_hMutex);
        CopyMarkersToOtherTraces(m_nActiveTrace);
    }
}

template <class Edit> void CChannel::EditActiveMarkerList(Edit edit)
{
    CTrace* t = GetTrace(m_nActiveTrace);
    if (!t)
        return;
    {
        ThreadUtils::CSyncMutex lock(g_hMutex);
        std::lock_guard lists(TraceDataCritSect);
        if (!edit(*t))
            return;
    }
    EndMarkerListEdit();
}

void CChannel::AddMarkers(int n)
{
    CTrace* t = GetTrace(m_nActiveTrace);
    if (!t)
        return;
    std::vector<MarkerPoint>& list = t->Markers().Markers();
    const double middle = MarkerAxisMiddle();
    {
        std::lock_guard lists(TraceDataCritSect);
        // The marker page keeps to 15; the per-marker settings have no room for more.
        for (int k = 0; k < n && int(list.size()) < kMaxListMarkers; ++k)
        {
            list.emplace_back(middle, 0, 0, 0);
            t->SetMarkerCount(int(list.size()));
            t->Markers().SetActiveMarker(int(list.size()));
        }
    }
    EndMarkerListEdit();
}

void CChannel::RemoveMarkers(int n)
{
    EditActiveMarkerList(
        [n](CTrace& t)
        {
            CTraceMarker& m = t.Markers();
            std::vector<MarkerPoint>& list = m.Markers();
            if (list.empty())
                return false;
            const int active = m.GetActiveMarker();
            if (n == 1)
            {
                if (active >= 1 && active <= int(list.size()))
                    list.erase(list.begin() + (active - 1));
                else
                    list.pop_back(); // the reference (or no marker) is active
            }
            else
                list.resize(list.size() - std::min<size_t>(size_t(std::max(n, 0)), list.size()));
            t.SetMarkerCount(int(list.size()));
            if (!list.empty())
                m.SetActiveMarker(int(list.size()));
            else
                m.SetActiveMarker(t.IsReferenceMarkerOn() ? 16 : 0);
            return true;
        });
}

void CChannel::RemoveAllMarkers()
{
    EditActiveMarkerList(
        [](CTrace& t)
        {
            t.SetMarkerCount(0);
            t.Markers().Markers().clear();
            t.Markers().SetActiveMarker(0);
            return true;
        });
}

void CChannel::AddReferenceMarker()
{
    EditActiveMarkerList(
        [this](CTrace& t)
        {
            t.Markers().ReferenceMarker() = MarkerPoint(MarkerAxisMiddle(), 0, 0, 0);
            t.SetReferenceMarkerOn(1);
            t.Markers().SetActiveMarker(16);
            return true;
        });
}

void CChannel::RemoveReferenceMarker()
{
    EditActiveMarkerList(
        [](CTrace& t)
        {
            ClearReference(t);
            t.Markers().SetActiveMarker(int(t.Markers().Markers().size()));
            return true;
        });
}

void CChannel::ApplyMarkerCoupling(int on)
{
    if (on != 1)
        return;
    ThreadUtils::CSyncMutex lock(g_hMutex);
    CopyMarkersToOtherTraces(m_nActiveTrace);
}

void CChannel::MarkerSearchByMode(int trace, int marker, SearchFunction function)
{
    CTrace* t = GetTrace(trace);
    if (!t || (function != SearchFunction::Maximum && function != SearchFunction::Minimum))
        return;
    int index = 0;
    double value = 0;
    double x = marker == CTraceMarker::kReferenceIndex ? t->Markers().ReferenceMarker().stimulus
                                                       : t->Markers().GetMarkerStimulus(marker);
    index = MarkerPointWord(*t, marker);
    if (function == SearchFunction::Maximum)
        SearchMaximum(index, x, value, trace, marker);
    else
        SearchMinimum(index, x, value, trace, marker);
    // The point found, unless a search-range end took its place.
    SetMarkerStimulus(trace, marker, x, index);
}

void CChannel::MarkerSearchPeak(int trace, int marker, SearchFunction function, int tracking)
{
    CTrace* t = GetTrace(trace);
    if (!t || marker < 0 || marker >= CTraceMarker::kSlots)
        return;
    const double x0 = MarkerStimulus(*t, marker);
    const int n = std::clamp(GetPoints(), 0, kPoints);
    // The point the marker stands at, as the side searches start from it:
    // the first point at or above it (left), the end of the first step that
    // holds it (right); the other searches look at the whole range.
    auto pointOf = [&](bool stepEnd)
    {
        std::lock_guard lock(TraceDataCritSect);
        const double* x = t->IsTimeDomainOn() ? t->GetTimeDomainAxis() : GetStimulusArray();
        if (stepEnd)
        {
            for (int i = 1; i < n; ++i)
                if (x[i - 1] <= x0 && x0 <= x[i])
                    return i;
        }
        else
        {
            for (int i = 0; i < n; ++i)
                if (x[i] >= x0)
                    return i;
        }
        return n;
    };
    // A marker placed on the second of two points that share its stimulus
    // searches to either side from that point.
    auto sidePoint = [&](bool stepEnd)
    {
        const int placed = [&]
        {
            std::lock_guard lock(TraceDataCritSect);
            return PlacedPoint(*t, marker == CTraceMarker::kReferenceIndex
                                       ? t->Markers().ReferenceMarker()
                                       : t->Markers().Markers()[size_t(marker)]);
        }();
        return placed >= 0 ? placed : pointOf(stepEnd);
    };
    const bool listed =
        marker == CTraceMarker::kReferenceIndex || marker < int(t->Markers().Markers().size());
    const int polarity = t->Markers().GetPeakPolarity(marker);
    double x = x0;
    int found = MarkerPointWord(*t, marker);
    if (tracking)
        RunPeakSearch(trace, marker, n, x, polarity, PeakSide::Nearest, &found);
    else if (function == SearchFunction::Peak)
        RunPeakSearch(trace, marker, n, x, polarity, PeakSide::Any, &found);
    else if (function == SearchFunction::PeakLeft)
        RunPeakSearch(trace, marker, listed ? sidePoint(false) : pointOf(false), x, polarity, PeakSide::Left,
                      &found);
    else if (function == SearchFunction::PeakRight)
        RunPeakSearch(trace, marker, listed ? sidePoint(true) : pointOf(true), x, polarity, PeakSide::Right,
                      &found);
    else
        return;
    SetMarkerStimulus(trace, marker, x, found);
}

void CChannel::MarkerSearchTarget(int trace, int marker, SearchFunction function, int tracking)
{
    CTrace* t = GetTrace(trace);
    if (!t || marker < 0 || marker >= CTraceMarker::kSlots)
        return;
    double x = MarkerStimulus(*t, marker);
    const int transition = t->Markers().GetTargetTransition(marker);
    int found = MarkerPointWord(*t, marker);
    if (tracking)
        RunTargetSearch(trace, marker, x, transition, PeakSide::Nearest, &found);
    else if (function == SearchFunction::Target)
        RunTargetSearch(trace, marker, x, transition, PeakSide::Any, &found);
    else if (function == SearchFunction::TargetLeft)
        RunTargetSearch(trace, marker, x, transition, PeakSide::Left, &found);
    else if (function == SearchFunction::TargetRight)
        RunTargetSearch(trace, marker, x, transition, PeakSide::Right, &found);
    // A crossing lies between two measured points: a discrete marker takes
    // the nearest, or for a search to one side the point past the crossing
    // on that side, so that the next search on that side moves on.
    if (IsMarkerDiscreteOn(trace, marker) && !tracking)
    {
        if (function == SearchFunction::TargetRight)
            x = MeasuredPointNear(trace, x, PointSnap::AtOrAbove);
        else if (function == SearchFunction::TargetLeft)
            x = MeasuredPointNear(trace, x, PointSnap::AtOrBelow);
    }
    SetMarkerStimulus(trace, marker, x, found);
}

void CChannel::EditActiveMarker()
{
    CTrace* t = GetTrace(m_nActiveTrace);
    if (!t)
        return;
    const CTraceMarker& m = t->Markers();
    const int active = m.GetActiveMarker();
    if (active == 0 || (m.Markers().empty() && !t->IsReferenceMarkerOn()))
        return;
    const double ref = m.ReferenceMarker().stimulus;
    // A numbered marker is offered relative to the reference only while the
    // reference is on, as the entry's range and its confirmation take it: an
    // axis change (a power sweep) moves the record of an unused reference too.
    const double offset = t->IsReferenceMarkerOn() ? ref : 0.0;
    ShowMarkerEntry(active == CTraceMarker::kReferenceNumber ? ref : m.GetMarkerStimulus(active - 1) - offset);
}

int CChannel::HasBalancedTrace()
{
    if (!IsFixtureSimEnabled())
        return 0;
    for (auto& [index, t] : m_traces)
    {
        std::lock_guard lock(m_csData);
        if (t->IsBalanced())
            return 1;
    }
    return 0;
}

void CChannel::CopyMarkerPositions(int source, int destination, int n, int refFlag,
                                   std::vector<MarkerPoint>& list, MarkerPoint& ref) const
{
    list.clear();
    const CTrace* s = GetTrace(source);
    if (!s)
        return;
    const CTrace* d = GetTrace(destination);
    const double start = GetStartStimulus(), stop = GetStopStimulus();
    const bool sourceTime = s->IsTimeDomainOn() != 0;
    const bool destinationTime = d && d->IsTimeDomainOn();
    // As a coupled move maps them: between the frequency and a time axis,
    // and unchanged between two time axes. A frequency written onto a time
    // axis stood a billion seconds away, at its end.
    auto onDestinationAxis = [&](double x)
    {
        if (sourceTime && !destinationTime)
            return MapAxis(x, s->GetTimeDomainStart(), s->GetTimeDomainStop(), start, stop);
        if (!sourceTime && destinationTime)
            return MapAxis(x, start, stop, d->GetTimeDomainStart(), d->GetTimeDomainStop());
        return x;
    };
    const CTraceMarker& m = s->Markers();
    const int count = std::min(n, int(m.Markers().size()));
    for (int i = 0; i < count; ++i)
        list.emplace_back(onDestinationAxis(m.Markers()[size_t(i)].stimulus), 0, 0, 0);
    if (refFlag)
        ref = MarkerPoint(onDestinationAxis(m.ReferenceMarker().stimulus), 0, 0, 0);
}

void CChannel::CopyMarkersToOtherTraces(int source)
{
    CTrace* a = GetTrace(source);
    if (!a)
        return;
    std::lock_guard lists(TraceDataCritSect);
    const int n = a->GetMarkerCount();
    const int r = a->IsReferenceMarkerOn();
    for (auto& [index, t] : m_traces)
    {
        if (index == source)
            continue;
        CTraceMarker& m = t->Markers();
        if (n <= 0)
        {
            ClearCoupledMarkers(*t);
            continue;
        }
        if (r == 1)
        {
            t->SetReferenceMarkerOn(1);
            m.ReferenceMarker() = a->Markers().ReferenceMarker();
        }
        else
            ClearReference(*t);
        CopyMarkerPositions(source, index, n, r == 1, m.Markers(), m.ReferenceMarker());
        t->SetMarkerCount(int(m.Markers().size()));
        m.SetActiveMarker(r == 1 ? 16 : int(m.Markers().size()));
        // The copies read this trace's own data at once, as the source's
        // markers do: a held channel showed them at 0 and their glyphs on
        // points of the markers' old places until the next sweep.
        t->UpdateMarkerValues(*this);
    }
}

void CChannel::CopyCoupledMarkers(int count)
{
    ThreadUtils::CSyncMutex outer(g_hMutex);
    if (!m_bMarkerCouple)
        return;
    ThreadUtils::CSyncMutex inner(g_hTraceMutex);
    CTrace* s = GetTrace(m_nActiveTrace);
    if (!s)
        return;
    const int n = int(s->Markers().Markers().size());
    const int r = s->IsReferenceMarkerOn();
    for (int i = 0; i < count; ++i)
    {
        CTrace* t = GetTrace(i);
        if (!t || i == m_nActiveTrace)
            continue;
        CTraceMarker& m = t->Markers();
        if (n <= 0)
        {
            ClearCoupledMarkers(*t);
            continue;
        }
        t->SetReferenceMarkerOn(r);
        CopyMarkerPositions(m_nActiveTrace, i, n, r, m.Markers(), m.ReferenceMarker());
        t->SetMarkerCount(int(m.Markers().size()));
        m.SetActiveMarker(s->Markers().GetActiveMarker());
        t->UpdateMarkerValues(*this);
    }
}

int CChannel::ValueAtStimulus(double start, double stop, const double* x, double x0,
                                        const double* y, double& value, double lower[2],
                                        double upper[2]) const
{
    const int n = std::clamp(GetPoints(), 1, kPoints);
    CUtils::InterpolateAtStimulus(start, stop, x0, x, y, unsigned(n), &value, lower, upper);
    return start == stop ? 0 : 1;
}

void CChannel::RecomputeMarkerValues(int trace)
{
    CTrace* t = GetTrace(trace);
    if (!t)
        return;
    const int n = std::clamp(GetPoints(), 1, kPoints);
    std::lock_guard lock(TraceDataCritSect);
    double start = 0, stop = 0;
    std::vector<double> axis;
    const double* x = GetStimulusArray();
    const bool time = t->IsTimeDomainOn() != 0;
    if (time)
    {
        start = GetDisplayStartX(trace);
        stop = GetDisplayStopX(trace);
        axis.resize(size_t(n));
        for (int j = 0; j < n; ++j)
            axis[size_t(j)] = n > 1 ? start + j * (stop - start) / (n - 1) : start;
        x = axis.data();
    }
    else
        GetSweepRange(start, stop);
    const double* y = t->GetFormattedData();
    for (MarkerPoint& p : t->Markers().Markers())
    {
        double x0 = p.stimulus;
        if (time)
            x0 = std::clamp(x0, std::min(start, stop), std::max(start, stop));
        double lower[2], upper[2];
        if (const int placed = PlacedPoint(*t, p); placed >= 0)
            p.value1 = y[placed];
        else
            ValueAtStimulus(start, stop, x, x0, y, p.value1, lower, upper);
        p.value2 = p.value3 = 0;
    }
}

void CChannel::UpdateMarkerValues(int trace)
{
    if (CTrace* t = GetTrace(trace))
        t->UpdateMarkerValues(*this);
}

void CChannel::ShowMarkerEntry(double v)
{
    const CTrace* t = GetTrace(m_nActiveTrace);
    if (!t)
        return;
    const CTraceMarker& m = t->Markers();
    const int active = m.GetActiveMarker();
    double lo = GetDisplayStartX(m_nActiveTrace), hi = GetDisplayStopX(m_nActiveTrace);
    double step = (hi - lo) / 1000;
    double refX = m.ReferenceMarker().stimulus;
    const bool refOn = t->IsReferenceMarkerOn() != 0;

    MarkerEntryRequest r;
    r.channel = this;
    if (active < CTraceMarker::kReferenceNumber)
    {
        r.title = LoadResString(StringId::MarkerN);
        const auto at = r.title.find("%d");
        if (at != std::string::npos)
            r.title.replace(at, 2, std::to_string(active));
    }
    else if (active == CTraceMarker::kReferenceNumber && refOn)
        r.title = LoadResString(StringId::ReferenceMarker);
    const bool time = t->IsTimeDomainOn() != 0;
    if (time && t->TimeDomainUnitSetting() == TimeAxisUnit::Metres && g_pErrCorr)
    {
        const double vf = t->GetVelocityFactor();
        auto d = [&](double s) { return g_pErrCorr->TDTFTime2Distance(s * 1e9, vf); };
        lo = d(lo);
        hi = d(hi);
        refX = d(refX);
        step = d(step);
        v = d(v);
    }
    if (refOn && active != CTraceMarker::kReferenceNumber)
    {
        r.minimum = lo - refX;
        r.maximum = hi - refX;
    }
    else
    {
        r.minimum = lo;
        r.maximum = hi;
    }
    r.smallStep = step;
    r.largeStep = 2 * step;
    if (std::fabs(v) <= (time ? 1e-16 : 1e-6))
        v = 0;
    r.value = v;
    if (g_markerEntryBar)
        g_markerEntryBar->Show(r);
}

void CChannel::SyncTraceAveraging()
{
    const CTrace* first = GetTrace(0);
    if (!first)
        return;
    const bool on = first->IsAveragingOn() != 0;
    for (int i = 0; i < m_nTraceCount; ++i)
        if (CTrace* t = GetTrace(i))
            t->SetAveraging(on);
}

void CChannel::SetTraceAveraging(bool on)
{
    // Each trace takes the channel's factor first, so that its "[Avg]" tag
    // names the factor its next sweep averages with, also on a held channel.
    const int factor = GetAveragingFactor();
    for (int i = 0; i < GetTraceCount(); ++i)
        if (CTrace* t = GetTrace(i))
        {
            t->RestartAveraging(factor, false);
            t->SetAveraging(on);
        }
}
