/*
 * Turns virtual-key codes into soft-key navigation. DispatchKey handles the fixed keys itself and
 * looks the others up in the shortcut table, whose matching row RunShortcut carries out. The
 * selection and press methods first ask GetActivePanel for the page in sight and read its current
 * key afresh, so a page change between two calls needs no notice here. Order matters in two
 * places: a page is shown before one of its keys is pressed, and GoBack hides a page before
 * HideTable decides whether that page's table may go. Page ranges are inclusive at both ends.
 */
#include "ui/softkeynav.h"

#include "platform/messagebox.h"
#include "ui/basedlg.h"
#include "ui/dlginput.h"
#include "ui/help.h"
#include "ui/keytablepage.h"
#include "ui/vkeys.h"

namespace
{
constexpr int kNoKey = 0;
constexpr int kNoAction = -1;
constexpr int kNoMainKey = -1;

// Control ids of the keys that shortcuts open an entry with.
constexpr int kStartKey = int(ControlId::Start);
constexpr int kStopKey = int(ControlId::Stop);
constexpr int kCenterKey = int(ControlId::Center);
constexpr int kSpanKey = int(ControlId::Span);
constexpr int kScaleKey = int(ControlId::Scale);
constexpr int kPowerKey = int(ControlId::Power);
constexpr int kPresetKey = int(ControlId::Preset);
constexpr int kMarkerStimulusKey = int(ControlId::EditStimulus);
constexpr int kIfBandwidthKey = int(ControlId::IFBandwidth);

// Leaves `current` at its default of -1, so RunShortcut does not choose a key on the page. A key
// id given here is pressed after the page shows and before the main-menu key is highlighted.
ShortcutAction Page(int code, PanelId page, int mainKey, int key = kNoKey)
{
    return {code, page, false, key, kNoAction, mainKey, false};
}
// RunShortcut takes the missing main-menu key as the sign to close an open entry unapplied, so a
// row added through this helper gets that treatment too.
ShortcutAction Act(int code, PageAction action)
{
    return {code, PanelId::None, false, kNoKey, int(action), kNoMainKey, true};
}

bool InputBarVisible()
{
    const CDlgInput* bar = SoftKeyHost().InputBar();
    return bar && !bar->isHidden();
}

bool ColumnShown()
{
    // Only the full width counts as shown. At width 0 the arrows, and Enter and Escape once no
    // About box is open, do nothing, while the table's shortcuts still run.
    return g_SoftkeyColumnWidth == 152;
}
} // namespace

const std::vector<ShortcutAction>& ShortcutTable()
{
    using P = PanelId;
    using PA = PageAction;
    // Codes are key codes, not characters: letters stand in upper case, and 117 is a function key
    // although it is also the character code of a lower-case u.
    static const std::vector<ShortcutAction> table = {
        Page('3', P::System, mainkey::System),
        Page('6', P::System, mainkey::System),
        // 4 and F9 make the Save State key current, 5 and F12 the Recall State key.
        {'4', P::SaveRecall, false, kNoKey, kNoAction, mainkey::SaveRecall, false, 0},
        {'5', P::SaveRecall, false, kNoKey, kNoAction, mainkey::SaveRecall, false, 1},
        Page('A', P::Average, mainkey::Average, kIfBandwidthKey),
        {'B', P::Measurement, true, kNoKey, kNoAction, mainkey::Measurement, false},
        Page('C', P::Calibration, mainkey::Calibration),
        Page('D', P::Display, mainkey::Display),
        Page('E', P::Stimulus, mainkey::Stimulus, kCenterKey),
        Page('F', P::Format, mainkey::Format),
        Act('I', PA::MaximizeChannel),
        Act('J', PA::MaximizeTrace),
        Page('N', P::Stimulus, mainkey::Stimulus, kSpanKey),
        Act('O', PA::PreviousChannel),
        Page('P', P::Stimulus, mainkey::Stimulus, kStopKey),
        Act('Q', PA::NextChannel),
        Page('R', P::Markers, mainkey::Markers, kMarkerStimulusKey),
        Page('S', P::Scale, mainkey::Scale, kScaleKey),
        Page('T', P::Stimulus, mainkey::Stimulus, kStartKey),
        Page('W', P::SweepSetup, mainkey::SweepSetup),
        Act('X', PA::PreviousTrace),
        Act('Y', PA::NextTrace),
        // Z shows the Trigger page but highlights Sweep Setup.
        Page('Z', P::Trigger, mainkey::SweepSetup),
        Page(117, P::Stimulus, mainkey::Stimulus, kStartKey),
        // F7 opens the power entry and highlights Stimulus.
        Page(118, P::SweepSetupPower, mainkey::Stimulus, kPowerKey),
        Page(119, P::System, mainkey::System),
        // F11 asks for the preset.
        Page(122, P::System, mainkey::System, kPresetKey),
        Page(vk::OemPlus, P::Analysis, mainkey::Analysis),
        Page(vk::OemCloseBracket, P::MarkerSearch, mainkey::Analysis),
        {120, P::SaveRecall, false, kNoKey, kNoAction, mainkey::SaveRecall, false, 0},
        {123, P::SaveRecall, false, kNoKey, kNoAction, mainkey::SaveRecall, false, 1},
    };
    return table;
}

const ShortcutAction* FindShortcut(int code)
{
    // The first match wins, so a second row with the same code would never run. The pointer
    // returned stays valid because the table is static and never changes.
    for (const ShortcutAction& s : ShortcutTable())
        if (s.code == code)
            return &s;
    return nullptr;
}

CSoftKeyNav& CSoftKeyNav::Instance()
{
    static CSoftKeyNav nav;
    return nav;
}

CBaseDlg* CSoftKeyNav::GetActivePanel() const
{
    // Searched from the back: when two panels are unhidden at once, the later one in the host's
    // list is the active one.
    const auto& panels = SoftKeyHost().Panels();
    for (auto it = panels.rbegin(); it != panels.rend(); ++it)
        if (!(*it)->isHidden())
            return *it;
    return nullptr;
}

void CSoftKeyNav::HideActivePanel()
{
    if (CBaseDlg* panel = GetActivePanel())
        panel->hide();
}

void CSoftKeyNav::FocusActivePanel()
{
    CBaseDlg* panel = GetActivePanel();
    if (!panel || panel->GetItemCount() == 0)
        return;
    // Keeps the current key if it can be used. Otherwise the search starts at the top of the
    // panel, not at the old position: with key 4 greyed and key 1 usable, the choice may fall back
    // to 1 or even 0.
    int i = panel->GetCurSel();
    if (!panel->IsItemSelectable(i))
    {
        i = -1;
        for (int k = 0; k < panel->GetItemCount(); ++k)
        {
            if (panel->IsItemSelectable(k))
            {
                i = k;
                break;
            }
        }
        if (i < 0)
        {
            // A page with no usable key gives way to its parent.
            if (CBaseDlg* parent = panel->GetParentPanel())
            {
                // The parent is shown before the child goes, so there is no moment without an
                // active panel. The focus is not moved on to one of the parent's keys here.
                parent->show();
                panel->hide();
            }
            return;
        }
    }
    panel->SetCurSel(i);
    panel->SetFocusItem(i);
}

void CSoftKeyNav::RefreshActivePanel()
{
    if (CBaseDlg* panel = GetActivePanel())
    {
        // Refreshing may grey or hide the current key, so the focus step comes after it and picks
        // a usable key from the new state.
        panel->RefreshKeys();
        FocusActivePanel();
    }
}

void CSoftKeyNav::SelectCurrent()
{
    CBaseDlg* panel = GetActivePanel();
    if (!panel || panel->GetItemCount() == 0)
        return;
    // The current key, or the first usable one when there is none or it
    // was greyed or hidden meanwhile: Enter and the arrows start from a key
    // that works.
    panel->SelectUsableKey(panel->GetCurSel());
}

void CSoftKeyNav::SelectNextKey()
{
    CBaseDlg* panel = GetActivePanel();
    if (!panel)
    {
        // Unlike the other navigation methods, which return silently, this one reports a missing
        // panel in a message box.
        platform::MessageBox("Error", "Error", platform::kMbOk);
        return;
    }
    const int count = panel->GetItemCount();
    const int cur = panel->GetCurSel();
    if (count == 0 || cur >= count)
        return;
    // Looks through the keys to the end of the panel, not just the current page, and so can return
    // an index on a later page; the callers below turn the page when it does. -1 means no usable
    // key follows.
    auto selectFrom = [&](int from)
    {
        for (int i = from; i < count; ++i)
            if (panel->IsItemSelectable(i))
                return i;
        return -1;
    };
    if (panel->GetPageCount() <= 1)
    {
        // A one-page panel does not wrap: below the last usable key the selection stays where it
        // is.
        const int next = selectFrom(cur + 1);
        if (next >= 0)
        {
            panel->SetCurSel(next);
            panel->SetFocusItem(next);
        }
        else if (cur > 0)
        {
            panel->SetFocusItem(cur);
        }
        return;
    }
    int first = 0;
    int last = 0;
    panel->GetPageRange(panel->GetCurPage(), first, last);
    // The current key lies before the page in sight, as when there is none yet: with cur -1 and a
    // page of 0 to 6, the search starts at 0.
    if (cur < first)
    {
        const int next = selectFrom(first);
        if (next >= 0)
        {
            panel->SetCurSel(next);
            panel->SetFocusItem(next);
        }
    }
    else if (cur < last)
    {
        // Inside the page, a step may cross its end when the rest is greyed. On a page of 0 to 6
        // with cur 4 and keys 5 and 6 greyed, next is 7, which is past last, so the page turns
        // before the focus is set.
        const int next = selectFrom(cur + 1);
        if (next < 0)
            return;
        panel->SetCurSel(next);
        if (next > last)
            panel->SetPage(panel->GetCurPage() + 1);
        panel->SetFocusItem(next);
    }
    else if (last <= count && panel->GetCurPage() < panel->GetPageCount() - 1)
    {
        // From the page's last key the page turns first and its range is read again. With cur 6
        // and a new range of 7 to 9, the search starts at 7; if the range does not lie past cur,
        // the current key merely gets the focus back.
        panel->SetPage(panel->GetCurPage() + 1);
        panel->GetPageRange(panel->GetCurPage(), first, last);
        // The new page's first usable key, passing over greyed keys and
        // separators as every step does.
        if (const int next = cur < first ? selectFrom(first) : -1; next >= 0)
            panel->SelectUsableKey(next);
        else
            panel->SetFocusItem(panel->GetCurSel());
    }
}

void CSoftKeyNav::SelectPrevKey()
{
    CBaseDlg* panel = GetActivePanel();
    if (!panel || panel->GetItemCount() == 0)
        return;
    const int cur = panel->GetCurSel();
    // Covers both no current key (-1) and the first key (0): there is nothing above, so the first
    // page is brought into sight and the selection stays.
    if (cur <= 0)
    {
        panel->SetPage(0);
        return;
    }
    auto selectBack = [&](int from)
    {
        for (int i = from; i >= 0; --i)
            if (panel->IsItemSelectable(i))
                return i;
        return -1;
    };
    if (panel->GetPageCount() <= 1)
    {
        // On a one-page panel the search runs up to key 0 and stops there, without wrapping to the
        // bottom.
        const int prev = selectBack(cur - 1);
        if (prev >= 0)
        {
            panel->SetCurSel(prev);
            panel->SetFocusItem(prev);
        }
        return;
    }
    int first = 0;
    int last = 0;
    const int page = panel->GetCurPage();
    panel->GetPageRange(page, first, last);
    if (cur > last)
    {
        for (int i = last; i < panel->GetItemCount(); ++i)
        {
            if (panel->IsItemSelectable(i))
            {
                panel->SetCurSel(i);
                panel->SetFocusItem(i);
                return;
            }
        }
    }
    else if (cur > first)
    {
        // The mirror of the step down: on a page of 7 to 9 with cur 8 and key 7 greyed, prev is at
        // most 6, which is before first, so the page turns back.
        const int prev = selectBack(cur - 1);
        if (prev < 0)
            return;
        panel->SetCurSel(prev);
        if (prev < first && page > 0)
            panel->SetPage(page - 1);
        panel->SetFocusItem(prev);
    }
    else if (page > 0)
    {
        // From the page's first key the previous page opens and is searched from its end: with cur
        // 7 and a range of 0 to 6, the search starts at 6 and goes up.
        panel->SetPage(page - 1);
        panel->GetPageRange(panel->GetCurPage(), first, last);
        // The previous page's last usable key.
        if (const int prev = cur > last ? selectBack(last) : -1; prev >= 0)
            panel->SelectUsableKey(prev);
        else
            panel->SetFocusItem(panel->GetCurSel());
    }
}

void CSoftKeyNav::PressTwiceUnlessHandled(CBaseDlg* panel, int i)
{
    // The second click is sent only if the first one returns false. A click that returns true must
    // not be repeated, since the key would then act twice.
    if (!panel->ClickItem(i))
        panel->ClickItem(i);
}

void CSoftKeyNav::PressCurrentKey()
{
    CBaseDlg* panel = GetActivePanel();
    if (!panel)
        return;
    // The current key may have been greyed since it was chosen, so it is checked again at the
    // moment of the press.
    const int cur = panel->GetCurSel();
    if (panel->IsItemSelectable(cur))
        PressTwiceUnlessHandled(panel, cur);
}

void CSoftKeyNav::PressValueKey()
{
    CBaseDlg* panel = GetActivePanel();
    if (!panel)
        return;
    const int cur = panel->GetCurSel();
    // The Right arrow enters only keys of the sub-page and choice-page styles. On a key of another
    // style it does nothing, where Enter would press it.
    const int style = panel->GetItemStyle(cur);
    if (style == int(KeyStyle::SubPage) || style == int(KeyStyle::SubPageValue) ||
        style == int(KeyStyle::ChoicePage) || style == int(KeyStyle::ChoicePageCaption))
        PressTwiceUnlessHandled(panel, cur);
}

void CSoftKeyNav::GoBack()
{
    CBaseDlg* panel = GetActivePanel();
    if (!panel)
        return;
    CSoftKeyHost& host = SoftKeyHost();
    if (CBaseDlg* parent = panel->GetParentPanel())
    {
        // The parent must be visible before the tables are looked at. HideTable keeps a table
        // whose editing page is unhidden, so going back from a sub-page to that editing page
        // leaves its table in place, while leaving the editing page itself removes it.
        parent->show();
        panel->hide();
        HideLimitTable();
        HideRippleTable();
        HideSegmentTable();
        HideCalKitTable();
        // Leaving these two pages takes their editor away explicitly and lays the channel windows
        // out again for the space it frees.
        if (panel == host.Panel(PanelId::SegmentTable))
        {
            host.ShowTableView(TableView::Segment, false);
            host.ArrangeChannels();
        }
        else if (panel == host.Panel(PanelId::FreqOffset))
        {
            host.ShowFreqOffsetEditor(false);
            host.ArrangeChannels();
        }
        return;
    }
    // A page without a parent has nowhere to go back to. The confirm page is the exception: going
    // back there clicks its last key, once.
    if (panel == host.Panel(PanelId::Confirm) && panel->GetItemCount() > 0)
        panel->ClickItem(panel->GetItemCount() - 1);
}

void CSoftKeyNav::SelectMainMenuKey(int n)
{
    CSoftKeyHost& host = SoftKeyHost();
    CBaseDlg* menu = host.Panel(PanelId::MainMenu);
    // An index outside the menu is refused before anything changes, so the tables and an open
    // entry stay as they are.
    if (!menu || n < 0 || n >= menu->GetItemCount())
        return;
    int first = 0;
    int last = -1;
    // The menu is treated as two pages: a key up to the end of page 0 is on the first, a later one
    // on the second. If page 0 ends at 7, Stimulus (7) is on page 0 and SweepSetup (8) on page 1.
    menu->GetPageRange(0, first, last);
    menu->SetPage(n <= last ? 0 : 1);
    // These menus' shortcuts open a value entry right after.
    if (n != mainkey::Scale && n != mainkey::Average && n != mainkey::Stimulus && n != mainkey::Markers &&
        InputBarVisible())
        host.InputBar()->OnOkKey();
    menu->SetCurSel(n);
    HideLimitTable();
    HideRippleTable();
    HideCalKitTable();
    // Goes directly to the host instead of through HideSegmentTable, so the segment table closes
    // even while its own page is unhidden.
    host.ShowTableView(TableView::Segment, false);
    host.ShowFreqOffsetEditor(false);
    if (g_MarkerTableShown)
    {
        // HideTable may just have set the bottom height to 0. While the marker table flag is set,
        // the height is put back before the channel windows are arranged around it.
        g_BottomAreaHeight = 150;
        host.ArrangeChannels();
    }
    // A shortcut used while the column is hidden brings it back, since the page it opened would
    // otherwise stay out of sight.
    if (g_SoftkeyColumnWidth == 0)
        host.ShowSoftkeyColumn(true);
}

void CSoftKeyNav::HideTable(TableView view, PanelId editingPage)
{
    CSoftKeyHost& host = SoftKeyHost();
    const CBaseDlg* page = host.Panel(editingPage);
    // A table stays as long as the page that edits it is unhidden. The second test avoids a
    // needless rearrangement and keeps the bottom height untouched when the table is not showing.
    if ((page && !page->isHidden()) || !host.IsTableViewVisible(view))
        return;
    host.ShowTableView(view, false);
    // The height must be cleared before ArrangeChannels, which comes last so that the layout
    // follows the new state.
    g_BottomAreaHeight = 0;
    host.UpdateMarkerTableVisibility(false);
    host.ArrangeChannels();
}

void CSoftKeyNav::HideLimitTable()
{
    HideTable(TableView::Limit, PanelId::LimitEdit);
}

void CSoftKeyNav::HideRippleTable()
{
    HideTable(TableView::Ripple, PanelId::RippleEdit);
}

void CSoftKeyNav::HideSegmentTable()
{
    HideTable(TableView::Segment, PanelId::SegmentTable);
}

void CSoftKeyNav::HideCalKitTable()
{
    HideTable(TableView::CalKit, PanelId::CalKit);
}

void CSoftKeyNav::RunShortcut(const ShortcutAction& s)
{
    CSoftKeyHost& host = SoftKeyHost();
    // A key that switches or enlarges a channel or trace has no use in an
    // open entry: the entry ends unapplied, as for any such key, and the value
    // typed never reaches the channel or trace that becomes active.
    if (s.mainKey == kNoMainKey && InputBarVisible())
        host.InputBar()->CloseBar();
    PanelId pageId = s.page;
    // The active trace's context decides which measurement page opens. If the host has no such
    // panel, the general measurement page takes its place.
    if (s.measurementPage)
        pageId = MeasurementPageFor(host.ActiveMeasurementContext());
    CBaseDlg* page = pageId == PanelId::None ? nullptr : host.Panel(pageId);
    if (s.measurementPage && !page)
        page = host.Panel(PanelId::Measurement);
    if (page && s.current >= 0)
        page->SetCurSel(s.current);
    if (page)
        host.ShowMenuPanel(page);
    // A page in sight already is not shown again: its key is made current
    // and highlighted here, unless it is greyed or hidden.
    if (page && s.current >= 0)
        page->SelectUsableKey(s.current);
    // Noted before the key press to tell an entry that was already open from one the press opens;
    // -1 records that none was open.
    const int openings = InputBarVisible() ? host.InputBar()->Openings() : -1;
    // The cast yields null for a missing page as well as for a page of another class, and then no
    // key is pressed.
    if (s.key != kNoKey)
        if (auto* keys = qobject_cast<CKeyTablePage*>(page))
            keys->PressKey(s.key);
    // The entry key this shortcut presses may be greyed (Start in a segment
    // sweep): then no new entry takes over, and the one open before ends as it
    // ends on any other menu, confirmed, instead of staying open over a page
    // it has nothing to do with.
    if (s.key != kNoKey && openings >= 0 && InputBarVisible() && host.InputBar()->Openings() == openings)
        host.InputBar()->OnOkKey();
    if (s.action != kNoAction)
        host.RunPageAction(PageAction(s.action));
    // Comes after the key press. For Scale, Average, Stimulus and Markers it leaves the entry just
    // opened alone; for the other menus it confirms whatever entry is open.
    if (s.mainKey != kNoMainKey)
        SelectMainMenuKey(s.mainKey);
    if (s.focusAfter)
        FocusActivePanel();
}

bool CSoftKeyNav::DispatchKey(int code)
{
    CSoftKeyHost& host = SoftKeyHost();
    // Fixed keys come before the table, so a table row for one of these codes would have no
    // effect.
    switch (code)
    {
    case vk::Return:
        // An open About box takes the key, even while the column is hidden, and the press goes no
        // further to the page beneath.
        if (!CloseOpenAboutBox() && ColumnShown())
            PressCurrentKey();
        return true;
    case vk::Escape:
        if (!CloseOpenAboutBox() && ColumnShown())
            GoBack();
        return true;
    case vk::Left:
        if (ColumnShown())
            GoBackLeft();
        return true;
    case vk::Up:
        if (ColumnShown())
            SelectPrevKey();
        return true;
    case vk::Right:
        if (ColumnShown())
            PressValueKey();
        return true;
    case vk::Down:
        if (ColumnShown())
            SelectNextKey();
        return true;
    case 'H':
        if (!IsHelpBoxOpen())
            host.RunHelpBox();
        return true;
    case vk::LeftWin:
        host.SetReactivatePending();
        return true;
    case vk::Scroll:
        host.ShowSoftkeyColumn(!ColumnShown());
        return true;
    default:
        break;
    }
    if (const ShortcutAction* s = FindShortcut(code))
        RunShortcut(*s);
    // Codes without a shortcut also count as handled, so the caller cannot tell from the result
    // whether anything happened.
    return true;
}
