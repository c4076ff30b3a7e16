// The menu bar: the soft-key menus for the mouse. Each item shows a page,
// shows a page and presses one of its keys, or presses a key of a page that
// stays hidden; keys are pressed through the page's key table by control id,
// as the user presses them. The rules below check and grey items each time
// a drop-down opens. An item whose page is not built stays greyed.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "core/globals.h"
#include "core/stateinifile.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "ui/dlgstatbar.h"
#include "ui/keytablepage.h"

namespace
{
// What an item does.
enum class Extra
{
    Show,        // shows its page
    TestPage,    // shows its page, except while the active channel sweeps power
    ShowAndKey,  // shows its page, then presses the page's key `key`
    Key,         // presses the key `key` of its page, which stays as it is
    HostAction,  // runs the page action `key` (a PageAction) of its page
    CalKitTable, // the cal-kit table comes up with its page
    Nothing,     // always greyed, does nothing
    About,
    Minimize,
    Exit,
    Language, // greyed; no handler
};

// One row of the menu table. The id ties the row to its QAction and to the rules in
// ComputeMenuStates; page and key are read according to extra.
struct MenuItem
{
    int id;
    const char* resourceCaption;
    // 0 means no loadable text: LoadMenuTexts skips the row, which keeps its built-in caption and
    // the state BuildMenuBar gave it.
    unsigned stringId;
    PanelClass page; // None: the item needs no page
    Extra extra;
    int key; // control id of the page key the item presses (0: none)
    bool separatorAfter;
};

// One drop-down. Its position in the table is also its index in m_dropDowns, and it is what
// OnInitMenuPopup is given.
struct MenuDropDown
{
    const char* resourceCaption;
    unsigned stringId;
    std::vector<MenuItem> items;
};

using P = PanelClass;
using E = Extra;

// Page actions are stored as int to fit the key field; RunMenuAction casts them back for
// HostAction items, so these numbers are not control ids.
constexpr int kMaximizeTrace = int(PageAction::MaximizeTrace);
constexpr int kMaximizeChannel = int(PageAction::MaximizeChannel);

// The table is built on the first call and then stays unchanged, so the pointers FindItem returns
// into it remain valid.
const std::vector<MenuDropDown>& MenuTable()
{
    // The order matters: LoadMenuTexts loads titles for the first nine drop-downs only, so
    // Language, which has no string id, has to stay behind them. Ids must be unique, because
    // FindItem stops at the first match and m_menuActions keeps one action per id.
    static const std::vector<MenuDropDown> kMenu{
        {"Trace/Channel",
         626,
         {{32771, "Active Trace", 168, P::CDlgDisplay_ActiveTraceChannel, E::Show, 0, false},
          {32772, "Next Trace", 169, P::CDlgDisplay_ActiveTraceChannel, E::Key, 1244, false},
          {32773, "Previous Trace", 170, P::CDlgDisplay_ActiveTraceChannel, E::Key, 1300, false},
          // The Display page carries the maximise actions for the shortcut keys too.
          {32774, "Maximize Trace", 171, P::CDlgDisplay, E::HostAction, kMaximizeTrace, true},
          {32775, "Active Channel", 168, P::CDlgDisplay_ActiveTraceChannel, E::Show, 0, false},
          {32776, "Next Channel", 172, P::CDlgDisplay_ActiveTraceChannel, E::Key, 1248, false},
          {32777, "Previous Channel", 173, P::CDlgDisplay_ActiveTraceChannel, E::Key, 1249, false},
          {32778, "Maximize Channel", 174, P::CDlgDisplay, E::HostAction, kMaximizeChannel, false}}},
        {"Stimulus",
         627,
         {{32779, "Start", 208, P::CDlgStimulus, E::ShowAndKey, 1101, false},
          {32780, "Stop", 209, P::CDlgStimulus, E::ShowAndKey, 1103, false},
          {32781, "Center", 210, P::CDlgStimulus, E::ShowAndKey, 1102, false},
          {32782, "Span", 211, P::CDlgStimulus, E::ShowAndKey, 1082, true},
          {32783, "Points", 225, P::CDlgSweepSetup, E::ShowAndKey, 1122, false},
          {32784, "Power", 212, P::CDlgSweepSetup_Power, E::ShowAndKey, 1124, false},
          {32785, "Sweep Type", 221, P::CDlgSweepSetup_SweepType, E::Show, 0, true},
          {32786, "Trigger", 130, P::CDlgTrigger, E::Show, 0, false}}},
        {"Response",
         628,
         {{32787, "Measurement", 122, P::CDlgMeasurement, E::Show, 0, false},
          {32788, "Format", 123, P::CDlgFormat, E::Show, 0, false},
          {32789, "Scale", 124, P::CDlgScale, E::Show, 0, false},
          {32790, "Average", 126, P::CDlgAverage, E::Show, 0, false}}},
        {"Display",
         629,
         {{32791, "Allocate Channels", 175, P::CDlgDisplay_AllocChannels, E::Show, 0, true},
          {32792, "Num of Traces", 176, P::CDlgDisplay_NumOfTraces, E::Show, 0, false},
          {32793, "Allocate Traces", 474, P::CDlgDisplay_AllocTraces, E::Show, 0, true},
          {32794, "Display", 167, P::CDlgDisplay_Display, E::Show, 0, false},
          {32795, "Data -> Memory", 476, P::CDlgDisplay, E::Key, 1137, false},
          {32796, "Data Math", 477, P::CDlgDisplay_DataMath, E::Show, 0, false}}},
        {"Calibration",
         630,
         {{32798, "Response (Open)", 191, P::CDlgCalibration_Calibrate_ResponseOpen, E::Show, 0, false},
          {32799, "Response (Short)", 192, P::CDlgCalibration_Calibrate_ResponseShort, E::Show, 0, false},
          {32800, "Response (Thru)", 193, P::CDlgCalibration_Calibrate_ResponseThru, E::Show, 0, true},
          {32801, "Full 1-Port Cal", 194, P::CDlgCalibration_Calibrate_Full1PortCal, E::Show, 0, false},
          {32802, "One Path 2-Port Cal", 195, P::CDlgCalibration_Calibrate_OnePath2Port, E::Show, 0, false},
          {32803, "Full 2-Port Cal", 488, P::CDlgCalibration_Calibrate_Full2PortCal, E::Show, 0, true},
          {32804, "Cal kit", 189, P::CDlgCalibration_CalKit, E::CalKitTable, 0, false},
          {32805, "Edit Cal Kit", 485, P::CDlgCalibration_EditCalKit, E::Show, 0, true},
          {32806, "System Z0", 190, P::CDlgCalibration, E::ShowAndKey, 1011, false}}},
        {"Markers",
         631,
         {{32807, "Add Marker", 236, P::CDlgMarkers, E::Key, 1320, false},
          {32808, "Remove Marker", 237, P::CDlgMarkers, E::Key, 1321, false},
          {32809, "Remove All Markers", 238, P::CDlgMarkers, E::Key, 1319, false},
          {32810, "Reference Marker", 239, P::CDlgMarkers, E::Key, 1144, true},
          {32811, "Select Marker", 240, P::CDlgMarkers, E::Key, 1042, false},
          {32812, "Select Next", 256, P::CDlgMarkers, E::Key, 1043, false},
          {32813, "Edit Stimulus", 257, P::CDlgMarkers, E::Key, 1145, true},
          {32814, "Marker Search", 132, P::CDlgMarkerSearch, E::Show, 0, false},
          {32816, "Marker Functions", 133, P::CDlgMarkerFunctions, E::Show, 0, true}}},
        {"Analysis",
         632,
         {{32819, "Time Domain", 542, P::CDlgAnalysis_TimeDomain, E::Show, 0, false},
          {32820, "Gating", 543, P::CDlgAnalysis_Gating, E::Show, 0, true},
          // Greyed in the resource; the one way to the Conversion page.
          {32821, "Conversion", 544, P::CDlgAnalysis_Conversion, E::Show, 0, true},
          // Only the page: choosing a limit test never asks for a preset.
          // In a power sweep they open nothing, as the Analysis page's keys.
          {32822, "Limit Test", 306, P::CDlgAnalysis_LimitTest, E::TestPage, 0, false},
          {32823, "Ripple Limit", 545, P::CDlgAnalysis_RippleLimit, E::TestPage, 0, false}}},
        {"Save/Recall",
         135,
         {{32824, "Save State", 325, P::CDlgSave_State, E::Show, 0, false},
          {32825, "Recall State", 351, P::CDlgRecall_State, E::Show, 0, false},
          {32826, "Save Type", 338, P::CDlgSave_Type, E::Show, 0, false}}},
        {"System",
         633,
         {{32863, "&Preset", 138, P::CDlgSystem, E::ShowAndKey, 1035, false},
          {32828, "P&rint", 354, P::CDlgSystem_Print, E::Show, 0, false},
          {32829, "&About", 398, P::None, E::About, 0, false},
          {32868, "Minimize", 625, P::None, E::Minimize, 0, false},
          {32862, "Exit", 605, P::None, E::Exit, 0, false}}},
        {"Language",
         0,
         {{32867, "English", 0, P::None, E::Language, 0, false},
          {32869, "Chinese", 0, P::None, E::Language, 0, false}}},
    };
    return kMenu;
}

// Returns null for an id that is not in the table, which is also how OnInitMenuPopup tells
// separators apart: they carry no data and read as id 0.
const MenuItem* FindItem(int id)
{
    for (const MenuDropDown& d : MenuTable())
        for (const MenuItem& item : d.items)
            if (item.id == id)
                return &item;
    return nullptr;
}

// Changes only the enabled flag, so a tick set earlier for the same id is kept.
void SetState(std::map<int, MenuItemState>& states, int id, bool enabled)
{
    states[id].enabled = enabled;
}
} // namespace

// Works on plain inputs and touches no widget. An id left out of the result has no rule, and
// OnInitMenuPopup then greys it only when its page is missing. With no markers on but the
// reference marker on, 32808 and 32811 to 32813 are greyed while 32807 and 32809 are enabled.
std::map<int, MenuItemState> ComputeMenuStates(const MenuRuleInputs& in)
{
    std::map<int, MenuItemState> s;
    if (in.calProgressVisible)
        return s;
    // These entries carry the ticks. 32774 and 32778 get their enabled flag further down; 32810
    // gets none here and keeps the one MenuItemState starts with.
    s[32774].checked = in.maximizeTrace;
    s[32778].checked = in.maximizeChannel;
    s[32810].checked = in.referenceMarker;
    const bool anyMarker = in.markersOn > 0;
    for (int id : {32808, 32811, 32812, 32813})
        SetState(s, id, anyMarker);
    // The reference marker is not part of markersOn, so it is tested too: Remove All Markers stays
    // usable when it is the only one on.
    SetState(s, 32809, anyMarker || in.referenceMarker);
    // The last marker can be added while 14 are on; at 15 the item is greyed.
    SetState(s, 32807, in.markersOn < 15);
    // The range takes in Maximize Channel as well, so with a single channel all four channel items
    // are greyed. The trace items below follow the same rule with the trace count.
    for (int id = 32775; id <= 32778; ++id)
        SetState(s, id, in.channelCount >= 2);
    for (int id = 32771; id <= 32774; ++id)
        SetState(s, id, in.traceCount >= 2);
    // On this model Full 2-Port Cal and Allocate Channels are greyed. On the others they get no
    // entry, so their state is left as it was.
    if (in.modelId == 6002)
    {
        SetState(s, 32803, false);
        SetState(s, 32791, false);
    }
    return s;
}

// Can be called again: the bar is emptied and the stored pointers are dropped with it, so
// MenuAction and DropDown hand out only the new objects.
void CMainWindow::BuildMenuBar()
{
    QMenuBar* bar = menuBar();
    bar->clear();
    m_menuActions.clear();
    m_dropDowns.clear();
    const auto& table = MenuTable();
    for (size_t d = 0; d < table.size(); ++d)
    {
        QMenu* menu = bar->addMenu(QString::fromUtf8(table[d].resourceCaption));
        m_dropDowns.push_back(menu);
        // The index is captured by value, because d has gone on to the next drop-down by the time
        // the signal fires.
        connect(menu, &QMenu::aboutToShow, this, [this, d] { OnInitMenuPopup(int(d)); });
        for (const MenuItem& item : table[d].items)
        {
            QAction* a = menu->addAction(QString::fromUtf8(item.resourceCaption));
            // OnInitMenuPopup gets back from the action to its table row through this id.
            a->setData(item.id);
            // Qt flips the tick of a checkable item when it is clicked; the next opening of the
            // drop-down sets it again from the real state.
            a->setCheckable(item.id == 32774 || item.id == 32778 || item.id == 32810);
            // This is only the starting state. LoadMenuTexts sets every item that has a string id
            // anew, so Gating and Conversion (32820 and 32821) are enabled there once their pages
            // are built, while the Language items, with id 0, stay greyed.
            a->setEnabled(item.extra != Extra::Nothing && item.extra != Extra::Language && item.id != 32820 &&
                         item.id != 32821);
            connect(a, &QAction::triggered, this, [this, id = item.id] { RunMenuAction(id); });
            m_menuActions[item.id] = a;
            if (item.separatorAfter)
                menu->addSeparator();
        }
    }
}

QAction* CMainWindow::MenuAction(int id) const
{
    const auto it = m_menuActions.find(id);
    return it == m_menuActions.end() ? nullptr : it->second;
}

// An index outside the built drop-downs gives null, which also covers a call before BuildMenuBar.
QMenu* CMainWindow::DropDown(int index) const
{
    return index >= 0 && index < int(m_dropDowns.size()) ? m_dropDowns[size_t(index)] : nullptr;
}

// Builds the menu first if that has not been done, then loads every caption from the string
// resources and refreshes the window title, the status bar panes and the connection text.
void CMainWindow::LoadMenuTexts()
{
    if (m_dropDowns.empty())
        BuildMenuBar();
    const auto& table = MenuTable();
    // The limit leaves out Language, whose string id is 0.
    for (size_t d = 0; d < table.size() && d < 9; ++d)
        m_dropDowns[d]->setTitle(QString::fromStdString(CStateIniFile::LoadResString(table[d].stringId)));
    for (const MenuDropDown& d : table)
        for (const MenuItem& item : d.items)
        {
            if (!item.stringId)
                continue;
            QAction* a = MenuAction(item.id);
            a->setText(QString::fromStdString(CStateIniFile::LoadResString(item.stringId)));
            // An item whose page is not built cannot do anything.
            const bool pageMissing = item.page != PanelClass::None && !HasPanel(item.page);
            // Apart from the missing page no rule is applied here, and ticks are cleared. The
            // rules take effect when the drop-down next opens.
            a->setEnabled(!pageMissing);
            a->setChecked(false);
        }
    UpdateWindowTitle();
    if (auto* bar = qobject_cast<CDlgStatBar*>(m_pStatBar.data()))
        for (const auto& [pane, id] : {std::pair{1, 447u}, {2, 448u}, {7, 450u}, {4, 449u}, {5, 111u}})
            bar->SetPaneText(pane, CStateIniFile::LoadResString(id));
    ShowConnectionStatus();
}

// Collects what ComputeMenuStates needs. Without an active channel, or without the active trace in
// it, the trace and marker fields keep the defaults of MenuRuleInputs.
MenuRuleInputs CMainWindow::CurrentMenuInputs() const
{
    MenuRuleInputs in;
    in.calProgressVisible = m_pCalProgress && m_pCalProgress->isVisible();
    in.channelCount = m_nChannelCount;
    in.maximizeChannel = m_bMaximize != 0;
    in.modelId = Instrument().identity.modelId;
    if (CChannel* ch = GetActiveChannelContainer())
    {
        in.traceCount = ch->GetTraceCount();
        in.maximizeTrace = ch->IsMaximizeTrace() != 0;
        if (const CTrace* t = ch->GetTrace(m_nActiveTrace))
        {
            in.markersOn = t->GetMarkerCount();
            in.referenceMarker = t->IsReferenceMarkerOn() != 0;
        }
    }
    return in;
}

// Brings one drop-down up to date just before it shows. While the calibration progress is visible
// the items keep the state they had.
void CMainWindow::OnInitMenuPopup(int dropDown)
{
    const MenuRuleInputs in = CurrentMenuInputs();
    if (in.calProgressVisible)
        return;
    // An open file manager takes the focus back, and the items are left unchanged.
    if (m_pFileManage && m_pFileManage->isVisible())
    {
        m_pFileManage->setFocus();
        return;
    }
    QMenu* menu = DropDown(dropDown);
    if (!menu)
        return;
    const std::map<int, MenuItemState> states = ComputeMenuStates(in);
    for (QAction* a : menu->actions())
    {
        const int id = a->data().toInt();
        const MenuItem* item = FindItem(id);
        if (!item)
            continue;
        const auto it = states.find(id);
        const bool pageMissing = item->page != PanelClass::None && !HasPanel(item->page);
        // An item with a rule is enabled only if its page is built as well. An item without one
        // can only be greyed here, not enabled, so a Language item stays greyed however often the
        // menu opens.
        if (it != states.end())
        {
            a->setEnabled(it->second.enabled && !pageMissing);
            if (a->isCheckable())
                a->setChecked(it->second.checked);
        }
        else if (pageMissing)
            a->setEnabled(false);
    }
}

// Runs an item by id under the same condition as a mouse click: it has to be enabled. True means
// the command was passed on, not that a page opened; Limit Test in a power sweep still returns
// true.
bool CMainWindow::OnMenuCommand(int id)
{
    QAction* a = MenuAction(id);
    if (!a || !a->isEnabled())
        return false;
    RunMenuAction(id);
    return true;
}

void CMainWindow::RunMenuAction(int id)
{
    // A command is user input, as clicks and keys are.
    SetUserInputFlag(1);
    if (!IsTopMost())
        MarkReactivatePending();
    const MenuItem* item = FindItem(id);
    if (!item)
        return;
    // Items that need no page are settled in this first switch, because the page lookup after it
    // returns early when there is none.
    switch (item->extra)
    {
    case Extra::Nothing:
    case Extra::Language:
        return;
    case Extra::About:
        OpenAboutBox();
        return;
    case Extra::Minimize:
        showMinimized();
        return;
    case Extra::Exit:
        ConfirmExit();
        return;
    default:
        break;
    }
    // A page that is not built ends the command here without any effect.
    QWidget* page = Panel(item->page);
    if (!page)
        return;
    switch (item->extra)
    {
    case Extra::Key:
        PressPageKey(page, item->key);
        return;
    case Extra::HostAction:
        RunPageAction(PageAction(item->key));
        return;
    // The page is shown before its key is pressed, so PressPageKey finds it visible and uses
    // PressKey rather than the path for hidden pages.
    case Extra::ShowAndKey:
        ShowSoftkeyPanel(page);
        PressPageKey(page, item->key);
        return;
    case Extra::CalKitTable:
        ShowSoftkeyPanel(page);
        ShowCalKitTable(true);
        return;
    // Without an active channel the page does not open either.
    case Extra::TestPage:
        if (const CChannel* ch = GetActiveChannelContainer();
            ch && ch->SweepTypeSetting() != SweepType::PowerSweep)
            ShowSoftkeyPanel(page);
        return;
    default:
        ShowSoftkeyPanel(page);
        return;
    }
}

// Returns false for a page that is not a key table page; otherwise the result tells whether the
// key was taken. The control id is looked up in the page's own key table.
bool CMainWindow::PressPageKey(QWidget* page, int controlId)
{
    auto* keys = qobject_cast<CKeyTablePage*>(page);
    if (!keys)
        return false;
    // isHidden asks about the page's own state, so a page shown inside a hidden parent still
    // counts as shown.
    if (!keys->isHidden())
        return keys->PressKey(controlId);
    // A hidden page's key is clicked where it is: the column stays as it is.
    return keys->ClickItem(keys->FindKeyIndex(keys->FindKey(controlId))) != 0;
}
