// Calibration and raw data arrays of a channel. Lazy arrays are created on
// their first write with every point zero; a null array was never written.
// Index and point are not range-checked here: the acquisition and the
// calibration code pass indexes within the entry counts and points below
// 20001 (remote and file paths check before they call).
#include "model/channel.h"

#include <algorithm>

#include "core/utils.h"

void CChannel::StoreLazy(LazyF& array, int point, ComplexF v)
{
    // Allocated at the full kPoints whatever the current sweep length, so later points of a longer
    // sweep need no regrowth.
    if (!array)
        array = std::make_unique<PointArray<ComplexF>>(kPoints);
    (*array)[size_t(point)] = v;
}

void CChannel::StoreLazy(LazyD& array, int point, ComplexD v)
{
    if (!array)
        array = std::make_unique<PointArray<ComplexD>>(kPoints);
    (*array)[size_t(point)] = v;
}

// An empty run is dropped before AssignLazy, so it can't create an array and a null array keeps
// its meaning.
void CChannel::StoreLazyRun(LazyF& array, const ComplexF* values, size_t n)
{
    if (n > 0)
        AssignLazy(array, values, n);
}

void CChannel::StoreLazyRun(LazyD& array, const ComplexD* values, size_t n)
{
    if (n > 0)
        AssignLazy(array, values, n);
}

// Generates one point setter per array group. The group's element type selects the StoreLazy
// overload, single or double precision.
#define LAZY_SETTER(name, group, type)                                                                       \
    void CChannel::name(int index, int point, CChannel::type v)                          \
    {                                                                                                        \
        StoreLazy(group[size_t(index)], point, v);                                                           \
    }
// The getter hands out the array's own storage, not a copy. For the groups that FreeStandardArrays
// resets, the pointer dies with that call, while ReleaseStandardArrays leaves the array object in
// place.
#define LAZY_GETTER(name, group, type)                                                                       \
    const CChannel::type* CChannel::name(int index) const                                \
    {                                                                                                        \
        return Data(group[size_t(index)]);                                                                   \
    }

// Collected readings (m_pMeas...) and installed ones (m_pStd...) live in separate groups, so
// collecting a new standard leaves the installed data alone until InstallStandard writes it.
LAZY_SETTER(SetCollectedOpenPoint, m_pMeasOpen, ComplexF)
LAZY_SETTER(SetCollectedShortPoint, m_pMeasShort, ComplexF)
LAZY_SETTER(SetCollectedLoadPoint, m_pMeasLoad, ComplexF)
LAZY_SETTER(SetCollectedThruTransmissionPoint, m_pMeasThruTrans, ComplexF)
LAZY_SETTER(SetCollectedThruReflectionPoint, m_pMeasThruRefl, ComplexF)
LAZY_SETTER(SetCollectedIsolationPoint, m_pMeasIsol, ComplexF)
LAZY_SETTER(SetEcalStatePoint, m_pEcalState, ComplexF)
LAZY_SETTER(SetInstalledOpenPoint, m_pStdOpen, ComplexF)
LAZY_SETTER(SetInstalledShortPoint, m_pStdShort, ComplexF)
LAZY_SETTER(SetInstalledLoadPoint, m_pStdLoad, ComplexF)
LAZY_SETTER(SetInstalledThruTransmissionPoint, m_pStdThruTrans, ComplexF)
LAZY_SETTER(SetInstalledThruReflectionPoint, m_pStdThruRefl, ComplexF)
LAZY_SETTER(SetInstalledIsolationPoint, m_pStdIsol, ComplexF)
LAZY_SETTER(SetPortPairTransmissionPoint, PortPairTransmission, ComplexD)

LAZY_GETTER(GetCollectedOpen, m_pMeasOpen, ComplexF)
LAZY_GETTER(GetCollectedShort, m_pMeasShort, ComplexF)
LAZY_GETTER(GetCollectedLoad, m_pMeasLoad, ComplexF)
LAZY_GETTER(GetCollectedThruTransmission, m_pMeasThruTrans, ComplexF)
LAZY_GETTER(GetCollectedThruReflection, m_pMeasThruRefl, ComplexF)
LAZY_GETTER(GetCollectedIsolation, m_pMeasIsol, ComplexF)
LAZY_GETTER(GetEcalState, m_pEcalState, ComplexF)
LAZY_GETTER(GetInstalledOpen, m_pStdOpen, ComplexF)
LAZY_GETTER(GetInstalledShort, m_pStdShort, ComplexF)
LAZY_GETTER(GetInstalledLoad, m_pStdLoad, ComplexF)
LAZY_GETTER(GetInstalledThruTransmission, m_pStdThruTrans, ComplexF)
LAZY_GETTER(GetInstalledThruReflection, m_pStdThruRefl, ComplexF)
LAZY_GETTER(GetInstalledIsolation, m_pStdIsol, ComplexF)
LAZY_GETTER(GetPortPairTransmission, PortPairTransmission, ComplexD)

#undef LAZY_SETTER
#undef LAZY_GETTER

const CChannel::ComplexD* CChannel::GetFactoryPointsA(int port) const
{
    return m_pFactoryTermA[size_t(port)].get();
}

// The pointer carries no length, and a shared array may be shorter than kPoints;
// FactoryPathReading applies the right bound. A later SetFactoryPathPoint may move the path to
// another array, so fetch the pointer again after a write.
const CChannel::ComplexD* CChannel::GetFactoryPathData(int path) const
{
    return m_pFactoryPath[size_t(path)].get();
}

CChannel::ComplexD CChannel::FactoryPathReading(int path, int point) const
{
    const ComplexD* data = m_pFactoryPath[size_t(path)].get();
    if (!data)
        return {};
    // The array is the shared one of the terms' stimulus, or the path's own
    // full-length copy once written point by point.
    const std::shared_ptr<PointArray<ComplexD>>& own = m_pFactoryPathOwn[size_t(path)];
    // An own copy is always kPoints long, while a shared array ends at its recorded count. With
    // 201 shared points, point 201 reads as zero, both before the copy is made and after it, until
    // that point is written.
    const int held = own && own->data() == data ? kPoints : m_factoryPathPoints[size_t(path)];
    return point >= 0 && point < held ? data[point] : ComplexD();
}

void CChannel::SetFactoryPathPoint(int path, int point, ComplexD v)
{
    // The array is shared with the channels on the same stimulus until the
    // first write, which gives this channel its own copy.
    SharedTermsD& held = m_pFactoryPath[size_t(path)];
    std::shared_ptr<PointArray<ComplexD>>& own = m_pFactoryPathOwn[size_t(path)];
    // The second test catches a shared array put in place after this channel made its copy: the
    // old copy no longer matches what is held, so a fresh one is taken.
    if (!own || held.get() != own->data())
    {
        auto copy = std::make_shared<PointArray<ComplexD>>(kPoints);
        // Just the recorded points exist in the shared array; the rest of the copy stays zero.
        if (held)
            std::copy_n(held.get(), m_factoryPathPoints[size_t(path)], copy->data());
        own = copy;
        // The aliasing constructor shares ownership of the copy but points at its first element.
        // This makes held.get() equal own->data(), which is how the test above and
        // FactoryPathReading recognise an own copy.
        held = SharedTermsD(copy, copy->data());
    }
    (*own)[size_t(point)] = v;
}

void CChannel::InstallStandard(InstalledStandard which, int index, const ComplexF* measured, int n)
{
    using enum InstalledStandard;
    // Open, Short and Load are indexed by port, the others by path, so the index limit depends on
    // the standard.
    const bool port = which == Open || which == Short || which == Load;
    if (index < 0 || index >= (port ? kPorts : kPaths))
        return;
    // In the order of InstalledStandard.
    LazyF* const groups[] = {m_pStdOpen.data(),      m_pStdShort.data(),     m_pStdLoad.data(),
                             m_pStdThruTrans.data(), m_pStdThruRefl.data(), m_pStdIsol.data()};
    LazyF& stored = groups[static_cast<int>(which)][index];
    if (!stored)
        stored = std::make_unique<PointArray<ComplexF>>(kPoints);
    // Points from n on keep what an earlier install left there. A null source zeroes the first n
    // points instead of copying.
    n = std::clamp(n, 0, kPoints);
    ComplexF* s = stored->data();
    if (measured)
        std::copy(measured, measured + n, s);
    else
        std::fill(s, s + n, ComplexF(0, 0));
    // Converts in place, and just the n points written above: the points behind them were
    // converted when they were installed and must not be converted twice.
    ConvertToMagnitudePhase(s, n);
}

void CChannel::SetTrlTablePoint(int table, int row, int point, ComplexF v)
{
    StoreLazy(m_pTrlRaw[size_t(table)][size_t(row)], point, v);
}

void CChannel::SetTrlDataPoint(int pair, int point, double v)
{
    // These values are real, not complex, so StoreLazy doesn't fit and the array is created here.
    auto& array = m_pTrlData[size_t(pair)];
    if (!array)
        array = std::make_unique<PointArray<double>>(kPoints);
    (*array)[size_t(point)] = v;
}

const double* CChannel::GetTrlData(int pair) const
{
    const auto& array = m_pTrlData[size_t(pair)];
    return array ? array->data() : nullptr;
}

// The two readings of a point lie side by side, so the array is twice kPoints long: point 3 is
// stored at 6 (test) and 7 (reference). Readers of GetPortPairReadings must use the same layout.
void CChannel::SetPortPairReadingPoint(int port, int point, ComplexD test, ComplexD reference)
{
    auto& array = PortPairReadings[size_t(port)];
    if (!array)
        array = std::make_unique<PointArray<ComplexD>>(size_t(2) * kPoints);
    (*array)[2 * size_t(point)] = test;
    (*array)[2 * size_t(point) + 1] = reference;
}

const CChannel::ComplexD* CChannel::GetPortPairReadings(int port) const
{
    const auto& array = PortPairReadings[size_t(port)];
    return array ? array->data() : nullptr;
}

// All paths share one flat array, kPoints elements apiece, so path 2 begins at 2 * kPoints. A
// point at or past kPoints would land in the next path's block.
void CChannel::SetRawTransmissionPoint(int path, int point, ComplexF v)
{
    RawTransmissionReadings[size_t(path) * kPoints + size_t(point)] = v;
}

// A port's block is 2 * kPoints long and index runs over the whole block, so it is not a plain
// point number.
void CChannel::SetRawSourcePoint(int port, int index, ComplexF v)
{
    RawSourceReadings[size_t(port) * 2 * kPoints + size_t(index)] = v;
}

// Gives a writable pointer to the start of the path's block, using the same offset as
// SetRawTransmissionPoint.
CChannel::ComplexF* CChannel::GetRawReceiverArray(int path)
{
    return RawTransmissionReadings.data() + size_t(path) * kPoints;
}

CChannel::ComplexF* CChannel::GetRawComplexArray(int port)
{
    return RawSourceReadings.data() + size_t(port) * 2 * kPoints;
}

// Copies one point out of six tables while holding m_csCal. A pair owns four consecutive rows:
// pair 2 with s = 1 reads row 9, filling a[1] from table 0 and a[5] from table 1.
void CChannel::GetTrlReadings(int pair, int point, ComplexD a[8], ComplexD b[8], ComplexD c[8])
{
    std::lock_guard lock(m_csCal);
    auto at = [&](int table, int row) -> ComplexD
    {
        const auto& array = m_pTrlRaw[size_t(table)][size_t(row)];
        // A row never written reads as zero, which looks the same as a stored zero; HasTrlReadings
        // tells the two apart.
        return array ? ComplexD((*array)[size_t(point)]) : ComplexD(0, 0);
    };
    for (int s = 0; s < 4; ++s)
    {
        const int row = 4 * pair + s;
        a[s] = at(0, row);
        a[4 + s] = at(1, row);
        b[s] = at(2, row);
        b[4 + s] = at(3, row);
        c[s] = at(4, row);
        c[4 + s] = at(5, row);
    }
}

// True when all four rows of the pair exist in every table. It tests that the arrays exist, not
// that each point was written.
bool CChannel::HasTrlReadings(int pair) const
{
    if (pair < 0 || pair >= kPairs)
        return false;
    for (const auto& table : m_pTrlRaw)
        for (int s = 0; s < 4; ++s)
            if (!table[size_t(4 * pair + s)])
                return false;
    return true;
}

// Port-indexed and path-indexed groups take separate loops because an initializer list holds
// pointers of one type. The Ecal states and TRL tables are not visited.
template <typename F> void CChannel::ForEachStandardArray(F f)
{
    for (auto* group : {&m_pMeasOpen, &m_pMeasShort, &m_pMeasLoad, &m_pStdOpen, &m_pStdShort, &m_pStdLoad})
        for (auto& a : *group)
            f(a);
    for (auto* group :
         {&m_pMeasThruTrans, &m_pMeasThruRefl, &m_pMeasIsol, &m_pStdThruTrans, &m_pStdThruRefl, &m_pStdIsol})
        for (auto& a : *group)
            f(a);
}

// The arrays stay non-null, so afterwards a null test no longer shows whether a standard was
// measured.
void CChannel::ReleaseStandardArrays()
{
    // The arrays stay where they are (a reader may hold a pointer into
    // one); only their contents go.
    ForEachStandardArray(
        [](LazyF& a)
        {
            if (a)
                a->Release(0, a->size());
        });
}

// Unlike ReleaseStandardArrays, this destroys the arrays, so no reader may still hold a pointer
// from the getters.
void CChannel::FreeStandardArrays()
{
    ForEachStandardArray([](LazyF& a) { a.reset(); });
    for (auto& a : m_pEcalState)
        a.reset();
    for (auto& table : m_pTrlRaw)
        for (auto& a : table)
            a.reset();
    for (auto& a : m_pTrlData)
        a.reset();
    for (auto& a : m_pFactoryTermA)
        a.reset();
    for (auto& a : m_pFactoryPath)
        a.reset();
    // A copy made by SetFactoryPathPoint is owned through both lists, so its memory goes once both
    // are reset. Arrays shared with other channels live on there.
    for (auto& a : m_pFactoryPathOwn)
        a.reset();
    for (auto& a : m_pSparePath)
        a.reset();
}

// The exchange stores the value and returns the old one in a single step, so setting the same
// value again leaves the averages running.
void CChannel::SetCorrectionOn(int on)
{
    // The sweeps averaged so far were corrected the other way.
    if (m_bCorrectionOn.exchange(on) != on)
        RestartTraceAverages();
}

void CChannel::ClearAllCalibration()
{
    std::lock_guard lock(m_csCal);
    // Correction goes off before the sets are released.
    SetCorrectionOn(0);
    for (int p = 0; p < kPorts; ++p)
    {
        m_bOpenDone[size_t(p)] = m_bShortDone[size_t(p)] = m_bLoadDone[size_t(p)] = 0;
        ReleaseCalSet(m_pRespSet[size_t(p)]);
        ReleaseCalSet(m_pOnePortSet[size_t(p)]);
    }
    for (int k = 0; k < kPaths; ++k)
    {
        m_bThruDone[size_t(k)] = m_bIsolDone[size_t(k)] = 0;
        ReleaseCalSet(m_pPathSet[size_t(k)]);
    }
    for (CCalSet*& s : m_pPairSet)
        ReleaseCalSet(s);
    for (auto& row : m_nCalType)
        row.fill(0);
    m_nThreePortMarker.fill(0);
    m_nFourPortMarker = 0;
}
