/*
 * Shows an on-screen keyboard with a one-line edit, used to enter a text for one of several modes.
 * The layout function turns the panel size into key rectangles, which the painting and the mouse
 * hit test share. Mouse presses become key numbers, and pure text functions work out the new text
 * and caret for the edit. Enter, on the panel or the keyboard, passes the text to the current
 * mode's target and closes; Escape closes without storing. Mode, slot and targets must be set
 * before the panel is shown, because showing it fills in the title and the starting text.
 */
#include "ui/dlgstringinput.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <cstdio>

#include "core/strings.h"
#include "core/utils.h"
#include "ui/imageresource.h"
#include "ui/softkeyhost.h"
#include "ui/statuspane.h"
#include "ui/softkeynav.h"
#include "ui/vkeys.h"

namespace
{
// Both tables are indexed by key number, so position i in one is the shifted form of position i in
// the other: key 0 is 'a' or 'A', key 26 is '1' or '!', key 47 is the space in both. The assert
// counts 48 characters and the terminator.
constexpr char kLower[] = "abcdefghijklmnopqrstuvwxyz1234567890,-=[]\\;`'./ ";
constexpr char kUpper[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ!@#$%^*()~_+{}|:\"\"<>? ";
static_assert(sizeof kLower == 49 && sizeof kUpper == 49);

constexpr int kMargin = 8;
constexpr int kGap = 4;
constexpr int kTitleTop = 5;
constexpr int kTitleHeight = 24;

// A rectangle from its classic edges (right and bottom exclusive).
QRect Edges(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// QRect::right() is the last pixel inside the rectangle; this is one further, matching the
// exclusive edges that Edges takes.
int RightEdge(const QRect& r)
{
    return r.x() + r.width();
}

int BottomEdge(const QRect& r)
{
    return r.y() + r.height();
}

void Frame3d(QPainter& p, const QRect& r, QColor topLeft, QColor bottomRight)
{
    // A very small panel can give keys with no area once their inner frame is shrunk.
    if (r.width() <= 0 || r.height() <= 0)
        return;
    Draw3dFrame(p, r, topLeft, bottomRight);
}

QFont KeyFont(int size)
{
    QFont font("Kallos ITC Book");
    font.setStyleHint(QFont::SansSerif);
    // Qt rejects a pixel size of 0 or less, so at least 1 is passed.
    font.setPixelSize(std::max(size, 1));
    font.setWeight(QFont::Weight(500));
    return font;
}
} // namespace

char StringKeyChar(int key, bool shift)
{
    // Keys past 47 are the special ones and have no character; StringKeyLabel turns the 0 into an
    // empty label.
    if (key < 0 || key > 47)
        return 0;
    return shift ? kUpper[key] : kLower[key];
}

std::string StringKeyLabel(int key, bool shift)
{
    switch (key)
    {
    case kKeyBackspace:
        return "BS";
    case kKeyShift:
        return "Shift";
    case kKeyEnter:
        return "Enter";
    default:
        break;
    }
    const char c = StringKeyChar(key, shift);
    return c ? std::string(1, c) : std::string();
}

// Picks the arrangement by width, then derives key sizes from the room left after margins and
// gaps. At 800 x 130 it takes 18 columns and 3 rows: width (800 - 16 - 68) / 18 = 39.78, height
// (130 - 29 - 5 - 8 - 8) / 3 = 26.67, label size int(2.67 + 3.98) + 13 = 19.
StringInputLayout ComputeStringInputLayout(int width, int height, int titleTextWidth)
{
    StringInputLayout l;
    const int L = 0;
    const int T = 0;
    const int R = width;
    const int B = height;
    const int K = T + kTitleHeight + 5;
    if (R >= 900)
    {
        l.kind = StringInputLayout::Wide;
        l.columns = 27;
        l.rows = 2;
        l.keyWidth = (R - L - 16 - 26 * 4) / 27.0;
        l.keyHeight = (B - K - 5 - 8 - 4) / 2.0;
        l.labelFontSize = int(l.keyHeight / 10 + l.keyWidth / 12) + 20;
    }
    else if (R >= 380)
    {
        l.kind = StringInputLayout::Medium;
        l.columns = 18;
        l.rows = 3;
        l.keyWidth = (R - L - 16 - 17 * 4) / 18.0;
        l.keyHeight = (B - K - 5 - 8 - 2 * 4) / 3.0;
        l.labelFontSize = int(l.keyHeight / 10 + l.keyWidth / 10) + 13;
    }
    else
    {
        l.kind = StringInputLayout::Narrow;
        l.columns = 14;
        l.rows = 4;
        // Fourteen gaps, as the panel has always counted them.
        l.keyWidth = (R - L - 16 - 14 * 4) / 14.0;
        l.keyHeight = (B - K - 5 - 8 - 3 * 4) / 4.0;
        l.labelFontSize = int(l.keyHeight / 10 + l.keyWidth / 10) + 10;
    }
    const double kw = l.keyWidth;
    const double kh = l.keyHeight;
    // The cell of row r, column c, whether or not a key sits there.
    auto cell = [&](int r, int c)
    {
        // Edges are computed from the fractional key width and cut to whole pixels separately, so
        // rounding does not add up along a row. With a width of 39.78, column 0 runs from 8 to 47
        // and column 1 from 51 to 91; keys may differ by a pixel.
        const int left = L + kMargin + int(c * (kGap + kw));
        const int top = K + 5 + int(r * (kGap + kh));
        const int right = L + kMargin + kGap * c + int((c + 1) * kw);
        return Edges(left, top, right, top + int(kh));
    };
    for (int i = 0; i <= 47; ++i)
        l.keys[size_t(i)] = cell(i / l.columns, i % l.columns);
    auto& k = l.keys;
    auto span = [&](int left, int right, const QRect& rowKey)
    { return Edges(left, rowKey.y(), right, BottomEdge(rowKey)); };
    switch (l.kind)
    {
    case StringInputLayout::Wide:
        // Row 1 holds keys 27..47 in columns 0..20, so the three special keys share columns
        // 21..26, two each. Row 0 cells give the horizontal edges and key 27 the vertical ones.
        k[kKeyBackspace] = span(cell(0, 21).x(), RightEdge(cell(0, 22)), k[27]);
        k[kKeyShift] = span(cell(0, 23).x(), RightEdge(cell(0, 24)), k[27]);
        k[kKeyEnter] = span(cell(0, 25).x(), RightEdge(cell(0, 26)) + 1, k[27]);
        break;
    case StringInputLayout::Medium:
        // Row 2 holds keys 36..47 in columns 0..11. The special keys fill the remaining six, their
        // right edges lined up with keys 31, 33 and 35 in the row above.
        k[kKeyBackspace] = span(RightEdge(k[47]) + 4, RightEdge(k[31]), k[36]);
        k[kKeyShift] = span(RightEdge(k[kKeyBackspace]) + 4, RightEdge(k[33]), k[36]);
        k[kKeyEnter] = span(RightEdge(k[kKeyShift]) + 4, RightEdge(k[35]), k[36]);
        break;
    case StringInputLayout::Narrow:
        // The last row holds keys 42..47 in columns 0..5. The special keys sit under keys 36..41,
        // in columns 8..13, and the fillers cover columns 6 and 7, which have no key.
        k[kKeyBackspace] = span(k[36].x(), RightEdge(k[37]), k[42]);
        k[kKeyShift] = span(k[38].x(), RightEdge(k[39]), k[42]);
        k[kKeyEnter] = span(k[40].x(), RightEdge(k[41]), k[42]);
        l.fillers[0] = QRect(k[34].x(), k[42].y(), k[34].width(), k[42].height());
        l.fillers[1] = QRect(k[35].x(), k[42].y(), k[35].width(), k[42].height());
        break;
    }
    const int lastOfRow0 = RightEdge(cell(0, l.columns - 1));
    // The edit starts 6 px after the title text, so its place has to be worked out again whenever
    // the title changes.
    const int editLeft = L + kMargin + titleTextWidth + 6;
    l.edit = Edges(editLeft, T + kTitleTop, lastOfRow0 + 2, T + kTitleTop + kTitleHeight);
    return l;
}

// Replaces the selection, given in either direction and clamped to the text, with one character.
// "abcd" with 1..3 selected and 'x' typed becomes "axd" with the caret at 2; without a selection
// it is a plain insertion.
TextEditResult TypeCharacter(const std::string& text, int selStart, int selEnd, char c)
{
    const int n = int(text.size());
    int s = std::clamp(std::min(selStart, selEnd), 0, n);
    const int e = std::clamp(std::max(selStart, selEnd), 0, n);
    std::string out = text;
    out.erase(size_t(s), size_t(e - s));
    out.insert(out.begin() + s, c);
    return {out, s + 1};
}

// A selection is removed as a whole and the caret goes to its start. Otherwise the character
// before the caret goes: "abc" with the caret at 2 becomes "ac" with the caret at 1. At position 0
// nothing changes.
TextEditResult Backspace(const std::string& text, int selStart, int selEnd, int caret)
{
    const int n = int(text.size());
    const int s = std::clamp(std::min(selStart, selEnd), 0, n);
    const int e = std::clamp(std::max(selStart, selEnd), 0, n);
    if (text.empty())
        return {text, std::clamp(caret, 0, n)};
    std::string out = text;
    if (s != e)
    {
        out.erase(size_t(s), size_t(e - s));
        return {out, s};
    }
    const int at = std::clamp(caret, 0, n);
    if (at == 0)
        return {out, 0};
    out.erase(size_t(at - 1), 1);
    return {out, at - 1};
}

namespace
{
// The edit holds a single line. Text inserted with line breaks in it (a
// paste) keeps its first line only: the caret after the insertion marks
// where the inserted text ended, and the rest of it is dropped.
void KeepOneLine(QLineEdit& edit)
{
    QString text = edit.text();
    const auto lineBreak = [](QChar c) { return c == u'\r' || c == u'\n'; };
    const auto first = std::find_if(text.begin(), text.end(), lineBreak);
    if (first == text.end())
        return;
    const int at = int(first - text.begin());
    const int caret = edit.cursorPosition();
    // Pasting "x", a line break and "y" between the letters of "ab" leaves the caret at 4 and the
    // break at 2. Removing two characters there gives "axb", so the text after the insertion
    // survives.
    if (caret > at)
        text.remove(at, caret - at);
    text.removeIf(lineBreak);
    // This raises textChanged again and re-enters the function, which then finds no line break and
    // returns at once.
    edit.setText(text);
    edit.setCursorPosition(at);
}
} // namespace

CDlgStringInput::CDlgStringInput(int mode, QWidget* parent) : QWidget(parent), m_mode(mode)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click on a key leaves the focus, and with it the selection, in the
    // edit: the key works on the characters selected there.
    setFocusPolicy(Qt::TabFocus);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("1495");
    QFont font("Times NewRoman");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(18);
    font.setWeight(QFont::Weight(500));
    m_edit->setFont(font);
    // The edit normally has the focus, so Return and Escape must be caught before it handles them.
    m_edit->installEventFilter(this);
    connect(m_edit, &QLineEdit::textChanged, this, [this] { KeepOneLine(*m_edit); });
    const unsigned ids[4] = {262, 264, 263, 295};
    for (size_t i = 0; i < m_images.size(); ++i)
        LoadImageResource(&m_images[i], ids[i], "PNG");
    // Dragged larger or smaller it keeps 130 to 150 px of height and 250 px
    // of width.
    setMinimumSize(250, 130);
    setMaximumHeight(150);
    resize(800, 130);
}

CDlgStringInput::~CDlgStringInput() = default;

void CDlgStringInput::SetTitle(const std::string& title)
{
    m_title = title;
    PlaceEdit();
    update();
}

void CDlgStringInput::SetModeTarget(int mode, StringInputTarget target)
{
    // A mode outside the target table is ignored.
    if (mode >= 0 && mode < int(m_targets.size()))
        m_targets[size_t(mode)] = std::move(target);
}

const StringInputTarget* CDlgStringInput::Target() const
{
    // Null for a mode outside the table, so callers test the pointer before using it.
    return m_mode >= 0 && m_mode < int(m_targets.size()) ? &m_targets[size_t(m_mode)] : nullptr;
}

QFont CDlgStringInput::TitleFont() const
{
    QFont font("Kallos ITC Book");
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(20);
    font.setWeight(QFont::Weight(500));
    return font;
}

int CDlgStringInput::TitleTextWidth() const
{
    return QFontMetrics(TitleFont()).horizontalAdvance(QString::fromStdString(m_title));
}

StringInputLayout CDlgStringInput::Layout() const
{
    return ComputeStringInputLayout(width(), height(), TitleTextWidth());
}

// Refreshes the cached rectangles together with the edit, so clicks are tested against the current
// size even before the next paint.
void CDlgStringInput::PlaceEdit()
{
    const StringInputLayout l = Layout();
    m_keys = l.keys;
    m_fillers = l.fillers;
    m_edit->setGeometry(l.edit);
}

// Prepares the panel for its mode: a title, a starting text and the focus in the edit. A mode not
// handled in the switch keeps the title set earlier and starts empty.
void CDlgStringInput::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_edit->clear();
    const StringInputTarget* target = Target();
    std::string text;
    switch (m_mode)
    {
    case 0:
    {
        char title[256];
        // The string resource is used as the format and has to take exactly one integer. The
        // channel index counts from 0, so the first channel is shown as 1.
        std::snprintf(title, sizeof title, LoadResString(StringId::EditChannelNTitle).c_str(),
                      SoftKeyHost().ActiveChannelIndex() + 1);
        m_title = title;
        text = m_lastText;
        break;
    }
    case 2:
        if (m_slot != 0)
        {
            m_title = LoadResString(StringId::RenameStateButtonsName);
            if (target && target->text)
                text = target->text(m_slot);
        }
        break;
    case 3:
    case 4:
        m_title = m_mode == 3 ? "STD Rename" : "STD Label";
        if (target && target->text)
            text = target->text(m_slot);
        break;
    default:
        break;
    }
    m_edit->setText(QString::fromStdString(text));
    // Comes after the switch, since the new title's width decides where the edit begins.
    PlaceEdit();
    // With everything selected, the first character typed replaces the suggested text.
    m_edit->selectAll();
    m_edit->setFocus();
    update();
}

void CDlgStringInput::ApplyText()
{
    const std::string text = m_edit->text().toStdString();
    // Remembered in every mode, even when no target takes the text; mode 0 offers it again the
    // next time it is shown.
    m_lastText = text;
    const StringInputTarget* target = Target();
    // A state key is renamed only when one was chosen.
    const bool applies = m_mode != 2 || m_slot != 0;
    if (applies && target && target->apply)
        target->apply(m_slot, text);
    SoftKeyHost().RepaintActiveChannel();
    // Cleared so that Enter is not drawn as pressed when the panel is shown again.
    m_pressedKey = -1;
    m_pressedFlag = 0;
    CloseInput();
}

void CDlgStringInput::CloseInput()
{
    hide();
    SoftKeyHost().ArrangeChannels();
    CSoftKeyNav::Instance().SelectCurrent();
}

// Handles one press on the panel. A number outside the key range, such as -1 for a click between
// the keys, only forgets the pressed key and returns the focus to the edit.
void CDlgStringInput::PressKey(int key)
{
    m_pressedFlag = 1;
    if (key < 0 || key >= kStringKeyCount)
    {
        m_pressedKey = -1;
        m_edit->setFocus();
        return;
    }
    if (key == kKeyShift)
        m_shift = m_shift ? 0 : 1;
    m_lastKey = key;
    m_pressedKey = key;
    // Shift changes the labels of the character keys, so the whole panel is repainted; another key
    // needs only its own rectangle.
    if (key == kKeyShift)
        update();
    else
        update(m_keys[size_t(key)]);
    const std::string text = m_edit->text().toStdString();
    // Without a selection both ends are the caret, which makes typing an insertion.
    int s = m_edit->hasSelectedText() ? m_edit->selectionStart() : m_edit->cursorPosition();
    int e = m_edit->hasSelectedText() ? m_edit->selectionEnd() : s;
    if (key <= 47)
    {
        const TextEditResult r = TypeCharacter(text, s, e, StringKeyChar(key, m_shift != 0));
        m_edit->setText(QString::fromStdString(r.text));
        m_edit->setFocus();
        // setText moves the caret to the end, so the computed position has to be set after it.
        m_edit->setCursorPosition(r.caret);
    }
    else if (key == kKeyBackspace)
    {
        if (!text.empty())
        {
            const TextEditResult r = Backspace(text, s, e, m_edit->cursorPosition());
            m_edit->setText(QString::fromStdString(r.text));
            m_edit->setFocus();
            m_edit->setCursorPosition(r.caret);
        }
    }
    else if (key == kKeyEnter)
    {
        ApplyText();
    }
}

void CDlgStringInput::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    int hit = -1;
    for (int i = 0; i < kStringKeyCount; ++i)
    {
        if (m_keys[size_t(i)].contains(p))
        {
            hit = i;
            break;
        }
    }
    PressKey(hit);
    QWidget::mousePressEvent(event);
}

void CDlgStringInput::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the flag is cleared. m_pressedKey keeps its number to tell which rectangle to repaint,
    // and paintEvent needs both to draw a key as pressed.
    m_pressedFlag = 0;
    if (m_pressedKey >= 0)
        update(m_keys[size_t(m_pressedKey)]);
    QWidget::mouseReleaseEvent(event);
}

// Returns true when the key was used up here, which keeps the event filter from passing it on to
// the edit.
bool CDlgStringInput::HandleKey(int code)
{
    if (code == vk::Return)
    {
        SoftKeyHost().ShowKeyPad(false);
        ApplyText();
        return true;
    }
    if (code == vk::Escape)
    {
        SoftKeyHost().ShowKeyPad(false);
        CloseInput();
        return true;
    }
    return false;
}

void CDlgStringInput::keyPressEvent(QKeyEvent* event)
{
    // Serves the case where the panel itself has the focus; keys going to the edit arrive through
    // eventFilter.
    if (!HandleKey(VkFromQtKey(event)))
        QWidget::keyPressEvent(event);
}

bool CDlgStringInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::KeyPress &&
        HandleKey(VkFromQtKey(static_cast<QKeyEvent*>(event))))
        return true;
    return QWidget::eventFilter(watched, event);
}

void CDlgStringInput::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceEdit();
    update();
}

void CDlgStringInput::paintEvent(QPaintEvent*)
{
    QImage buffer(size(), QImage::Format_RGB32);
    QPainter p(&buffer);
    // A new QImage holds undefined pixels, so the whole buffer is filled before anything else is
    // drawn.
    p.fillRect(rect(), QColor(51, 51, 102));
    p.setFont(TitleFont());
    p.setPen(Qt::white);
    const QString title = QString::fromStdString(m_title);
    p.drawText(QPoint(kMargin, 7 + QFontMetrics(TitleFont()).ascent()), title);
    const StringInputLayout l = Layout();
    m_keys = l.keys;
    m_fillers = l.fillers;
    auto base = [&](const QRect& r, QColor face)
    {
        // The black rectangle reaches 1 px beyond the key on every side, and the lighter one below
        // it 1 px further right and down, which leaves a thin light edge there. An invalid face
        // colour leaves the inside to be drawn by the caller.
        p.fillRect(QRect(r.x() - 1, r.y() - 1, r.width() + 3, r.height() + 3), QColor(150, 150, 200));
        p.fillRect(QRect(r.x() - 1, r.y() - 1, r.width() + 2, r.height() + 2), Qt::black);
        if (face.isValid())
            p.fillRect(r, face);
    };
    if (l.kind == StringInputLayout::Narrow)
        for (const QRect& r : m_fillers)
            base(r, QColor(102, 102, 153));
    for (int i = 0; i < kStringKeyCount; ++i)
    {
        const QRect r = m_keys[size_t(i)];
        const bool special = i >= kKeyBackspace;
        base(r, QColor());
        Frame3d(p, r, special ? QColor(170, 170, 170) : QColor(229, 229, 229),
                special ? QColor(76, 76, 76) : QColor(127, 127, 127));
        Frame3d(p, r.adjusted(1, 1, -1, -1), special ? QColor(160, 160, 160) : QColor(204, 204, 204),
                special ? QColor(60, 60, 60) : QColor(153, 153, 153));
        p.fillRect(r.adjusted(2, 2, -2, -2), special ? QColor(120, 120, 120) : QColor(178, 178, 178));
    }
    const bool pressed = m_pressedFlag && m_pressedKey >= 0;
    if (pressed)
    {
        // Character keys use picture 2 and the special keys picture 1.
        const QImage& highlight = m_images[m_pressedKey <= 47 ? 2 : 1];
        if (!highlight.isNull())
        {
            // RGB(255, 0, 255) is the picture's transparent colour.
            QImage masked = highlight.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < masked.height(); ++y)
            {
                auto* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
                for (int x = 0; x < masked.width(); ++x)
                    if ((line[x] & 0xFFFFFF) == 0xFF00FF)
                        line[x] = 0;
            }
            // The picture is stretched to the key's rectangle, and it goes between faces and
            // labels so that the label stays readable.
            p.drawImage(m_keys[size_t(m_pressedKey)], masked);
        }
    }
    p.setFont(KeyFont(l.labelFontSize));
    for (int i = 0; i < kStringKeyCount; ++i)
    {
        QRect r = m_keys[size_t(i)];
        const bool down = pressed && i == m_pressedKey;
        p.setPen(down ? Qt::white : Qt::black);
        // The label moves with the press, 2 px right and 1 px down, while the key's rectangle
        // stays put.
        if (down)
            r.translate(2, 1);
        p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine,
                   QString::fromStdString(StringKeyLabel(i, m_shift != 0)));
    }
    // Painting on the buffer has to be finished before the buffer is itself drawn to the widget.
    p.end();
    QPainter(this).drawImage(0, 0, buffer);
}
