// The legend band above the plot (two entries a row, the highlighted trace's
// title on its colour) and the limit and ripple results at the plot's top
// right.
#include <QPainter>

#include "core/utils.h"
#include "plot/graphview.h"
#include "plot/plotpen.h"

namespace
{
constexpr int kRowHeight = 24;

// The text as far as whole words fit the width: a legend cut at its box
// would show part of a number or a parameter name, which reads as another.
std::string WholeWordsFitting(QPainter* dc, const std::string& text, int width)
{
    if (CGraphView::TextWidth(dc, text) <= width)
        return text;
    std::string fitting;
    for (size_t i = 1; i < text.size(); ++i)
    {
        // The end of a word: a blank after a character that is none.
        if (text[i] != ' ' || text[i - 1] == ' ')
            continue;
        std::string prefix = text.substr(0, i);
        if (CGraphView::TextWidth(dc, prefix) > width)
            break;
        fitting = std::move(prefix);
    }
    return fitting;
}
} // namespace

void CGraphView::DrawLegend(QPainter* dc, const PlotChannel& channel, std::vector<PlotTrace>& traces)
{
    const QRect client = rect();
    const int right = client.left() + client.width();
    const int mid = client.left() + client.width() / 2;
    const int n = int(traces.size());
    auto twoPart = [&](PlotTrace& t, int left, int top, int entryRight)
    {
        const int w = TextWidth(dc, t.title);
        DrawTextBox(dc, GdiRect(left, top, left + w, top + kRowHeight), t.title, RGB(0, 0, 0), t.color,
                    BK_OPAQUE, DT_VCENTER);
        const QRect d = GdiRect(left + w, top, entryRight, top + kRowHeight);
        DrawTextBox(dc, d, WholeWordsFitting(dc, t.legendText, d.width()), t.color, 0, BK_TRANSPARENT,
                    DT_VCENTER);
        t.legendRect = d;
    };
    for (int i = 0; i < n; ++i)
    {
        PlotTrace& t = traces[i];
        if (channel.maximizeTrace)
        {
            if (t.number == channel.activeTrace)
                twoPart(t, 2, 2, right);
            continue;
        }
        const int row = i / 2;
        const int top = row * kRowHeight + 2;
        int left = 2, entryRight = right;
        if (!(n % 2 == 1 && i == n - 1))
        {
            if (i % 2 == 0)
                entryRight = mid - 2;
            else
                left = mid + 2;
        }
        if (t.highlighted)
            twoPart(t, left, top, entryRight);
        else
        {
            const QRect box = GdiRect(left, top, entryRight, top + kRowHeight);
            DrawTextBox(dc, box, WholeWordsFitting(dc, t.title + t.legendText, box.width()), t.color, 0,
                        BK_TRANSPARENT, DT_VCENTER);
            t.legendRect = box;
        }
    }
}

std::string CGraphView::LimitResultText(const PlotTrace& trace)
{
    return trace.title + (trace.limitPassed && trace.drawnLimitPassed ? ": Pass" : ": Fail");
}

std::string CGraphView::RippleResultText(const PlotTrace& trace)
{
    std::string text = "Ripl" + std::to_string(trace.number + 1) + (trace.ripplePassed ? ": Pass" : ": Fail");
    // The value named by the band, only when that band was computed.
    if ((trace.rippleValueMode == 1 || trace.rippleValueMode == 2) && trace.rippleBandTested)
    {
        std::string prefix, number;
        CUtils::FormatWithSIPrefix(trace.rippleValueMode == 1 ? trace.rippleValue : trace.rippleMargin,
                                   prefix, number, 5);
        text += " B" + std::to_string(trace.rippleBand) + ": " + number + trace.formatUnit;
    }
    return text;
}

void CGraphView::DrawTestResults(QPainter* dc, const std::vector<PlotTrace>& traces)
{
    const PlotRect plot = GetPlotRect();
    int y = plot.top;
    for (const PlotTrace& t : traces)
    {
        // No row for a limit test that did not run on the data shown: its
        // last result would be a verdict on other data.
        if (t.LimitTestRunning())
        {
            const bool passed = t.limitPassed && t.drawnLimitPassed;
            DrawTextBox(dc, GdiRect(plot.left, y, plot.right, y + kRowHeight), LimitResultText(t),
                        passed ? t.color : kFailColor, 0, BK_TRANSPARENT, DT_RIGHT | DT_VCENTER);
            y += kRowHeight;
        }
        if (t.RippleTestRunning())
        {
            DrawTextBox(dc, GdiRect(plot.left, y, plot.right, y + kRowHeight), RippleResultText(t),
                        t.ripplePassed ? t.color : kFailColor, 0, BK_TRANSPARENT, DT_RIGHT | DT_VCENTER);
            y += kRowHeight;
        }
    }
}
