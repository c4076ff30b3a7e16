// The trace's per-point buffers: fetched and written under TraceDataCritSect.
#include <algorithm>
#include <cstring>

#include "core/globals.h"
#include "model/trace.h"

namespace
{
// The guard ends when the function returns, so the lock covers fetching the pointer but not the
// reads or writes the caller makes through it.
template <typename T> T* Locked(PointArray<T>& array)
{
    std::lock_guard lock(TraceDataCritSect);
    return array.data();
}

// The test is against the capacity kPoints, not the current point count, so a point beyond the
// sweep but inside the arrays is accepted.
bool InPoints(int i)
{
    return i >= 0 && i < CTrace::kPoints;
}
} // namespace

CTrace::Complex* CTrace::GetComplexData()
{
    return Locked(m_input);
}
CTrace::Complex* CTrace::GetMemoryData()
{
    return Locked(m_memory);
}
CTrace::Complex* CTrace::GetCurrentData()
{
    return Locked(m_current);
}
double* CTrace::GetFormattedData()
{
    return Locked(m_formatted);
}
double* CTrace::GetFormattedData2()
{
    return Locked(m_formatted2);
}
double* CTrace::GetFormattedMemory()
{
    return Locked(m_formattedMemory);
}
double* CTrace::GetFormattedMemory2()
{
    return Locked(m_formattedMemory2);
}
int* CTrace::GetFailFlags()
{
    return Locked(m_failFlags);
}
double* CTrace::GetTimeDomainAxis()
{
    return Locked(m_timeAxis);
}
double* CTrace::GetSearchValues()
{
    return Locked(m_searchValues);
}
double* CTrace::GetUpperLimits()
{
    return Locked(m_upperLimit);
}
double* CTrace::GetLowerLimits()
{
    return Locked(m_lowerLimit);
}
int* CTrace::GetLimitTypes()
{
    return Locked(m_limitTypes);
}

// All kPoints values are copied in one hold of the lock. The result points to the trace's one
// snapshot array, so the next call overwrites what an earlier caller still reads.
double* CTrace::GetFormattedDataSnapshot()
{
    std::lock_guard lock(TraceDataCritSect);
    m_formattedSnapshot.Assign(m_formatted.data(), kPoints);
    return m_formattedSnapshot.data();
}

void CTrace::SetInputPoint(int i, Complex v)
{
    if (!InPoints(i))
        return;
    std::lock_guard lock(TraceDataCritSect);
    m_input[size_t(i)] = v;
}

void CTrace::SetCorrectedPoint(int i, Complex v)
{
    if (!InPoints(i))
        return;
    std::lock_guard lock(TraceDataCritSect);
    m_corrected[size_t(i)] = v;
}

// input[0] and corrected[0] belong to point first, and end is exclusive. A null source leaves its
// array as it was.
void CTrace::StoreBlock(int first, int end, const Complex* input, const Complex* corrected)
{
    const int from = std::max(first, 0);
    end = std::min(end, kPoints);
    if (end <= from)
        return;
    // Points cut off at the front must be skipped in the sources too. With first = -2 and end = 3,
    // from is 0, skip 2 and count 3, so source elements 2 to 4 go to points 0 to 2.
    const auto skip = static_cast<std::ptrdiff_t>(from - first);
    const auto count = static_cast<std::ptrdiff_t>(end - from);
    std::lock_guard lock(TraceDataCritSect);
    if (input)
        std::copy(input + skip, input + skip + count, m_input.data() + from);
    if (corrected)
        std::copy(corrected + skip, corrected + skip + count, m_corrected.data() + from);
}

void CTrace::CopyFailFlags(int* dst, int n)
{
    if (!dst || n <= 0)
        return;
    std::lock_guard lock(TraceDataCritSect);
    // When n exceeds kPoints, the rest of dst stays untouched.
    std::memcpy(dst, m_failFlags.data(), sizeof(int) * size_t(std::min(n, kPoints)));
}

void CTrace::DataToMemory()
{
    // SetPointCount stores its value unchecked, and a negative count would become a huge size in
    // memcpy. Memory points from n on keep their earlier values.
    const int n = std::clamp(GetPointCount(), 0, kPoints);
    std::lock_guard lock(TraceDataCritSect);
    // The array the data math combines with the memory: data over a memory
    // taken from the same sweep is exactly 1, repeated stimulus points too.
    std::memcpy(m_memory.data(), m_corrected.data(), sizeof(Complex) * size_t(n));
}

void CTrace::RebuildTimeDomainAxis(int n)
{
    n = std::min(n, kPoints);
    if (n <= 0)
        return;
    std::lock_guard lock(TraceDataCritSect);
    // A single point would make the divisor n - 1 zero.
    if (n == 1)
    {
        m_timeAxis[0] = m_dTdStart;
        return;
    }
    // n points have n - 1 steps between them, so the last one lands on the stop. From 0 to 10 with
    // n = 5 the step is 2.5, giving 0, 2.5, 5, 7.5 and 10.
    const double step = (m_dTdStop - m_dTdStart) / (n - 1);
    for (int i = 0; i < n; ++i)
        m_timeAxis[size_t(i)] = m_dTdStart + i * step;
}

// Both ends change in one hold, so GetBlockRange returns a matching pair. The range is not checked
// here; RunChain clips it to the sweep.
void CTrace::SetBlockRange(int start, int end)
{
    std::lock_guard lock(m_segmentMutex);
    m_nBlockStart = start;
    m_nBlockEnd = end;
}

void CTrace::GetBlockRange(int& start, int& end) const
{
    std::lock_guard lock(m_segmentMutex);
    start = m_nBlockStart;
    end = m_nBlockEnd;
}

void CTrace::SetPointCount(int n)
{
    std::lock_guard lock(m_segmentMutex);
    m_nPoints = n;
}

void CTrace::ReleasePointsBeyond(int n)
{
    const size_t from = size_t(std::max(n, 0));
    // There is one loop per element type, since a braced list needs pointers of a single type. The
    // memory, its formatted values and the time axis are not listed.
    for (auto* a : {&m_input, &m_current, &m_corrected, &m_processed, &m_averageAccumulator})
        a->Release(from, kPoints);
    for (auto* a : {&m_formatted, &m_formatted2, &m_searchValues, &m_smoothInput, &m_smoothInput2, &m_upperLimit,
                    &m_lowerLimit, &m_formattedSnapshot, &m_unwrapInput, &m_memoryUnwrapInput})
        a->Release(from, kPoints);
    for (auto* a : {&m_failFlags, &m_limitTypes})
        a->Release(from, kPoints);
}

// m_segmentMutex is not recursive, so a caller already holding it must not call this.
int CTrace::GetPointCount() const
{
    std::lock_guard lock(m_segmentMutex);
    return m_nPoints;
}
