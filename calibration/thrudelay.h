#pragma once

// The unknown thru: its electrical length is not the kit's but estimated
// from the calibration's own standards, from group delays alone. The mean
// delay of the measured thru, less the one-way delay of each test port,
// each half the difference between the delays of its measured and its
// corrected open and short.

#include <complex>
#include <vector>

class CCalSet;
class CChannel;

// Off at start; the remote thru-type command switches it.
extern int g_UnknownThruSwitch;

// Mean group delay (s) of the points, the 10 smallest and 10 largest left
// out when there are more than 50; each pair of points over its own
// frequency step.
double TrimmedMeanGroupDelay(const std::vector<std::complex<double>>& values, const double* stimulus);

// The thru delay (s) of pair a < b from the channel's measured standards,
// with the error terms of the pair's two-port set (model 0 waveguide, 1
// coaxial); `factoryCorrect`: the readings first pass the factory
// correction when it is on (the two-port calibration's way). Sets the
// isolation-used flags of the pair's paths as Done does. 0 when the pair
// has no set or a standard is missing.
double EstimateThruDelay(CChannel& channel, int a, int b, int model, bool factoryCorrect);
// The same estimate with `set` in place of the pair's installed set (a set
// Done is about to install), the isolation-used flags left as they are.
double EstimateThruDelayWith(CChannel& channel, const CCalSet& set, int a, int b, int model, bool factoryCorrect);

// Whether an estimated delay (s) can be the thru's over the stimulus of n
// points. A thru has no negative delay, but one whose phase turns by more
// than half a turn from one point to the next is seen turning the other
// way: its estimate comes out a whole period of the point spacing short,
// below zero. On the points such a thru model is off the thru by one phase
// at every point, a turn times the first frequency over the spacing (less
// whole turns): from a quarter turn on, the thru's transmission is taken on
// the wrong root (the corrected transmissions change sign), and between the
// points (a denser sweep) the model is off whatever the phase. An estimate below
// zero by more than a quarter period at the top frequency (where even a
// flush thru would be taken on the wrong root) is not the thru's: the
// points lie too far apart for the thru connected.
bool ThruDelayResolved(double delay, const double* stimulus, int n);

// The mean thru level of pair selection s (dB per point, stored in the
// pair's TRL auxiliary array, which the channel state saves with the
// calibration), after its set holds the estimated delay: the thru's
// transmission over the set's thru model, both directions, from the raw
// readings and the 12 terms they give with that model (a reciprocal thru
// pins its transmission down). The pair's term table takes the thru itself
// in the same way. Nothing when the pair has no set or a standard is
// missing.
void StoreMeanThruLevel(CChannel& channel, int s);

// Each listed pair with an adapter delay (`GetThruTime`) takes the kit's
// thru followed by an ideal matched line of that delay; with the switch on
// and outside a power sweep, every other listed pair's two-port set takes
// its estimated thru delay and becomes an unknown thru with its level
// (StoreMeanThruLevel), as a two-port calibration with an unknown thru.
void ApplyUnknownThruDelays(CChannel& channel, const std::vector<int>& pairs);
// The thru records of a pair's set: the kit's thru followed by an ideal
// matched line of `adapter` seconds.
void ApplyAdapterDelay(CCalSet& set, double adapter);
