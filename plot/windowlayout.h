#pragma once

// The window layouts of the screen: how the channel windows share the main
// window (channel layouts 1 to 17) and how a channel's graph windows share
// the channel window (trace layout codes 0 to 15; code c is arranged as
// channel layout c + 1). Both are one table of grids; the cell sizes are
// worked out as single-precision values and truncated to pixels, so that a
// layout leaves its remainder empty at the right and the bottom.

#include <QRect>
#include <string>
#include <vector>

class QScreen;

// Channels of a channel layout (0 outside 1-17).
int ChannelCountOfLayout(int layout);

// The rectangles of a channel layout's windows in channel order, inside
// area (its left edge is the layout's left, its top the top offset). None
// for a layout outside 1-17.
std::vector<QRect> ChannelLayoutCells(int layout, const QRect& area);

// The rectangles of a trace layout's graph windows inside the graph area
// of a channel window (the window's rectangle less its 4-pixel margins, the
// title band and the status rows). The lower rows of codes 2, 4 and 5 sit a
// few pixels higher than a plain grid puts them. None outside 0-15.
std::vector<QRect> GraphLayoutCells(int code, const QRect& area);

// The names of the remote layout commands: a channel layout's ("D1" for a
// number outside 2-17) and a trace layout code's ("D1" outside 1-15).
std::string ChannelLayoutName(int layout);
std::string TraceLayoutName(int code);
// The layout index (channel layout number - 1) or trace layout code a name
// stands for, or -1. Both accept further names besides the ones the
// queries answer.
int ChannelLayoutIndexOfName(const std::string& name);
int TraceLayoutCodeOfName(const std::string& name);

// The windows of the n channels of one screen in MultiScreen mode, inside
// area: grids for 1, 2, 3 (one over two), 4, 6, 8 and 9 channels; none for
// any other count.
std::vector<QRect> SplitScreenCells(int n, const QRect& area);

// The monitors the channel windows can be spread over: the main screen and
// the others sorted by left edge, ties by top edge. Screen 0 is the main
// screen; screen s >= 1 the s-th other monitor.
class CMonitorInfo
{
  public:
    // Monitors known by their rectangles alone (no screen of the desktop).
    CMonitorInfo(const QRect& primary, std::vector<QRect> others);
    // The screens attached now (the desktop's list).
    static CMonitorInfo FromDesktop();
    int GetCount() const { return 1 + int(m_others.size()); }
    // The main screen's rectangle for 0 and for every number outside the list.
    QRect GetMonitorRect(int screen) const;
    // The desktop's screen of monitor s >= 1, or null (screen 0, a number
    // outside the list, monitors known by their rectangles alone). Where
    // each monitor is a screen of its own, a rectangle says where on that
    // screen, not which screen.
    QScreen* GetMonitorScreen(int screen) const;

  private:
    struct Other
    {
        QRect rect;
        QScreen* screen = nullptr;
    };
    CMonitorInfo(const QRect& primary, std::vector<Other> others);

    QRect m_primary;
    std::vector<Other> m_others;
};

// Where MultiScreen mode puts a channel window: which screen and where on
// the desktop (screen 0: inside the main window's channel area).
struct SplitPlacement
{
    int channel;
    int screen;
    QRect rect;
};

// The placements of the per-screen channel lists: screen 0's list inside
// mainArea, each further screen's inside its monitor less the height of the
// panel docked at the main window's bottom. A screen whose count has no grid
// places nothing; the walk ends at the last monitor or at the first empty
// list after screen 0.
std::vector<SplitPlacement> SplitScreenPlacements(const std::vector<std::vector<int>>& lists,
                                                  const CMonitorInfo& monitors, const QRect& mainArea,
                                                  int dockHeight);
