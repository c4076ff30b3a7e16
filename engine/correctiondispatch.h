#pragma once

// The correction of a block: raw ratios, system and user correction, level
// correction, port extension, into the corrected S-matrices; then the
// traces are filled.

#include <complex>
#include <string>
#include <utility>

class CCalSet;
class CChannel;

void ApplyChannelCorrection(CChannel& channel);
// The receiver parameters of the generally corrected list whose source is the
// block's source, beside a multiport correction: their traces take the
// block's readings. The S-parameter elements belong to the multiport
// correction, so nothing is written to the corrected values and no
// S-parameter is marked measured. A receiver whose element the multiport
// correction has marked measured was filled by that correction's fill, so
// it is left alone: run this after the block's multiport correction, and
// each trace takes the block once.
void ApplyReceiverParameters(CChannel& channel);
// The raw ratio of S(receiver, source) at point p: T(receiver) / R(source).
std::complex<double> RawRatio(CChannel& channel, int receiver, int source, int p);
// The four S-parameters of the block's port pair with the pair's full
// two-port terms, or else with its TRL calibration.
void ApplyTrlCorrection(CChannel& channel);
// The TRL calibrate-and-correct of point p at stimulus x (f the frequency of
// the standard models) from the readings of the pair's thru, reflect and line
// standards. v holds S(a,a), S(b,a), S(a,b), S(b,b) of the pair (a, b), and
// ascending tells that a is its lower port; v is left as it is where the
// calibration gives no finite result. The
// caller holds the channel's data and calibration locks.
void CorrectTrlPoint(CChannel& channel, const CCalSet& trlSet, int pair, int p, double x, double f,
                     std::complex<double> v[4], bool ascending);

// Effective source power of a path (dBm), which the level corrections take;
// it holds for a whole block.
double GetPortPowerLevel(CChannel& channel, int path);
// That power for the transmission of `receive` from `source`: its path is
// the pair's entry of the port-pair list, under which its thru stored its
// level.
double PathPowerLevel(CChannel& channel, int receive, int source);
// Port extension of one value (loss and delay of the pair, one wrap step).
std::complex<double> ApplyPortExtension(CChannel& channel, std::complex<double> v, int receive,
                                        int source, double stimulus);
