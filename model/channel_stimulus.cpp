// The per-point stimulus of a channel, the factory terms on it, the sweep
// type and the rules that keep markers and search ranges inside the span.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

#include "core/crcfile.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/threadutils.h"
#include "core/utils.h"
#include "errcorr.h"
#include "model/channelfactorydata.h"
#include "model/systemcorrection.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "model/sweepsetuprecord.h"

namespace
{
int PointCapacity()
{
    return std::clamp(g_MaxPoints, 1, CChannel::kPoints);
}

// An FNV-1a digest over the point count and the points' bit patterns, a
// 64-bit word at a time: two sweeps of the same points give the same digest.
uint64_t StimulusDigest(const double* points, int n)
{
    constexpr uint64_t kOffsetBasis = 14695981039346656037ull;
    constexpr uint64_t kPrime = 1099511628211ull;
    uint64_t h = (kOffsetBasis ^ uint64_t(uint32_t(n))) * kPrime;
    for (int i = 0; i < n; ++i)
        h = (h ^ std::bit_cast<uint64_t>(points[i])) * kPrime;
    return h;
}

// The grid points around x (lo == hi on a grid point or beyond the ends).
struct GridBracket
{
    int lo = 0, hi = 0;
};

GridBracket FactoryBracketAt(const std::vector<double>& grid, double x)
{
    GridBracket b;
    CUtils::FindBracket(grid.data(), x, int(grid.size()), &b.lo, &b.hi);
    b.lo = std::max(b.lo, 0);
    b.hi = std::clamp(b.hi, b.lo, int(grid.size()) - 1);
    return b;
}

// The value of a factory array (magnitude, phase pairs) at x on the factory
// grid, in rectangular form, b the bracket of x on the grid.
std::complex<double> FactoryValueAt(const std::vector<double>& grid,
                                    const std::vector<std::complex<double>>& values, GridBracket b, double x)
{
    return InterpolateStoredMagPhase(values[size_t(b.lo)], values[size_t(b.hi)], grid[size_t(b.lo)], x,
                                     grid[size_t(b.hi)]);
}

bool Usable(const ChannelFactoryData& f, const std::vector<std::complex<double>>& values)
{
    return !f.grid.empty() && values.size() == f.grid.size();
}

std::pair<int, int> TableBracket(const ChannelFactoryData* f, double x)
{
    if (!f || f->tableFrequencies.empty())
        return {0, 0};
    int lo = 0, hi = 0;
    CUtils::FindBracket(f->tableFrequencies.data(), x, int(f->tableFrequencies.size()), &lo, &hi);
    return {std::max(lo, 0), std::max(hi, 0)};
}

// A segment's point count as the table holds it (a whole number in a
// double); -1 when it is not a count a sweep can have.
long SegmentPoints(const SweepSegment& s)
{
    if (!std::isfinite(s.dPoints) || s.dPoints < 0 || s.dPoints > CChannel::kPoints)
        return -1;
    return long(s.dPoints);
}
} // namespace

double CChannel::GetFixedPointFrequency() const
{
    return m_pSweepParam->SweepTypeSetting() == SweepType::PowerSweep ? GetCwFrequency() : 0.0;
}

double CChannel::GetStartStimulus() const
{
    return m_pSweepParam->GetStart();
}
double CChannel::GetStopStimulus() const
{
    return m_pSweepParam->GetStop();
}
double CChannel::GetCenterStimulus() const
{
    return m_pSweepParam->GetCenter();
}
double CChannel::GetSpanStimulus() const
{
    return m_pSweepParam->GetSpan();
}

// The sweep parameters keep start, stop, center and span as passed; the
// channel keeps the four consistent.
void CChannel::SetStartStimulus(double hz, bool apply)
{
    const double stop = m_pSweepParam->GetStop();
    m_pSweepParam->SetStart(hz);
    m_pSweepParam->SetCenter((hz + stop) / 2);
    m_pSweepParam->SetSpan(stop - hz);
    if (apply)
        ApplyStimulus();
}

void CChannel::SetStopStimulus(double hz, bool apply)
{
    const double start = m_pSweepParam->GetStart();
    m_pSweepParam->SetStop(hz);
    m_pSweepParam->SetCenter((start + hz) / 2);
    m_pSweepParam->SetSpan(hz - start);
    if (apply)
        ApplyStimulus();
}

void CChannel::SetCenterStimulus(double hz, bool apply)
{
    const double span = m_pSweepParam->GetSpan();
    m_pSweepParam->SetCenter(hz);
    m_pSweepParam->SetStart(hz - span / 2);
    m_pSweepParam->SetStop(hz + span / 2);
    if (apply)
        ApplyStimulus();
}

void CChannel::SetSpanStimulus(double hz, bool apply)
{
    const double center = m_pSweepParam->GetCenter();
    m_pSweepParam->SetSpan(hz);
    m_pSweepParam->SetStart(center - hz / 2);
    m_pSweepParam->SetStop(center + hz / 2);
    if (apply)
        ApplyStimulus();
}

int CChannel::SetSweepPoints(int n, bool apply)
{
    if (n < 1 || n > PointCapacity())
        return 0;
    m_pSweepParam->SetPoints(n);
    if (apply)
        ApplyStimulus();
    return 1;
}

void CChannel::SetStimulusAll(double start, double stop, double center, double span)
{
    m_pSweepParam->SetStart(start);
    m_pSweepParam->SetStop(stop);
    m_pSweepParam->SetCenter(center);
    m_pSweepParam->SetSpan(span);
    if (m_pSweepParam->SweepTypeSetting() != SweepType::Segment)
        ApplyStimulus();
}

double CChannel::GetDisplayStartX(int trace) const
{
    const CTrace* t = GetTrace(trace);
    if (t && t->IsTimeDomainOn())
        return t->GetTimeDomainStart();
    return SweepTypeSetting() == SweepType::PowerSweep ? m_dPowerSweepStart.load() : GetStartStimulus();
}

double CChannel::GetDisplayStopX(int trace) const
{
    const CTrace* t = GetTrace(trace);
    if (t && t->IsTimeDomainOn())
        return t->GetTimeDomainStop();
    return SweepTypeSetting() == SweepType::PowerSweep ? m_dPowerSweepStop.load() : GetStopStimulus();
}

SweepType CChannel::SweepTypeSetting() const
{
    return m_pSweepParam->SweepTypeSetting();
}

int CChannel::GetSweepType() const
{
    return CodeOf(SweepTypeSetting());
}

int CChannel::GetStimulusPointCount() const
{
    std::lock_guard lock(TraceDataCritSect);
    return m_nStimulusPoints;
}

long CChannel::SegmentPointTotal(const SegmentTable& table)
{
    long total = 0;
    int on = 0;
    for (const SweepSegment& s : table.segments)
    {
        if (!s.nState)
            continue;
        const long p = SegmentPoints(s);
        if (p < 0 || ++on > kMaxSweepSegments)
            return -1;
        total += p;
    }
    return total;
}

void CChannel::FillStimulus(int n, double x0, double x1, SweepType type)
{
    double* x = m_dStimulus.data();
    if (type == SweepType::Segment)
    {
        int k = 0;
        for (const SweepSegment& s : m_segTable.segments)
        {
            if (!s.nState)
                continue;
            const long p = SegmentPoints(s);
            const SegmentRange range = RowRange(s, m_segTable.nOption[0]);
            const double step = p > 1 ? (range.stop - range.start) / double(p - 1) : 0.0;
            for (long j = 0; j < p && k < n; ++j)
                x[k++] = range.start + double(j) * step;
        }
        // A table edited since its points were counted cannot leave old values behind.
        for (; k < n; ++k)
            x[k] = k > 0 ? x[k - 1] : x0;
        return;
    }
    if (n == 1)
    {
        x[0] = x0;
        return;
    }
    if (type == SweepType::LogFrequency)
    {
        const double l0 = std::log10(x0);
        const double d = std::log10(x1) - l0;
        x[0] = x0;
        for (int i = 1; i < n - 1; ++i)
            x[i] = std::pow(10.0, l0 + i * d / (n - 1));
        x[n - 1] = x1;
        return;
    }
    const double step = (x1 - x0) / (n - 1);
    for (int i = 0; i < n; ++i)
        x[i] = x0 + i * step;
}

void CChannel::ApplyStimulus()
{
    // The stimulus is written under both the data lock (the sweep's
    // correction and trace filling read it under that, once per block) and
    // TraceDataCritSect (painting, markers and exports read it under that);
    // the factory terms change with it under the same locks.
    bool pairs = false;
    {
        std::lock_guard data(m_csData);
        std::lock_guard lock(TraceDataCritSect);
        pairs = ApplyFactoryTerms(FillStimulusPoints());
    }
    if (pairs)
        BuildPairTermTables();
}

CChannel::StimulusChange CChannel::ApplyStimulusPoints()
{
    std::lock_guard data(m_csData);
    std::lock_guard lock(TraceDataCritSect);
    return FillStimulusPoints();
}

void CChannel::ApplyStimulusTerms(const StimulusChange& change)
{
    if (ApplyStimulusFactoryTerms(change))
        BuildPairTermTables();
}

bool CChannel::ApplyStimulusFactoryTerms(const StimulusChange& change)
{
    // The stimulus is only read here: the data lock keeps its writers out.
    std::lock_guard data(m_csData);
    return ApplyFactoryTerms(change);
}

CChannel::StimulusChange CChannel::FillStimulusPoints()
{
    StimulusChange change;
    const int n = std::clamp(m_pSweepParam->GetPoints(), 1, PointCapacity());
    const SweepType type = m_pSweepParam->SweepTypeSetting();
    double x0 = GetStartStimulus(), x1 = GetStopStimulus();
    GetSweepRange(x0, x1);
    // Readings of other points are no sweep of these: a Touchstone save
    // would write them against the new frequencies.
    std::vector<double> before;
    if (m_bReadingOnStimulus)
        before.assign(m_dStimulus.data(), m_dStimulus.data() + std::clamp(m_nStimulusPoints, 0, kPoints));
    FillStimulus(n, x0, x1, type);
    m_stimulusDigest = StimulusDigest(m_dStimulus.data(), n);
    if (m_bReadingOnStimulus &&
        (before.size() != size_t(n) || !std::equal(before.begin(), before.end(), m_dStimulus.data())))
    {
        m_bReadingOnStimulus = false;
        m_bSweepDataValid = 0;
    }
    // Fewer points than before: what the points beyond held is no longer
    // read, and its memory goes back.
    change.points = n;
    change.fewer = n < m_nStimulusPoints;
    change.powerSweep = type == SweepType::PowerSweep;
    m_nStimulusPoints = n;
    if (change.fewer)
        ReleasePointsBeyond(n);
    // Every change of the points ends here, and the limits and the fixture
    // simulator's user networks follow them.
    RebuildTraceLimits();
    RefitFixtureNetworks();
    return change;
}

bool CChannel::ApplyFactoryTerms(const StimulusChange& change)
{
    // The per-point correction copies the factory indexes under the calibration lock.
    std::lock_guard cal(m_csCal);
    if (change.powerSweep)
    {
        ApplyPowerSweepTerms();
        return true;
    }
    const int n = change.points;
    for (int i = 0; i < n; ++i)
        m_factoryIndex[size_t(i)] = TableBracket(m_pFactoryData, m_dStimulus[size_t(i)]);
    RebuildFactoryTerms(m_dStimulus.data(), n);
    return true;
}

void CChannel::BuildPairTermTables()
{
    for (int pair = 0; pair < kPairs; ++pair)
        BuildFullTwoPortTermTable(pair);
}

void CChannel::ReleasePointsBeyond(int n)
{
    const size_t from = size_t(n);
    m_dStimulus.Release(from, kPoints);
    m_factoryIndex.Release(from, kPoints);
    // A source port's readings interleave two values a point in a block of
    // 2 x kPoints; the receivers and S-parameters have blocks of kPoints.
    const size_t sourceBlock = 2 * size_t(kPoints);
    for (size_t b = 0; b < size_t(kPorts); ++b)
        RawSourceReadings.Release(b * sourceBlock + 2 * from, (b + 1) * sourceBlock);
    for (size_t b = 0; b < size_t(kPaths); ++b)
        RawTransmissionReadings.Release(b * kPoints + from, (b + 1) * kPoints);
    for (size_t b = 0; b < 16; ++b)
        m_sParam.Release(b * kPoints + from, (b + 1) * kPoints);
    for (auto& [index, trace] : m_traces)
        trace->ReleasePointsBeyond(n);
}

namespace
{
// Whether terms are the ones of data f on stimulus x (n points) for the ports and paths.
bool SameInputs(const FactoryTermsOnStimulus& terms, const ChannelFactoryData& f, const double* x, int n,
                int ports, int paths)
{
    return terms.data == &f && terms.ports == ports && terms.paths == paths &&
           int(terms.stimulus.size()) == n && std::equal(terms.stimulus.begin(), terms.stimulus.end(), x);
}

// Points of the factory terms worked out together, and the threads that
// share the runs of a long stimulus.
constexpr int kFactoryTermRun = 512;
constexpr unsigned kFactoryTermThreads = 8;

std::shared_ptr<const FactoryTermsOnStimulus> WorkOutFactoryTerms(const ChannelFactoryData& f, const double* x,
                                                                  int n, int ports, int paths)
{
    auto out = std::make_shared<FactoryTermsOnStimulus>();
    out->stimulus.assign(x, x + n);
    out->ports = ports;
    out->paths = paths;
    out->data = &f;
    const int model = f.modelSelection == 1 ? 0 : 1;
    // Every port's terms at a point from the standards modelled once; a port
    // stops at its first point whose terms cannot correct.
    std::array<int, 4> active{};
    int activeCount = 0;
    std::array<std::vector<std::complex<float>>, 4> rows; // 3 per point, for the tables

    for (int p = 0; p < ports; ++p)
    {
        if (!Usable(f, f.termA[size_t(p)]) || !Usable(f, f.termB[size_t(p)]) || !Usable(f, f.termC[size_t(p)]))
            continue;
        FactoryTermsOnStimulus::Port& t = out->port[size_t(p)];
        t.present = true;
        t.usable = true;
        t.a.resize(size_t(n));
        rows[size_t(p)].resize(size_t(3 * n));
        active[size_t(activeCount++)] = p;
    }
    std::array<int, 12> activePaths{};
    int activePathCount = 0;
    for (int k = 0; k < paths; ++k)
    {
        if (!Usable(f, f.path[size_t(k)]))
            continue;
        FactoryTermsOnStimulus::Path& t = out->path[size_t(k)];
        t.present = true;
        t.values.resize(size_t(n));
        activePaths[size_t(activePathCount++)] = k;
    }
    // The points in runs, side by side: every point of a run for every port
    // and path. A port's terms at a point do not depend on the other ports,
    // so what the one-by-one order gives follows after: each port and path
    // ends at its first point that cannot correct (or is not finite), and
    // the points beyond stay zero.
    const int runs = (n + kFactoryTermRun - 1) / kFactoryTermRun;
    std::vector<std::array<int, 4>> firstBadPort(static_cast<size_t>(runs));
    std::vector<std::array<int, 12>> firstBadPath(static_cast<size_t>(runs));
    ThreadUtils::RunSideBySide(size_t(runs), kFactoryTermThreads,
                               [&](size_t run)
                               {
                                   CErrCorr math;
                                   std::array<int, 4>& badPort = firstBadPort[run];
                                   std::array<int, 12>& badPath = firstBadPath[run];
                                   badPort.fill(-1);
                                   badPath.fill(-1);
                                   const int end = std::min(n, int(run + 1) * kFactoryTermRun);
                                   for (int i = int(run) * kFactoryTermRun; i < end; ++i)
                                   {
                                       // Every array of the data is on the one grid.
                                       const GridBracket b = FactoryBracketAt(f.grid, x[i]);
                                       std::complex<double> readings[3 * 4], terms[3 * 4] = {};
                                       for (int q = 0; q < activeCount; ++q)
                                       {
                                           const size_t p = size_t(active[size_t(q)]);
                                           FactoryTermsOnStimulus::Port& t = out->port[p];
                                           readings[3 * q] = t.a[size_t(i)] = FactoryValueAt(f.grid, f.termA[p], b, x[i]);
                                           readings[3 * q + 1] = FactoryValueAt(f.grid, f.termB[p], b, x[i]);
                                           readings[3 * q + 2] = FactoryValueAt(f.grid, f.termC[p], b, x[i]);
                                       }
                                       if (activeCount > 0)
                                           math.TGetOnePortCalErrors(f.standards.data(), x[i], activeCount, readings,
                                                                     terms, model);
                                       for (int q = 0; q < activeCount; ++q)
                                       {
                                           std::complex<float>* row = &rows[size_t(active[size_t(q)])][size_t(3 * i)];
                                           for (int w = 0; w < 3; ++w)
                                               row[w] = std::complex<float>(terms[3 * q + w]);
                                           if (badPort[size_t(q)] < 0 && !UsableOnePortTerms(row))
                                               badPort[size_t(q)] = i;
                                       }
                                       for (int j = 0; j < activePathCount; ++j)
                                       {
                                           const size_t k = size_t(activePaths[size_t(j)]);
                                           const std::complex<double> v = FactoryValueAt(f.grid, f.path[k], b, x[i]);
                                           out->path[k].values[size_t(i)] = v;
                                           if (badPath[size_t(j)] < 0 && !(std::isfinite(v.real()) && std::isfinite(v.imag())))
                                               badPath[size_t(j)] = i;
                                       }
                                   }
                               });
    auto firstBad = [&](auto& perRun, int slot)
    {
        for (const auto& r : perRun)
            if (r[size_t(slot)] >= 0)
                return r[size_t(slot)];
        return -1;
    };
    for (int q = 0; q < activeCount; ++q)
    {
        const size_t p = size_t(active[size_t(q)]);
        FactoryTermsOnStimulus::Port& t = out->port[p];
        const int bad = firstBad(firstBadPort, q);
        t.written = bad >= 0 ? bad + 1 : n;
        t.usable = bad < 0;
        std::fill(t.a.begin() + t.written, t.a.end(), std::complex<double>());
        if (!t.usable)
            continue;
        auto table = std::make_shared<CErrorTermTable>();
        table->Init(3, unsigned(n));
        for (int i = 0; i < n; ++i)
        {
            table->SetFrequency(i, x[i]);
            table->SetRow(i, &rows[p][size_t(3 * i)]);
        }
        t.table = std::move(table);
    }
    for (int j = 0; j < activePathCount; ++j)
    {
        FactoryTermsOnStimulus::Path& t = out->path[size_t(activePaths[size_t(j)])];
        const int bad = firstBad(firstBadPath, j);
        t.written = bad >= 0 ? bad + 1 : n;
        t.usable = bad < 0;
        std::fill(t.values.begin() + t.written, t.values.end(), std::complex<double>());
    }
    return out;
}

// The factory terms of f on stimulus x: the ones last worked out from f
// when they are on the same stimulus.
std::shared_ptr<const FactoryTermsOnStimulus> FactoryTermsFor(const ChannelFactoryData& f, const double* x, int n,
                                                              int ports, int paths)
{
    return f.termsCache.FindOrMake([&](const FactoryTermsOnStimulus& t)
                                   { return SameInputs(t, f, x, n, ports, paths); },
                                   [&] { return WorkOutFactoryTerms(f, x, n, ports, paths); });
}

// The ports and paths the instrument's factory terms are worked out for.
int FactoryTermPorts()
{
    return std::clamp(Instrument().portCount, 0, CChannel::kPorts);
}

int FactoryTermPaths()
{
    return std::clamp(2 * Instrument().portPairCount, 0, CChannel::kPaths);
}
} // namespace

void CChannel::PrepareFactoryTermsOn(const ChannelFactoryData& data, const double* x, int n)
{
    FactoryTermsFor(data, x, n, FactoryTermPorts(), FactoryTermPaths());
}

void CChannel::RebuildFactoryTerms(const double* x, int n)
{
    if (!m_pFactoryData)
        return;
    const int ports = FactoryTermPorts();
    const int paths = FactoryTermPaths();
    // A recalled state or a repeated setting that leaves the stimulus as it
    // was leaves the terms as they are.
    if (ports == m_factoryTermsPorts && paths == m_factoryTermsPaths &&
        m_factoryTermsStimulus.size() == size_t(n) &&
        std::equal(m_factoryTermsStimulus.begin(), m_factoryTermsStimulus.end(), x))
        return;
    // The arrays and tables stay in the block every channel on this
    // stimulus shares; the channel holds them in place.
    const std::shared_ptr<const FactoryTermsOnStimulus> shared =
        FactoryTermsFor(*m_pFactoryData, x, n, ports, paths);
    for (int p = 0; p < ports; ++p)
    {
        const FactoryTermsOnStimulus::Port& t = shared->port[size_t(p)];
        if (!t.present)
            continue;
        m_pFactoryTermA[size_t(p)] = SharedTermsD(shared, t.a.data());
        // Terms that cannot correct (damaged data, degenerate standards)
        // leave the port uncorrected rather than turn its data into NaN.
        m_pFactoryTerms[size_t(p)] = t.table;
    }
    for (int k = 0; k < paths; ++k)
    {
        const FactoryTermsOnStimulus::Path& t = shared->path[size_t(k)];
        if (!t.present)
            continue;
        m_pFactoryPathOwn[size_t(k)].reset();
        m_pFactoryPath[size_t(k)] = t.usable ? SharedTermsD(shared, t.values.data()) : nullptr;
        m_factoryPathPoints[size_t(k)] = n;
    }
    m_factoryTermsStimulus.assign(x, x + n);
    m_factoryTermsPorts = ports;
    m_factoryTermsPaths = paths;
}

void CChannel::ApplyPowerSweepTerms()
{
    const int n = std::clamp(m_nStimulusPoints, 1, kPoints);
    const std::pair<int, int> bracket = TableBracket(m_pFactoryData, m_dCwFreq);
    for (int i = 0; i < n; ++i)
        m_factoryIndex[size_t(i)] = bracket;
    // Every point of a power sweep is measured at the CW frequency: the
    // reflections' factory terms and the transmissions' readings are those
    // of that frequency, not of the frequencies swept before.
    const std::vector<double> cw = CwPoints(n);
    RebuildFactoryTerms(cw.data(), n);
}

std::vector<double> CChannel::CwPoints(int n) const
{
    return std::vector<double>(size_t(std::max(n, 0)), m_dCwFreq);
}

// The power-sweep range and the CW frequency are written under the data lock,
// which the sweep holds while it reads them (its start and the correction).
void CChannel::SetCwFrequency(double hz)
{
    {
        std::lock_guard data(m_csData);
        m_dCwFreq = hz;
        std::lock_guard lock(TraceDataCritSect);
        std::lock_guard cal(m_csCal);
        // Another sweep type keeps the factory terms and brackets of its own
        // points; entering the power sweep works them out at this frequency.
        if (m_pSweepParam->SweepTypeSetting() != SweepType::PowerSweep)
            return;
        ApplyPowerSweepTerms();
    }
    // The pairs' terms of a calibration follow the CW frequency too.
    BuildPairTermTables();
}

void CChannel::SetPowerSweepStart(double dbm)
{
    {
        std::lock_guard data(m_csData);
        m_dPowerSweepStart = dbm;
    }
    ApplyStimulus();
}

void CChannel::SetPowerSweepStop(double dbm)
{
    {
        std::lock_guard data(m_csData);
        m_dPowerSweepStop = dbm;
    }
    ApplyStimulus();
}

void CChannel::RemapMarkers(double fromLo, double fromHi, double toLo, double toHi, double whenFlat)
{
    const double fromSpan = fromHi - fromLo;
    auto map = [&](double x)
    { return fromSpan == 0 ? whenFlat : (x - fromLo) * ((toHi - toLo) / fromSpan) + toLo; };
    // The graphs and the links read the positions under the trace-data lock.
    std::lock_guard lock(TraceDataCritSect);
    for (auto& [index, trace] : m_traces)
    {
        CTraceMarker& m = trace->Markers();
        for (MarkerPoint& p : m.Markers())
            p.stimulus = map(p.stimulus);
        m.ReferenceMarker().stimulus = map(m.ReferenceMarker().stimulus);
    }
}

int CChannel::SetSweepType(int type)
{
    return SetSweepType(ToSweepType(type));
}

int CChannel::SetSweepType(SweepType type)
{
    const SweepType current = m_pSweepParam->SweepTypeSetting();
    const double start = GetStartStimulus(), stop = GetStopStimulus();
    const bool frequency = type == SweepType::LinearFrequency || type == SweepType::LogFrequency;
    if (frequency && current == SweepType::PowerSweep)
        RemapMarkers(m_dPowerSweepStart, m_dPowerSweepStop, start, stop, stop);
    else if (type == SweepType::Segment)
    {
        const long total = SegmentPointTotal(m_segTable);
        if (total < 0 || total > PointCapacity())
            return 0; // more points than the channel's arrays hold
        if (total == 0)
        {
            SetSweepType(SweepType::LinearFrequency);
            UpdateStatusLine();
            return 1;
        }
        double first = start, last = stop;
        bool seen = false;
        for (const SweepSegment& s : m_segTable.segments)
            if (s.nState)
            {
                const SegmentRange range = RowRange(s, m_segTable.nOption[0]);
                if (!seen)
                    first = range.start;
                seen = true;
                last = range.stop;
            }
        SetStartStimulus(first, false);
        SetStopStimulus(last, false);
        if (current == SweepType::PowerSweep)
            RemapMarkers(m_dPowerSweepStart, m_dPowerSweepStop, first, last, last);
        if (current != SweepType::Segment)
            m_nPointsBeforeSegments = m_pSweepParam->GetPoints();
        m_pSweepParam->SetPoints(int(total));
        for (auto& [index, trace] : m_traces)
        {
            if (trace->IsTimeDomainOn())
            {
                trace->SetTimeDomainOn(false);
                RemapMarkersForTimeDomain(index);
            }
            if (trace->IsGatingOn())
                trace->SetGatingOn(false);
            if (trace->GetMathOperation() != 4)
            {
                trace->SetDisplay(TraceDisplay::Data);
                trace->SetMathOperation(4);
            }
            // The limit arrays follow the new points in ApplyStimulus below.
        }
    }
    else if (type == SweepType::PowerSweep && current != SweepType::PowerSweep)
    {
        // A transformed trace's markers stand on its time axis: they go back
        // onto the sweep's frequencies first, and from there onto the powers.
        for (auto& [index, trace] : m_traces)
            if (trace->IsTimeDomainOn())
            {
                trace->SetTimeDomainOn(false);
                RemapMarkersForTimeDomain(index);
            }
        RemapMarkers(start, stop, m_dPowerSweepStart, m_dPowerSweepStop, m_dPowerSweepStop);
    }
    // Leaving the segment sweep, the other sweeps get back the points they
    // had: the segment table's total is the table's, not theirs.
    if (current == SweepType::Segment && type != SweepType::Segment && m_nPointsBeforeSegments > 0)
        m_pSweepParam->SetPoints(std::min(m_nPointsBeforeSegments, PointCapacity()));
    m_pSweepParam->SetSweepType(type);
    ApplyStimulus();
    return 1;
}

void CChannel::SetCalRange(double start, double stop)
{
    m_dCalStart = start;
    m_dCalStop = stop;
}

void CChannel::CheckCalRange(double start, double stop)
{
    for (auto& [index, trace] : m_traces)
    {
        trace->SetDisplay(TraceDisplay::Data);
        trace->SetMathOperation(4);
        trace->SetMemoryStored(0);
        trace->SetDisplay(TraceDisplay::Data);
    }
    // A range beyond the calibrated one switches correction off but keeps the
    // calibration: a mistyped start or stop must not cost the user a new
    // calibration. Back on the calibrated range it corrects again.
    std::lock_guard lock(m_csCal);
    if (start < m_dCalStart || stop > m_dCalStop)
    {
        if (m_bCorrectionOn)
        {
            m_bCorrectionOn = 0;
            PaintCorrectionPane(kCorrectionPaneOff);
        }
    }
    else if (start == m_dCalStart && stop == m_dCalStop && !m_bCorrectionOn && HasCalibration())
        m_bCorrectionOn = 1;
}

bool CChannel::HasCalibration() const
{
    for (const auto& row : m_nCalType)
        for (int type : row)
            if (type != 0)
                return true;
    return false;
}

void CChannel::ClampToSpan(CTrace& trace, double lo, double hi)
{
    const int count = int(trace.Markers().Markers().size());
    for (int i = 0; i < count; ++i)
    {
        const double x = trace.Markers().GetMarkerStimulus(i);
        if (x < lo)
            SetMarkerStimulus(trace.GetTraceIndex(), i, lo);
        else if (x > hi)
            SetMarkerStimulus(trace.GetTraceIndex(), i, hi);
    }
    if (trace.IsReferenceMarkerOn())
    {
        const double x = trace.Markers().ReferenceMarker().stimulus;
        if (x < lo)
            SetMarkerStimulus(trace.GetTraceIndex(), CTraceMarker::kReferenceIndex, lo);
        else if (x > hi)
            SetMarkerStimulus(trace.GetTraceIndex(), CTraceMarker::kReferenceIndex, hi);
    }
}

void CChannel::ClampMarkersToSpan()
{
    double lo = GetStartStimulus(), hi = GetStopStimulus();
    if (SweepTypeSetting() == SweepType::PowerSweep)
    {
        lo = m_dPowerSweepStart;
        hi = m_dPowerSweepStop;
    }
    for (auto& [index, trace] : m_traces)
        if (!trace->IsTimeDomainOn())
            ClampToSpan(*trace, lo, hi);
}

namespace
{
SearchRange ClampRange(SearchRange r, double lo, double hi)
{
    const SearchRange was = r;
    if (was.start < lo)
        r.start = lo;
    if (was.start > hi)
        r.start = hi;
    if (was.stop > hi)
        r.stop = hi;
    if (was.stop < lo)
        r.stop = lo;
    if (was.start > was.stop)
        r.stop = r.start;
    return r;
}
} // namespace

void CChannel::ClampSearchRanges()
{
    double lo = GetStartStimulus(), hi = GetStopStimulus();
    if (SweepTypeSetting() == SweepType::PowerSweep)
    {
        lo = m_dPowerSweepStart;
        hi = m_dPowerSweepStop;
    }
    for (auto& [index, trace] : m_traces)
    {
        // A transformed trace's range is a time range: the stimulus does not bound it.
        if (trace->IsTimeDomainOn())
            continue;
        CTraceMarker& m = trace->Markers();
        const SearchRange r = ClampRange({m.GetSingleSearchStart(), m.GetSingleSearchStop()}, lo, hi);
        m.SetSingleSearchRange(r.start, r.stop);
    }
    for (SearchRange& r : m_searchRanges)
        r = ClampRange(r, lo, hi);
    ++m_view.searchPanels;
}

void CChannel::RecalcTraceAxes()
{
    RebuildTraceLimits();
}

int CChannel::FindStimulusBracket(double* x, const double* const arrays[3], double a, double b,
                                            double lo[3], double hi[3]) const
{
    const int n = std::clamp(m_nStimulusPoints, 1, kPoints);
    if (*x < a || *x > b)
        return -1;
    const double* s = arrays[0];
    auto take = [&](double out[3], int i)
    {
        out[0] = s[i];
        out[1] = arrays[1][i];
        out[2] = arrays[2][std::min(i, n - 1)];
    };
    if (a == b || n < 2)
    {
        take(lo, 0);
        if (n >= 2)
            lo[2] = arrays[2][1];
        std::copy(lo, lo + 3, hi);
        return 0;
    }
    int i = int((*x - a) / (b - a) * (n - 1));
    i = std::clamp(i, 0, n - 1);
    while (i > 0 && s[i] > *x)
        --i;
    if (*x < b)
        while (i < n - 2 && s[i + 1] < *x)
            ++i;
    // A stimulus that two points share (the join of two sweep segments)
    // names the first of them.
    auto firstOfShared = [&](int k)
    {
        while (k > 0 && s[k - 1] == *x && s[k] == *x)
            --k;
        return k;
    };
    if (*x == b)
    {
        i = firstOfShared(n - 1);
        take(lo, i);
        std::copy(lo, lo + 3, hi);
        hi[0] = b;
        *x = b;
        return i;
    }
    i = firstOfShared(std::min(i, n - 2));
    take(lo, i);
    take(hi, i + 1);
    return i;
}

void CChannel::SaveSegmentTable(CCrcFile& file) const
{
    // Remote commands on another thread change the table under "mutex".
    ThreadUtils::CSyncMutex lock(g_hMutex);
    WriteSegmentTable(file, m_segTable);
}

void CChannel::WriteSegmentTable(CCrcFile& file, const SegmentTable& table)
{
    file.WriteInt(int32_t(table.segments.size()));
    for (int option : table.nOption)
        file.WriteBool(option != 0);
    for (const SweepSegment& s : table.segments)
    {
        file.WriteBool(s.nState != 0);
        for (double v : {s.dStart, s.dStop, s.dPoints, s.dIfbw, s.dPower, s.dDelay, s.dSpare})
            file.WriteDouble(v);
    }
}

bool CChannel::ReadSegmentRows(int count, long pointCapacity, const std::function<bool()>& readBool,
                               const std::function<double()>& readDouble, SegmentTable& table)
{
    // A count beyond the rows a table holds, or a value that is no number,
    // cannot come from a table this program wrote.
    if (count < 0 || count > kSegmentTableRows)
        return false;
    table.nCount = count;
    for (int& option : table.nOption)
        option = readBool() ? 1 : 0;
    table.segments.assign(size_t(count), SweepSegment::Default());
    for (SweepSegment& s : table.segments)
    {
        s.nState = readBool() ? 1 : 0;
        for (double* v : {&s.dStart, &s.dStop, &s.dPoints, &s.dIfbw, &s.dPower, &s.dDelay, &s.dSpare})
            if (*v = readDouble(); !std::isfinite(*v))
                return false;
        // A row's own delay is waited at each of its points: one no key or
        // command sets would hold every sweep for it.
        if (table.nOption[kDelayColumn] && !(s.dDelay >= 0.0 && s.dDelay <= kMaxSegmentRowDelay))
            return false;
    }
    const long total = SegmentPointTotal(table);
    return total >= 0 && total <= pointCapacity;
}

int CChannel::LoadSegmentTable(CCrcFile& file)
{
    // The count, the options and a segment (state and seven values) per point.
    constexpr uint64_t kLargest = 4 + 5 * 4 + uint64_t(kPoints) * (4 + 7 * 8);
    if (file.Load(kLargest) != 0)
        return 0;
    bool truncated = false;
    auto readInt = [&]
    {
        truncated = truncated || file.IsAtEnd();
        return file.ReadInt();
    };
    auto readBool = [&]
    {
        truncated = truncated || file.IsAtEnd();
        return file.ReadBool();
    };
    auto readDouble = [&]
    {
        truncated = truncated || file.IsAtEnd();
        return file.ReadDouble();
    };
    SegmentTable table;
    const int count = readInt();
    if (!ReadSegmentRows(count, PointCapacity(), readBool, readDouble, table) || truncated)
        return 0;
    // A value cut short, or data after the rows: the file holds no segment
    // table (an instrument or channel state whose first word passes for a
    // row count reads as rows too).
    if (file.IsReadPastEnd() || file.GetBytesLeft() != 0)
        return 0;
    // The measurement thread copies the table under "mutex".
    ThreadUtils::CSyncMutex lock(g_hMutex);
    m_segTable = std::move(table);
    m_nSegOpt0 = m_segTable.nOption[0];
    m_nSegOpt1 = m_segTable.nOption[1];
    m_nSegOpt2 = m_segTable.nOption[2];
    m_nSegOpt3 = m_segTable.nOption[3];
    return 1;
}
