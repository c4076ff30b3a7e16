#pragma once

#include <QColor>
#include <QImage>
#include <array>
#include <vector>

// The shared key pictures by what each shows, with the numbers the style
// table uses.
enum class SkinPicture
{
    OwnPressed = -2,          // the key's own picture, pressed (styles 12 and 28)
    OwnNormal = -1,           // the key's own picture
    TitleFace = 106,          // the title key's face
    TitlePressedFace = 107,   // the title key's face, pressed
    TitleValueBox = 108,      // the box of the title key's value
    ValueBox = 109,           // the box of a key's value
    ValueBoxLit = 110,        // the box of a focused or pressed key's value
    PageKeyFace = 111,        // the face of the UP and Down keys
    KeyPressedFace = 112,     // a key's face, pressed
    KeyFace = 113,            // a key's face
    KeyFocusedFace = 114,     // a key's face, focused
    SeparatorLine = 115,      // the line between groups of keys
    PageKeyPressedFace = 116, // the face of the UP and Down keys, pressed
    TitleBackArrow = 117,     // the title key's arrow back to the page before
    UpTriangle = 118,         // the UP key's triangle
    DownTriangle = 119,       // the Down key's triangle
    DarkArrow = 120,          // the arrow of a key that opens a page
    WhiteArrow = 121,         // the same on a focused or pressed key
    WhiteDot = 122,           // the chosen key's dot on a focused or pressed key
    BlackDot = 123,           // the chosen key's dot
    FailCrossPressed = 274,   // the fail mark, pressed
    FailCross = 275,          // the fail mark
    PassTickPressed = 276,    // the pass mark, pressed
    PassTick = 277,           // the pass mark
    BlackCheckMark = 762,     // the check mark
    WhiteCheckMark = 763,     // the check mark on a focused or pressed key
};

// The shared pictures (every SkinPicture from TitleFace on), by number.
// They are drawn in code once, on first use, in the sizes of the table; the
// parts a picture leaves uncovered are transparent. An unknown number gives
// an empty image.
const QImage& KeySkin(int id);

// The process-wide key pictures KeySkin draws into, one slot per picture
// number in the order above; the slots past them stay empty.
constexpr int kKeySkinImageCount = 41;
extern std::array<QImage, kKeySkinImageCount> g_KeySkinImages;

// Picture numbers standing for a key's own pictures (styles 12 and 28).
constexpr int kOwnNormalPicture = int(SkinPicture::OwnNormal);
constexpr int kOwnPressedPicture = int(SkinPicture::OwnPressed);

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
