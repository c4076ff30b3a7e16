/*
 * Checks the scoped drawing helpers against real Qt painters. The pen, brush and font wrappers
 * must change the painter inside their block and restore the earlier object at its end, so each
 * test reads the painter both inside and after the block. The CMemDC tests compare pixels of the
 * target before and after the copy, and check that a PDF target gets no off-screen image.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "ui/autogdiobj.h"

using namespace AutoGdiObj;

namespace
{
// Fonts and PDF output need a QGuiApplication. Qt keeps references to argc and argv, hence the
// statics, and an application that already exists is reused because only one may exist per
// process.
void EnsureGuiApp()
{
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance())
        new QGuiApplication(argc, argv);
}
} // namespace

TEST(AutoGdiObj, WrappersPutThePreviousObjectBack)
{
    QImage image(10, 10, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setBrush(Qt::red);
    // A width of 3 differs from the wrapper's 2, so the check after the block can tell a restored
    // pen from a leftover one.
    p.setPen(QPen(Qt::green, 3));
    {
        CAutoPen pen(&p, PS_DOT, 2, Qt::blue);
        EXPECT_EQ(p.pen().style(), Qt::DotLine);
        EXPECT_EQ(p.pen().width(), 2);
        CAutoStockObj nullBrush(&p, NULL_BRUSH);
        EXPECT_EQ(p.brush().style(), Qt::NoBrush);
    }
    EXPECT_EQ(p.pen().color(), QColor(Qt::green));
    EXPECT_EQ(p.brush().color(), QColor(Qt::red));
    EXPECT_EQ(p.pen().width(), 3);
    {
        CAutoStockObj nullPen(&p, NULL_PEN);
        EXPECT_EQ(p.pen().style(), Qt::NoPen);
    }
    // The pen made from a colour and a width is solid by default, so SolidLine shows that the null
    // pen is gone.
    EXPECT_EQ(p.pen().style(), Qt::SolidLine);
}

TEST(AutoGdiObj, FontIsSelectedForTheScope)
{
    EnsureGuiApp();
    QImage image(10, 10, QImage::Format_ARGB32);
    QPainter p(&image);
    const QFont before = p.font();
    {
        // The negative height asks for a size in pixels, so -24 has to come out as pixelSize 24;
        // weight 700 is bold.
        CAutoFont font(&p, -24, "DejaVu Sans", 700);
        EXPECT_EQ(p.font().pixelSize(), 24);
        EXPECT_EQ(p.font().weight(), QFont::Bold);
    }
    EXPECT_EQ(p.font(), before);
}

TEST(CMemDC, PaintsOffScreenThenCopiesTheRectangle)
{
    QImage target(20, 20, QImage::Format_ARGB32);
    target.fill(Qt::white);
    {
        QPainter p(&target);
        // Set before CMemDC is created; the pixels that are not drawn on are expected to take this
        // colour.
        p.setBackground(QColor(0, 0, 255));
        {
            CMemDC mem(&p, QRect(5, 5, 10, 10));
            EXPECT_TRUE(mem.IsOffScreen());
            mem->fillRect(QRect(5, 5, 2, 2), Qt::red);
            // Nothing reaches the target before the end of the scope.
            EXPECT_EQ(target.pixelColor(5, 5), QColor(Qt::white));
        }
    }
    EXPECT_EQ(target.pixelColor(5, 5), QColor(Qt::red));
    // The red square covers only 5 and 6 in each direction, so 7,7 shows the fill. The rectangle
    // starts at 5 and is 10 wide, which makes 14 the last pixel inside and 15 the first outside.
    EXPECT_EQ(target.pixelColor(7, 7), QColor(0, 0, 255)); // background fill
    EXPECT_EQ(target.pixelColor(14, 14), QColor(0, 0, 255));
    EXPECT_EQ(target.pixelColor(4, 4), QColor(Qt::white)); // outside the rectangle
    EXPECT_EQ(target.pixelColor(15, 15), QColor(Qt::white));
}

TEST(CMemDC, PrintingTargetIsDrawnIntoDirectly)
{
    EnsureGuiApp();
    QTemporaryDir dir;
    QPdfWriter pdf(dir.filePath("out.pdf"));
    QPainter p(&pdf);
    CMemDC mem(&p, QRect(0, 0, 100, 100));
    EXPECT_TRUE(CMemDC::IsPrinting(&p));
    EXPECT_FALSE(mem.IsOffScreen());
    EXPECT_EQ(mem.Dc(), &p);
}
