/*
 * Draws a bar of text panes, each kept under an id with its rectangle, colours and shown flag. The
 * setters change that stored state and ask Qt for a repaint, and paintEvent draws from the state
 * alone. Text and colour changes repaint one pane, the others the whole bar. Apart from AddPane, a
 * call with an unknown id does nothing.
 */
#include "plot/channelstatusbar.h"

#include <QPainter>

#include "app/fontfaces.h"

CChannelStatusBar::CChannelStatusBar(int active, QWidget* parent) : QWidget(parent), m_active(active)
{
    // Qt then skips clearing the background, so paintEvent has to cover the whole widget, as its
    // first fillRect does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(FontForFace("Kelta Tahoma", 16, 400));
}

void CChannelStatusBar::AddPane(int id, int x, int y, int width, int height, const std::string& text,
                                int shown)
{
    // An id already present is reused: rectangle, text and shown flag are replaced, its colours
    // stay.
    Pane& p = m_panes[id];
    p.rect = QRect(x, y, width, height);
    p.text = text;
    p.shown = shown;
    update();
}

void CChannelStatusBar::ShowPane(int id, int shown)
{
    auto it = m_panes.find(id);
    if (it != m_panes.end() && it->second.shown != shown)
    {
        it->second.shown = shown;
        update();
    }
}

void CChannelStatusBar::SetPaneText(int id, const std::string& text)
{
    auto it = m_panes.find(id);
    // Setting the same text again causes no repaint.
    if (it != m_panes.end() && it->second.text != text)
    {
        it->second.text = text;
        update(it->second.rect);
    }
}

void CChannelStatusBar::SetPaneTextColor(int id, COLORREF color)
{
    auto it = m_panes.find(id);
    if (it != m_panes.end())
    {
        it->second.textColor = color;
        update(it->second.rect);
    }
}

void CChannelStatusBar::SetPaneBkColor(int id, COLORREF color)
{
    auto it = m_panes.find(id);
    if (it != m_panes.end())
    {
        it->second.fillColor = color;
        update(it->second.rect);
    }
}

void CChannelStatusBar::SetActive(int active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void CChannelStatusBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Active: a light bar; inactive: the darker grey of the channel frame.
    p.fillRect(rect(), m_active ? QColor(0xD8, 0xD4, 0xC8) : QColor(0x82, 0x7F, 0x78));
    for (const auto& [id, pane] : m_panes)
    {
        // A hidden pane leaves the bar's own fill in its place.
        if (!pane.shown)
            continue;
        p.fillRect(pane.rect, ToQColor(pane.fillColor));
        p.setPen(ToQColor(pane.textColor));
        p.drawText(pane.rect, Qt::AlignCenter, QString::fromStdString(pane.text));
    }
}
