#pragma once

#include <vector>

#include "model/displaytype.h"

class CCrcFile;

// What a graph window keeps of itself in the channel state file, held by
// the channel so that the record can be saved and read without a display.
// The graph widget takes its view state from here when it is created and
// leaves it here as it changes.
struct GraphStateRecord
{
    int bandHeight = 0;
    int dragMode = 1;
    DisplayType paintedDisplayType = DisplayType::Rectangular;
    int parameterCode = 1;
    int formatIndex = 0;
    int channel = 0;
    unsigned divisions = 10;
    double refValue = 0;
    double scalePerDiv = 10;
    double secondScale = 10;
    int refPosition = 5;
    double horizontalStep = 0;
    double verticalStep = 0;
    bool dragging = false;
    int gateHandle = 0;
    int rangeLine = 0;
    bool hover = false;
    int paintedTrace = 0;
    int reserved = 0;
    int markerFontSize = 0; // the process-wide marker font size when saved
    bool annotationSelected = false;

    // The record: trace list, then the fields above in file order with the
    // graph's active trace after the channel number.
    static void Save(CCrcFile& file, const std::vector<int>& traces, int activeTrace,
                     const GraphStateRecord& r);
    // False when the record is damaged (a trace list longer than maxTraces
    // or data missing).
    static bool Read(CCrcFile& file, int maxTraces, std::vector<int>& traces, int& activeTrace,
                     GraphStateRecord& r);
};
