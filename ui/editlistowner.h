#pragma once

#include <string>

// What the editable table asks of the page that owns its rows (the limit-line,
// ripple-limit and segment-table pages, the calibration-kit page). Cells are
// named by their column caption and their row number text ("1" for the first
// row); the table owns no data and reads and writes every value through here.
class CEditListOwner
{
  public:
    virtual ~CEditListOwner() = default;

    // The cell's value; 0 when the table has no rows.
    virtual double GetCellValue(const std::string& column, const std::string& row) = 0;
    // The cell's bounds; left as passed when the table has no rows.
    virtual void GetCellRange(const std::string& column, const std::string& row, double& minimum,
                              double& maximum) = 0;
    // The value kind of the cell's editor (its unit keys and steps), given
    // the one the column's caption has.
    virtual int GetCellValueKind(const std::string& /*column*/, int captionKind) const { return captionKind; }
    // Stores a committed value in the model and refreshes the row's texts.
    virtual void ApplyTableRow(const std::string& column, const std::string& row, double value) = 0;
    // The page's table-edit flag (the table is being edited); setting it also
    // activates or deactivates the page's docked view.
    virtual void SetTableEditFlag(int on) = 0;
    virtual int GetTableEditFlag() const = 0;
    // Clears the flag, deactivates the view and re-selects the current soft key.
    virtual void LeaveTable() = 0;
    // The page's "Add" and "Delete" keys.
    virtual void OnAdd() = 0;
    virtual void OnDelete() = 0;
    // The calibration-kit table calls only this, with 1, on every left click.
    virtual void SelectKitFromTable(int) {}
};
