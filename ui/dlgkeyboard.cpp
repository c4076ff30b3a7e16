/*
 * Builds a narrow strip of front-panel key pictures from a table and lets it be expanded,
 * collapsed and dragged up and down. The constructor lays the keys out in table order, two to a
 * row under their headings, and starts collapsed. OnExpand and OnCollapse swap the two arrow
 * buttons, set the width and report it to the soft-key host. The mouse handlers share the press
 * position and the top at that moment, from which each move works out the new top.
 */
#include "ui/dlgkeyboard.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/controlids.h"
#include "ui/keystyle.h"
#include "ui/softkeyhost.h"
#include "ui/statuspane.h"

namespace
{
// The style also steers the layout: a FrontHeading row becomes a heading across the strip, and
// other styles take a cell of the two-column grid.
struct HardKey
{
    ControlId id;
    const char* caption;
    KeyStyle style;
};

// The order is the order on the strip, and the constructor hides entries 1 and 34 by index, so
// inserting or moving a row means checking those numbers. A row too few would leave an entry with
// a null caption.
constexpr HardKey kKeys[CDlgKeyBoard::kHardKeyCount] = {
    {ControlId::FrontActiveChTrace, "ACTIVE CH/TRACE", KeyStyle::FrontHeading},
    {ControlId::FrontTrace, "Trace", KeyStyle::FrontKey},
    {ControlId::FrontChannelPrev, "Channel\nPre", KeyStyle::FrontKey},
    {ControlId::FrontChannelNext, "Channel\nNext", KeyStyle::FrontKey},
    {ControlId::FrontTracePrev, "Trace\nPre", KeyStyle::FrontKey},
    {ControlId::FrontTraceNext, "Trace\nNext", KeyStyle::FrontKey},
    {ControlId::FrontResponse, "Response", KeyStyle::FrontHeading},
    {ControlId::FrontChannelMax, "Channel \nMax", KeyStyle::FrontKey},
    {ControlId::FrontTraceMax, "Trace \nMax", KeyStyle::FrontKey},
    {ControlId::FrontMeas, "Meas", KeyStyle::FrontKey},
    {ControlId::Format, "Format", KeyStyle::FrontKey},
    {ControlId::MainMenuScale, "Scale", KeyStyle::FrontKey},
    {ControlId::FrontDisp, "Disp", KeyStyle::FrontKey},
    {ControlId::FrontAvg, "Avg", KeyStyle::FrontKey},
    {ControlId::FrontCal, "Cal", KeyStyle::FrontKey},
    {ControlId::Stimulus, "Stimulus", KeyStyle::FrontHeading},
    {ControlId::Start, "Start", KeyStyle::FrontKey},
    {ControlId::Center, "Center", KeyStyle::FrontKey},
    {ControlId::Trigger, "Trigger", KeyStyle::FrontKey},
    {ControlId::Stop, "Stop", KeyStyle::FrontKey},
    {ControlId::Span, "Span", KeyStyle::FrontKey},
    {ControlId::SweepSetup, "Sweep \nSetup", KeyStyle::FrontKey},
    {ControlId::FrontMrkAnalysis, "Mrk/Analysis", KeyStyle::FrontHeading},
    {ControlId::Markers, "Marker", KeyStyle::FrontKey},
    {ControlId::MarkerSearch, "Marker \nSearch", KeyStyle::FrontKey},
    {ControlId::FrontMarkerFctn, "Marker \nFctn", KeyStyle::FrontKey},
    {ControlId::Analysis, "Analysis", KeyStyle::FrontKey},
    {ControlId::FrontInstrState, "Instr State", KeyStyle::FrontHeading},
    {ControlId::FrontSave, "Save", KeyStyle::FrontKey},
    {ControlId::FrontRecall, "Recall", KeyStyle::FrontKey},
    {ControlId::FrontF1, "F1", KeyStyle::FrontKey},
    {ControlId::FrontF2, "F2", KeyStyle::FrontKey},
    {ControlId::System, "System", KeyStyle::FrontKey},
    {ControlId::Preset, "Preset", KeyStyle::FrontPreset},
    {ControlId::FrontUp, "^", KeyStyle::FrontKey},
};
} // namespace

CDlgKeyBoard::CDlgKeyBoard(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Group headings span the strip; keys sit two to a row below them.
    int y = 8;
    int column = 0;
    for (int i = 0; i < kHardKeyCount; ++i)
    {
        CSkinBtn& key = m_keys[size_t(i)];
        key.setParent(this);
        key.SetControlId(int(kKeys[i].id));
        key.SetCaption(kKeys[i].caption);
        key.SetStyle(kKeys[i].style);
        key.SetTextColor(QColor(255, 255, 255));
        key.setFocusPolicy(Qt::NoFocus);
        if (kKeys[i].style == KeyStyle::FrontHeading)
        {
            // A heading after a half-filled row must first step past it. The five keys under the
            // first heading start at y 28 and leave the third row, at 108, half full, so
            // "Response" goes to 148.
            if (column != 0)
                y += 40;
            key.setGeometry(5, y, 110, 16);
            key.setEnabled(false);
            y += 20;
            column = 0;
            continue;
        }
        key.setGeometry(5 + column * 58, y, 54, 36);
        // Alternates between 0 and 1, which puts keys at x 5 and 63; y moves on after the second.
        column = 1 - column;
        if (column == 0)
            y += 40;
    }
    // Hidden after the layout, so its cell stays empty and the other keys keep their places.
    m_keys[1].setEnabled(false);
    m_keys[1].hide();
    m_keys[34].hide();
    m_collapse.setParent(this);
    m_collapse.SetControlId(int(ControlId::FrontCollapse));
    m_collapse.SetCaption("<");
    m_collapse.SetStyle(KeyStyle::FrontCollapse);
    m_collapse.setGeometry(2, 300, 7, 59);
    m_collapse.hide();
    m_expand.setParent(this);
    m_expand.SetControlId(int(ControlId::FrontExpand));
    m_expand.SetCaption(">");
    m_expand.SetStyle(KeyStyle::FrontExpand);
    // Same place as the collapse button; just one of the two is shown at a time.
    m_expand.setGeometry(2, 300, 7, 59);
    connect(&m_expand, &QAbstractButton::clicked, this, &CDlgKeyBoard::OnExpand);
    connect(&m_collapse, &QAbstractButton::clicked, this, &CDlgKeyBoard::OnCollapse);
    resize(0, 768);
}

// Moves the strip back to the top at the parent's full height, dropping an earlier drag. The host
// is told last, when the strip already has its new width.
void CDlgKeyBoard::OnExpand()
{
    const QWidget* main = parentWidget();
    setGeometry(0, 0, 10, main ? main->height() : height());
    m_collapse.show();
    m_expand.hide();
    SoftKeyHost().HardKeyStripWidthChanged(10);
}

// Changes only the width; position and height stay until the next expand.
void CDlgKeyBoard::OnCollapse()
{
    resize(0, height());
    m_expand.show();
    m_collapse.hide();
    SoftKeyHost().HardKeyStripWidthChanged(0);
}

void CDlgKeyBoard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // With the grab, moves keep arriving when the pointer leaves a strip only 10 pixels wide.
    grabMouse(Qt::SizeVerCursor);
    m_dragging = 1;
    // Kept in screen coordinates, because the widget moves during the drag and local ones would
    // shift with it.
    m_pressPoint = event->globalPosition().toPoint();
    m_topAtPress = y();
}

// Pressed at screen y 200 with the top at 0, a move to 230 puts the top at 30.
void CDlgKeyBoard::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    // Measured from the press, so the panel stays under the pointer.
    m_top = m_topAtPress + (event->globalPosition().toPoint().y() - m_pressPoint.y());
    setGeometry(0, m_top, width(), 719);
}

void CDlgKeyBoard::mouseReleaseEvent(QMouseEvent* event)
{
    // The grab is released only if a left press here took it.
    if (m_dragging)
    {
        releaseMouse();
        m_dragging = 0;
    }
    QWidget::mouseReleaseEvent(event);
}

void CDlgKeyBoard::paintEvent(QPaintEvent*)
{
    // Collapsed, the width is 0, and a painter cannot work on an empty image, so the image is at
    // least 1 by 1.
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(QColor(51, 51, 102));
    {
        // Lives in its own block so that painting on the image has ended before the image is drawn
        // to the widget.
        QPainter p(&image);
        const QRect r = rect();
        p.setPen(Qt::black);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        Draw3dFrame(p, r.adjusted(1, 1, -1, -1), QColor(153, 153, 204), QColor(0, 0, 51));
        Draw3dFrame(p, r.adjusted(2, 2, -2, -2), QColor(102, 102, 153), QColor(51, 51, 51));
    }
    QPainter(this).drawImage(0, 0, image);
}
