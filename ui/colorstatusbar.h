#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "ui/statuspane.h"

class QTimer;

// The status line of a channel window: keyed panes drawn in the active or
// the inactive scheme, a moving grey busy bar in pane 0, and a click that
// makes the channel active.
class CColorStatusBar : public QWidget
{
    Q_OBJECT

  public:
    explicit CColorStatusBar(int active = 0, QWidget* parent = nullptr);
    ~CColorStatusBar() override;

    void AddPane(int id, int x, int y, int width, int height, const std::string& text, int shown);
    void ShowPane(int id, int shown);
    void SetPaneText(int id, const std::string& text);
    void SetPaneTextColor(int id, QColor colour);
    void SetPaneBkColor(int id, QColor colour);
    void SetActive(int active);
    int IsActive() const { return m_active; }
    void EnableBusyAnimation(bool on);

    // What a click does beyond activating the bar: the channel becomes the
    // active one (set by the channel).
    void SetActivateHandler(std::function<void()> handler) { m_onActivate = std::move(handler); }
    // Whether the display-update setting is on (repaints on activation).
    static void SetDisplayUpdateQuery(std::function<bool()> query);

    const StatusPaneMap& Panes() const { return m_panes; }
    int BusyProgress() const { return m_progress; }
    int BusyBarWidth() const { return m_drawn; }
    int Repaints() const { return m_repaints; }
    // One tick of the busy bar.
    void BusyTick();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void Repaint(const QRect& area);

    int m_active;
    StatusPaneMap m_panes;
    int m_progress = 0;
    int m_drawn = 0; // width of the busy bar on screen
    int m_repaints = 0;
    QTimer* m_busy = nullptr;
    std::function<void()> m_onActivate;
};
