#pragma once

#include <atomic>

// Process-wide display settings the graphs read at every paint. The Display
// page switches them; the main window keeps the overall pass result.

// Screen updates on (the Display page's "Update" key); while off, graphs and
// channel windows are not repainted.
extern std::atomic<int> g_DisplayUpdateOn;
// Division lines on the rectangular graticule (the Grid setting).
extern std::atomic<int> g_GridOn;
// Overall pass result of the limit and ripple tests, as the last paints left
// it: cleared by a trace that failed a test.
extern std::atomic<int> g_OverallPassFlag;
