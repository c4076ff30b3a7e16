#pragma once

#include <atomic>

// Set (a signal handler may set it) to end start-up's long link work early:
// the connection attempts and their pauses stop, and the flash reads of the
// factory data and the power tables end before their next page as a failed
// read. A close signal then need not wait for a missing instrument's retries
// or for megabytes from a slow one.
extern std::atomic<bool> g_StopStartUpLinkWork;
