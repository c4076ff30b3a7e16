#pragma once

#include <atomic>

// Set (a signal handler may set it) to end the long flash reads of start-up,
// the factory data and the power tables, before their next page, as a failed
// read: a close signal then need not wait for megabytes from a slow
// instrument.
extern std::atomic<bool> g_StopFlashReads;
