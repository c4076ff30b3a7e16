#pragma once

#include <string>

#include "ui/editlistowner.h"
#include "ui/keytablepage.h"

class CTableStrip;

// The Edit Limit Line page: edits the active trace's limit segments in the
// limit table under the graphs, and saves and restores them as "*.lim" files.
class CDlgAnalysis_LimitTest_EditLimitLine : public CKeyTablePage, public CEditListOwner
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_LimitTest_EditLimitLine(QWidget* parent = nullptr);
    ~CDlgAnalysis_LimitTest_EditLimitLine() override;
    static CDlgAnalysis_LimitTest_EditLimitLine* Instance();

    // The table from the segments, then the limit arrays; the captions.
    void RefreshKeys() override;
    void RefreshTable();
    // Writes the active trace's segments to a limit file; false when the
    // file could not be written.
    static bool SaveLimitFile(const std::string& path);
    // Reads a limit file into the active trace: 1 done, 0 no such file, -1
    // a damaged or empty file (the trace keeps its segments).
    int RestoreLimitFile(const std::string& path);

    // CEditListOwner
    double GetCellValue(const std::string& column, const std::string& row) override;
    void GetCellRange(const std::string& column, const std::string& row, double& minimum,
                      double& maximum) override;
    void ApplyTableRow(const std::string& column, const std::string& row, double value) override;
    void SetTableEditFlag(int on) override;
    int GetTableEditFlag() const override { return m_tableActive; }
    void LeaveTable() override;
    void OnAdd() override;
    void OnDelete() override;

    void OnTitleKey();
    void OnEdit();
    void OnClearLimitTable();
    // What OK on the confirmation panel does: every row and segment goes.
    void ClearTable();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void FillTable();
    void RebuildLimitArrays();
    void SyncSegmentsFromTable();
    void EnableEditButtons(bool enable);
    void OnSaveLimitTable();
    void OnRestoreLimitTable();

    int m_tableActive = 0;
};
