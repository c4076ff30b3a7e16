#pragma once

#include <utility>

#include "core/traceformat.h"

class CErrCorr;

// The two values a Smith or polar format reads out for a point whose complex
// value is re + j im, at calc's system impedance: log or linear magnitude and
// the phase in degrees, resistance and reactance, or conductance and
// susceptance. Every other format reads out the pair as it is.
std::pair<double, double> ChartReadout(const CErrCorr& calc, TraceFormat format, double re, double im);
