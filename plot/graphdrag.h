#pragma once

// What a press and a drag on a graph mean, in client pixels: the axis
// strips and the reference-position row, the search-range lines and the
// message code a range drag sends, the target-line value under the pointer,
// the gate time under the pointer and the maximise toggles of a double
// click. The graph window applies the results.

// Inside the 80 px strip left of the plot or the strip right of it, each
// reaching 20 px above and below the plot.
bool InAxisStrip(int x, int y, int clientWidth, int clientHeight, int band);
// Reference position for the pointer row: the grid line nearest to the
// pointer, divisions above the top line, 0 below the bottom one.
int DragReferencePosition(int y, int band, int clientHeight, int divisions);

// A range line counts within 2 px.
bool NearRangeLine(int x, int lineX);
// Search-range value under column x (clamped into the plot) over the x range;
// `logAxis` for a logarithmic sweep without the time-domain transform.
double SearchRangeDragValue(int x, int clientWidth, double xStart, double xStop, bool logAxis);
// Code of a range drag: 100 sets the start, 101 the stop, 102 both (the
// dragged line has passed the other one). line 0 start, 1 stop.
int SearchRangeDragCode(int line, int x, int startLineX, int stopLineX, double start, double stop);

// Target value under the pointer row (y is clamped into the plot rows).
double DragTargetValue(int& y, int band, int clientHeight, double top, int divisions, double scalePerDiv);

// Gate time under column x over the plot's columns.
double DragGateTime(int x, int plotLeft, int plotRight, double timeStart, double timeSpan);

// A gate edge or centre dragged to time t (handle 0 start, 1 centre, 2
// stop); the other gate values follow as the gating keys make them. False
// when t is the value it already has.
struct GateRange
{
    double start = 0, stop = 0, center = 0, span = 0;
};
constexpr double kGateLimit = 6.673e-8;
bool ApplyGateDrag(int handle, double t, GateRange& g);

// Which maximise modes a double click toggles.
struct MaximizeToggles
{
    bool channel = false;
    bool trace = false;
};
MaximizeToggles DoubleClickToggles(bool maximizedChannel, bool maximizedTrace, int channels, int traces);
