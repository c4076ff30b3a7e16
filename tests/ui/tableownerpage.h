/*
 * Keeps limit lines as vectors of doubles and mirrors them as text into the edit list inside a
 * CTableStrip. The constructor makes the page the list's owner and sets up columns and ranges;
 * SetRows then fills the list. An edit arrives in ApplyTableRow, goes to the write log, then into
 * rows, and comes back to the list through RefreshRow, so the cells show what rows holds. Table
 * column 0 is the row number, so table column c stands for value c - 1.
 */
#pragma once

// A limit-line edit page as the later table pages will be: it owns the rows
// of its docked table, answers the table's questions by column caption and
// row number, and records every write.

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/siformat.h"
#include "ui/basedlg.h"
#include "ui/editlistowner.h"
#include "ui/soliddlg.h"

class CTestTablePage : public CBaseDlg, public CEditListOwner
{
  public:
    struct Range
    {
        double minimum;
        double maximum;
    };

    // The page keeps a reference to the view and hands its own address to the list, so the view
    // must outlive the page.
    explicit CTestTablePage(CTableStrip& view) : m_view(view)
    {
        m_view.List().SetOwner(this);
        CEditListCtrl& list = m_view.List();
        list.ResetContent();
        const std::pair<const char*, int> columns[] = {{" ", 40},
                                                       {"Type", 56},
                                                       {"Stimulus Start", 140},
                                                       {"Stimulus Stop", 140},
                                                       {"Response Start", 130},
                                                       {"Response Stop", 130}};
        for (int c = 0; c < 6; ++c)
            list.AddColumn(c, columns[c].first, kColumnCenter, columns[c].second);
        // The keys must match the column captions to the letter, because GetCellRange looks them
        // up by caption.
        ranges["Type"] = {0, 3};
        ranges["Stimulus Start"] = {1e5, 1e9};
        ranges["Stimulus Stop"] = {1e5, 1e9};
        ranges["Response Start"] = {-1000, 1000};
        ranges["Response Stop"] = {-1000, 1000};
    }

    // Replaces the rows: (type, start, stop, response start, response stop).
    void SetRows(const std::vector<std::vector<double>>& values)
    {
        // A row needs at least five values: RefreshRow reads indexes 0 to 4 without checking the
        // size.
        rows = values;
        CEditListCtrl& list = m_view.List();
        while (list.rowCount() > 0)
            list.removeRow(list.rowCount() - 1);
        for (size_t r = 0; r < rows.size(); ++r)
        {
            // The row text counts from 1, which is why the callbacks subtract 1 from the row they
            // are given.
            list.InsertItem(int(r), std::to_string(r + 1));
            RefreshRow(int(r));
        }
    }

    void RefreshRow(int r)
    {
        static const char* const kTypes[] = {"OFF", "MAX", "MIN", "SINGLE"};
        const auto& v = rows[size_t(r)];
        CEditListCtrl& list = m_view.List();
        // The mask keeps the index inside the four names: a type of 5 shows as MAX (5 & 3 = 1).
        list.SetItemText(r, 1, kTypes[int(v[0]) & 3]);
        // c counts values, not table columns: value 1 goes to column 2. Values 1 and 2 are the
        // stimulus in Hz, 3 and 4 the response in dB.
        for (int c = 1; c < 5; ++c)
        {
            std::string prefix;
            std::string text;
            FormatSIValue(v[size_t(c)], prefix, text);
            list.SetItemText(r, c + 1, text + (c < 3 ? "Hz" : "dB"));
        }
    }

    int Column(const std::string& caption) const
    {
        const CEditListCtrl& list = m_view.List();
        // The search starts past the row number column, so a match is at least 1 and -1 means an
        // unknown caption.
        for (int c = 1; c < list.columnCount(); ++c)
            if (list.ColumnCaption(c) == caption)
                return c;
        return -1;
    }

    double GetCellValue(const std::string& column, const std::string& row) override
    {
        // Row "3" is index 2. Text that is no number makes std::stoi throw.
        const int r = std::stoi(row) - 1;
        const int c = Column(column);
        if (r < 0 || size_t(r) >= rows.size() || c < 1)
            return 0;
        return rows[size_t(r)][size_t(c - 1)];
    }
    void GetCellRange(const std::string& column, const std::string& row, double& minimum,
                      double& maximum) override
    {
        // With no rows, a row below 1 or an unknown caption, both outputs keep the caller's
        // values.
        if (rows.empty() || std::stoi(row) < 1)
            return;
        const auto it = ranges.find(column);
        if (it == ranges.end())
            return;
        minimum = it->second.minimum;
        maximum = it->second.maximum;
    }
    void ApplyTableRow(const std::string& column, const std::string& row, double value) override
    {
        // Logged before the checks, so a write to a row or column that does not exist is recorded
        // too.
        writes.emplace_back(column, row, value);
        const int r = std::stoi(row) - 1;
        const int c = Column(column);
        if (r < 0 || size_t(r) >= rows.size() || c < 1)
            return;
        rows[size_t(r)][size_t(c - 1)] = value;
        RefreshRow(r);
    }
    void SetTableEditFlag(int on) override
    {
        editFlag = on;
        m_view.SetActive(on);
    }
    int GetTableEditFlag() const override { return editFlag; }
    void LeaveTable() override
    {
        ++leaveCount;
        editFlag = 0;
        m_view.SetActive(0);
    }
    void OnAdd() override { ++addCount; }
    void OnDelete() override
    {
        ++deleteCount;
        // The index is read before the list deletes its row, as the current row may change with
        // it. The erase below leaves the last remaining row in rows.
        const int r = m_view.List().GetCurrentRow();
        if (rows.size() > 1)
            rows.erase(rows.begin() + r);
        m_view.List().DeleteCurrentRow();
    }
    void SelectKitFromTable(int on) override { kitSelections.push_back(on); }

    using Write = std::tuple<std::string, std::string, double>;
    std::vector<std::vector<double>> rows;
    std::map<std::string, Range> ranges;
    std::vector<Write> writes;
    std::vector<int> kitSelections;
    int editFlag = 0;
    int leaveCount = 0;
    int addCount = 0;
    int deleteCount = 0;

  private:
    CTableStrip& m_view;
};
