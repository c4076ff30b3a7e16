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

// The corrected S-parameters of the sweep, one array of points per element:
// S(i, j) of point p at CorrectedValues(4 (i - 1) + (j - 1))[p]. A correction
// step that computes a few elements writes only their arrays, each point's
// values beside the previous point's, rather than touching a 4 x 4 record per
// point; the elements of other steps of the same sweep stay for the fills that
// combine them.
inline std::complex<double>* CorrectedValues(int element)
{
    return g_pCorrectionBufferA.get() + size_t(element) * kPointCapacity;
}

// The elements `elements` of point p gathered into m, at 4 (i - 1) + (j - 1).
inline void GatherCorrected(int p, const int* elements, int count, std::complex<double> m[16])
{
    for (int k = 0; k < count; ++k)
        m[elements[k]] = CorrectedValues(elements[k])[p];
}

// Which ports were corrected together for S(i, j): kind 8 (four ports), 7
// (three), any other non-zero kind two, 0 none.
inline SweepPortFlagsRecord& CorrectionGroupAt(int i, int j)
{
    return SweepPortFlags[size_t((i - 1) * 4 + (j - 1))];
}
