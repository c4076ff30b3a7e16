/*
 * Implements a table whose cells are edited in place, with its own header painting, cell painting,
 * drop-down and number editor. The table keeps the current cell in m_curRow and m_curCol instead
 * of using Qt's selection, and the delegate paints from these. Keys from the table and from an
 * open editor meet in HandleKeyDown, which passes them to the editor, the drop-down or the cell
 * movement. Values are read from and handed to the owner, which is addressed by column caption and
 * one-based row number. A table of kind kCalKitTable only selects rows and exchanges no cell
 * values.
 */
#include "ui/editlistctrl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/siformat.h"
#include "ui/editlistowner.h"
#include "ui/itemeditwnd.h"
#include "ui/myedit.h"
#include "ui/statuspane.h"
#include "ui/vkeys.h"

// The lowest byte is red and the third is blue, the reverse of the usual RGB notation: 0xFF6633
// becomes red 0x33, green 0x66 and blue 0xFF.
QColor ColorRef(unsigned colorref)
{
    return QColor(int(colorref & 0xFF), int((colorref >> 8) & 0xFF), int((colorref >> 16) & 0xFF));
}

namespace
{
QFont ListFont(int pixels)
{
    QFont font("Kelta Lucida");
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    return font;
}

// A classic 3-D frame: top and left in one colour, bottom and right in another.
void Frame3d(QPainter* p, const QRect& r, QColor topLeft, QColor bottomRight)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    Draw3dFrame(*p, r, topLeft, bottomRight);
}

void Outline(QPainter* p, const QRect& r, QColor colour, Qt::PenStyle style)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    p->setPen(QPen(colour, 1, style));
    p->setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom lines one pixel beyond the rectangle's size, so
    // it is made smaller to keep the outline inside r.
    p->drawRect(r.adjusted(0, 0, -1, -1));
}

QRect Shrink(const QRect& r, int d)
{
    return r.adjusted(d, d, -d, -d);
}

QRect ShrinkVertically(const QRect& r, int d)
{
    return r.adjusted(0, d, 0, -d);
}

// After these keys HandleKeyDown closes the editor, once the editor itself has handled the key.
bool IsCloserOfEditor(int code)
{
    return code == vk::Escape || code == vk::Return || code == 'G' || code == 'M' || code == 'K' ||
           code == 'U';
}
} // namespace

// Checks only how the trimmed text begins: an optional sign, an optional point, then a digit. "
// -.5k " passes and goes to ParseSIValue as "-.5k", while "-" and "abc" return false and leave
// value untouched.
bool ParsePastedNumber(const std::string& text, double& value)
{
    size_t first = 0;
    size_t last = text.size();
    // The cast matters because isspace and isdigit are undefined for negative char values, which
    // bytes outside ASCII can be.
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    const std::string t = text.substr(first, last - first);
    size_t i = 0;
    if (i < t.size() && (t[i] == '-' || t[i] == '+'))
        ++i;
    if (i < t.size() && t[i] == '.')
        ++i;
    if (i >= t.size() || !std::isdigit(static_cast<unsigned char>(t[i])))
        return false;
    value = ParseSIValue(t);
    return true;
}

// ---------------------------------------------------------------------------
// Header

COwnerListCtrlHeader::COwnerListCtrlHeader(CEditListCtrl* list)
    : QHeaderView(Qt::Horizontal, list), m_list(list)
{
    setFont(ListFont(14));
    setSectionsClickable(false);
    setHighlightSections(false);
    // Columns keep the widths the owner gave them.
    setSectionResizeMode(QHeaderView::Fixed);
    setStretchLastSection(false);
    setFixedHeight(20);
}

void COwnerListCtrlHeader::AddCaption(const std::string& caption, char alignment)
{
    // Both lists grow together and are read by section index, so the order of the calls has to be
    // the order of the columns from left to right.
    m_captions.push_back(caption);
    m_alignment.push_back(alignment);
}

void COwnerListCtrlHeader::ClearCaptions()
{
    m_captions.clear();
    m_alignment.clear();
    viewport()->update();
}

void COwnerListCtrlHeader::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    const bool active = m_list && m_list->IsActive();
    // The strip behind the sections is lighter while the table is active, so a change of that
    // state shows only after a repaint.
    p.fillRect(viewport()->rect(), ColorRef(active ? 0xC8D4D8 : 0x787F82));
    for (int i = 0; i < count(); ++i)
    {
        if (isSectionHidden(i))
            continue;
        const QRect r(sectionViewportPosition(i), 0, sectionSize(i), viewport()->height());
        paintSection(&p, r, i);
    }
}

void COwnerListCtrlHeader::paintSection(QPainter* p, const QRect& rect, int logicalIndex) const
{
    QRect r = rect;
    if (logicalIndex == count() - 1)
        r.adjust(0, 0, 1, 0);
    p->save();
    p->fillRect(r, ColorRef(0xD8E9E6));
    Frame3d(p, r, ColorRef(0xFFFFFF), ColorRef(0x99A8AC));
    const size_t i = size_t(logicalIndex);
    const QString caption = i < m_captions.size() ? QString::fromStdString(m_captions[i]) : QString();
    // A section without a stored code is centred like '1'; '0' is left-aligned and '2'
    // right-aligned, each with a margin of 3 pixels.
    const char code = i < m_alignment.size() ? m_alignment[i] : '1';
    p->setFont(font());
    p->setPen(Qt::black);
    const int textHeight = QFontMetrics(font()).height();
    QRect text(r.left(), r.top() + (r.height() - textHeight) / 2, r.width(), textHeight);
    Qt::Alignment align = Qt::AlignHCenter;
    if (code == '0')
    {
        text.adjust(3, 0, 0, 0);
        align = Qt::AlignLeft;
    }
    else if (code == '2')
    {
        text.adjust(0, 0, -3, 0);
        align = Qt::AlignRight;
    }
    p->drawText(text, align | Qt::AlignVCenter | Qt::TextSingleLine, caption);
    p->restore();
}

void COwnerListCtrlHeader::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Accepted without calling QHeaderView, so a double click on the header has no effect.
    event->accept();
}

// ---------------------------------------------------------------------------
// Drop-down

CCobBox::CCobBox(QWidget* parent) : QComboBox(parent)
{
    setObjectName("4");
    // While the popup is open its list view receives the keys, so they have to be caught there as
    // well as in event().
    view()->installEventFilter(this);
    // Qt sends activated only for a choice by the user, also when the same entry is picked again.
    // Once the box is hidden the choice is dropped.
    connect(this, qOverload<int>(&QComboBox::activated), this,
            [this](int index)
            {
                if (isVisible())
                    emit EntryChosen(index);
            });
}

void CCobBox::OpenDropDown()
{
    if (count() == 0)
        return;
    setMaxVisibleItems(std::min(count(), 30));
    showPopup();
}

// Returns true when the key is used up. The same routine serves the closed box through event() and
// the open list through eventFilter().
bool CCobBox::HandleKey(int code)
{
    switch (code)
    {
    case 0: // Tab and keys without a code stay in the drop-down
        return true;
    case vk::Return:
    // Escape does not cancel here: like Enter, it reports the entry that is current.
    case vk::Escape:
        emit EntryChosen(currentIndex());
        return true;
    case vk::Up:
    case vk::Down:
    {
        // The index stops at both ends. With three entries, Down on index 2 stays at 2 and reports
        // nothing.
        const int next =
            code == vk::Up ? std::max(currentIndex() - 1, 0) : std::min(currentIndex() + 1, count() - 1);
        if (next != currentIndex())
        {
            {
                // The inner scope ends the blocking before EntryChosen is emitted; inside it the
                // blocker would swallow that signal too.
                const QSignalBlocker block(this);
                setCurrentIndex(next);
            }
            if (isVisible())
                emit EntryChosen(next);
        }
        return true;
    }
    default:
        return false;
    }
}

bool CCobBox::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && HandleKey(VkFromQtKey(static_cast<QKeyEvent*>(event))))
        return true;
    return QComboBox::eventFilter(watched, event);
}

bool CCobBox::event(QEvent* event)
{
    // Before the focus handling, so that Tab stays here too.
    if (event->type() == QEvent::KeyPress && HandleKey(VkFromQtKey(static_cast<QKeyEvent*>(event))))
        return true;
    return QComboBox::event(event);
}

// ---------------------------------------------------------------------------
// Cells

CEditListDelegate::CEditListDelegate(CEditListCtrl* list) : QStyledItemDelegate(list), m_list(list) {}

void CEditListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int rows = m_list->rowCount();
    const int columns = m_list->columnCount();
    // A current cell beyond the table still marks an existing one: row 5 of a table with 3 rows
    // highlights row 2. The inner max keeps the bounds of clamp valid when the table is empty.
    const int curRow = std::clamp(m_list->GetCurrentRow(), 0, std::max(rows - 1, 0));
    const int curCol = std::clamp(m_list->GetCurrentColumn(), 0, std::max(columns - 1, 0));
    const bool active = m_list->IsActive() != 0;
    const int row = index.row();
    const int column = index.column();
    const QString text = index.data(Qt::DisplayRole).toString();
    QRect r = option.rect;
    p->save();
    p->fillRect(r, m_list->GetListBackground());
    p->setFont(ListFont(13));
    QColor textColour = Qt::black;
    // The order of these cases counts: the row number of the current row is tested first, so
    // column 0 is not drawn as the current cell even when m_curCol is 0.
    if (row == curRow && column == 0)
    {
        p->fillRect(r, ColorRef(0xF0E0E0));
        r = ShrinkVertically(r, 1);
        Frame3d(p, r, ColorRef(0xF0F0F0), ColorRef(0x303030));
        r = ShrinkVertically(r, 1);
    }
    else if (row == curRow && column == curCol && active)
    {
        r = Shrink(r, 1);
        Outline(p, r, ColorRef(0xFF6633), Qt::DotLine);
        r = Shrink(r, 1);
        p->fillRect(r, ColorRef(0x602020));
        textColour = Qt::white;
    }
    else if (row == curRow && column == curCol)
    {
        r = Shrink(r, 1);
        Outline(p, r, ColorRef(0xFF6633), Qt::DotLine);
        r = Shrink(r, 1);
        p->fillRect(r, ColorRef(0xF0E0E0));
        // The fill is already done, so this shrinks only the box in which the text is centred.
        r = ShrinkVertically(r, 2);
    }
    else if (row == curRow)
    {
        Outline(p, r, ColorRef(0x99A8AC), Qt::SolidLine);
        r = Shrink(r, 2);
        p->fillRect(r, ColorRef(0xF0E0E0));
        r = ShrinkVertically(r, 2);
    }
    else if (column == 0)
    {
        r.setRight(r.left() + m_list->columnWidth(0) - 1);
        r = ShrinkVertically(r, 1);
        Frame3d(p, r, ColorRef(0xF0F0F0), ColorRef(0x303030));
        r = ShrinkVertically(r, 1);
    }
    else
    {
        Outline(p, r, ColorRef(0x99A8AC), Qt::SolidLine);
        r = Shrink(r, 2);
        p->fillRect(r, ColorRef(0xC0C0C0));
        r = ShrinkVertically(r, 2);
    }
    p->setPen(textColour);
    // The inner box is lower than the font: the text keeps its ascenders and
    // descenders within the row and is cut only at the box's sides.
    p->setClipRect(QRect(r.left(), option.rect.top(), r.width(), option.rect.height()), Qt::IntersectClip);
    p->drawText(r, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
    p->restore();
}

// ---------------------------------------------------------------------------
// Table

CEditListCtrl::CEditListCtrl(QWidget* parent) : QTableWidget(parent)
{
    m_header = new COwnerListCtrlHeader(this);
    setHorizontalHeader(m_header);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    SetRowHeight(m_rowHeight);
    setItemDelegate(new CEditListDelegate(this));
    setShowGrid(false);
    // Qt's selection and its edit triggers are switched off because mouse and keys here move
    // m_curRow and m_curCol and open the editors themselves.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setFocusPolicy(Qt::StrongFocus);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::Box);
    SetListBackground(m_background);
}

CEditListCtrl::~CEditListCtrl()
{
    // The editor is a child of the viewport.
}

// Returns the table itself so that calls can be chained. The kind decides which keys work, whether
// the owner is asked for values and which entries the drop-down expects.
CEditListCtrl& CEditListCtrl::SetTableKind(int kind)
{
    m_tableKind = kind;
    return *this;
}

void CEditListCtrl::SetRowHeight(int pixels)
{
    m_rowHeight = pixels;
    if (pixels > 0)
    {
        // The header's minimum is only ever lowered, so a row height below it is possible: with a
        // minimum of 23, a height of 18 sets it to 18 and a height of 30 leaves it.
        verticalHeader()->setMinimumSectionSize(std::min(pixels, verticalHeader()->minimumSectionSize()));
        verticalHeader()->setDefaultSectionSize(pixels);
        for (int r = 0; r < rowCount(); ++r)
            setRowHeight(r, pixels);
    }
}

void CEditListCtrl::SetComboItems(const std::vector<std::string>& items)
{
    // Only the first call fills the drop-down; later lists are ignored. As a child of the
    // viewport, the box can take a cell's rectangle as its geometry without conversion.
    if (m_combo)
        return;
    m_combo = new CCobBox(viewport());
    for (const std::string& item : items)
        m_combo->addItem(QString::fromStdString(item));
    m_combo->hide();
    connect(m_combo, &CCobBox::EntryChosen, this, &CEditListCtrl::OnComboChosen);
}

void CEditListCtrl::AddColumn(int column, const std::string& caption, int format, int width, int)
{
    const char code = format == kColumnLeft ? '0' : format == kColumnRight ? '2' : '1';
    m_header->AddCaption(caption, code);
    // A position past the end appends: column 9 in a table with 3 columns becomes column 3.
    column = std::clamp(column, 0, columnCount());
    insertColumn(column);
    setHorizontalHeaderItem(column, new QTableWidgetItem(QString::fromStdString(caption)));
    setColumnWidth(column, width);
}

void CEditListCtrl::ResetContent()
{
    // The editor goes first, since it lies over a cell that the next lines remove.
    CloseEditor();
    setRowCount(0);
    setColumnCount(0);
    m_header->ClearCaptions();
}

void CEditListCtrl::SetListBackground(QColor colour)
{
    m_background = colour;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, colour);
    palette.setColor(QPalette::Window, colour);
    setPalette(palette);
    viewport()->update();
}

// Returns the row really used, which can differ from the one asked for: row 100 in a table with 4
// rows is inserted as row 4. Column 0 has to exist already, or the text is dropped.
int CEditListCtrl::InsertItem(int row, const std::string& text)
{
    row = std::clamp(row, 0, rowCount());
    insertRow(row);
    setRowHeight(row, m_rowHeight);
    SetItemText(row, 0, text);
    return row;
}

void CEditListCtrl::SetItemText(int row, int column, const std::string& text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    QTableWidgetItem* cell = item(row, column);
    if (!cell)
    {
        cell = new QTableWidgetItem;
        // Enabled only: the item can be neither selected nor edited through Qt.
        cell->setFlags(Qt::ItemIsEnabled);
        setItem(row, column, cell);
    }
    cell->setText(QString::fromStdString(text));
}

std::string CEditListCtrl::GetItemText(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text().toStdString() : std::string();
}

std::string CEditListCtrl::ColumnCaption(int column) const
{
    const auto& captions = m_header->Captions();
    return column >= 0 && size_t(column) < captions.size() ? captions[size_t(column)] : std::string();
}

// Rows are counted from 1 for the user and the owner, and from 0 inside the table.
std::string CEditListCtrl::RowText(int row) const
{
    return std::to_string(row + 1);
}

// The first word found anywhere in the caption wins, so "IFBW (Hz)" gives 28. A caption with none
// of the words gives 45, and a column outside the header gives -1.
int CEditListCtrl::GetColumnValueKind(int column) const
{
    if (column < 0 || column >= m_header->count())
        return -1;
    const std::string caption = ColumnCaption(column);
    static const std::pair<const char*, int> kKinds[] = {
        {"State", 103}, {"Stimulus Start", 0}, {"Stimulus Stop", 1}, {"Points", 34},
        {"IFBW", 28},   {"Power", 31},         {"Delay", 36},
    };
    for (const auto& [word, kind] : kKinds)
        if (caption.find(word) != std::string::npos)
            return kind;
    return 45;
}

// The step depends on the column's position, not on its caption: 1 up to column 4, 0.05 in column
// 5 and 0.000005 to the right of it.
double CEditListCtrl::StepForColumn(int column)
{
    if (column <= 4)
        return 1;
    if (column == 5)
        return 0.05;
    return 0.000005;
}

// A nonzero result implies that m_owner is set; HandleKeyDown relies on this when it calls
// LeaveTable without a check of its own.
int CEditListCtrl::IsActive() const
{
    if (m_tableKind == kCalKitTable || !m_owner)
        return 0;
    return m_owner->GetTableEditFlag();
}

QRect CEditListCtrl::CellRect(int row, int column) const
{
    return visualRect(model()->index(row, column));
}

// The row is stored unchecked. Painting clamps it, and the methods that open an editor or
// drop-down test it against the row count.
void CEditListCtrl::SetCurrentRow(int row)
{
    m_curRow = row;
    viewport()->update();
}

void CEditListCtrl::Renumber()
{
    for (int r = 0; r < rowCount(); ++r)
        SetItemText(r, 0, RowText(r));
}

// Returns the one-based number of the row that was current. With 3 rows and the last one current,
// row index 2 is removed, the current index becomes 1 and the result is 3. A single remaining row
// is kept but still returns 1; an empty table returns 0.
int CEditListCtrl::DeleteCurrentRow()
{
    const int rows = rowCount();
    const int row = rows > 0 ? std::clamp(m_curRow, 0, rows - 1) : -1;
    if (rows > 1)
    {
        removeRow(row);
        m_curRow = row == rows - 1 ? row - 1 : row;
        viewport()->update();
    }
    // Column 0 holds the numbers as text, so the rows below the removed one need new ones.
    Renumber();
    // The row that was current names the owner's entry to remove, also when
    // the selection moves up from the last row.
    return row + 1;
}

// Loads the value and limits of the current cell into m_cellValue, m_min and m_max. Without an
// owner, or in a kit table, only the value is reset and the limits stay as they were.
void CEditListCtrl::ReadCell()
{
    if (!m_owner || m_tableKind == kCalKitTable)
    {
        m_cellValue = 0;
        return;
    }
    const std::string column = ColumnCaption(m_curCol);
    const std::string row = RowText(m_curRow);
    m_owner->GetCellRange(column, row, m_min, m_max);
    m_cellValue = m_owner->GetCellValue(column, row);
}

void CEditListCtrl::MoveColumn(int column)
{
    m_curCol = column;
    viewport()->update();
}

void CEditListCtrl::ApplyCellValue(int flag, double value)
{
    ApplyCellValueAt(m_curCol, m_curRow, flag, value);
}

void CEditListCtrl::ApplyCellValueAt(int column, int row, int flag, double value)
{
    // Noted before the owner is called, because ApplyTableRow may refill the table and so set
    // m_editor to null.
    const bool editing = m_editor != nullptr;
    if (m_owner && m_tableKind != kCalKitTable)
        m_owner->ApplyTableRow(ColumnCaption(column), RowText(row), value);
    // Flag 0 means the entry is complete: the current cell moves one column to the right, but
    // stays in the last column.
    if (flag == 0 && m_curCol < columnCount() - 1)
        MoveColumn(m_curCol + 1);
    // A step keeps its cell's editor open. An owner that fills the table
    // again for the change has closed it: it opens again on the value the
    // cell took.
    else if (flag == 1 && editing && !m_editor && m_curRow == row && m_curCol == column)
        OpenEditor();
}

// Opens the number editor over the current cell, starting with a typed digit, a minus sign or the
// cell's present value. Columns 0 and 1 are refused: they hold the row number and the drop-down.
void CEditListCtrl::OpenEditor(int digit)
{
    // A table without rows has no cell to edit.
    if (m_editor || m_curCol < 2 || m_curRow < 0 || m_curRow >= rowCount() || m_curCol >= columnCount())
        return;
    // Has to come before SetRange and SetValue, which use the limits and the value it loads.
    ReadCell();
    auto* editor = new CItemEditWnd(this);
    editor->SetTableKind(m_tableKind);
    editor->CreateEditor(CellRect(m_curRow, m_curCol));
    editor->SetRange(m_min, m_max, StepForColumn(m_curCol));
    const int kind = GetColumnValueKind(m_curCol);
    editor->SetValueKind(m_owner && m_tableKind != kCalKitTable
                             ? m_owner->GetCellValueKind(ColumnCaption(m_curCol), kind)
                             : kind);
    editor->SetBackgroundColour(ColorRef(0xFFFFFF));
    // Lets eventFilter pass the editor's keys through HandleKeyDown before the line edit sees
    // them.
    editor->Edit().installEventFilter(this);
    m_editor = editor;
    // kStartNegative is tested first because it is a marker and not a digit.
    if (digit == kStartNegative)
        editor->StartNegative();
    else if (digit >= 0)
        editor->StartWithDigit(digit);
    else
        editor->SetValue(m_cellValue);
}

void CEditListCtrl::CloseEditor()
{
    if (!m_editor)
        return;
    CItemEditWnd* editor = m_editor;
    // Cleared before the widget is taken down, so a nested call finds no editor and returns at
    // once. Nothing is applied here; handing over a value has to happen before.
    m_editor = nullptr;
    editor->Edit().removeEventFilter(this);
    editor->hide();
    // The editor may be inside its own key handling.
    editor->deleteLater();
}

void CEditListCtrl::OpenCombo()
{
    ReadCell();
    if (m_owner && m_tableKind != kCalKitTable)
        m_owner->SetTableEditFlag(1);
    if (!m_combo || rowCount() == 0 || m_curRow >= rowCount())
        return;
    const std::string text = GetItemText(m_curRow, m_curCol);
    // Finds the entry that matches the cell's text. In a limit table "MIN" gives 2 and any text
    // other than the three gives 3; in other tables everything except "OFF" gives 1.
    int entry = 0;
    if (m_tableKind == kLimitTable)
        entry = text == "OFF" ? 0 : text == "MAX" ? 1 : text == "MIN" ? 2 : 3;
    else
        entry = text == "OFF" ? 0 : 1;
    m_combo->setGeometry(CellRect(m_curRow, m_curCol));
    {
        // Presetting the entry is not a choice, so the box's signals are held back.
        const QSignalBlocker block(m_combo);
        m_combo->setCurrentIndex(std::min(entry, m_combo->count() - 1));
    }
    m_combo->show();
    m_combo->raise();
    m_combo->setFocus();
    m_combo->OpenDropDown();
}

void CEditListCtrl::OnComboChosen(int index)
{
    if (!m_combo || index < 0)
        return;
    const std::string text = m_combo->itemText(index).toStdString();
    m_combo->hidePopup();
    m_combo->hide();
    // The text is written before ApplyCellValue, which moves m_curCol to the next column. The
    // owner receives the entry's index as the value, so the third entry arrives as 2.
    SetItemText(m_curRow, m_curCol, text);
    setFocus();
    ApplyCellValue(0, double(index));
}

void CEditListCtrl::Copy()
{
    double value = 0;
    if (m_owner && m_tableKind != kCalKitTable)
    {
        ReadCell();
        value = m_cellValue;
    }
    char buf[512];
    // Plain notation with six decimals, so 1500 becomes "1500.000000", which Paste can read again.
    // Even the largest double needs only 309 digits before the point and fits the buffer.
    std::snprintf(buf, sizeof buf, "%f", value);
    QApplication::clipboard()->setText(QString::fromLatin1(buf));
}

void CEditListCtrl::Paste()
{
    const QString text = QApplication::clipboard()->text();
    // A table without rows has no cell to paste into.
    if (text.isEmpty() || rowCount() == 0)
        return;
    if (m_tableKind == kCalKitTable || !m_owner)
    {
        // No owner is called in this case, so the only effect is the move to the next column.
        ApplyCellValue(0, 0);
        return;
    }
    // A text that is no number leaves the cell as it is.
    double value = 0;
    if (!ParsePastedNumber(text.toStdString(), value))
        return;
    // Fetches the limits of this cell before the clamp. With limits 1 and 201, a pasted 500 is
    // applied as 201.
    ReadCell();
    value = std::min(value, m_max);
    value = std::max(value, m_min);
    ApplyCellValueAt(m_curCol, m_curRow, 0, value);
}

// Copy and paste are done here, while inserting and deleting rows is left to the owner.
void CEditListCtrl::OnMenuCommand(int command)
{
    switch (command)
    {
    case kCmdCopy:
        Copy();
        break;
    case kCmdPaste:
        Paste();
        break;
    case kCmdInsert:
        if (m_owner && m_tableKind != kCalKitTable)
            m_owner->OnAdd();
        break;
    case kCmdDelete:
        if (m_owner && m_tableKind != kCalKitTable)
            m_owner->OnDelete();
        break;
    default:
        break;
    }
}

void CEditListCtrl::ShowContextMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    const std::pair<int, const char*> entries[] = {{kCmdCopy, "Copy"},
                                                   {kCmdPaste, "Paste"},
                                                   {0, nullptr},
                                                   {kCmdInsert, "Insert"},
                                                   {kCmdDelete, "Delete"}};
    for (const auto& [id, caption] : entries)
    {
        if (!caption)
        {
            menu.addSeparator();
            continue;
        }
        // A plain copy for the lambda, because structured bindings cannot be captured before
        // C++20.
        const int command = id;
        menu.addAction(QString::fromLatin1(caption), this, [this, command] { OnMenuCommand(command); });
    }
    menu.exec(globalPos);
}

// Returns true when the key is used up. The order is fixed: kit tables have their own keys, an
// inactive table takes none, and an open editor or drop-down comes before the movement keys.
bool CEditListCtrl::HandleKeyDown(int code)
{
    if (m_tableKind == kCalKitTable)
        return HandleKitKey(code);
    if (!IsActive())
        return false;
    if (m_editor)
    {
        // The editor handles the key first, so it can still act on Enter or a unit letter before
        // it is closed. If it was closed meanwhile, CloseEditor simply returns.
        const bool used = m_editor->HandleKey(code);
        if (IsCloserOfEditor(code))
        {
            CloseEditor();
            setFocus();
            scrollTo(model()->index(m_curRow, 0));
            return true;
        }
        return used;
    }
    if (m_combo && m_combo->isVisible())
    {
        m_combo->HandleKey(code);
        return true;
    }
    const int last = columnCount() - 1;
    switch (code)
    {
    case vk::Return:
        if (m_curCol == 1)
            OpenCombo();
        else
            OpenEditor();
        return true;
    case vk::Escape:
        m_owner->LeaveTable();
        return true;
    case vk::Left:
        // Column 1 is the leftmost stop: from column 2 the cell moves to 1 and then no further.
        if (m_curCol >= 2)
            MoveColumn(m_curCol - 1);
        return true;
    case vk::Right:
        if (m_curCol < last)
            MoveColumn(m_curCol + 1);
        return true;
    case vk::Up:
    case vk::Down:
        StepRow(code == vk::Up ? -1 : 1);
        return true;
    default:
        break;
    }
    const bool digit = code >= '0' && code <= '9';
    const bool keypadDigit = code >= vk::Numpad0 && code <= vk::Numpad0 + 9;
    // A digit from the main row or the keypad opens the editor with that digit as its start.
    // Column 1 is left out because its value comes from the drop-down.
    if ((digit || keypadDigit) && m_curCol != 1)
        OpenEditor(digit ? code - '0' : code - vk::Numpad0);
    // A minus typed before the digits starts a negative number where the
    // cell takes one; else the digits that follow would enter it positive.
    if ((code == vk::Subtract || code == vk::OemMinus) && m_curCol >= 2 && m_curRow >= 0 &&
        m_curRow < rowCount())
    {
        // Reads the limits of this cell; the minus is taken only if the minimum is below zero.
        ReadCell();
        if (m_min < 0)
            OpenEditor(kStartNegative);
    }
    return true;
}

void CEditListCtrl::StepRow(int by)
{
    const int next = m_curRow + by;
    // The step stops at the first and last row instead of wrapping round.
    if (next < 0 || next >= rowCount())
        return;
    m_curRow = next;
    viewport()->update();
    scrollTo(model()->index(m_curRow, 0));
}

bool CEditListCtrl::HandleKitKey(int code)
{
    // The kit list has no cells to edit: the keys its menu hands it (after
    // Select CalKit) walk the rows with the arrows, and Enter takes the row
    // as a click does.
    switch (code)
    {
    case vk::Up:
    case vk::Down:
        StepRow(code == vk::Up ? -1 : 1);
        return true;
    case vk::Return:
        if (m_owner)
            m_owner->SelectKitFromTable(1);
        return true;
    default:
        return false;
    }
}

bool CEditListCtrl::event(QEvent* event)
{
    // Every key-down stays in the table: Tab never moves the focus out.
    if (event->type() == QEvent::KeyPress)
    {
        HandleKeyDown(VkFromQtKey(static_cast<QKeyEvent*>(event)));
        event->accept();
        return true;
    }
    if (event->type() == QEvent::ShortcutOverride)
    {
        // Accepting the override makes Qt deliver the key as a normal key press instead of
        // triggering a shortcut.
        event->accept();
        return true;
    }
    return QTableWidget::event(event);
}

bool CEditListCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (m_editor && watched == &m_editor->Edit())
    {
        if (event->type() == QEvent::ShortcutOverride)
        {
            event->accept();
            // False lets the line edit still receive the event, while the accept keeps the key
            // from becoming a shortcut.
            return false;
        }
        if (event->type() == QEvent::KeyPress)
        {
            auto* key = static_cast<QKeyEvent*>(event);
            // Tab is no focus move here either.
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
                return true;
            // True keeps the key from the line edit; false lets the edit handle it as ordinary
            // typing.
            return HandleKeyDown(VkFromQtKey(key));
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

void CEditListCtrl::keyPressEvent(QKeyEvent* event)
{
    HandleKeyDown(VkFromQtKey(event));
    event->accept();
}

void CEditListCtrl::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (event->button() == Qt::RightButton)
    {
        // The menu needs a cell under the pointer, but its commands act on the current cell, which
        // a right click does not move.
        if (hit.isValid() && m_curCol > 1)
            ShowContextMenu(event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    setFocus();
    if (m_owner)
    {
        if (m_tableKind == kCalKitTable)
            m_owner->SelectKitFromTable(1);
        else
            m_owner->SetTableEditFlag(1);
    }
    if (m_combo)
    {
        m_combo->hidePopup();
        m_combo->hide();
    }
    // An open editor is closed without applying its text, wherever in the table the left click
    // lands.
    CloseEditor();
    if (!hit.isValid() || hit.column() == 0)
        return;
    // The first click on a cell only makes it current; a second click on the same cell opens its
    // editor or drop-down.
    if (hit.row() != m_curRow)
    {
        m_curRow = hit.row();
        m_curCol = hit.column();
        viewport()->update();
        return;
    }
    if (hit.column() != m_curCol)
    {
        MoveColumn(hit.column());
        return;
    }
    if (m_tableKind == kCalKitTable)
        return;
    if (m_curCol == 1)
        OpenCombo();
    else
        OpenEditor();
}

void CEditListCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex hit = indexAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !hit.isValid() || hit.column() == 0)
        return;
    // Repaints only when the button is released over a different cell than the last time.
    if (hit.row() != m_releasedRow || hit.column() != m_releasedCol)
    {
        m_releasedRow = hit.row();
        m_releasedCol = hit.column();
        viewport()->update();
    }
}

void CEditListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Not passed on, so the second press of a quick double click does not reach mousePressEvent
    // through Qt's default handling.
    event->accept();
}

void CEditListCtrl::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void CEditListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu is opened from mousePressEvent, so this event is used up here and does not travel
    // on to the parent.
    event->accept();
}

void CEditListCtrl::scrollContentsBy(int dx, int dy)
{
    // The drop-down was placed over a cell's old position, so it is hidden before the contents
    // move, without taking an entry.
    if (m_combo)
    {
        m_combo->hidePopup();
        m_combo->hide();
    }
    QTableWidget::scrollContentsBy(dx, dy);
}
