#pragma once

// The one object that the graphs, the channels and the display pages tell
// when the active trace or channel changed or a marker was picked: it brings
// the pages that follow the active trace up to date (trace allocation, trace
// count, the marker pages) and toggles the maximise modes on a double click
// in a graph. The main window installs the one that knows its pages; the
// default one does nothing, so graphs and channels run without it.
class CTraceChangeNotifier
{
  public:
    virtual ~CTraceChangeNotifier();

    // The pages that depend on the active trace follow it.
    virtual void ShowMarkerMenu() {}
    // The Markers page shows trace (channel, trace): its active marker and
    // the keys that depend on it.
    virtual void UpdateMarkersPage(int /*channel*/, int /*trace*/) {}
    // The Marker Search page shows the search settings of marker 1..16.
    virtual void ShowMarkerSearchFor(int /*marker*/) {}
    // The target search page shows a target value changed on a graph.
    virtual void RefreshTargetSearchPage() {}
    // A graph's drag moved the active trace's reference position; the Scale
    // page shows it.
    virtual void RefPositionDragged(int /*position*/) {}
    // A graph's drag moved the active marker's search range (code 100 the
    // start, 101 the stop, 102 both); the search-range pages show it.
    virtual void SearchRangeDragged(int /*code*/) {}
    // A graph's drag moved the gate of (channel, trace): a held trace is
    // gated anew and the Gating page shows the gate.
    virtual void GateDragged(int /*channel*/, int /*trace*/) {}
    // The channel's active trace was removed with a lower trace count:
    // (channel, trace) are now the active channel and trace.
    virtual void ActiveTraceRemoved(int /*channel*/, int /*trace*/) {}
    // A double click in a graph of the channel: maximise the channel, the
    // trace or both, by the channel and trace counts.
    virtual void ToggleMaximizeOnDoubleClick(int /*channel*/) {}
};

// The installed notifier; a default one (no pages) before any is installed.
CTraceChangeNotifier& GetTraceChangeNotifier();
// Installs notifier (null: back to the default one).
void SetTraceChangeNotifier(CTraceChangeNotifier* notifier);
