// Marker glyphs and arrows drawn from kept pixels, and their numbers from
// kept stamps, against the painter's own drawing of them: the same pixels on
// plain and patterned images, through moved, clipped, scaled, smoothed and
// blending painters, at the image's edges, in the image formats a graph
// paints into, alone and in a scope.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plot/graphview.h"
#include "plot/plotpen.h"
#include "plot/plottext.h"
#include "plot/solidshapes.h"
#include "plottest.h"
#include "ui/fontfaces.h"

namespace
{
constexpr int kSide = 72;

// Black, or stripes and steps of colours (what traces and grids leave).
void FillGround(QImage& image, bool patterned)
{
    image.fill(QColor(Qt::black));
    if (!patterned)
        return;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((x + 2 * y) % 5 == 0 || y % 7 == 0)
                image.setPixelColor(x, y, QColor((x * 37) & 255, (y * 53) & 255, ((x + y) * 11) & 255));
}

struct PainterSetup
{
    const char* name;
    std::function<void(QPainter&)> apply;
};

class SolidShapesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsurePlotApp();
        SolidShapes::SetKeeping(true);
        SolidShapes::Clear();
    }
    void TearDown() override
    {
        SolidShapes::SetKeeping(true);
        SolidShapes::Clear();
    }
};
} // namespace

TEST_F(SolidShapesTest, KeptShapesSetThePixelsThePainterSets)
{
    CGraphView graph(0, 0, nullptr);
    const PainterSetup painters[] = {
        {"plain", [](QPainter&) {}},
        {"moved", [](QPainter& p) { p.translate(3, -5); }},
        {"moved by part of a pixel", [](QPainter& p) { p.translate(0.5, 0.25); }},
        {"scaled", [](QPainter& p) { p.scale(1.5, 1.25); }},
        {"clipped", [](QPainter& p) { p.setClipRect(QRect(10, 12, 50, 44)); }},
        {"moved and clipped",
         [](QPainter& p)
         {
             p.translate(7, 2);
             p.setClipRect(QRect(0, 0, 40, 40));
         }},
        {"clipped to two rectangles",
         [](QPainter& p) { p.setClipRegion(QRegion(0, 0, 30, 72) + QRegion(40, 0, 32, 72)); }},
        {"clipped to a circle",
         [](QPainter& p)
         {
             QPainterPath circle;
             circle.addEllipse(QPointF(36, 36), 30, 30);
             p.setClipPath(circle);
         }},
        {"smoothed", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }},
        {"half opaque", [](QPainter& p) { p.setOpacity(0.5); }},
        {"xor", [](QPainter& p) { p.setCompositionMode(QPainter::RasterOp_SourceXorDestination); }},
    };
    const QImage::Format formats[] = {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32,
                                      QImage::Format_ARGB32};
    // Inside, over the edges and outside the image and the clips.
    const QPoint anchors[] = {{36, 36}, {3, 4}, {68, 70}, {36, 0}, {-6, 30}, {36, 80}, {11, 13}, {60, 57}};
    // Glyph kinds with their numbers, and arrows.
    struct Shape
    {
        int kind;   // a marker glyph's, or -1 for an arrow
        int number; // the glyph's marker, or the arrow's direction
    };
    const Shape shapes[] = {{2, 1},  {2, 16}, {2, 17}, {3, 4}, {3, 0}, {4, 0}, {5, 0}, {6, 3},
                            {1, 0},  {7, 0},  {-1, 0}, {-1, 1}, {-1, 2}, {-1, 3}};
    const COLORREF colors[] = {RGB(255, 255, 0), RGB(0, 0, 0), RGB(128, 64, 200)};

    auto drawOnce = [&](const PainterSetup& how, QImage::Format format, bool patterned, const Shape& shape,
                        QPoint at, COLORREF color, bool kept, bool scoped = false)
    {
        QImage image(kSide, kSide, format);
        FillGround(image, patterned);
        SolidShapes::SetKeeping(kept);
        {
            QPainter p(&image);
            p.setFont(FontForFace("Kelta Lucida", 16, 400));
            how.apply(p);
            std::optional<SolidShapes::Scope> scope;
            if (scoped)
                scope.emplace(&p);
            if (shape.kind >= 0)
                graph.DrawMarkerGlyph(&p, at.x(), at.y(), color, shape.number, shape.kind);
            else
                CGraphView::DrawArrowGlyph(&p, at.x(), at.y(), color, shape.number);
        }
        SolidShapes::SetKeeping(true);
        return image;
    };

    int compared = 0;
    std::size_t keptMost = 0;
    for (const PainterSetup& how : painters)
        for (QImage::Format format : formats)
            for (bool patterned : {false, true})
                for (const Shape& shape : shapes)
                    for (QPoint at : anchors)
                        for (COLORREF color : colors)
                        {
                            const QImage painter = drawOnce(how, format, patterned, shape, at, color, false);
                            // The first draw keeps the shape, the others draw
                            // from what was kept, alone and in a scope.
                            for (int pass = 0; pass < 3; ++pass)
                                ASSERT_TRUE(drawOnce(how, format, patterned, shape, at, color, true, pass == 2) ==
                                            painter)
                                    << how.name << " format " << int(format) << (patterned ? " patterned" : "")
                                    << " kind " << shape.kind << " number " << shape.number << " at " << at.x()
                                    << "," << at.y() << " colour " << std::hex << color << " pass " << pass;
                            keptMost = std::max(keptMost, SolidShapes::KeptCount());
                            ++compared;
                        }
    EXPECT_EQ(compared, int(std::size(painters) * std::size(formats) * 2 * std::size(shapes) *
                            std::size(anchors) * std::size(colors)));
    // Shapes were kept for the painters that set plain pixels.
    EXPECT_GT(keptMost, 0u);
}

TEST_F(SolidShapesTest, AShapeThatBlendsIsLeftToThePainter)
{
    // A smoothed line blends with what is under it: kept, it would show the
    // ground it was first drawn on.
    const auto smoothed = [](QPainter* p, QPoint at) { p->drawLine(QPointF(at), QPointF(at) + QPointF(9.5, 3.3)); };
    for (bool kept : {true, false})
    {
        SolidShapes::SetKeeping(kept);
        QImage image = BlackImage(30, 30);
        QImage white(30, 30, QImage::Format_ARGB32_Premultiplied);
        white.fill(Qt::white);
        for (QImage* target : {&image, &white})
        {
            QPainter p(target);
            SolidShapes::Draw(&p, 1, QPoint(5, 5), 1, RGB(255, 0, 0),
                              [&](QPainter* q, QPoint at)
                              {
                                  q->setRenderHint(QPainter::Antialiasing);
                                  smoothed(q, at);
                                  q->setRenderHint(QPainter::Antialiasing, false);
                              });
        }
        QImage expected = BlackImage(30, 30);
        QImage expectedWhite(30, 30, QImage::Format_ARGB32_Premultiplied);
        expectedWhite.fill(Qt::white);
        for (QImage* target : {&expected, &expectedWhite})
        {
            QPainter p(target);
            CPlotPen pen(&p, 1, RGB(255, 0, 0));
            p.setRenderHint(QPainter::Antialiasing);
            smoothed(&p, QPoint(5, 5));
        }
        EXPECT_TRUE(image == expected) << kept;
        EXPECT_TRUE(white == expectedWhite) << kept;
    }
}

TEST_F(SolidShapesTest, MarkerNumbersKeptAsStampsPaintAsThePainterDoes)
{
    // Frames of many numbered glyphs, the painter drawing everything itself
    // against the kept shapes, texts and stamps: from the third frame on
    // the numbers come from their pictures, and later ones from stamps.
    const PainterSetup painters[] = {
        {"plain", [](QPainter&) {}},
        {"moved", [](QPainter& p) { p.translate(3, -5); }},
        {"moved by part of a pixel", [](QPainter& p) { p.translate(0.5, 0.25); }},
        {"scaled", [](QPainter& p) { p.scale(1.5, 1.25); }},
        {"moved and clipped",
         [](QPainter& p)
         {
             p.translate(7, 2);
             p.setClipRect(QRect(10, 20, 90, 70));
         }},
        {"smoothed", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing); }},
        {"texts not smoothed", [](QPainter& p) { p.setRenderHint(QPainter::TextAntialiasing, false); }},
        {"half opaque", [](QPainter& p) { p.setOpacity(0.5); }},
        {"right to left", [](QPainter& p) { p.setLayoutDirection(Qt::RightToLeft); }},
    };
    const QImage::Format formats[] = {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32,
                                      QImage::Format_ARGB32};
    // Inside, with the number above the image's top or below its bottom,
    // over the left and right edges and outside.
    const QPoint anchors[] = {{60, 60}, {30, 45}, {90, 75},  {40, 8},   {70, 110},
                              {2, 60},  {-3, 50}, {128, 40}, {150, 60}, {60, -30}};
    struct Numbered
    {
        int kind;
        int number;
    };
    const Numbered glyphs[] = {{2, 1}, {2, 2}, {2, 4}, {2, 16}, {3, 1}, {3, 3}, {3, 16}};
    const COLORREF colors[] = {RGB(255, 255, 0), RGB(128, 64, 200)};
    // The painter's font gives the number's box (a text of the smaller one is
    // clipped to it, and left to the painter).
    const QFont fonts[] = {FontForFace("Kelta Lucida", 16, 400), FontForFace("Verdana", 24, 400),
                           FontForFace("Verdana", 32, 400)};
    CGraphView graph(0, 0, nullptr);
    const int fontSize = CGraphView::GetMarkerFontSize();

    auto frame =
        [&](const PainterSetup& how, QImage::Format format, const QFont& font, bool kept, bool scoped)
    {
        QImage image(150, 120, format);
        FillGround(image, true);
        SolidShapes::SetKeeping(kept);
        PlotText::SetKeeping(kept);
        {
            QPainter p(&image);
            p.setFont(font);
            how.apply(p);
            std::optional<SolidShapes::Scope> scope;
            if (scoped)
                scope.emplace(&p);
            for (const Numbered& g : glyphs)
                for (COLORREF color : colors)
                    for (QPoint at : anchors)
                        graph.DrawMarkerGlyph(&p, at.x() + 3 * g.kind, at.y(), color, g.number, g.kind);
        }
        SolidShapes::SetKeeping(true);
        PlotText::SetKeeping(true);
        return image;
    };

    // Every painter, format, painter font and marker font size painted in
    // turn, so that each frame finds the stamps the others kept.
    struct Case
    {
        const PainterSetup* how;
        QImage::Format format;
        const QFont* font;
        int markerFont;
        QImage painter;
    };
    std::vector<Case> cases;
    for (int markerFont : {fontSize, 16})
        for (const PainterSetup& how : painters)
            for (QImage::Format format : formats)
                for (const QFont& font : fonts)
                {
                    CGraphView::SetMarkerFontSize(markerFont);
                    cases.push_back(
                        {&how, format, &font, markerFont, frame(how, format, font, false, false)});
                }
    std::size_t stampsMost = 0;
    for (int pass = 0; pass < 6; ++pass)
        for (const Case& c : cases)
        {
            CGraphView::SetMarkerFontSize(c.markerFont);
            ASSERT_TRUE(frame(*c.how, c.format, *c.font, true, pass % 2 == 1) == c.painter)
                << c.how->name << " format " << int(c.format) << " font " << c.font->pixelSize()
                << " marker font " << c.markerFont << " frame " << pass;
            stampsMost = std::max(stampsMost, PlotText::KeptStampCount());
        }
    CGraphView::SetMarkerFontSize(fontSize);
    // The plain painters kept their numbers as stamps.
    EXPECT_GT(stampsMost, 0u);

    // Hovering, the number under the cursor is underlined, kept stamps or
    // not: the one of marker 1 above the glyph at 66,60, measured in the
    // larger font.
    const QImage stamped = frame(painters[0], formats[0], fonts[1], true, true);
    ASSERT_GT(PlotText::KeptStampCount(), 0u);
    graph.SetHover(1);
    const QPoint cursor(64, 30);
    graph.SetCursorOverride(&cursor);
    const QImage painter = frame(painters[0], formats[0], fonts[1], false, true);
    EXPECT_FALSE(painter == stamped);
    EXPECT_TRUE(frame(painters[0], formats[0], fonts[1], true, true) == painter);
    graph.SetHover(0);
    graph.SetCursorOverride(nullptr);
    CGraphView::SetMarkerFontSize(fontSize);
}

TEST(PlotPen, SelectsTheThinFlatEndedPenAndPutsThePreviousBack)
{
    QImage image = BlackImage(4, 4);
    QPainter p(&image);
    const QPen previous(QBrush(Qt::blue), 3, Qt::DashLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(previous);
    for (int width : {0, 1, 2})
    {
        {
            CPlotPen pen(&p, width, RGB(10, 20, 30));
            QPen expected(QColor(10, 20, 30));
            expected.setWidth(width <= 1 ? 1 : width);
            expected.setCapStyle(Qt::FlatCap);
            EXPECT_EQ(p.pen(), expected) << width;
        }
        EXPECT_EQ(p.pen(), previous);
    }
}
