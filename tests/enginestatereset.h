#pragma once

#include <memory>

#include "engine/enginestate.h"

// Puts the process's engine state back to the form it has at start-up (run
// flag up, nothing requested, no trigger pending), for a fixture that sets
// some of it; only while no engine thread runs.
inline void ResetEngineStateToStart()
{
    MeasureEngineState& state = EngineState();
    std::destroy_at(&state);
    std::construct_at(&state);
}
