/*
 * Paints its text over whatever the parent shows there; SetText invalidates the parent under the
 * label before the text changes.
 */
#include "ui/staticex.h"

CStaticEx::CStaticEx(QWidget* parent) : QLabel(parent)
{
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);
}

void CStaticEx::SetText(const QString& text)
{
    if (QWidget* parent = parentWidget())
        parent->update(geometry());
    setText(text);
}
