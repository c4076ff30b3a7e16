#pragma once

#include <string>

#include "menus/analysis/tableeditpage.h"

// The Edit Limit Line page: edits the active trace's limit segments in the
// limit table under the graphs, and saves and restores them as "*.lim" files.
class CDlgAnalysis_LimitTest_EditLimitLine : public CTableEditPage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_LimitTest_EditLimitLine(QWidget* parent = nullptr);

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
    int GetCellValueKind(const std::string& column, int captionKind) const override;
    void OnAdd() override;
    void OnDelete() override;

    void OnTitleKey();
    void OnEdit();
    void OnClearLimitTable();
    void ClearTable() override;

  private:
    void FillTable();
    void RebuildLimitArrays();
    void AddSegmentFromNewRow();
    void OnSaveLimitTable();
    void OnRestoreLimitTable();
};
