#include "calibration/calset.h"

#include <algorithm>

#include "model/graphdlgcontainer.h"

void CCalSet::Init(int terms, int points, int hasTerms)
{
    m_nTerms = std::max(terms, 0);
    m_nPoints = std::clamp(points, 0, kMaxPoints);
    m_bComplete = 0;
    m_bUnknownThru = 0;
    m_dThruDelay = 0;
    m_bHasTerms = hasTerms ? 1 : 0;
    m_frequencies.reset(new double[size_t(std::max(m_nPoints, 1))]());
    m_block.reset();
    if (m_bHasTerms)
        m_block.reset(new std::complex<float>[size_t(std::max(m_nTerms * m_nPoints, 1))]());
    m_standards = {};
}

void CCalSet::Destroy(CCalSet* set)
{
    delete set;
}

void CCalSet::SetThruDelay(double s)
{
    m_dThruDelay = s;
    for (int i : {4, 5, 10, 11})
        m_standards[size_t(i)].offsetDelay = s;
}

std::complex<float>* CCalSet::GetPointTerms(int i)
{
    if (!m_block || i < 0 || i >= m_nPoints)
        return nullptr;
    return m_block.get() + size_t(i) * size_t(m_nTerms);
}

const std::complex<float>* CCalSet::GetPointTerms(int i) const
{
    return const_cast<CCalSet*>(this)->GetPointTerms(i);
}

namespace
{

// Channels free the sets they own through the calibration code.
const bool g_deleterInstalled = (CGraphDlgContainer::SetCalSetDeleter(&CCalSet::Destroy), true);

} // namespace
