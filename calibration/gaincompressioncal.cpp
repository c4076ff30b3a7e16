/*
 * Collects the readings of a two-port calibration at several power levels and turns them into a
 * record that can be read per level and point. Each standard fills a slot through BeginStandard,
 * StoreLevel for levels 0, 1, 2 and so on, then EndStandard. Finish moves the collected tables
 * into the record once the required slots are complete on one grid, and empties the slots for the
 * next calibration. FinishGainCompressionCal drives that step from the channel's measured flags.
 * The store's own lock guards the slots while they fill and the record while it is replaced or
 * read.
 */
#include "calibration/gaincompressioncal.h"

#include <algorithm>
#include <vector>

#include "calibration/calkit.h"
#include "model/channel.h"

namespace
{
// Where reading r of a level lives in the tables.
constexpr int TableOf(int reading)
{
    // Readings 0-5 are those with port 1 as source and 6-11 the same six for port 2, so the
    // remainder names the table and the quotient the column: reading 10 is table 4, column 1.
    return reading % 6;
}
constexpr int ColumnOf(int reading)
{
    return reading / 6;
}

// The readings a slot fills, with the channel's measured array of each.
struct SlotReading
{
    int reading;
    const std::complex<float>* (*array)(const CChannel&);
};

template <int Port> const std::complex<float>* Open(const CChannel& c)
{
    return c.GetCollectedOpen(Port);
}
template <int Port> const std::complex<float>* Short(const CChannel& c)
{
    return c.GetCollectedShort(Port);
}
template <int Port> const std::complex<float>* Load(const CChannel& c)
{
    return c.GetCollectedLoad(Port);
}
template <int Path> const std::complex<float>* ThruMatch(const CChannel& c)
{
    return c.GetCollectedThruReflection(Path);
}
template <int Path> const std::complex<float>* ThruTransmission(const CChannel& c)
{
    return c.GetCollectedThruTransmission(Path);
}
template <int Path> const std::complex<float>* Isolation(const CChannel& c)
{
    return c.GetCollectedIsolation(Path);
}

// A reflection standard yields one reading, isolation two and the thru four, so both paths of a
// thru or isolation are stored together. An unknown slot yields an empty list.
std::vector<SlotReading> ReadingsOf(int slot)
{
    switch (slot)
    {
    case CGainCompressionCal::kOpen1:
        return {{0, &Open<0>}};
    case CGainCompressionCal::kShort1:
        return {{1, &Short<0>}};
    case CGainCompressionCal::kLoad1:
        return {{2, &Load<0>}};
    case CGainCompressionCal::kOpen2:
        return {{6, &Open<1>}};
    case CGainCompressionCal::kShort2:
        return {{7, &Short<1>}};
    case CGainCompressionCal::kLoad2:
        return {{8, &Load<1>}};
    case CGainCompressionCal::kThru:
        // Path 0 is the forward path (port 1 sources), path 1 the reverse.
        return {
            {4, &ThruMatch<0>}, {5, &ThruTransmission<0>}, {10, &ThruMatch<1>}, {11, &ThruTransmission<1>}};
    case CGainCompressionCal::kIsolation:
        return {{3, &Isolation<0>}, {9, &Isolation<1>}};
    default:
        return {};
    }
}

bool ValidSlot(int slot)
{
    return slot >= 0 && slot < CGainCompressionCal::kSlots;
}
} // namespace

// Kinds 1-3 are open, short and load and take a port number from 1; kinds 4 and 5 take a path
// number from 0. Kind 2 at port 2 gives slot 3 + 1 = 4, which relies on the slot constants keeping
// that order. Both paths of kind 4 or 5 share one slot. Anything else gives -1, which the slot
// methods refuse.
int CGainCompressionCal::SlotOf(int kind, int portOrPath)
{
    if (kind >= 1 && kind <= 3 && (portOrPath == 1 || portOrPath == 2))
        return (portOrPath - 1) * 3 + (kind - 1);
    if ((kind == 4 || kind == 5) && (portOrPath == 0 || portOrPath == 1))
        return kind == 4 ? kThru : kIsolation;
    return -1;
}

bool CGainCompressionCal::BeginStandard(int slot, const PowerTestGrid& grid)
{
    std::lock_guard lock(m_lock);
    if (!ValidSlot(slot))
        return false;
    // The slot is emptied before the grid is checked, so a refused grid also discards what the
    // slot held before.
    m_slotComplete[size_t(slot)] = false;
    m_slotLevels[size_t(slot)] = 0;
    m_slotGrid[size_t(slot)] = PowerTestGrid{};
    if (grid.points < 1 || grid.points > PowerSensorCalData::kPoints || grid.levels < 1 ||
        grid.levels > kMaxLevels)
        return false;
    m_slotGrid[size_t(slot)] = grid;
    return true;
}

// The slot's level count doubles as the number of the next level expected. When an array is
// missing the count stays put, so later levels are out of turn and EndStandard cannot mark the
// slot complete. The channel's arrays must hold at least the grid's number of points.
void CGainCompressionCal::StoreLevel(int slot, int level, const CChannel& channel)
{
    std::lock_guard lock(m_lock);
    if (!ValidSlot(slot))
        return;
    const PowerTestGrid& grid = m_slotGrid[size_t(slot)];
    // Levels come in order; a level out of turn is no part of the standard.
    if (level != m_slotLevels[size_t(slot)] || level >= grid.levels)
        return;
    for (const SlotReading& r : ReadingsOf(slot))
    {
        const std::complex<float>* data = r.array(channel);
        if (!data)
            return;
        for (int k = 0; k < grid.points; ++k)
            m_measured.SetEntry(TableOf(r.reading), level, ColumnOf(r.reading), k, data[k]);
    }
    ++m_slotLevels[size_t(slot)];
}

void CGainCompressionCal::EndStandard(int slot, bool measured)
{
    std::lock_guard lock(m_lock);
    if (!ValidSlot(slot))
        return;
    // Completion needs the full count of levels; the test for more than zero keeps a grid without
    // levels from passing as 0 of 0.
    m_slotComplete[size_t(slot)] = measured && m_slotGrid[size_t(slot)].levels > 0 &&
                                   m_slotLevels[size_t(slot)] == m_slotGrid[size_t(slot)].levels;
}

// The grid must be equal to the one the standard was measured on, so a changed sweep or level
// setting makes an earlier standard count as missing.
bool CGainCompressionCal::HasStandard(int slot, const PowerTestGrid& grid) const
{
    std::lock_guard lock(m_lock);
    return ValidSlot(slot) && m_slotComplete[size_t(slot)] && m_slotGrid[size_t(slot)] == grid;
}

void CGainCompressionCal::ClearStandards()
{
    std::lock_guard lock(m_lock);
    m_slotComplete.fill(false);
    m_slotLevels.fill(0);
    m_slotGrid.fill(PowerTestGrid{});
}

bool CGainCompressionCal::Finish(const CCalKit& kit, const StandardIndexTable& table,
                                 const PowerTestGrid& grid)
{
    // HasStandard takes the lock itself, so these checks come before Finish takes it. They also
    // precede every change: a refusal leaves the old record and the collected slots as they were.
    // Isolation is optional and only noted.
    for (int slot = kOpen1; slot <= kThru; ++slot)
        if (!HasStandard(slot, grid))
            return false;
    const bool isolation = HasStandard(kIsolation, grid);
    std::lock_guard lock(m_lock);
    // The record is marked invalid while its parts are exchanged and valid again only when tables,
    // standards, grid and isolation flag belong together.
    m_recordValid = false;
    m_record.SetStandardsReady(0);
    // The swap hands the new readings to the record and leaves the old record's tables in the
    // collecting store, which is why that is cleared next.
    m_record.SwapTables(m_measured);
    m_measured.ClearTables();
    m_record.LoadStandards(kit, table, 1, 2, 0);
    m_record.SetStandardsReady(1);
    m_recordGrid = grid;
    m_recordIsolation = isolation;
    m_recordValid = true;
    m_slotComplete.fill(false);
    m_slotLevels.fill(0);
    m_slotGrid.fill(PowerTestGrid{});
    return true;
}

bool CGainCompressionCal::IsValid() const
{
    std::lock_guard lock(m_lock);
    return m_recordValid && m_record.IsStandardsReady() == 1;
}

const CalParaStd* CGainCompressionCal::Standards() const
{
    return m_record.GetStandards();
}

// Fills the twelve readings of one level and point, in the numbering of TableOf and ColumnOf. On
// false the array may be partly written and must not be used.
bool CGainCompressionCal::LevelReadings(int level, int point, std::complex<double> readings[12]) const
{
    std::lock_guard lock(m_lock);
    if (!m_recordValid || level < 0 || level >= m_recordGrid.levels || point < 0 ||
        point >= m_recordGrid.points)
        return false;
    for (int r = 0; r < kReadings; ++r)
    {
        // Readings 3 and 9 are the isolation of the two paths; without a measured isolation they
        // count as zero instead of being read from the tables.
        if (!m_recordIsolation && (r == 3 || r == 9))
        {
            readings[r] = 0.0;
            continue;
        }
        const PowerSensorCalData::ComplexF* data = m_record.GetEntry(TableOf(r), level, ColumnOf(r));
        if (!data)
            return false;
        readings[r] = std::complex<double>(data[point]);
    }
    return true;
}

bool CGainCompressionCal::Covers(const PowerTestGrid& grid) const
{
    std::lock_guard lock(m_lock);
    return m_recordValid && m_recordGrid == grid;
}

PowerTestGrid CGainCompressionCal::RecordGrid() const
{
    std::lock_guard lock(m_lock);
    return m_recordGrid;
}

// Returns 1 when the record was installed, 0 when there is no store or a needed standard is
// missing, and -1 when the pass lock is held elsewhere, in which case nothing has changed and the
// call can be repeated.
int FinishGainCompressionCal(CChannel& channel, const CCalKit& kit)
{
    PowerTestControl& control = GetPowerTestControl();
    CGainCompressionCal* store = control.gainCal;
    if (!store)
        return 0;
    // Only tries the lock, so the caller is never held up for the length of a pass.
    std::unique_lock pass(control.passLock, std::try_to_lock);
    if (!pass.owns_lock())
        return -1;
    // The grid reads the stimulus under the data lock, which comes before
    // the calibration lock.
    const PowerTestGrid grid = CurrentPowerTestGrid(channel);
    std::lock_guard lock(channel.GetCritSect());
    for (int port : {1, 2})
        for (int kind = 1; kind <= 3; ++kind)
            if (!channel.GetStandardMeasured(kind, port - 1))
                return 0;
    if (!channel.GetStandardMeasured(4, 0) || !channel.GetStandardMeasured(4, 1))
        return 0;
    // Entries that name no standard of the kit mean its first.
    StandardIndexTable table = channel.GetStandardIndexTable();
    // Works on a copy: with a kit of 8 standards an entry of 8 becomes 0 here, while the channel's
    // own table is corrected only after Finish has succeeded.
    for (int& entry : table)
        if (entry < 0 || entry >= kit.GetStandardCount() || entry >= 20)
            entry = 0;
    if (!store->Finish(kit, table, grid))
        return 0;
    channel.SanitizeStandardIndexTable(kit.GetStandardCount());
    // The readings now belong to the record, so the flags are cleared, isolation included, and the
    // next calibration has to measure its standards again.
    for (int port : {1, 2})
        for (int kind = 1; kind <= 3; ++kind)
            channel.SetStandardMeasured(kind, port - 1, 0);
    for (int path : {0, 1})
        for (int kind : {4, 5})
            channel.SetStandardMeasured(kind, path, 0);
    control.calibrated = 1;
    return 1;
}
