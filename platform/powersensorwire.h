#pragma once

// The lines between the program's socket-linked power sensor and the
// simulator's sensor on a Unix stream socket: one request line, one answer
// line, each ended by a line feed.
//
//   "INIT"  ->  "OK" (a sensor is plugged in) or "ABSENT"
//   "MEAS"  ->  "W <watts>" (the result), "NONE" (no result comes) or "ABSENT"

namespace powersensorwire
{

constexpr const char* kInit = "INIT";
constexpr const char* kMeasure = "MEAS";
constexpr const char* kOk = "OK";
constexpr const char* kAbsent = "ABSENT";
constexpr const char* kNone = "NONE";
constexpr const char* kWattsPrefix = "W ";
// No line of either side is longer.
constexpr unsigned kMaxLine = 64;

} // namespace powersensorwire
