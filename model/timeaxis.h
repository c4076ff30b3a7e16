#pragma once

// The time axis of a transformed trace as the pages show it: in metres with
// the distance unit, else in seconds; and the x axis a trace's searches run on.

#include <string>

class CChannel;
class CTrace;

double TimeToShownUnit(const CTrace& trace, double seconds);
double ShownUnitToTime(const CTrace& trace, double value);
// The text of a time with "s", or of its distance with "m".
std::string TimeAxisText(const CTrace& trace, double seconds);
// The trace's time-domain range while its transform is on, else the
// channel's sweep range.
void SearchXRange(const CChannel& channel, const CTrace& trace, double& start, double& stop);
