/*
 * Paints a status bar of framed text panes, lighter when active than when not, with an optional
 * busy bar crossing pane 0. The pane setters look a pane up by its number, ignore an unknown
 * number or an unchanged value, and otherwise ask for a repaint. The painting itself waits for
 * paintEvent, which draws the whole bar from the stored state. While the busy timer runs, BusyTick
 * sets the width m_drawn that paintEvent then uses.
 */
#include "ui/colorstatusbar.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include "ui/fontfaces.h"

namespace
{
// The panes' font, its em size in pixels, and the smallest size a text too
// wide for its pane is drawn in.
constexpr int kPaneFontPixels = 18;
constexpr int kSmallestPanePixels = 9;
// The two bevel frames inside a pane's edge.
constexpr int kPaneBevel = 2;

// One query shared by all bars. A local static is built on first use, so it can be set at any
// point of the start-up.
std::function<bool()>& DisplayUpdateQuery()
{
    static std::function<bool()> query;
    return query;
}
} // namespace

void CColorStatusBar::SetDisplayUpdateQuery(std::function<bool()> query)
{
    DisplayUpdateQuery() = std::move(query);
}

CColorStatusBar::CColorStatusBar(int active, QWidget* parent) : QWidget(parent), m_active(active)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_busy = new QTimer(this);
    m_busy->setInterval(80);
    connect(m_busy, &QTimer::timeout, this, &CColorStatusBar::BusyTick);
}

CColorStatusBar::~CColorStatusBar() = default;

void CColorStatusBar::Repaint(const QRect& area)
{
    // update() only queues a paint and merges with others still waiting, so m_repaints counts
    // requests, not paints.
    ++m_repaints;
    update(area);
}

void CColorStatusBar::AddPane(int id, int x, int y, int width, int height, const std::string& text, int shown)
{
    m_panes[id] = StatusPane{id, x, y, width, height, shown, text, QColor(0, 0, 0), ColorFromRef(0xA0A0A0)};
}

void CColorStatusBar::ShowPane(int id, int shown)
{
    auto it = m_panes.find(id);
    if (it == m_panes.end() || (it->second.shown != 0) == (shown != 0))
        return;
    it->second.shown = shown;
    Repaint(rect());
}

void CColorStatusBar::SetPaneText(int id, const std::string& text)
{
    auto it = m_panes.find(id);
    if (it == m_panes.end() || it->second.text == text)
        return;
    it->second.text = text;
    Repaint(it->second.Rect());
}

// A new colour shows at once: the correction pane says "Cor" in two looks
// (every trace corrected, or only some), and a change between them keeps
// its text.
void CColorStatusBar::SetPaneTextColor(int id, QColor colour)
{
    auto it = m_panes.find(id);
    if (it == m_panes.end() || it->second.textColour == colour)
        return;
    it->second.textColour = colour;
    Repaint(it->second.Rect());
}

void CColorStatusBar::SetPaneBkColor(int id, QColor colour)
{
    auto it = m_panes.find(id);
    if (it == m_panes.end() || it->second.fillColour == colour)
        return;
    it->second.fillColour = colour;
    Repaint(it->second.Rect());
}

void CColorStatusBar::SetActive(int active)
{
    if ((m_active != 0) == (active != 0))
        return;
    m_active = active;
    // The new state is stored even when the query refuses the repaint; the next paint from another
    // cause shows it. Without a query the repaint goes ahead.
    const auto& query = DisplayUpdateQuery();
    if (!query || query())
        Repaint(rect());
}

void CColorStatusBar::EnableBusyAnimation(bool on)
{
    if (on)
        m_busy->start();
    else
        m_busy->stop();
}

void CColorStatusBar::BusyTick()
{
    const auto it = m_panes.find(0);
    if (it == m_panes.end())
        return;
    const StatusPane& pane = it->second;
    // In a pane 60 pixels wide m_progress runs from 0 to 57; reaching 58 starts it over, so a
    // crossing takes 58 ticks of 80 ms, about 4.6 seconds.
    m_drawn = m_progress;
    // The height ends the area at row 17 whatever the pane's y: with y = 3 it covers rows 5 to 17.
    // paintEvent ends the bar on the same row, so the two have to change together.
    Repaint(QRect(pane.x + 2, pane.y + 2, m_drawn + 1, 18 - pane.y - 2));
    ++m_progress;
    if (m_progress >= pane.width - 2)
    {
        // The bar has crossed the pane: clear it and start again.
        m_progress = 0;
        m_drawn = 0;
        Repaint(pane.Rect());
    }
}

void CColorStatusBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Repaint(rect());
}

void CColorStatusBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
    {
        SetActive(1);
        // Runs on each left press, also when the bar was active already, and after SetActive so
        // that the callback finds it active.
        if (m_onActivate)
            m_onActivate();
    }
    QWidget::mousePressEvent(event);
}

void CColorStatusBar::paintEvent(QPaintEvent*)
{
    // Drawn off screen and copied in one go, so no half-drawn bar shows. The inner block ends the
    // painter before the image is read.
    QImage image(size(), QImage::Format_RGB32);
    {
        QPainter p(&image);
        const QFont font = FontForFace("Arial", -kPaneFontPixels, 0);
        p.setFont(font);
        const QRect r = rect();
        const bool active = m_active != 0;
        p.fillRect(r, ColorFromRef(active ? 0xC8D4D8 : 0x787F82));
        Draw3dFrame(p, r, ColorFromRef(active ? 0xFFFFFF : 0xB4BBBE),
                    ColorFromRef(active ? 0x3C484C : 0x000000));
        Draw3dFrame(p, r.adjusted(1, 1, -1, -1), ColorFromRef(active ? 0xE6F2F6 : 0x969DA0),
                    ColorFromRef(active ? 0x828E92 : 0x32393C));
        for (const auto& [id, pane] : m_panes)
        {
            if (!pane.shown)
                continue;
            const QRect pr = pane.Rect();
            p.fillRect(pr, pane.fillColour);
            Draw3dFrame(p, pr, ColorFromRef(active ? 0x96A2A6 : 0x464D50),
                        ColorFromRef(active ? 0xE1EDF3 : 0x91989B));
            Draw3dFrame(p, pr.adjusted(1, 1, -1, -1), ColorFromRef(active ? 0x647074 : 0x141B1E),
                        ColorFromRef(active ? 0xFAFFFF : 0xAAB1B4));
            p.setPen(pane.textColour);
            // A text wider than the pane inside its bevel ("CH10" to "CH16"
            // in a 40 px pane) is drawn smaller rather than cut off.
            const QString text = QString::fromStdString(pane.text);
            const QRect inside = pr.adjusted(kPaneBevel, kPaneBevel, -kPaneBevel, -kPaneBevel);
            QFont fitted = font;
            // A 40-pixel pane leaves 36 for the text. The loop needs a font sized in pixels:
            // pixelSize() is -1 for one sized in points, and nothing would shrink.
            while (fitted.pixelSize() > kSmallestPanePixels &&
                   QFontMetrics(fitted).horizontalAdvance(text) > inside.width())
                fitted.setPixelSize(fitted.pixelSize() - 1);
            p.setFont(fitted);
            p.drawText(inside, Qt::AlignCenter | Qt::TextSingleLine, text);
            p.setFont(font);
        }
        // The busy bar over pane 0, from light to dark grey.
        const auto it = m_panes.find(0);
        if (m_busy->isActive() && it != m_panes.end() && m_drawn > 0)
        {
            const StatusPane& pane = it->second;
            // A QRect includes both corners, hence the - 1: m_drawn = 10 covers ten columns. The
            // bar comes after the texts, so it lies over the pane's own.
            const QRect bar(QPoint(pane.x + 2, pane.y + 2), QPoint(pane.x + 2 + m_drawn - 1, 17));
            QLinearGradient g(bar.left(), 0, bar.right() + 1, 0);
            g.setColorAt(0, QColor(187, 187, 187));
            g.setColorAt(1, QColor(85, 85, 85));
            p.fillRect(bar, g);
        }
    }
    QPainter(this).drawImage(0, 0, image);
}
