/*
 * Gives marked symbols default visibility when AUTOTERM_BUILDING is defined.
 */
#pragma once

#if defined(AUTOTERM_BUILDING)
#define AUTOTERM_API __attribute__((visibility("default")))
#else
#define AUTOTERM_API
#endif
