#include "ui/skinbtn.h"

#include <algorithm>
#include <utility>

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>

#include "core/utils.h"
#include "ui/imageresource.h"
#include "ui/keyskins.h"
#include "ui/screentext.h"

namespace
{
constexpr int kTextMargin = 3;
constexpr int kSmallestPixels = 9;

// The font for a text whose every line must fit `room` pixels: `font`, made
// smaller while a line is wider, down to kSmallestPixels. The substitute for
// Arial on some desktops is wider than Arial.
QFont FittingFont(const QFont& font, const QString& text, int room)
{
    const QStringList lines = text.split('\n');
    auto widestLine = [&lines](const QFont& f)
    {
        const QFontMetrics metrics(f);
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        return widest;
    };
    QFont smaller = font;
    while (smaller.pixelSize() > kSmallestPixels && widestLine(smaller) > room)
        smaller.setPixelSize(smaller.pixelSize() - 1);
    return smaller;
}
} // namespace

CSkinBtn::CSkinBtn(QWidget* parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_Hover);
    resize(150, 56);
    // Connected first, so it runs before any handler of the page.
    connect(this, &QAbstractButton::clicked, this, &CSkinBtn::OnReflectedClick);
}

CSkinBtn::~CSkinBtn() = default;

void CSkinBtn::Invalidate()
{
    ++m_repaintRequests;
    update();
}

void CSkinBtn::SetStyle(int style)
{
    m_style = style;
    Invalidate();
}

void CSkinBtn::SetCaption(const std::string& caption)
{
    if (caption == m_caption)
        return;
    m_caption = caption;
    setText(QString::fromStdString(caption));
    Invalidate();
}

void CSkinBtn::SetValueText(const std::string& text)
{
    if (text == m_valueText)
        return;
    m_valueText = text;
    Invalidate();
}

void CSkinBtn::SetStateTexts(const std::string& off, const std::string& on)
{
    m_stateText[0] = off;
    m_stateText[1] = on;
}

void CSkinBtn::ToggleState()
{
    m_twoState = m_twoState ? 0 : 1;
    Invalidate();
}

void CSkinBtn::SetCheck(int check)
{
    if (check == m_check)
        return;
    m_check = check;
    Invalidate();
}

void CSkinBtn::SetImages(const QImage& normal, const QImage& pressed)
{
    m_ownNormal = normal;
    m_ownPressed = pressed;
}

void CSkinBtn::OnReflectedClick()
{
    if (m_style == static_cast<int>(KeyStyle::TwoState))
        ToggleState();
}

void CSkinBtn::enterEvent(QEnterEvent* event)
{
    if (isEnabled() && !m_hover)
    {
        m_hover = true;
        m_drawState = kDrawHover;
    }
    QAbstractButton::enterEvent(event);
}

void CSkinBtn::leaveEvent(QEvent* event)
{
    m_hover = false;
    QAbstractButton::leaveEvent(event);
}

void CSkinBtn::setVisible(bool visible)
{
    if (!m_paging)
        m_withdrawn = !visible;
    QAbstractButton::setVisible(visible);
}

void CSkinBtn::ShowOnPage(bool shown)
{
    const bool paging = std::exchange(m_paging, true);
    setVisible(shown && !m_withdrawn);
    m_paging = paging;
}

void CSkinBtn::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        m_enabledFlag = isEnabled();
    QAbstractButton::changeEvent(event);
}

void CSkinBtn::UpdateDrawState()
{
    if (hasFocus())
    {
        m_focus = true;
        m_drawState = isDown() ? kDrawPressed : m_hover ? kDrawHover : kDrawNormal;
    }
    else
    {
        m_focus = false;
        m_drawState = kDrawNormal;
    }
    if (!isEnabled())
    {
        m_focus = false;
        m_drawState = kDrawDisabled;
        m_enabledFlag = false;
    }
}

void CSkinBtn::DrawKeyText(QPainter& painter, const std::string& text, QRect rect, QColor colour,
                           int clearLeft, int clearRight)
{
    painter.setPen(colour);
    const QString s = ScreenText(text);
    // A text centred in the key that would run into an arrow or a dot of
    // the key is centred in the part between them instead.
    const int centre = rect.center().x();
    const int centredRoom = 2 * std::min(clearRight - kTextMargin - centre, centre - clearLeft - kTextMargin);
    auto besideMarks = [&](int width)
    {
        if ((clearLeft > rect.left() || clearRight <= rect.right()) && width > centredRoom)
        {
            if (clearLeft > rect.left())
                rect.setLeft(clearLeft + kTextMargin);
            if (clearRight <= rect.right())
                rect.setRight(clearRight - kTextMargin);
        }
    };
    if (!s.contains('\n'))
    {
        // A line wider than its place (less a small margin) is drawn
        // smaller, never cut off at the edges.
        const QFont font = painter.font();
        besideMarks(QFontMetrics(font).horizontalAdvance(s));
        painter.setFont(FittingFont(font, s, rect.width() - 2 * kTextMargin));
        painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, s);
        painter.setFont(font);
        return;
    }
    besideMarks(painter.fontMetrics().boundingRect(rect, Qt::AlignHCenter | Qt::TextWordWrap, s).width());
    // Each line of the caption stays one line: a line wider than its place
    // is drawn smaller rather than wrapped onto a further line, which the
    // key's height has no room for. Wrapping is left for what does not fit
    // even at the smallest size.
    const QFont font = painter.font();
    painter.setFont(FittingFont(font, s, rect.width() - 2 * kTextMargin));
    const QRect measured = painter.fontMetrics().boundingRect(rect, Qt::AlignHCenter | Qt::TextWordWrap, s);
    const int shrink = (rect.height() - measured.height()) / 2;
    rect.adjust(0, shrink, 0, -shrink);
    painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, s);
    painter.setFont(font);
}

void CSkinBtn::Draw(QPainter& painter)
{
    QFont font("Arial");
    font.setPixelSize(15);
    font.setWeight(QFont::Normal);
    painter.setFont(font);
    const QRect key = rect();
    const QRect box(key.left() + 22, key.top() + 25, 105, 21);
    const auto plan =
        SkinDrawPlan(m_style, m_drawState, m_focus, m_check != 0, !m_valueText.empty(), key.width());
    // The captions keep clear of the small pictures beside them: the back
    // arrow and the dots on the left, the arrow of a key that opens a menu
    // on the right (not of the key's background or its value box).
    int marksLeft = key.left() - 1;
    int marksRight = key.right() + 1;
    for (const SkinDrawOp& op : plan)
    {
        if (op.kind != SkinDrawOp::Picture || (op.x == 0 && op.y == 0) ||
            op.picture == int(SkinPicture::TitleValueBox) || op.picture == int(SkinPicture::ValueBox) ||
            op.picture == int(SkinPicture::ValueBoxLit))
            continue;
        const QImage& mark = KeySkin(op.picture);
        if (op.x < key.width() / 2)
            marksLeft = std::max(marksLeft, key.left() + op.x + mark.width());
        else
            marksRight = std::min(marksRight, key.left() + op.x);
    }
    for (const SkinDrawOp& op : plan)
    {
        const QColor colour = op.colour == SkinDrawOp::White  ? QColor(255, 255, 255)
                              : op.colour == SkinDrawOp::Grey ? QColor(128, 128, 128)
                                                              : m_textColour;
        switch (op.kind)
        {
        case SkinDrawOp::Picture:
        {
            const QImage& image = op.picture == kOwnNormalPicture    ? m_ownNormal
                                  : op.picture == kOwnPressedPicture ? m_ownPressed
                                                                     : KeySkin(op.picture);
            if (!image.isNull())
                painter.drawImage(key.left() + op.x, key.top() + op.y, image);
            break;
        }
        case SkinDrawOp::Caption:
            DrawKeyText(painter, m_caption, key, colour, marksLeft, marksRight);
            break;
        case SkinDrawOp::CaptionUp:
            DrawKeyText(painter, m_caption, key.translated(0, -12), colour, marksLeft, marksRight);
            break;
        case SkinDrawOp::ValueInBox:
            DrawKeyText(painter, m_valueText, box, colour, box.left() - 1, box.right() + 1);
            break;
        case SkinDrawOp::StateTextInBox:
            DrawKeyText(painter, m_stateText[m_twoState ? 1 : 0], box, colour, box.left() - 1,
                        box.right() + 1);
            break;
        }
    }
}

QImage CSkinBtn::Render()
{
    UpdateDrawState();
    QImage image(size(), QImage::Format_ARGB32_Premultiplied);
    // What a style draws nothing over stays the panel's grey.
    image.fill(QColor(160, 160, 160));
    QPainter painter(&image);
    Draw(painter);
    return image;
}

void CSkinBtn::paintEvent(QPaintEvent*)
{
    // One image per paint, copied in one step: keys never flicker.
    const QImage image = Render();
    QPainter painter(this);
    painter.drawImage(0, 0, image);
}
