/*
 * Changes a QPainter's pen, brush or font on construction and puts the earlier one back on
 * destruction, or buffers drawing in an image. Each object keeps a bare pointer to its painter,
 * which must outlive it. Objects on one painter have to end in reverse order of creation, as
 * nested scopes do, because each restores what it found. CMemDC copies the target's pen, brush and
 * font once, so wrappers meant for buffered drawing need Dc(), not the target.
 */
#include "ui/autogdiobj.h"

#include "ui/fontfaces.h"

#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <cstdlib>

namespace AutoGdiObj
{
namespace
{
Qt::PenStyle QtPenStyle(int style)
{
    switch (style)
    {
    case PS_DASH:
        return Qt::DashLine;
    case PS_DOT:
        return Qt::DotLine;
    case PS_DASHDOT:
        return Qt::DashDotLine;
    case PS_DASHDOTDOT:
        return Qt::DashDotDotLine;
    case PS_NULL:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}
} // namespace

CAutoPen::CAutoPen(QPainter* dc, int style, int width, const QColor& colour) : m_dc(dc), m_previous(dc->pen())
{
    QPen pen(colour);
    pen.setStyle(QtPenStyle(style));
    // Qt draws a width of 0 as a one-pixel line whatever the transform, and negative widths end up
    // there too.
    pen.setWidth(width < 0 ? 0 : width);
    m_dc->setPen(pen);
}

CAutoPen::~CAutoPen()
{
    m_dc->setPen(m_previous);
}

CAutoFont::CAutoFont(QPainter* dc, int height, const std::string& faceName, int weight)
    : m_font(FontForFace(faceName, height, weight)), m_dc(dc), m_previous(dc->font())
{
    m_dc->setFont(m_font);
}

CAutoFont::~CAutoFont()
{
    m_dc->setFont(m_previous);
}

CAutoStockObj::CAutoStockObj(QPainter* dc, int stockObject)
    : m_dc(dc), m_stockObject(stockObject), m_previousBrush(dc->brush()), m_previousPen(dc->pen()),
      m_previousFont(dc->font())
{
    switch (stockObject)
    {
    case WHITE_BRUSH:
        m_dc->setBrush(Qt::white);
        break;
    case LTGRAY_BRUSH:
        m_dc->setBrush(QColor(192, 192, 192));
        break;
    case GRAY_BRUSH:
        m_dc->setBrush(QColor(128, 128, 128));
        break;
    case DKGRAY_BRUSH:
        m_dc->setBrush(QColor(64, 64, 64));
        break;
    case BLACK_BRUSH:
        m_dc->setBrush(Qt::black);
        break;
    case NULL_BRUSH:
        m_dc->setBrush(Qt::NoBrush);
        break;
    case WHITE_PEN:
        m_dc->setPen(QPen(Qt::white, 0));
        break;
    case BLACK_PEN:
        m_dc->setPen(QPen(Qt::black, 0));
        break;
    case NULL_PEN:
        m_dc->setPen(Qt::NoPen);
        break;
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
        m_dc->setFont(QFont());
        break;
    default:
        break;
    }
}

CAutoStockObj::~CAutoStockObj()
{
    // Index ranges decide what is restored: GRAY_BRUSH (2) the brush, BLACK_PEN (7) the pen,
    // SYSTEM_FONT (13) the font. An unlisted code such as 10 selects nothing and just puts the
    // saved font back.
    if (m_stockObject <= NULL_BRUSH)
        m_dc->setBrush(m_previousBrush);
    else if (m_stockObject <= NULL_PEN)
        m_dc->setPen(m_previousPen);
    else
        m_dc->setFont(m_previousFont);
}

bool CMemDC::IsPrinting(const QPainter* dc)
{
    const QPaintDevice* device = dc ? dc->device() : nullptr;
    // Printers and page-description writers are paged devices.
    return device && (device->devType() == QInternal::Printer ||
                      dynamic_cast<const QPagedPaintDevice*>(device) != nullptr);
}

CMemDC::CMemDC(QPainter* target, const std::optional<QRect>& rect)
    : m_target(target), m_offScreen(!IsPrinting(target))
{
    if (rect)
        m_rect = *rect;
    else if (target->hasClipping())
        m_rect = target->clipBoundingRect().toAlignedRect();
    else
        m_rect = target->window();

    if (m_offScreen)
    {
        // With a target shifted by (10, 20), a rectangle at (5, 5) lands at device (15, 25); the
        // extra translation then puts logical (5, 5) on image pixel (0, 0).
        m_deviceRect = target->transform().mapRect(m_rect);
        // An empty rectangle still gets a 1 x 1 image, since a QPainter cannot begin on a null
        // one.
        m_bitmap = QImage(m_deviceRect.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        m_memPainter = std::make_unique<QPainter>(&m_bitmap);
        // Same mapping as the target, with the rectangle's corner at the origin.
        m_memPainter->setTransform(target->transform() *
                                   QTransform::fromTranslate(-m_deviceRect.x(), -m_deviceRect.y()));
        m_memPainter->setBackground(target->background());
        m_memPainter->setPen(target->pen());
        m_memPainter->setBrush(target->brush());
        m_memPainter->setFont(target->font());
    }
    // A new QImage holds uninitialised pixels, which this fill overwrites; when printing, it goes
    // straight to the target.
    Dc()->fillRect(m_rect, m_target->background().color());
}

CMemDC::~CMemDC()
{
    if (!m_offScreen)
        return;
    m_memPainter->end();
    m_target->save();
    // m_deviceRect is already in device units, so leaving the transform on would apply it twice.
    m_target->resetTransform();
    m_target->setClipping(false);
    // Replaces the target's pixels, alpha included, instead of blending with them.
    m_target->setCompositionMode(QPainter::CompositionMode_Source);
    m_target->drawImage(m_deviceRect.topLeft(), m_bitmap);
    m_target->restore();
}

} // namespace AutoGdiObj
