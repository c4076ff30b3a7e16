#pragma once

// A calibration set: the result of one calibration of a port, a port pair
// or a path. Terms per point, the frequency of every point, per-point error
// terms when the set stores them, and the twelve standard records.
// This holds the data the correction reads; the calibration pages that
// build and install sets come with the calibration.

#include <array>
#include <complex>
#include <memory>

#include "calparastd.h"

class CCalSet
{
  public:
    static constexpr int kMaxPoints = 20001;

    CCalSet() = default;
    ~CCalSet() = default;
    CCalSet(const CCalSet&) = delete;
    CCalSet& operator=(const CCalSet&) = delete;

    // Points above 20001 are cut to 20001.
    void Init(int terms, int points, int hasTerms);
    static void Destroy(CCalSet* set);

    void SetComplete(int on) { m_bComplete = on ? 1 : 0; }
    int IsComplete() const { return m_bComplete; }
    void SetHasTerms(int on) { m_bHasTerms = on ? 1 : 0; }
    int HasTerms() const { return m_bHasTerms && m_block; }
    void SetUnknownThru(int on) { m_bUnknownThru = on ? 1 : 0; }
    int IsUnknownThru() const { return m_bUnknownThru; }
    void SetThruDelay(double s);
    double GetThruDelay() const { return m_dThruDelay; }

    int GetTermCount() const { return m_nTerms; }
    int GetPointCount() const { return m_nPoints; }
    double* GetFrequencies() { return m_frequencies.get(); }
    const double* GetFrequencies() const { return m_frequencies.get(); }
    // Row of point i (term count values), null without stored terms.
    std::complex<float>* GetPointTerms(int i);
    const std::complex<float>* GetPointTerms(int i) const;

    const CalParaStd& GetStandard(int i) const { return m_standards[size_t(i)]; }
    void SetStandard(int i, const CalParaStd& s) { m_standards[size_t(i)] = s; }
    const CalParaStd* GetStandards() const { return m_standards.data(); }

  private:
    int m_nTerms = 0;
    int m_nPoints = 0;
    std::unique_ptr<double[]> m_frequencies;
    int m_bComplete = 0;
    int m_bHasTerms = 0;
    int m_bUnknownThru = 0;
    double m_dThruDelay = 0;
    std::unique_ptr<std::complex<float>[]> m_block;
    std::array<CalParaStd, 12> m_standards{};
};
