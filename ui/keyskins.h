#pragma once

#include <QColor>
#include <QImage>
#include <array>
#include <vector>

// The shared key pictures, by the numbers the style table uses (106 to 123,
// 274 to 277, 762, 763). They are drawn in code once, on first use, in the
// sizes of the table; the parts a picture leaves uncovered are transparent.
// An unknown number gives an empty image.
const QImage& KeySkin(int id);

// The process-wide key pictures KeySkin draws into, one slot per picture
// number in the order above; the slots past them stay empty.
constexpr int kKeySkinImageCount = 41;
extern std::array<QImage, kKeySkinImageCount> g_KeySkinImages;

// Picture numbers standing for a key's own pictures (styles 12 and 28).
constexpr int kOwnNormalPicture = -1;
constexpr int kOwnPressedPicture = -2;

// One step of drawing a key.
struct SkinDrawOp
{
    enum Kind
    {
        Picture,        // picture at (x, y)
        Caption,        // caption centred in the key
        CaptionUp,      // caption centred in the key moved up by 12
        ValueInBox,     // value text in the box (22, 25)-(127, 46)
        StateTextInBox, // the two-state key's current text in the box
    };
    enum Colour
    {
        TextColour, // the key's text colour
        White,
        Grey,
    };
    Kind kind;
    int picture; // Picture only
    int x;
    int y;
    Colour colour; // texts only
    friend bool operator==(const SkinDrawOp&, const SkinDrawOp&) = default;
};

// Drawing states of a key.
constexpr int kDrawNormal = 0;
constexpr int kDrawHover = 1;
constexpr int kDrawPressed = 2;
constexpr int kDrawDisabled = 3;

// What a key of style (1..29) draws in a drawing state, with the focus flag,
// the check mark and (style 7) whether it has a value text; width is the
// key's width (arrows sit 13 pixels from its right edge). Pictures that are
// not loaded are still listed; the drawing skips them.
std::vector<SkinDrawOp> SkinDrawPlan(int style, int state, bool focus, bool check, bool hasValue,
                                     int width = 150);
