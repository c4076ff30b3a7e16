#pragma once

// What the channel sweep, the correction stages and trace filling share
// during one sweep.

#include <atomic>
#include <complex>
#include <utility>
#include <vector>

#include "core/globals.h"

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
//
// The arrays are held either for the whole sweep (kPointCapacity points per
// element) or for the block being corrected only. The block store is taken
// for a sweep in which every fill reads only elements that the same
// correction step wrote for the same block (BlockLocalCorrectionSafe in
// engine/channelsweep.h); it keeps the values in the cache between the
// correction and the fill, where the sweep-long arrays of a long sweep are
// not. It knows which elements it holds for its block, so that a fill whose
// settings changed during the sweep never takes another block's values.
struct CorrectedStore
{
    bool blockLocal = false;
    int first = 0; // the block held: points [first, end)
    int end = 0;
    int capacity = 0;     // points per element of `block`
    unsigned written = 0; // bit k: element k was written for this block
    std::vector<std::complex<double>> block;
};
extern CorrectedStore g_CorrectedStore;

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
    CorrectedStore& s = g_CorrectedStore;
    if (s.blockLocal)
        return {s.block.data() + size_t(element) * size_t(s.capacity), s.first};
    return {g_pCorrectionBufferA.get() + size_t(element) * kPointCapacity, 0};
}

// A correction step wrote the element for the current block.
inline void MarkCorrected(int element)
{
    g_CorrectedStore.written |= 1u << element;
}

// Whether the element's values of the current block are there to read: in
// the sweep-long store always (what an earlier pass wrote stays), in the
// block store when a step wrote it for this block.
inline bool CorrectedHeld(int element)
{
    const CorrectedStore& s = g_CorrectedStore;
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
