#pragma once

#include <string>
#include <vector>

class CChannel;

// The sweep ranges of a channel: start, stop, center and span of its
// frequency sweep and of its power sweep. The Stimulus and Power Range pages,
// the marker functions and the SENSe, SOURce and CALCulate:MARKer commands
// change a range only through these. Each acts on the channel it is given
// and changes the model alone; the caller then shows the change: the
// correction indication and the status labels described here, and the pages
// that show the range (the Stimulus or Power Range page, the Display page
// and the marker search pages, whose ranges the change may clamp).
namespace ops
{
enum class StimulusStatus
{
    Unchanged, // the value was the channel's already (within 10 uHz): nothing done
    Changed,   // the range changed; the correction stayed on or off
    // The range changed, and it switched the correction: off for a range
    // beyond the calibrated one, on again for the calibrated range itself.
    CorrectionSwitched,
};

// A start past the stop drags the stop along, a stop below the start the
// start; a center or span that would leave the instrument's range shrinks
// the span around the center. A span under 0.5 Hz is 0, under 1 Hz 1 Hz.
StimulusStatus SetStimulusStart(CChannel& channel, double hz);
StimulusStatus SetStimulusStop(CChannel& channel, double hz);
StimulusStatus SetStimulusCenter(CChannel& channel, double hz);
StimulusStatus SetStimulusSpan(CChannel& channel, double hz);

// Linear and logarithmic sweeps: the ones whose range is a frequency range
// of their own (a segment sweep takes its table's, a power sweep a power range).
bool IsFrequencySweep(const CChannel& channel);

// The correction indication once the range has changed: 5 while the range
// is the calibrated one, 4 ("C?") otherwise.
unsigned StimulusCorrectionCode(const CChannel& channel);

// One status label of a channel's window: 0 start or center, 4 stop or span.
struct StatusLabel
{
    int label;
    std::string text;
};

// The IF bandwidth label of a channel's status line ("BW 70kHz"), as the
// status line and a remote bandwidth command both write it.
std::string BandwidthLabelText(double hz);

// A bandwidth strictly between two neighbours of the bandwidth list (15 MHz,
// 10 MHz, then 7, 5, 4, 3, 2, 1.5 and 1 times each decade from 1 MHz down
// to 1 Hz) becomes the lower of the two; one on the list or outside its span
// stays. The Average page and the remote bandwidth command both take it so.
double SnapIfBandwidthToList(double hz);

// The labels of a frequency sweep's range, "Start"/"Stop" or with centerSpan
// "Center"/"Span"; none for the other sweep types.
std::vector<StatusLabel> StimulusLabels(const CChannel& channel, bool centerSpan);

// The power sweep's range (dBm, the span dB), kept beside the sweep
// parameters the engine sends. A start above the stop takes the stop along,
// a stop below the start stops at the start; a center or span that would
// leave the source's range shrinks the span around the center. Each sets the
// range, even to the values it had.
void SetPowerStart(CChannel& channel, double dbm);
void SetPowerStop(CChannel& channel, double dbm);
void SetPowerCenter(CChannel& channel, double dbm);
void SetPowerSpan(CChannel& channel, double db);

// A power value as the pages and labels show it ("-10dBm", "5dB").
std::string PowerText(double value, const char* unit);
// The labels of a power sweep's range, as StimulusLabels; none for the
// frequency sweeps.
std::vector<StatusLabel> PowerRangeLabels(const CChannel& channel, bool centerSpan);
} // namespace ops
