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

// Channels free and read the sets they own through the calibration code.
// Saving sets with a channel state comes with the calibration's set files.
bool InstallCalSetAccess()
{
    CGraphDlgContainer::SetCalSetDeleter(&CCalSet::Destroy);
    CGraphDlgContainer::CalSetIo io = CGraphDlgContainer::GetCalSetIo();
    io.isComplete = [](const CCalSet* s) { return s->IsComplete() != 0; };
    io.pointCount = [](const CCalSet* s) { return s->GetPointCount(); };
    io.hasStoredTerms = [](const CCalSet* s) { return s->HasTerms() != 0; };
    io.termCount = [](const CCalSet* s) { return s->GetTermCount(); };
    io.frequencies = [](const CCalSet* s) { return s->GetFrequencies(); };
    io.pointTerms = [](const CCalSet* s, int i) { return s->GetPointTerms(i); };
    io.standards = [](const CCalSet* s) { return s->GetStandards(); };
    io.setComplete = [](CCalSet* s, int on) { s->SetComplete(on); };
    CGraphDlgContainer::SetCalSetIo(io);
    return true;
}

const bool g_accessInstalled = InstallCalSetAccess();

} // namespace
