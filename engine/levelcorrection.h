#pragma once

// Receiver level correction: shifts the magnitude of single readings by the
// instrument's level-correction tables (interpolated in frequency and
// level), leaving the phase. Format-3 tables correct every raw reading as it
// arrives; format-1/2 tables correct S-parameters around the error
// correction and the receiver traces.

#include <complex>
#include <string>
#include <utility>

using LevelBracket = std::pair<int, int>; // level-grid points around a frequency (lo, hi)

// Receiver index of a receiver name: "R(1)".."R(4)" 0..3, "A(n)" 4, "B(n)" 5,
// "C(n)" 6, "D(n)" 7; anything else 0.
int RecoupReceiverIndex(const std::string& name);

// Format 3, on raw readings.
void CorrectTestReceiverLevel(int port, int ifIndex, double frequency, std::complex<double>& value,
                              LevelBracket bracket);
void CorrectReferenceReceiverLevel(int ifIndex, std::complex<double>& value);

// Formats 1 and 2, with the path's effective source power (dBm) given.
void CorrectSourcePowerLevelAt(double pathPower, std::complex<double>& value, double frequency, int receive,
                               int source, LevelBracket bracket);
// The same over a block: values[k] at frequencies[k], brackets[k].
void CorrectSourcePowerLevels(double pathPower, std::complex<double>* values, const double* frequencies,
                              const LevelBracket* brackets, int count, int receive, int source);
void CorrectReceiverLevelAt(double pathPower, std::complex<double>& value, double frequency, int receive,
                            int source, int receiverTrace, const std::string& name, LevelBracket bracket);
void CorrectPowerSweepReceiver(std::complex<double>& value, double cwFrequency, int receive, int source,
                               double power, int flag, const std::string& name, LevelBracket bracket);

// Curve `receiver` of the second set at f between its points lo and hi; the
// estimate from the right goes to *right.
double InterpolateRecoupCurve(int receiver, const double* grid, double frequency, int lo, int hi,
                              double* right);

// True when the raw acquisition corrects readings (format-3 set, setting on,
// test-receiver table loaded).
bool RawLevelCorrectionOn();
