/*
 * Keeps the tables sparse: an entry is a null pointer until its first write allocates all 20001
 * points, about 160 kB, so a full store of 612 entries would take some 98 MB.
 */
#include "calibration/powersensorcaldata.h"

#include "calibration/calkit.h"

// The store keeps ownership of the array: ClearTables ends the pointer's life, and after
// SwapTables it belongs to the other store.
const PowerSensorCalData::ComplexF* PowerSensorCalData::GetEntry(int table, int i, int j) const
{
    if (!InRange(table, i, j))
        return nullptr;
    const Entry& e = m_tables[size_t(table)][size_t(i)][size_t(j)];
    return e ? e->data() : nullptr;
}

void PowerSensorCalData::SetEntry(int table, int i, int j, int k, ComplexF value)
{
    if (!InRange(table, i, j) || k < 0 || k >= kPoints)
        return;
    Entry& e = m_tables[size_t(table)][size_t(i)][size_t(j)];
    // The new array is value-initialized, so points not yet written read as zero.
    if (!e)
        e = std::make_unique<std::array<ComplexF, kPoints>>();
    (*e)[size_t(k)] = value;
}

void PowerSensorCalData::ClearTables()
{
    for (auto& table : m_tables)
        for (auto& row : table)
            for (Entry& e : row)
                e.reset();
}

int PowerSensorCalData::AllocatedEntries() const
{
    int n = 0;
    for (const auto& table : m_tables)
        for (const auto& row : table)
            for (const Entry& e : row)
                n += e ? 1 : 0;
    return n;
}

void PowerSensorCalData::LoadStandards(CCalKit kit, const StandardIndexTable& stdIndex, int a, int b, int t)
{
    BuildStandardRecords(kit, stdIndex, a, b, t, false, m_std.data(), nullptr);
}
