#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

// Per-point error terms on a channel's stimulus: one row of `terms`
// complex<float> values per point, with the row's frequency. Rows at a
// repeated frequency (the joins of a segment sweep) share the previous row.
class CErrorTermTable
{
  public:
    static constexpr unsigned kMaxRows = 65000;

    CErrorTermTable() = default;
    ~CErrorTermTable() { Free(); }
    CErrorTermTable(const CErrorTermTable&) = delete;
    CErrorTermTable& operator=(const CErrorTermTable&) = delete;

    // false (table empty) for more than kMaxRows points.
    bool Init(unsigned terms, unsigned points);
    void SetFrequency(int point, double hz);
    double GetFrequency(int point) const;
    void SetRow(int point, const std::complex<float>* terms);
    // A point at or beyond the point count reads the last row.
    void GetRow(int point, std::complex<double>* out) const;
    void Free();

    unsigned GetTermCount() const { return m_nTerms; }
    unsigned GetPointCount() const { return m_nPoints; }

  private:
    unsigned m_nTerms = 0;
    unsigned m_nPoints = 0;
    std::unique_ptr<double[]> m_frequencies;
    std::vector<std::complex<float>*> m_rows;
    std::unique_ptr<std::complex<float>[]> m_block;
};
