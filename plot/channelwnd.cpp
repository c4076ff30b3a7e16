// The channel window: frame, title and port bands, status bar and labels,
// and the layout of the channel's graph windows.
#include "plot/channelwnd.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "core/numbertext.h"
#include "core/siformat.h"
#include "core/uihandover.h"
#include "core/utils.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "ops/stimulus.h"
#include "plot/graphview.h"
#include "plot/plotpen.h"
#include "plot/plotsettings.h"
#include "plot/windowlayout.h"
#include "ui/autogdiobj.h"
#include "ui/colorstatusbar.h"
#include "ui/fontfaces.h"
#include "ui/myhyperlink.h"
#include "ui/softkeynav.h"
#include "ui/vkeys.h"

namespace
{
// The layout heights are in pixels. GraphArea takes them off the window and paintEvent draws the
// bands with the same values, so a height changed here moves both together.
constexpr int kStatusBarHeight = 38;
constexpr int kTitleBandHeight = 15;
constexpr int kPortBandHeight = 26;
constexpr int kPortFontHeight = 16;

// The port band holds two rows of its font: 26 pixels, or more where the
// font's rows are taller than the band allows for.
int PortBandHeight()
{
    // paintEvent puts the second row at h + 2, so two rows end at 2h + 2 and two pixels stay free
    // below. A row height of 11 gives 26, the minimum; 12 gives 28 and the band grows. GraphArea
    // and paintEvent both ask here, which keeps the graphs clear of the band.
    const int h = QFontMetrics(FontForFace("Kelta Lucida", kPortFontHeight, 400)).height();
    return std::max(kPortBandHeight, 2 * h + 4);
}

std::string Printf(const char* format, double v)
{
    char buf[128];
    // snprintf cuts a longer result to the buffer and still ends it with a zero, so the returned
    // text has at most 127 characters.
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string SiText(double v)
{
    std::string prefix, text;
    FormatSIValue(v, prefix, text);
    return text;
}

std::string PowerText(double dbm)
{
    // "%f" writes six decimals; TrimNumberText then edits the text in place before the unit is
    // added.
    std::string text = Printf("%f", dbm);
    TrimNumberText(text);
    return text + "dBm";
}

void Draw3dRect(QPainter* p, const QRect& r, COLORREF topLeft, COLORREF bottomRight)
{
    const QColor tl = ToQColor(topLeft), br = ToQColor(bottomRight);
    const int x = r.left(), y = r.top(), w = r.width(), h = r.height();
    // The top and left lines stop one pixel short, so the top-right and bottom-left corners belong
    // to the bottom-right colour. In a 10 by 10 rectangle the top line covers x 0 to 8 and the
    // right line takes x 9 over the full height.
    p->fillRect(QRect(x, y, w - 1, 1), tl);
    p->fillRect(QRect(x, y, 1, h - 1), tl);
    p->fillRect(QRect(x + w - 1, y, 1, h), br);
    p->fillRect(QRect(x, y + h - 1, w, 1), br);
}
} // namespace

// The start label is placed first, then the stop label at the right edge, then points, bandwidth
// and power from left to right into what is left between them. With width 1000, margin 80 and text
// widths 100, 40, 60, 80, 120, slot is 102 and the labels span 83-185, 282-424, 424-586, 586-768
// and, for stop, 875-995.
std::array<QRect, 5> StatusLabelRects(int width, int margin, const std::array<int, 5>& t)
{
    std::array<QRect, 5> r{};
    const int left = margin;
    // The free gap that follows a label's text is a ninth of the width right of the panes, so
    // labels spread out as the window grows.
    const int slot = (width - margin) / 9;
    // The start label is placed without a check, so it stays shown even where no other label fits.
    r[0] = GdiRect(left + 3, 8, left + t[0] + 5, 28);
    // The sum begins with the start text, one gap and the stop text, so the space for the stop
    // label is reserved before any middle label is tried.
    int running = t[0] + slot + t[4];
    // The running width leaves out the margin and the stop label's 5 px gap,
    // so a long text (a segment sweep's points) could run under the stop
    // label: a label also ends where the stop label begins, and one whose
    // text no longer fits there is hidden with every label after it.
    const int stopLeft = width - t[4] - 5;
    if (running >= width || r[0].left() + t[0] + 2 > stopLeft)
        return r;
    r[4] = GdiRect(stopLeft, 8, width - 5, 28);
    int placed = t[0] + slot;
    for (int i = 1; i <= 3; ++i)
    {
        running += t[size_t(i)] + slot;
        // The gap after a text may shrink down to nothing at the stop label, but the text itself
        // may not. With the same text widths and width 600, slot is 57: points and bandwidth end
        // at 334 and 451, then the sum reaches 628 for the power label and it stays hidden.
        const int right = std::min(left + placed + t[size_t(i)] + slot, stopLeft);
        if (running >= width || right - (left + placed) < t[size_t(i)])
            break;
        r[size_t(i)] = GdiRect(left + placed, 8, right, 28);
        placed += t[size_t(i)] + slot;
    }
    return r;
}

// The order matches m_labels: start, points, bandwidth, power, stop. The function only reads the
// channel and touches no widget, so UpdateStatusLine can compare its result with what the labels
// hold.
std::array<std::string, 5> StatusLineTexts(const CChannel& ch)
{
    std::array<std::string, 5> s;
    const SweepType type = ch.SweepTypeSetting();
    const CChannelSweepParameter* sweep = ch.GetSweepParameters();
    const double power = sweep ? sweep->GetPower() : 0;
    s[1] = std::to_string(ch.GetPoints());
    s[2] = ops::BandwidthLabelText(ch.GetIfBandwidth());
    s[3] = Printf("%.2f", power) + " dBm";
    // A power sweep runs at one frequency, so the places swap their meaning: start and stop show
    // powers, and the power label shows the fixed frequency.
    if (type == SweepType::PowerSweep)
    {
        s[0] = "Start " + PowerText(ch.GetPowerSweepStart());
        s[4] = "Stop " + PowerText(ch.GetPowerSweepStop());
        s[3] = CUtils::FormatSignedFrequency(ch.GetCwFrequency());
        return s;
    }
    s[0] = "Start " + CUtils::FormatSignedFrequency(ch.GetStartStimulus());
    s[4] = "Stop " + CUtils::FormatSignedFrequency(ch.GetStopStimulus());
    if (type == SweepType::Segment)
    {
        const SegmentTable& table = ch.GetSegmentTable();
        s[1] += "  Segm";
        // With these options set the table has no single bandwidth or power to show, so the text
        // is emptied. StatusLabelRects still gives an empty text its gap, so the labels after it
        // don't close up completely.
        if (table.nOption[1])
            s[2].clear();
        if (table.nOption[2])
            s[3].clear();
    }
    return s;
}

// A COLORREF holds its bytes as 0x00BBGGRR, so 0x003C484C is red 4C, green 48, blue 3C. Ring 0 is
// the outermost; ring indexes the table unchecked and must be 0 to 3.
COLORREF CChannelWnd::FrameColor(int ring, bool topLeft, bool active)
{
    static constexpr COLORREF kActive[4][2] = {{0x00FFFFFF, 0x003C484C},
                                               {0x00E6F2F6, 0x00828E92},
                                               {0x0096A2A6, 0x00E6F2F6},
                                               {0x00647074, 0x00FFFFFF}};
    static constexpr COLORREF kInactive[4][2] = {{0x00B4BBBE, 0x00000000},
                                                 {0x00969DA0, 0x0032393C},
                                                 {0x00464D50, 0x00969DA0},
                                                 {0x00141B1E, 0x00B4BBBE}};
    const auto& table = active ? kActive : kInactive;
    return table[ring][topLeft ? 0 : 1];
}

// The status bar and the graph windows are made before SetView, so they exist by the time the
// channel can call back through the view. The channel isn't owned here and must outlive the
// window, whose destructor still uses it.
CChannelWnd::CChannelWnd(CChannel* channel, QWidget* parent) : QWidget(parent), m_pChannel(channel)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(FontForFace("MS Shell Dlg", 8, 400));
    // Both queries are class-wide and capture nothing, so they don't depend on this window's
    // lifetime and installing them again for the next channel window changes nothing.
    CColorStatusBar::SetDisplayUpdateQuery([] { return g_DisplayUpdateOn.load() != 0; });
    CChannel::SetDisplayUpdateQuery([] { return g_DisplayUpdateOn.load() != 0; });
    CreateStatusBar();
    SyncGraphWindows();
    m_pChannel->SetView(this);
    LayoutGraphs();
}

CChannelWnd::~CChannelWnd()
{
    // The view is detached first, so the channel stops calling a window that is going away. The
    // graph windows are children and are deleted later by the QWidget destructor; clearing the
    // widget pointers keeps the channel's graphs from pointing at them.
    m_pChannel->SetView(nullptr);
    for (int g = 0; g < m_pChannel->GetGraphCount(); ++g)
        if (ChannelGraph* graph = m_pChannel->GetGraph(g))
            graph->widget = nullptr;
}

void CChannelWnd::CreateStatusBar()
{
    const int channel = m_pChannel->GetChannelIndex();
    // The first channel starts as the active one, and its status bar is created in the matching
    // state.
    if (channel == 0)
        m_pChannel->SetActive(1);
    m_pStatusBar = new CColorStatusBar(channel == 0 ? 1 : 0, this);
    // Pane 0 names the channel, pane 1 shows the correction state and pane 2 the fixture
    // simulation. They are 40 wide and stand side by side at x 2, 42 and 82, which the margins in
    // LayoutStatusLabels rely on.
    m_pStatusBar->AddPane(0, 2, 2, 40, 34, "", 1);
    m_pStatusBar->SetPaneTextColor(0, ToQColor(0x005A5A5A));
    m_pStatusBar->SetPaneBkColor(0, ToQColor(0x0005BEFA));
    m_pStatusBar->AddPane(1, 42, 2, 40, 34, "OFF", 1);
    m_pStatusBar->SetPaneTextColor(1, ToQColor(0x00FFFFFF));
    // This is the same red as kPaneRed, so the pane starts out looking just as
    // ShowCorrectionPane(0) would leave it.
    m_pStatusBar->SetPaneBkColor(1, ToQColor(0x00686FB0));
    // The fixture-simulation indicator shows while the simulator is on.
    m_pStatusBar->AddPane(2, 82, 2, 40, 34, "Sim", m_pChannel->IsFixtureSimEnabled());
    m_pStatusBar->SetActivateHandler(
        [this]
        {
            // The handler is looked up at the time of the click, so it may be set after the window
            // is built. Clicks before that do nothing.
            if (m_onActivate)
                m_onActivate(m_pChannel->GetChannelIndex(), m_pChannel->GetActiveTrace());
        });
    m_pStatusBar->show();

    // These rectangles and captions only last until the end of this method: the texts are set
    // again below and LayoutStatusLabels then places the labels by their widths.
    const QRect provisional[5] = {GdiRect(100, 10, 500, 24), GdiRect(450, 10, 500, 24),
                                  GdiRect(800, 10, 850, 24), GdiRect(1000, 10, 1080, 24),
                                  GdiRect(1200, 10, 1365, 24)};
    const char* captions[5] = {"Start 100MHz", "201", "BW 50k", "0.00dBm", "Stop 4.5 GHz"};
    // The callbacks ask the channel afresh at each call instead of keeping a copy of its state.
    // They capture this window, which owns the status bar and through it the labels, so the labels
    // go no later than the window's base class.
    CMyHyperLink::Channel link;
    link.isActive = [this] { return m_pChannel->IsActive() != 0; };
    link.activate = [this]
    {
        if (m_onActivate)
            m_onActivate(m_pChannel->GetChannelIndex(), m_pChannel->GetActiveTrace());
    };
    link.sweepType = [this] { return m_pChannel->GetSweepType(); };
    link.portCount = [] { return Instrument().portCount; };
    link.open = [this](LinkAction action)
    {
        if (m_onOpenEntry)
            m_onOpenEntry(action);
    };
    for (size_t i = 0; i < 5; ++i)
    {
        m_labels[i] = new CMyHyperLink(m_pStatusBar);
        m_labels[i]->setGeometry(provisional[i]);
        m_labels[i]->SetLinkText(captions[i]);
        m_labels[i]->SetChannel(link);
        m_labels[i]->show();
    }
    const CChannelSweepParameter* sweep = m_pChannel->GetSweepParameters();
    // Until the first UpdateStatusLine the labels show the instrument's full frequency range
    // rather than the channel's own start and stop.
    m_labels[0]->SetLinkText("Start " + SiText(Instrument().minFrequency) + "Hz");
    m_labels[1]->SetLinkText("201");
    m_labels[4]->SetLinkText("Stop " + SiText(Instrument().maxFrequency) + "Hz");
    m_labels[2]->SetLinkText(ops::BandwidthLabelText(m_pChannel->GetIfBandwidth()));
    m_labels[3]->SetLinkText(Printf("%.2f", sweep ? sweep->GetPower() : 0) + " dBm");
    for (CMyHyperLink* label : m_labels)
        label->SetColors(QColor(0, 0, 0), QColor(0, 0, 0), QColor(0, 0, 0));
    LayoutStatusLabels();
    m_pStatusBar->SetPaneText(0, "CH" + std::to_string(channel + 1));
}

// Existing windows are reused and only the missing ones created, so a graph keeps its window
// across calls. It creates and deletes widgets, so it must run on the interface thread;
// LayoutGraphs sees to that before calling it.
void CChannelWnd::SyncGraphWindows()
{
    // The graph list changes under the channel's data lock (a trace count
    // set by a remote command); its windows are matched to it under that lock.
    std::lock_guard lock(m_pChannel->GetDataCritSect());
    std::vector<CGraphView*> kept;
    for (int g = 0; g < m_pChannel->GetGraphCount(); ++g)
    {
        ChannelGraph* graph = m_pChannel->GetGraph(g);
        if (!graph)
            continue;
        // A widget pointer counts only if it is among this window's own graphs. It is compared,
        // not dereferenced, so a pointer left by another window leads to a new graph window here.
        if (!graph->widget || std::find(m_graphs.begin(), m_graphs.end(), graph->widget) == m_graphs.end())
        {
            auto* w = new CGraphView(m_pChannel->GetChannelIndex(), graph->activeTrace, this);
            w->SetChannel(m_pChannel);
            w->LoadState(graph->state);
            graph->widget = w;
        }
        graph->widget->SetActiveTrace(graph->activeTrace);
        kept.push_back(graph->widget);
    }
    // Windows of graphs the channel no longer has go with them.
    for (CGraphView* w : m_graphs)
        if (std::find(kept.begin(), kept.end(), w) == kept.end())
            delete w;
    // The new list replaces the old one only after the leftover windows are deleted, since the
    // loop above finds them by walking the old list.
    m_graphs = std::move(kept);
}

// The four pixels on each side are the four frame rings. In an 800 by 600 window with both bands
// and a 26 pixel port band, the area runs from y 4 + 15 = 19 to y 599 - 4 - 26 - 38 = 531, both
// inclusive.
QRect CChannelWnd::GraphArea() const
{
    QRect area = rect().adjusted(4, 4, -4, -4);
    if (m_pChannel->IsTitleShown())
        area.setTop(area.top() + kTitleBandHeight);
    if (m_pChannel->IsPortStimulusShown())
        area.setBottom(area.bottom() - PortBandHeight());
    area.setBottom(area.bottom() - kStatusBarHeight);
    return area;
}

// Either one graph fills the area (maximized) or the graphs share the cells of the layout code. A
// call from another thread queues the whole method, so the channel's state is read when the
// placement runs, not when it was asked for.
void CChannelWnd::LayoutGraphs()
{
    // Remote commands and the measurement thread change the channel on
    // their own threads; its windows are placed on the interface thread.
    if (QThread::currentThread() != thread())
    {
        PostToThreadOf(this, [this] { LayoutGraphs(); });
        return;
    }
    // The graph count may have changed since the last layout, so the windows are matched first;
    // the counts and indexes below rely on it.
    SyncGraphWindows();
    // The port band may have come, gone or changed.
    update();
    const int count = int(m_graphs.size());
    if (count == 0)
        return;
    const QRect area = GraphArea();
    // What the placement needs of the channel, read under its data lock; the
    // windows are placed after it.
    int n = 0;
    int chosen = -1;
    bool maximize = false;
    int layout = 0;
    {
        std::lock_guard lock(m_pChannel->GetDataCritSect());
        // No more graphs are placed than the channel has traces, even if more graph windows exist.
        n = std::min(count, m_pChannel->GetTraceCount());
        maximize = m_pChannel->IsMaximizeTrace() != 0;
        layout = m_pChannel->GetTraceLayout();
        if (maximize)
        {
            const int t = m_pChannel->GetActiveTrace();
            // The active trace number is first taken as the graph number. With 2 graphs and 4
            // traces, trace 1 picks graph 1, but trace 3 is past n = 2, so the graph that lists
            // trace 3 is searched for. If none does, chosen stays -1 and every graph is hidden.
            chosen = t < n ? t : -1;
            if (chosen < 0)
                for (int g = 0; g < count; ++g)
                {
                    const ChannelGraph* graph = m_pChannel->GetGraph(g);
                    if (graph &&
                        std::find(graph->traces.begin(), graph->traces.end(), t) != graph->traces.end())
                        chosen = g;
                }
        }
    }
    if (maximize)
    {
        for (int g = 0; g < count; ++g)
        {
            if (g == chosen)
            {
                m_graphs[size_t(g)]->setGeometry(area);
                m_graphs[size_t(g)]->show();
            }
            else
                m_graphs[size_t(g)]->hide();
        }
        return;
    }
    const std::vector<QRect> cells = GraphLayoutCells(layout, area);
    for (int g = 0; g < count; ++g)
    {
        CGraphView* w = m_graphs[size_t(g)];
        // A layout code may give fewer cells than there are graphs; the graphs without a cell are
        // hidden rather than left at their old place.
        if (g < n && g < int(cells.size()))
        {
            w->setGeometry(cells[size_t(g)]);
            w->show();
        }
        else
            w->hide();
    }
}

// The texts are built after the handover to the interface thread, so a queued call shows the
// channel's values at the time it runs.
void CChannelWnd::UpdateStatusLine()
{
    if (QThread::currentThread() != thread())
    {
        PostToThreadOf(this, [this] { UpdateStatusLine(); });
        return;
    }
    const std::array<std::string, 5> texts = StatusLineTexts(*m_pChannel);
    // The labels whose text changed take it; the line is laid out once.
    bool any = false;
    for (size_t i = 0; i < 5; ++i)
        if (CMyHyperLink* label = m_labels[i])
        {
            any = true;
            if (label->GetLinkText() != texts[i])
                label->SetLinkText(texts[i]);
        }
    if (!any)
        return;
    // The label positions follow from the text widths, so a changed text can move or hide the
    // labels after it.
    LayoutStatusLabels();
    if (m_pStatusBar)
        m_pStatusBar->update();
}

namespace
{
// What the correction pane shows for one code. The code is the index into kCorrectionPane, so the
// order of the entries matters; codes 2 and 3 share the text "Cor" and differ only in their
// colours.
struct CorrectionPaneLook
{
    const char* text;
    COLORREF textColour;
    COLORREF fill;
};
constexpr COLORREF kPaneRed = RGB(176, 111, 104);
constexpr COLORREF kPaneGrey = RGB(216, 212, 200);
constexpr CorrectionPaneLook kCorrectionPane[5] = {
    {"OFF", RGB(255, 255, 255), kPaneRed}, {"---", RGB(255, 255, 255), kPaneRed},
    {"Cor", RGB(0, 0, 0), kPaneGrey},      {"Cor", RGB(255, 255, 255), kPaneRed},
    {"C?", RGB(0, 0, 0), kPaneGrey},
};
} // namespace

void CChannelWnd::ShowCorrectionPane(int code)
{
    // A code outside the table is dropped before it can be queued or used as an index, and the
    // pane keeps its last look.
    if (code < 0 || code > 4)
        return;
    if (QThread::currentThread() != thread())
    {
        PostToThreadOf(this, [this, code] { ShowCorrectionPane(code); });
        return;
    }
    if (!m_pStatusBar)
        return;
    const CorrectionPaneLook& look = kCorrectionPane[code];
    m_pStatusBar->SetPaneBkColor(1, ToQColor(look.fill));
    m_pStatusBar->SetPaneTextColor(1, ToQColor(look.textColour));
    m_pStatusBar->SetPaneText(1, look.text);
}

void CChannelWnd::OnStatusUpdate()
{
    UpdateStatusLine();
}

// Returns 1 when the label was set and 0 for an index outside 0 to 4. The text holds only until
// the next UpdateStatusLine, which puts the channel's own text back. It works on the widgets
// directly, so call it on the interface thread.
int CChannelWnd::SetStatusLabel(int i, const std::string& text)
{
    if (i < 0 || i >= 5 || !m_labels[size_t(i)])
        return 0;
    m_labels[size_t(i)]->SetLinkText(text);
    LayoutStatusLabels();
    if (m_pStatusBar)
        m_pStatusBar->update();
    return 1;
}

std::string CChannelWnd::GetStatusLabel(int i) const
{
    // A bad index gives an empty string, which looks the same as a label without text.
    if (i < 0 || i >= 5 || !m_labels[size_t(i)])
        return {};
    return m_labels[size_t(i)]->GetLinkText();
}

CMyHyperLink* CChannelWnd::StatusLabel(int i) const
{
    return i >= 0 && i < 5 ? m_labels[size_t(i)] : nullptr;
}

void CChannelWnd::SetStatusBarBusy(int on)
{
    if (m_pStatusBar)
        m_pStatusBar->EnableBusyAnimation(on != 0);
}

void CChannelWnd::SetDisplayTitle(const std::string& title)
{
    m_pChannel->SetChannelTitle(title);
    // The title band is this window's own painting, not a graph's.
    update();
}

void CChannelWnd::LayoutStatusLabels()
{
    // The labels begin right of the last shown pane. Two panes end at x 82 and the start label at
    // 80 + 3 = 83; with the simulation pane they end at 122 and the label starts at 123.
    const int margin = m_pChannel->IsFixtureSimEnabled() ? 120 : 80;
    if (!m_pStatusBar)
        return;
    // CreateStatusBar makes all five labels together, so the first one stands for the rest in this
    // check.
    if (m_labels[0])
    {
        const QFontMetrics fm(FontForFace("Kelta Tahoma", 24, 400));
        std::array<int, 5> widths{};
        for (size_t i = 0; i < 5; ++i)
            widths[i] = fm.horizontalAdvance(QString::fromStdString(m_labels[i]->GetLinkText()));
        const std::array<QRect, 5> rects = StatusLabelRects(width(), margin, widths);
        for (size_t i = 0; i < 5; ++i)
        {
            // An empty rectangle is how StatusLabelRects marks a label that doesn't fit. Labels
            // that fit are shown again, so they return when the window is widened.
            if (rects[i].isEmpty())
                m_labels[i]->hide();
            else
            {
                m_labels[i]->setGeometry(rects[i]);
                m_labels[i]->show();
            }
        }
    }
    m_pStatusBar->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
    update();
}

// With active zero every trace loses its flag, whatever activeTrace says; otherwise exactly the
// trace with that number keeps it. The frame is repainted only if the channel's state changed and
// screen updates are on.
void CChannelWnd::SetActiveChannel(int activeTrace, int active)
{
    for (int t = 0; t < m_pChannel->GetTraceCount(); ++t)
        if (CTrace* trace = m_pChannel->GetTrace(t))
            trace->SetActiveTraceFlag(active && t == activeTrace ? 1 : 0);
    if (active != m_pChannel->IsActive())
    {
        m_pChannel->SetActive(active);
        if (g_DisplayUpdateOn.load())
            update();
    }
    if (m_pStatusBar)
        m_pStatusBar->SetActive(active);
}

void CChannelWnd::InvalidateGraphs()
{
    if (!g_DisplayUpdateOn.load())
        return;
    if (QThread::currentThread() == thread())
    {
        InvalidateGraphsNow();
        return;
    }
    // The first caller sets the flag and posts; while it is set, others return because the queued
    // call will repaint for them too.
    if (m_invalidatePending.exchange(true))
        return;
    PostToThreadOf(this,
                   [this]
                   {
                       // The flag is cleared before the repaint. Cleared after it, a request that
                       // came in between would be dropped and its data not shown.
                       m_invalidatePending.store(false);
                       InvalidateGraphsNow();
                   });
}

// Unlike InvalidateGraphs, this ignores the screen update switch and doesn't merge requests: each
// call from another thread queues its own repaint.
void CChannelWnd::RepaintGraphs()
{
    auto invalidate = [this]
    {
        for (CGraphView* g : m_graphs)
            g->InvalidateGraph();
    };
    if (QThread::currentThread() == thread())
        invalidate();
    else
        PostToThreadOf(this, invalidate);
}

void CChannelWnd::InvalidateGraphsNow()
{
    // Checked again because screen updates may have been switched off while the request was
    // waiting in the queue.
    if (!g_DisplayUpdateOn.load())
        return;
    for (CGraphView* g : m_graphs)
        g->InvalidateGraph();
}

void CChannelWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setBackground(Qt::black);
    AutoGdiObj::CMemDC mem(&painter);
    QPainter* dc = mem.Dc();
    const bool active = m_pChannel->IsActive() != 0;
    QRect r = rect();
    for (int ring = 0; ring < 4; ++ring)
    {
        Draw3dRect(dc, r, FrameColor(ring, true, active), FrameColor(ring, false, active));
        // Each ring is drawn one pixel further in, which makes the frame four pixels wide.
        r.adjust(1, 1, -1, -1);
    }
    if (m_pStatusBar)
        m_pStatusBar->SetActive(active);

    // Starting two pixels in, the bands cover the two inner rings and leave the two outer ones
    // visible. The bottom edge isn't moved, so the status bar height can be taken off it directly.
    const QRect band = rect().adjusted(2, 2, -2, 0);
    if (m_pChannel->IsTitleShown())
    {
        const QRect title(band.left(), band.top(), band.width(), kTitleBandHeight);
        dc->fillRect(title, active ? QColor(0xD8, 0xD4, 0xC8) : QColor(0x82, 0x7F, 0x78));
        AutoGdiObj::CAutoFont font(dc, 17, "Kelta Lucida", 400);
        const std::string text = m_pChannel->GetChannelTitle();
        const int w = CGraphView::TextWidth(dc, text) + 1;
        dc->save();
        // The text box is as wide as the text, so a title longer than the band would run over the
        // frame; the clip cuts it off.
        dc->setClipRect(title);
        CGraphView::DrawTextBox(dc, QRect(title.left(), title.top(), w, title.height()), text, RGB(0, 0, 0),
                                0, BK_TRANSPARENT, DT_SINGLELINE | DT_VCENTER);
        dc->restore();
    }
    if (m_pChannel->IsPortStimulusShown())
    {
        // The port band ends where the status bar begins. At a window height of 600 that is y 562,
        // and a 26 pixel band starts at 536.
        const int bottom = GdiBottom(band) - kStatusBarHeight;
        const QRect port = GdiRect(band.left(), bottom - PortBandHeight(), GdiRight(band), bottom);
        dc->fillRect(port, active ? QColor(0xCC, 0xCC, 0xCC) : QColor(0x82, 0x7F, 0x78));
        AutoGdiObj::CAutoFont font(dc, kPortFontHeight, "Kelta Lucida", 400);
        double s1 = 0, e1 = 0, s2 = 0, e2 = 0;
        m_pChannel->GetPortStimulus(s1, e1, s2, e2);
        const int h = dc->fontMetrics().height();
        const int rowTop[2] = {port.top(), port.top() + h + 2};
        const std::string starts[2] = {Printf("Port1: Start %fHz", s1), Printf("Port2: Start %fHz", s2)};
        const std::string stops[2] = {Printf("Stop %fHz", e1), Printf("Stop %fHz", e2)};
        for (int row = 0; row < 2; ++row)
        {
            const int left = port.left() + 2;
            const int startWidth = CGraphView::TextWidth(dc, starts[row]);
            CGraphView::DrawTextBox(dc, QRect(left, rowTop[row], startWidth, h), starts[row], RGB(0, 0, 0), 0,
                                    BK_TRANSPARENT, DT_LEFT | DT_SINGLELINE);
        }
        for (int row = 0; row < 2; ++row)
        {
            // A stop text that would run into its row's start text is left
            // out, and the second only follows the first.
            const int right = GdiRight(port) - 2;
            const int stopWidth = CGraphView::TextWidth(dc, stops[row]);
            const int startEnd = port.left() + 2 + CGraphView::TextWidth(dc, starts[row]);
            if (right - stopWidth < startEnd)
                break;
            CGraphView::DrawTextBox(dc, GdiRect(right - stopWidth, rowTop[row], right, rowTop[row] + h),
                                    stops[row], RGB(0, 0, 0), 0, BK_TRANSPARENT, DT_RIGHT | DT_SINGLELINE);
        }
    }
}

void CChannelWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutStatusLabels();
    LayoutGraphs();
    update();
}

void CChannelWnd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    LayoutStatusLabels();
}

void CChannelWnd::mousePressEvent(QMouseEvent* event)
{
    if (m_onActivate)
        m_onActivate(m_pChannel->GetChannelIndex(), m_pChannel->GetActiveTrace());
    QWidget::mousePressEvent(event);
}

void CChannelWnd::ActivateTrace(int trace)
{
    if (m_onActivate)
        m_onActivate(m_pChannel->GetChannelIndex(), trace);
    else
        m_pChannel->SetActiveTrace(trace);
}

void CChannelWnd::keyPressEvent(QKeyEvent* event)
{
    CSoftKeyNav::Instance().DispatchKey(VkFromQtKey(event));
    // Accepting the event keeps Qt from passing the key on to the parent widget as well.
    event->accept();
}
