#pragma once

#include <QWidget>
#include <map>
#include <string>

#include "app/colorref.h"

// The coloured pane bar at the bottom of a channel window: keyed panes with
// text, text and fill colours, painted in ascending key order, in the
// active or the inactive scheme.
class CChannelStatusBar : public QWidget
{
    Q_OBJECT

  public:
    struct Pane
    {
        QRect rect;
        int shown = 1;
        std::string text;
        COLORREF textColor = RGB(0, 0, 0);
        COLORREF fillColor = RGB(160, 160, 160);
    };

    explicit CChannelStatusBar(int active, QWidget* parent = nullptr);

    void AddPane(int id, int x, int y, int width, int height, const std::string& text, int shown = 1);
    void ShowPane(int id, int shown);
    void SetPaneText(int id, const std::string& text);
    void SetPaneTextColor(int id, COLORREF color);
    void SetPaneBkColor(int id, COLORREF color);
    void SetActive(int active);
    int IsActive() const { return m_active; }
    void EnableBusyAnimation(int on) { m_busy = on; }
    const std::map<int, Pane>& Panes() const { return m_panes; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int m_active;
    int m_busy = 0;
    std::map<int, Pane> m_panes;
};
