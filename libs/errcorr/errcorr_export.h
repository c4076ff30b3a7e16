/*
 * Gives marked symbols default visibility while the library itself is built.
 */
#pragma once

#if defined(ERRCORR_BUILDING)
#define ERRCORR_EXPORT __attribute__((visibility("default")))
#else
#define ERRCORR_EXPORT
#endif
