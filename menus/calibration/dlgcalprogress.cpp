/*
 * Draws a small fixed-size panel with one centred message inside a double frame; setting the text
 * schedules the repaint that shows it.
 */
#include "menus/calibration/dlgcalprogress.h"

#include <QPainter>

CDlgCalibration_Cal_Progress::CDlgCalibration_Cal_Progress(QWidget* parent) : QWidget(parent)
{
    resize(kWidth, kHeight);
    setAutoFillBackground(true);
}

void CDlgCalibration_Cal_Progress::SetText(const std::string& text)
{
    m_text = text;
    update();
}

void CDlgCalibration_Cal_Progress::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    QPen pen(QColor::fromRgb(kFrameRgb));
    pen.setWidth(2);
    painter.setPen(pen);
    // Pulled in by one pixel so the two-pixel pen is not clipped at the widget's edge.
    const QRect frame = rect().adjusted(1, 1, -1, -1);
    painter.drawRect(frame);
    painter.drawRect(frame.adjusted(4, 4, -4, -4));
    painter.setPen(palette().windowText().color());
    painter.drawText(rect(), Qt::AlignCenter, QString::fromStdString(m_text));
}
