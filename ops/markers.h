#pragma once

// The marker operations the marker pages and the CALCulate:MARKer commands
// share. Each acts on the channel and trace it is given (0-based trace) and
// leaves the pages, the entry bar and the graphs' repaint of the active
// channel to its caller; it returns what the caller needs to know for them.

#include <string>

#include "core/markerpoint.h"
#include "core/stringids.h"
#include "model/tracemarker.h"

class CChannel;
class CTrace;

namespace ops
{
// Numbered markers of a trace (1 to 15); 16 is the reference marker.
constexpr int kMaxMarkers = CTraceMarker::kMaxMarkers;
constexpr int kReferenceMarker = CTraceMarker::kReferenceNumber;

// n markers more on a trace, up to 15; the last becomes active, the marker
// values follow and the graphs repaint. False (nothing done) without the
// trace or for n below 1; added is the number placed (0 on a full trace).
bool AddMarkers(CChannel& channel, int trace, int n, int& added);
// Removes the trace's active marker (the last one while the reference marker
// or none is active); false without a numbered marker.
bool RemoveMarker(CChannel& channel, int trace);
// Removes every marker of the trace and the reference marker; false without
// the trace.
bool RemoveAllMarkers(CChannel& channel, int trace);

// What ToggleReferenceMarker did.
enum class ReferenceChange
{
    None,    // no such trace
    Removed, // it was on
    Added,   // it was off: placed mid-axis and active
};
ReferenceChange ToggleReferenceMarker(CChannel& channel, int trace);

// Marker n (1 to 16) of the trace becomes its active marker; with coupling
// on, that of every trace of the channel. The graphs repaint and the marker
// pages are notified.
void MakeMarkerActive(CChannel& channel, int trace, int n);

// The point of marker n (16 the reference marker, -1 the trace's active
// marker); false when the trace has no such marker.
bool MarkerPointOf(const CChannel& channel, int trace, int n, MarkerPoint& point);
// The marker's response value as the trace's reference value; false without
// the marker.
bool MarkerToRefValue(CChannel& channel, int trace, int n);
// The trace's group delay at the marker before any electrical delay as its
// electrical delay, within the delay's range (the delay switch follows it):
// in the Group Delay format the marker's value plus the delay in force, in
// the others that of the data at the marker's point pair. False without
// the marker, and outside the Group Delay format on a time axis or in a
// power sweep.
bool MarkerToDelay(CChannel& channel, int trace, int n);
// Marker n's stimulus (and the point it stands on) as the stimulus of the
// trace's reference marker, whose readouts then follow it; false without
// the marker.
bool MarkerToRefMarker(CChannel& channel, int trace, int n);
// A marker's stimulus, or a sweep limit worked out from it, as the marker-to
// functions give it to the sweep: within the instrument's frequency limits,
// or its source power limits in a power sweep.
double MarkerStimulusInLimits(const CChannel& channel, double x);
// Discrete mode of marker n (1 to 16); on moves the marker onto the
// measured point at or below it. False (nothing done) for another number or
// without the trace.
bool SetMarkerDiscrete(CChannel& channel, int trace, int n, int on);
// Marker coupling of the channel: on copies the active trace's markers to
// the others, off leaves the annotation unaligned.
void SetMarkerCouple(CChannel& channel, int on);

// Whether marker n (16 the reference marker) of the trace is there.
bool MarkerExists(const CTrace& trace, int n);
// Whether both markers of the trace's statistics range exist.
bool StatisticsRangeMarkersExist(const CTrace& trace);
// The statistics range goes off once one of its markers is gone.
void FitStatisticsRange(CTrace& trace);

// "Positive", "Negative" or "Both" for 0, 1 and 2 (first is the string of
// "Positive", the other two follow it), "" otherwise.
std::string PolarityText(int polarity, StringId first);
} // namespace ops
