#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <string>

// A colour given as 0x00BBGGRR.
inline QColor ColorFromRef(uint32_t ref)
{
    return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

// One keyed pane of a status bar.
struct StatusPane
{
    int id = 0;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int shown = 0;
    std::string text;
    QColor textColour = QColor(0, 0, 0);
    QColor fillColour;

    QRect Rect() const { return QRect(x, y, width, height); }
};

// Panes by id: always painted in ascending id order.
using StatusPaneMap = std::map<int, StatusPane>;

// A frame with the top and left edges in one colour and the bottom and right
// edges in another, just inside rect.
void Draw3dFrame(QPainter& painter, const QRect& rect, QColor topLeft, QColor bottomRight);

// Lays the bottom bar's panes out along a bar whose client area ends at
// right: from the left 0, 1, 9, 2, 8 and from the right 5, 4, 3, 6, 7, each
// 25 high at y 2 with a width from its text. Hidden panes take no room
// (5 and 4 are always laid out). Returns 0 without panes.
int LayoutStatBarPanes(StatusPaneMap& panes, int right,
                       const std::function<int(const std::string&)>& textWidth);

// The bottom bar's clock: "2026-3-7 09:05".
std::string StatBarClockText(const std::tm& local);
