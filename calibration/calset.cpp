/*
 * Fills and stores calibration sets: per measurement point a frequency and a row of complex error
 * terms, plus a table of calibration-standard records. Init fixes the term and point counts, and
 * the later setters, getters and file routines work within those sizes. LoadStandards copies kit
 * data into the records through BuildStandardRecords, and SetThruDelay then overrides the delay of
 * the thru rows. WriteToFile and ReadFromFile share one byte layout, whose length FileRecordSize
 * computes. At program start the file also hands the channel class a table of callbacks, through
 * which channels reach their sets.
 */
#include "calibration/calset.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "calibration/calkit.h"
#include "core/crcfile.h"
#include "model/channel.h"
#include "model/recordio.h"

namespace
{
// This makes 76 bytes, and it must stay equal to what WriteToFile emits per record, because
// ReadFromFile relies on it for its length check.
constexpr size_t kRecordFileSize = 9 * 8 + 4; // nine doubles and the type as an int

float GetFloat(const uint8_t* p)
{
    // The bits are copied with memcpy because reading an integer through a float pointer would
    // break the aliasing rules.
    const uint32_t bits = le::GetU32(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Rows 0..5 of a port pair take their standard from port a, 6..11 from port b.
int KitStandardFor(const StandardIndexTable& stdIndex, int q, int a, int b, int t)
{
    // The first 12 entries of the index table hold three standards per port, so ports 1..4 start
    // at 0, 3, 6 and 9. With a = 2 and b = 3, row 0 reads entry 3 and row 6 reads entry 6.
    const int base = 3 * ((q < 6 ? a : b) - 1);
    switch (q % 6)
    {
    case 0:
        return stdIndex[size_t(base)];
    case 1:
        return stdIndex[size_t(base + 1)];
    case 2:
    case 3:
        return stdIndex[size_t(base + 2)];
    default:
        // From entry 12 on, the table holds two standards per t, one for each direction. For t =
        // 2, rows 4 and 5 take entry 16, and rows 10 and 11 take entry 17.
        return stdIndex[size_t(q < 6 ? 12 + 2 * t : 13 + 2 * t)];
    }
}
// Channels release, save, load and read the sets they own through the
// calibration code; this is linked wherever a set can be made.
bool InstallCalSetAccess()
{
    CChannel::SetCalSetDeleter(&CCalSet::Destroy);
    // Starting from the present table keeps callbacks that are not assigned below.
    CChannel::CalSetIo io = CChannel::GetCalSetIo();
    io.isComplete = [](const CCalSet* s) { return s->IsComplete() != 0; };
    io.pointCount = [](const CCalSet* s) { return s->GetPointCount(); };
    io.hasStoredTerms = [](const CCalSet* s) { return s->HasTerms() != 0; };
    io.save = [](const CCalSet* s, CCrcFile& file) { s->WriteToFile(file, true); };
    io.load = [](CCalSet* s, CCrcFile& file) { return s->ReadFromFile(file, true) == 1; };
    io.create = [](int terms, int points, bool storedTerms) -> CCalSet*
    {
        auto* set = new CCalSet;
        // Init refuses sizes out of range; the new set is then deleted and the caller gets a null
        // pointer.
        if (set->Init(terms, points, storedTerms ? 1 : 0) == 1)
            return set;
        delete set;
        return nullptr;
    };
    io.termCount = [](const CCalSet* s) { return s->GetTermCount(); };
    io.frequencies = [](const CCalSet* s) { return s->GetFrequencies(); };
    io.pointTerms = [](const CCalSet* s, int i) { return s->GetPointTerms(i); };
    io.standards = [](const CCalSet* s) { return s->GetStandards(); };
    io.setComplete = [](CCalSet* s, int on) { s->SetComplete(on); };
    io.isUnknownThru = [](const CCalSet* s) { return s->IsUnknownThru() != 0; };
    CChannel::SetCalSetIo(io);
    return true;
}

// Initialising this constant is what runs the installation, before the set access is needed by
// normal program code.
const bool g_accessInstalled = InstallCalSetAccess();
} // namespace

// Fills 12 records for a port pair, or just the first 3 when a equals b, leaving the rest of the
// array untouched. Returns false with nothing written when a port is outside 1..4, t is outside
// 0..5 or records is null. unknownThru may be null; it is raised to 1 but not cleared here, so the
// caller must start it at 0.
bool BuildStandardRecords(const CCalKit& kit, const StandardIndexTable& stdIndex, int a, int b, int t,
                          bool calSetRules, CalParaStd records[12], int* unknownThru)
{
    if (a < 1 || a > 4 || b < 1 || b > 4 || t < 0 || t > 5 || records == nullptr)
        return false;
    const int count = a == b ? 3 : 12;
    const uint8_t waveguide = calSetRules && kit.IsWaveguideKit() ? 1 : 0;
    for (int q = 0; q < count; ++q)
    {
        const int s = KitStandardFor(stdIndex, q, a, b, t);
        CalParaStd& r = records[q];
        const int role = q % 6;
        kit.GetRoleCoefficients(s, role, r.coef);
        r.fmin = kit.GetFmin(s);
        r.fmax = kit.GetFmax(s);
        int type = kit.GetStandardType(s);
        if (calSetRules && type == CCalKit::kTypeUnknownThru)
        {
            // Under the set's rules an unknown thru is recorded as an ordinary thru, so the flag
            // is the one trace of the difference.
            type = CCalKit::kTypeThru;
            if (unknownThru)
                *unknownThru = 1;
        }
        r.type = uint8_t(type);
        r.waveguide = waveguide;
        r.offsetDelay = kit.GetOffsetDelay(s);
        r.offsetLoss = kit.GetOffsetLoss(s);
        r.offsetZ0 = kit.GetOffsetZ0(s);
        std::memset(r.reserved, 0, sizeof r.reserved);
    }
    return true;
}

// Sizes are checked before any member changes, so a refused call leaves the set as it was. A
// successful call discards the former contents and starts with zeroed data; zero points are
// accepted.
int CCalSet::Init(int terms, int points, int hasTerms)
{
    if (terms < 1 || terms > kMaxTerms || points < 0 || points > kMaxPoints)
        return 0;
    m_nTerms = terms;
    m_nPoints = points;
    m_bHasTerms = hasTerms ? 1 : 0;
    m_bComplete = 0;
    m_bUnknownThru = 0;
    m_dThruDelay = 0;
    m_dFreq.assign(size_t(points), 0.0);
    if (m_bHasTerms)
        m_terms.assign(size_t(points) * size_t(terms), ComplexF());
    else
        m_terms.clear();
    m_std.fill(CalParaStd{});
    return 1;
}

void CCalSet::SetFrequency(int point, double hz)
{
    if (point >= 0 && point < m_nPoints)
        m_dFreq[size_t(point)] = hz;
}

void CCalSet::SetFrequencies(int n, const double* hz)
{
    if (hz == nullptr)
        return;
    // The clamp keeps the copy within the set: a negative n copies nothing, and surplus values are
    // ignored.
    std::copy_n(hz, std::clamp(n, 0, m_nPoints), m_dFreq.begin());
}

double CCalSet::GetFrequency(int point) const
{
    return point >= 0 && point < m_nPoints ? m_dFreq[size_t(point)] : 0.0;
}

void CCalSet::SetPointTerm(int term, int point, ComplexF value)
{
    // Terms lie point by point, so the index is point * terms + term: with 3 terms, term 1 of
    // point 2 is element 7.
    if (m_bHasTerms && term >= 0 && term < m_nTerms && point >= 0 && point < m_nPoints)
        m_terms[size_t(point) * size_t(m_nTerms) + size_t(term)] = value;
}

// The pointer leads to one value per term, side by side. It is null for a bad point or a set
// without terms, and it must not be kept across Init or ReadFromFile, which can replace the
// storage.
const CCalSet::ComplexF* CCalSet::GetPointTerms(int point) const
{
    if (!m_bHasTerms || point < 0 || point >= m_nPoints)
        return nullptr;
    return m_terms.data() + size_t(point) * size_t(m_nTerms);
}

CCalSet::ComplexF* CCalSet::GetPointTerms(int point)
{
    return const_cast<ComplexF*>(std::as_const(*this).GetPointTerms(point));
}

void CCalSet::SetTermColumn(int term, int n, const ComplexF* values)
{
    if (values == nullptr || !m_bHasTerms || term < 0 || term >= m_nTerms)
        return;
    n = std::clamp(n, 0, m_nPoints);
    for (int i = 0; i < n; ++i)
        m_terms[size_t(i) * size_t(m_nTerms) + size_t(term)] = values[i];
}

// Gathers one term over the points, widening it to double. Elements of out beyond the set's point
// count are not written.
void CCalSet::GetTermColumn(int term, int n, ComplexD* out) const
{
    if (out == nullptr || !m_bHasTerms || term < 0 || term >= m_nTerms)
        return;
    n = std::clamp(n, 0, m_nPoints);
    for (int i = 0; i < n; ++i)
    {
        const ComplexF v = m_terms[size_t(i) * size_t(m_nTerms) + size_t(term)];
        out[i] = ComplexD(v.real(), v.imag());
    }
}

void CCalSet::GetStandard(int index, CalParaStd& out) const
{
    if (index >= 0 && index < kStandards)
        out = m_std[size_t(index)];
}

const CalParaStd& CCalSet::GetStandard(int index) const
{
    // Being static, the blank record outlives the call, so the reference returned for a bad index
    // stays valid.
    static const CalParaStd kNone{};
    return index >= 0 && index < kStandards ? m_std[size_t(index)] : kNone;
}

void CCalSet::SetStandard(int index, const CalParaStd& record)
{
    if (index >= 0 && index < kStandards)
        m_std[size_t(index)] = record;
}

void CCalSet::LoadStandards(CCalKit kit, const StandardIndexTable& stdIndex, int a, int b, int t)
{
    // Bad ports or a bad t leave the records unchanged, and equal ports replace just the first
    // three.
    BuildStandardRecords(kit, stdIndex, a, b, t, true, m_std.data(), &m_bUnknownThru);
}

void CCalSet::SetThruDelay(double seconds)
{
    // These are the rows whose q % 6 is 4 or 5, the thru rows of both directions. Call this after
    // LoadStandards, which writes the kit's own delay into them.
    for (int q : {4, 5, 10, 11})
        m_std[size_t(q)].offsetDelay = seconds;
    m_dThruDelay = seconds;
}

size_t CCalSet::FileRecordSize(bool withFrequencies) const
{
    // The leading 4 bytes are the completeness flag. With 2 points, 3 terms and frequencies, the
    // part before the records takes 4 + 16 + 4 + 48 = 72 bytes.
    size_t n = 4;
    if (withFrequencies)
        n += size_t(m_nPoints) * 8;
    if (m_bHasTerms)
        n += 4 + size_t(m_nPoints) * size_t(m_nTerms) * 8;
    return n + kStandards * kRecordFileSize;
}

// The point count is not written, so the reading set must already be initialised with the same
// number of points. The term count is written and serves as a check.
void CCalSet::WriteToFile(CCrcFile& file, bool withFrequencies) const
{
    file.WriteBool(m_bComplete != 0);
    if (withFrequencies && m_nPoints > 0)
        recordio::WriteDoubles(file, m_dFreq.data(), size_t(m_nPoints));
    if (m_bHasTerms)
    {
        file.WriteInt(m_nTerms);
        recordio::WriteComplexF(file, m_terms.data(), m_terms.size());
    }
    for (const CalParaStd& r : m_std)
    {
        // This order is the file format: ReadFromFile takes the fields back in the same sequence,
        // with the impedance ahead of delay and loss.
        for (double v : {r.fmin, r.fmax, r.offsetZ0, r.offsetDelay, r.offsetLoss, r.coef[0], r.coef[1],
                         r.coef[2], r.coef[3]})
            file.WriteDouble(v);
        file.WriteInt(r.type);
    }
}

int CCalSet::ReadFromFile(CCrcFile& file, bool withFrequencies)
{
    // Everything is read into a copy first and checked against the sizes the
    // set was made with, so a damaged or foreign file changes nothing.
    if (file.GetBytesLeft() < FileRecordSize(withFrequencies))
        return 0;
    const int complete = file.ReadBool() ? 1 : 0;
    // Starting from the present frequencies means that a read without them puts the same values
    // back at the end.
    std::vector<double> freq = m_dFreq;
    if (withFrequencies && m_nPoints > 0)
    {
        std::vector<uint8_t> bytes(size_t(m_nPoints) * 8);
        file.ReadBytes(bytes.data(), int(bytes.size()));
        for (int i = 0; i < m_nPoints; ++i)
            freq[size_t(i)] = le::GetF64(bytes.data() + 8 * size_t(i));
    }
    std::vector<ComplexF> terms;
    if (m_bHasTerms)
    {
        // A different term count ends the read with the set unchanged, though the file position
        // has already moved past the flag and any frequencies.
        if (file.ReadInt() != m_nTerms)
            return 0;
        std::vector<uint8_t> bytes(m_terms.size() * 8);
        if (!bytes.empty())
            file.ReadBytes(bytes.data(), int(bytes.size()));
        terms.resize(m_terms.size());
        // Each complex value takes 8 bytes, the real part first.
        for (size_t i = 0; i < terms.size(); ++i)
            terms[i] = {GetFloat(bytes.data() + 8 * i), GetFloat(bytes.data() + 8 * i + 4)};
    }
    std::array<CalParaStd, kStandards> std{};
    for (CalParaStd& r : std)
    {
        r.fmin = file.ReadDouble();
        r.fmax = file.ReadDouble();
        r.offsetZ0 = file.ReadDouble();
        r.offsetDelay = file.ReadDouble();
        r.offsetLoss = file.ReadDouble();
        for (double& c : r.coef)
            c = file.ReadDouble();
        r.type = uint8_t(file.ReadInt() & 0xFF);
    }
    // Members are assigned from here on, once the whole record has been read.
    m_bComplete = complete;
    m_dFreq = std::move(freq);
    if (m_bHasTerms)
        m_terms = std::move(terms);
    m_std = std;
    return 1;
}
