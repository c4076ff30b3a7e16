#include "plot/windowlayout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include <QGuiApplication>
#include <QScreen>

namespace
{
// A grid of columns x rows filled row by row; the first window spans
// firstSpan cells of the top row (layout 6: one window over two).
struct LayoutGrid
{
    int columns;
    int rows;
    int windows;
    int firstSpan;
    // The answer of the layout queries; the set commands take it too,
    // except for layout 15's.
    const char* name;
    bool nameAccepted = true;
};

// By channel layout number - 1 (= trace layout code).
constexpr std::array<LayoutGrid, 17> kGrids{{
    {1, 1, 1, 1, "D1"},
    {2, 1, 2, 1, "D12"},
    {1, 2, 2, 1, "D1_2"},
    {3, 1, 3, 1, "D123"},
    {1, 3, 3, 1, "D1_2_3"},
    {2, 2, 3, 2, "D11_23"},
    {2, 2, 4, 1, "D12_34"},
    {1, 4, 4, 1, "D1_2_3_4"},
    {3, 2, 6, 1, "D123_456"},
    {2, 3, 6, 1, "D12_34_56"},
    {4, 2, 8, 1, "D1234_5678"},
    {2, 4, 8, 1, "D12_34_56_78"},
    {3, 3, 9, 1, "D123_456_789"},
    {4, 3, 12, 1, "D1234_9ABC"},
    {3, 4, 12, 1, "D123__ABC", false},
    {4, 4, 16, 1, "D1234__CDEF"},
    {4, 8, 32, 1, "D4X8"},
}};

// How much higher than a plain grid the graph windows below the top row
// sit, by trace layout code.
constexpr std::array<int, 16> kGraphLowerRowShift{0, 0, 3, 0, 4, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// Further names the set commands take, by index; the queries answer the
// table's name.
struct ExtraName
{
    int index;
    const char* name;
};
constexpr ExtraName kChannelNames[] = {{13, "D1234_5678_9ABC"}, {14, "D123_ABC"}, {14, "D123_456_789_ABC"}};
constexpr ExtraName kTraceNames[] = {
    {2, "D1_1_2"}, {13, "D1234_5678_9ABC"}, {14, "D123_ABC"}, {14, "D123_456_789_ABC"}};

int Trunc(float v)
{
    return int(v);
}

std::vector<QRect> GridCells(const LayoutGrid& g, const QRect& area, int lowerRowShift)
{
    std::vector<QRect> cells;
    // Computed in double, kept as float: the sizes the windows get.
    const float w = float(double(area.width()) / g.columns);
    const float h = float(double(area.height()) / g.rows);
    for (int i = 0; i < g.windows; ++i)
    {
        const int cell = i == 0 ? 0 : i + g.firstSpan - 1;
        const int col = cell % g.columns;
        const int row = cell / g.columns;
        const int x = area.left() + Trunc(float(col) * w);
        const int y = area.top() + Trunc(float(row) * h) - (row > 0 ? lowerRowShift : 0);
        const int width = g.firstSpan == g.columns && i == 0 ? area.width() : Trunc(float(g.firstSpan) * w);
        cells.emplace_back(x, y, i == 0 ? width : Trunc(w), Trunc(h));
    }
    return cells;
}

int IndexOfName(const std::string& name, int count, const ExtraName* extra, size_t extraCount)
{
    for (int i = 0; i < count; ++i)
        if (kGrids[size_t(i)].nameAccepted && name == kGrids[size_t(i)].name)
            return i;
    for (size_t i = 0; i < extraCount; ++i)
        if (name == extra[i].name)
            return extra[i].index;
    return -1;
}
} // namespace

int ChannelCountOfLayout(int layout)
{
    return layout >= 1 && layout <= 17 ? kGrids[size_t(layout - 1)].windows : 0;
}

std::vector<QRect> ChannelLayoutCells(int layout, const QRect& area)
{
    if (layout < 1 || layout > 17)
        return {};
    return GridCells(kGrids[size_t(layout - 1)], area, 0);
}

std::vector<QRect> GraphLayoutCells(int code, const QRect& area)
{
    if (code < 0 || code > 15)
        return {};
    return GridCells(kGrids[size_t(code)], area, kGraphLowerRowShift[size_t(code)]);
}

std::string ChannelLayoutName(int layout)
{
    return layout >= 2 && layout <= 17 ? kGrids[size_t(layout - 1)].name : "D1";
}

std::string TraceLayoutName(int code)
{
    return code >= 1 && code <= 15 ? kGrids[size_t(code)].name : "D1";
}

int ChannelLayoutIndexOfName(const std::string& name)
{
    return IndexOfName(name, 17, kChannelNames, std::size(kChannelNames));
}

int TraceLayoutCodeOfName(const std::string& name)
{
    return IndexOfName(name, 16, kTraceNames, std::size(kTraceNames));
}

std::vector<QRect> SplitScreenCells(int n, const QRect& area)
{
    // The layouts a screen of n channels uses, by channel layout number.
    struct ScreenGrid
    {
        int channels;
        int layout;
    };
    constexpr ScreenGrid kScreenGrids[] = {{1, 1}, {2, 2}, {3, 6}, {4, 7}, {6, 9}, {8, 11}, {9, 13}};
    for (const ScreenGrid& s : kScreenGrids)
        if (s.channels == n)
            return ChannelLayoutCells(s.layout, area);
    return {};
}

CMonitorInfo::CMonitorInfo(const QRect& primary, std::vector<QRect> others)
    : CMonitorInfo(primary, [&others]
                   {
                       std::vector<Other> listed;
                       for (const QRect& r : others)
                           listed.push_back({r, nullptr});
                       return listed;
                   }())
{
}

CMonitorInfo::CMonitorInfo(const QRect& primary, std::vector<Other> others)
    : m_primary(primary), m_others(std::move(others))
{
    std::stable_sort(m_others.begin(), m_others.end(), [](const Other& a, const Other& b)
                     { return a.rect.left() != b.rect.left() ? a.rect.left() < b.rect.left()
                                                             : a.rect.top() < b.rect.top(); });
}

CMonitorInfo CMonitorInfo::FromDesktop()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    std::vector<Other> others;
    for (QScreen* s : QGuiApplication::screens())
        if (s != primary)
            others.push_back({s->geometry(), s});
    return CMonitorInfo(primary ? primary->geometry() : QRect(), std::move(others));
}

QRect CMonitorInfo::GetMonitorRect(int screen) const
{
    return screen >= 1 && screen < GetCount() ? m_others[size_t(screen - 1)].rect : m_primary;
}

QScreen* CMonitorInfo::GetMonitorScreen(int screen) const
{
    return screen >= 1 && screen < GetCount() ? m_others[size_t(screen - 1)].screen : nullptr;
}

std::vector<SplitPlacement> SplitScreenPlacements(const std::vector<std::vector<int>>& lists,
                                                  const CMonitorInfo& monitors, const QRect& mainArea,
                                                  int dockHeight)
{
    std::vector<SplitPlacement> out;
    for (int s = 0; s < monitors.GetCount() && s < int(lists.size()); ++s)
    {
        const std::vector<int>& list = lists[size_t(s)];
        if (s > 0 && list.empty())
            break;
        QRect area = mainArea;
        if (s > 0)
        {
            const QRect r = monitors.GetMonitorRect(s);
            // The monitor's own height: a monitor below the main one has a
            // bottom edge far beyond its height.
            area = QRect(r.left(), r.top(), r.width(), std::max(r.height() - dockHeight, 0));
        }
        const std::vector<QRect> cells = SplitScreenCells(int(list.size()), area);
        for (size_t m = 0; m < cells.size(); ++m)
            out.push_back({list[m], s, cells[m]});
    }
    return out;
}
