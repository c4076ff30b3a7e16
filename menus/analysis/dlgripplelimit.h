#pragma once

#include <string>

#include "menus/analysis/tableeditpage.h"
#include "ui/keytablepage.h"

// The Ripple Limit page: ripple test, ripple line and fail sign of the
// active trace, what the graph prints next to the result and for which
// band, and the way to the band editor.
class CDlgAnalysis_RippleLimit : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_RippleLimit(QWidget* parent = nullptr);

    // The band of the readout of the active trace, held to 1..12.
    static void SetRippleValueBand(double band);
    // "OFF", "Absolute" or "Margin" for a value mode; "" for another.
    static std::string ValueModeText(int mode);

    void RefreshKeys() override;

  private:
    void OnRippleTest();
    void OnRippleLimit();
    void OnRippleValueBand();
    void OnEditRippleLimit();
    void OnFailSign();
};

// The Ripple Value page: no readout, the ripple value or its margin.
class CDlgAnalysis_RippleLimit_RippleValue : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_RippleLimit_RippleValue(QWidget* parent = nullptr);

    void SelectMode(const char* text);
};

// The Edit Ripple Limit page: edits the active trace's ripple bands in the
// ripple table under the graphs (at most twelve from here), and saves and
// restores them as "*.rlm" files.
class CDlgAnalysis_RippleLimit_EditRippleLimit : public CTableEditPage
{
    Q_OBJECT

  public:
    static constexpr int kMaxBands = 12;

    explicit CDlgAnalysis_RippleLimit_EditRippleLimit(QWidget* parent = nullptr);
    ~CDlgAnalysis_RippleLimit_EditRippleLimit() override;

    // The table from the bands; the captions.
    void RefreshKeys() override;
    void FillTable();
    // Writes the active trace's bands to a ripple file; false when the file
    // could not be written.
    static bool SaveRippleFile(const std::string& path);
    // Reads a ripple file into the active trace: 1 done, 0 no such file, -1
    // a damaged or empty file (the trace keeps its bands).
    int RestoreRippleFile(const std::string& path);

    // CEditListOwner
    double GetCellValue(const std::string& column, const std::string& row) override;
    void GetCellRange(const std::string& column, const std::string& row, double& minimum,
                      double& maximum) override;
    void ApplyTableRow(const std::string& column, const std::string& row, double value) override;
    void OnAdd() override;
    void OnDelete() override;

    void OnTitleKey();
    void OnEdit();
    void OnClearRippleTable();
    void ClearTable() override;

  private:
    void AddSegmentFromNewRow();
    void OnSaveRippleTable();
    void OnRestoreRippleTable();
};
