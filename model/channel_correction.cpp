// Per-point correction of one value with the channel's response, one-port
// and transmission calibration, and the helpers around it.

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/globals.h"
#include "core/utils.h"
#include "errcorr.h"
#include "model/calsetview.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/systemcorrection.h"

namespace
{

using ComplexD = std::complex<double>;
using ComplexF = std::complex<float>;

// Indices of the two calibration points around a stimulus. Both are 0 for a set without points, so
// a caller must know that the set has data before it reads through them.
struct Bracket
{
    int lo = 0;
    int hi = 0;
};

Bracket Locate(const CCalSet* set, double stimulus)
{
    Bracket b;
    const int n = CalSetView(set).PointCount();
    if (n <= 0)
        return b;
    CUtils::FindBracket(CalSetView(set).Frequencies(), stimulus, n, &b.lo, &b.hi);
    // Both indices are forced onto existing points, with hi never below lo: for 5 points, a pair
    // (4, 5) becomes (4, 4).
    b.lo = std::clamp(b.lo, 0, n - 1);
    b.hi = std::clamp(b.hi, b.lo, n - 1);
    return b;
}

// A stored standard (magnitude, unwrapped phase) at stimulus x.
ComplexD At(const ComplexF* values, const double* f, Bracket b, double x)
{
    return InterpolateStoredMagPhase(ComplexD(values[b.lo]), ComplexD(values[b.hi]), f[b.lo], x, f[b.hi]);
}

int Selector(const CalParaStd& s)
{
    // The error math takes this as the last argument of its response calculations: 0 for a
    // waveguide standard, 1 for any other.
    return s.waveguide ? 0 : 1;
}

// The global must be set before the first correction, as it is not checked here. The reference is
// const; routines that solve for error terms work on a local copy instead.
const CErrCorr& Math()
{
    return *g_pErrCorr;
}

// The thru record of the calibration standard table, as the factory terms
// were made with: a flush thru.
CalParaStd FactoryThru()
{
    CalParaStd s;
    s.fmax = 1e12;
    s.offsetZ0 = 50.0;
    s.type = 3;
    return s;
}

} // namespace

bool CChannel::CalGridHoldsPowers(const CCalSet* set)
{
    // A grid that starts below the lowest frequency of the instrument can only be one of power
    // levels, such as one starting at -20. The count is tested first because an empty set has no
    // first value.
    return CalSetView(set).PointCount() > 0 && CalSetView(set).Frequencies()[0] < Instrument().minFrequency;
}

// Gives the x value at which a set is to be looked up. In a power sweep a set calibrated over
// frequency is read at the fixed CW frequency, while one calibrated over power is read at the
// point's own power.
double CChannel::CalGridPoint(const CCalSet* set, double stimulus) const
{
    if (m_pSweepParam->SweepTypeSetting() != SweepType::PowerSweep || CalGridHoldsPowers(set))
        return stimulus;
    return m_dCwFreq;
}

int CChannel::IsCalStimulusChanged() const
{
    const int points = m_pSweepParam->GetPoints();
    // Start and stop may each differ by up to 1.0 and still count as the calibrated sweep: a shift
    // of 1.0 passes, 1.5 does not. The number of points must match exactly.
    const bool same = points == m_nCalPoints && std::fabs(GetStartStimulus() - m_dCalStart) <= 1.0 &&
                      std::fabs(GetStopStimulus() - m_dCalStop) <= 1.0;
    return same ? 0 : 1;
}

int CChannel::IsPairCalibrated(int receiver, int source) const
{
    if (receiver < 1 || receiver > 4 || source < 1 || source > 4)
        return 0;
    // The type matrix changes under the calibration lock at a calibration's end.
    std::lock_guard lock(m_csCal);
    // Ports count from 1 here, the matrix from 0.
    return m_nCalType[size_t(receiver - 1)][size_t(source - 1)] != 0;
}

int CChannel::IsPairInCalPairList(int a, int b) const
{
    std::lock_guard lock(m_csCal);
    for (const auto& [p, q] : m_calPorts)
    {
        // a and b count from 0, the listed ports from 1. For a single port it is enough to occur
        // in some pair; for two ports the order does not matter, so a = 0, b = 2 matches (1, 3) as
        // well as (3, 1).
        if (a == b && (p == a + 1 || q == a + 1))
            return 1;
        if (a != b && ((p == a + 1 && q == b + 1) || (p == b + 1 && q == a + 1)))
            return 1;
    }
    return 0;
}

double CChannel::GetPortPairDelay(int a, int b) const
{
    auto d = [&](int p) { return p >= 1 && p <= kPorts ? m_dPortExtDelay[size_t(p - 1)] : 0.0; };
    // A reflection passes its port's extension twice, a transmission passes each of the two once:
    // with 100 ps and 50 ps that is 200 ps for the first port alone and 150 ps between them. A
    // port outside the range adds nothing.
    return a == b ? 2.0 * d(b) : d(b) + d(a);
}

double CChannel::GetPortPairLoss(int a, int b, double f) const
{
    auto loss = [&](int p)
    {
        if (p < 1 || p > kPorts)
            return 0.0;
        const size_t i = size_t(p - 1);
        const bool on1 = m_bPortLoss1On[i] != 0;
        const bool on2 = m_bPortLoss2On[i] != 0;
        if (on1 && on2)
        {
            // Two entries at one frequency define no slope and would divide by zero below, so
            // their mean is used.
            if (m_dPortFreq1[i] == m_dPortFreq2[i])
                return (m_dPortLoss1[i] + m_dPortLoss2[i]) / 2.0;
            // A straight line through both entries, carried on beyond them: 1 at 1 GHz and 3 at 3
            // GHz give 2 at 2 GHz and 4 at 4 GHz. With a single entry on, its loss holds at every
            // frequency.
            return (m_dPortLoss2[i] - m_dPortLoss1[i]) * (f - m_dPortFreq1[i]) /
                       (m_dPortFreq2[i] - m_dPortFreq1[i]) +
                   m_dPortLoss1[i];
        }
        if (on1)
            return m_dPortLoss1[i];
        if (on2)
            return m_dPortLoss2[i];
        return 0.0;
    };
    return a == b ? 2.0 * loss(b) : loss(b) + loss(a);
}

// The destination needs room for as many pairs as the sweep has points, kPoints at most. The data
// lock is taken before the calibration lock; code that needs both must keep that order or risk a
// deadlock.
void CChannel::CopyFactoryBracketTable(std::pair<int, int>* destination)
{
    if (!destination)
        return;
    // The sweep reads the brackets of its own points only. A stimulus change
    // writes them (and releases those past the points) under the data lock.
    std::lock_guard data(m_csData);
    const int points = std::clamp(GetPoints(), 0, kPoints);
    std::lock_guard lock(m_csCal);
    std::copy(m_factoryIndex.data(), m_factoryIndex.data() + points, destination);
}

void CChannel::GetFactoryOnePortTerms(int port0, double, ComplexD terms[3], int point)
{
    // CorrectPoint already holds this lock when it arrives here through GetOnePortTerms or
    // GetResponseTerm, so m_csCal has to be one that the same thread may take again.
    std::lock_guard lock(m_csCal);
    const CErrorTermTable* table =
        port0 >= 0 && port0 < kPorts ? m_pFactoryTerms[size_t(port0)].get() : nullptr;
    if (!table || table->GetPointCount() == 0)
    {
        // Without a factory table these terms leave a reading unchanged.
        terms[0] = terms[1] = 0.0;
        terms[2] = 1.0;
        return;
    }
    // The row is chosen by the sweep point alone; the frequency argument is not used.
    table->GetRow(point, terms);
}

void CChannel::GetFactoryTransmissionTerm(int path, double frequency, ComplexD term[1], int point)
{
    if (path < 0 || path >= kPaths)
        return;
    const ComplexD reading = FactoryPathReading(path, point);
    // A reading of exactly 0 stands for no factory data. As with a path out of range, the term is
    // then not written and keeps the caller's value.
    if (reading == ComplexD())
        return;
    const CalParaStd thru = FactoryThru();
    CErrCorr math(Math());
    math.TGetResponseCalError(thru, frequency, &reading, term, 1);
}

// Takes the lock itself, so the caller need not hold it. The set and the stimulus are ignored: the
// row comes from the point. On false the terms are untouched, which includes a table with other
// than 12 terms.
bool CChannel::GetCalTermsLocked(int pair, const CCalSet*, double, ComplexD terms[12], int point)
{
    std::lock_guard lock(m_csCal);
    const CErrorTermTable* table = pair >= 0 && pair < kPairs ? m_pPairTerms[size_t(pair)].get() : nullptr;
    if (!table || table->GetPointCount() == 0 || table->GetTermCount() != 12)
        return false;
    table->GetRow(point, terms);
    return true;
}

// Fills the three one-port terms in one of two ways: interpolated from terms the set already
// holds, or solved anew from the stored open, short and load readings at this stimulus. The port
// is not checked here; CorrectPoint has done so.
void CChannel::GetOnePortTerms(int port0, const CCalSet* set, double value, ComplexD terms[3],
                                         int point)
{
    const double stimulus = CalGridPoint(set, value);
    const Bracket b = Locate(set, stimulus);
    const double* f = CalSetView(set).Frequencies();
    if (CalSetView(set).HasTerms())
    {
        // The caller's array has room for three terms, even if the set holds more.
        const int count = std::min(CalSetView(set).TermCount(), 3);
        for (int w = 0; w < count; ++w)
            terms[w] = InterpolateMagPhase(ComplexD(CalSetView(set).PointTerms(b.lo)[w]),
                                           ComplexD(CalSetView(set).PointTerms(b.hi)[w]), f[b.lo], stimulus,
                                           f[b.hi]);
        return;
    }
    const ComplexF* open = Data(m_pStdOpen[size_t(port0)]);
    const ComplexF* shrt = Data(m_pStdShort[size_t(port0)]);
    const ComplexF* load = Data(m_pStdLoad[size_t(port0)]);
    if (!open || !shrt || !load)
    {
        // Without the standards' readings the set cannot correct: identity terms.
        terms[0] = terms[1] = 0.0;
        terms[2] = 1.0;
        return;
    }
    ComplexD r[3] = {At(open, f, b, stimulus), At(shrt, f, b, stimulus), At(load, f, b, stimulus)};
    // On a sweep other than the calibrated one, the standards' readings first go through the
    // factory correction for the present sweep point; on the calibrated sweep they are used as
    // stored.
    if (IsSystemCorrectionOn() && IsCalStimulusChanged())
    {
        ComplexD factory[3];
        GetFactoryOnePortTerms(port0, stimulus, factory, point);
        for (ComplexD& v : r)
            Math().TOnePortCorrect(v, factory, v);
    }
    // The standards are modelled over frequency, but in a power sweep the stimulus may be a level
    // such as -10, so the CW frequency takes its place.
    const double modelF =
        m_pSweepParam->SweepTypeSetting() == SweepType::PowerSweep ? m_dCwFreq.load() : stimulus;
    CErrCorr math(Math());
    math.TGetOnePortCalError(CalSetView(set).Standards(), modelF, r, terms, 1);
}

// Solves the single response term from one stored open or short. Returns 0 and leaves the term
// unwritten when that reading is missing, which makes CorrectPoint pass the value through.
int CChannel::GetResponseTerm(int port0, const CCalSet* set, double value, ComplexD term[1],
                                        int point)
{
    const double stimulus = CalGridPoint(set, value);
    const Bracket b = Locate(set, stimulus);
    // A set whose record 0 is a short was made by a response short: the
    // channel's last method may be another port's or another kind's.
    const bool shorted = CalSetView(set).Standard(0).type == 1;
    const ComplexF* copy = Data(shorted ? m_pStdShort[size_t(port0)] : m_pStdOpen[size_t(port0)]);
    if (!copy)
        return 0;
    ComplexD r = At(copy, CalSetView(set).Frequencies(), b, stimulus);
    if (IsSystemCorrectionOn() && IsCalStimulusChanged())
    {
        ComplexD factory[3];
        GetFactoryOnePortTerms(port0, stimulus, factory, point);
        Math().TOnePortCorrect(r, factory, r);
    }
    const double modelF =
        m_pSweepParam->SweepTypeSetting() == SweepType::PowerSweep ? m_dCwFreq.load() : stimulus;
    CErrCorr math(Math());
    math.TGetResponseCalError(CalSetView(set).Standard(0), modelF, &r, term,
                              Selector(CalSetView(set).Standard(0)));
    return 1;
}

// Gives the response term in terms[0] and the isolation term in terms[1]. Only the thru is
// required: without it the result is 0 and nothing is written.
int CChannel::GetTransmissionTerms(int path, const CCalSet* set, double value, ComplexD terms[2],
                                             int point)
{
    const double stimulus = CalGridPoint(set, value);
    const Bracket b = Locate(set, stimulus);
    const ComplexF* thru = Data(m_pStdThruTrans[size_t(path)]);
    if (!thru)
        return 0;
    const bool isolation = m_bPathIsolOn[size_t(path)] != 0;
    const ComplexF* iso = Data(m_pStdIsol[size_t(path)]);
    ComplexD r[2] = {At(thru, CalSetView(set).Frequencies(), b, stimulus), 0.0};
    // With isolation on but no stored reading, r[1] stays 0 and the path is solved as one without
    // leakage.
    if (isolation && iso)
        r[1] = At(iso, CalSetView(set).Frequencies(), b, stimulus);
    const double modelF =
        m_pSweepParam->SweepTypeSetting() == SweepType::PowerSweep ? m_dCwFreq.load() : stimulus;
    if (IsSystemCorrectionOn() && IsCalStimulusChanged())
    {
        ComplexD t;
        GetFactoryTransmissionTerm(path, modelF, &t, point);
        Math().TResponseCorrect(r[0], &t, r[0]);
        // The isolation reading gets the same factory correction as the thru, so that both enter
        // the solution on the same footing.
        if (isolation)
            Math().TResponseCorrect(r[1], &t, r[1]);
    }
    CErrCorr math(Math());
    const CalParaStd& s0 = CalSetView(set).Standard(5);
    if (isolation)
    {
        // The records follow the order of r: the thru's first, then the isolation's.
        const CalParaStd pair[2] = {s0, CalSetView(set).Standard(3)};
        math.TGetRespIsolCalError(pair, modelF, r, terms, Selector(s0));
    }
    else
    {
        math.TGetResponseCalError(s0, modelF, r, terms, Selector(s0));
        terms[1] = 0.0;
    }
    return 1;
}

// Every case that cannot be corrected returns the reading as it came: correction off, a port
// outside 1 to 4, no complete set, or missing standards.
CChannel::ComplexD CChannel::CorrectPoint(ComplexD value, int receiver, int source,
                                                              double stimulus, int point)
{
    if (!m_bCorrectionOn || receiver < 1 || receiver > 4 || source < 1 || source > 4)
        return value;
    // In a power sweep the term routines take each set at the CW frequency
    // or at the point's power, as the set's grid holds (CalGridPoint).
    std::lock_guard lock(m_csCal);
    try
    {
        if (receiver == source)
        {
            const int p = source - 1;
            const CCalSet* one = m_pOnePortSet[size_t(p)];
            const CCalSet* resp = m_pRespSet[size_t(p)];
            // A full one-port calibration takes precedence; the response set serves only when
            // there is no complete one-port set.
            if (one && CalSetView(one).IsComplete())
            {
                ComplexD terms[3];
                GetOnePortTerms(p, one, stimulus, terms, point);
                Math().TOnePortCorrect(value, terms, value);
            }
            else if (resp && CalSetView(resp).IsComplete())
            {
                ComplexD term[1];
                if (GetResponseTerm(p, resp, stimulus, term, point) == 1)
                    Math().TResponseCorrect(value, term, value);
            }
            return value;
        }
        const int path = GetPortPairIndex(receiver, source);
        const CCalSet* set = m_pPathSet[size_t(path)];
        ComplexD terms[2];
        if (set && CalSetView(set).IsComplete() &&
            GetTransmissionTerms(path, set, stimulus, terms, point) == 1)
        {
            // The same flag decided in GetTransmissionTerms how the terms were solved, so the
            // correction applied here fits them.
            if (m_bPathIsolOn[size_t(path)])
                Math().TResponseIsolCorrect(value, terms, value);
            else
                Math().TResponseCorrect(value, terms, value);
        }
    }
    catch (...)
    {
    }
    return value;
}
