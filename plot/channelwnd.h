#pragma once

#include <QRect>
#include <QWidget>
#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "model/channelview.h"
#include "plot/plotcolor.h"
#include "plot/windowlayout.h"

class CGraphView;
class CChannel;
class CColorStatusBar;
class CMyHyperLink;
enum class LinkAction;

// Geometry of the five status labels (start, points, bandwidth, power,
// stop) on a status bar of the given width, for their text widths: each
// label's rectangle, or an empty one when the label is hidden. No label
// reaches into the stop label, and each shown label holds its whole text.
std::array<QRect, 5> StatusLabelRects(int width, int margin, const std::array<int, 5>& textWidths);

// The five status label texts of a channel for its sweep type.
std::array<std::string, 5> StatusLineTexts(const CChannel& channel);

// The window of one channel: a 3-D frame whose colours show whether it is
// the active channel, an optional title band, an optional per-port
// start/stop band, the channel's graph windows laid out by its layout code,
// and the status bar with its panes and five stimulus labels at the bottom.
class CChannelWnd : public QWidget, public CChannelView
{
    Q_OBJECT

  public:
    // Attaches itself to the channel (which then drives it) and creates the
    // status bar and the graph windows of the channel's graphs.
    CChannelWnd(CChannel* channel, QWidget* parent = nullptr);
    ~CChannelWnd() override;

    CChannel* Channel() const { return m_pChannel; }

    // CChannelView
    void LayoutGraphs() override;
    void UpdateStatusLine() override;
    // Any thread: one queued request at a time reaches the user interface
    // thread; requests arriving meanwhile are merged into it. Nothing while
    // screen updates are off.
    void InvalidateGraphs() override;
    void RepaintGraphs() override;
    void ShowCorrectionPane(int code) override;

    // Makes the channel the active one (or not), with trace activeTrace as
    // its active trace.
    void SetActiveChannel(int activeTrace, int active);
    int SetStatusLabel(int i, const std::string& text);
    std::string GetStatusLabel(int i) const;
    CMyHyperLink* StatusLabel(int i) const;
    CColorStatusBar* StatusBar() const { return m_pStatusBar; }
    void SetStatusBarBusy(int on);
    void SetDisplayTitle(const std::string& title);
    void LayoutStatusLabels();
    // Rebuilds the status line (the reconnection notice).
    void OnStatusUpdate();

    // The graph windows, one per graph of the channel, in graph order.
    const std::vector<CGraphView*>& Graphs() const { return m_graphs; }
    // Creates and deletes graph windows so that each graph of the channel has one.
    void SyncGraphWindows();

    // Called with (channel, trace) when the window is clicked.
    void SetActivateHandler(std::function<void(int, int)> handler) { m_onActivate = std::move(handler); }
    // A click on a stimulus label of the status line, after the channel became active.
    void SetEntryHandler(std::function<void(LinkAction)> handler) { m_onOpenEntry = std::move(handler); }
    // A press in one of the graphs picked trace of this channel: the handler
    // makes both active; without one only the channel learns the trace.
    void ActivateTrace(int trace);

    // Frame colours of ring 0..3: top-left and bottom-right, active or not.
    static COLORREF FrameColor(int ring, bool topLeft, bool active);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // Keys go to the soft-key navigation; Enter and Esc never close the window.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void CreateStatusBar();
    void InvalidateGraphsNow();
    QRect GraphArea() const;

    CChannel* m_pChannel;
    std::vector<CGraphView*> m_graphs;
    CColorStatusBar* m_pStatusBar = nullptr;
    std::array<CMyHyperLink*, 5> m_labels{};
    std::atomic<bool> m_invalidatePending{false};
    std::function<void(int, int)> m_onActivate;
    std::function<void(LinkAction)> m_onOpenEntry;
};
