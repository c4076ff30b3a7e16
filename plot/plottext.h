#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstddef>
#include <cstdint>
#include <string>

class QPainter;

// The texts of the graphs, laid out once and kept between paints. A graph
// draws the same legends, labels, marker numbers and readouts frame after
// frame; shaping them is most of the cost of a text, so each text is shaped
// the first time it is drawn or measured and drawn from its kept layout
// afterwards, with the same pixels as QPainter::drawText. Only images and
// windows are drawn on from kept layouts; other devices (printers, page
// writers) get their texts from the painter. A line drawn again and again
// on an image is drawn from kept pictures of its glyphs in the pen's colour,
// blended over what lies below as the painter blends the glyphs (one image
// blend per group of glyphs instead of a glyph blend per glyph); the
// pictures are checked against the glyphs drawn over a background of many
// levels when they are made, and not used where the two differ.
//
// Texts are given as the graph holds them (see ScreenText) and kept per
// thread, keyed on the text, the painter's font and the resolution of its
// device, and whether the text is one line; a change of any of them finds
// another entry, and a change of the installed fonts empties every thread's
// store. The store is bounded: entries not used while the newer half of it
// filled up are dropped.
namespace PlotText
{
// Qt text flags the kept layouts reproduce: the alignments, single line and
// no clipping. Texts with other flags are drawn and measured by the painter.
constexpr int kKeptFlags = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignTop |
                           Qt::AlignBottom | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;

// What QPainter::drawText(rect, flags, text) draws.
void Draw(QPainter* dc, const QRect& rect, int flags, const std::string& text);
// What dc->fontMetrics().boundingRect(rect, flags, text) returns.
QRect BoundingRect(QPainter* dc, const QRect& rect, int flags, const std::string& text);
// What dc->fontMetrics().horizontalAdvance(text) returns.
int Advance(QPainter* dc, const std::string& text);
// That width, and the height of the font's cell (dc->fontMetrics().height()).
QSize Extent(QPainter* dc, const std::string& text);

// FontForFace(face, height, weight), made once per thread.
QFont Font(const std::string& face, int height, int weight);

// A text that stands beside a shape the same way wherever the shape stands
// (a marker's number beside its glyph), drawn by the caller through Draw.
// Its caller names it with a key of what decides its pixels apart from the
// painter (text, colour, font size) and gives the shape's anchor. While no
// stamp is kept for the key and the painter, the scope records the one Draw
// made inside it: where that Draw blended the kept pictures of a single
// line without a clip, its image blends, moved to the anchor, are kept as
// the stamp. Where a stamp is kept, the scope blends it at the new anchor
// at once (Drawn() is true and the caller draws nothing more), where Draw
// would make the same blends: the same font, render hints, layout
// direction and resolution of the painter, a target of the same format
// moved by whole pixels, and the line right of and below the device origin.
class StampScope
{
  public:
    // Off, nothing is drawn or recorded (the caller draws more than the
    // text, such as a hover underline).
    StampScope(QPainter* dc, std::uint64_t key, QPoint anchor, bool on = true);
    ~StampScope();
    StampScope(const StampScope&) = delete;
    StampScope& operator=(const StampScope&) = delete;
    bool Drawn() const { return m_drawn; }

  private:
    QPainter* m_dc;
    bool m_drawn = false;
    bool m_recording = false;
};
// Stamps kept by the calling thread.
std::size_t KeptStampCount();

// Entries kept by the calling thread (texts measured or drawn), those of
// them holding a layout (texts drawn from a kept layout), and the pictures
// of lines drawn from them.
std::size_t KeptCount();
std::size_t KeptLayoutCount();
std::size_t KeptPictureCount();
// Empties the calling thread's store.
void Clear();
// Off, every call goes to the painter and nothing is kept (tests and
// benchmarks compare the two); on by default. Per thread.
void SetKeeping(bool on);
} // namespace PlotText
