#pragma once

#include <string>
#include <vector>

#include "core/markerpoint.h"
#include "model/sweepmodes.h"

class CTraceMarker;

// Placement and texts of a trace's marker annotation: the block origin, the
// snap of markers onto the reference marker, the stimulus text of a row and
// the lines of the statistics and bandwidth blocks.

struct AnnotationPoint
{
    int x = 0;
    int y = 0;
    friend bool operator==(const AnnotationPoint&, const AnnotationPoint&) = default;
};

// Origin of the marker rows in an annotation area (left, top, width,
// height) at the X and Y percentages: areas up to 300 px wide keep it at
// the left edge.
AnnotationPoint MarkerAnnotationOrigin(int left, int top, int width, int height, int xPercent, int yPercent);
// The same for an annotation of statistics and bandwidth blocks only (no
// marker rows): the 125 px rule.
AnnotationPoint BlockAnnotationOrigin(int left, int top, int width, int height, int xPercent, int yPercent);

// Gives every marker within 1e-15 (time domain) or 1e-6 of the reference
// marker's stimulus exactly that stimulus.
void SnapMarkersToReference(std::vector<MarkerPoint>& markers, double reference, bool timeDomain);

// How a stimulus reads on the trace's x axis.
struct StimulusAxis
{
    int sweepType = CodeOf(SweepType::LinearFrequency); // a SweepType's code; power sweep: dBm
    bool timeDomain = false;
    int timeUnit = 0; // 0 seconds, 1 distance
    double timeStart = 0;
    double timeStop = 0;
    double velocityFactor = 1;
};
// Stimulus text of a readout row: power "%f" trimmed with "dBm"; time
// clamped to the time-domain range, in seconds or as " %f m" of distance;
// otherwise the frequency text `frequencyText` gives.
std::string MarkerStimulusText(const StimulusAxis& axis, double s, std::string (*frequencyText)(double));
// A time (or a difference of times) in seconds as the distance text of a
// readout row, " %f m".
std::string DistanceText(double s, double velocityFactor);
// Stimulus text of a row read from the reference marker at `reference`: the
// difference of the two stimuli, in time domain of the two positions held to
// the time-domain range (the difference itself is not held to it); a power
// sweep's row stays absolute.
std::string MarkerDeltaStimulusText(const StimulusAxis& axis, double s, double reference,
                                    std::string (*frequencyText)(double));

// Number text of a readout row ("%2d"), and of the reference row (a blank
// and a capital delta).
std::string MarkerRowNumberText(int index);
std::string ReferenceRowNumberText();

// Lines of the statistics block: the delta-pair range line first when the
// statistics are limited to the pair, then mean, deviation, peak-to-peak.
std::vector<std::string> StatisticsBlockLines(const CTraceMarker& markers, bool rangeLine,
                                              const std::string& parameter, const std::string& format);
// Lines of the bandwidth block: bandwidth, centre, low, high (in the unit of
// the trace's stimulus axis: Hz, dBm on a power sweep, seconds or metres on a
// transformed trace), Q and loss.
std::vector<std::string> BandwidthBlockLines(const CTraceMarker& markers, const StimulusAxis& axis,
                                             const std::string& parameter, const std::string& format);
