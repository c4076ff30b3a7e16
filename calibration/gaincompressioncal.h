#pragma once

// The calibration of the amplifier gain-compression test: the full
// two-port standards of ports 1 and 2 of channel 1, each measured at every
// power level of the test. The measurement thread records the standards
// level by level as it measures them; Done turns a complete collection into
// the test's calibration record (a `PowerSensorCalData`: per level the
// twelve readings of the two-port error model, and the kit's twelve
// standard records), with which the test corrects the gain of each level.

#include <array>
#include <complex>
#include <mutex>

#include "calibration/calset.h"
#include "calibration/powersensorcaldata.h"
#include "calibration/powertestgrid.h"

class CCalKit;
class CChannel;

class CGainCompressionCal final : public IPowerTestCalData
{
  public:
    static constexpr int kMaxLevels = PowerSensorCalData::kRows;
    static constexpr int kReadings = 12;
    // The standards of the calibration: open, short, load of port 1, the
    // same of port 2, the thru and the isolation of the pair.
    enum Slot : int
    {
        kOpen1,
        kShort1,
        kLoad1,
        kOpen2,
        kShort2,
        kLoad2,
        kThru,
        kIsolation,
        kSlots
    };
    // The slot of a standard step (kind 1-5, port 1..2 or path 0..1);
    // -1 for a step that is no standard of ports 1 and 2.
    static int SlotOf(int kind, int portOrPath);

    CGainCompressionCal() = default;
    CGainCompressionCal(const CGainCompressionCal&) = delete;
    CGainCompressionCal& operator=(const CGainCompressionCal&) = delete;

    // The measurement thread. BeginStandard forgets the slot's earlier
    // readings and starts it on the test's grid; false (and nothing is
    // kept) for a grid of no points or levels, or of more than 51 levels.
    bool BeginStandard(int slot, const PowerTestGrid& grid);
    // Copies what the channel measured for the slot as the readings of
    // `level`.
    void StoreLevel(int slot, int level, const CChannel& channel);
    // Ends the slot: complete when every level of its grid was stored.
    void EndStandard(int slot, bool measured);
    // Whether the slot holds readings of every level of `grid`.
    bool HasStandard(int slot, const PowerTestGrid& grid) const;
    // Forgets every standard measured since the last Done.
    void ClearStandards();

    // Done: with the open, short and load of both ports and the thru (the
    // isolation when it was measured too) complete on `grid`, replaces the
    // record with them, its standard records built from the kit and the
    // table for ports 1 and 2, and forgets the standards. False, and
    // nothing changed, when one is missing.
    bool Finish(const CCalKit& kit, const StandardIndexTable& table, const PowerTestGrid& grid);

    // The record, as the test reads it.
    bool IsValid() const override;
    const CalParaStd* Standards() const override;
    bool LevelReadings(int level, int point, std::complex<double> readings[12]) const override;
    bool Covers(const PowerTestGrid& grid) const override;
    const PowerSensorCalData& Record() const { return m_record; }
    PowerTestGrid RecordGrid() const;

  private:
    mutable std::mutex m_lock;
    // Per level j the twelve readings r at (table r % 6, row j, column r / 6).
    PowerSensorCalData m_measured;
    PowerSensorCalData m_record;
    std::array<PowerTestGrid, kSlots> m_slotGrid{};
    std::array<int, kSlots> m_slotLevels{}; // levels stored of the slot's grid
    std::array<bool, kSlots> m_slotComplete{};
    PowerTestGrid m_recordGrid{};
    bool m_recordIsolation = false;
    bool m_recordValid = false;
};

// Done of the calibration on channel 1 (`channel`): with the test's store,
// no test pass running, and every standard of ports 1 and 2 marked and
// recorded at every level of the test, replaces the test's calibration
// data, clears the marks and sets the test's calibrated flag: 1. 0 when a
// standard is missing, -1 while a pass runs; then nothing changed. The
// channel's correction is left as it was.
int FinishGainCompressionCal(CChannel& channel, const CCalKit& kit);
