#pragma once

#include <vector>

#include "ui/softkeyhost.h"

class CBaseDlg;

// Main-menu key indexes that navigation addresses.
namespace mainkey
{
constexpr int Measurement = 0;
constexpr int Format = 1;
constexpr int Scale = 2;
constexpr int Display = 3;
constexpr int Average = 4;
constexpr int Calibration = 5;
constexpr int Stimulus = 7;
constexpr int SweepSetup = 8;
constexpr int Markers = 10;
constexpr int Analysis = 11;
constexpr int SaveRecall = 13;
constexpr int System = 14;
} // namespace mainkey

// What a shortcut key does: show a page (None: none), press one of its
// keys by control id (0: none) or run a page action (-1: none), highlight a
// main-menu key (-1: none), then give the focus back.
struct ShortcutAction
{
    int code;
    PanelId page;
    bool measurementPage; // the page is the measurement page of the active trace
    int key;              // control id of the page's key pressed after showing it
    int action;           // a PageAction, or -1
    int mainKey;
    bool focusAfter; // CSoftKeyNav::FocusActivePanel after the action
    int current = -1; // the page's key (navigation index) made current before it shows (-1: none)
};
// The shortcut keys in code order (digits, letters, then function keys).
const std::vector<ShortcutAction>& ShortcutTable();
const ShortcutAction* FindShortcut(int code);

// Moves the selection over the soft keys of the visible page, presses keys,
// steps back to the parent page and opens the main menus from letter and
// function keys. It keeps no state: it works on the host's panel list and
// the panels' current key and page.
class CSoftKeyNav
{
  public:
    static CSoftKeyNav& Instance();

    CBaseDlg* GetActivePanel() const;
    void HideActivePanel();
    void FocusActivePanel();
    void RefreshActivePanel();
    void SelectCurrent();
    void SelectNextKey();
    void SelectPrevKey();
    void PressCurrentKey();
    void PressValueKey();
    void GoBack();
    void GoBackLeft() { GoBack(); }
    void SelectMainMenuKey(int n);
    void HideLimitTable();
    void HideRippleTable();
    void HideSegmentTable();
    void HideCalKitTable();
    // Performs the key's action; every key counts as handled.
    bool DispatchKey(int code);

  private:
    CSoftKeyNav() = default;
    void HideTable(TableView view, PanelId editingPage);
    void PressTwiceUnlessHandled(CBaseDlg* panel, int i);
    void RunShortcut(const ShortcutAction& shortcut);
};
