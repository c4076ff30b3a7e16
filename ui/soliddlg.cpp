/*
 * Docks table strips at the bottom of their parent and fills the limit and ripple tables with text
 * rows. CSolidDlg fixes the position, CTableStrip puts an editable list inside and handles its
 * focus, keys and frame, and the derived classes choose the columns' kind and the combo texts. New
 * rows and refreshed rows take their response unit from the active trace's format at that moment,
 * so rows already written keep their old unit until they are rebuilt.
 */
#include "ui/soliddlg.h"

#include <QKeyEvent>
#include <QPainter>

#include "core/siformat.h"
#include "ui/softkeyhost.h"
#include "ui/statuspane.h"
#include "ui/vkeys.h"

namespace
{
// A new row's stimulus: a frequency with its SI prefix letter, a power or a
// time as the filled table writes it.
std::string NewRowStimulusText(double x, TableAxisUnit unit)
{
    // Power and time go through the same formatter as the filled table. For a frequency the
    // separate prefix result is not used; the text is joined directly to the unit.
    if (unit != TableAxisUnit::Hertz)
        return TableStimulusText(x, unit);
    std::string prefix;
    std::string text;
    FormatSIValue(x, prefix, text);
    return text + "Hz";
}

std::string ActiveFormatUnit()
{
    return GetFormatUnit(SoftKeyHost().ActiveTraceFormat());
}
} // namespace

CSolidDlg::CSolidDlg(PanelTemplate templateId, QWidget* parent)
    : QWidget(parent), m_templateId(int(templateId))
{
    // Qt no longer clears the background with this attribute, so a derived class must paint its
    // whole area, as CTableStrip does in both states.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A strip made without a parent has no place yet; it needs a Dock call once it has one.
    if (parent)
        Dock();
}

CSolidDlg::~CSolidDlg() = default;

QRect CSolidDlg::DockRect(QSize parentClient)
{
    // In a 1024 x 768 parent this gives x 0, y 588, width 872 and height 150: 30 pixels stay free
    // below and 152 on the right. The right margin is kept whether or not the soft-key column is
    // showing.
    return QRect(0, parentClient.height() - 180, parentClient.width() - 152, 150);
}

void CSolidDlg::Dock()
{
    // Nothing in this class follows the parent's size, so Dock has to be called again after the
    // parent is resized.
    if (const QWidget* parent = parentWidget())
        setGeometry(DockRect(parent->size()));
}

CTableStrip::CTableStrip(PanelTemplate templateId, ControlId listId, int tableKind,
                         const std::vector<std::string>& comboItems, QWidget* parent)
    : CSolidDlg(templateId, parent), m_list(this)
{
    m_list.setObjectName(QString::number(int(listId)));
    m_list.SetRowHeight(18);
    m_list.SetListBackground(ColorRef(0x787F82));
    m_list.SetTableKind(tableKind);
    m_list.SetComboItems(comboItems);
    // Focus given to the strip passes on to the table, so callers may focus either one.
    setFocusProxy(&m_list);
    setFocusPolicy(Qt::StrongFocus);
    LayoutList();
}

// The list is both a member and a Qt child. As a member it is destroyed first and leaves the child
// list, so the QWidget base does not delete it again.
CTableStrip::~CTableStrip() = default;

void CTableStrip::SetActive(int active)
{
    m_active = active;
    // These two colours must match those in paintEvent, or the table would stand out from the
    // strip around it.
    m_list.SetListBackground(ColorRef(active ? 0xC8D4D8 : 0x787F82));
    if (active)
        m_list.setFocus();
    update();
    // The table body and its header draw in viewports of their own, so each is asked to repaint
    // besides the strip.
    m_list.viewport()->update();
    m_list.Header()->viewport()->update();
}

void CTableStrip::DeleteAllRows()
{
    // Goes from the last row up, because removing a row shifts the indexes of the rows below it.
    for (int r = m_list.rowCount() - 1; r >= 0; --r)
        m_list.removeRow(r);
}

bool CTableStrip::event(QEvent* event)
{
    // Dialog navigation keys never move the focus out of the table.
    if (event->type() == QEvent::KeyPress)
    {
        // Caught here, before QWidget::event could use Tab to move the focus. The key is accepted
        // even if the table has no use for it, which keeps it from travelling on to the parent.
        m_list.HandleKeyDown(VkFromQtKey(static_cast<QKeyEvent*>(event)));
        event->accept();
        return true;
    }
    return CSolidDlg::event(event);
}

void CTableStrip::LayoutList()
{
    // 3 px left, 2 top, 2 right, 3 bottom, shifted 1 px to the left.
    m_list.setGeometry(rect().adjusted(3, 2, -2, -3).translated(-1, 0));
}

void CTableStrip::resizeEvent(QResizeEvent* event)
{
    CSolidDlg::resizeEvent(event);
    LayoutList();
}

void CTableStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QRect r = rect();
    if (m_active)
    {
        // The fill covers the whole strip, then three frames are drawn, each 1 pixel further in,
        // for a raised edge.
        p.fillRect(r, ColorRef(0xC8D4D8));
        Draw3dFrame(p, r, ColorRef(0xFFFFFF), ColorRef(0x191919));
        r.adjust(1, 1, -1, -1);
        Draw3dFrame(p, r, ColorRef(0xCCCCCC), ColorRef(0x7F7F7F));
        r.adjust(1, 1, -1, -1);
        Draw3dFrame(p, r, ColorRef(0x979797), ColorRef(0xC0C0C0));
        return;
    }
    const QColor flat = ColorRef(0x787F82);
    p.fillRect(r, flat);
    r.adjust(1, 1, -1, -1);
    for (int i = 0; i < 3; ++i)
    {
        Draw3dFrame(p, r, flat, flat);
        r.adjust(1, 1, -1, -1);
    }
}

std::string TableStimulusText(double x, TableAxisUnit unit)
{
    switch (unit)
    {
    case TableAxisUnit::Dbm:
        return FormatPowerStimulus(x);
    case TableAxisUnit::Seconds:
        return FormatSeconds(x);
    // Frequency leaves the switch and is formatted below, so a value outside the enum would also
    // be written as a frequency.
    case TableAxisUnit::Hertz:
        break;
    }
    return FormatFreqValue(x);
}

CTableLimit::CTableLimit(QWidget* parent)
    : CTableStrip(PanelTemplate::LimitTable, ControlId::LimitTableList, kLimitTable,
                  {"OFF", "MAX", "MIN", "SINGLE"}, parent)
{
}

void CTableLimit::AppendDefaultRow(const TableStimulusAxis& axis)
{
    CEditListCtrl& list = List();
    // The row count is the new row's zero-based index, while the first column counts from 1: with
    // two rows present, n is 2 and the cell reads "3".
    const int n = list.rowCount();
    const std::string response = "0" + ActiveFormatUnit();
    list.InsertItem(n, std::to_string(n + 1));
    list.SetItemText(n, 1, "OFF");
    list.SetItemText(n, 2, NewRowStimulusText(axis.start, axis.unit));
    list.SetItemText(n, 3, NewRowStimulusText(axis.stop, axis.unit));
    list.SetItemText(n, 4, response);
    list.SetItemText(n, 5, response);
    // The new row becomes current and is scrolled into view, so it is ready for editing even when
    // the table is longer than the strip.
    list.SetCurrentRow(n);
    list.scrollTo(list.model()->index(n, 0));
}

CTableRipple::CTableRipple(QWidget* parent)
    : CTableStrip(PanelTemplate::RippleTable, ControlId::RippleTableList, kRippleTable, {"OFF", "ON"}, parent)
{
}

void CTableRipple::AppendDefaultRow(const TableStimulusAxis& axis)
{
    CEditListCtrl& list = List();
    const int n = list.rowCount();
    list.InsertItem(n, std::to_string(n + 1));
    list.SetItemText(n, 1, "OFF");
    list.SetItemText(n, 2, NewRowStimulusText(axis.start, axis.unit));
    list.SetItemText(n, 3, NewRowStimulusText(axis.stop, axis.unit));
    // A ripple row has a single limit cell where a limit row has two responses, one for each end.
    list.SetItemText(n, 4, "0" + ActiveFormatUnit());
    list.SetCurrentRow(n);
    list.scrollTo(list.model()->index(n, 0));
}

void CTableRipple::Refresh(TableAxisUnit axis)
{
    const std::string unit = ActiveFormatUnit();
    // The bands are fetched before the old rows go, and the table is then rebuilt from nothing, so
    // no row outlives its band.
    const std::vector<RippleSegment> segments = SoftKeyHost().ActiveRippleSegments();
    DeleteAllRows();
    if (segments.empty())
    {
        // The switch is optional: calling an empty std::function would throw, hence the test here
        // and at the end.
        if (m_enableEditKeys)
            m_enableEditKeys(false);
        return;
    }
    CEditListCtrl& list = List();
    for (size_t i = 0; i < segments.size(); ++i)
    {
        const int row = int(i);
        const RippleSegment& s = segments[i];
        list.InsertItem(row, std::to_string(i + 1));
        // Any nonzero type reads as "ON", so the cell always holds one of the two combo texts.
        list.SetItemText(row, 1, s.nType != 0 ? "ON" : "OFF");
        list.SetItemText(row, 2, TableStimulusText(s.dStimulusStart, axis));
        list.SetItemText(row, 3, TableStimulusText(s.dStimulusStop, axis));
        std::string prefix;
        std::string limit;
        FormatSIValue(s.dRippleLimit, prefix, limit);
        list.SetItemText(row, 4, limit + unit);
    }
    if (m_enableEditKeys)
        m_enableEditKeys(true);
}

CTableSeg::CTableSeg(QWidget* parent)
    : CTableStrip(PanelTemplate::SegmentTable, ControlId::SegmentTableList, kSegmentTable, {"OFF", "ON"},
                  parent)
{
}
