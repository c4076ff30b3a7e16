#pragma once

#include <array>
#include <complex>
#include <memory>
#include <vector>

#include "calparastd.h"

class CCalKit;
class CCrcFile;

// The standard-index table of a channel: entries 3(p-1), +1, +2 name the kit
// standards of the open, short and load of port p (1..4); entries 12 + 2t
// and 13 + 2t the forward and reverse thru of thru path t (0..5).
using StandardIndexTable = std::array<int, 24>;

// The result of one calibration of a port, a port pair or a path: terms per
// point, the frequency of every point, optionally the per-point error terms,
// and the twelve standard records. Used under the owning channel's
// calibration lock.
class CCalSet
{
  public:
    using ComplexF = std::complex<float>;
    using ComplexD = std::complex<double>;
    static constexpr int kMaxPoints = 20001;
    static constexpr int kMaxTerms = 12;
    static constexpr int kStandards = 12;

    CCalSet() = default;
    ~CCalSet() = default;
    CCalSet(const CCalSet&) = delete;
    CCalSet& operator=(const CCalSet&) = delete;

    // Deletes a set (the channel's way of releasing the sets it owns).
    static void Destroy(CCalSet* set) { delete set; }

    // Sizes the set: zero frequencies, zero terms when hasTerms is 1, zero
    // records, flags and thru delay cleared. 1 done; 0 (set unchanged) for a
    // term count outside 1..12 or points outside 0..20001.
    int Init(int terms, int points, int hasTerms);

    int GetTermCount() const { return m_nTerms; }
    int GetPointCount() const { return m_nPoints; }

    void SetComplete(int on) { m_bComplete = on ? 1 : 0; }
    int IsComplete() const { return m_bComplete; }
    int HasTerms() const { return m_bHasTerms; }
    int IsUnknownThru() const { return m_bUnknownThru; }
    void SetUnknownThru(int on) { m_bUnknownThru = on ? 1 : 0; }
    double GetThruDelay() const { return m_dThruDelay; }

    void SetFrequency(int point, double hz);
    void SetFrequencies(int n, const double* hz);
    double GetFrequency(int point) const;
    const double* GetFrequencies() const { return m_dFreq.data(); }
    double* GetFrequencies() { return m_dFreq.data(); }

    void SetPointTerm(int term, int point, ComplexF value);
    // The term count terms of the point, or null (no terms, point out of range).
    const ComplexF* GetPointTerms(int point) const;
    ComplexF* GetPointTerms(int point);
    // Term k of points 0..n-1; a null array changes nothing.
    void SetTermColumn(int term, int n, const ComplexF* values);
    void GetTermColumn(int term, int n, ComplexD* out) const;

    void GetStandard(int index, CalParaStd& out) const;
    // Record index (0..11) by reference; another index reads an all-zero record.
    const CalParaStd& GetStandard(int index) const;
    void SetStandard(int index, const CalParaStd& record);
    CalParaStd* GetStandards() { return m_std.data(); }
    const CalParaStd* GetStandards() const { return m_std.data(); }
    // Builds the records from the kit for ports a and b (3 when a == b, else
    // 12) and thru path t; see BuildStandardRecords.
    void LoadStandards(CCalKit kit, const StandardIndexTable& stdIndex, int a, int b, int t);
    // Offset delay of the thru records 4, 5, 10 and 11.
    void SetThruDelay(double seconds);

    void WriteToFile(CCrcFile& file, bool withFrequencies) const;
    // Reads a set written by a set of the same Init sizes. 1 read; 0 when the
    // file's term count differs or the file holds too few bytes, the set
    // unchanged.
    int ReadFromFile(CCrcFile& file, bool withFrequencies);
    // Bytes WriteToFile writes for this set.
    size_t FileRecordSize(bool withFrequencies) const;

  private:
    int m_nTerms = 0;
    int m_nPoints = 0;
    std::vector<double> m_dFreq;
    int m_bComplete = 0;
    int m_bHasTerms = 0;
    int m_bUnknownThru = 0;
    double m_dThruDelay = 0;
    std::vector<ComplexF> m_terms; // point-major: point i starts at i x term count
    std::array<CalParaStd, kStandards> m_std{};
};

// The rule by which a kit's standards become the twelve records of a port
// pair (a, b) with thru path t: records 0..5 for port a, 6..11 for port b, in
// the roles open, short, load, isolation (the load), thru, thru. With a == b
// only records 0..2 are written. calSetRules: an unknown thru (4) is written
// as 3 and reported through unknownThru, and the waveguide flag follows the
// kit label; otherwise the type is kept and the flag stays 0. Ports outside
// 1..4 or a path outside 0..5 write nothing (false).
bool BuildStandardRecords(const CCalKit& kit, const StandardIndexTable& stdIndex, int a, int b, int t,
                          bool calSetRules, CalParaStd records[12], int* unknownThru);
