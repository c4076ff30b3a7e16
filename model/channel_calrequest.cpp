// The channel's side of a calibration-standard measurement: the request and
// its outcome, the measured flags and arrays, the chosen kit standards and
// the port selections of the calibration pages.
#include "model/channel.h"

// The flag is lowered before the number is read: a flag raised between the two steps stays up for
// the next look, where the other order would wipe it out. CompleteStandardRequest later takes the
// number returned here.
uint32_t CChannel::TakeStandardRequest()
{
    m_bMeasurePending.store(0);
    return m_nCalRequestId.load();
}

void CChannel::CompleteStandardRequest(uint32_t id, int result)
{
    // The result goes in before the number, because IsStandardRequestServed reads the number
    // first: once it sees this id, the result that belongs to it is already there.
    m_nCalServedResult.store(result);
    m_nCalServedId.store(id);
}

bool CChannel::IsStandardRequestServed(uint32_t id, int* result) const
{
    // Numbers only grow: a later request served means this one was replaced
    // before the engine took it, which is no measurement of it (-1).
    const uint32_t served = m_nCalServedId.load();
    // The signed difference keeps the order right when the 32-bit numbers wrap: served 2 against
    // id 0xFFFFFFFF gives 3, so it counts as served, while served 5 against id 7 gives -2, still
    // open.
    if (int32_t(served - id) < 0)
        return false;
    if (result)
        *result = served == id ? m_nCalServedResult.load() : -1;
    return true;
}

// True only when the request was still waiting and is now cancelled. Once TakeStandardRequest has
// lowered the flag the exchange fails, and the caller has to expect a measurement. An id that is
// no longer the current one is turned away before the flag is touched.
bool CChannel::WithdrawStandardRequest(uint32_t id)
{
    int expected = 1;
    if (m_nCalRequestId.load() != id)
        return false;
    return m_bMeasurePending.compare_exchange_strong(expected, 0);
}

// Kinds 1 to 3 (open, short, load) are indexed by port, 4 and 5 (thru, isolation) by path. An
// index out of range leaves the flag at 0, which also stops the return line from reading the
// digest table with it.
int CChannel::GetStandardMeasured(int kind, int index) const
{
    const bool port = index >= 0 && index < kPorts;
    const bool path = index >= 0 && index < kPaths;
    int flag = 0;
    switch (kind)
    {
    case 1:
        flag = port ? m_bOpenDone[size_t(index)].load() : 0;
        break;
    case 2:
        flag = port ? m_bShortDone[size_t(index)].load() : 0;
        break;
    case 3:
        flag = port ? m_bLoadDone[size_t(index)].load() : 0;
        break;
    case 4:
        flag = path ? m_bThruDone[size_t(index)].load() : 0;
        break;
    case 5:
        flag = path ? m_bIsolDone[size_t(index)].load() : 0;
        break;
    default:
        return 0;
    }
    // A reading of other points is no standard of this sweep.
    return flag && m_measuredOver[size_t(kind - 1)][size_t(index)].load() == m_stimulusDigest.load() ? flag : 0;
}

void CChannel::SetStandardMeasured(int kind, int index, int on)
{
    const bool port = index >= 0 && index < kPorts;
    const bool path = index >= 0 && index < kPaths;
    const int v = on ? 1 : 0;
    // The digest is stamped before the flag is set, so a reader that sees the new flag compares it
    // with the new digest. The kind decides whether the index must be a port or a path.
    if (kind >= 1 && kind <= 5 && (kind <= 3 ? port : path))
        m_measuredOver[size_t(kind - 1)][size_t(index)] = m_stimulusDigest.load();
    switch (kind)
    {
    case 1:
        if (port)
            m_bOpenDone[size_t(index)] = v;
        break;
    case 2:
        if (port)
            m_bShortDone[size_t(index)] = v;
        break;
    case 3:
        if (port)
            m_bLoadDone[size_t(index)] = v;
        break;
    case 4:
        if (path)
            m_bThruDone[size_t(index)] = v;
        break;
    case 5:
        if (path)
            m_bIsolDone[size_t(index)] = v;
        break;
    default:
        break;
    }
}

// Releases the readings only; the measured flag stays as it is and is changed through
// SetStandardMeasured. A thru holds two arrays, transmission and reflection, which go together.
void CChannel::FreeMeasuredStandard(int kind, int index)
{
    const bool port = index >= 0 && index < kPorts;
    const bool path = index >= 0 && index < kPaths;
    if (kind == 1 && port)
        m_pMeasOpen[size_t(index)].reset();
    else if (kind == 2 && port)
        m_pMeasShort[size_t(index)].reset();
    else if (kind == 3 && port)
        m_pMeasLoad[size_t(index)].reset();
    else if (kind == 4 && path)
    {
        m_pMeasThruTrans[size_t(index)].reset();
        m_pMeasThruRefl[size_t(index)].reset();
    }
    else if (kind == 5 && path)
        m_pMeasIsol[size_t(index)].reset();
}

// The table is chosen by the calibration's standard workers and read by the
// calibration pages: under the calibration lock.
std::array<int, 24> CChannel::GetStandardIndexTable() const
{
    std::lock_guard lock(m_csCal);
    std::array<int, 24> t{};
    // Entries 0 to 11 hold three standards for each port, those from 12 on one thru for each path:
    // port 2, standard 1 is entry 3 * 2 + 1 = 7.
    for (int p = 0; p < kPorts; ++p)
        for (int k = 0; k < 3; ++k)
            t[size_t(3 * p + k)] = m_nStdIndex[size_t(p)][size_t(k)];
    for (int v = 0; v < kPaths; ++v)
        t[size_t(12 + v)] = m_nThruStdIndex[size_t(v)];
    return t;
}

void CChannel::SetStandardIndexEntry(int entry, int standard)
{
    std::lock_guard lock(m_csCal);
    // The reverse of the layout in GetStandardIndexTable: entry 7 goes to port 7 / 3 = 2, standard
    // 7 % 3 = 1, and entry 15 to path 3. Other entries are ignored.
    if (entry >= 0 && entry < 12)
        m_nStdIndex[size_t(entry / 3)][size_t(entry % 3)] = standard;
    else if (entry >= 12 && entry < 24)
        m_nThruStdIndex[size_t(entry - 12)] = standard;
}

int CChannel::SanitizedStandardIndex(int entry, int count)
{
    // An entry equal to the count names no standard either.
    return entry < 0 || entry >= count || entry >= 20 ? 0 : entry;
}

void CChannel::SanitizeStandardIndexTable(int count)
{
    // One lock spans both loops, so GetStandardIndexTable cannot copy a table that is half
    // corrected.
    std::lock_guard lock(m_csCal);
    for (auto& port : m_nStdIndex)
        for (int& v : port)
            v = SanitizedStandardIndex(v, count);
    for (int& v : m_nThruStdIndex)
        v = SanitizedStandardIndex(v, count);
}

void CChannel::SetCalKitIndex(int index)
{
    // Both ends are valid, which makes 33 kits; any other index keeps the present choice.
    if (index >= 0 && index <= 32)
        m_nCalKit = index;
}

void CChannel::SetPairCalDone(int pair, int on)
{
    if (pair >= 0 && pair < kPairs)
        m_bPairCalDone[size_t(pair)] = on ? 1 : 0;
}

namespace
{
bool IsPair(int pair)
{
    return pair >= 0 && pair < CChannel::kPairs;
}
bool IsSide(int side)
{
    return side == 0 || side == 1;
}
} // namespace

int CChannel::GetTrlThruMeasured(int pair) const
{
    // The flag counts only while the digest stored with it equals the present one, so a changed
    // stimulus makes it read 0 without anyone clearing it. IsPair comes first because it guards
    // both array reads.
    return IsPair(pair) && m_trlThruOver[size_t(pair)].load() == m_stimulusDigest.load()
               ? m_bTrlThruDone[size_t(pair)].load()
               : 0;
}

void CChannel::SetTrlThruMeasured(int pair, int on)
{
    if (!IsPair(pair))
        return;
    m_trlThruOver[size_t(pair)] = m_stimulusDigest.load();
    m_bTrlThruDone[size_t(pair)] = on ? 1 : 0;
}

int CChannel::GetTrlReflectMeasured(int pair, int side) const
{
    return IsPair(pair) && IsSide(side) &&
                   m_trlReflectOver[size_t(pair)][size_t(side)].load() == m_stimulusDigest.load()
               ? m_bTrlReflectDone[size_t(pair)][size_t(side)].load()
               : 0;
}

void CChannel::SetTrlReflectMeasured(int pair, int side, int on)
{
    if (!IsPair(pair) || !IsSide(side))
        return;
    m_trlReflectOver[size_t(pair)][size_t(side)] = m_stimulusDigest.load();
    m_bTrlReflectDone[size_t(pair)][size_t(side)] = on ? 1 : 0;
}

int CChannel::GetTrlLineMeasured(int pair, int direction) const
{
    // The two directions of a line are numbered 0 and 1 like the sides of a reflect, so IsSide
    // checks them too.
    return IsPair(pair) && IsSide(direction) &&
                   m_trlLineOver[size_t(pair)][size_t(direction)].load() == m_stimulusDigest.load()
               ? m_bTrlLineDone[size_t(pair)][size_t(direction)].load()
               : 0;
}

void CChannel::SetTrlLineMeasured(int pair, int direction, int on)
{
    if (!IsPair(pair) || !IsSide(direction))
        return;
    m_trlLineOver[size_t(pair)][size_t(direction)] = m_stimulusDigest.load();
    m_bTrlLineDone[size_t(pair)][size_t(direction)] = on ? 1 : 0;
}

void CChannel::ClearTrlMeasured(int pair)
{
    if (!IsPair(pair))
        return;
    // Clearing the flags is enough: the getters return 0 from them whatever the digests say, so
    // those stay.
    m_bTrlThruDone[size_t(pair)] = 0;
    for (int side = 0; side < 2; ++side)
        m_bTrlReflectDone[size_t(pair)][size_t(side)] = m_bTrlLineDone[size_t(pair)][size_t(side)] = 0;
}
