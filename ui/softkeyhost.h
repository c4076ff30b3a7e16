#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/limitsegment.h"
#include "ui/valuekinds.h"

class CBaseDlg;
class CDlgInput;
class CTableStrip;

// Width of the soft-key column: 152 while it is shown, 0 while hidden. The
// arrow keys, Enter and Esc navigate only while it is shown.
extern int g_SoftkeyColumnWidth;
// Height reserved below the channel windows for a docked table: 150 or 0.
extern int g_BottomAreaHeight;
// Nonzero while the marker table is to be shown; written by the Marker
// Table key and the remote table commands, read by the table's paint.
extern std::atomic<int> g_MarkerTableShown;
// 1 while the program runs in demonstration mode.
extern int g_DemoMode;

// The menu pages that the framework opens by name. A page that is not built
// yet is simply absent from the host.
enum class PanelId
{
    None,
    MainMenu,
    Measurement,
    MeasurementBal,
    MeasurementSeBal,
    MeasurementBalBal,
    MeasurementSeSeBal,
    Format,
    Scale,
    Display,
    Average,
    Calibration,
    CalKit,
    Stimulus,
    SweepSetup,
    SweepSetupPower,
    SegmentTable,
    FreqOffset,
    Trigger,
    Markers,
    MarkerSearch,
    Analysis,
    LimitEdit,
    RippleEdit,
    SaveRecall,
    System,
    Confirm,
};

// Actions that shortcut keys and menu items run without showing a page of
// their own (the page that holds them registers them).
enum class PageAction
{
    MaximizeChannel,
    MaximizeTrace,
    PreviousChannel,
    NextChannel,
    PreviousTrace,
    NextTrace,
};

enum class TableView
{
    Limit,
    Ripple,
    Segment,
    CalKit,
};

// What picks the measurement page of the active trace.
struct MeasurementContext
{
    bool fixtureSimulatorOn = false;
    bool balancedParameter = false;
    int balancedTopology = 4; // 1 SE-Bal, 2 Bal-Bal, 3 SE-SE-Bal, 4 Bal
};
PanelId MeasurementPageFor(const MeasurementContext& context);

// The main window's side of the soft-key framework: the panel list in
// creation order, the pages by name, the column, the docked views and the
// active trace's texts. The main window derives from it (or owns one) and
// installs it with SetSoftKeyHost; tests install a small one of their own.
// The bodies here are those of a host without a main window: no channel
// windows, docked views or keypad to show, channel 1 active with no trace.
class CSoftKeyHost
{
  public:
    virtual ~CSoftKeyHost();

    // Appends a page to the panel list (id None for pages nobody opens by
    // name).
    void AddPanel(CBaseDlg* panel, PanelId id = PanelId::None);
    void RemovePanel(CBaseDlg* panel);
    const std::vector<CBaseDlg*>& Panels() const { return m_panels; }
    CBaseDlg* Panel(PanelId id) const;

    // Makes page the only visible page; docked views whose editing page is
    // not page are hidden.
    virtual void ShowMenuPanel(CBaseDlg* page);
    virtual void ShowSoftkeyColumn(bool show);
    virtual void ArrangeChannels() {}

    virtual bool IsTableViewVisible(TableView) const { return false; }
    virtual void ShowTableView(TableView, bool) {}
    // The docked table of a view; null where the host has none.
    virtual CTableStrip* TableViewWidget(TableView) const { return nullptr; }
    virtual void ShowFreqOffsetEditor(bool) {}
    virtual void UpdateMarkerTableVisibility(bool) {}
    // Places and shows (or hides) the marker table and lays the channels out again.
    virtual void ShowMarkerTable(bool) {}
    virtual void SetReactivatePending() {}
    // Runs the About box modally.
    virtual void RunHelpBox();

    // Pages register the actions that shortcut keys start.
    void SetPageAction(PageAction action, std::function<void()> handler);
    bool RunPageAction(PageAction action);

    // The numeric entry bar.
    CDlgInput* InputBar() const { return m_inputBar; }
    void SetInputBar(CDlgInput* bar) { m_inputBar = bar; }
    // Hands the title to the bar and shows it across the top.
    virtual void ShowInputBar(const std::string& title);

    // The active trace.
    virtual std::string ActiveParameterName() const { return std::string(); }
    virtual std::string ActiveTraceFormat() const { return std::string(); }
    virtual bool ActiveTraceTimeDomainOn() const { return false; }
    virtual MeasurementContext ActiveMeasurementContext() const { return {}; }
    // The active trace's reference marker and the active graph's marker.
    virtual MarkerEntryContext ActiveMarkerEntry() const { return {}; }
    // The measurement pages forget the page that opened them, so that their
    // title keys lead back to the main menu.
    virtual void ClearMeasurementCallers() {}
    // The hard-key strip at the left edge changed its width (0 or 10); the
    // channel windows and the status bar make room.
    virtual void HardKeyStripWidthChanged(int) {}
    // Whether keys that open a page the host lacks are disabled (the
    // program's host; a test host keeps them).
    virtual bool DisablesKeysOfMissingPages() const { return false; }

    // The free-floating keypad window (only ever hidden).
    virtual void ShowKeyPad(bool) {}
    // The active channel (0 = channel 1) and a repaint of its window.
    virtual int ActiveChannelIndex() const { return 0; }
    virtual void RepaintActiveChannel() {}
    // The active trace's ripple bands.
    virtual std::vector<RippleSegment> ActiveRippleSegments() const { return {}; }

  private:
    std::vector<CBaseDlg*> m_panels;
    std::map<PanelId, CBaseDlg*> m_named;
    std::map<PageAction, std::function<void()>> m_actions;
    CDlgInput* m_inputBar = nullptr;
};

// The installed host; a default one (no pages) before any is installed.
CSoftKeyHost& SoftKeyHost();

// Makes page the parent of the Measurement page and the four balanced ones
// (the page that opened them).
void SetMeasurementPagesParent(CSoftKeyHost& host, CBaseDlg* page);
// Installs host (null: back to the default one).
void SetSoftKeyHost(CSoftKeyHost* host);
