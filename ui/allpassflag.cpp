/*
 * Composes a white frame and red lettering on black in an off-screen image, copies it to the
 * widget in one step, and centres the widget in its parent at each show.
 */
#include "ui/allpassflag.h"

#include <QPainter>

CDlg_AllPassFlag::CDlg_AllPassFlag(QWidget* parent) : QWidget(parent)
{
    // Qt no longer erases the background, so paintEvent must cover every pixel; its black fill
    // does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowFlag(Qt::FramelessWindowHint);
    // 198 x 83 dialog units.
    resize(297, 135);
}

void CDlg_AllPassFlag::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QWidget* parent = parentWidget())
        move((parent->width() - width()) / 2, (parent->height() - height()) / 2);
}

void CDlg_AllPassFlag::paintEvent(QPaintEvent*)
{
    QImage image(size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        const QRect inner = rect().adjusted(1, 1, -1, -1);
        p.setPen(QPen(Qt::white, 1));
        const int l = inner.left();
        const int t = inner.top();
        // At 297 x 135, inner starts at 1 and measures 295 x 133, so r is 296 and b 134: the last
        // column and row.
        const int r = inner.left() + inner.width();
        const int b = inner.top() + inner.height();
        p.drawLine(l, t, r, t);
        p.drawLine(r, t, r, b);
        p.drawLine(r, b, l, b);
        p.drawLine(l, b, l, t);
        QFont font("Arial");
        font.setPixelSize(96);
        font.setWeight(QFont::Black);
        p.setFont(font);
        p.setPen(QColor(255, 0, 0));
        p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, "FAIL");
    }
    QPainter(this).drawImage(0, 0, image);
}
