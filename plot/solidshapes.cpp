// Kept shapes of solid lines: the pixels a shape sets, found by drawing it
// through the painter on black and on white (a pixel set on either is the
// shape's; one whose value differs between the two is blended, and such a
// shape is not kept), and set directly where the painter would set them.
#include "plot/solidshapes.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "plot/plotpen.h"

namespace SolidShapes
{
namespace
{
// Side of the image a shape is drawn in, and where its anchor stands there.
constexpr int kScratchSide = 128;
constexpr int kScratchAnchor = kScratchSide / 2;
// Shapes (with their pens and image formats) a thread keeps.
constexpr std::size_t kMaxShapes = 512;
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kWhite = 0xffffffff;

struct Key
{
    int shape = 0;
    int width = 0;
    COLORREF color = 0;
    QImage::Format format = QImage::Format_Invalid;
    bool operator==(const Key& o) const
    {
        return shape == o.shape && width == o.width && color == o.color && format == o.format;
    }
};

struct KeyHash
{
    std::size_t operator()(const Key& k) const
    {
        return std::hash<long long>()((static_cast<long long>(k.shape) << 40) ^
                                      (static_cast<long long>(k.width) << 32) ^ k.color) ^
               std::size_t(k.format);
    }
};

struct Shape
{
    bool usable = false;
    QRect box; // of the set pixels, about the anchor
    std::vector<QPoint> pixels;
    std::vector<QRgb> values;
};

// Where a painter's shapes may be set directly.
struct Target
{
    QImage* image = nullptr; // null: the painter draws them
    QPoint shift;            // logical to device
    QRect bounds;            // device pixels a shape may set
};

struct Store
{
    bool keeping = true;
    std::unordered_map<Key, Shape, KeyHash> shapes;
    // The painter of the scope standing, and its target.
    const QPainter* scoped = nullptr;
    Target scopeTarget;
};

Store& ThisThread()
{
    thread_local Store store;
    return store;
}

QImage DrawnOn(QRgb ground, QImage::Format format, int width, COLORREF color,
               const std::function<void(QPainter*, QPoint)>& draw)
{
    QImage image(kScratchSide, kScratchSide, format);
    image.fill(ground);
    QPainter p(&image);
    CPlotPen pen(&p, width, color);
    draw(&p, QPoint(kScratchAnchor, kScratchAnchor));
    return image;
}

Shape Make(const Key& key, const std::function<void(QPainter*, QPoint)>& draw)
{
    Shape shape;
    const QImage onBlack = DrawnOn(kBlack, key.format, key.width, key.color, draw);
    const QImage onWhite = DrawnOn(kWhite, key.format, key.width, key.color, draw);
    int left = kScratchSide, right = -1, top = kScratchSide, bottom = -1;
    for (int y = 0; y < kScratchSide; ++y)
    {
        const auto* b = reinterpret_cast<const QRgb*>(onBlack.constScanLine(y));
        const auto* w = reinterpret_cast<const QRgb*>(onWhite.constScanLine(y));
        for (int x = 0; x < kScratchSide; ++x)
        {
            if (b[x] == kBlack && w[x] == kWhite)
                continue;
            if (b[x] != w[x])
                return shape; // blended with what is under it
            shape.pixels.emplace_back(x - kScratchAnchor, y - kScratchAnchor);
            shape.values.push_back(b[x]);
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right >= 0 && (left == 0 || top == 0 || right == kScratchSide - 1 || bottom == kScratchSide - 1))
        return shape; // may reach beyond the image it was drawn in
    shape.usable = true;
    if (right >= 0)
        shape.box = QRect(QPoint(left, top), QPoint(right, bottom)).translated(-kScratchAnchor, -kScratchAnchor);
    return shape;
}

// The image a painter sets plain pixels of, with the shift from its logical
// to device coordinates and the device pixels it may set; no image when the
// painter would not set a shape's pixels as they were kept.
Target PlainTarget(QPainter* dc)
{
    Target t;
    QPaintDevice* device = dc->device();
    if (!device || device->devType() != QInternal::Image || !dc->paintEngine() ||
        dc->paintEngine()->type() != QPaintEngine::Raster)
        return t;
    auto* image = static_cast<QImage*>(device);
    if ((image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32) ||
        !image->isDetached())
        return t;
    if (dc->opacity() != 1.0 || dc->compositionMode() != QPainter::CompositionMode_SourceOver ||
        dc->testRenderHint(QPainter::Antialiasing))
        return t;
    const QTransform m = dc->deviceTransform();
    constexpr qreal kLargest = 1 << 24;
    if (m.type() > QTransform::TxTranslate || m.dx() != std::floor(m.dx()) || m.dy() != std::floor(m.dy()) ||
        std::abs(m.dx()) > kLargest || std::abs(m.dy()) > kLargest)
        return t;
    t.shift = QPoint(int(m.dx()), int(m.dy()));
    t.bounds = image->rect();
    if (dc->hasClipping())
    {
        const QRegion clip = dc->clipRegion().translated(t.shift);
        if (clip.rectCount() != 1)
            return t;
        // A pixel inside every edge, whichever way the clip's edges round.
        t.bounds &= clip.boundingRect().adjusted(1, 1, -1, -1);
    }
    t.image = image;
    return t;
}
} // namespace

void Draw(QPainter* dc, int shape, QPoint anchor, int width, COLORREF color,
          const std::function<void(QPainter*, QPoint)>& draw)
{
    Store& store = ThisThread();
    Target target;
    if (store.keeping)
        target = store.scoped == dc ? store.scopeTarget : PlainTarget(dc);
    if (QImage* image = target.image)
    {
        const QPoint shift = target.shift;
        const QRect& bounds = target.bounds;
        const Key key{shape, width, color, image->format()};
        auto it = store.shapes.find(key);
        if (it == store.shapes.end())
        {
            if (store.shapes.size() >= kMaxShapes)
                store.shapes.clear();
            it = store.shapes.emplace(key, Make(key, draw)).first;
        }
        const Shape& kept = it->second;
        const QPoint at = anchor + shift;
        if (kept.usable && (kept.pixels.empty() || bounds.contains(kept.box.translated(at))))
        {
            const qsizetype stride = image->bytesPerLine();
            uchar* bits = image->bits();
            for (std::size_t k = 0; k < kept.pixels.size(); ++k)
            {
                const QPoint p = kept.pixels[k] + at;
                reinterpret_cast<QRgb*>(bits + p.y() * stride)[p.x()] = kept.values[k];
            }
            return;
        }
    }
    CPlotPen pen(dc, width, color);
    draw(dc, anchor);
}

Scope::Scope(QPainter* dc)
{
    Store& store = ThisThread();
    store.scoped = dc;
    store.scopeTarget = store.keeping ? PlainTarget(dc) : Target();
}

Scope::~Scope()
{
    Store& store = ThisThread();
    store.scoped = nullptr;
    store.scopeTarget = Target();
}

std::size_t KeptCount()
{
    return ThisThread().shapes.size();
}

void Clear()
{
    ThisThread().shapes.clear();
}

void SetKeeping(bool on)
{
    Store& store = ThisThread();
    store.keeping = on;
    if (!on)
        store.shapes.clear();
}
} // namespace SolidShapes
