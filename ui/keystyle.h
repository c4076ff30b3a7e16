#pragma once

// The drawing styles of a soft key (CSkinBtn::SetStyle, ui/keyskins.cpp
// draws each). A style also says what the key does in the column: styles
// 5, 6, 7 and 10 open a page, 13 flips, 14 only separates.
enum class KeyStyle
{
    None = 0,               // not one of the page's soft keys
    Flat = 1,               // flat face, caption
    FlatValue = 2,          // flat face, caption over a value
    Title = 3,              // the page's title
    TitleValue = 4,         // the page's title over a value
    SubPage = 5,            // opens a page: caption, arrow
    SubPageValue = 6,       // opens a page: caption over a value, arrow
    ChoicePage = 7,         // opens a page of choices: dot, arrow, the choice when there is one
    Value = 8,              // caption over a value (an entry, a setting)
    Radio = 9,              // one of a group: dot
    ChoicePageCaption = 10, // opens a page of choices: dot, arrow, caption
    RadioValue = 11,        // one of a group: dot, caption over a value
    Picture = 12,           // the key's own picture
    TwoState = 13,          // caption over OFF / ON
    Separator = 14,         // a line between groups of keys
    PageUp = 15,            // the column's UP key
    PageDown = 16,          // the column's Down key
    CaptionOnly = 19,       // caption only, white when pressed
    FrontHeading = 20,      // a heading of the front-panel key strip: white caption
    FrontKey = 21,          // a key of the front-panel strip: caption
    FrontPreset = 22,       // the strip's Preset key: caption
    FrontCollapse = 23,     // the strip's collapse key
    FrontExpand = 24,       // the strip's expand key
    PassMark = 25,          // caption beside the pass mark
    FailMark = 26,          // caption beside the fail mark
    Command = 27,           // runs a command: caption
    PictureCaption = 28,    // the key's own picture over its caption
    Check = 29,             // caption with a check mark when chosen
};
