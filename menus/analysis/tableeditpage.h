#pragma once

#include <span>
#include <string>

#include "ui/dlgok.h"
#include "ui/editlistowner.h"
#include "ui/keytablepage.h"
#include "ui/softkeyhost.h"
#include "ui/soliddlg.h"

class CCrcFile;
class CChannel;
class CTableStrip;
class CTrace;

// The axis the active trace's limit or ripple table spans and writes its
// stimuli in: with timeAxis, the trace's time axis while its transform is
// on; else the power range of a power sweep or the channel's frequency range
// (the instrument's without a channel).
TableStimulusAxis ActiveTableAxis(bool timeAxis);

// What the limit-line and ripple-limit editors share: the docked table
// they fill, its editing flag, the confirmation before a clear and the
// table files in the "Limit" folder. A page names its table view, the rows
// of its "Delete" and "Clear" keys and its file type.
class CTableEditPage : public CKeyTablePage, public CEditListOwner
{
    Q_OBJECT

  public:
    struct FileType
    {
        const char* extension; // "lim"
        const char* filter;    // "Limit Line Files (*.lim)|*.lim||"
    };

    CTableEditPage(TableView view, int deleteRow, int clearRow, FileType files, QWidget* parent);
    ~CTableEditPage() override;

    // CEditListOwner
    void SetTableEditFlag(int on) override;
    int GetTableEditFlag() const override { return m_tableActive; }
    void LeaveTable() override;
    // A power sweep's stimulus cells hold powers: no unit key is a prefix
    // letter for them.
    int GetCellValueKind(const std::string& column, int captionKind) const override;

    // What OK on the confirmation panel does: every row and segment goes.
    virtual void ClearTable() = 0;

  protected:
    // Shown again (back from the confirmation of Clear), the page brings
    // its table back with it.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    CTableStrip* View() const;
    // Shows the table under the graphs when it is hidden.
    void ShowView();
    // Binds the table to this page and gives it the columns.
    void SetColumns(const std::pair<const char*, int>* columns, int count);
    // "Delete" and "Clear" follow whether there are rows; disabling them
    // moves the focus to "Add".
    void EnableEditButtons(bool enable);
    // Deletes the table's current row; the 1-based number of the row it
    // named (0 without one).
    int DeleteCurrentRow();
    // Asks before the table is cleared; OK runs ClearTable. Each page class
    // registers, once, that OK shows it and clears it and that Cancel
    // focuses its clear key.
    void AskToClear(StringId captionId);
    template <class Page> static void RegisterClearRule(int clearKeyId)
    {
        CDlgOK::Rules().Add({IsPanelOf<Page>(), ConfirmReturnRule::Action,
                             [](CBaseDlg& page)
                             {
                                 page.show();
                                 static_cast<Page&>(page).ClearTable();
                             },
                             clearKeyId});
    }
    // The file dialog in the "Limit" folder; "" when cancelled.
    std::string ChooseFile(bool open);
    // The save key: the table written to the file the user chooses, and a
    // warning with the path when it could not be written (a read-only or
    // full folder).
    void SaveToChosenFile(bool (*save)(const std::string& path));
    // The message of a failed restore: 0 no such file, -1 a bad one.
    void ReportRestore(int result);
    // The active trace's table written to a file (false when it could not
    // be), or read from one: 1 read, 0 no such file, -1 a bad one.
    using SaveTableFn = void (CChannel::*)(CCrcFile&, int);
    using LoadTableFn = int (CChannel::*)(CCrcFile&, int);
    static bool SaveTableFile(const std::string& path, SaveTableFn save);
    static int LoadTableFile(const std::string& path, LoadTableFn load);

    // The row Add has just appended at the end of the table, read from its
    // texts: its type text (column 1) and its values from column 2 on, units
    // taken off; its index, or -1 without a table or a row. Only the new row
    // is read so: the others keep their exact values, which their texts show
    // rounded.
    int ReadNewRow(std::string& type, std::span<double* const> values) const;
    // The 0-based segment of a row text ("1" is the first); -1 for none.
    static int SegmentIndex(const std::string& row);
    static std::string SIText(double v, const std::string& unit);

  private:
    TableView m_view;
    int m_deleteRow;
    int m_clearRow;
    FileType m_files;
    int m_tableActive = 0;
};
