/*
 * Gives marked symbols default visibility while LINEREF_BUILDING is defined, else nothing.
 */
#pragma once

#if defined(LINEREF_BUILDING)
#define LINEREF_API __attribute__((visibility("default")))
#else
#define LINEREF_API
#endif
