// Kept text layouts against the painter's own text drawing: the same pixels,
// cell rectangles and widths for every alignment, clipping and line mode,
// in the fonts the graphs use, through a translated and a scaled painter;
// lines drawn from glyph pictures over uneven backgrounds;
// and a graph with markers, limit lines and readouts painted from kept
// layouts, before and after its texts change, against a paint that keeps
// nothing.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

#include "channel_fixture.h"
#include "core/globals.h"
#include "plot/channelwnd.h"
#include "plot/graphview.h"
#include "plot/plottext.h"
#include "plot/solidshapes.h"
#include "plottest.h"
#include "ui/fontfaces.h"
#include "ui/screentext.h"

namespace
{
constexpr QRgb kBackground = 0xff000000;
constexpr QRgb kInk = 0xffffff40;

const char* const kTexts[] = {
    "1",
    "R",
    "Tr12 ",
    "S21 Log Mag 10.00dB/ Ref 0.000dB",
    "-3.2468 dB",
    "1.6000000GHz",
    "Data && Memory",
    "Ch1 & Tr2",
    "two\nlines",
    "three\nline\ntext",
    "tab\there",
    "  spaces both ends  ",
    "\xc2\xb5s 90\xc2\xb0 50\xce\xa9",
    "carriage\rreturn",
};

struct Painter
{
    const char* name;
    QTransform transform;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
};

// Draws a text by the kept layouts or by the painter.
void DrawBy(QPainter& p, const QRect& rect, int flags, const std::string& text, bool kept)
{
    if (kept)
        PlotText::Draw(&p, rect, flags, text);
    else
        p.drawText(rect, flags, ScreenText(text));
}

// Draws one text into a fresh image, by the kept layouts or by the painter.
QImage DrawOnce(const QFont& font, const Painter& how, const QRect& rect, int flags, const std::string& text,
                bool kept)
{
    QImage image(160, 130, QImage::Format_ARGB32_Premultiplied);
    image.fill(kBackground);
    QPainter p(&image);
    p.setTransform(how.transform);
    p.setLayoutDirection(how.direction);
    p.setFont(font);
    p.setPen(QColor::fromRgba(kInk));
    DrawBy(p, rect, flags, text, kept);
    return image;
}

class PlotTextTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsurePlotApp();
        PlotText::SetKeeping(true);
        PlotText::Clear();
    }
    void TearDown() override
    {
        PlotText::SetKeeping(true);
        PlotText::Clear();
    }
};
} // namespace

TEST_F(PlotTextTest, KeptLayoutsDrawMeasureAndBoundAsThePainterDoes)
{
    const QFont fonts[] = {FontForFace("Kelta Lucida", 24, 400), FontForFace("Kelta Lucida", 16, 400),
                           FontForFace("Verdana", 19, 700), FontForFace("Courier New", -13, 400)};
    const Painter painters[] = {{"plain", QTransform()},
                                {"translated", QTransform::fromTranslate(3, 5)},
                                {"scaled", QTransform::fromScale(1.5, 1.25)},
                                {"left to right", QTransform(), Qt::LeftToRight}};
    // Rectangles narrower, shorter, just as tall as and larger than the
    // texts, at odd and even sizes.
    const QRect rects[] = {QRect(4, 6, 10, 13), QRect(5, 5, 41, 24), QRect(2, 3, 120, 12),
                           QRect(9, 2, 97, 61), QRect(0, 0, 1, 1)};
    const int horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
    const int vertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
    const int modes[] = {0, Qt::TextSingleLine, Qt::TextDontClip, Qt::TextSingleLine | Qt::TextDontClip};

    int compared = 0;
    for (const QFont& font : fonts)
        for (const char* text : kTexts)
            for (const Painter& how : painters)
                for (const QRect& rect : rects)
                    for (int h : horizontal)
                        for (int v : vertical)
                            for (int mode : modes)
                            {
                                const int flags = h | v | mode;
                                const QImage painter = DrawOnce(font, how, rect, flags, text, false);
                                // The first draw lays the text out, the second
                                // draws from what was kept.
                                for (int pass = 0; pass < 2; ++pass)
                                    ASSERT_TRUE(DrawOnce(font, how, rect, flags, text, true) == painter)
                                        << font.family().toStdString() << " " << font.pixelSize() << "px \""
                                        << text << "\" " << how.name << " rect " << rect.x() << ","
                                        << rect.y() << " " << rect.width() << "x" << rect.height()
                                        << " flags " << std::hex << flags << " pass " << pass;
                                ++compared;
                            }
    EXPECT_EQ(compared, 4 * int(std::size(kTexts)) * 4 * 5 * 3 * 3 * 4);
    // Every text was drawn from a layout of its own in each font, line mode
    // and direction, none by the painter.
    EXPECT_EQ(PlotText::KeptLayoutCount(), 4 * std::size(kTexts) * 2 * 2);

    // Cell rectangles and widths, measured twice.
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    for (const QFont& font : fonts)
    {
        p.setFont(font);
        const QFontMetrics fm = p.fontMetrics();
        for (const char* text : kTexts)
        {
            const QString s = ScreenText(text);
            for (int pass = 0; pass < 2; ++pass)
            {
                EXPECT_EQ(PlotText::Advance(&p, text), fm.horizontalAdvance(s)) << text;
                for (const QRect& rect : rects)
                    for (int h : horizontal)
                        for (int v : vertical)
                            for (int mode : modes)
                                EXPECT_EQ(PlotText::BoundingRect(&p, rect, h | v | mode, text),
                                          fm.boundingRect(rect, h | v | mode, s))
                                    << text << " flags " << std::hex << (h | v | mode);
            }
        }
    }
}

namespace
{
// A background of uneven colours (opaque, as the graphs' images are), made
// once.
const QImage& Background(QImage::Format format)
{
    static const QImage argb = [] {
        QImage image(160, 130, QImage::Format_ARGB32_Premultiplied);
        std::uint32_t state = 12345;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
            {
                state = state * 1664525u + 1013904223u;
                // Slow gradients with noise on top.
                const int r = (x * 3 + int(state >> 28)) & 0xff, g = (y * 5 + int((state >> 20) & 0x3f)) & 0xff;
                image.setPixel(x, y, qRgb(r, g, int(state >> 24)));
            }
        return image;
    }();
    static const QImage rgb = argb.convertToFormat(QImage::Format_RGB32);
    return format == QImage::Format_RGB32 ? rgb : argb;
}

struct Target
{
    const char* name;
    QTransform transform;
    QRect clip; // of the painter, none when empty
};

QImage DrawOver(QImage::Format format, const QFont& font, QRgb color, const Target& how, const QRect& rect,
                int flags, const std::string& text, bool kept)
{
    QImage image = Background(format).copy();
    QPainter p(&image);
    p.setTransform(how.transform);
    if (!how.clip.isEmpty())
        p.setClipRect(how.clip);
    p.setFont(font);
    p.setPen(QColor::fromRgba(color));
    DrawBy(p, rect, flags, text, kept);
    return image;
}
} // namespace

// Lines drawn again and again are drawn from pictures of their glyphs,
// blended over the background: the same pixels as the painter's glyphs over
// a background of many levels, in both image formats of the graphs, for
// pen colours the pictures take and one they leave to the glyphs (not
// opaque), through painters moved by whole and by half pixels and clipped.
TEST_F(PlotTextTest, LinesDrawnFromGlyphPicturesBlendAsThePaintersGlyphs)
{
    const QFont fonts[] = {FontForFace("Kelta Lucida", 24, 400), FontForFace("Kelta Lucida", 16, 400),
                           FontForFace("Verdana", 19, 700), FontForFace("Courier New", -13, 400)};
    const QRgb colors[] = {kInk, 0xff00ffff, 0xff808080, 0x80ff00ff};
    const QImage::Format formats[] = {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32};
    const Target targets[] = {{"plain", QTransform(), QRect()},
                              {"moved", QTransform::fromTranslate(3, 5), QRect()},
                              {"moved by half a pixel", QTransform::fromTranslate(2.5, 1.5), QRect()},
                              {"clipped", QTransform::fromTranslate(-6, 2), QRect(20, 10, 70, 40)}};
    const QRect rects[] = {QRect(4, 6, 41, 24), QRect(2, 3, 120, 40), QRect(9, 2, 97, 61)};
    const int flagSets[] = {Qt::AlignLeft | Qt::AlignTop, Qt::AlignHCenter | Qt::AlignVCenter,
                            Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
                            Qt::AlignHCenter | Qt::AlignBottom | Qt::TextDontClip};
    for (const QImage::Format format : formats)
        for (const QFont& font : fonts)
            for (const char* text : kTexts)
                for (const QRgb color : colors)
                    for (const Target& how : targets)
                        for (const QRect& rect : rects)
                            for (const int flags : flagSets)
                            {
                                const QImage painter = DrawOver(format, font, color, how, rect, flags, text, false);
                                // The first draws go by the glyph runs, the
                                // third makes the pictures, later ones use them.
                                for (int pass = 0; pass < 5; ++pass)
                                    ASSERT_TRUE(DrawOver(format, font, color, how, rect, flags, text, true) ==
                                                painter)
                                        << font.family().toStdString() << " " << font.pixelSize() << "px \""
                                        << text << "\" colour " << std::hex << color << " format " << format
                                        << " " << how.name << " rect " << std::dec << rect.x() << "," << rect.y()
                                        << " " << rect.width() << "x" << rect.height() << " flags " << std::hex
                                        << flags << " pass " << pass;
                            }
    // Most lines were drawn from pictures.
    EXPECT_GT(PlotText::KeptPictureCount(), 4 * std::size(kTexts) * 3 * 2);

    // A line drawn twice keeps no picture; the third draw makes one.
    PlotText::Clear();
    for (int draw = 1; draw <= 3; ++draw)
    {
        DrawOver(QImage::Format_ARGB32_Premultiplied, fonts[0], kInk, targets[0], rects[1], flagSets[0],
                 "1.6000000GHz", true);
        EXPECT_EQ(PlotText::KeptPictureCount(), draw < 3 ? 0u : 1u) << "draw " << draw;
    }
}

TEST_F(PlotTextTest, TextsOfAnotherFontOrLineModeAreLaidOutAgain)
{
    QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setFont(FontForFace("Kelta Lucida", 24, 400));
    const int wide = PlotText::Advance(&p, "-3.2468 dB");
    PlotText::Draw(&p, QRect(0, 0, 200, 30), Qt::AlignLeft, "-3.2468 dB");
    EXPECT_EQ(PlotText::KeptCount(), 1u);
    // One entry serves the width and the drawing; another line mode or font
    // is another entry, with its own width.
    PlotText::Draw(&p, QRect(0, 0, 200, 30), Qt::AlignLeft | Qt::TextSingleLine, "-3.2468 dB");
    EXPECT_EQ(PlotText::KeptCount(), 2u);
    p.setFont(FontForFace("Kelta Lucida", 16, 400));
    const int narrow = PlotText::Advance(&p, "-3.2468 dB");
    EXPECT_EQ(PlotText::KeptCount(), 3u);
    EXPECT_LT(narrow, wide);
    EXPECT_EQ(narrow, p.fontMetrics().horizontalAdvance("-3.2468 dB"));

    // The store stays bounded however many texts go through it.
    for (int i = 0; i < 5000; ++i)
        PlotText::Advance(&p, std::to_string(i));
    EXPECT_LE(PlotText::KeptCount(), 2048u);
    EXPECT_GE(PlotText::KeptCount(), 1024u);

    // Nothing is kept while keeping is off.
    PlotText::SetKeeping(false);
    EXPECT_EQ(PlotText::KeptCount(), 0u);
    EXPECT_EQ(PlotText::Advance(&p, "-3.2468 dB"), narrow);
    PlotText::Draw(&p, QRect(0, 0, 200, 30), Qt::AlignLeft, "-3.2468 dB");
    EXPECT_EQ(PlotText::KeptCount(), 0u);
}

TEST_F(PlotTextTest, PageWritersGetTheirTextsFromThePainter)
{
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pdf);
    {
        QPainter p(&writer);
        p.setFont(FontForFace("Kelta Lucida", 24, 400));
        PlotText::Draw(&p, QRect(0, 0, 400, 40), Qt::AlignLeft, "1.6000000GHz");
    }
    EXPECT_EQ(PlotText::KeptLayoutCount(), 0u);
    EXPECT_TRUE(pdf.data().contains("/Font"));
}

namespace
{
class MarkedGraphTest : public ChannelWindowTest
{
  protected:
    void SetUp() override
    {
        ChannelWindowTest::SetUp();
        PlotText::SetKeeping(true);
        PlotText::Clear();
        m_fontSize = CGraphView::GetMarkerFontSize();
        ch = MakeChannel();
        ch->SetStimulusAll(1e9, 3e9, 2e9, 2e9);
        ch->SetSweepPoints(201, true);
        ch->SetTraceCount(2);
        ch->SetActive(1);
        ch->SetMarkerCouple(0);
        {
            std::lock_guard lock(TraceDataCritSect);
            for (int t = 0; t < 2; ++t)
                for (int i = 0; i < 201; ++i)
                {
                    const double x = (i - 100) / 40.0 + 0.3 * t;
                    ch->GetTrace(t)->SetFormattedPoint(i, -40 * x * x / (1 + x * x) - 3 * t);
                }
        }
        for (int t = 0; t < 2; ++t)
        {
            ch->SetActiveTrace(t);
            ch->AddMarkers(3);
            for (int m = 0; m < 3; ++m)
                ch->GetTrace(t)->Markers().SetMarkerStimulus(m, 1.5e9 + 4e8 * m + 1e8 * t);
            ch->UpdateMarkerValues(t);
            CTrace& trace = *ch->GetTrace(t);
            trace.AddLimitSegment({1, 1e9, 3e9, -2.0 - t, -2.0 - t});
            trace.AddLimitSegment({2, 1.6e9, 2.4e9, -30, -30});
            trace.SetLimitLineOn(1);
        }
        ch->SetActiveTrace(0);
        wnd = std::make_unique<CChannelWnd>(ch.get());
        wnd->resize(618, 530);
        wnd->show();
        graph = wnd->Graphs()[0];
    }
    void TearDown() override
    {
        CGraphView::SetMarkerFontSize(m_fontSize);
        PlotText::SetKeeping(true);
        PlotText::Clear();
        wnd.reset();
        ch.reset();
        ChannelWindowTest::TearDown();
    }

    QImage Paint() { return graph->grab().toImage(); }

    // The same graph painted by the painter alone, keeping nothing.
    QImage PaintKeepingNothing()
    {
        PlotText::SetKeeping(false);
        SolidShapes::SetKeeping(false);
        const QImage image = Paint();
        PlotText::SetKeeping(true);
        SolidShapes::SetKeeping(true);
        return image;
    }

    std::unique_ptr<CChannel> ch;
    std::unique_ptr<CChannelWnd> wnd;
    CGraphView* graph = nullptr;
    int m_fontSize = 24;
};
} // namespace

TEST_F(MarkedGraphTest, KeptTextsPaintTheGraphAsAFreshPaintAfterEveryChange)
{
    const QImage first = Paint();
    ASSERT_GT(PlotText::KeptCount(), 10u);
    ASSERT_GT(SolidShapes::KeptCount(), 0u);
    first.save(QString::fromStdString(ArtifactFolder() + "/marked_graph_kept.png"));
    // From the third paint on, the texts are drawn from their glyph pictures.
    for (int paint = 2; paint <= 4; ++paint)
        EXPECT_TRUE(Paint() == first) << "paint " << paint;
    EXPECT_GT(PlotText::KeptPictureCount(), 10u);
    EXPECT_TRUE(PaintKeepingNothing() == first);

    // A marker moves: its readout texts change.
    ch->GetTrace(0)->Markers().SetMarkerStimulus(1, 2.05e9);
    ch->UpdateMarkerValues(0);
    const QImage moved = Paint();
    EXPECT_FALSE(moved == first);
    EXPECT_TRUE(moved == PaintKeepingNothing());

    // The trace gets a title of its own: the legend changes.
    ch->GetTrace(1)->SetTitle("Filter");
    const QImage titled = Paint();
    EXPECT_FALSE(titled == moved);
    EXPECT_TRUE(titled == PaintKeepingNothing());

    // Another marker font size: every marker text in the new size.
    CGraphView::SetMarkerFontSize(16);
    const QImage smaller = Paint();
    EXPECT_FALSE(smaller == titled);
    EXPECT_TRUE(smaller == PaintKeepingNothing());
    smaller.save(QString::fromStdString(ArtifactFolder() + "/marked_graph_small_font.png"));

    // And back: the texts of the first size again, as before.
    CGraphView::SetMarkerFontSize(m_fontSize);
    for (int paint = 1; paint <= 3; ++paint)
        EXPECT_TRUE(Paint() == titled) << "paint " << paint;
}

TEST_F(MarkedGraphTest, AHoveredReadoutNumberIsUnderlinedWhereItsStampIsKept)
{
    // From the third paint on the row numbers are kept as stamps.
    QImage plain;
    for (int paint = 1; paint <= 4; ++paint)
        plain = Paint();
    ASSERT_GT(PlotText::KeptStampCount(), 0u);
    // The cursor over the number of the second marker's row of trace 1.
    const ScreenRect number = ch->GetTrace(0)->Markers().GetReadoutRect(1, 0);
    ASSERT_GT(number.right, number.left);
    const QPoint cursor(number.left + 2, (number.top + number.bottom) / 2);
    graph->SetCursorOverride(&cursor);
    graph->SetHover(1);
    const QImage hovered = Paint();
    EXPECT_FALSE(hovered == plain);
    EXPECT_TRUE(hovered == PaintKeepingNothing());
    graph->SetHover(0);
    graph->SetCursorOverride(nullptr);
    EXPECT_TRUE(Paint() == plain);
}
