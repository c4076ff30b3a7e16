#include "ui/keyskins.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <mutex>

namespace
{
QImage NewImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// A key face: a vertical gradient with a one-pixel bevel, raised (light at
// top-left) or sunken (dark at top-left).
QImage KeyFace(int w, int h, QColor top, QColor bottom, bool raised)
{
    QImage image = NewImage(w, h);
    QPainter p(&image);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(QRect(0, 0, w, h), g);
    const QColor light = top.lighter(140);
    const QColor dark = bottom.darker(170);
    p.setPen(raised ? light : dark);
    p.drawLine(0, 0, w - 1, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(raised ? dark : light);
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    p.setPen(raised ? light.darker(110) : dark.lighter(120));
    p.drawLine(1, 1, w - 2, 1);
    p.drawLine(1, 1, 1, h - 2);
    return image;
}

QImage Box(QColor fill, QColor frame)
{
    QImage image = NewImage(105, 21);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(frame);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 104, 20), 3, 3);
    return image;
}

QImage Polygon(int w, int h, std::initializer_list<QPointF> points, QColor colour)
{
    QImage image = NewImage(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPolygon(QPolygonF(QList<QPointF>(points)));
    return image;
}

QImage Dot(QColor colour)
{
    QImage image = NewImage(10, 10);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(1, 1, 8, 8));
    return image;
}

QImage Stroke(int w, int h, std::initializer_list<QPointF> points, QColor colour, double width)
{
    QImage image = NewImage(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF(QList<QPointF>(points)));
    return image;
}

QImage Cross(QColor colour)
{
    QImage image = NewImage(20, 18);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 3), QPointF(16, 15));
    p.drawLine(QPointF(16, 3), QPointF(4, 15));
    return image;
}

QImage Draw(int id)
{
    const QColor titleTop(40, 70, 130), titleBottom(20, 40, 90);
    const QColor lightTop(236, 236, 236), lightBottom(196, 196, 196);
    const QColor darkTop(112, 112, 112), darkBottom(72, 72, 72);
    switch (id)
    {
    case 106:
        return KeyFace(150, 56, titleTop, titleBottom, true);
    case 107:
        return KeyFace(150, 56, titleBottom, titleTop.darker(120), false);
    case 108:
        return Box(QColor(150, 170, 200), QColor(60, 80, 120));
    case 109:
        return Box(QColor(250, 250, 250), QColor(140, 140, 140));
    case 110:
        return Box(QColor(60, 60, 60), QColor(30, 30, 30));
    case 111:
        return KeyFace(150, 34, QColor(210, 210, 210), QColor(170, 170, 170), true);
    case 116:
        return KeyFace(150, 34, QColor(150, 150, 150), QColor(185, 185, 185), false);
    case 112:
        return KeyFace(150, 56, darkBottom, darkTop, false);
    case 113:
        return KeyFace(150, 56, lightTop, lightBottom, true);
    case 114:
        return KeyFace(150, 56, darkTop, darkBottom, true);
    case 115:
    {
        QImage image = NewImage(150, 3);
        image.fill(QColor(40, 80, 170));
        return image;
    }
    case 117:
        return Polygon(8, 12, {{7, 1}, {7, 11}, {1, 6}}, QColor(255, 255, 255));
    case 120:
        return Polygon(8, 12, {{1, 1}, {1, 11}, {7, 6}}, QColor(60, 60, 60));
    case 121:
        return Polygon(8, 12, {{1, 1}, {1, 11}, {7, 6}}, QColor(245, 245, 245));
    case 118:
        return Polygon(19, 11, {{1, 10}, {18, 10}, {9.5, 1}}, QColor(50, 50, 50));
    case 119:
        return Polygon(19, 11, {{1, 1}, {18, 1}, {9.5, 10}}, QColor(50, 50, 50));
    case 122:
        return Dot(QColor(250, 250, 250));
    case 123:
        return Dot(QColor(40, 40, 40));
    case 762:
        return Stroke(10, 16, {{1.5, 8}, {4, 13}, {8.5, 2}}, QColor(30, 30, 30), 2);
    case 763:
        return Stroke(10, 16, {{1.5, 8}, {4, 13}, {8.5, 2}}, QColor(250, 250, 250), 2);
    case 274:
    case 275:
        return Cross(QColor(220, 30, 30));
    case 276:
    case 277:
        return Stroke(30, 27, {{4, 14}, {11, 22}, {26, 4}}, QColor(30, 170, 50), 4);
    default:
        return QImage();
    }
}
} // namespace

std::array<QImage, kKeySkinImageCount> g_KeySkinImages;

namespace
{
constexpr std::array<int, 24> kKeySkinIds{106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117,
                                          118, 119, 120, 121, 122, 123, 274, 275, 276, 277, 762, 763};
static_assert(kKeySkinIds.size() <= kKeySkinImageCount);
} // namespace

const QImage& KeySkin(int id)
{
    static const QImage none;
    static std::mutex lock;
    static std::array<bool, kKeySkinImageCount> drawn{};
    const auto it = std::find(kKeySkinIds.begin(), kKeySkinIds.end(), id);
    if (it == kKeySkinIds.end())
        return none;
    const auto slot = size_t(it - kKeySkinIds.begin());
    std::lock_guard guard(lock);
    if (!drawn[slot])
    {
        g_KeySkinImages[slot] = Draw(id);
        drawn[slot] = true;
    }
    return g_KeySkinImages[slot];
}

namespace
{
using Op = SkinDrawOp;

Op Pic(int id, int x, int y)
{
    return {Op::Picture, id, x, y, Op::TextColour};
}
Op Text(Op::Kind kind, Op::Colour colour)
{
    return {kind, 0, 0, 0, colour};
}

// Which column of the style table a drawing falls into.
enum Column
{
    Normal,
    Focused,
    Pressed,
    Disabled,
};
} // namespace

std::vector<SkinDrawOp> SkinDrawPlan(int style, int state, bool focus, bool check, bool hasValue, int width)
{
    Column col = Normal;
    if (state == kDrawDisabled)
        col = Disabled;
    else if (state == kDrawPressed)
        col = Pressed;
    else if (focus)
        col = Focused;

    const int arrowX = width - 13;
    std::vector<Op> ops;
    auto face = [&](int normal, int focused, int pressed, int disabled)
    {
        const int id[] = {normal, focused, pressed, disabled};
        ops.push_back(Pic(id[col], 0, 0));
    };
    // Colour of the texts: text colour, white when focused, grey when disabled.
    const Op::Colour lit = col == Focused ? Op::White : col == Disabled ? Op::Grey : Op::TextColour;
    auto dot = [&](int x, int id)
    {
        if (check)
            ops.push_back(Pic(id, x, 22));
    };
    auto lightDot = [&](int x) { dot(x, 123); };
    auto darkDot = [&](int x) { dot(x, 122); };
    auto arrow = [&](bool pressedLow)
    {
        const bool light = col == Normal || col == Disabled;
        ops.push_back(Pic(light ? 120 : 121, arrowX, pressedLow && col == Pressed ? 21 : 22));
    };
    auto box = [&] { ops.push_back(Pic(col == Normal || col == Disabled ? 109 : 110, 22, 25)); };
    auto valueAndCaption = [&](Op::Kind valueKind)
    {
        box();
        ops.push_back(Text(valueKind, lit));
        ops.push_back(Text(Op::CaptionUp, lit));
    };

    switch (style)
    {
    case 1:
    case 2:
    case 3:
    case 4:
        if (col == Disabled)
            break;
        ops.push_back(Pic(col == Pressed ? 107 : 106, 0, 0));
        if (style == 3 || style == 4)
            ops.push_back(Pic(117, 5, 22));
        if (style == 2 || style == 4)
        {
            ops.push_back(Pic(108, 22, 25));
            ops.push_back(Text(Op::ValueInBox, Op::TextColour));
            ops.push_back(Text(Op::CaptionUp, Op::TextColour));
        }
        else
        {
            ops.push_back(Text(Op::Caption, Op::TextColour));
        }
        break;
    case 5:
        face(113, 114, 112, 113);
        arrow(false);
        ops.push_back(Text(Op::Caption, lit));
        break;
    case 6:
        face(113, 114, 112, 113);
        arrow(true);
        valueAndCaption(Op::ValueInBox);
        break;
    case 7:
    case 10:
        if (col == Disabled)
            break;
        face(113, 114, 112, 113);
        if (col == Normal)
            lightDot(3);
        else
            darkDot(5);
        arrow(true);
        if (style == 7 && hasValue)
            valueAndCaption(Op::ValueInBox);
        else
            ops.push_back(Text(Op::Caption, lit));
        break;
    case 8:
    case 13:
        face(113, 114, 112, 113);
        valueAndCaption(style == 13 ? Op::StateTextInBox : Op::ValueInBox);
        break;
    case 9:
        face(113, 114, 112, 113);
        if (col == Normal || col == Disabled)
            lightDot(5);
        else
            darkDot(5);
        ops.push_back(Text(Op::Caption, lit));
        break;
    case 11:
        face(113, 114, 112, 113);
        if (col == Normal)
            lightDot(3);
        else if (col == Focused)
            darkDot(5);
        else if (col == Pressed)
            darkDot(3);
        else
            lightDot(5);
        valueAndCaption(Op::ValueInBox);
        break;
    case 12:
    case 28:
    {
        if (col == Disabled)
            break;
        face(113, 114, 112, 113);
        if (col == Normal)
            lightDot(3);
        else
            darkDot(col == Focused ? 5 : 3);
        const int y = style == 12 ? 7 : 16;
        ops.push_back(Pic(col == Normal ? kOwnNormalPicture : kOwnPressedPicture, 22, y));
        if (style == 28)
            ops.push_back(Text(Op::Caption, lit));
        break;
    }
    case 14:
        ops.push_back(Pic(115, 0, 0));
        break;
    case 15:
    case 16:
        if (col == Disabled)
            break;
        ops.push_back(Pic(col == Pressed ? 116 : 111, 0, 0));
        ops.push_back(Pic(style == 15 ? 118 : 119, 65, 10));
        break;
    case 19:
    case 21:
    case 22:
        if (col == Disabled)
            break;
        ops.push_back(Text(Op::Caption, col == Pressed ? Op::White : Op::TextColour));
        break;
    case 20:
        ops.push_back(Text(Op::Caption, Op::White));
        break;
    case 25:
    case 26:
    {
        const int light = style == 25 ? 277 : 275;
        const int dark = style == 25 ? 276 : 274;
        face(113, 114, 112, 113);
        ops.push_back(Pic(col == Pressed ? dark : light, 5, 17));
        ops.push_back(Text(Op::Caption, lit));
        break;
    }
    case 27:
        if (col == Disabled && focus)
        {
            ops.push_back(Pic(114, 0, 0));
            ops.push_back(Text(Op::Caption, Op::White));
            break;
        }
        face(113, 114, 112, 113);
        ops.push_back(Text(Op::Caption, lit));
        break;
    case 29:
        face(113, 114, 112, 113);
        if (check)
            ops.push_back(Pic(col == Normal || col == Disabled ? 762 : 763, 10, 22));
        ops.push_back(Text(Op::Caption, lit));
        break;
    default:
        // 17, 18, 23, 24: skin pictures that are never loaded; others: nothing.
        break;
    }
    return ops;
}
