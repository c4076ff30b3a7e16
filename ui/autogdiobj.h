#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRect>
#include <memory>
#include <optional>
#include <string>

// Scope-bound drawing objects: each selects its object into the painter for
// the length of a scope and puts the previous one back afterwards. Only the
// object each wrapper selected is restored; other painter changes made inside
// the scope stay, as with the device contexts these replace.
namespace AutoGdiObj
{

// Pen styles by their classic codes.
enum PenStyle
{
    PS_SOLID = 0,
    PS_DASH = 1,
    PS_DOT = 2,
    PS_DASHDOT = 3,
    PS_DASHDOTDOT = 4,
    PS_NULL = 5
};

// Stock objects by their classic indexes.
enum StockObject
{
    WHITE_BRUSH = 0,
    LTGRAY_BRUSH = 1,
    GRAY_BRUSH = 2,
    DKGRAY_BRUSH = 3,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    WHITE_PEN = 6,
    BLACK_PEN = 7,
    NULL_PEN = 8,
    SYSTEM_FONT = 13,
    DEFAULT_GUI_FONT = 17
};

class CAutoPen
{
  public:
    CAutoPen(QPainter* dc, int style, int width, const QColor& colour);
    virtual ~CAutoPen();
    CAutoPen(const CAutoPen&) = delete;
    CAutoPen& operator=(const CAutoPen&) = delete;

  private:
    QPainter* m_dc;
    QPen m_previous;
};

// Height in pixels (positive: cell height, negative: character height; see
// FontForFace), face name, weight 0..1000 (0 = normal).
class CAutoFont
{
  public:
    CAutoFont(QPainter* dc, int height, const std::string& faceName, int weight);
    virtual ~CAutoFont();
    CAutoFont(const CAutoFont&) = delete;
    CAutoFont& operator=(const CAutoFont&) = delete;

    const QFont& Font() const { return m_font; }

  private:
    QFont m_font;
    QPainter* m_dc;
    QFont m_previous;
};

class CAutoStockObj
{
  public:
    CAutoStockObj(QPainter* dc, int stockObject);
    virtual ~CAutoStockObj();
    CAutoStockObj(const CAutoStockObj&) = delete;
    CAutoStockObj& operator=(const CAutoStockObj&) = delete;

  private:
    QPainter* m_dc;
    int m_stockObject;
    QBrush m_previousBrush;
    QPen m_previousPen;
    QFont m_previousFont;
};

// Flicker-free painting: drawing goes to an off-screen image of the rectangle
// (given, or the target's clip box), which is copied to the target when the
// object ends. A printing target is drawn into directly.
class CMemDC
{
  public:
    explicit CMemDC(QPainter* target, const std::optional<QRect>& rect = std::nullopt);
    virtual ~CMemDC();
    CMemDC(const CMemDC&) = delete;
    CMemDC& operator=(const CMemDC&) = delete;

    // The painter to draw with.
    QPainter* Dc() { return m_offScreen ? m_memPainter.get() : m_target; }
    QPainter* operator->() { return Dc(); }
    bool IsOffScreen() const { return m_offScreen; }
    const QRect& Rect() const { return m_rect; }

    static bool IsPrinting(const QPainter* dc);

  private:
    QImage m_bitmap;
    std::unique_ptr<QPainter> m_memPainter;
    QPainter* m_target;
    QRect m_rect;       // logical units of the target
    QRect m_deviceRect; // device units of the target
    bool m_offScreen;
};

} // namespace AutoGdiObj
