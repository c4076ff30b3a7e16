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
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <atomic>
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

struct Line
{
    qreal bottom = 0;  // of the line, from the top of the first
    qreal widest = 0;  // natural width of the widest line up to this one
    qreal advance = 0; // of the line
    // The glyphs of the line where the layout puts them, as the line
    // draws them.
    QList<QGlyphRun> runs;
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
};

struct FontRow
{
    std::string face;
    int height = 0;
    int weight = 0;
    QFont font;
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

    void Clear()
    {
        m_newer.clear();
        m_older.clear();
        m_probe = Key();
        fonts.clear();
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
        e.lines.push_back({height, widest, line.horizontalAdvance()});
    }
    e.layout->endLayout();
    for (std::size_t i = 0; i < e.lines.size(); ++i)
        e.lines[i].runs = e.layout->lineAt(int(i)).glyphRuns();
    e.byPainter = e.lines.empty();
}

// The entry of a text laid out, or null when the painter draws it.
const Entry* LaidOut(QPainter* dc, const std::string& text, int flags)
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
} // namespace

void Draw(QPainter* dc, const QRect& rect, int flags, const std::string& text)
{
    if (text.empty() || dc->pen().style() == Qt::NoPen)
        return;
    // Printers and page writers get the text itself, as the painter gives it.
    const bool raster = dc->paintEngine() && dc->paintEngine()->type() == QPaintEngine::Raster;
    const Entry* e = raster ? LaidOut(dc, text, flags) : nullptr;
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
    const bool clip =
        !dontClip && !r.contains(QRectF(r.x() + xOffset, r.y() + yOffset, last.widest, last.bottom));
    if (clip)
    {
        dc->save();
        dc->setClipRect(r, Qt::IntersectClip);
    }
    for (std::size_t i = 0; i < shown; ++i)
    {
        const qreal advance = e->lines[i].advance;
        qreal x = 0;
        if (flags & Qt::AlignRight)
            x = r.width() - advance;
        else if (flags & Qt::AlignHCenter)
            x = (r.width() - advance) / 2;
        const QPointF at(r.x() + x, r.y() + yOffset);
        if (PlacesGlyphsAlike(dc->transform(), at))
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

std::size_t KeptCount()
{
    return ThisThread().Count();
}

std::size_t KeptLayoutCount()
{
    return ThisThread().LayoutCount();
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
