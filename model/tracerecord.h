/*
 * Holds a complete trace state by value, from limits and markers to scales and stored memory, so
 * it can be filled and dropped without touching a live trace. The plain numbers start at zero and
 * the lists start empty, which is what a reader finds in a field that was not filled.
 */
#pragma once

#include <array>
#include <complex>
#include <string>
#include <vector>

#include "model/displaytype.h"
#include "model/limitsegment.h"
#include "model/tracemarker.h"

// The contents of a trace's record in the channel state file, read in full
// before any of it reaches a trace, so that a damaged record changes nothing.
struct TraceRecord
{
    // This sizes the four scale arrays below; a format code must be checked against it before it
    // is used as an index.
    static constexpr int kSavedFormats = 16; // the record carries the scales of codes 0..15 only

    std::vector<LimitSegment> limits;
    std::vector<RippleSegment> ripples;
    int markerCount = 0;
    int referenceMarkerOn = 0;
    CTraceMarker markers;
    int activeTrace = 0;
    int statisticsOn = 0, statisticsRangeOn = 0, bandwidthSearchOn = 0;
    int bandwidthSearchType = 0, bandwidthSearchRef = 0;
    double bandwidthValue = 0;
    std::array<bool, 16> targetLineShown{};
    int timeDomainOn = 0;
    int timeDomainUnit = 0;
    // Start/stop and center/span are held side by side, and nothing here keeps the two pairs
    // consistent. The same goes for the gate's values below.
    double tdStart = 0, tdStop = 0, tdCenter = 0, tdSpan = 0;
    int timeDomainType = 0, windowType = 0;
    double windowBeta = 0;
    int gatingOn = 0;
    double gateStart = 0, gateStop = 0, gateCenter = 0, gateSpan = 0;
    int gateType = 0, gateShape = 0;
    int conversionOn = 0;
    int conversionFunction = 0;
    int limitTestOn = 0, limitLineShown = 0, failSignOn = 0, limitPassed = 0, drawnLimitPassed = 0;
    int rippleTestOn = 0, rippleLineShown = 0, ripplePassed = 0;
    int rippleValueMode = 0;
    double rippleValue = 0, rippleMargin = 0;
    int rippleBand = 0;
    double limitStimulusOffset = 0, limitResponseOffset = 0;
    std::string parameter, format;
    int displayMode = 0, mathOperation = 0;
    int memoryStored = 0;
    DisplayType displayType{};
    // One index addresses the same format in all four arrays, so they have to be filled together.
    std::array<int, kSavedFormats> divisions{};
    std::array<double, kSavedFormats> refValue{};
    std::array<double, kSavedFormats> scalePerDiv{};
    std::array<int, kSavedFormats> refPosition{};
    double electricalDelay = 0, phaseOffset = 0;
    int averagingFactor = 0;
    int markerMemoryValueShown = 0;
    std::complex<double> groupDelaySeed{0, 0};
    int averagingOn = 0, smoothingOn = 0;
    double smoothingAperture = 0;
    int searchRangeLinesShown = 0, searchRangeOn = 0;
    // These lengths are not tied to each other or to a point count by the type; code that copies
    // them has to compare the sizes.
    std::vector<double> formattedMemory, formattedMemory2;
    std::vector<std::complex<double>> memory;
};
