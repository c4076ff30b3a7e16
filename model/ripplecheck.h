#pragma once

#include <vector>

#include "core/traceformat.h"
#include "model/limitsegment.h"

// Outcome of one ripple segment.
struct RippleCheck
{
    int tested = 0; // the segment is on and overlaps the sweep
    int failed = 0;
    double start = 0; // the segment clamped into the sweep
    double stop = 0;
    int first = 0; // points first .. last lie in the band
    int last = -1;
    double upper = 0;
    double lower = 0;
    double value = 0; // peak to peak inside the band
};

// The ripple test of a trace's data: per segment that is on, the data's
// peak-to-peak value over the points inside the segment, and the band of
// the segment's limit centred on the data, which every point inside must
// stay in. value and margin receive the ripple value of the selected
// segment (1-based) and its excess over the limit, or with selectedBand 0
// those of the last tested one; *selectedTested (when given) says whether
// that segment was tested. When it was not, value and margin are left as
// they were. Returns 1 when every segment passes.
int EvaluateRipple(const double* stimulus, const double* data, int points, double sweepStart,
                   double sweepStop, const std::vector<RippleSegment>& segments,
                   std::vector<RippleCheck>& checks, double& value, double& margin, int selectedBand = 0,
                   int* selectedTested = nullptr);

// The value of each of n points that the ripple test takes, as the limit
// test takes it: the formatted data itself, or on a Smith or polar chart,
// whose formatted data are the two components of each point, the first value
// the chart reads out (the magnitude in dB of a log chart, the resistance of
// R+jX, the real part of Re/Im).
std::vector<double> RippleTestValues(TraceFormat format, const double* first, const double* second, int n);

class CTrace;
// The ripple test of the trace's formatted data over n points of stimulus,
// as a complete sweep ends it: the result, the per-band fail flags and the
// selected band's value and margin go into the trace.
void RunRippleTest(CTrace& trace, int n, const double* stimulus);
