#pragma once

#include <string>

#include "ops/sweep.h"
#include "ui/editlistowner.h"
#include "ui/keytablepage.h"

class CChannel;

// The Segment Table page: adds and deletes rows of the active channel's
// segment table, chooses its optional columns, edits it in the segment table
// under the graphs and saves and recalls it as "*.seg" files. In segment
// sweep every change re-applies the sweep at once.
class CDlgSweepSetup_SegTable : public CKeyTablePage, public CEditListOwner
{
    Q_OBJECT

  public:
    static constexpr int kMaxRows = ops::kMaxSegmentRows;
    // The point arrays' size: the rows hold at most these points together
    // (fewer when the channel capacity has fewer).
    static constexpr int kPointLimit = 20001;
    // The longest delay a row holds (offered and stored alike).
    static constexpr double kMaxDelay = ops::kMaxSegmentDelay;

    explicit CDlgSweepSetup_SegTable(QWidget* parent = nullptr);
    ~CDlgSweepSetup_SegTable() override;

    void RefreshKeys() override;
    void FillTable();

    // 2 IF bandwidth, 3 power, 4 delay; other values do nothing.
    void ToggleListColumn(int which);
    // Stores a cell's value as the table's column name and 1-based row text
    // give it; 1 done, 0 for a row that does not exist.
    int SetSegmentField(const std::string& column, const std::string& row, double value);
    // The sweep follows the table when the active channel is in segment sweep.
    static void ApplyIfSegmentSweep();
    // Writes the active channel's table; false when the file could not be written.
    static bool SaveSegmentFile(const std::string& path);
    // Reads a file over the active channel's table: 1 done, 0 no such file,
    // -1 a damaged file or a table no sweep holds (the table is kept).
    int RecallSegmentFile(const std::string& path);

    void SetEditMode(int on);
    int IsEditMode() const { return m_editMode; }

    // CEditListOwner
    double GetCellValue(const std::string& column, const std::string& row) override;
    void GetCellRange(const std::string& column, const std::string& row, double& minimum,
                      double& maximum) override;
    void ApplyTableRow(const std::string& column, const std::string& row, double value) override;
    void SetTableEditFlag(int on) override { SetEditMode(on); }
    int GetTableEditFlag() const override { return m_editMode; }
    void LeaveTable() override;
    void OnAdd() override;
    void OnDelete() override;

    void OnTitleKey();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void OnSave();
    void OnRecall();

    int m_editMode = 0;
};
