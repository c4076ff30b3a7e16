/*
 * Keeps a table of text panes, lays them out across the bar and paints the shown ones. A setter
 * changes its pane under the lock and, if text or visibility really changed, has the layout and
 * repaint run on the bar's own thread. Painting works from a copy of the table, so reporting
 * threads are not held up by drawing. A timer feeds the clock pane through the same text setter.
 */
#include "ui/dlgstatbar.h"

#include <QFontMetrics>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include "core/stateinifile.h"
#include "core/uihandover.h"

namespace
{
struct InitialPane
{
    int id;
    const char* text;
    int shown;
    uint32_t textColour;
    uint32_t fillColour;
};

constexpr InitialPane kPanes[] = {
    {1, "Calibration in progress...", 0, 0xFFFFFF, 0x787878},
    {2, "System Correction Off", 0, 0xFFFFFF, 0x787878},
    {3, "EXT Ref", 0, 0xFFFFFF, 0x686FB0},
    {4, "Meas", 1, 0x000000, 0x787878},
    {5, "Ready", 1, 0x000000, 0x787878},
    {6, "RF Off", 0, 0xFFFFFF, 0x686FB0},
    {7, "Update Off", 0, 0xFFFFFF, 0x686FB0},
    {8, "Recalling...", 0, 0xFFFFFF, 0x787878},
    {9, "ECal in progress...", 0, 0xFFFFFF, 0x787878},
    {10, "Remote", 0, 0xFFFFFF, 0x686FB0},
    {11, "Keyboard Lock", 0, 0xFFFFFF, 0x686FB0},
};

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant form fills the caller's own buffer, so no static result is shared between
    // threads.
    localtime_r(&now, &local);
    return local;
}
} // namespace

CDlgStatBar::CDlgStatBar(QWidget* parent) : QWidget(parent), m_font("Kelta Tahoma")
{
    m_font.setPixelSize(16);
    m_font.setWeight(QFont::Normal);
    setFont(m_font);
    // Widths are measured a little generously (bold), as the panes' width
    // rules expect: the narrowest pane keeps 25 px less than its text.
    m_measureFont = m_font;
    m_measureFont.setWeight(QFont::Bold);
    // paintEvent covers the whole widget, so Qt need not clear the background first. Any change to
    // the painting has to keep that true.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(1024, 30);

    AddPane(0, 0, 0, 0, 0, StatBarClockText(LocalNow()), 1);
    for (const InitialPane& p : kPanes)
    {
        AddPane(p.id, 0, 0, 0, 0, p.text, p.shown);
        // AddPane resets both colours to its defaults, so they have to be set after it.
        SetPaneTextColor(p.id, ColorFromRef(p.textColour));
        SetPaneBkColor(p.id, ColorFromRef(p.fillColour));
    }
    // The panes were added with empty rectangles, and paintEvent skips a pane without width, so a
    // layout is needed before anything can appear.
    LayoutPanes();
    m_clock = new QTimer(this);
    connect(m_clock, &QTimer::timeout, this, &CDlgStatBar::UpdateClock);
    // A tick whose clock text is unchanged ends in SetPaneText without a layout or repaint.
    m_clock->start(30000);
}

CDlgStatBar::~CDlgStatBar() = default;

// An id already present is overwritten completely. Nothing is laid out or repainted here.
void CDlgStatBar::AddPane(int id, int x, int y, int width, int height, const std::string& text, int shown)
{
    std::lock_guard lock(m_lock);
    StatusPane& pane = m_panes[id];
    pane = StatusPane{id, x, y, width, height, shown, text, QColor(0, 0, 0), ColorFromRef(0x787878)};
}

void CDlgStatBar::SetPaneState(int id, int shown)
{
    {
        // The inner block releases the lock before Relayout, which may call LayoutPanes on this
        // same thread. That takes the same non-recursive mutex and would deadlock if it were still
        // held.
        std::lock_guard lock(m_lock);
        auto it = m_panes.find(id);
        // States are compared as shown or hidden only, so going from 1 to 2 counts as no change
        // and stores nothing.
        if (it == m_panes.end() || (it->second.shown != 0) == (shown != 0))
            return;
        it->second.shown = shown;
    }
    Relayout();
}

void CDlgStatBar::SetPaneText(int id, const std::string& text)
{
    {
        std::lock_guard lock(m_lock);
        auto it = m_panes.find(id);
        if (it == m_panes.end() || it->second.text == text)
            return;
        it->second.text = text;
    }
    Relayout();
}

// A colour does not affect the layout and requests no repaint; it becomes visible the next time
// the bar is painted.
void CDlgStatBar::SetPaneTextColor(int id, QColor colour)
{
    std::lock_guard lock(m_lock);
    if (auto it = m_panes.find(id); it != m_panes.end())
        it->second.textColour = colour;
}

void CDlgStatBar::SetPaneBkColor(int id, QColor colour)
{
    std::lock_guard lock(m_lock);
    if (auto it = m_panes.find(id); it != m_panes.end())
        it->second.fillColour = colour;
}

std::string CDlgStatBar::GetPaneText(int id) const
{
    std::lock_guard lock(m_lock);
    // The pane count serves as the upper bound for ids, which works while they run from 0 without
    // gaps, as 0..11 do here.
    if (id < 0 || id >= int(m_panes.size()))
        return std::string();
    const auto it = m_panes.find(id);
    return it == m_panes.end() ? std::string() : it->second.text;
}

StatusPaneMap CDlgStatBar::Panes() const
{
    std::lock_guard lock(m_lock);
    return m_panes;
}

int CDlgStatBar::TextWidth(const std::string& text) const
{
    return QFontMetrics(m_measureFont).horizontalAdvance(QString::fromStdString(text));
}

int CDlgStatBar::LayoutPanes()
{
    std::lock_guard lock(m_lock);
    // The width callback runs with m_lock held, so it must not call anything that takes the lock
    // again.
    return LayoutStatBarPanes(m_panes, width(), [this](const std::string& t) { return TextWidth(t); });
}

void CDlgStatBar::Relayout()
{
    auto relayout = [this]
    {
        LayoutPanes();
        ++m_repaints;
        update();
    };
    // Widgets may be touched only on their own thread, so other threads post the work. m_repaints
    // is thus changed on that thread alone and needs no lock for it.
    if (QThread::currentThread() == thread())
        relayout();
    else
        PostToThreadOf(this, relayout);
}

void CDlgStatBar::UpdateClock()
{
    SetPaneText(statpane::Clock, StatBarClockText(LocalNow()));
}

void CDlgStatBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutPanes();
}

void CDlgStatBar::paintEvent(QPaintEvent*)
{
    const StatusPaneMap panes = Panes();
    QImage image(size(), QImage::Format_RGB32);
    image.fill(ColorFromRef(0x787F82));
    {
        QPainter p(&image);
        const QRect r = rect();
        Draw3dFrame(p, r, ColorFromRef(0xAAB1B4), ColorFromRef(0x141B1E));
        Draw3dFrame(p, r.adjusted(1, 1, -1, -1), ColorFromRef(0x91989B), ColorFromRef(0x464D50));
        p.setFont(m_font);
        for (const auto& [id, pane] : panes)
        {
            if (!pane.shown || pane.width <= 0)
                continue;
            const QRect full = pane.Rect();
            // The fill starts 4 px below the top of the frame, leaving a strip of bar background
            // above it; the text is centred in the fill, not in the frame.
            const QRect fill(full.left(), full.top() + 4, full.width(), full.height() - 4);
            p.fillRect(fill, pane.fillColour);
            Draw3dFrame(p, full, ColorFromRef(0x5A6164), ColorFromRef(0x91989B));
            Draw3dFrame(p, full.adjusted(1, 1, -1, -1), ColorFromRef(0x3C4346), ColorFromRef(0xAAB1B4));
            p.setPen(pane.textColour);
            // A pane cut short by the layout shows as much of its text as fits.
            const QString text = p.fontMetrics().elidedText(QString::fromStdString(pane.text), Qt::ElideRight,
                                                             fill.width());
            p.drawText(fill, Qt::AlignCenter | Qt::TextSingleLine, text);
        }
    }
    // The finished picture is copied in one step, so no half-drawn bar is seen.
    QPainter(this).drawImage(0, 0, image);
}
