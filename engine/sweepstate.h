#pragma once

// What the channel sweep, the correction stages and trace filling share
// during one sweep.

#include <atomic>
#include <complex>
#include <utility>
#include <vector>

#include "core/globals.h"
#include "engine/enginestate.h"

// Set when S(i, j) was corrected in this sweep, [i - 1][j - 1].
extern int MeasuredSParamFlags[4][4];
// Per-point factory-grid brackets of the channel being swept.
extern std::pair<int, int> StimulusBrackets[kPointCapacity];

// The corrected S-parameters of the sweep: the sweep-long arrays are the
// correction buffer of core/globals.h, the block store is the engine's
// (CorrectedStore, engine/enginestate.h).

// One element's corrected values, indexed by sweep point.
class CorrectedRow
{
  public:
    CorrectedRow() = default;
    CorrectedRow(std::complex<double>* data, int first) : m_data(data), m_first(first) {}
    std::complex<double>& operator[](int p) const { return m_data[p - m_first]; }
    // Point `from` and the points after it, for a loop over a block that
    // starts there (from is not before the row's first point).
    std::complex<double>* From(int from) const { return m_data + (from - m_first); }

  private:
    std::complex<double>* m_data = nullptr;
    int m_first = 0;
};

// Every correction step calls this with the points [first, end) it writes and
// then fills, before it writes; the block store then holds that block (what
// it held for another block is gone).
void BeginCorrectedBlock(int first, int end);

inline CorrectedRow CorrectedValues(int element)
{
    CorrectedStore& s = EngineState().corrected;
    if (s.blockLocal)
        return {s.block.data() + size_t(element) * size_t(s.capacity), s.first};
    return {g_pCorrectionBufferA.data() + size_t(element) * kPointCapacity, 0};
}

// A correction step wrote the element for the current block.
inline void MarkCorrected(int element)
{
    EngineState().corrected.written |= 1u << element;
}

// Whether the element's values of the current block are there to read: in
// the sweep-long store always (what an earlier pass wrote stays), in the
// block store when a step wrote it for this block.
inline bool CorrectedHeld(int element)
{
    const CorrectedStore& s = EngineState().corrected;
    return !s.blockLocal || ((s.written >> element) & 1u) != 0;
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
