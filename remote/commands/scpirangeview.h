#pragma once

// What a command shows after it changed a channel's sweep range through
// ops/stimulus.h: the channel's correction indication and status labels,
// and the pages that show the range or what its change clamped (the
// Stimulus or Power Range page, the Display page and the marker search
// pages), as those pages show a change of their own.
#include "ops/stimulus.h"

class CChannel;

// Nothing when the range did not change; centerSpan: the labels show center
// and span, otherwise start and stop.
void ScpiShowStimulus(CChannel& channel, ops::StimulusStatus status, bool centerSpan);
// After a change of the power sweep's range: the labels show start and stop.
void ScpiShowPowerRange(CChannel& channel);
