#pragma once

// What the channel sweep, the correction stages and trace filling share
// during one sweep.

#include <atomic>
#include <complex>
#include <utility>

#include "app/services/globals.h"

// Source selector of the current sweep: source port - 1, or 0x80 with the RF output off.
extern std::atomic<int> g_PortValue;
// The RF output setting (1 on).
extern std::atomic<int> g_RfOutputSetting;
// Raised by the pages whose change alters what a held channel shows.
extern std::atomic<int> g_HeldRefreshFlag;

// Set when S(i, j) was corrected in this sweep, [i - 1][j - 1].
extern int MeasuredSParamFlags[4][4];
// Per-point factory-grid brackets of the channel being swept.
extern std::pair<int, int> StimulusBrackets[kPointCapacity];

// The corrected 4 x 4 S-matrix of point p, element (i, j) at 4 (i - 1) + (j - 1).
inline std::complex<double>* CorrectedMatrix(int p)
{
    return g_pCorrectionBufferA.get() + size_t(p) * kSParamMatrix4Values;
}

// Which ports were corrected together for S(i, j): kind 8 (four ports), 7
// (three), any other non-zero kind two, 0 none.
inline SweepPortFlagsRecord& CorrectionGroupAt(int i, int j)
{
    return SweepPortFlags[size_t((i - 1) * 4 + (j - 1))];
}
