/*
 * Exports marked classes from the shared library when TDTRANS_BUILDING is defined.
 */
#pragma once

#if defined(TDTRANS_BUILDING)
#define TDTRANS_API __attribute__((visibility("default")))
#else
#define TDTRANS_API
#endif
