/*
 * Storage for the graphs' shared flags, all constant-initialised to 1 before dynamic
 * initialisation.
 */
#include "plot/plotsettings.h"

std::atomic<int> g_DisplayUpdateOn{1};
std::atomic<int> g_GridOn{1};
std::atomic<int> g_OverallPassFlag{1};
