// The full two-port term tables of the channel's port pairs, and the system
// (factory) correction of points and of measured standards.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/globals.h"
#include "core/utils.h"
#include "errcorr.h"
#include "model/calsetview.h"
#include "model/channel.h"
#include "model/reciprocalthru.h"
#include "model/systemcorrection.h"

int g_FactoryValid = 0;
int g_SystemCorrectionSetting = 1;

namespace
{

using ComplexD = std::complex<double>;
using ComplexF = std::complex<float>;

// Points of a term table worked out together.
constexpr int kTermBlock = 256;

// Whether the n points x are the count points f, rising strictly: the
// bracket of x[i] in f is then point i alone.
bool OnOwnRisingGrid(const double* f, int count, const double* x, int n)
{
    if (n != count)
        return false;
    for (int i = 0; i < n; ++i)
        if (f[i] != x[i] || (i > 0 && !(f[i] > f[i - 1])))
            return false;
    return true;
}

// Whether both parts of a term round to the same float for anything within
// 2^-40 (1 + |part|) of them: far more than the few units in the last place
// a standard's sine and cosine can move a term. A zero part counts as sure.
bool RoundsSurelyToFloat(const ComplexD& term)
{
    for (double part : {term.real(), term.imag()})
    {
        const double margin = (1.0 + std::fabs(part)) * 0x1p-40;
        if (part != 0.0 && float(part - margin) != float(part + margin))
            return false;
    }
    return true;
}

// On the set's own grid each stored standard is its point as it stands:
// the standards of points first .. first + points into values (12 a point,
// zero where a standard is missing), each one's whole run at once.
void StoredStandardsOfBlock(const ComplexF* const arrays[12], int first, int points, ComplexD* values)
{
    ComplexD run[kTermBlock];
    for (int k = 0; k < 12; ++k)
    {
        if (arrays[k])
            errcorr::ComplexFromStoredPolar(arrays[k] + first, std::size_t(points), run);
        else
            std::fill(run, run + points, ComplexD(0, 0));
        for (int j = 0; j < points; ++j)
            values[size_t(12 * j + k)] = run[j];
    }
}

} // namespace

void CChannel::BuildFullTwoPortTermTable(int pair)
{
    ++m_nTermTableBuilds;
    if (pair < 0 || pair >= kPairs)
        return;
    std::lock_guard lock(m_csCal);
    // A table worked out ahead serves this build or none.
    PreparedPairTable prepared = std::move(m_preparedPairs[size_t(pair)]);
    const CCalSet* set = m_pPairSet[size_t(pair)];
    if (!set || !CalSetView(set).IsComplete() || CalSetView(set).PointCount() <= 0)
        return;
    // (lower, higher)
    const auto [a, b] = GetPortPair(2 * pair + 1);
    const int forward = 2 * pair;
    const int reverse = 2 * pair + 1;
    const bool storedTerms = CalSetView(set).HasTerms() && CalSetView(set).TermCount() == 12;
    PairTableInputs in;
    in.set = set;
    if (!storedTerms)
        in.standards = {Data(m_pStdOpen[size_t(a - 1)]),        Data(m_pStdShort[size_t(a - 1)]),
                        Data(m_pStdLoad[size_t(a - 1)]),        Data(m_pStdIsol[size_t(forward)]),
                        Data(m_pStdThruRefl[size_t(forward)]),  Data(m_pStdThruTrans[size_t(forward)]),
                        Data(m_pStdOpen[size_t(b - 1)]),        Data(m_pStdShort[size_t(b - 1)]),
                        Data(m_pStdLoad[size_t(b - 1)]),        Data(m_pStdIsol[size_t(reverse)]),
                        Data(m_pStdThruRefl[size_t(reverse)]),  Data(m_pStdThruTrans[size_t(reverse)])};
    const int n =
        std::clamp(m_nStimulusPoints > 0 ? m_nStimulusPoints : m_pSweepParam->GetPoints(), 1, kPoints);
    // Every point of a power sweep is measured at the CW frequency, where
    // the stimulus holds powers: the terms of a set made in a frequency sweep
    // are those of the CW frequency, a set made in a power sweep is taken at
    // each point's power.
    const bool powerSweep = m_pSweepParam->SweepTypeSetting() == SweepType::PowerSweep;
    const bool atCw = powerSweep && !CalGridHoldsPowers(set);
    const std::vector<double> cwPoints = atCw ? CwPoints(n) : std::vector<double>{};
    const double* x = atCw ? cwPoints.data() : m_dStimulus.data();
    if (!storedTerms && !HasPairStandards(in.standards))
    {
        // A missing standard never yields a table of zero terms: the pair
        // keeps the table it had while that one still fits the stimulus,
        // else it is left uncorrected.
        const CErrorTermTable* old = m_pPairTerms[size_t(pair)].get();
        const bool fits = old && old->GetPointCount() == unsigned(n) && old->GetFrequency(0) == x[0] &&
                          old->GetFrequency(n - 1) == x[n - 1];
        if (!fits)
            m_pPairTerms[size_t(pair)].reset();
        return;
    }
    in.x = x;
    in.n = n;
    in.noIsolation = !m_bPathIsolOn[size_t(forward)];
    in.unknownThru = CalSetView(set).IsUnknownThru();
    in.powerSweep = powerSweep;
    in.cwFreq = m_dCwFreq;
    if (prepared.Fits(in, g_pErrCorr->GetSystemZ0()))
    {
        m_pPairTerms[size_t(pair)] = std::move(prepared.table);
        ++m_nPreparedPairTablesTaken;
        return;
    }
    std::unique_ptr<CErrorTermTable> table = WorkOutPairTable(in, *g_pErrCorr);
    // The complete table replaces the old one at once.
    if (table)
        m_pPairTerms[size_t(pair)] = std::move(table);
}

bool CChannel::PreparedPairTable::Fits(const PairTableInputs& in, double z0) const
{
    // The same objects, switches and settings, and the same stimulus to the
    // bit: the same table.
    const PairTableInputs& mine = inputs;
    if (!table || mine.set != in.set || mine.standards != in.standards || mine.n != in.n ||
        mine.noIsolation != in.noIsolation || mine.unknownThru != in.unknownThru || mine.powerSweep ||
        in.powerSweep || systemZ0 != z0 || table->GetPointCount() != unsigned(in.n))
        return false;
    for (int i = 0; i < in.n; ++i)
        if (std::bit_cast<uint64_t>(table->GetFrequency(i)) != std::bit_cast<uint64_t>(in.x[i]))
            return false;
    return true;
}

bool CChannel::HasPairStandards(const std::array<const ComplexF*, 12>& standards)
{
    // Every standard but the two isolation arrays.
    for (int k : {0, 1, 2, 4, 5, 6, 7, 8, 10, 11})
        if (!standards[size_t(k)])
            return false;
    return true;
}

std::unique_ptr<CErrorTermTable> CChannel::WorkOutPairTable(const PairTableInputs& in,
                                                            const CErrCorr& errcorr)
{
    const CCalSet* set = in.set;
    const int n = in.n;
    const double* x = in.x;
    const bool storedTerms = CalSetView(set).HasTerms() && CalSetView(set).TermCount() == 12;
    const ComplexF* const* arrays = in.standards.data();
    auto table = std::make_unique<CErrorTermTable>();
    if (!table->Init(12, unsigned(n)))
        return nullptr;
    const double* f = CalSetView(set).Frequencies();
    const int count = CalSetView(set).PointCount();
    const int model = CalSetView(set).Standard(0).waveguide ? 0 : 1;
    // Stored terms on the calibration's own points, each frequency once, are
    // the table as it stands (a repeated frequency takes the terms the
    // bracket search finds, below).
    if (storedTerms && count == n && std::equal(f, f + n, x) &&
        std::adjacent_find(f, f + n, std::greater_equal<double>()) == f + n)
    {
        for (int i = 0; i < n; ++i)
        {
            table->SetFrequency(i, f[i]);
            table->SetRow(i, CalSetView(set).PointTerms(i));
        }
        return table;
    }
    CErrCorr math(errcorr);
    const bool powerSweep = in.powerSweep;
    const bool noIsolation = in.noIsolation;
    const bool unknownThru = in.unknownThru;
    // On the set's own rising grid every point is its own bracket.
    const bool ownGrid = OnOwnRisingGrid(f, count, x, n);
    std::vector<ComplexD> values(size_t(kTermBlock) * 12), terms(size_t(kTermBlock) * 12);
    std::vector<double> modelF(static_cast<size_t>(kTermBlock));
    // The standards at point i from the stored ones at lo and hi, through
    // the runtime's sine and cosine.
    const auto pointValues = [&](int i, int lo, int hi, ComplexD* v)
    {
        const double xi = x[i];
        for (int k = 0; k < 12; ++k)
            v[k] = arrays[k] ? InterpolateStoredMagPhase(ComplexD(arrays[k][lo]), ComplexD(arrays[k][hi]),
                                                         f[lo], xi, f[hi])
                             : ComplexD(0, 0);
    };
    for (int first = 0; first < n; first += kTermBlock)
    {
        const int points = std::min(kTermBlock, n - first);
        if (ownGrid && !storedTerms)
            StoredStandardsOfBlock(arrays, first, points, values.data());
        for (int j = 0; j < points; ++j)
        {
            const int i = first + j;
            const double xi = x[i];
            int lo = i;
            int hi = i;
            if (!ownGrid)
            {
                CUtils::FindBracket(f, xi, count, &lo, &hi);
                lo = std::clamp(lo, 0, count - 1);
                hi = std::clamp(hi, lo, count - 1);
            }
            ComplexD* row = &terms[size_t(12 * j)];
            if (storedTerms)
            {
                for (int w = 0; w < 12; ++w)
                    row[w] = InterpolateMagPhase(ComplexD(CalSetView(set).PointTerms(lo)[w]),
                                                 ComplexD(CalSetView(set).PointTerms(hi)[w]), f[lo], xi, f[hi]);
                continue;
            }
            ComplexD* v = &values[size_t(12 * j)];
            modelF[size_t(j)] = powerSweep ? in.cwFreq : xi;
            if (!ownGrid)
                pointValues(i, lo, hi, v);
        }
        if (!storedTerms)
        {
            // A standard the model does not know leaves the terms zero.
            std::fill(terms.begin(), terms.end(), ComplexD(0, 0));
            math.TGetFullTwoPortCalErrors(CalSetView(set).Standards(), modelF.data(), points, values.data(),
                                          terms.data(), noIsolation, model);
        }
        if (ownGrid && !storedTerms)
            for (int j = 0; j < points; ++j)
            {
                // The standards came from the library's sine and cosine, a
                // unit or two in the last place off the runtime's: a row
                // whose single-precision rounding that could change is
                // worked out again from the runtime's.
                ComplexD* row = &terms[size_t(12 * j)];
                if (std::all_of(row, row + 12, RoundsSurelyToFloat))
                    continue;
                ComplexD* v = &values[size_t(12 * j)];
                pointValues(first + j, first + j, first + j, v);
                std::fill(row, row + 12, ComplexD(0, 0));
                math.TGetFullTwoPortCalErrors(CalSetView(set).Standards(), &modelF[size_t(j)], 1, v, row,
                                              noIsolation, model);
            }
        // An unknown thru is not the model its set holds (its delay is an
        // estimate, its loss unknown): the terms become those of the thru
        // connected, as its reciprocity gives it. Taking only its level
        // into the corrected transmissions afterwards would leave the load
        // matches of the wrong thru in them, and the transmissions of a
        // mismatched device off.
        if (unknownThru && !storedTerms)
            for (int j = 0; j < points; ++j)
                FitTermsToReciprocalThru(&terms[size_t(12 * j)]);
        for (int j = 0; j < points; ++j)
        {
            ComplexF row[12];
            for (int w = 0; w < 12; ++w)
                row[w] = ComplexF(terms[size_t(12 * j + w)]);
            table->SetFrequency(first + j, x[first + j]);
            table->SetRow(first + j, row);
        }
    }
    return table;
}

CChannel::ComplexD CChannel::SystemCorrectPoint(ComplexD value, int receiver, int source,
                                                                    double, int point)
{
    SystemCorrectBlock(&value, receiver, source, point, point + 1);
    return value;
}

void CChannel::SystemCorrectBlock(ComplexD* values, int receiver, int source, int first, int end)
{
    if (!IsSystemCorrectionOn() || receiver < 1 || receiver > 4 || source < 1 || source > 4 || end <= first)
        return;
    if (receiver == source)
    {
        std::lock_guard lock(m_csCal);
        const CErrorTermTable* table = m_pFactoryTerms[size_t(source - 1)].get();
        if (!table || table->GetPointCount() == 0)
            return;
        const CErrCorr& math = *g_pErrCorr;
        for (int p = first; p < end; ++p)
        {
            ComplexD terms[3];
            table->GetRow(p, terms);
            ComplexD& v = values[p - first];
            math.TOnePortCorrect(v, terms, v);
        }
        return;
    }
    // A power sweep's path arrays hold the CW frequency's reading on every point.
    const int path = GetPortPairIndex(receiver, source);
    if (!m_pFactoryPath[size_t(path)])
        return;
    for (int p = first; p < end; ++p)
    {
        const ComplexD term = FactoryPathReading(path, p);
        if (term.real() != 0.0 && term.imag() != 0.0)
            values[p - first] /= term;
    }
}

void CChannel::SystemCorrectStandards(int port1, int port2, ComplexD* s, int count, double,
                                                int point)
{
    if (count != 12 || !s)
        return;
    auto onePort = [&](int port, ComplexD& v)
    {
        ComplexD terms[3];
        GetFactoryOnePortTerms(port - 1, 0.0, terms, point);
        g_pErrCorr->TOnePortCorrect(v, terms, v);
    };
    auto divide = [&](int path, ComplexD& v)
    {
        if (const ComplexD reading = FactoryPathReading(path, point); reading != ComplexD())
            v /= reading;
    };
    const int p = GetPortPairIndex(port2, port1);
    for (int k : {0, 1, 2, 4})
        onePort(port1, s[k]);
    divide(p, s[3]);
    divide(p, s[5]);
    const int q = GetPortPairIndex(port1, port2);
    for (int k : {6, 7, 8, 10})
        onePort(port2, s[k]);
    divide(q, s[9]);
    divide(q, s[11]);
}
