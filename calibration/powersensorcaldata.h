#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <memory>

#include "calibration/calset.h"

// Store of a receiver calibration made with a power sensor: six tables of
// 51 x 2 per-point complex arrays, created on first write, and the twelve
// standard records of a full two-port calibration of ports 1 and 2.
class PowerSensorCalData
{
  public:
    using ComplexF = std::complex<float>;
    static constexpr int kTables = 6; // A to F
    static constexpr int kRows = 51;
    static constexpr int kColumns = 2;
    static constexpr int kPoints = 20001;

    PowerSensorCalData() = default;
    virtual ~PowerSensorCalData() = default;
    PowerSensorCalData(const PowerSensorCalData&) = delete;
    PowerSensorCalData& operator=(const PowerSensorCalData&) = delete;

    // The array of entry (i, j) of a table (0 = A .. 5 = F), or null when it
    // was never written or an index is out of range.
    const ComplexF* GetEntry(int table, int i, int j) const;
    // Creates the entry's zeroed array on first write, then stores point k.
    // Out-of-range indexes change nothing.
    void SetEntry(int table, int i, int j, int k, ComplexF value);
    // Number of entries that hold an array.
    int AllocatedEntries() const;
    // Exchanges the six tables with another store's (standard records and
    // flags stay). ClearTables frees every array of the tables.
    void SwapTables(PowerSensorCalData& other) noexcept { m_tables.swap(other.m_tables); }
    void ClearTables();

    // The standard-record rule of the calibration set, with the unknown thru
    // kept as 4 and the waveguide flag left 0.
    void LoadStandards(CCalKit kit, const StandardIndexTable& stdIndex, int a, int b, int t);
    const CalParaStd* GetStandards() const { return m_std.data(); }
    int IsStandardsReady() const { return m_bStandardsReady; }
    void SetStandardsReady(int on) { m_bStandardsReady = on; }

  private:
    using Entry = std::unique_ptr<std::array<ComplexF, kPoints>>;
    static bool InRange(int table, int i, int j)
    {
        return table >= 0 && table < kTables && i >= 0 && i < kRows && j >= 0 && j < kColumns;
    }

    uint32_t m_reserved = 0;
    std::array<std::array<std::array<Entry, kColumns>, kRows>, kTables> m_tables;
    std::array<CalParaStd, 12> m_std{};
    int m_bStandardsReady = 0;
};
