/*
 * Sets up a frameless line edit whose look comes entirely from its font and palette. The
 * constructor applies a starting font and the member default colours, which later SetFontSpec and
 * SetColours calls replace.
 */
#include "ui/myedit.h"

#include <algorithm>

QFont::Weight FontWeightOf(int weight)
{
    // Qt 6 takes weights from 1 to 1000, so 0 becomes 1 and 1200 becomes 1000.
    return QFont::Weight(std::clamp(weight, 1, 1000));
}

CMyEdit::CMyEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    SetFontSpec(14, 300);
    ApplyColours();
}

CMyEdit::~CMyEdit() = default;

void CMyEdit::SetFontSpec(int height, int weight)
{
    QFont font("Kelta Lucida");
    font.setPixelSize(std::max(height, 1));
    font.setWeight(FontWeightOf(weight));
    setFont(font);
    update();
}

void CMyEdit::SetColours(QColor text, QColor background)
{
    m_textColour = text;
    m_backgroundColour = background;
    ApplyColours();
}

void CMyEdit::ApplyColours()
{
    QPalette palette = this->palette();
    // Each group is set so that a disabled or inactive edit keeps the same colours.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    {
        palette.setColor(group, QPalette::Text, m_textColour);
        palette.setColor(group, QPalette::Base, m_backgroundColour);
        palette.setColor(group, QPalette::Window, m_backgroundColour);
    }
    setPalette(palette);
    update();
}
