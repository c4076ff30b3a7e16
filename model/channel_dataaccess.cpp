// Single channel fields read and written by the engine, the calibration
// logic and remote control; only the readers of the calibrated pairs take a
// lock (the calibration lock their writers hold).
#include "model/channel.h"

void CChannel::SetPointRange(int first, int end, std::pair<int, int> pair)
{
    m_nFirstPoint = first;
    m_nLastPoint = end;
    m_nBlockSpan = end - first;
    m_curPair = pair;
}

void CChannel::GetPointRange(int& first, int& last, int& span) const
{
    first = m_nFirstPoint;
    last = m_nLastPoint;
    span = m_nBlockSpan;
}

int CChannel::GetThreePortList(int& p1, int& p2, int& p3) const
{
    // The pairs (x, y), (x, z), (y, z) of a three-port calibration give x, y, z.
    std::lock_guard lock(m_csCal);
    if (m_calPorts.size() != 3)
        return 0;
    p1 = m_calPorts[0].first;
    p2 = m_calPorts[0].second;
    p3 = m_calPorts[2].second;
    return 1;
}

std::vector<std::pair<int, int>> CChannel::CopyCalPorts() const
{
    std::lock_guard lock(m_csCal);
    return m_calPorts;
}

int CChannel::FindCalPairWithPort(int port, int, std::pair<int, int>& pair, int& member) const
{
    std::lock_guard lock(m_csCal);
    for (const auto& p : m_calPorts)
        if (p.first == port || p.second == port)
        {
            pair = p;
            member = port;
            return 1;
        }
    return 0;
}
