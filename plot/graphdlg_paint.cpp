/*
 * Paints the dialog plain black through a memory DC, unless it or its top-level window is
 * minimized.
 */
#include <QPainter>
#include <QPaintEvent>

#include "app/autogdiobj.h"
#include "plot/graphdlg.h"

void CGraphDlg::paintEvent(QPaintEvent*)
{
    if (isMinimized() || (window() && window()->isMinimized()))
        return;
    QPainter painter(this);
    painter.setBackground(Qt::black);
    AutoGdiObj::CMemDC mem(&painter);
    mem->fillRect(rect(), Qt::black);
}
