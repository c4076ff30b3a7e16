#pragma once

#include <QComboBox>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <string>
#include <vector>

class CEditListCtrl;
class CEditListOwner;
class CItemEditWnd;

// Table kinds: which owner page a table serves.
constexpr int kLimitTable = 0;
constexpr int kRippleTable = 1;
constexpr int kSegmentTable = 2;
constexpr int kCalKitTable = 3;

// Column formats of AddColumn.
enum ColumnFormat
{
    kColumnLeft = 0,
    kColumnRight = 1,
    kColumnCenter = 2,
};

// Commands of the table's right-click menu.
constexpr int kCmdCopy = 32874;
constexpr int kCmdPaste = 32876;
constexpr int kCmdInsert = 32880;
constexpr int kCmdDelete = 32881;

// The colours of a COLORREF value (0x00BBGGRR).
QColor ColorRef(unsigned colorref);

// The table's header: it keeps each column's caption and alignment code
// ('0' left, '1' centre, '2' right) and paints the sections itself.
class COwnerListCtrlHeader : public QHeaderView
{
    Q_OBJECT

  public:
    explicit COwnerListCtrlHeader(CEditListCtrl* list);

    void AddCaption(const std::string& caption, char alignment);
    void ClearCaptions();
    const std::vector<std::string>& Captions() const { return m_captions; }
    const std::string& AlignmentCodes() const { return m_alignment; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    CEditListCtrl* m_list;
    std::vector<std::string> m_captions;
    std::string m_alignment;
};

// The drop-down editor of column 1. Enter, Esc and a change of selection
// while it is shown report the selected entry to the table.
class CCobBox : public QComboBox
{
    Q_OBJECT

  public:
    explicit CCobBox(QWidget* parent = nullptr);
    // One key-down; true when used up.
    bool HandleKey(int code);
    void OpenDropDown();

  signals:
    void EntryChosen(int index);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
};

// Paints the cells: the cursor cell, the cursor row, the row numbers.
class CEditListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

  public:
    explicit CEditListDelegate(CEditListCtrl* list);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

  private:
    CEditListCtrl* m_list;
};

// The editable table of the limit, ripple, segment and calibration-kit views.
// The owner page fills its rows and columns; the table keeps a cell cursor
// (column 0, the row numbers, is never current), opens the numeric cell
// editor or the drop-down on the cursor cell and sends every committed value
// back to the owner.
class CEditListCtrl : public QTableWidget
{
    Q_OBJECT

  public:
    explicit CEditListCtrl(QWidget* parent = nullptr);
    ~CEditListCtrl() override;

    CEditListCtrl& SetTableKind(int kind);
    int GetTableKind() const { return m_tableKind; }
    void SetOwner(CEditListOwner* owner) { m_owner = owner; }
    CEditListOwner* GetOwner() const { return m_owner; }
    void SetRowHeight(int pixels);
    // Creates the drop-down with these entries; a second call does nothing.
    void SetComboItems(const std::vector<std::string>& items);
    void AddColumn(int column, const std::string& caption, int format, int width, int subItem = 0);
    void ResetContent();
    // Deletes the current row (the only row stays: its owner empties the
    // table), selects its neighbour and gives the 1-based number the row
    // had (0 for an empty table).
    int DeleteCurrentRow();
    void SetCurrentRow(int row);
    int GetCurrentRow() const { return m_curRow; }
    int GetCurrentColumn() const { return m_curCol; }
    // The ground the table shows between and beside its cells.
    void SetListBackground(QColor colour);
    QColor GetListBackground() const { return m_background; }

    // Rows as the owner page fills them.
    int InsertItem(int row, const std::string& text);
    void SetItemText(int row, int column, const std::string& text);
    std::string GetItemText(int row, int column) const;
    std::string ColumnCaption(int column) const;

    int GetColumnValueKind(int column) const;
    static double StepForColumn(int column);

    // A committed value of the cursor cell: flag 0 moves the cursor one
    // column right (not past the last), flag 1 keeps it.
    void ApplyCellValue(int flag, double value);
    void ApplyCellValueAt(int column, int row, int flag, double value);

    // Editors on the cursor cell; digit >= 0 starts the editor with it,
    // kStartNegative with a lone minus sign.
    static constexpr int kStartNegative = -2;
    void OpenEditor(int digit = -1);
    void OpenCombo();
    void CloseEditor();
    CItemEditWnd* Editor() const { return m_editor; }
    CCobBox* Combo() const { return m_combo; }
    COwnerListCtrlHeader* Header() const { return m_header; }

    void Copy();
    void Paste();
    void OnMenuCommand(int command);
    // One key-down as the table takes it; true when used up.
    bool HandleKeyDown(int code);
    // The same for the calibration-kit table.
    bool HandleKitKey(int code);
    // The current row moved by `by` rows when that row exists.
    void StepRow(int by);
    // The owner's table-edit flag (always 0 for the calibration-kit table).
    int IsActive() const;
    // The cell a cell editor or the drop-down sits on.
    QRect CellRect(int row, int column) const;
    void GetLastCellRange(double& minimum, double& maximum) const
    {
        minimum = m_min;
        maximum = m_max;
    }

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    void OnComboChosen(int index);
    void ShowContextMenu(const QPoint& globalPos);
    std::string RowText(int row) const;
    void Renumber();
    void ReadCell();
    void MoveColumn(int column);

    int m_tableKind = 0;
    CItemEditWnd* m_editor = nullptr;
    CCobBox* m_combo = nullptr;
    int m_curRow = 0;
    int m_curCol = 1;
    double m_cellValue = 0;
    double m_max = 0;
    double m_min = 0;
    int m_releasedRow = -1;
    int m_releasedCol = -1;
    COwnerListCtrlHeader* m_header = nullptr;
    int m_rowHeight = 18;
    CEditListOwner* m_owner = nullptr;
    QColor m_background = ColorRef(0xC8D4D8);
};

// A pasted or typed cell text as a number (ParseSIValue, after leading and
// trailing blanks are dropped); false when it does not start as a number
// does, so that such text leaves the cell unchanged.
bool ParsePastedNumber(const std::string& text, double& value);
