#pragma once

// "Done" of the mechanical calibrations: turns the channel's measured
// standards and its kit into a calibration set, installs the set and
// switches the channel's correction on. Each works under the channel's
// calibration lock. 1 installed; 0 when a standard the calibration needs
// was not measured, and then nothing changes (the correction stays as it was);
// kCalDoneThruTooLong when a thru of unknown delay is not resolved by the
// measured standards, and then nothing changes either.

#include <array>
#include <complex>
#include <vector>

class CCalKit;
class CChannel;

// Done's answer when the estimated delay of an unknown thru cannot be the
// thru's (ThruDelayResolved): its phase turns by more than half a turn from
// one point of the sweep to the next. More points over the span, or a
// shorter thru, resolve it.
constexpr int kCalDoneThruTooLong = -2;
// What the user is told then, at the keys and over the remote link.
constexpr const char* kThruTooLongText = "Thru too long for the point spacing";

// Response (Open) on the channel's response-open port: method 1.
int FinishResponseOpenCal(CChannel& channel, const CCalKit& kit);
// Response (Short) on the channel's response-short port: method 2.
int FinishResponseShortCal(CChannel& channel, const CCalKit& kit);
// Response (Thru) on the channel's response-thru path: method 3.
int FinishResponseThruCal(CChannel& channel, const CCalKit& kit);
// Full one-port on the channel's one-port calibration port: method 4.
int FinishOnePortCal(CChannel& channel, const CCalKit& kit);
// One-path two-port on the channel's one-path pair: a one-port set of the
// source port and the path's transmission set, method 5.
int FinishOnePathCal(CChannel& channel, const CCalKit& kit);
// Full two-port on the channel's two-port calibration pair: method 6.
int FinishTwoPortCal(CChannel& channel, const CCalKit& kit);
// Full three-port on the channel's three-port set: a 12-term set for each
// of its three pairs, method 7.
int FinishThreePortCal(CChannel& channel, const CCalKit& kit);
// Full four-port: a 12-term set for each of the six pairs, method 8. With
// the unknown-thru switch on, each set's thru delay is estimated.
int FinishFourPortCal(CChannel& channel, const CCalKit& kit);
// TRL on the channel's TRL pair: a 12-term set of the kit's records that
// the engine's TRL correction calibrates from the measured thru, reflects
// and line, method 6. It supersedes the one-port sets of the pair's ports
// and the pair's full two-port set.
int FinishTrlCal(CChannel& channel, const CCalKit& kit);

// OverWrite: the standards of the installed full one-port (two-port) set of
// the channel's selected port (pair) that were measured again replace the
// stored ones; the set itself stays. The measured readings of the port
// (pair) are freed and their flags cleared; correction is on afterwards.
// 1 replaced; 0 when the selection has no complete set or nothing was
// measured again, and then nothing changes.
int OverWriteOnePortCal(CChannel& channel);
int OverWriteTwoPortCal(CChannel& channel);
// The same for an installed full three-port (four-port) calibration: the
// sets of the channel's triple (all six pairs) stay, their pairs' terms
// follow the replaced standards.
int OverWriteThreePortCal(CChannel& channel);
int OverWriteFourPortCal(CChannel& channel);
// Whether OverWrite can replace standards of the installed sets now: the
// full one-port set of the channel's selected port, or the 12-term sets of
// the pair selections, were made over the channel's present sweep (its
// point count, every frequency within 1 Hz). A standard measured again over
// another sweep holds other points: OverWrite then refuses and changes
// nothing.
bool OnePortOverWriteFits(const CChannel& channel);
bool PairOverWriteFits(const CChannel& channel, const std::vector<int>& selections);

// The pair selections of the channel's three-port set, ascending.
std::vector<int> ThreePortSelections(const CChannel& channel);

// Error terms given per point (the remote coefficient commands) installed as
// a calibration with stored terms, ending like the Done routines. Every
// column holds the channel's current point count.
// Full one-port of `port` from its ED, ES and ER: method 4. Like a Done
// routine it clears the port's calibrations of other methods
// (ClearPortCal), unless told to keep them, as the electronic calibration
// with a two-port module does.
enum class OtherPortCalibrations
{
    Clear,
    Keep,
};
int InstallOnePortTerms(CChannel& channel, int port, const std::array<const std::complex<float>*, 3>& terms,
                        OtherPortCalibrations others = OtherPortCalibrations::Clear);
// Full two-, three- or four-port (method 6, 7, 8) of the pair selections,
// each with its twelve columns in the two-port set's order.
using PairTermColumns = std::array<const std::complex<float>*, 12>;
int InstallPairTerms(CChannel& channel, const std::vector<int>& selections,
                     const std::vector<PairTermColumns>& columns, int method);
