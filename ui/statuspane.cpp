#include "ui/statuspane.h"

#include <algorithm>

#include <cstdio>

void Draw3dFrame(QPainter& painter, const QRect& rect, QColor topLeft, QColor bottomRight)
{
    const int l = rect.left();
    const int t = rect.top();
    const int r = rect.left() + rect.width() - 1;
    const int b = rect.top() + rect.height() - 1;
    painter.setPen(topLeft);
    painter.drawLine(l, t, r - 1, t);
    painter.drawLine(l, t, l, b - 1);
    painter.setPen(bottomRight);
    painter.drawLine(l, b, r, b);
    painter.drawLine(r, t, r, b);
}

int LayoutStatBarPanes(StatusPaneMap& panes, int right,
                       const std::function<int(const std::string&)>& textWidth)
{
    if (panes.empty())
        return 0;
    struct Order
    {
        int id;
        int extra;
        bool always;
    };
    static constexpr Order kLeft[] = {{0, 2, false}, {1, 5, false},  {9, 5, false}, {2, -25, false},
                                      {8, 0, false}, {10, 5, false}, {11, 5, false}};
    static constexpr Order kRight[] = {
        {5, 5, true}, {4, 5, true}, {3, -5, false}, {6, 0, false}, {7, 5, false}};
    int x = 2;
    for (const Order& o : kLeft)
    {
        auto it = panes.find(o.id);
        if (it == panes.end() || !it->second.shown)
            continue;
        StatusPane& pane = it->second;
        pane.x = x;
        pane.y = 2;
        pane.height = 25;
        pane.width = textWidth(pane.text) + o.extra;
        x = pane.x + pane.width + 1;
    }
    bool first = true;
    int left = right;
    for (const Order& o : kRight)
    {
        auto it = panes.find(o.id);
        if (it == panes.end() || (!o.always && !it->second.shown))
            continue;
        StatusPane& pane = it->second;
        pane.width = textWidth(pane.text) + o.extra;
        pane.x = first ? right - pane.width - 2 : left - pane.width - 1;
        pane.y = 2;
        pane.height = 25;
        left = pane.x;
        first = false;
    }
    // Long texts on the left (a lock's or the remote state's) end before
    // the right group: "Meas" and "Ready" stay in sight. A pane cut short
    // moves the ones after it back to its new end, and a pane left without
    // room keeps no width at the right group's edge (it is not painted).
    x = 2;
    for (const Order& o : kLeft)
    {
        auto it = panes.find(o.id);
        if (it == panes.end() || !it->second.shown)
            continue;
        StatusPane& pane = it->second;
        pane.x = std::min(x, std::max(left - 1, 2));
        pane.width = std::clamp(left - 1 - pane.x, 0, pane.width);
        x = pane.x + pane.width + 1;
    }
    return 1;
}

std::string StatBarClockText(const std::tm& local)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d-%d-%d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    return buf;
}
