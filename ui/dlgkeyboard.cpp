#include "ui/dlgkeyboard.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/softkeyhost.h"
#include "ui/statuspane.h"

namespace
{
struct HardKey
{
    int id;
    const char* caption;
    int style;
};

constexpr HardKey kKeys[CDlgKeyBoard::kHardKeyCount] = {
    {1058, "ACTIVE CH/TRACE", 20},
    {1059, "Trace", 21},
    {1067, "Channel\nPre", 21},
    {1068, "Channel\nNext", 21},
    {1096, "Trace\nPre", 21},
    {1097, "Trace\nNext", 21},
    {1098, "Response", 20},
    {1099, "Channel \nMax", 21},
    {1070, "Trace \nMax", 21},
    {1071, "Meas", 21},
    {1015, "Format", 21},
    {1019, "Scale", 21},
    {1074, "Disp", 21},
    {1075, "Avg", 21},
    {1100, "Cal", 21},
    {1002, "Stimulus", 20},
    {1101, "Start", 21},
    {1102, "Center", 21},
    {1106, "Trigger", 21},
    {1103, "Stop", 21},
    {1082, "Span", 21},
    {1104, "Sweep \nSetup", 21},
    {1105, "Mrk/Analysis", 20},
    {1085, "Marker", 21},
    {1086, "Marker \nSearch", 21},
    {1087, "Marker \nFctn", 21},
    {1045, "Analysis", 21},
    {1089, "Instr State", 20},
    {1025, "Save", 21},
    {1166, "Recall", 21},
    {1423, "F1", 21},
    {1424, "F2", 21},
    {1012, "System", 21},
    {1035, "Preset", 22},
    {1061, "^", 21},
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
        key.SetControlId(kKeys[i].id);
        key.SetCaption(kKeys[i].caption);
        key.SetStyle(kKeys[i].style);
        key.SetTextColor(QColor(255, 255, 255));
        key.setFocusPolicy(Qt::NoFocus);
        if (kKeys[i].style == 20)
        {
            if (column != 0)
                y += 40;
            key.setGeometry(5, y, 110, 16);
            key.setEnabled(false);
            y += 20;
            column = 0;
            continue;
        }
        key.setGeometry(5 + column * 58, y, 54, 36);
        column = 1 - column;
        if (column == 0)
            y += 40;
    }
    m_keys[1].setEnabled(false);
    m_keys[1].hide();
    m_keys[34].hide();
    m_collapse.setParent(this);
    m_collapse.SetControlId(1426);
    m_collapse.SetCaption("<");
    m_collapse.SetStyle(23);
    m_collapse.setGeometry(2, 300, 7, 59);
    m_collapse.hide();
    m_expand.setParent(this);
    m_expand.SetControlId(1427);
    m_expand.SetCaption(">");
    m_expand.SetStyle(24);
    m_expand.setGeometry(2, 300, 7, 59);
    connect(&m_expand, &QAbstractButton::clicked, this, &CDlgKeyBoard::OnExpand);
    connect(&m_collapse, &QAbstractButton::clicked, this, &CDlgKeyBoard::OnCollapse);
    resize(0, 768);
}

void CDlgKeyBoard::OnExpand()
{
    const QWidget* main = parentWidget();
    setGeometry(0, 0, 10, main ? main->height() : height());
    m_collapse.show();
    m_expand.hide();
    SoftKeyHost().HardKeyStripWidthChanged(10);
}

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
    grabMouse(Qt::SizeVerCursor);
    m_dragging = 1;
    m_pressPoint = event->globalPosition().toPoint();
    m_topAtPress = y();
}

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
    if (m_dragging)
    {
        releaseMouse();
        m_dragging = 0;
    }
    QWidget::mouseReleaseEvent(event);
}

void CDlgKeyBoard::paintEvent(QPaintEvent*)
{
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    image.fill(QColor(51, 51, 102));
    {
        QPainter p(&image);
        const QRect r = rect();
        p.setPen(Qt::black);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        Draw3dFrame(p, r.adjusted(1, 1, -1, -1), QColor(153, 153, 204), QColor(0, 0, 51));
        Draw3dFrame(p, r.adjusted(2, 2, -2, -2), QColor(102, 102, 153), QColor(51, 51, 51));
    }
    QPainter(this).drawImage(0, 0, image);
}
