/*
 * Keeps the terms in one flat block and reaches them through one pointer per point. After Init, a
 * point's frequency and its predecessor's must be stored before SetRow, which compares them to
 * choose between the point's own slot and the previous row's pointer.
 */
#include "model/errortermtable.h"

#include <algorithm>

bool CErrorTermTable::Init(unsigned terms, unsigned points)
{
    Free();
    if (points > kMaxRows)
        return false;
    m_nTerms = terms;
    m_nPoints = points;
    m_frequencies = std::make_unique<double[]>(points ? points : 1);
    m_block = std::make_unique<std::complex<float>[]>(size_t(terms) * points + 1);
    m_rows.resize(points);
    for (unsigned i = 0; i < points; ++i)
        m_rows[i] = m_block.get() + size_t(terms) * i;
    return true;
}

void CErrorTermTable::SetFrequency(int point, double hz)
{
    if (point >= 0 && unsigned(point) < m_nPoints)
        m_frequencies[size_t(point)] = hz;
}

double CErrorTermTable::GetFrequency(int point) const
{
    if (point < 0 || unsigned(point) >= m_nPoints)
        return 0;
    return m_frequencies[size_t(point)];
}

void CErrorTermTable::SetRow(int point, const std::complex<float>* terms)
{
    if (point < 0 || unsigned(point) >= m_nPoints || !terms)
        return;
    const size_t i = size_t(point);
    // With frequencies 1, 2, 2, point 2 takes row 1's pointer and its own terms are ignored;
    // points 0 and 1 keep their own slots.
    if (i <= 1 || m_frequencies[i] != m_frequencies[i - 1])
    {
        m_rows[i] = m_block.get() + size_t(m_nTerms) * i;
        std::copy(terms, terms + m_nTerms, m_rows[i]);
    }
    else
        m_rows[i] = m_rows[i - 1];
}

void CErrorTermTable::GetRow(int point, std::complex<double>* out) const
{
    if (m_nPoints == 0 || !out)
        return;
    // Needs at least one point, hence the early return: the upper bound would otherwise be -1.
    const size_t i = size_t(std::clamp(point, 0, int(m_nPoints) - 1));
    for (unsigned t = 0; t < m_nTerms; ++t)
        out[t] = std::complex<double>(m_rows[i][t]);
}

void CErrorTermTable::Free()
{
    m_frequencies.reset();
    m_block.reset();
    m_rows.clear();
    m_nTerms = 0;
    m_nPoints = 0;
}
