/*
 * Reads a calibration set through a table of accessors and can switch its complete mark. Exists is
 * the gate: the queries that return a flag or a count test it first and answer false or 0 for an
 * absent set.
 */
#pragma once

// What the correction reads of a calibration set, through the accessors
// the calibration code installs. A set whose accessors are missing counts
// as absent, never as a set of zero terms.

#include <complex>

#include "model/channel.h"

class CalSetView
{
  public:
    explicit CalSetView(const CCalSet* set) : m_set(set), m_io(CChannel::GetCalSetIo()) {}

    bool Exists() const
    {
        // isUnknownThru and setComplete are not required here; IsUnknownThru, Retire and Complete
        // test them where they are used.
        return m_set && m_io.isComplete && m_io.pointCount && m_io.hasStoredTerms && m_io.termCount &&
               m_io.frequencies && m_io.pointTerms && m_io.standards;
    }
    bool IsComplete() const { return Exists() && m_io.isComplete(m_set) && PointCount() > 0; }
    bool HasTerms() const { return Exists() && m_io.hasStoredTerms(m_set) && m_io.pointTerms(m_set, 0); }
    int PointCount() const { return Exists() ? m_io.pointCount(m_set) : 0; }
    int TermCount() const { return Exists() ? m_io.termCount(m_set) : 0; }
    // This and the next three accessors test nothing, so Exists must have been true before they
    // are called.
    const double* Frequencies() const { return m_io.frequencies(m_set); }
    const std::complex<float>* PointTerms(int i) const { return m_io.pointTerms(m_set, i); }
    const CalParaStd* Standards() const { return m_io.standards(m_set); }
    const CalParaStd& Standard(int i) const { return m_io.standards(m_set)[i]; }
    bool IsUnknownThru() const { return Exists() && m_io.isUnknownThru && m_io.isUnknownThru(m_set); }
    static void Retire(CCalSet* set)
    {
        const auto& io = CChannel::GetCalSetIo();
        if (set && io.setComplete)
            io.setComplete(set, 0);
    }
    static void Complete(CCalSet* set)
    {
        const auto& io = CChannel::GetCalSetIo();
        if (set && io.setComplete)
            io.setComplete(set, 1);
    }

  private:
    const CCalSet* m_set;
    // A reference to the shared table, not a copy, so the table must outlive the view.
    const CChannel::CalSetIo& m_io;
};
