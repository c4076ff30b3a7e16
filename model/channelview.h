#pragma once

// The window of a channel as the channel drives it. The window and its
// graphs are the plot's widgets; the channel only holds this interface, so
// the model runs without a display.
class CChannelView
{
  public:
    virtual ~CChannelView() = default;
    // Places, shows and hides the graph windows for the channel's layout.
    virtual void LayoutGraphs() = 0;
    // Rewrites the status labels for the current sweep settings.
    virtual void UpdateStatusLine() = 0;
    // Asks every graph to repaint; safe from any thread.
    virtual void InvalidateGraphs() = 0;
    // Repaints every graph once, also while screen updates are off; any thread.
    virtual void RepaintGraphs() = 0;
    // Paints the correction pane of the status line for a status code:
    // 0 "OFF", 1 "---", 2 "Cor" (all traces corrected), 3 "Cor" (some),
    // 4 "C?" (the sweep no longer matches the calibration). Any thread.
    virtual void ShowCorrectionPane(int code) = 0;
};
