// Kept text layouts. A text is laid out the way QPainter::drawText lays out a
// text in a rectangle (one QTextLayout, lines of unbounded width placed on
// whole pixels below each other) and drawn line by line where it draws
// them, from each line's glyph runs; what depends on the rectangle (which
// lines fit, the alignment offsets, the clip) is worked out at each draw
// from the kept line extents. Only texts without right-to-left characters
// on painters that are not right-to-left are kept: for them the automatic
// direction is left to right, the one the painter measures cell rectangles
// in.
#include "plot/plottext.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "ui/fontfaces.h"
#include "ui/screentext.h"

namespace PlotText
{
namespace
{
// Entries of one half of a thread's store.
constexpr std::size_t kHalfEntries = 1024;
// Distinct fonts a thread keeps made.
constexpr std::size_t kMaxFonts = 32;
// Line width that never wraps (the painter's own).
constexpr qreal kUnwrappedLineWidth = 0x01000000;
// Steps of a pixel the painter places glyphs at.
constexpr qreal kFixedSteps = 64;
// Mixes the font's hash into the text's (the golden-ratio constant).
constexpr std::size_t kHashMix = 0x9e3779b97f4a7c15ULL;
// Advance not measured yet.
constexpr int kNotMeasured = -1;
// Draws of a line by its glyph runs before its glyphs are kept as pictures.
constexpr int kDrawsBeforePictures = 2;
// Room around a line's extent for glyphs reaching past it, in pixels.
constexpr int kPictureMargin = 8;
// Largest line picture kept, in pixels, and the most a thread keeps, in bytes.
constexpr int kMaxPicturePixels = 1 << 16;
constexpr std::size_t kMaxPictureBytes = std::size_t(16) << 20;
// Pictures a line keeps (device phases, colours, targets).
constexpr std::size_t kMaxLinePictures = 4;
// Stamps a thread keeps.
constexpr std::size_t kMaxStamps = 256;

// Raised when the installed fonts change; each store empties itself when it
// sees a value other than the one it was filled under.
std::atomic<unsigned> g_fontEpoch{0};

struct Key
{
    std::string text;
    QFont font;
    std::size_t fontHash = qHash(QFont()); // of the font
    int dpi = 0;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    bool singleLine = false;
    bool operator==(const Key& o) const
    {
        return dpi == o.dpi && direction == o.direction && singleLine == o.singleLine && text == o.text &&
               font == o.font;
    }
};

struct KeyHash
{
    std::size_t operator()(const Key& k) const
    {
        std::size_t h = std::hash<std::string>()(k.text);
        h ^= k.fontHash + kHashMix + (h << 6) + (h >> 2);
        return h ^ (std::size_t(k.dpi) << 3) ^ (std::size_t(k.direction) << 1) ^ std::size_t(k.singleLine);
    }
};

// A run of a line's glyphs whose pixels do not overlap, in the pen's colour
// over transparency (premultiplied): each pixel holds the colour scaled by
// its coverage, which blended over a background is what the painter's glyph
// blending of that one glyph gives.
struct GlyphGroup
{
    QImage image;
    QPoint at; // its top left, from the whole-pixel part of the line's device origin
};

// A line's glyphs kept for one device phase, pen colour, target format and
// set of render hints. Drawing the groups in order blends every pixel as
// the glyphs drawn in order do, since no two glyphs of a group share a
// pixel; unusable where the check against the glyphs drawn over the same
// background found a difference.
struct LinePictures
{
    int phaseX = 0; // of the device origin, in steps of the painter's grid
    int phaseY = 0;
    QRgb color = 0;
    QImage::Format format = QImage::Format_Invalid;
    QPainter::RenderHints hints;
    bool usable = false;
    std::vector<GlyphGroup> groups;
    std::size_t bytes = 0;
};

struct Line
{
    qreal bottom = 0;  // of the line, from the top of the first
    qreal widest = 0;  // natural width of the widest line up to this one
    qreal advance = 0; // of the line
    QRectF extent;     // of its glyphs in the layout, as the layout gives it
    // The glyphs of the line where the layout puts them, as the line
    // draws them.
    QList<QGlyphRun> runs;
    int draws = 0; // by its glyph runs, counted up to the pictures
    std::vector<LinePictures> pictures;
};

struct Entry
{
    QString screen; // the text as drawn
    int advance = kNotMeasured;
    int height = kNotMeasured; // of the font's cell
    // Laid out on the first draw; texts this store does not lay out (empty,
    // right-to-left, with length variants or in a font with decorations)
    // are left to the painter.
    bool laidOut = false;
    bool byPainter = false;
    std::unique_ptr<QTextLayout> layout;
    std::vector<Line> lines;
    std::size_t pictureBytes = 0; // of the lines' pictures
};

struct FontRow
{
    std::string face;
    int height = 0;
    int weight = 0;
    QFont font;
};

// What a stamp is kept under: the caller's key and what of the painter
// decides the blends Draw makes.
struct StampKey
{
    std::uint64_t id = 0;
    QFont font;
    std::size_t fontHash = qHash(QFont());
    int dpi = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QPainter::RenderHints hints;
    QImage::Format format = QImage::Format_Invalid;
    bool operator==(const StampKey& o) const
    {
        return id == o.id && dpi == o.dpi && direction == o.direction && hints == o.hints &&
               format == o.format && font == o.font;
    }
};

struct StampKeyHash
{
    std::size_t operator()(const StampKey& k) const
    {
        std::size_t h = std::hash<std::uint64_t>()(k.id);
        h ^= k.fontHash + kHashMix + (h << 6) + (h >> 2);
        return h ^ (std::size_t(k.dpi) << 7) ^ (std::size_t(k.direction) << 5) ^
               (std::size_t(k.hints.toInt()) << 9) ^ std::size_t(k.format);
    }
};

// A text's blends from an anchor: where its line starts and where its
// glyph groups go.
struct Stamp
{
    QPointF origin;
    std::vector<GlyphGroup> groups;
};

// The Draw calls made inside a stamp scope that records.
struct StampRecording
{
    const QPainter* dc = nullptr;
    QPoint anchor;
    StampKey key;
    int draws = 0;
    bool usable = false;
    Stamp stamp;
};

bool IsRightToLeft(const QString& s)
{
    for (const char32_t c : s.toUcs4())
        switch (QChar::direction(c))
        {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            break;
        }
    return false;
}

void ClearThisThread();

class Store
{
  public:
    bool keeping = true;
    std::vector<FontRow> fonts;
    std::size_t pictureBytes = 0; // of the pictures of the entries kept
    std::unordered_map<StampKey, Stamp, StampKeyHash> stamps;
    StampKey stampProbe;
    StampRecording recording;

    // The entry of a text in the painter's font and direction, made when
    // missing.
    Entry& Find(QPainter* dc, const std::string& text, bool singleLine)
    {
        CheckEpoch();
        m_probe.text = text;
        if (!(m_probe.font == dc->font()))
        {
            m_probe.font = dc->font();
            m_probe.fontHash = qHash(m_probe.font);
        }
        m_probe.dpi = dc->device() ? dc->device()->logicalDpiY() : 0;
        m_probe.direction = dc->layoutDirection();
        m_probe.singleLine = singleLine;
        if (auto it = m_newer.find(m_probe); it != m_newer.end())
            return *it->second;
        if (auto node = m_older.extract(m_probe); !node.empty())
            return *Insert(std::move(node.key()), std::move(node.mapped()));
        auto entry = std::make_unique<Entry>();
        entry->screen = ScreenText(text);
        return *Insert(Key(m_probe), std::move(entry));
    }

    std::size_t Count() const { return m_newer.size() + m_older.size(); }
    std::size_t LayoutCount() const
    {
        std::size_t n = 0;
        for (const Map* map : {&m_newer, &m_older})
            for (const auto& [key, entry] : *map)
                n += entry->layout != nullptr;
        return n;
    }

    std::size_t PictureCount() const
    {
        std::size_t n = 0;
        for (const Map* map : {&m_newer, &m_older})
            for (const auto& [key, entry] : *map)
                for (const Line& line : entry->lines)
                    for (const LinePictures& pictures : line.pictures)
                        n += pictures.usable;
        return n;
    }

    void Clear()
    {
        m_newer.clear();
        m_older.clear();
        m_probe = Key();
        fonts.clear();
        pictureBytes = 0;
        stamps.clear();
        stampProbe = StampKey();
    }

    void CheckEpoch()
    {
        const unsigned epoch = g_fontEpoch.load(std::memory_order_relaxed);
        if (epoch != m_epoch)
        {
            Clear();
            m_epoch = epoch;
        }
    }

  private:
    Entry* Insert(Key key, std::unique_ptr<Entry> entry)
    {
        if (m_newer.size() >= kHalfEntries)
        {
            // The older half goes; the newer one becomes the older.
            for (const auto& [key, dropped] : m_older)
                pictureBytes -= dropped->pictureBytes;
            m_older = std::move(m_newer);
            m_newer.clear();
        }
        Entry* e = entry.get();
        m_newer.emplace(std::move(key), std::move(entry));
        return e;
    }

    using Map = std::unordered_map<Key, std::unique_ptr<Entry>, KeyHash>;
    Map m_newer;
    Map m_older;
    Key m_probe;
    unsigned m_epoch = 0;
};

// Hooks the store into an application object, once per object: layouts
// hold font engines, so the main thread's go before the application does,
// and a change of the installed fonts empties every store.
void HookApplication()
{
    static std::mutex mutex;
    static const QCoreApplication* hooked = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    std::lock_guard lock(mutex);
    if (app == hooked)
        return;
    hooked = app;
    qAddPostRoutine(ClearThisThread);
    if (auto* gui = qobject_cast<QGuiApplication*>(app))
        QObject::connect(gui, &QGuiApplication::fontDatabaseChanged,
                         [] { g_fontEpoch.fetch_add(1, std::memory_order_relaxed); });
}

Store& ThisThread()
{
    thread_local const QCoreApplication* hooked = nullptr;
    if (hooked != QCoreApplication::instance())
    {
        HookApplication();
        hooked = QCoreApplication::instance();
    }
    thread_local Store store;
    return store;
}

void ClearThisThread()
{
    ThisThread().Clear();
}

// Lays a text out as the painter does for a text in a rectangle.
void LayOut(QPainter* dc, Entry& e, bool singleLine)
{
    e.laidOut = true;
    QString s = e.screen;
    for (QChar& c : s)
    {
        if (c == u'\r' || (singleLine && c == u'\n'))
            c = u' ';
        else if (c == u'\n')
            c = QChar::LineSeparator;
        else if (c == u'\t')
            c = u' ';
        else if (c == QChar(ushort(0x9c)))
            e.byPainter = true;
    }
    if (s.isEmpty() || e.byPainter || IsRightToLeft(s) || dc->font().underline() || dc->font().overline() ||
        dc->font().strikeOut())
    {
        e.byPainter = true;
        return;
    }
    const QFont& font = dc->font();
    e.layout = std::make_unique<QTextLayout>(s, font);
    QTextOption option = e.layout->textOption();
    option.setTextDirection(dc->layoutDirection());
    option.setAlignment(Qt::AlignLeft);
    e.layout->setTextOption(option);
    e.layout->setCacheEnabled(true);
    const qreal leading = QFontMetricsF(font).leading();
    qreal height = -leading;
    qreal widest = 0;
    e.layout->beginLayout();
    for (;;)
    {
        QTextLine line = e.layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(kUnwrappedLineWidth);
        height += leading;
        height = std::ceil(height);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        widest = std::max(widest, line.naturalTextWidth());
        Line& kept = e.lines.emplace_back();
        kept.bottom = height;
        kept.widest = widest;
        kept.advance = line.horizontalAdvance();
    }
    e.layout->endLayout();
    for (std::size_t i = 0; i < e.lines.size(); ++i)
    {
        const QTextLine line = e.layout->lineAt(int(i));
        e.lines[i].runs = line.glyphRuns();
        e.lines[i].extent = line.naturalTextRect();
    }
    e.byPainter = e.lines.empty();
}

// The entry of a text laid out, or null when the painter draws it.
Entry* LaidOut(QPainter* dc, const std::string& text, int flags)
{
    Store& store = ThisThread();
    if (!store.keeping || (flags & ~kKeptFlags) || dc->layoutDirection() == Qt::RightToLeft)
        return nullptr;
    const bool singleLine = flags & Qt::TextSingleLine;
    Entry& e = store.Find(dc, text, singleLine);
    if (!e.laidOut)
        LayOut(dc, e, singleLine);
    return e.byPainter ? nullptr : &e;
}

// The lines a rectangle of the given height takes (all of them for a text
// that is not clipped), and the extent of the text they make.
std::size_t LinesShown(const Entry& e, qreal height, bool all)
{
    if (all)
        return e.lines.size();
    for (std::size_t i = 0; i < e.lines.size(); ++i)
        if (e.lines[i].bottom >= height)
            return i + 1;
    return e.lines.size();
}

// Glyph runs put their glyphs on the device pixels a drawn line puts them
// on through a painter that only moves its drawing, where the line starts
// at a point the painter holds exactly (on its grid of 1/64 pixel) or right
// of and below the device origin: both round the glyph positions to that
// grid toward zero, the line once for its start and the runs for each glyph.
bool PlacesGlyphsAlike(const QTransform& transform, const QPointF& at)
{
    if (transform.type() > QTransform::TxTranslate)
        return false;
    const QPointF device = transform.map(at);
    const auto onGrid = [](qreal v) { return v * kFixedSteps == std::floor(v * kFixedSteps); };
    return (device.x() >= 0 && device.y() >= 0) || (onGrid(device.x()) && onGrid(device.y()));
}

// Offset of a text of the given extent in room for it, as the painter
// places it: at the start, the end or the middle.
qreal Offset(qreal room, qreal extent, int flags, int end, int middle)
{
    if (flags & end)
        return room - extent;
    if (flags & middle)
        return (room - extent) / 2;
    return 0;
}

// A background of many levels in every channel (opaque where the format has
// no alpha), over which the glyphs and their pictures are compared.
void FillPattern(QImage& image)
{
    const bool opaque = !image.hasAlphaChannel();
    for (int y = 0; y < image.height(); ++y)
    {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
        {
            std::uint32_t v = std::uint32_t(x) * 0x9e3779b1u ^ std::uint32_t(y) * 0x85ebca77u;
            v ^= v >> 15;
            v *= 0x2c1b3c6du;
            v ^= v >> 12;
            const int alpha = opaque || (v & 3) ? 255 : int(v >> 24);
            row[x] = qPremultiply(qRgba(int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff), alpha));
        }
    }
}

// A painter on an image with the render hints of the painter drawn for and
// a solid pen of the colour.
void PrepareLike(QPainter& p, QPainter::RenderHints hints, QRgb color)
{
    p.setRenderHints(p.renderHints(), false);
    p.setRenderHints(hints, true);
    p.setPen(QColor::fromRgba(color));
}

// The pictures of a line's glyphs drawn at a device origin of the given
// phase: each glyph is drawn alone as the painter draws it, and consecutive
// glyphs go into one group while their pixels do not overlap.
LinePictures MakePictures(const Line& line, const LinePictures& key)
{
    LinePictures made = key;
    made.usable = false;
    const int left = int(std::floor(line.extent.left())) - kPictureMargin;
    const int top = int(std::floor(line.extent.top())) - kPictureMargin;
    const int width = int(std::ceil(line.extent.right())) + kPictureMargin - left;
    const int height = int(std::ceil(line.extent.bottom())) + kPictureMargin - top;
    if (width <= 0 || height <= 0 || qint64(width) * height > kMaxPicturePixels)
        return made;
    const QPointF origin(key.phaseX / kFixedSteps - left, key.phaseY / kFixedSteps - top);
    QImage glyph(width, height, QImage::Format_ARGB32_Premultiplied);
    QImage group(width, height, QImage::Format_ARGB32_Premultiplied);
    group.fill(0);
    std::vector<bool> taken(std::size_t(width) * height, false);
    QRect groupInk;
    const auto closeGroup = [&]
    {
        if (groupInk.isEmpty())
            return;
        made.groups.push_back({group.copy(groupInk), groupInk.topLeft() + QPoint(left, top)});
        made.bytes += made.groups.back().image.sizeInBytes();
        group.fill(0);
        std::fill(taken.begin(), taken.end(), false);
        groupInk = QRect();
    };
    for (const QGlyphRun& run : line.runs)
    {
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype k = 0; k < indexes.size() && k < positions.size(); ++k)
        {
            glyph.fill(0);
            {
                QGlyphRun one = run;
                one.setGlyphIndexes({indexes[k]});
                one.setPositions({positions[k]});
                QPainter p(&glyph);
                PrepareLike(p, key.hints, key.color);
                p.drawGlyphRun(origin, one);
            }
            QRect ink;
            bool overlaps = false;
            for (int y = 0; y < height; ++y)
            {
                const auto* row = reinterpret_cast<const QRgb*>(glyph.constScanLine(y));
                for (int x = 0; x < width; ++x)
                    if (row[x])
                    {
                        // A glyph reaching the edge may have been cut.
                        if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                            return made;
                        ink |= QRect(x, y, 1, 1);
                        overlaps = overlaps || taken[std::size_t(y) * width + x];
                    }
            }
            if (ink.isEmpty())
                continue;
            if (overlaps)
                closeGroup();
            for (int y = ink.top(); y <= ink.bottom(); ++y)
            {
                const auto* from = reinterpret_cast<const QRgb*>(glyph.constScanLine(y));
                auto* to = reinterpret_cast<QRgb*>(group.scanLine(y));
                for (int x = ink.left(); x <= ink.right(); ++x)
                    if (from[x])
                    {
                        to[x] = from[x];
                        taken[std::size_t(y) * width + x] = true;
                    }
            }
            groupInk |= ink;
        }
    }
    closeGroup();

    // The line by its glyph runs and by its pictures over the same
    // background in the target's format: the pictures are used only where
    // the two agree in every pixel.
    QImage byGlyphs(width, height, key.format);
    FillPattern(byGlyphs);
    QImage byPictures = byGlyphs.copy();
    {
        QPainter p(&byGlyphs);
        PrepareLike(p, key.hints, key.color);
        for (const QGlyphRun& run : line.runs)
            p.drawGlyphRun(origin, run);
    }
    {
        QPainter p(&byPictures);
        PrepareLike(p, key.hints, key.color);
        for (const GlyphGroup& g : made.groups)
            p.drawImage(g.at - QPoint(left, top), g.image);
    }
    made.usable = byGlyphs == byPictures;
    return made;
}

// The pictures a line is drawn from where the painter draws glyphs the way
// the pictures were made: onto an image of a 32-bit format the glyph
// blending and the image blending share, with a solid opaque pen,
// source-over at full opacity, moved by whole pixels, the line's origin
// right of and below the device origin on the painter's grid; whole is
// where the groups' places count from, in the painter's coordinates. The
// pictures are made on the line's third draw, so a text drawn once or twice
// (a value changing every sweep) costs no more than before. Null: the
// caller draws the glyph runs.
const LinePictures* PicturesFor(QPainter* dc, Store& store, Entry& e, Line& line, const QPointF& at,
                                QPoint& whole)
{
    if (line.draws < kDrawsBeforePictures)
    {
        ++line.draws;
        return nullptr;
    }
    const QPaintDevice* device = dc->device();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    const QImage::Format format = static_cast<const QImage*>(device)->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
        return nullptr;
    if (dc->compositionMode() != QPainter::CompositionMode_SourceOver || dc->opacity() != 1.0)
        return nullptr;
    const QPen& pen = dc->pen();
    const QColor penColor = pen.color();
    if (!pen.isSolid() || penColor.spec() != QColor::Rgb || penColor.alpha() != 255)
        return nullptr;
    const QTransform& transform = dc->deviceTransform();
    if (transform.type() > QTransform::TxTranslate || transform.dx() != std::floor(transform.dx()) ||
        transform.dy() != std::floor(transform.dy()))
        return nullptr;
    const QPointF origin(at.x() + transform.dx(), at.y() + transform.dy());
    const auto onGrid = [](qreal v) { return v * kFixedSteps == std::floor(v * kFixedSteps); };
    if (origin.x() < 0 || origin.y() < 0 || !onGrid(origin.x()) || !onGrid(origin.y()))
        return nullptr;
    const qreal wholeX = std::floor(origin.x()), wholeY = std::floor(origin.y());
    LinePictures key;
    key.phaseX = int((origin.x() - wholeX) * kFixedSteps);
    key.phaseY = int((origin.y() - wholeY) * kFixedSteps);
    key.color = penColor.rgba();
    key.format = format;
    key.hints = dc->renderHints();
    const auto same = [&](const LinePictures& p)
    {
        return p.phaseX == key.phaseX && p.phaseY == key.phaseY && p.color == key.color &&
               p.format == key.format && p.hints == key.hints;
    };
    auto found = std::find_if(line.pictures.begin(), line.pictures.end(), same);
    if (found == line.pictures.end())
    {
        if (line.pictures.size() >= kMaxLinePictures || store.pictureBytes >= kMaxPictureBytes)
            return nullptr;
        line.pictures.push_back(MakePictures(line, key));
        e.pictureBytes += line.pictures.back().bytes;
        store.pictureBytes += line.pictures.back().bytes;
        found = line.pictures.end() - 1;
    }
    if (!found->usable)
        return nullptr;
    whole = QPoint(int(wholeX - transform.dx()), int(wholeY - transform.dy()));
    return &*found;
}

// Lines drawn at most from pictures at once; a text of more lines goes by
// the glyph runs where it is clipped.
constexpr std::size_t kPlacedLines = 4;

struct PlacedLine
{
    QPointF at;
    const LinePictures* pictures = nullptr;
    QPoint whole;
};
} // namespace

void Draw(QPainter* dc, const QRect& rect, int flags, const std::string& text)
{
    StampRecording* recording = nullptr;
    if (StampRecording& r = ThisThread().recording; r.dc == dc)
    {
        recording = &r;
        ++r.draws;
        r.usable = false;
    }
    if (text.empty() || dc->pen().style() == Qt::NoPen)
        return;
    // Printers and page writers get the text itself, as the painter gives it.
    const bool raster = dc->paintEngine() && dc->paintEngine()->type() == QPaintEngine::Raster;
    Entry* e = raster ? LaidOut(dc, text, flags) : nullptr;
    if (!e)
    {
        dc->drawText(rect, flags, ScreenText(text));
        return;
    }
    const QRectF r(rect);
    const bool dontClip = flags & Qt::TextDontClip;
    const std::size_t shown = LinesShown(*e, r.height(), dontClip);
    const Line& last = e->lines[shown - 1];
    const qreal yOffset = Offset(r.height(), last.bottom, flags, Qt::AlignBottom, Qt::AlignVCenter);
    const qreal xOffset = Offset(r.width(), last.widest, flags, Qt::AlignRight, Qt::AlignHCenter);
    bool clip = !dontClip && !r.contains(QRectF(r.x() + xOffset, r.y() + yOffset, last.widest, last.bottom));
    // Where each line goes, and its pictures. A text whose lines are all
    // drawn from pictures lying inside the rectangle needs no clip: the
    // clip would keep every pixel they set.
    std::array<PlacedLine, kPlacedLines> placed;
    const std::size_t placing = std::min(shown, kPlacedLines);
    bool allInside = placing == shown;
    const QTransform& transform = dc->transform();
    // Where a line starts: at the left, the right or the middle of the rectangle.
    const auto origin = [&](std::size_t i)
    {
        const qreal advance = e->lines[i].advance;
        qreal x = 0;
        if (flags & Qt::AlignRight)
            x = r.width() - advance;
        else if (flags & Qt::AlignHCenter)
            x = (r.width() - advance) / 2;
        return QPointF(r.x() + x, r.y() + yOffset);
    };
    for (std::size_t i = 0; i < placing; ++i)
    {
        PlacedLine& p = placed[i];
        const QPointF at = origin(i);
        p.at = at;
        if (PlacesGlyphsAlike(transform, at))
            p.pictures = PicturesFor(dc, ThisThread(), *e, e->lines[i], at, p.whole);
        allInside = allInside && p.pictures &&
                    std::all_of(p.pictures->groups.begin(), p.pictures->groups.end(),
                                [&](const GlyphGroup& g)
                                { return r.contains(QRectF(QRect(p.whole + g.at, g.image.size()))); });
    }
    clip = clip && !allInside;
    if (recording && shown == 1 && !clip && placed[0].pictures)
    {
        // One line blended from its pictures, unclipped: what a stamp keeps.
        recording->usable = true;
        recording->stamp.origin = placed[0].at - QPointF(recording->anchor);
        recording->stamp.groups.clear();
        for (const GlyphGroup& g : placed[0].pictures->groups)
            recording->stamp.groups.push_back({g.image, placed[0].whole + g.at - recording->anchor});
    }
    if (clip)
    {
        dc->save();
        dc->setClipRect(r, Qt::IntersectClip);
    }
    for (std::size_t i = 0; i < shown; ++i)
    {
        QPointF at;
        const LinePictures* pictures = nullptr;
        QPoint whole;
        if (i < placing)
        {
            at = placed[i].at;
            pictures = placed[i].pictures;
            whole = placed[i].whole;
        }
        else
        {
            at = origin(i);
            if (PlacesGlyphsAlike(transform, at))
                pictures = PicturesFor(dc, ThisThread(), *e, e->lines[i], at, whole);
        }
        if (pictures)
            for (const GlyphGroup& g : pictures->groups)
                dc->drawImage(whole + g.at, g.image);
        else if (PlacesGlyphsAlike(transform, at))
            for (const QGlyphRun& run : e->lines[i].runs)
                dc->drawGlyphRun(at, run);
        else
            e->layout->lineAt(int(i)).draw(dc, at);
    }
    if (clip)
        dc->restore();
}

QRect BoundingRect(QPainter* dc, const QRect& rect, int flags, const std::string& text)
{
    const Entry* e = text.empty() ? nullptr : LaidOut(dc, text, flags);
    if (!e)
        return dc->fontMetrics().boundingRect(rect, flags, ScreenText(text));
    const QRectF r(rect);
    const Line& last = e->lines.back();
    const qreal yOffset = Offset(r.height(), last.bottom, flags, Qt::AlignBottom, Qt::AlignVCenter);
    const qreal xOffset = Offset(r.width(), last.widest, flags, Qt::AlignRight, Qt::AlignHCenter);
    return QRectF(r.x() + xOffset, r.y() + yOffset, last.widest, last.bottom).toAlignedRect();
}

int Advance(QPainter* dc, const std::string& text)
{
    return Extent(dc, text).width();
}

QSize Extent(QPainter* dc, const std::string& text)
{
    Store& store = ThisThread();
    if (!store.keeping)
    {
        const QFontMetrics fm = dc->fontMetrics();
        return QSize(fm.horizontalAdvance(ScreenText(text)), fm.height());
    }
    Entry& e = store.Find(dc, text, false);
    if (e.advance == kNotMeasured)
    {
        const QFontMetrics fm = dc->fontMetrics();
        e.advance = fm.horizontalAdvance(e.screen);
        e.height = fm.height();
    }
    return QSize(e.advance, e.height);
}

QFont Font(const std::string& face, int height, int weight)
{
    Store& store = ThisThread();
    store.CheckEpoch();
    for (const FontRow& row : store.fonts)
        if (row.height == height && row.weight == weight && row.face == face)
            return row.font;
    if (store.fonts.size() >= kMaxFonts)
        store.fonts.clear();
    store.fonts.push_back({face, height, weight, FontForFace(face, height, weight)});
    return store.fonts.back().font;
}

namespace
{
// The format of the image a painter blends a stamp into and its shift from
// logical to device coordinates, where Draw would blend the pictures of a
// line there (see PicturesFor); false elsewhere.
bool StampTarget(QPainter* dc, QImage::Format& format, QPoint& shift)
{
    const QPaintDevice* device = dc->device();
    if (!device || device->devType() != QInternal::Image || !dc->paintEngine() ||
        dc->paintEngine()->type() != QPaintEngine::Raster)
        return false;
    format = static_cast<const QImage*>(device)->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
        return false;
    if (dc->compositionMode() != QPainter::CompositionMode_SourceOver || dc->opacity() != 1.0 ||
        dc->layoutDirection() == Qt::RightToLeft)
        return false;
    const QTransform& transform = dc->deviceTransform();
    constexpr qreal kLargest = 1 << 24;
    if (transform.type() > QTransform::TxTranslate || transform.dx() != std::floor(transform.dx()) ||
        transform.dy() != std::floor(transform.dy()) || std::abs(transform.dx()) > kLargest ||
        std::abs(transform.dy()) > kLargest)
        return false;
    shift = QPoint(int(transform.dx()), int(transform.dy()));
    return true;
}
} // namespace

StampScope::StampScope(QPainter* dc, std::uint64_t key, QPoint anchor, bool on) : m_dc(dc)
{
    Store& store = ThisThread();
    if (!on || !store.keeping || store.recording.dc)
        return;
    store.CheckEpoch();
    QImage::Format format = QImage::Format_Invalid;
    QPoint shift;
    if (!StampTarget(dc, format, shift))
        return;
    StampKey& probe = store.stampProbe;
    probe.id = key;
    if (!(probe.font == dc->font()))
    {
        probe.font = dc->font();
        probe.fontHash = qHash(probe.font);
    }
    probe.dpi = dc->device()->logicalDpiY();
    probe.direction = dc->layoutDirection();
    probe.hints = dc->renderHints();
    probe.format = format;
    if (const auto it = store.stamps.find(probe); it != store.stamps.end())
    {
        // Draw takes the pictures only for a line right of and below the
        // device origin; elsewhere the caller draws the text.
        const Stamp& stamp = it->second;
        const QPointF device = QPointF(anchor + shift) + stamp.origin;
        if (device.x() < 0 || device.y() < 0)
            return;
        for (const GlyphGroup& g : stamp.groups)
            dc->drawImage(anchor + g.at, g.image);
        m_drawn = true;
        return;
    }
    StampRecording& r = store.recording;
    r = StampRecording();
    r.dc = dc;
    r.anchor = anchor;
    r.key = probe;
    m_recording = true;
}

StampScope::~StampScope()
{
    if (!m_recording)
        return;
    Store& store = ThisThread();
    StampRecording& r = store.recording;
    if (r.dc == m_dc && r.draws == 1 && r.usable && store.keeping)
    {
        if (store.stamps.size() >= kMaxStamps)
            store.stamps.clear();
        store.stamps.emplace(std::move(r.key), std::move(r.stamp));
    }
    r = StampRecording();
}

std::size_t KeptStampCount()
{
    return ThisThread().stamps.size();
}

std::size_t KeptCount()
{
    return ThisThread().Count();
}

std::size_t KeptLayoutCount()
{
    return ThisThread().LayoutCount();
}

std::size_t KeptPictureCount()
{
    return ThisThread().PictureCount();
}

void Clear()
{
    ThisThread().Clear();
}

void SetKeeping(bool on)
{
    Store& store = ThisThread();
    store.keeping = on;
    if (!on)
        store.Clear();
}
} // namespace PlotText
