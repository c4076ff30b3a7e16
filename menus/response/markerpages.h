#pragma once

// What the marker pages share: the name of a marker number, the active
// marker of the active trace and the change of the active marker as a
// graph makes it (every trace of the channel with marker coupling on).

#include <string>

class CGraphDlgContainer;
class CTraceInfo;

// "Marker %d" for 1 to 15, "Reference Marker" for 16, "" otherwise.
std::string MarkerNumberText(int n);
// The same as a lasting caption text (key captions keep the pointer).
const char* MarkerCaption(int n);
// The active trace's active marker number (0 none, 16 the reference marker).
int ActiveMarkerNumber();
// Marker n of trace t becomes the active marker; with coupling on, that of
// every trace of the channel. The marker pages follow.
void MakeMarkerActive(CGraphDlgContainer& channel, int trace, int n);
// The response unit of a trace's format and parameter ("dB", "s", ...).
std::string TraceUnitText(const CTraceInfo& t);
// A value in SI form followed by the trace's unit.
std::string TraceValueText(const CTraceInfo& t, double value);
// Slot of the active marker (marker number - 1; 15 for the reference
// marker), or -1 without an active marker.
int ActiveMarkerSlot();
// "Positive", "Negative" or "Both" for 0, 1 and 2 (first of three string
// numbers), "" otherwise.
std::string PolarityText(int polarity, unsigned firstId);
