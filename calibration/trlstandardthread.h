#pragma once

// Measuring one TRL standard (thru, reflect, line) of a port pair: the
// standard thread of the TRL calibration. It marks the channel's TRL flag
// of the step; the TRL "Done" builds the pair's TRL set from the readings.

struct CalStandardThreadParam;

// The worker for kinds 11 to 16. The block's port pair is (p1, p2) with
// p1 < p2; its port is the TRL pair index of that pair, or for a reflect
// (kind 12) the port p1 or p2 it is on. 1 when the standard was measured
// and marked, 0 when the step failed: nothing marked, and the step's
// earlier mark cleared, since its readings may now be partly overwritten.
int TrlStandardMeasureThread(CalStandardThreadParam* param);
