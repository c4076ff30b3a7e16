/*
 * Paints the pictures of the soft keys in code and turns a key's style and state into an ordered
 * list of drawing steps. KeySkin looks an id up in kKeySkinIds, has Draw paint it on the first
 * request and keeps the result in g_KeySkinImages at the same index. SkinDrawPlan paints nothing
 * itself: it returns picture ids, positions and text kinds from back to front, so whoever carries
 * out the plan must keep its order or a face would cover the marks and texts.
 */
#include "ui/keyskins.h"

#include "ui/keystyle.h"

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
    // A new QImage holds uninitialised memory, so without this fill the pixels a shape leaves free
    // would show garbage.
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
    // Drawn after the top and left lines, these two own the corners they share with them, at
    // bottom left and top right.
    p.setPen(raised ? dark : light);
    p.drawLine(0, h - 1, w - 1, h - 1);
    p.drawLine(w - 1, 0, w - 1, h - 1);
    // A second, softer line runs inside the top and left edges only. It ends at w - 2 and h - 2,
    // so on a 150 px face it stops at 148 and leaves the outer bevel at 149 untouched.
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
    // The half-pixel offset centres the one-pixel frame on pixels 0 to 104 and 0 to 20, which
    // keeps its straight sides sharp under antialiasing.
    p.drawRoundedRect(QRectF(0.5, 0.5, 104, 20), 3, 3);
    return image;
}

QImage Polygon(int w, int h, std::initializer_list<QPointF> points, QColor colour)
{
    QImage image = NewImage(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Without a pen the shape ends at the given points and is not widened by an outline.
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
    // The circle is 8 px wide and leaves a 1 px margin for its smoothed edge.
    p.drawEllipse(QRectF(1, 1, 8, 8));
    return image;
}

QImage Stroke(int w, int h, std::initializer_list<QPointF> points, QColor colour, double width)
{
    QImage image = NewImage(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Round caps reach half the pen width past the end points, so callers must keep the points
    // that far from the border. The 4 px tick starts at x 4 and therefore begins at x 2.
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
    // Both strokes cross at (10, 9), the centre of the 20 by 18 picture.
    p.drawLine(QPointF(4, 3), QPointF(16, 15));
    p.drawLine(QPointF(16, 3), QPointF(4, 15));
    return image;
}

// Paints the picture for one id from scratch; an id without a case gives a null image. Sizes are
// fixed here, and the coordinates in SkinDrawPlan are chosen to match them, so a change of size
// needs a look at both.
QImage Draw(int id)
{
    const QColor titleTop(40, 70, 130), titleBottom(20, 40, 90);
    const QColor lightTop(236, 236, 236), lightBottom(196, 196, 196);
    const QColor darkTop(112, 112, 112), darkBottom(72, 72, 72);
    switch (SkinPicture(id))
    {
    case SkinPicture::TitleFace:
        return KeyFace(150, 56, titleTop, titleBottom, true);
    case SkinPicture::TitlePressedFace:
        // A pressed face reverses the gradient, dark end on top, and takes the sunken bevel.
        return KeyFace(150, 56, titleBottom, titleTop.darker(120), false);
    case SkinPicture::TitleValueBox:
        return Box(QColor(150, 170, 200), QColor(60, 80, 120));
    case SkinPicture::ValueBox:
        return Box(QColor(250, 250, 250), QColor(140, 140, 140));
    case SkinPicture::ValueBoxLit:
        return Box(QColor(60, 60, 60), QColor(30, 30, 30));
    case SkinPicture::PageKeyFace:
        return KeyFace(150, 34, QColor(210, 210, 210), QColor(170, 170, 170), true);
    case SkinPicture::PageKeyPressedFace:
        return KeyFace(150, 34, QColor(150, 150, 150), QColor(185, 185, 185), false);
    case SkinPicture::KeyPressedFace:
        // These are the focused face's two colours in reverse order, so a pressed key is dark like
        // a focused one but looks sunken.
        return KeyFace(150, 56, darkBottom, darkTop, false);
    case SkinPicture::KeyFace:
        return KeyFace(150, 56, lightTop, lightBottom, true);
    case SkinPicture::KeyFocusedFace:
        return KeyFace(150, 56, darkTop, darkBottom, true);
    case SkinPicture::SeparatorLine:
    {
        QImage image = NewImage(150, 3);
        image.fill(QColor(40, 80, 170));
        return image;
    }
    case SkinPicture::TitleBackArrow:
        return Polygon(8, 12, {{7, 1}, {7, 11}, {1, 6}}, QColor(255, 255, 255));
    case SkinPicture::DarkArrow:
        return Polygon(8, 12, {{1, 1}, {1, 11}, {7, 6}}, QColor(60, 60, 60));
    case SkinPicture::WhiteArrow:
        return Polygon(8, 12, {{1, 1}, {1, 11}, {7, 6}}, QColor(245, 245, 245));
    case SkinPicture::UpTriangle:
        return Polygon(19, 11, {{1, 10}, {18, 10}, {9.5, 1}}, QColor(50, 50, 50));
    case SkinPicture::DownTriangle:
        return Polygon(19, 11, {{1, 1}, {18, 1}, {9.5, 10}}, QColor(50, 50, 50));
    case SkinPicture::WhiteDot:
        return Dot(QColor(250, 250, 250));
    case SkinPicture::BlackDot:
        return Dot(QColor(40, 40, 40));
    case SkinPicture::BlackCheckMark:
        return Stroke(10, 16, {{1.5, 8}, {4, 13}, {8.5, 2}}, QColor(30, 30, 30), 2);
    case SkinPicture::WhiteCheckMark:
        return Stroke(10, 16, {{1.5, 8}, {4, 13}, {8.5, 2}}, QColor(250, 250, 250), 2);
    case SkinPicture::FailCrossPressed:
    case SkinPicture::FailCross:
        // Both ids give the same drawing, yet each has its own entry in the id table and so its
        // own cached copy.
        return Cross(QColor(220, 30, 30));
    case SkinPicture::PassTickPressed:
    case SkinPicture::PassTick:
        return Stroke(30, 27, {{4, 14}, {11, 22}, {26, 4}}, QColor(30, 170, 50), 4);
    default:
        return QImage();
    }
}
} // namespace

std::array<QImage, kKeySkinImageCount> g_KeySkinImages;

namespace
{
// The position of an id in this list is its slot in g_KeySkinImages: TitleFace has slot 0 and
// WhiteCheckMark slot 23. A new case in Draw must be listed here too, or KeySkin answers with the
// empty image.
constexpr std::array<int, 24> kKeySkinIds{
    int(SkinPicture::TitleFace),          int(SkinPicture::TitlePressedFace),
    int(SkinPicture::TitleValueBox),      int(SkinPicture::ValueBox),
    int(SkinPicture::ValueBoxLit),        int(SkinPicture::PageKeyFace),
    int(SkinPicture::KeyPressedFace),     int(SkinPicture::KeyFace),
    int(SkinPicture::KeyFocusedFace),     int(SkinPicture::SeparatorLine),
    int(SkinPicture::PageKeyPressedFace), int(SkinPicture::TitleBackArrow),
    int(SkinPicture::UpTriangle),         int(SkinPicture::DownTriangle),
    int(SkinPicture::DarkArrow),          int(SkinPicture::WhiteArrow),
    int(SkinPicture::WhiteDot),           int(SkinPicture::BlackDot),
    int(SkinPicture::FailCrossPressed),   int(SkinPicture::FailCross),
    int(SkinPicture::PassTickPressed),    int(SkinPicture::PassTick),
    int(SkinPicture::BlackCheckMark),     int(SkinPicture::WhiteCheckMark),
};
// KeySkin uses the list position unchecked as an index into the image array and the drawn flags,
// so the list may not outgrow them.
static_assert(kKeySkinIds.size() <= kKeySkinImageCount);
} // namespace

// Returns a reference into static storage, so it stays valid while the program runs. Unknown ids
// share one empty image.
const QImage& KeySkin(int id)
{
    static const QImage none;
    static std::mutex lock;
    static std::array<bool, kKeySkinImageCount> drawn{};
    const auto it = std::find(kKeySkinIds.begin(), kKeySkinIds.end(), id);
    if (it == kKeySkinIds.end())
        return none;
    const auto slot = size_t(it - kKeySkinIds.begin());
    // The lock covers both the test and the drawing, so two threads asking for the same picture at
    // once cannot both write the slot. Once drawn, a slot is not written here again.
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

Op Pic(SkinPicture id, int x, int y)
{
    // The colour only fills the field, as a picture brings its own.
    return {Op::Picture, int(id), x, y, Op::TextColour};
}
Op Text(Op::Kind kind, Op::Colour colour)
{
    // A text carries no coordinates; its kind tells where it belongs.
    return {kind, 0, 0, 0, colour};
}

// Which column of the style table a drawing falls into.
enum Column
{
    // The order must match the id array in the face lambda below, which is indexed by this value.
    Normal,
    Focused,
    Pressed,
    Disabled,
};
} // namespace

// Reduces state and focus to one column, then lets the style append face, marks, value box and
// texts in that order. An empty plan means nothing is drawn, which is how several styles treat a
// disabled key.
std::vector<SkinDrawOp> SkinDrawPlan(int style, int state, bool focus, bool check, bool hasValue, int width)
{
    Column col = Normal;
    // Disabled outranks pressed, and pressed outranks focus, so a focused key that is held down
    // gets the pressed look.
    if (state == kDrawDisabled)
        col = Disabled;
    else if (state == kDrawPressed)
        col = Pressed;
    else if (focus)
        col = Focused;

    // For a key 150 px wide this is 137: the 8 px arrow covers 137 to 144 and leaves 5 px to the
    // edge.
    const int arrowX = width - 13;
    std::vector<Op> ops;
    auto face = [&](SkinPicture normal, SkinPicture focused, SkinPicture pressed, SkinPicture disabled)
    {
        const SkinPicture id[] = {normal, focused, pressed, disabled};
        ops.push_back(Pic(id[col], 0, 0));
    };
    // The face of an ordinary key: the normal face also when disabled.
    auto keyFace = [&]
    {
        // Since the disabled face equals the normal one, the grey text is what sets a disabled key
        // apart.
        face(SkinPicture::KeyFace, SkinPicture::KeyFocusedFace, SkinPicture::KeyPressedFace,
             SkinPicture::KeyFace);
    };
    // Colour of the texts: text colour, white when focused, grey when disabled.
    const Op::Colour lit = col == Focused ? Op::White : col == Disabled ? Op::Grey : Op::TextColour;
    auto dot = [&](int x, SkinPicture id)
    {
        if (check)
            ops.push_back(Pic(id, x, 22));
    };
    // The names refer to the face, not the dot: a light face gets the black dot, a dark face the
    // white one. Neither draws anything unless check is set.
    auto lightDot = [&](int x) { dot(x, SkinPicture::BlackDot); };
    auto darkDot = [&](int x) { dot(x, SkinPicture::WhiteDot); };
    auto arrow = [&](bool pressedLow)
    {
        // Focused and pressed faces are dark and need the white arrow. With pressedLow set, a
        // pressed key's arrow sits at y 21 instead of 22, one pixel higher.
        const bool light = col == Normal || col == Disabled;
        ops.push_back(Pic(light ? SkinPicture::DarkArrow : SkinPicture::WhiteArrow, arrowX,
                          pressedLow && col == Pressed ? 21 : 22));
    };
    auto box = [&]
    {
        // The box is 105 by 21, so from (22, 25) it reaches x 126 and y 45 and stays clear of the
        // arrow on a 150 px key.
        ops.push_back(
            Pic(col == Normal || col == Disabled ? SkinPicture::ValueBox : SkinPicture::ValueBoxLit, 22, 25));
    };
    auto valueAndCaption = [&](Op::Kind valueKind)
    {
        // The box has to come before the value, which is drawn over it.
        box();
        ops.push_back(Text(valueKind, lit));
        ops.push_back(Text(Op::CaptionUp, lit));
    };

    switch (KeyStyle(style))
    {
    case KeyStyle::Flat:
    case KeyStyle::FlatValue:
    case KeyStyle::Title:
    case KeyStyle::TitleValue:
        if (col == Disabled)
            break;
        // Focus has no look of its own here: normal and focused share one face, and the texts
        // below keep one colour to match.
        ops.push_back(Pic(col == Pressed ? SkinPicture::TitlePressedFace : SkinPicture::TitleFace, 0, 0));
        if (KeyStyle(style) == KeyStyle::Title || KeyStyle(style) == KeyStyle::TitleValue)
            ops.push_back(Pic(SkinPicture::TitleBackArrow, 5, 22));
        if (KeyStyle(style) == KeyStyle::FlatValue || KeyStyle(style) == KeyStyle::TitleValue)
        {
            ops.push_back(Pic(SkinPicture::TitleValueBox, 22, 25));
            ops.push_back(Text(Op::ValueInBox, Op::TextColour));
            ops.push_back(Text(Op::CaptionUp, Op::TextColour));
        }
        else
        {
            ops.push_back(Text(Op::Caption, Op::TextColour));
        }
        break;
    case KeyStyle::SubPage:
        keyFace();
        arrow(false);
        ops.push_back(Text(Op::Caption, lit));
        break;
    case KeyStyle::SubPageValue:
        keyFace();
        arrow(true);
        valueAndCaption(Op::ValueInBox);
        break;
    case KeyStyle::ChoicePage:
    case KeyStyle::ChoicePageCaption:
        if (col == Disabled)
            break;
        keyFace();
        if (col == Normal)
            lightDot(3);
        else
            darkDot(5);
        arrow(true);
        // A ChoicePage key without a value falls back to the plain caption and so looks like
        // ChoicePageCaption.
        if (KeyStyle(style) == KeyStyle::ChoicePage && hasValue)
            valueAndCaption(Op::ValueInBox);
        else
            ops.push_back(Text(Op::Caption, lit));
        break;
    case KeyStyle::Value:
    case KeyStyle::TwoState:
        keyFace();
        valueAndCaption(KeyStyle(style) == KeyStyle::TwoState ? Op::StateTextInBox : Op::ValueInBox);
        break;
    case KeyStyle::Radio:
        keyFace();
        if (col == Normal || col == Disabled)
            lightDot(5);
        else
            darkDot(5);
        ops.push_back(Text(Op::Caption, lit));
        break;
    case KeyStyle::RadioValue:
        keyFace();
        // The dot's x depends on the column: 3 for normal and pressed, 5 for focused and disabled.
        // ChoicePage puts the pressed dot at 5 instead, so the two branches cannot simply be
        // merged.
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
    case KeyStyle::Picture:
    case KeyStyle::PictureCaption:
    {
        if (col == Disabled)
            break;
        keyFace();
        if (col == Normal)
            lightDot(3);
        else
            darkDot(col == Focused ? 5 : 3);
        // The picture sits 9 px lower when the style also has a caption.
        const int y = KeyStyle(style) == KeyStyle::Picture ? 7 : 16;
        // These two ids are not in kKeySkinIds, so KeySkin has no image for them; whoever draws
        // the plan must supply the key's own pictures. A focused key takes OwnPressed as well,
        // since its face is dark too.
        ops.push_back(Pic(col == Normal ? SkinPicture::OwnNormal : SkinPicture::OwnPressed, 22, y));
        if (KeyStyle(style) == KeyStyle::PictureCaption)
            ops.push_back(Text(Op::Caption, lit));
        break;
    }
    case KeyStyle::Separator:
        // State, focus and check make no difference to a separator.
        ops.push_back(Pic(SkinPicture::SeparatorLine, 0, 0));
        break;
    case KeyStyle::PageUp:
    case KeyStyle::PageDown:
        if (col == Disabled)
            break;
        ops.push_back(Pic(col == Pressed ? SkinPicture::PageKeyPressedFace : SkinPicture::PageKeyFace, 0, 0));
        // The position is fixed for the 150 px page face and ignores width: the 19 px triangle at
        // x 65 leaves 65 px on its left and 66 on its right.
        ops.push_back(
            Pic(KeyStyle(style) == KeyStyle::PageUp ? SkinPicture::UpTriangle : SkinPicture::DownTriangle, 65,
                10));
        break;
    case KeyStyle::CaptionOnly:
    case KeyStyle::FrontKey:
    case KeyStyle::FrontPreset:
        if (col == Disabled)
            break;
        // No face is added for these styles, so pressing shows only as a white caption and focus
        // does not show at all.
        ops.push_back(Text(Op::Caption, col == Pressed ? Op::White : Op::TextColour));
        break;
    case KeyStyle::FrontHeading:
        ops.push_back(Text(Op::Caption, Op::White));
        break;
    case KeyStyle::PassMark:
    case KeyStyle::FailMark:
    {
        const bool pass = KeyStyle(style) == KeyStyle::PassMark;
        const SkinPicture light = pass ? SkinPicture::PassTick : SkinPicture::FailCross;
        const SkinPicture dark = pass ? SkinPicture::PassTickPressed : SkinPicture::FailCrossPressed;
        keyFace();
        // The mark belongs to the style and is drawn whether or not check is set. Only the pressed
        // column asks for the pressed variant.
        ops.push_back(Pic(col == Pressed ? dark : light, 5, 17));
        ops.push_back(Text(Op::Caption, lit));
        break;
    }
    case KeyStyle::Command:
        // A disabled command key that holds the focus still gets the focused face and a white
        // caption, so the focus stays visible. This needs the raw focus argument, because the
        // column is already Disabled and would give the light face with grey text.
        if (col == Disabled && focus)
        {
            ops.push_back(Pic(SkinPicture::KeyFocusedFace, 0, 0));
            ops.push_back(Text(Op::Caption, Op::White));
            break;
        }
        keyFace();
        ops.push_back(Text(Op::Caption, lit));
        break;
    case KeyStyle::Check:
        keyFace();
        // An unchecked key gets no mark and no placeholder; its caption step is the same either
        // way.
        if (check)
            ops.push_back(Pic(col == Normal || col == Disabled ? SkinPicture::BlackCheckMark
                                                               : SkinPicture::WhiteCheckMark,
                              10, 22));
        ops.push_back(Text(Op::Caption, lit));
        break;
    default:
        // 17, 18, FrontCollapse, FrontExpand: skin pictures that are never
        // loaded; others: nothing.
        break;
    }
    return ops;
}
