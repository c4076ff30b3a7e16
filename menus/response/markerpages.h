#pragma once

// What the marker pages share: the name of a marker number, the active
// marker of the active trace and the texts of a trace's values.

#include <string>

class CTrace;

// "Marker %d" for 1 to 15, "Reference Marker" for 16, "" otherwise.
std::string MarkerNumberText(int n);
// The same as a lasting caption text (key captions keep the pointer).
const char* MarkerCaption(int n);
// The active trace's active marker number (0 none, 16 the reference marker).
int ActiveMarkerNumber();
// The response unit of a trace's format and parameter ("dB", "s", ...).
std::string TraceUnitText(const CTrace& t);
// A value in SI form followed by the trace's unit.
std::string TraceValueText(const CTrace& t, double value);
// Slot of the active marker (marker number - 1; 15 for the reference
// marker), or -1 without an active marker.
int ActiveMarkerSlot();
