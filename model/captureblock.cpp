/*
 * Guards the buffer and the settings of a capture with one lock, held for the whole of each read
 * or write. The lock is not recursive, so a method holding it must not call another that takes it;
 * InBuffer takes none and is called with the lock held.
 */
#include "model/captureblock.h"

#include <algorithm>
#include <mutex>

namespace
{
// Shared by every capture block, as the measurement thread and the remote
// handlers know only the one the main window owns.
std::mutex g_captureLock;
} // namespace

CCaptureBlock::CCaptureBlock() : m_pBuffer(new double[kCapacity]) {}

CCaptureBlock::~CCaptureBlock() = default;

void CCaptureBlock::Free()
{
    std::lock_guard lock(g_captureLock);
    m_pBuffer.reset();
}

void CCaptureBlock::SetPointCount(unsigned n)
{
    std::lock_guard lock(g_captureLock);
    m_nPointCount = n;
}

unsigned CCaptureBlock::GetPointCount() const
{
    std::lock_guard lock(g_captureLock);
    return m_nPointCount;
}

void CCaptureBlock::SetSetting(int setting)
{
    std::lock_guard lock(g_captureLock);
    m_nSetting = setting;
}

int CCaptureBlock::GetSetting() const
{
    std::lock_guard lock(g_captureLock);
    return m_nSetting;
}

void CCaptureBlock::SetFrequency(double hz)
{
    std::lock_guard lock(g_captureLock);
    m_dFrequency = hz;
}

double CCaptureBlock::GetFrequency() const
{
    std::lock_guard lock(g_captureLock);
    return m_dFrequency;
}

bool CCaptureBlock::InBuffer(int index, int count)
{
    // Subtracting avoids the overflow that index + count could have. With index 20000 one value
    // fits, as 20001 - 20000 is 1, and two do not; an index beyond the capacity gives a negative
    // limit and fails.
    return index >= 0 && count >= 0 && count <= kCapacity - index;
}

void CCaptureBlock::WriteData(int index, int count, const double* src)
{
    std::lock_guard lock(g_captureLock);
    if (m_pBuffer && src && InBuffer(index, count))
        std::copy_n(src, count, m_pBuffer.get() + index);
}

void CCaptureBlock::ReadData(int index, int count, double* dst) const
{
    std::lock_guard lock(g_captureLock);
    if (m_pBuffer && dst && InBuffer(index, count))
        std::copy_n(m_pBuffer.get() + index, count, dst);
}

std::vector<double> CCaptureBlock::ReadPoints() const
{
    std::lock_guard lock(g_captureLock);
    // A count of 20000 yields 10001 levels. After Free the vector keeps that length and holds
    // zeros.
    std::vector<double> levels(std::min<std::size_t>(m_nPointCount, kMaxPoints), 0.0);
    if (m_pBuffer)
        std::copy_n(m_pBuffer.get(), levels.size(), levels.data());
    return levels;
}
